// What the browser tests share: where the builds are, the golden hash, the site's server
// and a headless Chromium.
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

export { serve } from '../../web/serve.mjs';

export async function launchChromium() {
  const { default: puppeteer } = await import('puppeteer-core');
  return puppeteer.launch({
    executablePath: process.env.KET_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--mute-audio', '--window-size=1024,768'],
    defaultViewport: { width: 1024, height: 768 },
  });
}
