// The .exe files need nothing beyond Windows itself, and take no maths function from the
// C runtime DLL: Wine's msvcrt.dll is not Microsoft's, so only a maths library linked into
// the program (musl's, as on Linux and in the browser) gives the same pixels everywhere.
// Also the download: the zip holds what its README promises.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { exe, sourceDir, windowsBuild } from './support.mjs';

const programs = ['ket', 'ket-capture', 'ket-gallery', 'ket-picture'];
// Window programs open no console window from Explorer; the command-line tools are console
// programs.
const subsystems = { 'ket': 'Windows GUI', 'ket-gallery': 'Windows GUI',
  'ket-capture': 'Windows CUI', 'ket-picture': 'Windows CUI' };

// The DLLs every Windows since 7 has, which a static SDL2 + libopenmpt program uses, and the
// common controls of the start dialog.
const systemDlls = new Set(['advapi32.dll', 'comctl32.dll', 'gdi32.dll', 'imm32.dll', 'kernel32.dll', 'msvcrt.dll',
  'ole32.dll', 'oleaut32.dll', 'rpcrt4.dll', 'setupapi.dll', 'shell32.dll', 'user32.dll',
  'version.dll', 'winmm.dll']);

// Every function of <math.h> whose result an implementation may round its own way.
const mathsNames = ['sin', 'cos', 'tan', 'asin', 'acos', 'atan', 'atan2', 'sinh', 'cosh', 'tanh',
  'asinh', 'acosh', 'atanh', 'exp', 'exp2', 'expm1', 'exp10', 'log', 'log2', 'log10', 'log1p',
  'logb', 'pow', 'pow10', 'cbrt', 'hypot', 'sincos', 'erf', 'erfc', 'lgamma', 'tgamma', 'j0',
  'j1', 'jn', 'y0', 'y1', 'yn'];
const forbidden = new Set(mathsNames.flatMap((n) => [n, `${n}f`, `${n}l`, `_${n}`, `_${n}f`]));

// What objdump -p says of a program: its subsystem and its import tables { dll: [names] }.
function peHeaders(file) {
  const text = execFileSync('x86_64-w64-mingw32-objdump', ['-p', file], { maxBuffer: 64 << 20 }).toString();
  const table = {};
  let dll = null;
  for (const line of text.split('\n')) {
    const named = line.match(/^\s*DLL Name: (\S+)/);
    const entry = line.match(/^\t[0-9a-f]+\t\s*\d+\s+(\S+)/);
    if (named) table[(dll = named[1].toLowerCase())] = [];
    else if (dll && entry) table[dll].push(entry[1]);
    else if (!/^\tvma:/.test(line)) dll = null;
  }
  const subsystem = (text.match(/^Subsystem\s+\S+\s+\((.*)\)/m) || [])[1];
  return { table, subsystem };
}

for (const program of programs) {
  test(`${program}.exe imports only Windows's own DLLs and no maths from the C runtime`, () => {
    const { table, subsystem } = peHeaders(exe(program));
    assert.equal(subsystem, subsystems[program]);
    const dlls = Object.keys(table);
    assert.ok(dlls.includes('kernel32.dll') && dlls.includes('msvcrt.dll'),
      `the import table was read: ${dlls.join(' ')}`);
    assert.ok((table['msvcrt.dll'] || []).length > 20, 'the C runtime imports were read');
    for (const dll of dlls) assert.ok(systemDlls.has(dll), `${program}.exe imports ${dll}`);
    const maths = Object.values(table).flat().filter((name) => forbidden.has(name));
    assert.deepEqual(maths, [], `${program}.exe takes maths from a DLL`);
  });
}

test('the zip holds the programs, the music, README.txt, ket\'s licence and every library\'s', () => {
  const name = `ket-${process.env.KET_VERSION}-windows-x64`;
  const listing = execFileSync('cmake', ['-E', 'tar', 'tf', path.join(windowsBuild, `${name}.zip`)])
    .toString().split('\n').map((line) => line.trim().replace(/\/$/, '')).filter(Boolean);
  const expected = [...programs.map((p) => `${p}.exe`), 'vorn.it', 'README.txt', 'LICENSE.txt',
    ...['SDL2', 'libopenmpt', 'stb', 'musl-libm', 'GCC-runtime',
      'mingw-w64-runtime-and-winpthreads'].map((l) => `licenses/${l}.txt`)];
  for (const file of expected) assert.ok(listing.includes(`${name}/${file}`), `${file} in ${listing.join(', ')}`);
  // Dear ImGui draws only the Linux dialog: no Windows program carries it, nor its licence.
  assert.ok(!listing.some((file) => /imgui/i.test(file)), listing.join(', '));
  // ket's own licence, as the repository has it, with Windows line ends.
  const licence = readFileSync(path.join(windowsBuild, 'package', name, 'LICENSE.txt'), 'utf8');
  const root = readFileSync(path.join(sourceDir, 'LICENSE'), 'utf8');
  assert.equal(licence, root.replace(/\n/g, '\r\n'));
  assert.match(root, /^MIT License\n\nCopyright \(c\) 2026-2027 the ket developers\n/);
  // README.txt is for the person at the PC: what Windows it needs, how to start the show,
  // its keys and the capture; nothing about the machines the build came from.
  const readme = readFileSync(path.join(windowsBuild, 'package', name, 'README.txt'), 'utf8');
  for (const needed of ['64-bit Windows', 'Double-click ket.exe', 'Escape', 'ket-capture.exe --at 8:30']) {
    assert.ok(readme.includes(needed), `README.txt says ${needed}`);
  }
  assert.doesNotMatch(readme, /machines|tested|scripts\//);
});
