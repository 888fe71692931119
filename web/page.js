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
  const kHintMs = 5000; // the key hint stays this long into the show, in the black below it
  const kHintOverPictureMs = 1500; // and this long where the picture leaves no room below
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
    frameLog: [], // one line per frame drawn: wall-clock microseconds, order, row, time, level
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
    get frameLog() { return state.frameLog.join('\n'); },
    get audioOutput() { return audio ? audio.kind : null; },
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
  let lastFrameBegan = null; // the last animation frame's timestamp
  const frameIntervals = []; // between the last few animation frames, in milliseconds
  let frameShownMs = null; // when the frame being drawn will be on the screen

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
    placeHint();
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

  // The hint sits in the black below the picture where there is room for it. Over a picture
  // that fills the height it would hide the picture's bottom rows, so there it goes sooner.
  // Says whether it lies outside the picture.
  function placeHint() {
    if (hint.hidden || screen.hidden) return false;
    const below = innerHeight - screen.getBoundingClientRect().bottom;
    const fits = below >= hint.offsetHeight;
    hint.style.bottom = fits ? (below - hint.offsetHeight) / 2 + 'px' : '';
    return fits;
  }

  let hintTimer = 0;
  function showHint(text) {
    clearTimeout(hintTimer);
    hint.textContent = text;
    hint.hidden = false;
    hint.classList.remove('faded');
    const outside = placeHint();
    hintTimer = setTimeout(() => hint.classList.add('faded'), outside ? kHintMs : kHintOverPictureMs);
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
  let audio = null; // the sound output while the program has one open (openOutput)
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

  // ---------------------------------------------------------------- the sound output
  // The program renders the music on this thread, a little ahead of the speakers, and the
  // output plays it: an AudioWorklet fed through its message port where the browser offers
  // one (a secure context: https, or this machine), else the older ScriptProcessor, which
  // asks on this thread as it goes. Either way the output notes, for each run of song frames
  // it starts, the context frame the run starts at (an anchor). The heard position of a
  // moment then comes from the output's own timestamp (the context time leaving the speakers
  // at a given performance time), carried on to that moment and mapped through the anchors.
  const kChunkFrames = 1024; // one message to the worklet: 23 ms at 44.1 kHz
  // How far the worklet's queue is kept ahead of what it plays: a frame that takes this long
  // to draw (the show's first ones take longest) still leaves the output something to play.
  const kAheadSeconds = 0.25;
  const kFeedMs = 20; // the feed's own timer, for the moments no animation frame comes
  const kAnchors = 64; // a second and a half of chunks, far more than any output holds
  const kFrameIntervals = 15; // the refresh interval is the median of this many frames
  const kLeadSlewFrames = 24; // how far the ScriptProcessor's anchor moves in one buffer (0.5 ms)
  const kSettleBuffers = 8; // until this many buffers have played, it moves at once
  // The heard clock's offset moves this share of the way to each new timestamp, and jumps to
  // one that is further off than kClockResyncSeconds.
  const kClockSmoothing = 0.05;
  const kClockResyncSeconds = 0.02;

  // The worklet's side, run on the audio thread from a module of its own: it plays the chunks
  // in the order they came, silence when it runs dry, and says where each chunk starts.
  function outputWorklet() {
    class KetOutput extends AudioWorkletProcessor {
      constructor() {
        super();
        this.chunks = [];
        this.offset = 0; // frames of chunks[0] already played
        this.port.onmessage = (event) => this.chunks.push(event.data);
      }

      process(inputs, outputs) {
        const [left, right] = outputs[0];
        let done = 0;
        while (done < left.length && this.chunks.length) {
          const chunk = this.chunks[0];
          if (this.offset === 0) {
            // currentFrame: the audio thread's clock, the context frame of this quantum's start.
            this.port.postMessage({ contextFrame: currentFrame + done, songFrame: chunk.first,
                                    frames: chunk.left.length });
          }
          const frames = Math.min(left.length - done, chunk.left.length - this.offset);
          left.set(chunk.left.subarray(this.offset, this.offset + frames), done);
          if (right) right.set(chunk.right.subarray(this.offset, this.offset + frames), done);
          done += frames;
          this.offset += frames;
          if (this.offset === chunk.left.length) {
            this.chunks.shift();
            this.offset = 0;
          }
        }
        return true;
      }
    }
    registerProcessor('ket-output', KetOutput);
  }

  // A latency the context reports, in seconds; 0 where it reports none (or nonsense).
  const latencySeconds = (value) => (Number.isFinite(value) && value >= 0 && value < 1 ? value : 0);

  // How many of the frames rendered so far are heard at `atMs` (performance.now()'s clock):
  // never more than were rendered, never fewer than an earlier answer gave.
  //
  // The output's timestamp pairs the context time at the speakers with a performance time.
  // Each pair is exact only to the output's own steps (a few milliseconds of jitter between
  // them), so the page keeps the two clocks' offset and draws it gently towards each new
  // pair; a pair far off (the output stopped, resumed or ran dry) resets it.
  function heardFrames(output, atMs) {
    const { context, anchors } = output;
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    let sample;
    if (stamp && stamp.performanceTime > 0) {
      sample = stamp.contextTime - stamp.performanceTime / 1000;
    } else {
      // Without the output's timestamp: the context's clock less what the context and the
      // device hold.
      sample = context.currentTime - latencySeconds(context.baseLatency) -
        latencySeconds(context.outputLatency) - performance.now() / 1000;
    }
    let seconds;
    if (context.state !== 'running') {
      output.offset = null; // the clock stands still; it is taken up afresh once it runs
      seconds = sample + (stamp && stamp.performanceTime > 0 ? stamp.performanceTime : performance.now()) / 1000;
    } else {
      if (output.offset === null || Math.abs(sample - output.offset) > kClockResyncSeconds) {
        output.offset = sample;
      } else {
        output.offset += (sample - output.offset) * kClockSmoothing;
      }
      seconds = output.offset + atMs / 1000;
    }
    const contextFrame = seconds * context.sampleRate;
    let at = -1;
    while (at + 1 < anchors.length && anchors[at + 1].contextFrame <= contextFrame) at += 1;
    if (at >= 0) {
      const anchor = anchors[at];
      // A run ends where the next begins; the last one may go on into what is still queued.
      const limit = at + 1 < anchors.length ? anchor.frames : output.rendered - anchor.songFrame;
      const heard = anchor.songFrame + Math.min(contextFrame - anchor.contextFrame, limit);
      output.heard = Math.max(output.heard, Math.min(heard, output.rendered));
    }
    return output.heard;
  }

  function openOutput(context, render) {
    const rate = context.sampleRate;
    const output = { context, kind: null, rendered: 0, anchors: [], heard: 0, offset: null, frameHeard: null,
      asked: false, feed() {}, close() {} };
    let closed = false;
    let stopNode = () => {};

    // The next `frames` of the song from the program (silence where it has none).
    function renderChunk(frames) {
      const chunk = { first: output.rendered, left: new Float32Array(frames), right: new Float32Array(frames) };
      const address = render(frames);
      if (address) {
        const first = address >> 2;
        chunk.left.set(program.HEAPF32.subarray(first, first + frames));
        chunk.right.set(program.HEAPF32.subarray(first + frames, first + 2 * frames));
      }
      output.rendered += frames;
      return chunk;
    }
    function remember(anchor) {
      output.anchors.push(anchor);
      if (output.anchors.length > kAnchors) output.anchors.shift();
    }

    function playThroughScriptProcessor() {
      const node = context.createScriptProcessor(kScriptProcessorFrames, 0, 2);
      const leads = []; // where each buffer was said to play, less its first song frame
      let lead = null; // the one the anchor uses
      node.onaudioprocess = (event) => {
        const out = event.outputBuffer;
        const chunk = renderChunk(out.length);
        out.getChannelData(0).set(chunk.left);
        out.getChannelData(1).set(chunk.right);
        // Chromium's playbackTime is the context's clock when the callback runs plus the
        // buffer's length, so it comes late by the callback's own lateness (whole quanta, up
        // to a few), while the buffers play back to back. So one anchor serves the whole
        // song, at the earliest of the last buffers' claims; once there are a few, it moves
        // to a new earliest only a little a buffer, so the picture's time never skips.
        leads.push(event.playbackTime * rate - chunk.first);
        if (leads.length > kAnchors) leads.shift();
        const earliest = Math.min(...leads);
        lead = lead === null || leads.length < kSettleBuffers ? earliest :
          lead + Math.max(-kLeadSlewFrames, Math.min(kLeadSlewFrames, earliest - lead));
        output.anchors = [{ contextFrame: lead, songFrame: 0, frames: output.rendered }];
      };
      node.connect(context.destination);
      output.kind = 'script-processor';
      stopNode = () => {
        node.disconnect();
        node.onaudioprocess = null;
      };
    }

    if (context.audioWorklet && typeof AudioWorkletNode === 'function') {
      const source = URL.createObjectURL(new Blob([`(${outputWorklet})();`], { type: 'text/javascript' }));
      let node = null;
      let timer = 0;
      const feed = () => {
        if (!node || closed) return;
        // What the worklet has started is played or playing; the rest waits in its queue.
        const started = output.anchors.length ? output.anchors.at(-1).songFrame : 0;
        while (output.rendered - started < kAheadSeconds * rate + kChunkFrames) {
          const chunk = renderChunk(kChunkFrames);
          node.port.postMessage(chunk, [chunk.left.buffer, chunk.right.buffer]);
        }
      };
      output.feed = feed;
      output.kind = 'worklet';
      stopNode = () => {
        clearInterval(timer);
        if (!node) return;
        node.port.onmessage = null;
        node.disconnect();
      };
      context.audioWorklet.addModule(source).then(() => {
        if (closed) return;
        node = new AudioWorkletNode(context, 'ket-output',
          { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
        node.port.onmessage = (event) => {
          remember(event.data);
          feed();
        };
        node.connect(context.destination);
        feed();
        timer = setInterval(feed, kFeedMs);
      }, () => {
        if (!closed) playThroughScriptProcessor(); // a browser that refuses the module
      }).finally(() => URL.revokeObjectURL(source));
    } else {
      playThroughScriptProcessor();
    }
    output.close = () => {
      closed = true;
      stopNode();
      context.close().catch(() => {});
    };
    return output;
  }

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
      showHint(touchScreen() ? kTouchHint : kKeyHint);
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
      // The frame log: when this picture reaches the screen (the wall clock, in microseconds)
      // and the position it was drawn from, as the desktop's --frame-log writes them.
      const shownMs = frameShownMs !== null ? frameShownMs : now;
      state.frameLog.push(`${Math.round((performance.timeOrigin + shownMs) * 1000)} ${readShow('order')} ` +
                          `${readShow('row')} ${readShow('time')} ${+readShow('level').toFixed(6)}`);
      if (frameStart !== null) {
        state.frameMs.push(now - frameStart);
        state.frames += 1;
        if (state.frames === 1 && startClickMs !== null) {
          state.firstFrameAfterStartMs = now - startClickMs;
        }
      }
    },

    waitFrame() {
      return new Promise((resolve) => requestAnimationFrame((timestamp) => {
        frameStart = performance.now();
        // What the program draws now is shown at the next refresh, one interval after this
        // frame began; the music it draws from is the music heard at that moment, read once
        // so that every query of the frame agrees.
        if (lastFrameBegan !== null) {
          frameIntervals.push(timestamp - lastFrameBegan);
          if (frameIntervals.length > kFrameIntervals) frameIntervals.shift();
        }
        lastFrameBegan = timestamp;
        const sorted = frameIntervals.slice().sort((a, b) => a - b);
        const interval = sorted.length ? sorted[sorted.length >> 1] : 1000 / 60;
        frameShownMs = timestamp + interval;
        if (audio) {
          audio.feed();
          audio.frameHeard = heardFrames(audio, frameShownMs);
        }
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
                                     state.message.text : '.') +
        (moduleProblem ? ' ' + moduleProblem : '');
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
      audio = openOutput(context, render);
      context.addEventListener('statechange', () => {
        if (context.state === 'running') soundPrompt.hidden = true;
      });
      return context.sampleRate;
    },

    audioPlayedFrames() {
      if (!audio) return 0;
      // Every query of one frame answers from the same moment; outside the frame loop (before
      // the first frame) the moment is now.
      return audio.frameHeard !== null ? audio.frameHeard : heardFrames(audio, performance.now());
    },

    audioClose() {
      if (!audio) return;
      audio.close();
      audio = null;
    },
  };

  // Playing again starts a fresh instance of the program in place, from the program and the
  // music already here: nothing is fetched again.
  $('again').addEventListener('click', () => {
    if (state.phase !== 'ended') return;
    $('ended').hidden = true;
    Object.assign(state, { phase: 'loading', exitCode: null, message: null, checks: {}, frames: 0,
      frameMs: [], frameLog: [], width: 0, height: 0, bits: 0, firstFrameAfterStartMs: null });
    events.length = 0;
    frameStart = null;
    lastFrameBegan = null;
    frameIntervals.length = 0;
    frameShownMs = null;
    startClickMs = null;
    startProgram();
  });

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
  // Each of the build's files by a name that changes with its contents, so the server may let
  // the browser keep it (the build writes each file's version into the bar's data-versions).
  const versions = new Map((progressBar.dataset.versions || '').split(/\s+/)
    .map((entry) => entry.split('=')).filter(([name, version]) => name && version));
  const versioned = (name) => (versions.has(name) ? `${name}?v=${versions.get(name)}` : name);

  const kilobytes = (bytes) => Math.round(bytes / 1000).toLocaleString('en') + ' kB';
  function showProgress() {
    if (state.phase !== 'loading' || moduleProblem) return; // a problem's line stays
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
  const compiledProgram = fetch(versioned('ket.wasm')).then((response) => {
    if (!response.ok) throw new Error(`ket.wasm: ${response.status} ${response.statusText}`);
    const body = new Response(counted('ket.wasm', response), { headers: { 'Content-Type': 'application/wasm' } });
    return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(body) :
      body.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });
  compiledProgram.catch(() => {}); // a failure is reported once the runtime asks for it

  // The music comes from this site only: ?module=PATH names another file of it. Without the
  // file the program's own load error says so, as on the desktop, and the page says which
  // file it could not fetch, and why, at once and again once the show has ended.
  let moduleProblem = null;
  function cannotFetch(text) {
    moduleProblem = text;
    if (state.phase === 'loading') showLine(text, true);
    return null;
  }
  async function fetchModule() {
    const asked = new URLSearchParams(location.search).get('module');
    const url = new URL(asked || versioned('vorn.it'), location.href);
    if (url.origin !== location.origin) {
      return cannotFetch(`ket plays music from its own site only, not ${asked}.`);
    }
    try {
      const response = await fetch(url, { credentials: 'same-origin' });
      if (!response.ok) {
        return cannotFetch(`ket could not fetch the music ${asked || 'vorn.it'} ` +
                           `(${response.status} ${response.statusText || 'error'}).`);
      }
      return new Uint8Array(await new Response(counted(asked ? 'module' : 'vorn.it', response)).arrayBuffer());
    } catch (e) {
      return cannotFetch(`ket could not fetch the music ${asked || 'vorn.it'} (${e.message}).`);
    }
  }
  const moduleBytes = fetchModule();

  // One run of the program: a fresh instance of the compiled program, with the music in its
  // file system. The runtime asks for the instance; it is made once both downloads are in,
  // so the music is there when the program starts.
  function startProgram() {
    const module = {
      ketPage,
      instantiateWasm(imports, receiveInstance) {
        Promise.all([compiledProgram, moduleBytes]).then(async ([compiled, bytes]) => {
          const instance = await WebAssembly.instantiate(compiled, imports);
          module.preRun.push(() => { if (bytes) module.FS.writeFile('vorn.it', bytes); });
          receiveInstance(instance, compiled);
        }).catch((error) => fail(`ket could not be loaded (${error.message}).`));
        return {};
      },
      preRun: [],
      onRuntimeInitialized() { program = module; },
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => fail('ket stopped: ' + what),
    };
    window.createKet(module);
  }
  const script = document.createElement('script');
  script.src = versioned('ket.js');
  script.onload = startProgram;
  script.onerror = () => fail('ket could not be loaded (ket.js is missing from this site).');
  document.body.append(script);
})();
