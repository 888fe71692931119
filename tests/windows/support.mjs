// What the Windows tests share: the builds, and a Wine session in a private X server.
//
// A WineSession starts Xvfb on a display it picks itself, runs the .exe files under Debian's
// Wine with a private prefix (made once per build tree, the crash dialog turned off) and a
// wineserver of its own for that display, and ends both. Every run's standard error is
// searched for Wine's report of an unhandled exception: after a crash the exit code is 0
// or 5 at random, so the code alone proves nothing.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync }
  from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const sourceDir = process.env.KET_SOURCE_DIR ||
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const windowsBuild = process.env.KET_WINDOWS_BUILD || path.join(sourceDir, 'build-windows');
export const nativeBuild = process.env.KET_NATIVE_BUILD || path.join(sourceDir, 'build');
export const exe = (name) => path.join(windowsBuild, 'bin', `${name}.exe`);
export const prefixDir = path.join(windowsBuild, 'wine', 'prefix');

export { atArguments, everyOrderPositions, fnv1a64, frameName, goldenFrames, goldenPositions, hasBuild }
  from '../web/support.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function tempDir(name) {
  return mkdtempSync(path.join(tmpdir(), `ket-windows-${name}-`));
}

// One test file's Wine session and scratch folder: started before its first test (then
// prepare(work, wine) runs), stopped and removed after its last (finish(work, wine) runs
// first, to undo what prepare set in the shared prefix). The folder is suite.work.
export function wineSuite(name, prepare = () => {}, finish = () => {}) {
  const suite = { wine: new WineSession(), work: null };
  before(async () => {
    await suite.wine.start();
    suite.work = tempDir(name);
    await prepare(suite.work, suite.wine);
  });
  after(async () => {
    if (suite.work) await finish(suite.work, suite.wine);
    await suite.wine.stop();
    if (suite.work) rmSync(suite.work, { recursive: true, force: true });
  });
  return suite;
}

// Wine's text output ends its lines with CR LF.
const unixLines = (text) => text.replace(/\r\n/g, '\n');
const crashed = (stderr) => /wine: Unhandled|Unhandled exception/.test(stderr);

export class WineSession {
  constructor() {
    this.env = null;
    this.xvfb = null;
  }

  async start() {
    // -displayfd: the server takes the first free display and writes its number to fd 3.
    this.xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    const display = await new Promise((resolve, reject) => {
      let text = '';
      this.xvfb.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(`:${text.trim()}`);
      });
      this.xvfb.on('exit', () => reject(new Error('Xvfb did not start')));
    });
    this.env = {
      ...process.env,
      DISPLAY: display,
      WINEPREFIX: prefixDir,
      WINEDEBUG: '-all',
      WINEDLLOVERRIDES: 'mscoree,mshtml=',
    };
    this.ensurePrefix();
    this.installWineFonts();
    // One wineserver for this display, kept up between runs (a fresh one per run costs 2 s).
    // The server outlives the call: it must not hold a pipe this process waits on.
    execFileSync('wineserver', ['-w'], { env: this.env, stdio: 'ignore' });
    execFileSync('wineserver', ['-p'], { env: this.env, stdio: 'ignore' });
    // Wine's own background programs (services, the desktop window) start with the first
    // program and live on: started here, they hold none of a test's pipes.
    execFileSync('wine', ['wineboot'], { env: this.env, stdio: 'ignore', timeout: 120_000 });
    return this;
  }

  // The prefix is made once per build tree, for the Wine version installed.
  ensurePrefix() {
    const version = execFileSync('wine', ['--version'], { env: this.env }).toString().trim();
    const stamp = path.join(prefixDir, '.ket-prefix');
    if (existsSync(stamp) && readFileSync(stamp, 'utf8') === version) return;
    rmSync(prefixDir, { recursive: true, force: true });
    mkdirSync(prefixDir, { recursive: true });
    execFileSync('wine', ['wineboot', '-i'], { env: this.env, stdio: 'ignore', timeout: 300_000 });
    // No "Program Error" dialog that waits for a click: a crash ends the program at once.
    execFileSync('wine', ['reg', 'add', 'HKEY_CURRENT_USER\\Software\\Wine\\WineDbg', '/v',
      'ShowCrashDialog', '/t', 'REG_DWORD', '/d', '0', '/f'], { env: this.env, stdio: 'ignore' });
    execFileSync('wineserver', ['-w'], { env: this.env, stdio: 'ignore' });
    writeFileSync(stamp, version);
  }

  // Wine's own fonts (Debian's fonts-wine: Tahoma, MS Sans Serif, Marlett for the caption
  // buttons) in the prefix's font folder, where Wine looks for them: Debian's Wine does not
  // find them in the package's folder, and dialogs would fall back to the machine's fonts.
  installWineFonts() {
    const from = '/usr/share/wine/fonts';
    const to = path.join(prefixDir, 'drive_c', 'windows', 'Fonts');
    if (!existsSync(from)) return;
    mkdirSync(to, { recursive: true });
    for (const font of readdirSync(from)) {
      if (!existsSync(path.join(to, font))) copyFileSync(path.join(from, font), path.join(to, font));
    }
  }

  // Sets a registry value of the prefix (wine reg add), for this session's programs.
  setRegistry(key, name, type, data) {
    execFileSync('wine', ['reg', 'add', key, '/v', name, '/t', type, '/d', String(data), '/f'],
      { env: this.env, stdio: 'ignore' });
  }

  // A registry value of the prefix as `wine reg query` prints it, null when it is not there.
  queryRegistry(key, name) {
    const result = spawnSync('wine', ['reg', 'query', key, '/v', name], { env: this.env });
    const line = result.stdout.toString().split(/\r?\n/).find((l) => l.trim().startsWith(name));
    const match = line && line.trim().match(/^\S+\s+(REG_\w+)\s+(.*)$/);
    return match ? { type: match[1], data: match[2] } : null;
  }

  // Removes a registry value of the prefix (wine reg delete); nothing when it is not there.
  deleteRegistry(key, name) {
    spawnSync('wine', ['reg', 'delete', key, '/v', name, '/f'], { env: this.env, stdio: 'ignore' });
  }

  // Runs a program to its end: { status, stdout, stderr } with Unix line ends. Fails the
  // test if Wine reports an unhandled exception.
  run(program, args, { cwd, timeout = 120_000, env = {} } = {}) {
    const result = spawnSync('wine', [program, ...args],
      { cwd, env: { ...this.env, ...env }, timeout, maxBuffer: 64 << 20 });
    const run = {
      status: result.status,
      stdout: unixLines(result.stdout.toString()),
      stderr: unixLines(result.stderr.toString()),
    };
    assert.ok(!crashed(run.stderr), `${path.basename(program)} crashed:\n${run.stderr}`);
    assert.notEqual(run.status, null, `${path.basename(program)} did not end in ${timeout} ms`);
    return run;
  }

  // Starts a program in the background; wait(timeout) gives the same record as run().
  launch(program, args, { cwd, env = {} } = {}) {
    const child = spawn('wine', [program, ...args], { cwd, env: { ...this.env, ...env } });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    return {
      stdout: () => unixLines(stdout),
      stderr: () => unixLines(stderr),
      // Wine hands SIGINT to a console program as Ctrl+C (its console control handlers).
      interrupt: () => child.kill('SIGINT'),
      // Ends the program if it is still running, so a failed case leaves no window behind
      // for the next case to find.
      kill: () => { if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL'); },
      wait: async (timeout) => {
        const status = await Promise.race([ended, sleep(timeout).then(() => null)]);
        if (status === null) child.kill('SIGKILL');
        const record = { status, stdout: unixLines(stdout), stderr: unixLines(stderr) };
        assert.ok(!crashed(record.stderr), `${path.basename(program)} crashed:\n${record.stderr}`);
        assert.notEqual(status, null, `${path.basename(program)} did not end in ${timeout} ms`);
        return record;
      },
    };
  }

  // The id of the visible window with exactly this title, waiting for it; null if none.
  async window(title, timeout = 30_000) {
    const until = Date.now() + timeout;
    while (Date.now() < until) {
      const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`],
        { env: this.env }).stdout.toString().trim().split('\n').filter(Boolean);
      if (found.length > 0) return found[found.length - 1];
      await sleep(250);
    }
    return null;
  }

  // The window's place and size; null when it has gone since it was found (the dialog's
  // window closes while the show's opens, both titled the same).
  geometry(window) {
    const result = spawnSync('xdotool', ['getwindowgeometry', '--shell', window],
      { env: this.env });
    if (result.status !== 0) return null;
    const text = result.stdout.toString();
    const value = (name) => Number(text.match(new RegExp(`^${name}=(\\d+)`, 'm'))[1]);
    return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
  }

  // Gives the window the keyboard focus and presses the key (an xdotool key name).
  key(window, key) {
    spawnSync('xdotool', ['windowfocus', '--sync', window], { env: this.env, timeout: 5000 });
    spawnSync('xdotool', ['key', '--window', window, key], { env: this.env });
  }

  // The whole screen, or the part `crop` ({ x, y, width, height }) gives: its mean
  // brightness (0..1) and a hash of its pixels.
  screenshot(file, crop = null) {
    const part = crop ? ['-crop', `${crop.width}x${crop.height}+${crop.x}+${crop.y}`, '+repage'] : [];
    execFileSync('import', ['-window', 'root', ...part, file], { env: this.env });
    const [mean, hash] = execFileSync('convert', [file, '-format', '%[fx:mean] %#', 'info:'])
      .toString().trim().split(' ');
    return { mean: Number(mean), hash };
  }

  // Waits for the screen to light up (the first frames are slow under Wine, its Direct3D
  // compiles shaders, and the window is black until then), then for it to change: whether
  // it lit and whether it moved. The screenshots go to file.
  async litAndMoving(file) {
    let lit = null;
    for (let i = 0; i < 120 && !lit; ++i) {
      const s = this.screenshot(file);
      if (s.mean > 0.02) lit = s;
      else await sleep(500);
    }
    let moved = false;
    for (let i = 0; i < 40 && lit && !moved; ++i) {
      await sleep(250);
      moved = this.screenshot(file).hash !== lit.hash;
    }
    return { lit: lit !== null, moved };
  }

  async stop() {
    if (this.env) spawnSync('wineserver', ['-k'], { env: this.env, stdio: 'ignore' });
    if (this.xvfb && this.xvfb.exitCode === null) {
      const ended = new Promise((resolve) => this.xvfb.once('exit', resolve));
      this.xvfb.kill();
      await ended;
    }
  }
}
