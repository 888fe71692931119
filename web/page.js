// The page around ket's WebAssembly build. It fetches the music, starts the program, and
// answers the program's calls (src/platform/web/page_bridge.h): the start dialog as form
// controls, message boxes, the canvas, the keyboard and the Web Audio output. It also
// offers a small read-only hook, window.ket, for whoever wants to watch the show's state.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const status = $('status');
  const screen = $('screen');
  const fullscreenButton = $('fullscreen');

  // Dialog units to pixels at the dialog font's size, as the desktop dialog lays them out.
  const kPixelsPerUnitX = 6 / 4;
  const kPixelsPerUnitY = 13 / 8;
  const kCancel = 2;
  const kEventKey = 1;
  const kEventClose = 2;
  const kScriptProcessorFrames = 2048;

  const state = {
    phase: 'loading', // loading, dialog, show, ended, error
    exitCode: null,
    message: null, // the last message box: { caption, text }
    frames: 0,
    frameMs: [], // compose + present of each frame, in milliseconds
    width: 0,
    height: 0,
    bits: 0,
    firstFrameAfterStartMs: null,
  };

  function showLine(text, isError) {
    status.textContent = text;
    status.className = isError ? 'error' : '';
    status.hidden = false;
  }

  // ---------------------------------------------------------------- the read-only hook
  let program = null; // the Emscripten module once it runs
  const readShow = (name) => (program && program['_ket_show_' + name] ? program['_ket_show_' + name]() : 0);
  window.ket = Object.freeze({
    get phase() { return state.phase; },
    get exitCode() { return state.exitCode; },
    get message() { return state.message ? { ...state.message } : null; },
    get order() { return readShow('order'); },
    get row() { return readShow('row'); },
    get time() { return readShow('time'); },
    get frames() { return state.frames; },
    get mode() { return { width: state.width, height: state.height, bits: state.bits }; },
    get frameMs() { return state.frameMs.slice(); },
    get firstFrameAfterStartMs() { return state.firstFrameAfterStartMs; },
  });

  // ---------------------------------------------------------------- what the browser needs
  // The smallest module that uses a SIMD instruction: one function returning a v128
  // constant. A browser that validates it runs the program's vectorised loops.
  const kSimdProbe = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // magic, version 1
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // types: () -> v128
    0x03, 0x02, 0x01, 0x00, // functions: one of type 0
    0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c, // code: no locals, v128.const ...
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b, // ... sixteen zero bytes, end
  ]);
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  const hasWasm = typeof WebAssembly === 'object' && typeof WebAssembly.validate === 'function';
  const lacking = !hasWasm ? 'WebAssembly' : !WebAssembly.validate(kSimdProbe) ? 'WebAssembly SIMD' :
    !AudioContextClass ? 'Web Audio' : null;
  if (lacking) {
    state.phase = 'error';
    showLine(`ket needs a browser with WebAssembly, WebAssembly SIMD and Web Audio; this one lacks ${lacking}.`, true);
    return;
  }

  // ---------------------------------------------------------------- the message box
  let boxAnswer = null;
  function closeBox() {
    if (!boxAnswer) return;
    $('box').hidden = true;
    const answer = boxAnswer;
    boxAnswer = null;
    answer();
  }
  $('box-ok').addEventListener('click', closeBox);

  // ---------------------------------------------------------------- the dialog
  let commands = []; // commands not yet taken by the program
  let commandWaiter = null;
  let defaultId = 0;
  const radios = new Map();
  let startClickMs = null;

  function sendCommand(id) {
    unlockAudio(); // a click or a key is the gesture browsers want before sound
    if (commandWaiter) {
      const waiter = commandWaiter;
      commandWaiter = null;
      waiter(id);
    } else {
      commands.push(id);
    }
  }

  function place(element, x, y, width, height) {
    element.style.left = Math.round(x * kPixelsPerUnitX) + 'px';
    element.style.top = Math.round(y * kPixelsPerUnitY) + 'px';
    element.style.width = Math.round(width * kPixelsPerUnitX) + 'px';
    element.style.height = Math.round(height * kPixelsPerUnitY) + 'px';
  }

  function fitWindow(element) {
    // Large enough to read on today's screens, whole steps so the banner stays sharp.
    const zoom = Math.max(1, Math.min(3, Math.floor(Math.min(innerWidth / 300, innerHeight / 220))));
    element.style.setProperty('--zoom', zoom);
  }

  // ---------------------------------------------------------------- the screen
  const context2d = screen.getContext('2d', { alpha: false });
  let frameStart = null;

  function fitScreen() {
    if (screen.hidden) return;
    const w = screen.width;
    const h = screen.height;
    const fit = Math.min(innerWidth / w, innerHeight / h);
    // Whole-number steps where the window allows, never stretched unevenly.
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    screen.style.width = Math.floor(w * scale) + 'px';
    screen.style.height = Math.floor(h * scale) + 'px';
  }
  addEventListener('resize', () => {
    fitScreen();
    if (!$('dialog').hidden) fitWindow($('dialog'));
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }
  fullscreenButton.addEventListener('click', (event) => {
    toggleFullscreen();
    event.currentTarget.blur();
  });

  // ---------------------------------------------------------------- keys and page events
  const events = [];
  function virtualKey(event) {
    if (event.key === 'Escape') return 0x1b;
    if (event.key === 'Enter') return 0x0d;
    if (event.key === ' ') return 0x20;
    if (/^[a-z]$/i.test(event.key)) return event.key.toUpperCase().charCodeAt(0);
    if (/^[0-9]$/.test(event.key)) return event.key.charCodeAt(0);
    return 0xff;
  }
  document.addEventListener('keydown', (event) => {
    if (boxAnswer) {
      if (event.key === 'Enter' || event.key === 'Escape' || event.key === ' ') {
        event.preventDefault();
        closeBox();
      }
      return;
    }
    if (!$('dialog').hidden) {
      if (event.key === 'Enter') {
        event.preventDefault();
        sendCommand(defaultId);
      } else if (event.key === 'Escape') {
        event.preventDefault();
        sendCommand(kCancel);
      }
      return;
    }
    if (state.phase === 'show') {
      if (event.key === 'f' || event.key === 'F') toggleFullscreen();
      if (event.key === 'Escape' || event.key === 'f' || event.key === 'F') event.preventDefault();
      events.push({ kind: kEventKey, key: virtualKey(event) });
    }
  });
  addEventListener('pagehide', () => events.push({ kind: kEventClose }));

  // ---------------------------------------------------------------- sound
  let audio = null; // { context, rendered, anchors, unlocked }
  function unlockAudio() {
    if (!audio || audio.unlocked) return;
    audio.unlocked = true;
    audio.context.resume().catch(() => {});
  }
  // A hidden page stops drawing; the music pauses with it so the two stay in step.
  document.addEventListener('visibilitychange', () => {
    if (!audio || !audio.unlocked || state.phase !== 'show') return;
    if (document.hidden) audio.context.suspend().catch(() => {});
    else audio.context.resume().catch(() => {});
  });

  // ---------------------------------------------------------------- the program's calls
  const ketPage = {
    messageBox(caption, text) {
      state.message = { caption, text };
      $('box-caption').textContent = caption;
      $('box-text').textContent = text;
      status.hidden = true;
      fitWindow($('box'));
      $('box').hidden = false;
      $('box-ok').focus();
      return new Promise((resolve) => { boxAnswer = resolve; });
    },

    debugLine(text) { console.debug(text); },

    cursor(visible) { stage.style.cursor = visible ? '' : 'none'; },

    dialogOpen(caption, width, height) {
      state.phase = 'dialog';
      status.hidden = true;
      commands = [];
      radios.clear();
      $('dialog-caption').textContent = caption;
      const body = $('dialog-body');
      body.replaceChildren();
      body.style.width = Math.round(width * kPixelsPerUnitX) + 'px';
      body.style.height = Math.round(height * kPixelsPerUnitY) + 'px';
      fitWindow($('dialog'));
      $('dialog').hidden = false;
    },

    dialogControl(kind, id, group, text, x, y, width, height) {
      const body = $('dialog-body');
      let element;
      if (kind === 2) { // an automatic radio button: the program keeps its group's state
        element = document.createElement('label');
        const input = document.createElement('input');
        input.type = 'radio';
        // One name per group gives the browser's own keys: Tab reaches a group once, at its
        // checked button, and the arrows check the next one (through the click below).
        input.name = 'ket-group-' + group;
        input.dataset.id = id;
        input.addEventListener('click', (event) => {
          event.preventDefault(); // the program checks it, and unchecks its group
          sendCommand(id);
        });
        element.append(input, text);
        radios.set(id, input);
      } else { // a push button; kind 1 is the one Enter presses
        element = document.createElement('button');
        element.type = 'button';
        element.textContent = text;
        if (kind === 1) element.classList.add('default');
        element.addEventListener('click', () => sendCommand(id));
      }
      element.classList.add('control');
      element.dataset.id = id;
      place(element, x, y, width, height);
      body.append(element);
    },

    dialogPicture(x, y, width, height, rgba, pictureWidth, pictureHeight) {
      const canvas = document.createElement('canvas');
      canvas.width = pictureWidth;
      canvas.height = pictureHeight;
      canvas.className = 'control banner';
      canvas.getContext('2d').putImageData(
        new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                      pictureWidth, pictureHeight), 0, 0);
      // Centred in the control's frame, at its own size.
      const frameX = Math.round(x * kPixelsPerUnitX);
      const frameY = Math.round(y * kPixelsPerUnitY);
      const frameW = Math.round(width * kPixelsPerUnitX);
      const frameH = Math.round(height * kPixelsPerUnitY);
      canvas.style.left = frameX + Math.floor((frameW - pictureWidth) / 2) + 'px';
      canvas.style.top = frameY + Math.floor((frameH - pictureHeight) / 2) + 'px';
      $('dialog-body').append(canvas);
    },

    dialogCheck(id, checked) {
      const input = radios.get(id);
      if (input) input.checked = checked;
    },

    dialogNext(newDefaultId) {
      defaultId = newDefaultId;
      const focusTarget = $('dialog-body').querySelector('button.default');
      if (focusTarget && !$('dialog').contains(document.activeElement)) focusTarget.focus();
      if (commands.length) return Promise.resolve(commands.shift());
      return new Promise((resolve) => { commandWaiter = resolve; });
    },

    dialogClose() {
      startClickMs = performance.now(); // only START ends the dialog
      $('dialog').hidden = true;
      $('dialog-body').replaceChildren();
      radios.clear();
    },

    pollEvent() { return events.shift() || null; },

    screenOpen(width, height, bits) {
      state.phase = 'show';
      state.width = width;
      state.height = height;
      state.bits = bits;
      status.hidden = true;
      screen.width = width;
      screen.height = height;
      screen.hidden = false;
      fullscreenButton.hidden = false;
      fitScreen();
    },

    screenClose() {
      screen.hidden = true;
      fullscreenButton.hidden = true;
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    },

    present(rgba, width, height) {
      context2d.putImageData(new ImageData(rgba, width, height), 0, 0);
      const now = performance.now();
      if (frameStart !== null) {
        state.frameMs.push(now - frameStart);
        state.frames += 1;
        if (state.frames === 1 && startClickMs !== null) {
          state.firstFrameAfterStartMs = now - startClickMs;
        }
      }
    },

    waitFrame() {
      return new Promise((resolve) => requestAnimationFrame(() => {
        frameStart = performance.now();
        resolve();
      }));
    },

    finished(exitCode) {
      state.exitCode = exitCode;
      state.phase = 'ended';
      stage.style.cursor = '';
      const text = exitCode === 0 ? 'The show has ended.' :
        'The show could not play' + (state.message ? ': ' + state.message.caption + ' — ' +
                                     state.message.text : '.');
      $('ended-text').textContent = text;
      $('ended-text').className = exitCode === 0 ? '' : 'error';
      $('ended').hidden = false;
      $('again').focus();
    },

    audioOpen(rateHz, render) {
      let context;
      try {
        context = new AudioContextClass({ sampleRate: rateHz, latencyHint: 'interactive' });
      } catch (e) {
        try { context = new AudioContextClass(); } catch (e2) { return 0; }
      }
      const node = context.createScriptProcessor(kScriptProcessorFrames, 0, 2);
      audio = { context, node, rendered: 0, anchors: [], unlocked: false };
      node.onaudioprocess = (event) => {
        const out = event.outputBuffer;
        const frames = out.length;
        const left = out.getChannelData(0);
        const right = out.getChannelData(1);
        const address = render(frames);
        if (address) {
          const heap = program.HEAPF32;
          const first = address >> 2;
          left.set(heap.subarray(first, first + frames));
          right.set(heap.subarray(first + frames, first + 2 * frames));
        } else {
          left.fill(0);
          right.fill(0);
        }
        // Where this buffer's first frame sits on the context's clock.
        audio.anchors.push({ time: event.playbackTime, frame: audio.rendered });
        if (audio.anchors.length > 16) audio.anchors.shift();
        audio.rendered += frames;
      };
      node.connect(context.destination);
      return context.sampleRate;
    },

    audioPlayedFrames() {
      if (!audio) return 0;
      const context = audio.context;
      const latency = Number.isFinite(context.outputLatency) && context.outputLatency < 1 ?
        context.outputLatency : 0;
      const heard = context.currentTime - latency;
      let anchor = null;
      for (const a of audio.anchors) if (a.time <= heard) anchor = a;
      if (!anchor) return 0;
      const frames = anchor.frame + Math.max(0, heard - anchor.time) * context.sampleRate;
      return Math.min(frames, audio.rendered);
    },

    audioClose() {
      if (!audio) return;
      audio.node.disconnect();
      audio.node.onaudioprocess = null;
      audio.context.close().catch(() => {});
      audio = null;
    },
  };

  $('again').addEventListener('click', () => location.reload());

  // ---------------------------------------------------------------- start
  // The music comes from this site only: ?module=PATH names another file of it.
  function moduleUrl() {
    const asked = new URLSearchParams(location.search).get('module') || 'vorn.it';
    const url = new URL(asked, location.href);
    return url.origin === location.origin ? url : null;
  }

  async function fetchModule() {
    const url = moduleUrl();
    if (!url) return null;
    try {
      const response = await fetch(url, { credentials: 'same-origin' });
      return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch (e) {
      return null;
    }
  }

  fetchModule().then((moduleBytes) => {
    window.Module = {
      ketPage,
      // Without the file the program's own load error says so, as on the desktop.
      preRun: [() => { if (moduleBytes) window.Module.FS.writeFile('vorn.it', moduleBytes); }],
      onRuntimeInitialized() { program = window.Module; },
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => {
        state.phase = 'error';
        showLine('ket stopped: ' + what, true);
      },
    };
    const script = document.createElement('script');
    script.src = 'ket.js';
    script.onerror = () => {
      state.phase = 'error';
      showLine('ket could not be loaded (ket.js is missing from this site).', true);
    };
    document.body.append(script);
  });
})();
