// A static server for the site, on 127.0.0.1 only: `node web/serve.mjs DIR [PORT]` serves
// DIR and prints its address. The browser tests use serve() with extra files of their own.
//
// Where the build left a compressed copy beside a file (FILE.br, FILE.gz), a browser that
// accepts that encoding gets the copy, with the file's own type, Content-Encoding and
// Vary: Accept-Encoding; any other client gets the file itself.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.json': 'application/json',
  '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
};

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

// Serves `root` on 127.0.0.1 at `port` (0: any free one); `extra` maps URL paths to bytes
// served besides the files. Resolves to { url, close }.
export function serve(root, { port = 0, extra = {} } = {}) {
  const base = path.resolve(root);
  const server = createServer(async (request, response) => {
    let urlPath;
    try {
      urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end('bad request');
      return;
    }
    if (urlPath.endsWith('/')) urlPath += 'index.html';
    const headers = {
      'Content-Type': kTypes[path.extname(urlPath)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    };
    try {
      let body = extra[urlPath];
      if (body === undefined) {
        const file = path.resolve(base, '.' + path.posix.normalize(urlPath));
        // Only files below the site's folder are served.
        if (file !== base && !file.startsWith(base + path.sep)) throw new Error('outside the site');
        body = await readFile(file); // the file itself must exist, whatever copies lie beside it
        headers.Vary = 'Accept-Encoding';
        for (const [encoding, suffix] of kEncodings) {
          if (!acceptsEncoding(request.headers['accept-encoding'], encoding)) continue;
          try {
            body = await readFile(file + suffix);
            headers['Content-Encoding'] = encoding;
            break;
          } catch {
            // No copy in this encoding: try the next.
          }
        }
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
    server.listen(port, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => {
        server.close(done);
        server.closeIdleConnections?.();
      }),
    }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node web/serve.mjs DIR [PORT]');
    process.exit(2);
  }
  serve(root, { port: Number(port || 8080) }).then(
    ({ url }) => console.log(`ket: serving ${root} at ${url} (Ctrl+C stops)`),
    (error) => {
      console.error(`ket: cannot serve on 127.0.0.1:${port || 8080}: ${error.message}`);
      process.exit(1);
    });
}
