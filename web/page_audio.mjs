// The page's sound: the Web Audio output the program's music plays through, the heard
// position the show is drawn from, and the prompt for a browser that holds the sound back
// until the viewer's next gesture.

export const AudioContextClass = window.AudioContext || window.webkitAudioContext;
const kSoundWaitMs = 1000; // how long the sound may take to start before the page asks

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
const kScriptProcessorFrames = 2048; // the ScriptProcessor asks for this many frames at a time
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

function openOutput(context, render, heapF32) {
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
      chunk.left.set(heapF32().subarray(first, first + frames));
      chunk.right.set(heapF32().subarray(first + frames, first + 2 * frames));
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

// The sound output of one run. `inShow()` and `over()` say whether the show plays and whether
// the run has ended (or failed); `heapF32()` is the program's memory as floats, where
// ket_web_audio_render leaves the samples.
export function createSound({ inShow, over, heapF32 }) {
  const soundPrompt = document.getElementById('sound');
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
      if (!audio || over()) return;
      if (!inShow()) expectSound(); // the screen is not up yet: look again later
      else if (audio.context.state !== 'running') soundPrompt.hidden = false;
    }, kSoundWaitMs);
  }
  for (const type of ['pointerup', 'click', 'keydown', 'touchend']) {
    document.addEventListener(type, () => { if (!soundPrompt.hidden) askForSound(); }, true);
  }
  // A hidden page stops drawing; the music pauses with it so the two stay in step.
  document.addEventListener('visibilitychange', () => {
    if (!audio || !audio.asked || !inShow()) return;
    if (document.hidden) audio.context.suspend().catch(() => {});
    else audio.context.resume().catch(() => {});
  });

  return {
    get kind() { return audio ? audio.kind : null; },
    askForSound,
    expectSound,
    // The screen has closed: no prompt, and no looking for one.
    screenClosed() {
      soundPrompt.hidden = true;
      clearTimeout(soundTimer);
    },
    // A frame of the show begins: the output is topped up, and the position heard when the
    // frame reaches the screen, at `shownMs`, is read once for all of the frame's queries.
    frame(shownMs) {
      if (!audio) return;
      audio.feed();
      audio.frameHeard = heardFrames(audio, shownMs);
    },

    open(rateHz, render) {
      let context;
      try {
        context = new AudioContextClass({ sampleRate: rateHz, latencyHint: 'interactive' });
      } catch (e) {
        try { context = new AudioContextClass(); } catch (e2) { return 0; }
      }
      audio = openOutput(context, render, heapF32);
      context.addEventListener('statechange', () => {
        if (context.state === 'running') soundPrompt.hidden = true;
      });
      return context.sampleRate;
    },

    playedFrames() {
      if (!audio) return 0;
      // Every query of one frame answers from the same moment; outside the frame loop (before
      // the first frame) the moment is now.
      return audio.frameHeard !== null ? audio.frameHeard : heardFrames(audio, performance.now());
    },

    close() {
      if (!audio) return;
      audio.close();
      audio = null;
    },
  };
}
