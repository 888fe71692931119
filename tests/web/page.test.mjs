// The page in a real browser: Debian's Chromium, headless, driven by puppeteer-core against
// the built site served on 127.0.0.1. Screenshots land in build-web/screenshots/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { PredefinedNetworkConditions } from 'puppeteer-core';
import { canvasState, launchChromium, serve, webBuild } from './support.mjs';

const shots = path.join(webBuild, 'screenshots');
let server;
let browser;

before(async () => {
  mkdirSync(shots, { recursive: true });
  // The short module of the desktop tests: 13 orders of 4 rows, over in a few seconds.
  const scratch = mkdtempSync(path.join(tmpdir(), 'ket-web-'));
  const tiny = path.join(scratch, 'tiny.it');
  execFileSync('node', ['--no-experimental-fetch', path.join(webBuild, 'bin/ket-web-fixtures.js'), tiny]);
  const extra = {
    '/fixtures/tiny.it': readFileSync(tiny),
    '/fixtures/garbage.it': Buffer.from('this is not a tracker module at all, only some text\n'.repeat(40)),
  };
  rmSync(scratch, { recursive: true, force: true });
  server = await serve(path.join(webBuild, 'site'), { extra });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A page at a viewport of its own (puppeteer's form: width, height, deviceScaleFactor,
// isMobile, hasTouch, isLandscape); the default is the browser's 1024x768.
async function open(query = '', viewport = null) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(server.url + query, { waitUntil: 'load' });
  return { page, problems };
}

// The screens a viewer brings: a desktop window, a 2x high-DPI one, and a phone with touch.
const kDesktop = { width: 1024, height: 768 };
const kHighDpi = { width: 1440, height: 900, deviceScaleFactor: 2 };
const kPhone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const kPhoneLandscape = { ...kPhone, width: 844, height: 390, isLandscape: true };

const phase = (page) => page.evaluate(() => window.ket.phase);

// The modules page.js imports, as the build left them in the site.
const scriptModules = () => readdirSync(path.join(webBuild, 'site')).filter((file) => file.endsWith('.mjs'));

async function waitForPhase(page, wanted, timeout) {
  await page.waitForFunction((p) => window.ket && window.ket.phase === p, { timeout }, wanted);
}

// A screenshot's pixels, decoded by the browser itself.
async function screenshotStats(page, file) {
  const png = await page.screenshot({ path: file });
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4 * 7) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return { colours: colours.size };
  }, Buffer.from(png).toString('base64'));
}

async function clickControl(page, text) {
  const handle = await page.waitForSelector(`#dialog .control ::-p-text(${text})`);
  await handle.click();
}

test('the dialog, then 320x240: the show plays in step with the music and Escape ends it', async () => {
  const { page, problems } = await open();
  await waitForPhase(page, 'dialog', 20000);
  const dialog = await screenshotStats(page, path.join(shots, 'dialog.png'));
  assert.ok(dialog.colours > 20, `the dialog screenshot shows a picture (${dialog.colours} colours)`);
  for (const text of ['START', '32bpp', '24bpp', '320x240']) {
    assert.ok(await page.$(`#dialog .control ::-p-text(${text})`), `the dialog has ${text}`);
  }
  assert.equal(await page.evaluate(() => document.querySelector('#dialog canvas.banner') !== null), true);

  // Escape leaves the dialog open.
  await page.keyboard.press('Escape');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await phase(page), 'dialog');

  await clickControl(page, '320x240');
  await clickControl(page, 'START');
  await waitForPhase(page, 'show', 5000);
  await page.waitForFunction(() => window.ket.frames > 0, { timeout: 5000 });
  const firstFrame = await page.evaluate(() => window.ket.firstFrameAfterStartMs);
  assert.deepEqual(await page.evaluate(() => window.ket.mode), { width: 320, height: 240, bits: 32 });

  // Within five seconds the picture is lit and the music has moved on.
  await page.waitForFunction(() => window.ket.time > 0, { timeout: 5000 });
  const early = { time: await page.evaluate(() => window.ket.time), canvas: await canvasState(page) };
  await new Promise((r) => setTimeout(r, 2500));
  const late = {
    time: await page.evaluate(() => window.ket.time),
    order: await page.evaluate(() => window.ket.order),
    row: await page.evaluate(() => window.ket.row),
    canvas: await canvasState(page),
  };
  await page.screenshot({ path: path.join(shots, 'show-320x240.png') });
  assert.ok(late.time - early.time >= 1500, `the music advanced (${early.time} -> ${late.time} ms)`);
  assert.ok(late.order > 0 || late.row > 0, 'the position moved off order 0 row 0');
  assert.ok(late.canvas.lit > 320 * 240 / 10, `the canvas is lit (${late.canvas.lit} pixels)`);
  assert.notEqual(late.canvas.hash, early.canvas.hash, 'the frames change as the music advances');

  // Hidden and shown again, the show stays in step: the music waits with the pictures.
  const beforeHide = await page.evaluate(() => window.ket.time);
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await new Promise((r) => setTimeout(r, 1000));
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { value: false, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await new Promise((r) => setTimeout(r, 500));
  const afterShow = await page.evaluate(() => window.ket.time);
  assert.ok(afterShow - beforeHide < 1300, `the music paused while hidden (${beforeHide} -> ${afterShow} ms)`);
  assert.ok(afterShow > beforeHide, 'and plays on once shown');

  await page.keyboard.press('Escape');
  await waitForPhase(page, 'ended', 5000);
  assert.equal(await page.evaluate(() => window.ket.exitCode), 0);
  assert.ok(await page.$('#again'), 'the page offers to play again');
  assert.deepEqual(problems, []);
  console.log(`first frame ${firstFrame.toFixed(0)} ms after START`);
  await page.close();
});

test('640x480 at 24 bits, picked by keyboard, is drawn at its own size, scaled the same both ways', async () => {
  const { page } = await open();
  await waitForPhase(page, 'dialog', 20000);
  // START has the focus; Tab reaches the depth group at its checked 32bpp. The arrows stay
  // within the group: down checks 24bpp, down again wraps round to 32bpp (not on to
  // 320x240), and up comes back to 24bpp.
  const focused = () => page.evaluate(() => document.activeElement?.parentElement?.textContent);
  await page.keyboard.press('Tab');
  assert.equal(await focused(), '32bpp');
  for (const [key, reached] of [['ArrowDown', '24bpp'], ['ArrowDown', '32bpp'], ['ArrowUp', '24bpp']]) {
    await page.keyboard.press(key);
    assert.equal(await focused(), reached, `${key} reaches ${reached}`);
  }
  await page.keyboard.press('Enter');
  await waitForPhase(page, 'show', 5000);
  await page.waitForFunction(() => window.ket.time > 1000, { timeout: 10000 });
  assert.deepEqual(await page.evaluate(() => window.ket.mode), { width: 640, height: 480, bits: 24 });
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { width: r.width, height: r.height, left: r.left, top: r.top };
  });
  const state = await canvasState(page);
  assert.equal(state.width, 640);
  assert.equal(state.height, 480);
  assert.equal(box.width / 640, box.height / 480, 'the same scale across and down');
  // At 1x a whole scale would fill only 480 of the window's 768 rows, so the picture is
  // fitted to the window's height instead.
  assert.equal(box.height, 768, `fitted to the window (${box.width}x${box.height})`);
  assert.ok(state.lit > 0);
  await page.screenshot({ path: path.join(shots, 'show-640x480.png') });
  await page.keyboard.press('Escape');
  await waitForPhase(page, 'ended', 5000);
  await page.close();
});

test('a short module of 13 orders ends the show by itself after order 12', async () => {
  const { page } = await open('?module=fixtures/tiny.it');
  await waitForPhase(page, 'dialog', 20000);
  await clickControl(page, '320x240');
  await clickControl(page, 'START');
  await waitForPhase(page, 'show', 5000);
  const seen = new Set();
  const deadline = Date.now() + 30000;
  while ((await phase(page)) === 'show' && Date.now() < deadline) {
    seen.add(await page.evaluate(() => window.ket.order));
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.equal(await phase(page), 'ended', 'the show ended without a key');
  assert.equal(await page.evaluate(() => window.ket.exitCode), 0);
  assert.equal(await page.evaluate(() => window.ket.order), 12, 'its last frame was drawn in order 12');
  assert.ok(seen.size >= 5, `frames were drawn through the song (orders ${[...seen]})`);
  await page.close();
});

// Each module that cannot play: the program's own load error, and where the page could not
// fetch the file, the page's line that says which file and why.
const kNotFetched = 'ket could not fetch the music fixtures/nothing-here.it (404 Not Found).';
for (const [name, query, text, viewport, line] of [
  ['a missing', '?module=fixtures/nothing-here.it', 'File not found', null, kNotFetched],
  ['a garbage', '?module=fixtures/garbage.it', 'Unknown file format', null, null],
  ['a missing', '?module=fixtures/nothing-here.it', 'File not found', kPhone, kNotFetched],
  ["another site's", '?module=http://example.invalid/x.it', 'File not found', null,
    'ket plays music from its own site only, not http://example.invalid/x.it.'],
]) {
  test(`${name} module shows the load error in the page${viewport ? ', on a phone too' : ''}`, async () => {
    const { page } = await open(query, viewport);
    if (line) await page.waitForFunction((l) => document.getElementById('status').textContent === l, { timeout: 20000 }, line);
    await page.waitForSelector('#box:not([hidden])', { timeout: 20000 });
    assert.equal(await page.$eval('#box-caption', (e) => e.textContent), 'fmod load error');
    assert.equal(await page.$eval('#box-text', (e) => e.textContent), text);
    const shot = `load-error${viewport ? '-phone' : ''}.png`;
    if (name === 'a missing') await page.screenshot({ path: path.join(shots, shot) });
    const ok = await page.$('#box-ok');
    if (viewport) {
      const [box, button] = await page.evaluate(() => ['box', 'box-ok'].map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, height: r.height };
      }));
      assert.ok(box.left >= 0 && box.right <= viewport.width && box.top >= 0 && box.bottom <= viewport.height, 'the box fits');
      assert.ok(button.height >= 44, `OK is a fingertip tall (${button.height} CSS px)`);
      await ok.tap();
    } else {
      await ok.click();
    }
    await waitForPhase(page, 'ended', 5000);
    assert.equal(await page.evaluate(() => window.ket.exitCode), 1);
    const ended = await page.$eval('#ended-text', (e) => e.textContent);
    assert.match(ended, new RegExp(text));
    if (line) assert.ok(ended.endsWith(' ' + line), `the end names the file (${ended})`);
    await page.close();
  });
}

for (const [lacking, remove] of [
  ['WebAssembly', () => { delete window.WebAssembly; }],
  ['Web Audio', () => { delete window.AudioContext; delete window.webkitAudioContext; }],
]) {
  test(`a browser without ${lacking} gets one clear line`, async () => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(remove);
    await page.goto(server.url, { waitUntil: 'load' });
    const line = await page.$eval('#status', (e) => ({ text: e.textContent, error: e.className }));
    assert.equal(line.text, `ket needs a browser with WebAssembly, WebAssembly SIMD and Web Audio; this one lacks ${lacking}.`);
    assert.equal(line.error, 'error');
    assert.equal(await phase(page), 'error');
    await page.close();
  });
}

// ---------------------------------------------------------------- screens of every kind

// Two animation frames: whatever the program does in answer to an input is on the page.
const settle = (page) => page.evaluate(() => new Promise((done) =>
  requestAnimationFrame(() => requestAnimationFrame(done))));

// A dialog control pressed the way a viewer of this screen would: 'click' or 'tap'.
async function pressControl(page, text, how) {
  const handle = await page.waitForSelector(`#dialog .control ::-p-text(${text})`);
  await (how === 'tap' ? handle.tap() : handle.click());
}

// Each radio button's checked state as the page shows it, by its text.
const shownChecks = (page) => page.$$eval('#dialog label.control', (labels) =>
  Object.fromEntries(labels.map((label) => [label.textContent, label.querySelector('input').checked])));

// After every input, each radio button shows the program's choice, at once: the dot moves
// with the click, never one click behind.
const kChoices = [
  // input, the control or key, then the state of 32bpp, 24bpp, 320x240
  ['pointer', '24bpp', [false, true, false]],
  ['pointer', '320x240', [false, true, true]],
  ['pointer', '32bpp', [true, false, true]],
  ['pointer', '320x240', [true, false, true]], // alone in its group, it stays checked
  ['focus', '32bpp', [true, false, true]],
  ['key', 'ArrowDown', [false, true, true]],
  ['key', 'ArrowDown', [true, false, true]], // round within the group, not on to 320x240
  ['key', 'ArrowUp', [false, true, true]],
  ['key', ' ', [false, true, true]],
];

for (const [name, viewport, pointer] of [
  ['desktop', kDesktop, 'click'],
  ['2x', kHighDpi, 'click'],
  ['phone', kPhone, 'tap'],
  ['phone-landscape', kPhoneLandscape, 'tap'],
]) {
  test(`${name}: the radio buttons show the choice after every ${pointer}, arrow and Space, and the dialog fits`, async () => {
    const { page, problems } = await open('', viewport);
    await waitForPhase(page, 'dialog', 20000);
    await settle(page);
    await page.screenshot({ path: path.join(shots, `dialog-${name}.png`) });

    const layout = await page.evaluate(() => {
      const rect = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; };
      return {
        window: rect(document.getElementById('dialog')),
        controls: [...document.querySelectorAll('#dialog .control:not(canvas)')].map((c) => ({ text: c.textContent, ...rect(c) })),
        banner: rect(document.querySelector('#dialog canvas.banner')),
        stacked: document.getElementById('dialog').classList.contains('stacked'),
        ratio: devicePixelRatio,
      };
    });
    const { window: box } = layout;
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= viewport.width && box.bottom <= viewport.height,
      `the dialog lies within the ${viewport.width}x${viewport.height} screen (${JSON.stringify(box)})`);
    if (viewport.hasTouch) {
      for (const control of layout.controls) {
        assert.ok(control.height >= 44, `${control.text} is a fingertip tall (${control.height.toFixed(1)} CSS px)`);
      }
    } else {
      // Zoomed by whole device pixels, the banner's 250 pixels stay sharp.
      const scale = layout.banner.width * layout.ratio / 250;
      assert.ok(Math.abs(scale - Math.round(scale)) < 1e-6 && scale >= 2, `the banner is drawn at ${scale} device pixels a pixel`);
    }

    assert.deepEqual(await shownChecks(page), { '32bpp': true, '24bpp': false, '320x240': false });
    for (const [input, what, [depth32, depth24, small]] of kChoices) {
      if (input === 'pointer') {
        await pressControl(page, what, pointer);
      } else if (input === 'focus') {
        await page.$$eval('#dialog label.control', (labels, text) =>
          labels.find((l) => l.textContent === text).querySelector('input').focus(), what);
      } else {
        await page.keyboard.press(what);
      }
      await settle(page);
      const expected = { '32bpp': depth32, '24bpp': depth24, '320x240': small };
      const step = `after ${input} ${JSON.stringify(what)}`;
      assert.deepEqual(await shownChecks(page), expected, `the page shows the choice ${step}`);
      assert.deepEqual(await page.evaluate(() => window.ket.checks), expected, `the program holds it ${step}`);
    }
    await pressControl(page, 'START', pointer);
    await waitForPhase(page, 'show', 5000);
    assert.deepEqual(await page.evaluate(() => window.ket.mode), { width: 320, height: 240, bits: 24 });
    assert.deepEqual(problems, []);
    await page.close();
  });
}

// A page at `viewport` whose show has started in `size` (320x240 or the default 640x480),
// chosen the way a viewer of that screen would: by tap or by click.
async function startShow(viewport, size) {
  const { page } = await open('', viewport);
  const how = viewport.hasTouch ? 'tap' : 'click';
  await waitForPhase(page, 'dialog', 20000);
  if (size === '320x240') await pressControl(page, '320x240', how);
  await pressControl(page, 'START', how);
  await waitForPhase(page, 'show', 5000);
  return page;
}

// The picture fills the screen: a whole number of device pixels per pixel where that fills
// at least three quarters of the screen's shorter side, else the largest factor that fits.
for (const [name, viewport, size, [width, height], whole] of [
  ['1280x720', { width: 1280, height: 720 }, '640x480', [960, 720], false],
  ['1366x768', { width: 1366, height: 768 }, '640x480', [1024, 768], false],
  ['1366x768', { width: 1366, height: 768 }, '320x240', [960, 720], true],
  ['1440x900@2x', kHighDpi, '640x480', [1920, 1440], true],
  ['1440x900@2x', kHighDpi, '320x240', [2240, 1680], true],
  ['390x844@3x', kPhone, '320x240', [960, 720], true],
  ['390x844@3x', kPhone, '640x480', [1170, 877], false],
  ['844x390@3x', kPhoneLandscape, '640x480', [1280, 960], true],
]) {
  test(`${size} on a ${name} screen is drawn ${width}x${height} device pixels, ${whole ? 'sharp' : 'smoothed'}`, async () => {
    const page = await startShow(viewport, size);
    await page.waitForFunction(() => window.ket.frames > 2, { timeout: 5000 });
    const drawn = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const r = canvas.getBoundingClientRect();
      const ratio = devicePixelRatio;
      return { width: r.width * ratio, height: r.height * ratio, left: r.left * ratio, top: r.top * ratio,
        roomWidth: innerWidth * ratio, roomHeight: innerHeight * ratio,
        rendering: getComputedStyle(canvas).imageRendering };
    });
    await page.screenshot({ path: path.join(shots, `fit-${size}-${name}.png`) });
    assert.ok(Math.abs(drawn.width - width) < 0.5 && Math.abs(drawn.height - height) < 0.5,
      `drawn ${drawn.width}x${drawn.height} device pixels`);
    assert.ok(Math.abs(drawn.left + drawn.width / 2 - drawn.roomWidth / 2) <= 1 &&
              Math.abs(drawn.top + drawn.height / 2 - drawn.roomHeight / 2) <= 1, 'centred');
    const onPixel = (v) => Math.abs(v - Math.round(v)) < 0.05; // layout keeps 1/64 CSS pixel
    assert.ok(onPixel(drawn.left) && onPixel(drawn.top), `on a whole device pixel (${drawn.left}, ${drawn.top})`);
    assert.equal(drawn.rendering, whole ? 'pixelated' : 'auto');
    await page.close();
  });
}

test('on a phone, a tap brings up End show and Full screen, which fade, and End show ends the show', async () => {
  const { page, problems } = await open('', kPhone);
  await waitForPhase(page, 'dialog', 20000);
  await pressControl(page, 'START', 'tap');
  await waitForPhase(page, 'show', 5000);
  await page.waitForFunction(() => window.ket.time > 0, { timeout: 5000 });
  assert.equal(await page.$eval('#hint', (e) => e.textContent), 'Tap the screen for End show and Full screen');

  const overlay = () => page.evaluate(() => {
    const controls = document.getElementById('controls');
    return { shown: !controls.hidden && getComputedStyle(controls).visibility === 'visible',
      buttons: [...controls.querySelectorAll('button')].filter((b) => !b.hidden)
        .map((b) => ({ text: b.textContent, height: b.getBoundingClientRect().height })) };
  });
  const faded = () => page.waitForFunction(() =>
    getComputedStyle(document.getElementById('controls')).visibility === 'hidden', { timeout: 6000 });
  await faded();
  const tapped = Date.now();
  await page.touchscreen.tap(195, 600);
  const shown = await overlay();
  assert.equal(shown.shown, true, 'a tap brings the overlay up');
  assert.deepEqual(shown.buttons.map((b) => b.text), ['End show', 'Full screen']);
  for (const button of shown.buttons) assert.ok(button.height >= 44, `${button.text} is a fingertip tall`);
  await new Promise((r) => setTimeout(r, 800)); // its fade-in
  await page.screenshot({ path: path.join(shots, 'phone-show.png') });
  await faded();
  assert.ok(Date.now() - tapped >= 2500, `it stays a few seconds (${Date.now() - tapped} ms)`);

  await page.touchscreen.tap(195, 600);
  const end = await page.waitForSelector('#end-show', { visible: true });
  await end.tap();
  await waitForPhase(page, 'ended', 5000);
  assert.equal(await page.evaluate(() => window.ket.exitCode), 0);
  assert.deepEqual(problems, []);
  await page.close();
});

test('desktop: the key hint, the full-screen button that says what it does, and a pointer that hides over the show', async () => {
  const { page } = await open('', { width: 1280, height: 720 });
  await waitForPhase(page, 'dialog', 20000);
  const hint = () => page.evaluate(() => {
    const e = document.getElementById('hint');
    return !e.hidden && getComputedStyle(e).visibility === 'visible' ? e.textContent : null;
  });
  assert.equal(await hint(), null, 'no hint under the dialog, where Escape does nothing');
  await pressControl(page, 'START', 'click');
  await waitForPhase(page, 'show', 5000);
  assert.equal(await hint(), 'Esc ends the show · F full screen', 'and for the first seconds of the show');

  const pointer = () => page.evaluate(() => ({
    cursor: getComputedStyle(document.getElementById('screen')).cursor,
    button: getComputedStyle(document.getElementById('fullscreen')).visibility === 'visible' ?
      document.getElementById('fullscreen').textContent : null,
  }));
  await page.mouse.move(640, 360);
  await page.mouse.move(650, 370);
  assert.deepEqual(await pointer(), { cursor: 'auto', button: 'Full screen' }, 'the pointer moves: both show');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).visibility === 'hidden', { timeout: 6000 });
  assert.deepEqual(await pointer(), { cursor: 'none', button: null }, 'still: both hide');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('hint')).visibility === 'hidden', { timeout: 6000 });

  await page.mouse.move(700, 400);
  await (await page.waitForSelector('#fullscreen', { visible: true })).click();
  // The button's words follow the change once the browser announces it.
  const says = (full, text) => page.waitForFunction((f, t) =>
    (document.fullscreenElement !== null) === f && document.getElementById('fullscreen').textContent === t,
  { timeout: 3000 }, full, text);
  await says(true, 'Leave full screen');
  await page.keyboard.press('f');
  await says(false, 'Full screen');
  await page.keyboard.press('Escape');
  await waitForPhase(page, 'ended', 5000);
  await page.close();
});

test('opened as a file, the page says it must be served, and how', async () => {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(webBuild, 'site/index.html')).href, { waitUntil: 'load' });
  const line = await page.$eval('#status', (e) => ({ text: e.textContent, error: e.className }));
  assert.equal(line.text, 'ket must be served by a web server, not opened as a file: run scripts/web --serve ' +
    'and open the address it prints, or serve this folder with any static web server.');
  assert.equal(line.error, 'error');
  assert.equal(await phase(page), 'error');
  await page.close();
});

test('when the browser holds the sound back, the page asks for a tap and the show starts with it', async () => {
  const page = await browser.newPage();
  // The browser's refusal: every context starts suspended and will not resume until the
  // test lets it, as a browser that wants one more gesture would.
  await page.evaluateOnNewDocument(() => {
    const Real = window.AudioContext;
    let held = true;
    window.AudioContext = class extends Real {
      constructor(...args) { super(...args); super.suspend(); }
      resume() { return held ? new Promise(() => {}) : super.resume(); }
    };
    window.letSoundStart = () => { held = false; };
  });
  await page.goto(server.url, { waitUntil: 'load' });
  await waitForPhase(page, 'dialog', 20000);
  await clickControl(page, '320x240');
  await clickControl(page, 'START');
  await waitForPhase(page, 'show', 5000);
  await page.waitForSelector('#sound', { visible: true, timeout: 3000 });
  assert.equal(await page.$eval('#sound', (e) => e.textContent), 'Tap or click to start the sound');
  await page.screenshot({ path: path.join(shots, 'sound-prompt.png') });
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await page.evaluate(() => window.ket.time), 0, 'the show waits for its music');

  await page.evaluate(() => window.letSoundStart());
  await page.click('#sound');
  await page.waitForSelector('#sound', { hidden: true, timeout: 3000 });
  await page.waitForFunction(() => window.ket.time > 500, { timeout: 5000 });
  await page.keyboard.press('Escape');
  await waitForPhase(page, 'ended', 5000);
  await page.close();
});

// ---------------------------------------------------------------- the download
test('on a Fast 3G connection the bar counts ket.wasm and vorn.it, fetched side by side', async () => {
  const page = await browser.newPage();
  await page.setCacheEnabled(false); // a first visit: earlier tests have the files in the cache
  await page.emulateNetworkConditions(PredefinedNetworkConditions['Fast 3G']);
  await page.evaluateOnNewDocument(() => {
    window.barSamples = [];
    const sample = () => {
      const bar = document.getElementById('progress');
      if (bar && !bar.hidden && bar.hasAttribute('value')) {
        window.barSamples.push({ value: bar.value, max: bar.max, text: document.getElementById('status').textContent });
      }
      if (!window.ket || window.ket.phase === 'loading') setTimeout(sample, 100);
    };
    sample();
  });
  const started = Date.now();
  await page.goto(server.url, { waitUntil: 'domcontentloaded' });
  await waitForPhase(page, 'dialog', 60000);
  const seconds = (Date.now() - started) / 1000;
  const samples = await page.evaluate(() => window.barSamples);
  const timing = await page.evaluate(() => Object.fromEntries(performance.getEntriesByType('resource')
    .filter((e) => /\/(ket\.wasm|vorn\.it)(\?|$)/.test(e.name))
    .map((e) => [new URL(e.name).pathname.split('/').pop(), { start: e.startTime, end: e.responseEnd }])));
  console.log(`Fast 3G: the dialog after ${seconds.toFixed(1)} s, ${samples.length} samples of the bar`);

  const total = samples.at(-1)?.max;
  const sizes = readFileSync(path.join(webBuild, 'site/ket.wasm')).length + readFileSync(path.join(webBuild, 'site/vorn.it')).length;
  assert.equal(total, sizes, 'the bar counts towards both files in full');
  const distinct = new Set(samples.map((s) => s.value));
  assert.ok(distinct.size >= 10, `the bar moves (${distinct.size} values)`);
  for (let i = 1; i < samples.length; ++i) assert.ok(samples[i].value >= samples[i - 1].value, 'and never back');
  assert.ok(samples[0].value < total / 4 && samples.at(-1).value > total * 0.9, 'from the start to the end');
  assert.match(samples.at(-1).text, /^Loading ket… [\d,]+ kB of [\d,]+ kB$/);
  assert.ok(timing['ket.wasm'].start < timing['vorn.it'].end && timing['vorn.it'].start < timing['ket.wasm'].end,
    `both downloads are in flight together (${JSON.stringify(timing)})`);
  await page.close();
});

test('the site goes over the wire compressed, within 1.3 MB, and with its icon, description and preview', async () => {
  const { page } = await open();
  const responses = [];
  page.on('response', (r) => responses.push({ url: r.url(), status: r.status(), encoding: r.headers()['content-encoding'] }));
  await page.setCacheEnabled(false); // what a first visit downloads
  await page.reload({ waitUntil: 'load' });
  await waitForPhase(page, 'dialog', 20000);
  const entries = await page.evaluate(() => [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
    .map((e) => ({ name: new URL(e.name).pathname.split('/').pop() || 'index.html', transfer: e.transferSize, encoded: e.encodedBodySize, decoded: e.decodedBodySize })));
  const wire = entries.reduce((sum, e) => sum + e.transfer, 0);
  const plain = entries.reduce((sum, e) => sum + e.decoded, 0);
  console.log(`over the wire ${wire} bytes for ${plain} bytes of files: ` +
    entries.map((e) => `${e.name} ${e.transfer}/${e.decoded}`).join(', '));
  assert.ok(wire <= 1.3e6, `${wire} bytes over the wire`);
  for (const name of ['index.html', 'page.js', ...scriptModules(), 'style.css', 'ket.js', 'ket.wasm', 'vorn.it']) {
    const entry = entries.find((e) => e.name === name);
    assert.ok(entry && entry.encoded < entry.decoded * 0.95, `${name} comes compressed (${JSON.stringify(entry)})`);
  }
  assert.deepEqual(responses.filter((r) => r.status >= 400), [], 'nothing is missing');

  const head = await page.evaluate(async () => {
    const meta = (selector) => document.querySelector(selector)?.content;
    const fetched = async (url) => { const r = await fetch(url); return { status: r.status, type: r.headers.get('Content-Type'), bytes: (await r.arrayBuffer()).byteLength }; };
    return {
      title: document.title,
      description: meta('meta[name="description"]'),
      preview: meta('meta[property="og:image"]'),
      icon: await fetched(document.querySelector('link[rel="icon"]').href),
      image: await fetched(new URL(meta('meta[property="og:image"]'), location.href)),
    };
  });
  assert.match(head.title, /^ket\b/);
  assert.match(head.description, /audiovisual show/);
  for (const [what, file] of [['icon', head.icon], ['image', head.image]]) {
    assert.equal(file.status, 200, `the ${what} is there`);
    assert.equal(file.type, 'image/png');
    assert.ok(file.bytes > 100, `the ${what} has pixels`);
  }
  await page.close();
});

// ---------------------------------------------------------------- the heard clock
// What the page sends to the speakers, tapped on its way there: the context frame of the
// song's first sound (the short module strikes a note on its first row), and the output's
// own timestamps through the show. From those the test works out, for the moment each logged
// frame reaches the screen, how far into the song the sound heard then is.
function tapTheOutput(disable) {
  const realConnect = AudioNode.prototype.connect;
  const realStamp = AudioContext.prototype.getOutputTimestamp;
  const RealWorkletNode = window.AudioWorkletNode;
  window.heard = { firstSound: null, stamps: [], rate: 0 };
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = realConnect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode && !window.heard.tapped) {
      window.heard.tapped = true;
      const context = this.context;
      const source = this;
      window.heard.rate = context.sampleRate;
      const recorder = `registerProcessor('tap', class extends AudioWorkletProcessor {
        constructor() { super(); this.found = false; }
        process(inputs) {
          const samples = inputs[0] && inputs[0][0];
          if (samples && !this.found) {
            const at = samples.findIndex((v) => Math.abs(v) > 1e-4);
            if (at >= 0) { this.found = true; this.port.postMessage(currentFrame + at); }
          }
          return true;
        }
      });`;
      context.audioWorklet.addModule(URL.createObjectURL(new Blob([recorder], { type: 'text/javascript' }))).then(() => {
        const tap = new RealWorkletNode(context, 'tap', { numberOfOutputs: 1 });
        tap.port.onmessage = (event) => { window.heard.firstSound = event.data; };
        realConnect.call(source, tap);
        realConnect.call(tap, context.destination);
      });
      const timer = setInterval(() => {
        if (context.state === 'closed') clearInterval(timer);
        if (context.state !== 'running') return;
        const stamp = realStamp.call(context);
        if (stamp.performanceTime > 0) window.heard.stamps.push(stamp.contextTime - stamp.performanceTime / 1000);
      }, 25);
    }
    return result;
  };
  if (disable === 'worklet') delete window.AudioWorkletNode;
  if (disable === 'timestamp') AudioContext.prototype.getOutputTimestamp = undefined;
}

// Each output, how close its frames must come (median and 95th percentile of |drawn - heard|)
// and from how far into the song. The ScriptProcessor renders a whole buffer at a time, so
// for the song's first few buffers the frames rendered hold the clock back. Without output
// timestamps the context's latencies leave a few milliseconds out.
for (const [name, disable, output, medianMs, worstMs, fromMs] of [
  ['an AudioWorklet', null, 'worklet', 3, 8, 50],
  ['a ScriptProcessor (a page served over plain http to another machine)', 'worklet', 'script-processor', 3, 8, 200],
  ['a browser without output timestamps', 'timestamp', 'worklet', 8, 12, 50],
]) {
  test(`through ${name}, every frame draws the music heard as it reaches the screen, one frame's time further each frame`, async () => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(tapTheOutput, disable);
    await page.goto(server.url + '?module=fixtures/tiny.it', { waitUntil: 'load' });
    await waitForPhase(page, 'dialog', 20000);
    await clickControl(page, '320x240');
    await clickControl(page, 'START');
    await waitForPhase(page, 'show', 5000);
    assert.equal(await page.evaluate(() => window.ket.audioOutput), output);
    await waitForPhase(page, 'ended', 20000);
    const { log, heard, timeOrigin } = await page.evaluate(() =>
      ({ log: window.ket.frameLog, heard: window.heard, timeOrigin: performance.timeOrigin }));
    assert.ok(heard.firstSound !== null && heard.stamps.length > 20, 'the tap heard the song and the output kept time');
    const offsets = heard.stamps.slice().sort((a, b) => a - b);
    const offset = offsets[offsets.length >> 1]; // context seconds less performance seconds
    const frames = log.split('\n').map((line) => line.split(' ').map(Number))
      .map(([wallUs, order, row, timeMs]) => {
        const shownMs = wallUs / 1000 - timeOrigin;
        const heardMs = ((offset + shownMs / 1000) * heard.rate - heard.firstSound) / heard.rate * 1000;
        return { shownMs, order, timeMs, heardMs };
      });
    // While the song plays (not its first or last moments, where the clock stands at 0 or at
    // the end).
    const playing = frames.filter((f) => f.heardMs > fromMs && f.order < 12);
    assert.ok(playing.length > 60, `${playing.length} frames while the song played`);
    const errors = playing.map((f) => Math.abs(f.timeMs - f.heardMs)).sort((a, b) => a - b);
    const median = errors[errors.length >> 1];
    const p95 = errors[Math.floor(errors.length * 0.95)];
    console.log(`${name}: |drawn - heard| median ${median.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms, max ${errors.at(-1).toFixed(2)} ms over ${errors.length} frames`);
    assert.ok(median <= medianMs && p95 <= worstMs, `median ${median.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms`);

    const intervals = [];
    for (let i = 1; i < playing.length; ++i) intervals.push(playing[i].shownMs - playing[i - 1].shownMs);
    const interval = intervals.slice().sort((a, b) => a - b)[intervals.length >> 1];
    // The time moves on by about the frame's own interval, as the sync harness counts it:
    // hardly a frame repeats a time, and nine steps in ten come within 2 ms (the times are
    // whole milliseconds; a machine busy with other work disturbs the rest).
    let steps = 0;
    let within = 0;
    let repeats = 0;
    for (let i = 1; i < playing.length; ++i) {
      const step = playing[i].timeMs - playing[i - 1].timeMs;
      const took = playing[i].shownMs - playing[i - 1].shownMs;
      if (Math.abs(took - interval) > 2) continue; // a frame the browser dropped
      steps += 1;
      if (step === 0) repeats += 1;
      if (Math.abs(step - took) <= 2) within += 1;
    }
    assert.ok(repeats <= steps * 0.01, `${repeats} of ${steps} frames repeat a time`);
    assert.ok(within >= steps * 0.9, `${within} of ${steps} steps within 2 ms of their frame's interval`);
    await page.close();
  });
}

// ---------------------------------------------------------------- the key hint's place
// Below the picture where the black leaves room for it, for its five seconds; over a picture
// that fills the height it would hide the bottom rows, so there it goes within two.
for (const [name, viewport, size, outside] of [
  ['1024x768', kDesktop, '320x240', true], // drawn 960x720: 24 px below
  ['1280x720', { width: 1280, height: 720 }, '640x480', false], // drawn 960x720: the full height
  ['390x844@3x', kPhone, '320x240', true], // the touch hint, far below a small picture
]) {
  test(`${size} on a ${name} screen: the hint ${outside ? 'lies below the picture' : 'goes within two seconds'}`, async () => {
    const page = await startShow(viewport, size);
    const started = Date.now();
    const place = () => page.evaluate(() => {
      const hint = document.getElementById('hint');
      const [h, c] = [hint, document.getElementById('screen')].map((e) => e.getBoundingClientRect());
      return { shown: !hint.hidden && getComputedStyle(hint).visibility === 'visible',
        hint: { top: h.top, bottom: h.bottom }, picture: { top: c.top, bottom: c.bottom }, room: innerHeight };
    });
    const at = await place();
    await page.screenshot({ path: path.join(shots, `hint-${size}-${name}.png`) });
    assert.ok(at.shown, 'the hint is up as the show starts');
    if (outside) {
      assert.ok(at.hint.top >= at.picture.bottom && at.hint.bottom <= at.room,
        `between the picture and the screen's edge (${JSON.stringify(at)})`);
      await new Promise((r) => setTimeout(r, 3500));
      assert.ok((await place()).shown, 'and still there after a few seconds');
    } else {
      assert.ok(at.hint.bottom > at.picture.top && at.hint.top < at.picture.bottom, 'over the picture');
      await page.waitForFunction(() => getComputedStyle(document.getElementById('hint')).visibility === 'hidden',
        { timeout: 2500 });
      assert.ok(Date.now() - started < 2500, `gone after ${Date.now() - started} ms`);
    }
    await page.close();
  });
}

// ---------------------------------------------------------------- playing again, and the cache
test('Play again plays again in place: the page stays, and nothing is fetched again', async () => {
  const { page, problems } = await open('?module=fixtures/tiny.it');
  const requests = [];
  page.on('request', (r) => requests.push(new URL(r.url()).pathname));
  await page.evaluate(() => { window.stillThisPage = true; });
  for (const run of [1, 2]) {
    await waitForPhase(page, 'dialog', 20000);
    assert.deepEqual(await page.evaluate(() => window.ket.checks), { '32bpp': true, '24bpp': false, '320x240': false },
      `run ${run} starts from the dialog's own choices`);
    await clickControl(page, '320x240');
    await clickControl(page, 'START');
    await waitForPhase(page, 'show', 5000);
    await page.waitForFunction(() => window.ket.time > 300, { timeout: 5000 });
    await waitForPhase(page, 'ended', 20000);
    assert.equal(await page.evaluate(() => window.ket.exitCode), 0);
    assert.equal(await page.evaluate(() => window.ket.order), 12, `run ${run} played to its end`);
    if (run === 1) {
      requests.length = 0;
      await page.click('#again');
    }
  }
  assert.equal(await page.evaluate(() => window.stillThisPage), true, 'the page was not loaded again');
  assert.deepEqual(requests, [], 'nothing was fetched again');
  assert.deepEqual(problems, []);
  await page.close();
});

test("a second visit takes the build's files from the browser's cache and asks the server only about the page", async () => {
  const first = await browser.newPage();
  await first.goto(server.url, { waitUntil: 'load' });
  await waitForPhase(first, 'dialog', 20000);
  await first.close();
  const page = await browser.newPage();
  const responses = new Map();
  page.on('response', (r) => responses.set(new URL(r.url()).pathname, { cached: r.fromCache(), status: r.status() }));
  await page.goto(server.url, { waitUntil: 'load' });
  await waitForPhase(page, 'dialog', 20000);
  assert.equal(responses.get('/').cached, false, 'the page itself is asked for again');
  for (const file of ['page.js', ...scriptModules(), 'style.css', 'ket.js', 'ket.wasm', 'vorn.it']) {
    assert.deepEqual(responses.get('/' + file), { cached: true, status: 200 }, `${file} comes from the cache`);
  }
  await page.close();
});
