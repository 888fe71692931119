// The page in a real browser: Debian's Chromium, headless, driven by puppeteer-core against
// the built site served on 127.0.0.1. Screenshots land in build-web/screenshots/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchChromium, serve, webBuild } from './support.mjs';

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

async function open(query = '') {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(server.url + query, { waitUntil: 'load' });
  return { page, problems };
}

const phase = (page) => page.evaluate(() => window.ket.phase);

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

// The canvas as the page drew it: how many pixels are not black, and a hash of them.
const canvasState = (page) => page.evaluate(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let lit = 0;
  let hash = 2166136261;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] | data[i + 1] | data[i + 2]) lit += 1;
    hash = Math.imul(hash ^ data[i] ^ (data[i + 1] << 8) ^ (data[i + 2] << 16), 16777619) >>> 0;
  }
  return { lit, hash, width: canvas.width, height: canvas.height };
});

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

test('640x480 at 24 bits, picked by keyboard, is drawn at its own size, scaled by a whole number both ways', async () => {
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
  assert.ok(Number.isInteger(box.width / 640) || box.width < 640, `a whole-number scale (${box.width})`);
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

for (const [name, query, text] of [
  ['missing', '?module=fixtures/nothing-here.it', 'File not found'],
  ['garbage', '?module=fixtures/garbage.it', 'Unknown file format'],
]) {
  test(`a ${name} module shows the load error in the page`, async () => {
    const { page } = await open(query);
    await page.waitForSelector('#box:not([hidden])', { timeout: 20000 });
    assert.equal(await page.$eval('#box-caption', (e) => e.textContent), 'fmod load error');
    assert.equal(await page.$eval('#box-text', (e) => e.textContent), text);
    if (name === 'missing') await page.screenshot({ path: path.join(shots, 'load-error.png') });
    await page.click('#box-ok');
    await waitForPhase(page, 'ended', 5000);
    assert.equal(await page.evaluate(() => window.ket.exitCode), 1);
    assert.match(await page.$eval('#ended-text', (e) => e.textContent), new RegExp(text));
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
