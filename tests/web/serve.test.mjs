// The site's server and its compressed copies, over plain HTTP: each browser gets the best
// encoding it takes, with the file's own type, and every copy is its file byte for byte.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { request } from 'node:http';
import path from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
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
