// The page heard: Chromium, not muted, plays the show into a private PulseAudio whose null
// sink's monitor is recorded with wall-clock times (the sync harness's sync_server and
// sync_record), the page's frame log is put on the same wall clock, and sync_lead measures
// how far each frame's picture ran ahead of the sound leaving the sink, against the
// capture's own rendering of the song. The tools come from the desktop build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { hasBuild, launchChromium, serve, sourceDir, webBuild } from './support.mjs';

const native = process.env.KET_NATIVE_BUILD || path.join(sourceDir, 'build');
const tool = (name) => path.join(native, 'bin', name);
const kPlaySeconds = 12;

// Starts a program and resolves once its standard output has a line matching `ready`.
function startTool(program, args, env, ready) {
  const child = spawn(program, args, { env });
  return new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = out.match(ready);
      if (match) resolve({ child, match });
    });
    child.stderr.on('data', (chunk) => { err += chunk; });
    child.on('exit', (code) => reject(new Error(`${path.basename(program)} exited with ${code}: ${err}`)));
  });
}

const stopped = (child) => new Promise((resolve) => {
  if (child.exitCode !== null) return resolve();
  child.once('exit', resolve);
  child.kill('SIGTERM');
});

// This process's wall clock in milliseconds, finer than Date.now().
const wallMs = () => performance.timeOrigin + performance.now();

// The page's performance.now() on this process's wall clock: the offset of the round trip
// that took least time, among a few hundred.
async function pageClockOffset(page) {
  let best = { trip: Infinity, offset: 0 };
  for (let i = 0; i < 300; ++i) {
    const sent = wallMs();
    const pageNow = await page.evaluate(() => performance.now());
    const back = wallMs();
    if (back - sent < best.trip) best = { trip: back - sent, offset: (sent + back) / 2 - pageNow };
  }
  return best;
}

test('the page in Chromium draws each frame from the sound heard as it reaches the screen', async (t) => {
  for (const name of ['sync_server', 'sync_record', 'sync_lead', 'ket-capture']) {
    if (!hasBuild(t, tool(name), `desktop ${name}`)) return;
  }
  const scratch = mkdtempSync(path.join(tmpdir(), 'ket-web-sync-'));
  const children = [];
  let browser;
  let site;
  let passed = false;
  try {
    execFileSync(tool('ket-capture'), ['--size', '320x240', '--fps', '1', '--quiet', '--out', path.join(scratch, 'reference')]);
    const server = await startTool(tool('sync_server'), [path.join(scratch, 'pulse')], process.env, /PULSE_SERVER=(\S+)\n/);
    children.push(server.child);
    const env = { ...process.env, PULSE_SERVER: server.match[1] };
    const recorder = await startTool(tool('sync_record'), [path.join(scratch, 'monitor')], env, /recording\n/);
    children.push(recorder.child);

    site = await serve(path.join(webBuild, 'site'));
    browser = await launchChromium({ audible: true, env });
    const page = await browser.newPage();
    await page.goto(site.url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.ket && window.ket.phase === 'dialog', { timeout: 20000 });
    await (await page.waitForSelector('#dialog .control ::-p-text(320x240)')).click();
    await (await page.waitForSelector('#dialog .control ::-p-text(START)')).click();
    await page.waitForFunction(() => window.ket.time > 0, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.ket.audioOutput), 'worklet');
    const clock = await pageClockOffset(page);
    await new Promise((r) => setTimeout(r, kPlaySeconds * 1000));
    const { log, timeOrigin } = await page.evaluate(() => ({ log: window.ket.frameLog, timeOrigin: performance.timeOrigin }));
    await page.keyboard.press('Escape');
    await browser.close();
    browser = null;
    await stopped(recorder.child);

    // The page's lines on this process's wall clock.
    const lines = log.split('\n').map((line) => {
      const [wallUs, ...rest] = line.split(' ');
      const shownMs = Number(wallUs) / 1000 - timeOrigin;
      return [Math.round((shownMs + clock.offset) * 1000), ...rest].join(' ');
    });
    const logFile = path.join(scratch, 'frames.log');
    writeFileSync(logFile, lines.join('\n') + '\n');
    const figures = execFileSync(tool('sync_lead'), [logFile, path.join(scratch, 'monitor'),
      path.join(scratch, 'reference', 'audio.wav')], { encoding: 'utf8' });
    console.log(`the page's clock on the wall clock to ${clock.trip.toFixed(2)} ms a round trip\n${figures.trim()}`);
    const [, frames, medianAbs, p95Abs] = figures.match(/lead over (\d+) frames.*\|lead\| median (-?[\d.]+), p95 (-?[\d.]+)/);
    const [, repeat, within] = figures.match(/: ([\d.]+) % repeat a time; ([\d.]+) % within 2 ms/);
    assert.ok(Number(frames) > 200, `${frames} frames measured`);
    assert.ok(Number(medianAbs) <= 3, `|lead| median ${medianAbs} ms`);
    assert.ok(Number(p95Abs) <= 8, `|lead| p95 ${p95Abs} ms`);
    assert.ok(Number(repeat) <= 1, `${repeat} % of frames repeat a time`);
    assert.ok(Number(within) >= 90, `${within} % of steps within 2 ms of the frame interval`);
    passed = true;
  } finally {
    await browser?.close();
    await site?.close();
    for (const child of children.reverse()) await stopped(child);
    if (passed) rmSync(scratch, { recursive: true, force: true });
    else console.log(`the recording, the frame log and the reference are kept in ${scratch}`);
  }
});
