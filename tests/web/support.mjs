// What the browser tests share (and the Windows tests take from here too): where the builds
// are, the golden hash and the golden list, the capture's positions and file names, the
// site's server and a headless Chromium.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const sourceDir = process.env.KET_SOURCE_DIR ||
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const webBuild = process.env.KET_WEB_BUILD || path.join(sourceDir, 'build-web');

// 64-bit FNV-1a as 16 hex digits, as tests/golden.h computes it.
export function fnv1a64(bytes) {
  let hash = 14695981039346656037n;
  for (const byte of bytes) hash = BigInt.asUintN(64, (hash ^ BigInt(byte)) * 1099511628211n);
  return hash.toString(16).padStart(16, '0');
}

// The checked-in golden frames, 'SIZE AT' -> hash (tests/capture/golden_frames.txt).
export function goldenFrames() {
  const golden = new Map();
  for (const line of readFileSync(path.join(sourceDir, 'tests/capture/golden_frames.txt'), 'utf8').split('\n')) {
    const fields = line.trim().split(/\s+/);
    if (fields.length === 3 && !line.startsWith('#')) golden.set(`${fields[0]} ${fields[1]}`, fields[2]);
  }
  return golden;
}

// The positions the golden list holds for one size ('320x240').
export const goldenPositions = (golden, size) =>
  [...golden.keys()].filter((k) => k.startsWith(size + ' ')).map((k) => k.split(' ')[1]);

// Beyond the checked-in positions: two moments of every order, and the show's last frame,
// the first of order 12.
export function everyOrderPositions() {
  const positions = [];
  for (let order = 0; order <= 11; ++order) positions.push(`${order}:8`, `${order}:72`);
  positions.push('12:0');
  return positions;
}

// The capture's arguments for a list of positions, and the file it writes for each.
export const atArguments = (positions) => positions.flatMap((at) => ['--at', at]);
export const frameName = (at) => `frame-${at.replace(':', '-')}.png`;

// Whether the other build a test compares with is there; if not, test t is skipped saying so.
export function hasBuild(t, program, what) {
  if (existsSync(program)) return true;
  t.skip(`no ${what} at ${program}`);
  return false;
}

export { serve } from '../../web/serve.mjs';

// Headless Chromium, muted unless `audible` (then it plays through the sound server its
// environment names, as PULSE_SERVER in `env`).
export async function launchChromium({ audible = false, env = process.env } = {}) {
  const { default: puppeteer } = await import('puppeteer-core');
  return puppeteer.launch({
    executablePath: process.env.KET_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(audible ? [] : ['--mute-audio']), '--window-size=1024,768'],
    ignoreDefaultArgs: audible ? ['--mute-audio'] : [],
    env,
    defaultViewport: { width: 1024, height: 768 },
  });
}

// The canvas as the page drew it: how many pixels are not black, and a hash of them.
export const canvasState = (page) => page.evaluate(() => {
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
