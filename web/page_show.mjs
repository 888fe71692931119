// The show on the page: the canvas the program draws into, placed by the program's own fit
// rule, the frame clock it waits on, and around it what a viewer needs without a keyboard (a
// tap brings up "End show" and "Full screen"), a key hint, and the keys and page events
// queued for the program. It also keeps the frames' record the page's hook shows.
import { PageEvent, VirtualKey } from './page_constants.mjs';
import { touchScreen } from './page_fit.mjs';

const kIdleMs = 3000; // the overlay and the pointer hide after this long without movement
const kHintMs = 5000; // the key hint stays this long into the show, in the black below it
const kHintOverPictureMs = 1500; // and this long where the picture leaves no room below
const kFrameIntervals = 15; // the refresh interval is the median of this many frames
const kKeyHint = 'Esc ends the show · F full screen';
const kTouchHint = 'Tap the screen for End show and Full screen';

const $ = (id) => document.getElementById(id);

function virtualKey(event) {
  if (event.key === 'Escape') return VirtualKey.Escape;
  if (event.key === 'Enter') return VirtualKey.Return;
  if (event.key === ' ') return VirtualKey.Space;
  if (/^[a-z]$/i.test(event.key)) return event.key.toUpperCase().charCodeAt(0);
  if (/^[0-9]$/.test(event.key)) return event.key.charCodeAt(0);
  return VirtualKey.Other;
}

function toggleFullscreen(stage) {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else if (stage.requestFullscreen) {
    stage.requestFullscreen().catch(() => {});
  }
}

const emptyRecord = () => ({
  frames: 0,
  frameMs: [], // compose + present of each frame, in milliseconds
  width: 0,
  height: 0,
  bits: 0,
  firstFrameAfterStartMs: null,
  frameLog: [], // one line per frame drawn: wall-clock microseconds, order, row, time, level
});

// `inShow()` says whether the show is playing (the overlay wakes and keys go to the program
// only then); `readShow(name)` reads the program's position (order, row, time, level).
export function createShow({ inShow, readShow }) {
  const stage = $('stage');
  const screen = $('screen');
  const controls = $('controls');
  const fullscreenButton = $('fullscreen');
  const hint = $('hint');
  const context2d = screen.getContext('2d', { alpha: false });
  const events = []; // for the program's next poll
  let record = emptyRecord();
  let startMs = null; // when START ended the dialog
  let frameStart = null;
  // The program's fit rule for the open screen (the desktop's too): the room in device
  // pixels to { left, top, width, height, smooth }, handed over with the screen.
  let fitPicture = null;
  let lastFrameBegan = null; // the last animation frame's timestamp
  const frameIntervals = []; // between the last few animation frames, in milliseconds
  let frameShownMs = null; // when the frame being drawn will be on the screen
  let idleTimer = 0;
  let lastPointer = null;
  let hintTimer = 0;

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

  function showHint(text) {
    clearTimeout(hintTimer);
    hint.textContent = text;
    hint.hidden = false;
    hint.classList.remove('faded');
    const outside = placeHint();
    hintTimer = setTimeout(() => hint.classList.add('faded'), outside ? kHintMs : kHintOverPictureMs);
  }

  // Over the show the overlay and the pointer stay out of sight until the pointer moves or
  // the screen is tapped, and hide again after kIdleMs without either.
  function wake() {
    if (!inShow()) return;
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

  // The button says what it will do.
  function showFullscreenState() {
    const text = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    fullscreenButton.textContent = text;
    fullscreenButton.title = text + ' (F)';
  }
  fullscreenButton.hidden = !document.fullscreenEnabled; // phones without it keep "End show"
  fullscreenButton.addEventListener('click', (event) => {
    toggleFullscreen(stage);
    event.currentTarget.blur();
  });
  document.addEventListener('fullscreenchange', showFullscreenState);
  $('end-show').addEventListener('click', () => {
    events.push({ kind: PageEvent.Key, key: VirtualKey.Escape });
  });
  addEventListener('pagehide', () => events.push({ kind: PageEvent.Close }));

  return {
    get record() { return record; },
    // A fresh run: no frames, no events, no clock.
    reset() {
      record = emptyRecord();
      events.length = 0;
      frameStart = null;
      lastFrameBegan = null;
      frameIntervals.length = 0;
      frameShownMs = null;
      startMs = null;
    },
    fit() {
      fitScreen();
      placeHint();
    },
    // START was pressed: the first frame's delay counts from now.
    started() { startMs = performance.now(); },

    // A key while the show plays: F toggles full screen; every key goes to the program.
    handleKey(event) {
      if (!inShow()) return;
      if (event.key === 'f' || event.key === 'F') toggleFullscreen(stage);
      if (event.key === 'Escape' || event.key === 'f' || event.key === 'F') event.preventDefault();
      events.push({ kind: PageEvent.Key, key: virtualKey(event) });
    },
    pollEvent() { return events.shift() || null; },

    cursor(visible) { stage.style.cursor = visible ? '' : 'none'; },

    open(width, height, bits, fit) {
      fitPicture = fit;
      record.width = width;
      record.height = height;
      record.bits = bits;
      screen.width = width;
      screen.height = height;
      screen.hidden = false;
      fitScreen();
      showFullscreenState();
      wake();
      showHint(touchScreen() ? kTouchHint : kKeyHint);
    },

    close() {
      screen.hidden = true;
      controls.hidden = true;
      hint.hidden = true;
      clearTimeout(idleTimer);
      stage.classList.remove('pointer-hidden');
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    },

    present(rgba, width, height) {
      context2d.putImageData(new ImageData(rgba, width, height), 0, 0);
      const now = performance.now();
      // The frame log: when this picture reaches the screen (the wall clock, in microseconds)
      // and the position it was drawn from, as the desktop's --frame-log writes them.
      const shownMs = frameShownMs !== null ? frameShownMs : now;
      record.frameLog.push(`${Math.round((performance.timeOrigin + shownMs) * 1000)} ${readShow('order')} ` +
                           `${readShow('row')} ${readShow('time')} ${+readShow('level').toFixed(6)}`);
      if (frameStart !== null) {
        record.frameMs.push(now - frameStart);
        record.frames += 1;
        if (record.frames === 1 && startMs !== null) record.firstFrameAfterStartMs = now - startMs;
      }
    },

    // Resolves at the browser's next frame, once `beforeDrawing(shownMs)` has heard when the
    // frame about to be drawn will be on the screen.
    waitFrame(beforeDrawing) {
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
        beforeDrawing(frameShownMs);
        resolve();
      }));
    },

    // The program has ended: the pointer and the hint are the page's again.
    finish() {
      stage.style.cursor = '';
      hint.hidden = true;
    },
  };
}
