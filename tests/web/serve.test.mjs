// The site's server and its compressed copies, over plain HTTP: each browser gets the best
// encoding it takes, with the file's own type, and every copy is its file byte for byte; the
// build's versioned files may be kept for a year, the rest is revalidated; the server
// listens where it is told to, and on loopback only unless told.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { contentVersion } from '../../web/serve.mjs';
import { serve, sourceDir, webBuild } from './support.mjs';

const site = path.join(webBuild, 'site');
let server;

before(async () => { server = await serve(site); });
after(async () => { await server?.close(); });

function get(urlPath, acceptEncoding) {
  return new Promise((resolve, reject) => {
    const headers = acceptEncoding === undefined ? {} : { 'Accept-Encoding': acceptEncoding };
    request(new URL(server.url), { path: urlPath, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject).end();
  });
}

const kDecoders = { '.gz': gunzipSync, '.br': brotliDecompressSync };

test('every compressed copy in the site decompresses to its file, and the big downloads have both', () => {
  const files = readdirSync(site);
  for (const file of files) {
    const decode = kDecoders[path.extname(file)];
    if (!decode) continue;
    const original = file.slice(0, -3);
    assert.ok(decode(readFileSync(path.join(site, file))).equals(readFileSync(path.join(site, original))), `${file} is ${original}`);
  }
  for (const file of ['index.html', 'page.js', 'style.css', 'ket.js', 'ket.wasm', 'vorn.it']) {
    for (const suffix of ['.gz', '.br']) assert.ok(files.includes(file + suffix), `${file}${suffix} is there`);
  }
});

test('the site carries ket\'s licence first, then those of the libraries built into ket.wasm', () => {
  const licences = readFileSync(path.join(site, 'LICENSE.txt'), 'utf8');
  const ket = readFileSync(path.join(sourceDir, 'LICENSE'), 'utf8');
  assert.ok(licences.startsWith(ket), 'the root LICENSE opens the file');
  for (const name of ['libopenmpt', 'musl', 'stb', 'emscripten']) {
    assert.ok(licences.includes(`\n==== ${name} ====\n`), `${name}'s licence is there`);
  }
  assert.match(licences, /OpenMPT Project Developers/);
  assert.match(licences, /Rich Felker/);
});

for (const [accept, encoding] of [
  ['gzip, deflate, br, zstd', 'br'],
  ['gzip, deflate', 'gzip'],
  ['br;q=0, gzip;q=0.5', 'gzip'],
  ['*', 'br'],
  ['gzip;q=0, br;q=0', undefined],
  ['identity', undefined],
  [undefined, undefined],
]) {
  test(`Accept-Encoding ${accept === undefined ? 'absent' : `"${accept}"`} gets ${encoding || 'the file itself'}`, async () => {
    const original = readFileSync(path.join(site, 'ket.wasm'));
    const response = await get('/ket.wasm', accept);
    assert.equal(response.status, 200);
    assert.equal(response.headers['content-encoding'], encoding);
    assert.equal(response.headers['content-type'], 'application/wasm');
    assert.equal(response.headers.vary, 'Accept-Encoding');
    assert.equal(Number(response.headers['content-length']), response.body.length);
    const decoded = encoding === 'br' ? brotliDecompressSync(response.body) :
      encoding === 'gzip' ? gunzipSync(response.body) : response.body;
    assert.ok(decoded.equals(original), 'the body is the file');
    if (encoding) assert.ok(response.body.length < original.length * 0.9, `compressed to ${response.body.length} bytes`);
  });
}

test('a file without copies comes as it is; nothing outside the site comes at all', async () => {
  const preview = await get('/preview.png', 'gzip, br');
  assert.equal(preview.status, 200);
  assert.equal(preview.headers['content-encoding'], undefined);
  assert.equal(preview.headers['content-type'], 'image/png');
  assert.ok(preview.body.equals(readFileSync(path.join(site, 'preview.png'))));
  for (const outside of ['/%2e%2e/CMakeCache.txt', '/..%2fCMakeCache.txt', '/nothing-here.js']) {
    assert.equal((await get(outside, 'gzip, br')).status, 404, outside);
  }
});

// ---------------------------------------------------------------- the script's modules
// The modules the page's script imports, from page.js down: name -> the versions each import
// names, by the imported module's name.
function siteModules() {
  const modules = new Map();
  const visit = (name) => {
    if (modules.has(name)) return;
    const imports = new Map();
    modules.set(name, imports);
    const text = readFileSync(path.join(site, name), 'utf8');
    for (const [, imported, version] of text.matchAll(/\b(?:from|import)\s*['"]\.\/([^'"?]+)(?:\?v=([0-9a-f]*))?['"]/g)) {
      imports.set(imported, version);
      visit(imported);
    }
  };
  visit('page.js');
  return modules;
}

test('every module of the script is in the site, compressed both ways, sent as JavaScript, and imported by its own version', async () => {
  const modules = siteModules();
  assert.ok(modules.has('page_constants.mjs'), 'the constants from the program\'s headers are among them');
  const files = readdirSync(site);
  for (const [name, imports] of modules) {
    for (const suffix of ['.gz', '.br']) assert.ok(files.includes(name + suffix), `${name}${suffix} is there`);
    for (const accept of ['br', 'gzip', undefined]) {
      const response = await get('/' + name, accept);
      assert.equal(response.status, 200, name);
      assert.equal(response.headers['content-type'], 'text/javascript; charset=utf-8', name);
    }
    for (const [imported, version] of imports) {
      assert.equal(version, contentVersion(readFileSync(path.join(site, imported))), `${name} imports ${imported} by its version`);
    }
  }
});

// web/site.mjs on a site of its own: the program's and the music's stand-ins, and `modules`
// (name -> text) as the page's files beside an index.html.
function finishSite(modules) {
  const scratch = mkdtempSync(path.join(tmpdir(), 'ket-site-'));
  try {
    const pageFiles = [];
    for (const [name, text] of Object.entries({
      'index.html': '<progress data-bytes="" data-versions=""></progress><link href="style.css"><script type="module" src="page.js"></script>',
      'style.css': 'body {}', ...modules,
    })) {
      writeFileSync(path.join(scratch, name), text);
      pageFiles.push(path.join(scratch, name));
    }
    for (const name of ['ket.js', 'ket.wasm']) writeFileSync(path.join(scratch, name), name);
    writeFileSync(path.join(scratch, 'music.it'), 'music');
    const result = spawnSync(process.execPath, [path.join(sourceDir, 'web/site.mjs'), scratch,
      path.join(scratch, 'music.it'), path.join(scratch, 'report.txt'), ...pageFiles], { encoding: 'utf8' });
    const page = result.status === 0 ? readFileSync(path.join(scratch, 'page.js'), 'utf8') : null;
    return { status: result.status, stderr: result.stderr, page };
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

test('web/site.mjs versions an import of a module beside it, however it is written', () => {
  const { status, page } = finishSite({
    'page.js': "import { a } from './a.mjs';\nimport\"./b.mjs\";\nimport x from 'elsewhere';\n",
    'a.mjs': "import './b.mjs';\nexport const a = 1;\n", 'b.mjs': 'export {};\n',
  });
  assert.equal(status, 0);
  const b = contentVersion(Buffer.from('export {};\n'));
  const a = contentVersion(Buffer.from(`import './b.mjs?v=${b}';\nexport const a = 1;\n`));
  assert.equal(page, `import { a } from './a.mjs?v=${a}';\nimport"./b.mjs?v=${b}";\nimport x from 'elsewhere';\n`);
});

for (const [what, modules, message] of [
  ['a module the page\'s files do not include', { 'page.js': "import './gone.mjs';\n" },
    /page\.js imports \.\/gone\.mjs, which is not one of the page's modules/],
  ['a file that is no module', { 'page.js': "import './style.css';\n" },
    /page\.js imports \.\/style\.css, which is not one of the page's modules/],
  ['modules that import each other', { 'page.js': "import './a.mjs';\n", 'a.mjs': "import './page.js';\n" },
    /in a circle: (a\.mjs -> page\.js -> a\.mjs|page\.js -> a\.mjs -> page\.js)/],
]) {
  test(`web/site.mjs stops the build at ${what}`, () => {
    const { status, stderr } = finishSite(modules);
    assert.equal(status, 1);
    assert.match(stderr, message);
  });
}

// ---------------------------------------------------------------- caching and the address
// The versions the build wrote into index.html, by file.
function siteVersions() {
  const index = readFileSync(path.join(site, 'index.html'), 'utf8');
  const versions = new Map(index.match(/data-versions="([^"]*)"/)[1].split(' ').map((entry) => entry.split('=')));
  for (const [, file, version] of index.matchAll(/(?:src|href)="([\w.]+)\?v=([0-9a-f]+)"/g)) versions.set(file, version);
  return versions;
}

test('the build names each of its files by version, and that version is the file\'s own', () => {
  const versions = siteVersions();
  assert.deepEqual([...versions.keys()].sort(), ['ket.js', 'ket.wasm', 'page.js', 'style.css', 'vorn.it']);
  for (const [file, version] of versions) {
    assert.equal(version, contentVersion(readFileSync(path.join(site, file))), `${file}'s version`);
  }
});

for (const [what, urlPath, cache] of [
  ['the page itself', '/', 'no-cache'],
  ['index.html by name', '/index.html', 'no-cache'],
  ['the program by its version', 'ket.wasm', 'public, max-age=31536000, immutable'],
  ['the music by its version', 'vorn.it', 'public, max-age=31536000, immutable'],
  ['the script by its version', 'page.js', 'public, max-age=31536000, immutable'],
  ['the program without a version', '/ket.wasm', 'no-cache'],
  ['the program by a version not its own', '/ket.wasm?v=0123456789abcdef', 'no-cache'],
]) {
  test(`${what} is sent with Cache-Control: ${cache}, and revalidated by its ETag`, async () => {
    const target = urlPath.startsWith('/') ? urlPath : `/${urlPath}?v=${siteVersions().get(urlPath)}`;
    for (const accept of ['br', undefined]) {
      const first = await get(target, accept);
      assert.equal(first.status, 200);
      assert.equal(first.headers['cache-control'], cache);
      assert.match(first.headers.etag, /^"[0-9a-f]{16}(-br)?"$/);
      const again = await new Promise((resolve, reject) => {
        const headers = { 'If-None-Match': first.headers.etag, ...(accept ? { 'Accept-Encoding': accept } : {}) };
        request(new URL(server.url), { path: target, headers }, (response) => {
          response.resume();
          response.on('end', () => resolve(response));
        }).on('error', reject).end();
      });
      assert.equal(again.statusCode, 304, 'unchanged: not sent again');
      assert.equal(again.headers.etag, first.headers.etag);
    }
    const [plain, compressed] = [await get(target), await get(target, 'br')];
    assert.notEqual(plain.headers.etag, compressed.headers.etag, 'each body has its own tag');
  });
}

// A line the command-line server prints, and the server it started.
function startServer(...args) {
  const child = spawn(process.execPath, [path.join(sourceDir, 'web/serve.mjs'), site, ...args]);
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve({ child, line: out.trim() });
    });
    child.on('exit', (code) => reject(new Error(`serve.mjs exited with ${code}`)));
  });
}

const reaches = (url) => new Promise((resolve) => {
  request(url, (response) => { response.resume(); resolve(response.statusCode); })
    .on('error', (error) => resolve(error.code)).end();
});

for (const [args, address, elsewhere] of [
  [['0'], '127.0.0.1', '127.0.0.2'],
  [['0', '--host', '127.0.0.2'], '127.0.0.2', '127.0.0.1'],
  [['--host', '127.0.0.3', '0'], '127.0.0.3', '127.0.0.1'],
]) {
  test(`serve.mjs ${args.join(' ')} listens on ${address} only`, async () => {
    const { child, line } = await startServer(...args);
    try {
      const url = new URL(line.match(/at (http:\/\/\S+\/)/)[1]);
      assert.equal(url.hostname, address);
      assert.equal(await reaches(url.href), 200);
      assert.equal(await reaches(`http://${elsewhere}:${url.port}/`), 'ECONNREFUSED');
    } finally {
      child.kill();
    }
  });
}

test('serve.mjs says how to call it when --host has no address', () => {
  const result = spawnSync(process.execPath, [path.join(sourceDir, 'web/serve.mjs'), site, '--host'], { encoding: 'utf8' });
  assert.equal(result.status, 2);
  assert.match(result.stderr, /usage: node web\/serve\.mjs DIR \[PORT\] \[--host ADDRESS\]/);
});
