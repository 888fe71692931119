// A static server for the site: `node web/serve.mjs DIR [PORT] [--host ADDRESS]` serves DIR
// and prints its address; it listens on 127.0.0.1 unless --host names another address (such
// as 0.0.0.0, so a phone on the same network can open the page). The browser tests use
// serve() with extra files of their own.
//
// The page asks for the build's files by version (FILE?v=VERSION, the version being
// contentVersion() of the file, which the build writes into index.html). A request whose
// version is the file's own gets a year's cache lifetime, marked immutable: that name never
// stands for other bytes. Everything else, index.html first, may be kept but is revalidated
// on every use (no-cache with an ETag, answered 304 while it is unchanged).
//
// Where the build left a compressed copy beside a file (FILE.br, FILE.gz), a browser that
// accepts that encoding gets the copy, with the file's own type, Content-Encoding and
// Vary: Accept-Encoding; any other client gets the file itself.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { networkInterfaces } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.json': 'application/json',
  '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
};

const kImmutable = 'public, max-age=31536000, immutable';
const kRevalidate = 'no-cache';

// The version of a file's contents: 16 hex digits of its SHA-256.
export function contentVersion(bytes) {
  return createHash('sha256').update(bytes).digest('hex').slice(0, 16);
}

// The compressed copies, best first, by the suffix the build gives them.
const kEncodings = [['br', '.br'], ['gzip', '.gz']];

// Whether an Accept-Encoding header takes `encoding`: named (or "*") with a weight above 0.
export function acceptsEncoding(header, encoding) {
  let accepted = false;
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    if (name !== encoding && name !== '*') continue;
    const weight = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    const ok = weight === undefined || Number(weight.slice(2)) > 0;
    if (name === encoding) return ok; // the name itself outranks "*"
    accepted = ok;
  }
  return accepted;
}

// Serves `root` on `host` at `port` (0: any free one); `extra` maps URL paths to bytes
// served besides the files. Resolves to { url, close }.
export function serve(root, { port = 0, host = '127.0.0.1', extra = {} } = {}) {
  const base = path.resolve(root);
  const server = createServer(async (request, response) => {
    let urlPath;
    let version;
    try {
      const url = new URL(request.url, 'http://localhost');
      urlPath = decodeURIComponent(url.pathname);
      version = url.searchParams.get('v');
    } catch {
      response.writeHead(400).end('bad request');
      return;
    }
    if (urlPath.endsWith('/')) urlPath += 'index.html';
    const headers = { 'Content-Type': kTypes[path.extname(urlPath)] || 'application/octet-stream' };
    try {
      let body = extra[urlPath];
      if (body === undefined) {
        const file = path.resolve(base, '.' + path.posix.normalize(urlPath));
        // Only files below the site's folder are served.
        if (file !== base && !file.startsWith(base + path.sep)) throw new Error('outside the site');
        body = await readFile(file); // the file itself must exist, whatever copies lie beside it
        const own = contentVersion(body);
        headers['Cache-Control'] = version === own ? kImmutable : kRevalidate;
        headers.ETag = `"${own}"`;
        headers.Vary = 'Accept-Encoding';
        for (const [encoding, suffix] of kEncodings) {
          if (!acceptsEncoding(request.headers['accept-encoding'], encoding)) continue;
          try {
            body = await readFile(file + suffix);
            headers['Content-Encoding'] = encoding;
            headers.ETag = `"${own}-${encoding}"`; // another body, another tag
            break;
          } catch {
            // No copy in this encoding: try the next.
          }
        }
      }
      else headers['Cache-Control'] = 'no-store';
      const tags = String(request.headers['if-none-match'] || '').split(',').map((t) => t.trim());
      if (headers.ETag && tags.includes(headers.ETag)) {
        delete headers['Content-Type'];
        response.writeHead(304, headers).end();
        return;
      }
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404).end('not found');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve({
      url: `http://${host.includes(':') ? `[${host}]` : host}:${server.address().port}/`,
      close: () => new Promise((done) => {
        server.close(done);
        server.closeIdleConnections?.();
      }),
    }));
  });
}

// The addresses other machines reach this one at, for a server listening on every address.
function networkAddresses(port) {
  return Object.values(networkInterfaces()).flat()
    .filter((a) => a && !a.internal && a.family === 'IPv4').map((a) => `http://${a.address}:${port}/`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let host = '127.0.0.1';
  const at = args.indexOf('--host');
  if (at >= 0) {
    host = args[at + 1];
    args.splice(at, 2);
  }
  const [root, port] = args;
  if (!root || !host || args.length > 2 || (port !== undefined && !/^\d+$/.test(port))) {
    console.error('usage: node web/serve.mjs DIR [PORT] [--host ADDRESS]');
    process.exit(2);
  }
  serve(root, { port: Number(port || 8080), host }).then(
    ({ url }) => {
      const everywhere = host === '0.0.0.0' || host === '::';
      const urls = everywhere ? networkAddresses(new URL(url).port) : [url];
      console.log(`ket: serving ${root} at ${urls.join(' and ') || url} (Ctrl+C stops)`);
    },
    (error) => {
      console.error(`ket: cannot serve on ${host}:${port || 8080}: ${error.message}`);
      process.exit(1);
    });
}
