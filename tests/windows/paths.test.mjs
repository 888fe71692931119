// Folder names outside the ANSI code page under Wine: the programs unpacked into a folder
// named with accents, Japanese and a space, started from another folder, find their music
// beside themselves, write where they are told, and name those folders in their messages as
// they are.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { exe, sourceDir, wineSuite } from './support.mjs';

const folderName = 'Mes Programmes é ü 日本';

// The Windows path Wine gives a Unix one (its Z: drive is the root).
const windowsPath = (unix) => `Z:${unix.replace(/\//g, '\\')}`;

const suite = wineSuite('paths', (work, wine) => {
  wine.run(exe('ket-windows-fixtures'), ['short.it'], { cwd: work });
  const unpacked = path.join(work, folderName);
  // The show with the short song (it ends by itself), the capture with the real one.
  for (const [folder, programs, module] of [['show', ['ket'], 'short.it'],
    ['capture', ['ket-capture'], null], ['empty', ['ket', 'ket-capture'], undefined]]) {
    mkdirSync(path.join(unpacked, folder), { recursive: true });
    for (const program of programs) {
      copyFileSync(exe(program), path.join(unpacked, folder, `${program}.exe`));
    }
    if (module === undefined) continue;
    copyFileSync(module ? path.join(work, module) : path.join(sourceDir, 'assets/vorn.it'),
      path.join(unpacked, folder, 'vorn.it'));
  }
  mkdirSync(path.join(work, 'elsewhere'));
});
const { wine } = suite;
const unpacked = (...parts) => path.join(suite.work, folderName, ...parts);
const elsewhere = () => path.join(suite.work, 'elsewhere');

test('ket.exe in such a folder, started from elsewhere, plays the vorn.it beside it', async () => {
  const started = Date.now();
  const ket = wine.launch(unpacked('show', 'ket.exe'), [], { cwd: elsewhere() });
  const dialog = await wine.window('ket');
  if (!dialog) ket.kill();
  assert.ok(dialog, `the start dialog appears:\n${ket.stderr()}`);
  wine.key(dialog, 'Return');
  const end = await ket.wait(60_000);
  assert.equal(end.status, 0, end.stderr);
  assert.doesNotMatch(end.stderr, /cannot load/);
  assert.ok(Date.now() - started > 2500, 'the short song plays in real time');
});

test('ket-capture.exe in such a folder: --at 8:30 --out shot.png, and an output inside it', () => {
  const inside = windowsPath(unpacked('shots', 'new', 'shot.png'));
  for (const out of ['shot.png', inside]) {
    const run = wine.run(unpacked('capture', 'ket-capture.exe'), ['--at', '8:30', '--out', out],
      { cwd: elsewhere(), timeout: 600_000 });
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stderr, new RegExp(`^ket-capture: wrote ${out.replace(/\\/g, '\\\\')}$`, 'm'));
  }
  assert.ok(statSync(path.join(elsewhere(), 'shot.png')).size > 0);
  assert.ok(statSync(unpacked('shots', 'new', 'shot.png')).size > 0);
});

test('messages name such folders as they are', async () => {
  const folder = windowsPath(unpacked('empty'));
  const show = wine.launch(unpacked('empty', 'ket.exe'), [], { cwd: elsewhere() });
  const box = await wine.window('fmod load error');
  if (!box) show.kill();
  assert.ok(box, `the load-error box appears:\n${show.stderr()}`);
  wine.key(box, 'Return');
  const end = await show.wait(30_000);
  assert.equal(end.status, 1, end.stderr);
  assert.ok(end.stderr.includes(`ket: cannot load the music 'vorn.it' (looked in the working ` +
    `directory and ${folder}): No such file or directory`), end.stderr);

  const capture = wine.run(unpacked('empty', 'ket-capture.exe'), ['--null'], { cwd: elsewhere() });
  assert.equal(capture.status, 1, capture.stderr);
  assert.ok(capture.stderr.includes(`looked in the working directory and ${folder});`),
    capture.stderr);
  const module = windowsPath(unpacked('empty', 'nothing é.it'));
  const named = wine.run(unpacked('empty', 'ket-capture.exe'), ['--null', '--module', module],
    { cwd: elsewhere() });
  assert.equal(named.status, 1, named.stderr);
  assert.ok(named.stderr.includes(`cannot read '${module}'`), named.stderr);
  assert.ok(!existsSync(path.join(elsewhere(), 'ket.mp4')));
});
