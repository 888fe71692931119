// ket-capture.exe under Wine: the golden frames, every order at several sizes and depths
// byte for byte the Linux build's files, and its command line (help, errors, exit codes).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { atArguments, everyOrderPositions, exe, fnv1a64, frameName, goldenFrames, goldenPositions, hasBuild,
  nativeBuild, sleep, sourceDir, wineSuite } from './support.mjs';

const suite = wineSuite('capture', (work) => {
  copyFileSync(path.join(sourceDir, 'assets/vorn.it'), path.join(work, 'vorn.it'));
});
const { wine } = suite;

const capture = (args, options = {}) => wine.run(exe('ket-capture'), args, { cwd: suite.work, ...options });

const golden = goldenFrames();

for (const size of ['320x240', '640x480']) {
  test(`golden frames at ${size} from ket-capture.exe`, () => {
    const positions = goldenPositions(golden, size);
    assert.ok(positions.length >= 6, 'the golden list has the positions');
    const out = `golden-${size}`;
    const run = capture(['--size', size, '--out', out, '--quiet', ...atArguments(positions)],
      { timeout: 600_000 });
    assert.equal(run.status, 0, run.stderr);
    for (const at of positions) {
      const hash = fnv1a64(readFileSync(path.join(suite.work, out, frameName(at))));
      assert.equal(hash, golden.get(`${size} ${at}`), `${size} ${at}`);
    }
  });
}

// Beyond the checked-in positions: two moments of every order, at every depth (each has its
// own conversion) and both sizes, rendered by the Linux build and by the .exe, byte for byte.
const native = path.join(nativeBuild, 'bin/ket-capture');
for (const [size, depth] of [['320x240', '15'], ['320x240', '16'], ['640x480', '24'], ['640x480', '32']]) {
  test(`every order at ${size}, ${depth} bits: the Linux build's files`, (t) => {
    if (!hasBuild(t, native, 'Linux build')) return;
    const positions = everyOrderPositions();
    const args = ['--size', size, '--depth', depth, '--quiet', ...atArguments(positions)];
    const windowsOut = `set-${size}-${depth}`;
    const linuxOut = path.join(suite.work, `linux-${size}-${depth}`);
    const run = capture([...args, '--out', windowsOut], { timeout: 600_000 });
    assert.equal(run.status, 0, run.stderr);
    execFileSync(native, [...args, '--module', path.join(suite.work, 'vorn.it'), '--out', linuxOut]);
    for (const at of positions) {
      assert.equal(fnv1a64(readFileSync(path.join(suite.work, windowsOut, frameName(at)))),
        fnv1a64(readFileSync(path.join(linuxOut, frameName(at)))), `${size} ${depth} bits ${at}`);
    }
  });
}

test('ket-capture.exe --out writes PNG frames and the WAV', () => {
  // A short song keeps this quick: its 13 orders pass in about 3 seconds.
  const module = path.join(suite.work, 'short.it');
  wine.run(exe('ket-windows-fixtures'), ['short.it'], { cwd: suite.work });
  assert.ok(existsSync(module), 'the fixture module was written');
  const run = capture(['--module', 'short.it', '--size', '320x240', '--fps', '10', '--out', 'frames']);
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stderr, /wrote \d+ frames and audio\.wav into frames\//);
  const files = readdirSync(path.join(suite.work, 'frames'));
  const frames = files.filter((f) => /^frame-\d+\.png$/.test(f) || /\.png$/.test(f));
  assert.ok(frames.length >= 25, `${frames.length} frames`);
  const wav = readFileSync(path.join(suite.work, 'frames/audio.wav'));
  assert.equal(wav.subarray(0, 4).toString(), 'RIFF');
  assert.equal(wav.readUInt32LE(40), wav.length - 44, 'the WAV header holds the data size');
  assert.ok(wav.length > 44 + 2.5 * 44100 * 4, `${wav.length} bytes of WAV`);
});

// The command line as on Linux: the usage line, the exit codes, the one-line errors.
const cases = [
  { name: 'help', args: ['--help'], status: 0, stdout: /^usage: ket-capture /m },
  { name: 'version', args: ['--version'], status: 0, stdout: /^ket-capture \(ket\) \d+\.\d+\.\d+$/m },
  { name: 'a bad option', args: ['--no-such-option'], status: 2, stderr: /^ket-capture: .*--no-such-option/m },
  { name: 'a bad depth', args: ['--depth', '8', '--null'], status: 2, stderr: /^ket-capture: .*depth/m },
  { name: 'a missing module', args: ['--module', 'missing.it', '--at', '1:0', '--out', 'x.png'], status: 1,
    stderr: /^ket-capture: .*missing\.it/m },
  // Wine's PATH holds only Windows folders: no ffmpeg.exe is there.
  { name: '--video without ffmpeg.exe', args: ['--video', 'show.mp4'], status: 1,
    stderr: /^ket-capture: .*ffmpeg/m, absent: 'show.mp4' },
];
for (const c of cases) {
  test(`ket-capture.exe: ${c.name}`, () => {
    const run = capture(c.args);
    assert.equal(run.status, c.status, run.stderr);
    if (c.stdout) assert.match(run.stdout, c.stdout);
    if (c.stderr) {
      assert.match(run.stderr, c.stderr);
      assert.equal(run.stderr.trim().split('\n').length, 1, `one line: ${run.stderr}`);
    }
    if (c.absent) assert.ok(!existsSync(path.join(suite.work, c.absent)), `${c.absent} was not left behind`);
  });
}

test('ket-capture.exe --at writes the frame asked for, as on Linux', (t) => {
  const run = capture(['--at', '6:46', '--out', 'shot.png']);
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stderr, /wrote shot\.png/);
  assert.equal(fnv1a64(readFileSync(path.join(suite.work, 'shot.png'))), golden.get('640x480 6:46'));
});

// --video through the process interface: ffmpeg.exe found on the PATH (a stand-in that
// records what it got, see fake_ffmpeg.cpp), fed every frame through a pipe and the sound
// through a second one, then run again to join the two; a failing ffmpeg.exe gives one line and leaves no video behind.
test('ket-capture.exe --video pipes the frames to ffmpeg.exe on the PATH', () => {
  const winePath = { WINEPATH: `Z:${process.env.KET_FAKE_FFMPEG_DIR.replace(/\//g, '\\')}` };
  if (!existsSync(path.join(suite.work, 'short.it'))) wine.run(exe('ket-windows-fixtures'), ['short.it'], { cwd: suite.work });
  const args = ['--module', 'short.it', '--size', '320x240', '--fps', '10', '--video', 'my show.mp4'];
  const run = capture(args, { env: winePath });
  assert.equal(run.status, 0, run.stderr);
  const video = readFileSync(path.join(suite.work, 'my show.mp4'), 'utf8');
  // The last run joined the video and the sound, encoded as AAC, into the file named,
  // which has a blank, with the index at the front.
  assert.match(video, /^arg: -c:a\narg: aac$/m);
  assert.match(video, /^arg: -movflags\narg: \+faststart$/m);
  assert.match(video, /^arg: my show\.mp4$/m);
  // The first run took the frames as the upload's 4:2:0 at BT.601, tagged so, on every core.
  for (const [flag, value] of [['-pix_fmt', 'yuv420p'], ['-colorspace', 'smpte170m'],
    ['-color_range', 'tv'], ['-threads', '0']]) {
    assert.match(video, new RegExp(`^arg: ${flag}\narg: ${value}$`, 'm'), `${flag} ${value}`);
  }
  const bytes = Number(video.match(/^stdin bytes: (\d+)$/m)[1]);
  const frameBytes = 320 * 240 * 3 / 2;
  assert.equal(bytes % frameBytes, 0, `${bytes} bytes are whole frames`);
  assert.ok(bytes / frameBytes >= 25, `${bytes / frameBytes} frames`);
  assert.match(run.stderr, new RegExp(`wrote my show\\.mp4 \\(${bytes / frameBytes} frames at 10 per second`));

  // Lossless at twice the size: RGB frames of 640x480, into Matroska with FLAC; a clip of
  // orders 2 to 4 of the 13 (0.48 s to 0.96 s, at 10 frames a second) is six frames.
  const lossless = capture([...args.slice(0, -1), 'lossless.mkv', '--quality', 'lossless', '--scale', '2',
    '--from', '2:0', '--to', '4:0'], { env: winePath });
  assert.equal(lossless.status, 0, lossless.stderr);
  const mkv = readFileSync(path.join(suite.work, 'lossless.mkv'), 'utf8');
  assert.match(mkv, /^arg: -c:v\narg: ffv1$/m);
  assert.match(mkv, /^arg: -c:a\narg: flac$/m);
  assert.match(mkv, /^arg: -s\narg: 640x480$/m);
  assert.equal(Number(mkv.match(/^stdin bytes: (\d+)$/m)[1]), 6 * 640 * 480 * 3);

  const failed = capture([...args.slice(0, -1), 'failed.mp4', '--quiet'],
    { env: { ...winePath, KET_FAKE_FFMPEG_STATUS: '3' } });
  assert.equal(failed.status, 1, failed.stderr);
  assert.match(failed.stderr, /^ket-capture: .*ffmpeg failed \(exit status 3\)$/m);
  assert.equal(failed.stderr.trim().split('\n').length, 1, failed.stderr);
  assert.ok(!existsSync(path.join(suite.work, 'failed.mp4')), 'no video is left behind');
});

// Ctrl+C in the console: the capture stops after the current frame, says so in one line,
// exits with 130 and leaves no part of the video behind.
test('ket-capture.exe stops on Ctrl+C and removes the unfinished video', async () => {
  const winePath = { WINEPATH: `Z:${process.env.KET_FAKE_FFMPEG_DIR.replace(/\//g, '\\')}` };
  const capturing = wine.launch(exe('ket-capture'), ['--quiet', '--video', 'long.mp4'],
    { cwd: suite.work, env: winePath });
  await sleep(5000);  // the whole show takes minutes: well inside it
  capturing.interrupt();
  const end = await capturing.wait(60_000);
  assert.equal(end.status, 130, end.stderr);
  assert.match(end.stderr, /^ket-capture: interrupted after \d+ frames; nothing was written$/m);
  for (const file of ['long.mp4', 'long.mp4.video.mp4', 'long.mp4.audio.m4a']) {
    assert.ok(!existsSync(path.join(suite.work, file)), `${file} is not left behind`);
  }
});
