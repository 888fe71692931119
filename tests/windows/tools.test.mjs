// ket-gallery.exe and ket-picture.exe under Wine work as on Linux: the gallery's contact
// sheet (every effect of the library, the ray tracer's maths included) and the picture
// tool's decode and encode are the Linux build's files byte for byte; the gallery's window
// shows the effects and Escape ends it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { WineSession, exe, nativeBuild, sleep, sourceDir, tempDir } from './support.mjs';

const wine = new WineSession();
let work;
before(async () => {
  await wine.start();
  work = tempDir('tools');
});
after(async () => {
  await wine.stop();
  rmSync(work, { recursive: true, force: true });
});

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
    if (!existsSync(native)) {
      t.skip(`no Linux build at ${native}`);
      return;
    }
    for (const run of c.runs) {
      const windows = wine.run(exe(c.program), run.args, { cwd: work });
      assert.equal(windows.status, 0, windows.stderr);
      const windowsOutput = readFileSync(path.join(work, run.output));
      rmSync(path.join(work, run.output));
      execFileSync(native, run.args, { cwd: work });
      assert.ok(windowsOutput.equals(readFileSync(path.join(work, run.output))), run.args.join(' '));
    }
  });
}

test('ket-gallery.exe shows the effects in a window until Escape', async () => {
  const gallery = wine.launch(exe('ket-gallery'), [], { cwd: work });
  const window = await wine.window('ket-gallery');
  assert.ok(window, `the gallery's window appears:\n${gallery.stderr()}`);
  const shot = path.join(work, 'gallery.png');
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
