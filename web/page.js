// The page around ket's WebAssembly build. It downloads the program and the music side by
// side behind a progress bar, starts the program, and answers the program's calls
// (src/platform/web/page_bridge.h): the start dialog as form controls, message boxes, the
// canvas, the keyboard and the Web Audio output. Around the show it keeps what a viewer
// needs without a keyboard (a tap brings up "End show" and "Full screen"), a key hint, and
// a prompt when the browser will not start the sound by itself. It also offers a small
// read-only hook, window.ket, for whoever wants to watch the show's state.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const loading = $('loading');
  const status = $('status');
  const progressBar = $('progress');
  const screen = $('screen');
  const controls = $('controls');
  const endButton = $('end-show');
  const fullscreenButton = $('fullscreen');
  const soundPrompt = $('sound');
  const hint = $('hint');

  // Dialog units to pixels at the dialog font's size, as the desktop dialog lays them out.
  const kPixelsPerUnitX = 6 / 4;
  const kPixelsPerUnitY = 13 / 8;
  const kCancel = 2;
  const kEventKey = 1;
  const kEventClose = 2;
  const kVirtualKeyEscape = 0x1b;
  const kScriptProcessorFrames = 2048;
  // The smallest control a fingertip hits reliably, in CSS pixels.
  const kTouchTargetPx = 44;
  // The classic windows grow with the screen up to this zoom; beyond it they only get emptier.
  const kMaxWindowZoom = 3;
  const kIdleMs = 3000; // the overlay and the pointer hide after this long without movement
  const kHintMs = 5000; // the key hint stays this long into the show
  const kSoundWaitMs = 1000; // how long the sound may take to start before the page asks

  const state = {
    phase: 'loading', // loading, dialog, show, ended, error
    exitCode: null,
    message: null, // the last message box: { caption, text }
    checks: {}, // each radio button's state as the program last set it, by its text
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
    progressBar.hidden = true;
    loading.hidden = false;
  }

  function fail(text) {
    state.phase = 'error';
    showLine(text, true);
  }

  const touchScreen = () => matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;

  // ---------------------------------------------------------------- the read-only hook
  let program = null; // the Emscripten module once it runs
  const readShow = (name) => (program && program['_ket_show_' + name] ? program['_ket_show_' + name]() : 0);
  window.ket = Object.freeze({
    get phase() { return state.phase; },
    get exitCode() { return state.exitCode; },
    get message() { return state.message ? { ...state.message } : null; },
    get checks() { return { ...state.checks }; },
    get order() { return readShow('order'); },
    get row() { return readShow('row'); },
    get time() { return readShow('time'); },
    get frames() { return state.frames; },
    get mode() { return { width: state.width, height: state.height, bits: state.bits }; },
    get frameMs() { return state.frameMs.slice(); },
    get firstFrameAfterStartMs() { return state.firstFrameAfterStartMs; },
  });

  // ---------------------------------------------------------------- what the browser needs
  // Opened from the disk, the browser refuses to fetch the program and the music.
  if (location.protocol === 'file:') {
    fail('ket must be served by a web server, not opened as a file: run scripts/web --serve ' +
         'and open the address it prints, or serve this folder with any static web server.');
    return;
  }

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
    fail(`ket needs a browser with WebAssembly, WebAssembly SIMD and Web Audio; this one lacks ${lacking}.`);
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

  // ---------------------------------------------------------------- the classic windows
  // The dialog and the message box are small classic windows zoomed to the screen: by whole
  // device pixels where that is enough, so the banner stays sharp, and on a touch screen as
  // far as it takes to make every control a fingertip's size. Where even the whole screen
  // is too small for that (a phone held upright), the controls are stacked instead, one
  // full-width row each.
  function fitWindow(element) {
    if (element.hidden) return;
    element.classList.remove('stacked');
    element.style.setProperty('--zoom', 1);
    const width = element.offsetWidth;
    const height = element.offsetHeight;
    const heights = [...element.querySelectorAll('.control:not(canvas), button')]
      .map((control) => control.offsetHeight).filter((h) => h > 0);
    const smallest = heights.length ? Math.min(...heights) : kTouchTargetPx;
    const ratio = devicePixelRatio || 1;
    const room = Math.min(kMaxWindowZoom, (innerWidth - 4) / width, (innerHeight - 4) / height);
    // A little margin round the window where there is room for it.
    const roomy = Math.min(room, (innerWidth - 32) / width, (innerHeight - 32) / height);
    let zoom = Math.max(1, Math.floor(roomy * ratio) / ratio);
    if (touchScreen() && smallest * zoom < kTouchTargetPx) {
      // A fingertip needs the size more than the banner needs whole pixels.
      zoom = Math.max(1, room);
      if (smallest * zoom < kTouchTargetPx) {
        element.classList.add('stacked');
        zoom = 1;
      }
    }
    element.style.setProperty('--zoom', zoom);
  }

  // ---------------------------------------------------------------- the dialog
  let commands = []; // commands not yet taken by the program
  let commandWaiter = null;
  let defaultId = 0;
  const radios = new Map(); // id -> { input, text }
  let lastGroup = null;
  let dialogFitted = false;
  let startClickMs = null;

  function sendCommand(id) {
    askForSound(); // a click or a key is the gesture browsers want before sound
    if (commandWaiter) {
      const waiter = commandWaiter;
      commandWaiter = null;
      waiter(id);
    } else {
      commands.push(id);
    }
  }

  // A control's frame in dialog units, as custom properties the style sheet places it by
  // (the stacked layout ignores them).
  function place(element, x, y, width, height) {
    element.style.setProperty('--x', Math.round(x * kPixelsPerUnitX) + 'px');
    element.style.setProperty('--y', Math.round(y * kPixelsPerUnitY) + 'px');
    element.style.setProperty('--w', Math.round(width * kPixelsPerUnitX) + 'px');
    element.style.setProperty('--h', Math.round(height * kPixelsPerUnitY) + 'px');
  }

  // ---------------------------------------------------------------- the screen
  const context2d = screen.getContext('2d', { alpha: false });
  let frameStart = null;
  // The program's fit rule for the open screen (the desktop's too): the room in device
  // pixels to { left, top, width, height, smooth }, handed over with the screen.
  let fitPicture = null;

  // Counted in device pixels, not CSS pixels: on a 2x screen 1.5 CSS pixels per picture
  // pixel are 3 whole device pixels. The canvas is placed on whole device pixels too.
  function fitScreen() {
    if (screen.hidden || !fitPicture) return;
    const ratio = devicePixelRatio || 1;
    const drawn = fitPicture(Math.round(innerWidth * ratio), Math.round(innerHeight * ratio));
    screen.style.width = drawn.width / ratio + 'px';
    screen.style.height = drawn.height / ratio + 'px';
    screen.style.left = drawn.left / ratio + 'px';
    screen.style.top = drawn.top / ratio + 'px';
    screen.classList.toggle('smooth', drawn.smooth);
  }

  function fitAll() {
    fitScreen();
    fitWindow($('dialog'));
    fitWindow($('box'));
  }
  addEventListener('resize', fitAll);
  // Moving the window to another screen or zooming changes the pixel ratio alone.
  (function watchPixelRatio() {
    matchMedia(`(resolution: ${devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      fitAll();
      watchPixelRatio();
    }, { once: true });
  })();

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }
  // The button says what it will do.
  function showFullscreenState() {
    const text = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    fullscreenButton.textContent = text;
    fullscreenButton.title = text + ' (F)';
  }
  fullscreenButton.hidden = !document.fullscreenEnabled; // phones without it keep "End show"
  fullscreenButton.addEventListener('click', (event) => {
    toggleFullscreen();
    event.currentTarget.blur();
  });
  document.addEventListener('fullscreenchange', () => {
    showFullscreenState();
    fitAll();
  });
  endButton.addEventListener('click', () => {
    events.push({ kind: kEventKey, key: kVirtualKeyEscape });
  });

  // ---------------------------------------------------------------- overlay, pointer, hint
  // Over the show the overlay and the pointer stay out of sight until the pointer moves or
  // the screen is tapped, and hide again after kIdleMs without either.
  let idleTimer = 0;
  let lastPointer = null;
  function wake() {
    if (state.phase !== 'show') return;
    controls.hidden = false;
    controls.classList.remove('faded');
    stage.classList.remove('pointer-hidden');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      controls.classList.add('faded');
      stage.classList.add('pointer-hidden');
    }, kIdleMs);
  }
  stage.addEventListener('pointermove', (event) => {
    // Browsers also report a pointer that stands still when the page under it changes.
    const at = `${event.screenX},${event.screenY}`;
    if (at === lastPointer) return;
    lastPointer = at;
    wake();
  });
  stage.addEventListener('pointerdown', wake);
  controls.addEventListener('focusin', wake);

  let hintTimer = 0;
  function showHint(text, ms) {
    clearTimeout(hintTimer);
    hint.textContent = text;
    hint.hidden = false;
    hint.classList.remove('faded');
    if (ms) hintTimer = setTimeout(() => hint.classList.add('faded'), ms);
  }
  const kKeyHint = 'Esc ends the show · F full screen';
  const kTouchHint = 'Tap the screen for End show and Full screen';

  // ---------------------------------------------------------------- keys and page events
  const events = [];
  function virtualKey(event) {
    if (event.key === 'Escape') return kVirtualKeyEscape;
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
  let audio = null; // { context, node, rendered, anchors, asked }
  let soundTimer = 0;
  // Called in every gesture the viewer makes: browsers start sound only from one.
  function askForSound() {
    if (!audio) return;
    audio.asked = true;
    if (audio.context.state !== 'running') audio.context.resume().catch(() => {});
  }
  // After START the music should be running within kSoundWaitMs; where the browser still
  // holds it back, the show would stand still on its first picture, so the page says why
  // and starts the sound at the viewer's next tap, click or key.
  function expectSound() {
    clearTimeout(soundTimer);
    soundTimer = setTimeout(() => {
      if (!audio || state.phase === 'ended' || state.phase === 'error') return;
      if (state.phase !== 'show') expectSound(); // the screen is not up yet: look again later
      else if (audio.context.state !== 'running') soundPrompt.hidden = false;
    }, kSoundWaitMs);
  }
  for (const type of ['pointerup', 'click', 'keydown', 'touchend']) {
    document.addEventListener(type, () => { if (!soundPrompt.hidden) askForSound(); }, true);
  }
  // A hidden page stops drawing; the music pauses with it so the two stay in step.
  document.addEventListener('visibilitychange', () => {
    if (!audio || !audio.asked || state.phase !== 'show') return;
    if (document.hidden) audio.context.suspend().catch(() => {});
    else audio.context.resume().catch(() => {});
  });

  // ---------------------------------------------------------------- the program's calls
  const ketPage = {
    messageBox(caption, text) {
      state.message = { caption, text };
      $('box-caption').textContent = caption;
      $('box-text').textContent = text;
      loading.hidden = true;
      $('box').hidden = false;
      fitWindow($('box'));
      $('box-ok').focus();
      return new Promise((resolve) => { boxAnswer = resolve; });
    },

    debugLine(text) { console.debug(text); },

    cursor(visible) { stage.style.cursor = visible ? '' : 'none'; },

    dialogOpen(caption, width, height) {
      state.phase = 'dialog';
      loading.hidden = true;
      commands = [];
      radios.clear();
      state.checks = {};
      lastGroup = null;
      dialogFitted = false;
      $('dialog-caption').textContent = caption;
      const body = $('dialog-body');
      body.replaceChildren();
      body.style.setProperty('--w', Math.round(width * kPixelsPerUnitX) + 'px');
      body.style.setProperty('--h', Math.round(height * kPixelsPerUnitY) + 'px');
      $('dialog').hidden = false;
      if (!touchScreen()) showHint(kKeyHint, 0);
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
        // The browser checks the button and unchecks the rest of its group as the program
        // will; the program's answer (dialogCheck) then has the last word. (Cancelling the
        // click instead would make the browser put the old state back after the program
        // has set the new one.)
        input.addEventListener('click', () => sendCommand(id));
        element.append(input, text);
        if (lastGroup !== null && group !== lastGroup) element.classList.add('group-start');
        lastGroup = group;
        radios.set(id, { input, text });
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
      canvas.style.setProperty('--x', frameX + Math.floor((frameW - pictureWidth) / 2) + 'px');
      canvas.style.setProperty('--y', frameY + Math.floor((frameH - pictureHeight) / 2) + 'px');
      canvas.style.setProperty('--w', pictureWidth + 'px');
      canvas.style.setProperty('--h', pictureHeight + 'px');
      $('dialog-body').append(canvas);
    },

    dialogCheck(id, checked) {
      const radio = radios.get(id);
      if (!radio) return;
      radio.input.checked = checked;
      state.checks[radio.text] = checked;
    },

    dialogNext(newDefaultId) {
      defaultId = newDefaultId;
      if (!dialogFitted) { // every control is in place now
        dialogFitted = true;
        fitWindow($('dialog'));
      }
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
      expectSound();
    },

    pollEvent() { return events.shift() || null; },

    screenOpen(width, height, bits, fit) {
      fitPicture = fit;
      state.phase = 'show';
      state.width = width;
      state.height = height;
      state.bits = bits;
      loading.hidden = true;
      screen.width = width;
      screen.height = height;
      screen.hidden = false;
      fitScreen();
      showFullscreenState();
      wake();
      showHint(touchScreen() ? kTouchHint : kKeyHint, kHintMs);
    },

    screenClose() {
      screen.hidden = true;
      controls.hidden = true;
      soundPrompt.hidden = true;
      hint.hidden = true;
      clearTimeout(idleTimer);
      clearTimeout(soundTimer);
      stage.classList.remove('pointer-hidden');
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
      hint.hidden = true;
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
      audio = { context, node, rendered: 0, anchors: [], asked: false };
      context.addEventListener('statechange', () => {
        if (context.state === 'running') soundPrompt.hidden = true;
      });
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

  // ---------------------------------------------------------------- loading
  // The program and the music download side by side, and the bar counts the bytes of both
  // as they arrive. A compressed download announces only its compressed length, so the
  // full sizes come from the page itself (the build writes them into the bar's data-bytes).
  const siteBytes = new Map();
  for (const entry of (progressBar.dataset.bytes || '').split(/\s+/)) {
    const [name, bytes] = entry.split('=');
    if (name && Number(bytes) > 0) siteBytes.set(name, Number(bytes));
  }
  const downloads = new Map(); // name -> { received, expected (0: not known) }

  const kilobytes = (bytes) => Math.round(bytes / 1000).toLocaleString('en') + ' kB';
  function showProgress() {
    if (state.phase !== 'loading') return;
    let received = 0;
    let expected = 0;
    let unknown = false;
    for (const download of downloads.values()) {
      received += download.received;
      expected += download.expected;
      if (!download.expected) unknown = true;
    }
    const known = downloads.size === 2 && !unknown;
    if (known) {
      progressBar.max = expected;
      progressBar.value = Math.min(received, expected);
    } else {
      progressBar.removeAttribute('value'); // a bar that only says it is busy
    }
    progressBar.hidden = false;
    status.textContent = `Loading ket… ${kilobytes(received)}${known ? ' of ' + kilobytes(expected) : ''}`;
  }

  // The response's body, counted as it streams through.
  function counted(name, response) {
    const length = Number(response.headers.get('Content-Length'));
    const download = {
      received: 0,
      expected: !response.headers.get('Content-Encoding') && length > 0 ? length : siteBytes.get(name) || 0,
    };
    downloads.set(name, download);
    showProgress();
    return response.body.pipeThrough(new TransformStream({
      transform(chunk, controller) {
        download.received += chunk.byteLength;
        showProgress();
        controller.enqueue(chunk);
      },
    }));
  }

  // The program compiles while it downloads.
  const compiledProgram = fetch('ket.wasm').then((response) => {
    if (!response.ok) throw new Error(`ket.wasm: ${response.status} ${response.statusText}`);
    const body = new Response(counted('ket.wasm', response), { headers: { 'Content-Type': 'application/wasm' } });
    return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(body) :
      body.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });
  compiledProgram.catch(() => {}); // a failure is reported once the runtime asks for it

  // The music comes from this site only: ?module=PATH names another file of it. Without the
  // file the program's own load error says so, as on the desktop.
  async function fetchModule() {
    const asked = new URLSearchParams(location.search).get('module') || 'vorn.it';
    const url = new URL(asked, location.href);
    if (url.origin !== location.origin) return null;
    try {
      const response = await fetch(url, { credentials: 'same-origin' });
      if (!response.ok) return null;
      const name = url.href === new URL('vorn.it', location.href).href ? 'vorn.it' : 'module';
      return new Uint8Array(await new Response(counted(name, response)).arrayBuffer());
    } catch (e) {
      return null;
    }
  }
  const moduleBytes = fetchModule();

  window.Module = {
    ketPage,
    // The runtime asks for the program's instance; it is made once both downloads are in, so
    // the music is there when the program starts.
    instantiateWasm(imports, receiveInstance) {
      Promise.all([compiledProgram, moduleBytes]).then(async ([compiled, bytes]) => {
        const instance = await WebAssembly.instantiate(compiled, imports);
        window.Module.preRun.push(() => { if (bytes) window.Module.FS.writeFile('vorn.it', bytes); });
        receiveInstance(instance, compiled);
      }).catch((error) => fail(`ket could not be loaded (${error.message}).`));
      return {};
    },
    preRun: [],
    onRuntimeInitialized() { program = window.Module; },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => fail('ket stopped: ' + what),
  };
  const script = document.createElement('script');
  script.src = 'ket.js';
  script.onerror = () => fail('ket could not be loaded (ket.js is missing from this site).');
  document.body.append(script);
})();
