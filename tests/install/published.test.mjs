// The published example show (publish_show.sh made it with ket-publish --all): its page in
// headless Chromium, its .exe under Wine, and its frames, the same on the three platforms.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { canvasState, launchChromium, serve } from '../web/support.mjs';
import { sleep, WineSession } from '../windows/support.mjs';

const published = process.env.KET_PUBLISHED;
const shots = process.env.KET_PUBLISHED_SHOTS;
const work = mkdtempSync(path.join(tmpdir(), 'ket-published-'));
const wine = new WineSession();
let server;
let browser;

before(async () => {
  mkdirSync(shots, { recursive: true });
  server = await serve(path.join(published, 'web'));
  browser = await launchChromium();
  await wine.start();
  execFileSync('unzip', ['-q', path.join(published, 'my-show-windows-x64.zip'), '-d', work]);
});

after(async () => {
  await browser?.close();
  await server?.close();
  await wine.stop();
  rmSync(work, { recursive: true, force: true });
});

test('the page: titled after the show, its own dialog and banner, START, the canvas lit and moving', async () => {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(server.url, { waitUntil: 'load' });
  assert.equal(await page.title(), 'my-show');
  assert.equal(await page.$eval('meta[property="og:title"]', (m) => m.content), 'my-show');
  await page.waitForFunction(() => window.ket && window.ket.phase === 'dialog', { timeout: 30000 });
  assert.match(await page.$eval('#dialog', (d) => d.textContent), /my-show/);
  await page.screenshot({ path: path.join(shots, 'page-dialog.png') });
  // The banner is the show's: its star's colour, 0x301838, fills its middle.
  const star = await page.$eval('#dialog canvas.banner', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0;
    for (let i = 0; i < data.length; i += 4) count += data[i] === 0x30 && data[i + 1] === 0x18 && data[i + 2] === 0x38;
    return count;
  });
  assert.ok(star > 500, `the banner shows the show's star (${star} pixels)`);

  const start = await page.waitForSelector('#dialog .control ::-p-text(START)');
  await start.click();
  await page.waitForFunction(() => window.ket.phase === 'show' && window.ket.time > 0, { timeout: 10000 });
  const early = await canvasState(page);
  await sleep(2500);
  const late = await canvasState(page);
  await page.screenshot({ path: path.join(shots, 'page-show.png') });
  assert.ok(late.lit > 640 * 480 / 10, `the canvas is lit (${late.lit} pixels)`);
  assert.notEqual(late.hash, early.hash, 'the frames change as the music plays');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.ket.phase === 'ended', { timeout: 5000 });
  assert.equal(await page.evaluate(() => window.ket.exitCode), 0);
  assert.deepEqual(problems, []);
  await page.close();
});

test('my-show.exe under Wine: its dialog, Enter, the show on screen, Escape, exit 0', async (t) => {
  const show = wine.launch(path.join(work, 'my-show-windows-x64', 'my-show.exe'), [],
    { cwd: work });
  t.after(show.kill);
  const dialog = await wine.window('my-show');
  assert.ok(dialog, `the start dialog titled my-show appears:\n${show.stderr()}`);
  wine.key(dialog, 'Return');
  // The screen lights up, then moves.
  const screen = await wine.litAndMoving(path.join(work, 'shot.png'));
  assert.ok(screen.lit, `the show lights the screen:\n${show.stderr()}`);
  assert.ok(screen.moved, 'the show moves');
  wine.screenshot(path.join(shots, 'windows-show.png'));
  // The desktop lists the running show under its own caption, never as ket.
  const window = await wine.window('my-show', 5000);
  assert.ok(window, 'the show has a window titled my-show');
  assert.equal(await wine.window('ket', 500), null, 'no window of the show is titled ket');
  wine.key(window, 'Escape');
  const end = await show.wait(30_000);
  assert.equal(end.status, 0, end.stderr);
});

test('the same frames on Linux, in the browser build and on Windows at three positions', () => {
  const at = ['--at', '1:16', '--at', '5:8', '--at', '10:12'];
  const frames = ['frame-1-16.png', 'frame-5-8.png', 'frame-10-12.png'];
  const options = ['--capture', '--quiet', '--size', '320x240', ...at];
  const linux = path.join(work, 'linux');
  execFileSync(process.env.KET_PUBLISHED_LINUX, [...options, '--out', linux]);
  const node = path.join(work, 'node');
  execFileSync('node', ['--no-experimental-fetch', process.env.KET_PUBLISHED_NODE, ...options,
    '--module', path.join(published, 'web', 'vorn.it'), '--out', node]);
  const windows = path.join(work, 'windows');
  const run = wine.run(path.join(work, 'my-show-windows-x64', 'my-show.exe'),
    [...options, '--out', 'windows'], { cwd: work });
  assert.equal(run.status, 0, run.stderr);
  const lit = new Set();
  for (const frame of frames) {
    const bytes = readFileSync(path.join(linux, frame));
    assert.ok(readFileSync(path.join(node, frame)).equals(bytes), `${frame}: the browser build's differs`);
    assert.ok(readFileSync(path.join(windows, frame)).equals(bytes), `${frame}: Windows's differs`);
    lit.add(bytes.toString('base64'));
  }
  assert.equal(lit.size, 3, 'three positions, three different frames');
});
