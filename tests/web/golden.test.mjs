// The browser's frames are the desktop's: the capture tool, compiled to WebAssembly with the
// same sources as the page, renders every golden position under node, and each PNG must
// hash to the value the desktop build checked in (tests/capture/golden_frames.txt).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { atArguments, everyOrderPositions, fnv1a64, frameName, goldenFrames, goldenPositions, hasBuild,
  sourceDir, webBuild } from './support.mjs';

const golden = goldenFrames();

for (const size of ['320x240', '640x480']) {
  test(`golden frames at ${size} from the WebAssembly build`, () => {
    const positions = goldenPositions(golden, size);
    assert.ok(positions.length >= 6, 'the golden list has the positions');
    const out = mkdtempSync(path.join(tmpdir(), 'ket-web-golden-'));
    try {
      const args = ['--no-experimental-fetch', path.join(webBuild, 'bin/ket-capture.js'),
        '--module', path.join(sourceDir, 'assets/vorn.it'), '--size', size, '--out', out, '--quiet',
        ...atArguments(positions)];
      execFileSync('node', args, { stdio: ['ignore', 'inherit', 'inherit'] });
      for (const at of positions) {
        const hash = fnv1a64(readFileSync(path.join(out, frameName(at))));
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
    if (!hasBuild(t, nativeCapture, 'desktop build')) return;
    const positions = everyOrderPositions();
    const run = (command, prefix, out) => {
      const args = [...prefix, '--module', path.join(sourceDir, 'assets/vorn.it'), '--size', size,
        '--depth', depth, '--out', out, '--quiet', ...atArguments(positions)];
      execFileSync(command, args, { stdio: ['ignore', 'inherit', 'inherit'] });
    };
    const web = mkdtempSync(path.join(tmpdir(), 'ket-web-'));
    const desktop = mkdtempSync(path.join(tmpdir(), 'ket-desktop-'));
    try {
      run('node', ['--no-experimental-fetch', path.join(webBuild, 'bin/ket-capture.js')], web);
      run(nativeCapture, [], desktop);
      for (const at of positions) {
        assert.equal(fnv1a64(readFileSync(path.join(web, frameName(at)))),
                     fnv1a64(readFileSync(path.join(desktop, frameName(at)))), `${size} ${depth} bits ${at}`);
      }
    } finally {
      rmSync(web, { recursive: true, force: true });
      rmSync(desktop, { recursive: true, force: true });
    }
  });
}
