// The browser's frames are the desktop's: the capture tool, compiled to WebAssembly with the
// same sources as the page, renders every golden position under node, and each PNG must
// hash to the value the desktop build checked in (tests/show/golden_frames.txt).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fnv1a64, webBuild, sourceDir } from './support.mjs';

const golden = new Map();
for (const line of readFileSync(path.join(sourceDir, 'tests/show/golden_frames.txt'), 'utf8').split('\n')) {
  const fields = line.trim().split(/\s+/);
  if (fields.length === 3 && !line.startsWith('#')) golden.set(`${fields[0]} ${fields[1]}`, fields[2]);
}

for (const size of ['320x240', '640x480']) {
  test(`golden frames at ${size} from the WebAssembly build`, () => {
    const positions = [...golden.keys()].filter((k) => k.startsWith(size + ' ')).map((k) => k.split(' ')[1]);
    assert.ok(positions.length >= 6, 'the golden list has the positions');
    const out = mkdtempSync(path.join(tmpdir(), 'ket-web-golden-'));
    try {
      const args = ['--no-experimental-fetch', path.join(webBuild, 'bin/ket-capture.js'),
        '--module', path.join(sourceDir, 'assets/vorn.it'), '--size', size, '--out', out, '--quiet'];
      for (const at of positions) args.push('--at', at);
      execFileSync('node', args, { stdio: ['ignore', 'inherit', 'inherit'] });
      for (const at of positions) {
        const file = path.join(out, `frame-${at.replace(':', '-')}.png`);
        const hash = fnv1a64(readFileSync(file));
        assert.equal(hash, golden.get(`${size} ${at}`), `${size} ${at}`);
      }
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  });
}

// Beyond the checked-in positions: two moments of every order, at depths whose conversion
// differs, rendered by the desktop build and by the WebAssembly build, byte for byte.
const nativeCapture = path.join(process.env.KET_NATIVE_BUILD || path.join(sourceDir, 'build'), 'bin/ket-capture');
for (const [size, depth] of [['320x240', '16'], ['640x480', '24'], ['320x240', '15']]) {
  test(`every order at ${size}, ${depth} bits: the same files as the desktop build`, (t) => {
    if (!existsSync(nativeCapture)) {
      t.skip(`no desktop build at ${nativeCapture}`);
      return;
    }
    const positions = [];
    // The show ends on the first frame of order 12.
    for (let order = 0; order <= 11; ++order) positions.push(`${order}:8`, `${order}:72`);
    positions.push('12:0');
    const run = (command, prefix, out) => {
      const args = [...prefix, '--module', path.join(sourceDir, 'assets/vorn.it'), '--size', size,
        '--depth', depth, '--out', out, '--quiet'];
      for (const at of positions) args.push('--at', at);
      execFileSync(command, args, { stdio: ['ignore', 'inherit', 'inherit'] });
    };
    const web = mkdtempSync(path.join(tmpdir(), 'ket-web-'));
    const desktop = mkdtempSync(path.join(tmpdir(), 'ket-desktop-'));
    try {
      run('node', ['--no-experimental-fetch', path.join(webBuild, 'bin/ket-capture.js')], web);
      run(nativeCapture, [], desktop);
      for (const at of positions) {
        const file = `frame-${at.replace(':', '-')}.png`;
        assert.equal(fnv1a64(readFileSync(path.join(web, file))),
                     fnv1a64(readFileSync(path.join(desktop, file))), `${size} ${depth} bits ${at}`);
      }
    } finally {
      rmSync(web, { recursive: true, force: true });
      rmSync(desktop, { recursive: true, force: true });
    }
  });
}
