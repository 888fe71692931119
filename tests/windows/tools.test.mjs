// ket-gallery.exe and ket-picture.exe under Wine work as on Linux: the gallery's contact
// sheet (every effect of the library, the ray tracer's maths included) and the picture
// tool's decode and encode are the Linux build's files byte for byte; the gallery's window
// shows the effects and Escape ends it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { exe, hasBuild, nativeBuild, sleep, sourceDir, wineSuite } from './support.mjs';

const suite = wineSuite('tools');
const { wine } = suite;

const picture = path.join(sourceDir, 'assets/picture-05.m1v');
const cases = [
  { program: 'ket-gallery', runs: [{ args: ['--sheet', 'sheet.png'], output: 'sheet.png' },
    { args: ['--sheet', 'sheet-640.png', '--size', '640x480', '--time', '2500'], output: 'sheet-640.png' }] },
  { program: 'ket-picture', runs: [{ args: ['decode', picture, 'picture.png'], output: 'picture.png' },
    { args: ['encode', path.join(sourceDir, 'docs/windows-show.png'), 'encoded.m1v'], output: 'encoded.m1v' }] },
];
for (const c of cases) {
  test(`${c.program}.exe writes the Linux build's files`, (t) => {
    const native = path.join(nativeBuild, 'bin', c.program);
    if (!hasBuild(t, native, 'Linux build')) return;
    for (const run of c.runs) {
      const windows = wine.run(exe(c.program), run.args, { cwd: suite.work });
      assert.equal(windows.status, 0, windows.stderr);
      const windowsOutput = readFileSync(path.join(suite.work, run.output));
      rmSync(path.join(suite.work, run.output));
      execFileSync(native, run.args, { cwd: suite.work });
      assert.ok(windowsOutput.equals(readFileSync(path.join(suite.work, run.output))), run.args.join(' '));
    }
  });
}

test('ket-gallery.exe shows the effects in a window until Escape', async () => {
  const gallery = wine.launch(exe('ket-gallery'), [], { cwd: suite.work });
  const window = await wine.window('ket-gallery');
  assert.ok(window, `the gallery's window appears:\n${gallery.stderr()}`);
  const shot = path.join(suite.work, 'gallery.png');
  let lit = false;
  for (let i = 0; i < 120 && !lit; ++i) {
    lit = wine.screenshot(shot).mean > 0.02;
    if (!lit) await sleep(500);
  }
  assert.ok(lit, 'an effect is on screen');
  wine.key(window, 'Escape');
  const end = await gallery.wait(30_000);
  assert.equal(end.status, 0, end.stderr);
});
