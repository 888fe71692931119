// ket.exe under Wine: the start dialog, the show on screen, Escape; a short song that ends
// by itself, found beside the .exe or named as a (Windows) path; the load-error box for
// bad modules; no sound device; the dialog at the display's scale; text for a console.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { exe, sleep, sourceDir, wineSuite } from './support.mjs';

const suite = wineSuite('ket', (work, wine) => {
  copyFileSync(path.join(sourceDir, 'assets/vorn.it'), path.join(work, 'vorn.it'));
  // The short song: 13 orders of 4 rows, order 12 after about 2.9 s.
  wine.run(exe('ket-windows-fixtures'), ['short.it'], { cwd: work });
});
const { wine } = suite;

// Starts ket.exe, waits for its start dialog and presses Enter on it (START).
async function startShow(args, options) {
  const ket = wine.launch(options.program || exe('ket'), args, options);
  const dialog = await wine.window('ket');
  if (!dialog) ket.kill();
  assert.ok(dialog, `the start dialog appears:\n${ket.stderr()}`);
  wine.key(dialog, 'Return');
  return ket;
}

test('ket.exe: dialog, Enter, the show on screen, Escape, exit 0', async (t) => {
  const ket = await startShow([], { cwd: suite.work });
  t.after(ket.kill);
  // The show's window takes the dialog's place and fills the screen.
  let show = null;
  for (let i = 0; i < 120 && !show; ++i) {
    const window = await wine.window('ket', 1000);
    if (window && wine.geometry(window)?.width === 1024) show = window;
    else await sleep(500);
  }
  assert.ok(show, `the show's window fills the screen:\n${ket.stderr()}`);
  const screen = await wine.litAndMoving(path.join(suite.work, 'shot.png'));
  assert.ok(screen.lit, `the show lights the screen:\n${ket.stderr()}`);
  assert.ok(screen.moved, 'the show moves');
  // A moment of the glow field for the README, a few seconds on.
  await sleep(8000);
  wine.screenshot(path.join(process.env.KET_WINDOWS_SHOTS || suite.work, 'windows-show.png'));
  wine.key(show, 'Escape');
  const end = await ket.wait(30_000);
  assert.equal(end.status, 0, end.stderr);
});

test('ket.exe finds vorn.it beside itself, and takes a dropped file as its argument', async () => {
  const folder = path.join(suite.work, 'unpacked');
  const elsewhere = path.join(suite.work, 'elsewhere');
  mkdirSync(folder, { recursive: true });
  mkdirSync(elsewhere, { recursive: true });
  copyFileSync(exe('ket'), path.join(folder, 'ket.exe'));
  copyFileSync(path.join(suite.work, 'short.it'), path.join(folder, 'vorn.it'));
  const cases = [
    { name: 'beside the .exe', args: [] },
    // Explorer passes a dropped file as its full Windows path.
    { name: 'dropped', args: [`Z:${path.join(suite.work, 'short.it').replace(/\//g, '\\')}`] },
  ];
  for (const c of cases) {
    const started = Date.now();
    const ket = await startShow(c.args, { cwd: elsewhere, program: path.join(folder, 'ket.exe') });
    const end = await ket.wait(60_000);
    assert.equal(end.status, 0, `${c.name}: ${end.stderr}`);
    assert.ok(Date.now() - started > 2500, `${c.name}: the short song plays in real time`);
  }
});

test('ket.exe without a sound device plays in silence, in step, and ends by itself', async () => {
  const cases = [
    { name: 'no device', env: {} },
    { name: 'no ALSA driver in Wine', env: { WINEDLLOVERRIDES: 'mscoree,mshtml=;winealsa.drv=' } },
  ];
  for (const c of cases) {
    const started = Date.now();
    const ket = await startShow(['short.it'], { cwd: suite.work, env: c.env });
    const end = await ket.wait(60_000);
    assert.equal(end.status, 0, `${c.name}: ${end.stderr}`);
    assert.match(end.stderr, /^ket: no sound device \(.*\); the music plays in silence$/m, c.name);
    assert.ok(Date.now() - started > 2500, `${c.name}: the song takes its time`);
  }
});

test('ket.exe --frame-log: a line per frame shown, in wall-clock microseconds since 1970', async () => {
  const log = path.join(suite.work, 'frames.txt');
  const started = Date.now();
  const ket = await startShow(['--frame-log', 'frames.txt', 'short.it'], { cwd: suite.work });
  const end = await ket.wait(60_000);
  const ended = Date.now();
  assert.equal(end.status, 0, end.stderr);
  const lines = readFileSync(log, 'utf8').trim().split('\n').map((l) => l.split(' ').map(Number));
  assert.ok(lines.length > 20, `${lines.length} lines`);
  let last = { wall: 0, time: 0 };
  for (const [wall, order, row, time, level] of lines) {
    assert.ok(wall >= started * 1000 && wall <= ended * 1000, `wall time ${wall}`);
    assert.ok(wall >= last.wall && time >= last.time, `in order: ${wall} ${time}`);
    assert.ok(order >= 0 && order <= 12 && row >= 0 && row < 4 && level >= 0 && level <= 1);
    last = { wall, time };
  }
  // The last frame is the first of order 12, 2.88 s into the song.
  assert.equal(lines.at(-1)[1], 12);
  assert.ok(last.time >= 2880 && last.time < 3200, `last time ${last.time}`);
});

test('ket.exe: a missing, empty or garbage module gives the load-error box and exit 1', async () => {
  writeFileSync(path.join(suite.work, 'empty.it'), Buffer.alloc(0));
  const garbage = Buffer.alloc(65536);
  for (let i = 0; i < garbage.length; ++i) garbage[i] = (i * 7919 + (i >> 5) * 31) & 0xff;
  writeFileSync(path.join(suite.work, 'garbage.it'), garbage);
  for (const file of ['missing.it', 'empty.it', 'garbage.it']) {
    const ket = wine.launch(exe('ket'), [file], { cwd: suite.work });
    const box = await wine.window('fmod load error');
    assert.ok(box, `${file}: the load-error box appears:\n${ket.stderr()}`);
    wine.key(box, 'Return');
    const end = await ket.wait(30_000);
    assert.equal(end.status, 1, `${file}: ${end.stderr}`);
    assert.match(end.stderr, new RegExp(`^ket: cannot load the music '${file}'`, 'm'), file);
  }
});

test('ket.exe answers --help and --version on its standard output', () => {
  // A copy laid out as the zip is: the programs side by side, no share folder.
  const zipLike = path.join(suite.work, 'zip-like');
  mkdirSync(zipLike, { recursive: true });
  copyFileSync(exe('ket'), path.join(zipLike, 'ket.exe'));
  const help = wine.run(path.join(zipLike, 'ket.exe'), ['--help'], { cwd: suite.work });
  assert.equal(help.status, 0, help.stderr);
  assert.match(help.stdout, /^usage: ket \[--frame-log LOG\] \[FILE\]$/m);
  // What the zip holds: the music beside ket.exe, ket-capture.exe; no source-tree script and
  // no share folder.
  const own = `Z:${zipLike.replace(/\//g, '\\')}`;
  assert.ok(help.stdout.replace(/\n/g, ' ').includes(`the working directory and ${own}.`), help.stdout);
  assert.match(help.stdout, /ket-capture\.exe renders the show to a video/);
  assert.doesNotMatch(help.stdout, /scripts|share/);
  const capture = wine.run(exe('ket-capture'), ['--help'], { cwd: suite.work });
  assert.match(capture.stdout.replace(/\s+/g, ' '), /else from the folder of this program\)/);
  assert.doesNotMatch(capture.stdout, /installed data folder|scripts/);
  const version = wine.run(exe('ket'), ['--version'], { cwd: suite.work });
  assert.match(version.stdout, /^ket \(ket\) \d+\.\d+\.\d+$/m);
  const bad = wine.run(exe('ket'), ['--no-such-option'], { cwd: suite.work });
  assert.equal(bad.status, 2, bad.stderr);
});

// The display's scale is Windows's DPI setting (LogPixels): at 192 dots per inch (200%) the
// dialog is about twice as wide and high as at 96, Windows' dialog manager having sized its
// units by the dialog font at that DPI (whose height is not exactly twice the 96-dpi one;
// dialog.test.mjs looks at the controls).
test('ket.exe draws its start dialog at the display scale', async () => {
  const sizes = {};
  for (const dpi of [96, 192]) {
    wine.setRegistry('HKEY_CURRENT_USER\\Control Panel\\Desktop', 'LogPixels', 'REG_DWORD', dpi);
    const ket = wine.launch(exe('ket'), ['short.it'], { cwd: suite.work });
    const dialog = await wine.window('ket');
    assert.ok(dialog, `the dialog at ${dpi} dpi:\n${ket.stderr()}`);
    await sleep(1500);
    sizes[dpi] = wine.geometry(dialog);
    const shot = path.join(process.env.KET_WINDOWS_SHOTS || suite.work, `windows-dialog-${dpi}.png`);
    wine.screenshot(shot);
    wine.key(dialog, 'Return');  // the short song then ends by itself
    await ket.wait(60_000);
  }
  wine.setRegistry('HKEY_CURRENT_USER\\Control Panel\\Desktop', 'LogPixels', 'REG_DWORD', 96);
  const twice = (a, b) => Math.abs(b / a - 2) <= 0.1;
  assert.ok(twice(sizes[96].width, sizes[192].width), JSON.stringify(sizes));
  assert.ok(twice(sizes[96].height, sizes[192].height), JSON.stringify(sizes));
});
