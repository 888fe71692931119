// The page around ket's WebAssembly build, the module index.html loads. It checks that the
// browser can play the show, starts the downloads (page_loading.mjs), and answers the
// program's calls (src/platform/web/page_bridge.h) through the page's parts: the start
// dialog and the message box (page_dialog.mjs), the canvas, the overlay and the keys
// (page_show.mjs), and the Web Audio output (page_audio.mjs), all fitted to the room the
// page has (page_fit.mjs). It also offers a small read-only hook, window.ket, for whoever
// wants to watch the show's state.
import { AudioContextClass, createSound } from './page_audio.mjs';
import { createWindows } from './page_dialog.mjs';
import { watchRoom } from './page_fit.mjs';
import { hideLoading, showLine, startLoading } from './page_loading.mjs';
import { createShow } from './page_show.mjs';

const $ = (id) => document.getElementById(id);

// The smallest module that uses a SIMD instruction: one function returning a v128
// constant. A browser that validates it runs the program's vectorised loops.
const kSimdProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // magic, version 1
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // types: () -> v128
  0x03, 0x02, 0x01, 0x00, // functions: one of type 0
  0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c, // code: no locals, v128.const ...
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b, // ... sixteen zero bytes, end
]);

// What the browser lacks of what the show needs, or null.
function lacking() {
  const hasWasm = typeof WebAssembly === 'object' && typeof WebAssembly.validate === 'function';
  return !hasWasm ? 'WebAssembly' : !WebAssembly.validate(kSimdProbe) ? 'WebAssembly SIMD' :
    !AudioContextClass ? 'Web Audio' : null;
}

// One visit to the page: the runs of the program it plays, one after another.
function visit() {
  const run = { phase: 'loading', exitCode: null }; // phase: loading, dialog, show, ended, error
  let program = null; // the Emscripten module once it runs
  const readShow = (name) => (program && program['_ket_show_' + name] ? program['_ket_show_' + name]() : 0);
  const inShow = () => run.phase === 'show';

  function fail(text) {
    run.phase = 'error';
    showLine(text, true);
  }

  const sound = createSound({
    inShow, over: () => run.phase === 'ended' || run.phase === 'error', heapF32: () => program.HEAPF32,
  });
  const windows = createWindows({ onGesture: sound.askForSound });
  const show = createShow({ inShow, readShow });

  window.ket = Object.freeze({
    get phase() { return run.phase; },
    get exitCode() { return run.exitCode; },
    get message() { return windows.message ? { ...windows.message } : null; },
    get checks() { return { ...windows.checks }; },
    get order() { return readShow('order'); },
    get row() { return readShow('row'); },
    get time() { return readShow('time'); },
    get frames() { return show.record.frames; },
    get mode() { return { width: show.record.width, height: show.record.height, bits: show.record.bits }; },
    get frameMs() { return show.record.frameMs.slice(); },
    get firstFrameAfterStartMs() { return show.record.firstFrameAfterStartMs; },
    get frameLog() { return show.record.frameLog.join('\n'); },
    get audioOutput() { return sound.kind; },
  });

  const missing = lacking();
  if (missing) {
    fail(`ket needs a browser with WebAssembly, WebAssembly SIMD and Web Audio; this one lacks ${missing}.`);
    return;
  }

  watchRoom(() => {
    show.fit();
    windows.fit();
  });
  document.addEventListener('keydown', (event) => {
    if (!windows.handleKey(event)) show.handleKey(event);
  });

  const loader = startLoading({ inLoading: () => run.phase === 'loading', fail });

  // The program's calls, as page_bridge.cpp makes them.
  const ketPage = {
    messageBox(caption, text) {
      hideLoading();
      return windows.messageBox(caption, text);
    },

    debugLine(text) { console.debug(text); },

    cursor(visible) { show.cursor(visible); },

    dialogOpen(caption, width, height) {
      run.phase = 'dialog';
      hideLoading();
      windows.open(caption, width, height);
    },
    dialogControl(kind, id, group, text, x, y, width, height) {
      windows.control(kind, id, group, text, x, y, width, height);
    },
    dialogPicture(x, y, width, height, rgba, pictureWidth, pictureHeight) {
      windows.picture(x, y, width, height, rgba, pictureWidth, pictureHeight);
    },
    dialogCheck(id, checked) { windows.check(id, checked); },
    dialogNext(defaultId) { return windows.next(defaultId); },
    dialogClose() {
      show.started(); // only START ends the dialog
      windows.close();
      sound.expectSound();
    },

    pollEvent() { return show.pollEvent(); },

    screenOpen(width, height, bits, fit) {
      run.phase = 'show';
      hideLoading();
      show.open(width, height, bits, fit);
    },
    screenClose() {
      show.close();
      sound.screenClosed();
    },
    present(rgba, width, height) { show.present(rgba, width, height); },
    waitFrame() { return show.waitFrame((shownMs) => sound.frame(shownMs)); },

    finished(exitCode) {
      run.exitCode = exitCode;
      run.phase = 'ended';
      show.finish();
      const message = windows.message;
      const text = exitCode === 0 ? 'The show has ended.' :
        'The show could not play' + (message ? ': ' + message.caption + ' — ' + message.text : '.') +
        (loader.moduleProblem ? ' ' + loader.moduleProblem : '');
      $('ended-text').textContent = text;
      $('ended-text').className = exitCode === 0 ? '' : 'error';
      $('ended').hidden = false;
      $('again').focus();
    },

    audioOpen(rateHz, render) { return sound.open(rateHz, render); },
    audioPlayedFrames() { return sound.playedFrames(); },
    audioClose() { sound.close(); },
  };
  const onRuntime = (module) => { program = module; };

  // Playing again starts a fresh instance of the program in place, from the program and the
  // music already here: nothing is fetched again.
  $('again').addEventListener('click', () => {
    if (run.phase !== 'ended') return;
    $('ended').hidden = true;
    Object.assign(run, { phase: 'loading', exitCode: null });
    windows.reset();
    show.reset();
    loader.startProgram(ketPage, onRuntime);
  });

  loader.loadRuntime(ketPage, onRuntime);
}

// Opened from the disk, the browser loads no module at all; index.html says so by itself.
if (location.protocol !== 'file:') visit();
