// Finishes the static site after the program is linked into it (ket.js, ket.wasm):
//   node web/site.mjs SITE_DIR PAGE_DIR MODULE_FILE REPORT_FILE
// copies the page's files from PAGE_DIR and the music from MODULE_FILE into SITE_DIR,
// writes the full size of each download into the page (its progress bar counts towards
// them, as a compressed response only announces its compressed length) and the version of
// each file the page asks for by version (the server lets browsers keep those), and writes a
// compressed copy of every file that shrinks: FILE.gz (gzip) and FILE.br (brotli), which
// web/serve.mjs, or any server set up for pre-compressed files, sends to browsers that take
// them. REPORT_FILE lists each file's size and its copies' sizes. Every output is a function
// of the inputs alone, byte for byte.
import { copyFileSync, existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { contentVersion } from './serve.mjs';

const kPageFiles = ['index.html', 'page.js', 'style.css', 'favicon.png', 'preview.png'];
// The downloads the progress bar counts.
const kCounted = ['ket.wasm', 'vorn.it'];
// The files asked for by version: the program and the music by the page, its script and
// style sheet by index.html.
const kVersioned = ['ket.js', 'ket.wasm', 'vorn.it'];
const kLinked = ['page.js', 'style.css'];
const kTextTypes = new Set(['.html', '.js', '.css', '.json', '.svg']);
const kCompressed = new Set([...kTextTypes, '.wasm', '.it']);
// A copy that saves less than this is not worth a second file.
const kMinSaving = 0.05;

const [site, pageDir, moduleFile, reportFile] = process.argv.slice(2);
if (!site || !pageDir || !moduleFile || !reportFile) {
  console.error('usage: node web/site.mjs SITE_DIR PAGE_DIR MODULE_FILE REPORT_FILE');
  process.exit(2);
}

for (const file of kPageFiles) copyFileSync(path.join(pageDir, file), path.join(site, file));
copyFileSync(moduleFile, path.join(site, 'vorn.it'));

const sizes = kCounted.map((file) => `${file}=${readFileSync(path.join(site, file)).length}`).join(' ');
const version = (file) => contentVersion(readFileSync(path.join(site, file)));
const versions = kVersioned.map((file) => `${file}=${version(file)}`).join(' ');
const indexFile = path.join(site, 'index.html');
let index = readFileSync(indexFile, 'utf8');
for (const [pattern, text] of [
  [/data-bytes="[^"]*"/, `data-bytes="${sizes}"`],
  [/data-versions="[^"]*"/, `data-versions="${versions}"`],
  ...kLinked.map((file) => [new RegExp(`(src|href)="${file.replace('.', '\\.')}(\\?v=[0-9a-f]*)?"`),
    (match, attribute) => `${attribute}="${file}?v=${version(file)}"`]),
]) {
  if (!pattern.test(index)) {
    console.error(`web/site.mjs: index.html has nothing that matches ${pattern}`);
    process.exit(1);
  }
  index = index.replace(pattern, text);
}
writeFileSync(indexFile, index);

const report = [];
for (const file of readdirSync(site).sort()) {
  const extension = path.extname(file);
  if (!kCompressed.has(extension)) continue;
  const full = path.join(site, file);
  const bytes = readFileSync(full);
  const copies = {
    '.gz': gzipSync(bytes, { level: 9 }),
    '.br': brotliCompressSync(bytes, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
        [constants.BROTLI_PARAM_LGWIN]: constants.BROTLI_MAX_WINDOW_BITS,
        [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
        [constants.BROTLI_PARAM_MODE]: kTextTypes.has(extension) ? constants.BROTLI_MODE_TEXT :
          constants.BROTLI_MODE_GENERIC,
      },
    }),
  };
  const line = [file, bytes.length];
  for (const [suffix, copy] of Object.entries(copies)) {
    if (copy.length <= bytes.length * (1 - kMinSaving)) {
      writeFileSync(full + suffix, copy);
      line.push(`${suffix} ${copy.length}`);
    } else if (existsSync(full + suffix)) {
      rmSync(full + suffix);
    }
  }
  report.push(line.join(' '));
}
writeFileSync(reportFile, report.join('\n') + '\n');
