// The page's classic windows fitted to the screen, and the one place that hears the room
// change. The dialog and the message box are small classic windows zoomed to the screen: by
// whole device pixels where that is enough, so the banner stays sharp, and on a touch screen
// as far as it takes to make every control a fingertip's size. Where even the whole screen
// is too small for that (a phone held upright), the controls are stacked instead, one
// full-width row each.

// The smallest control a fingertip hits reliably, in CSS pixels.
const kTouchTargetPx = 44;
// The classic windows grow with the screen up to this zoom; beyond it they only get emptier.
const kMaxWindowZoom = 3;

export const touchScreen = () => matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;

export function fitWindow(element) {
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

// Calls `refit` whenever the page's room changes: the window's size, full screen, or the
// pixel ratio alone (the window moved to another screen, or the page zoomed).
export function watchRoom(refit) {
  addEventListener('resize', refit);
  document.addEventListener('fullscreenchange', refit);
  (function watchPixelRatio() {
    matchMedia(`(resolution: ${devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      refit();
      watchPixelRatio();
    }, { once: true });
  })();
}
