// A static server for the site, on 127.0.0.1 only: `node web/serve.mjs DIR [PORT]` serves
// DIR and prints its address. The browser tests use serve() with extra files of their own.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png',
};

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
    try {
      let body = extra[urlPath];
      if (body === undefined) {
        const file = path.resolve(base, '.' + path.posix.normalize(urlPath));
        // Only files below the site's folder are served.
        if (file !== base && !file.startsWith(base + path.sep)) throw new Error('outside the site');
        body = await readFile(file);
      }
      response.writeHead(200, {
        'Content-Type': kTypes[path.extname(urlPath)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end('not found');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => server.close(done)),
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
