// The page's budgets, measured in headless Chromium on the built site (scripts/web first):
// what the page downloads, the first frame after START, and compose + present of each
// frame at 640x480 over the whole show (or --seconds N of it), beside a copy of the same
// bytes in the same page so the figure reads as a ratio. A benchmark, not a test.
//   node bench/web/bench.mjs [--seconds N] [--depth 32|24]
import { readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { launchChromium, serve, webBuild } from '../../tests/web/support.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? Number(args[at + 1]) : fallback;
};
const seconds = option('--seconds', 0);
const depth = option('--depth', 32);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

const site = path.join(webBuild, 'site');
// Each file beside its compressed copies; a browser that takes brotli downloads the
// smallest of the three.
const size = (file) => { try { return statSync(path.join(site, file)).size; } catch { return 0; } };
const kib = (bytes) => (bytes ? (bytes / 1024).toFixed(1) : '-').padStart(8);
const totals = [0, 0, 0];
console.log(`download, KiB:  ${'file'.padEnd(12)} ${'plain'.padStart(8)} ${'gzip'.padStart(8)} ${'brotli'.padStart(8)}`);
for (const file of readdirSync(site).sort()) {
  if (/\.(gz|br)$/.test(file)) continue;
  const sizes = [size(file), size(file + '.gz'), size(file + '.br')];
  // The preview image is fetched by the sites a link is shared on, not by the viewer.
  const viewer = file !== 'preview.png';
  if (viewer) sizes.forEach((bytes, i) => { totals[i] += bytes || Math.min(...sizes.slice(0, i + 1).filter((b) => b > 0)); });
  console.log(`                ${file.padEnd(12)} ${sizes.map(kib).join(' ')}${viewer ? '' : '  (not for the viewer)'}`);
}
console.log(`                ${'viewer total'.padEnd(12)} ${totals.map(kib).join(' ')}`);

const server = await serve(site);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.ket && window.ket.phase === 'dialog', { timeout: 30000 });
  if (depth === 24) await (await page.waitForSelector('#dialog .control ::-p-text(24bpp)')).click();
  await (await page.waitForSelector('#dialog .control ::-p-text(START)')).click();
  await page.waitForFunction(() => window.ket.phase === 'show', { timeout: 10000 });
  if (seconds > 0) {
    await new Promise((r) => setTimeout(r, seconds * 1000));
    await page.keyboard.press('Escape');
  }
  await page.waitForFunction(() => window.ket.phase === 'ended', { timeout: 0, polling: 500 });
  const result = await page.evaluate(() => ({
    frameMs: window.ket.frameMs,
    first: window.ket.firstFrameAfterStartMs,
    mode: window.ket.mode,
  }));
  // The same bytes as one 640x480 RGBA frame, copied in the same page.
  const copyMs = await page.evaluate(() => {
    const from = new Uint8Array(640 * 480 * 4).fill(7);
    const to = new Uint8Array(from.length);
    const times = [];
    for (let i = 0; i < 200; ++i) {
      const start = performance.now();
      for (let j = 0; j < 10; ++j) to.set(from);
      times.push((performance.now() - start) / 10);
    }
    times.sort((a, b) => a - b);
    return times[100];
  });
  const frame = median(result.frameMs);
  console.log(`mode ${result.mode.width}x${result.mode.height} at ${result.mode.bits} bits, ` +
              `${result.frameMs.length} frames`);
  console.log(`first frame after START: ${result.first.toFixed(0)} ms`);
  console.log(`compose + present + clear, median: ${frame.toFixed(2)} ms ` +
              `(copy of the same bytes ${copyMs.toFixed(3)} ms, ${(frame / copyMs).toFixed(1)}x)`);
} finally {
  await browser.close();
  await server.close();
}
