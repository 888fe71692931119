// Finishes the static site after the program is linked into it (ket.js, ket.wasm):
//   node web/site.mjs SITE_DIR MODULE_FILE REPORT_FILE PAGE_FILE...
// copies the page's files (index.html, the modules of its script, its style sheet and
// pictures, wherever each was made) and the music from MODULE_FILE into SITE_DIR, writes the
// full size of each download into the page (its progress bar counts towards them, as a
// compressed response only announces its compressed length) and the version of each file the
// page asks for by version (the server lets browsers keep those), and writes a compressed
// copy of every file that shrinks: FILE.gz (gzip) and FILE.br (brotli), which
// web/serve.mjs, or any server set up for pre-compressed files, sends to browsers that take
// them. REPORT_FILE lists each file's size and its copies' sizes. Every output is a function
// of the inputs alone, byte for byte.
//
// The script's modules import each other by version too: each relative import names the
// version of the module it imports, as rewritten here, so a module's version covers every
// module below it. A module that imports one the page's files do not include stops the build.
import { copyFileSync, existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { contentVersion } from './serve.mjs';

// The downloads the progress bar counts.
const kCounted = ['ket.wasm', 'vorn.it'];
// The files asked for by version: the program and the music by the page, its script and
// style sheet by index.html.
const kVersioned = ['ket.js', 'ket.wasm', 'vorn.it'];
const kLinked = ['page.js', 'style.css'];
const kModuleTypes = new Set(['.js', '.mjs']);
const kTextTypes = new Set(['.html', ...kModuleTypes, '.css', '.json', '.svg']);
const kCompressed = new Set([...kTextTypes, '.wasm', '.it']);
// A copy that saves less than this is not worth a second file.
const kMinSaving = 0.05;
// A static import of a file beside the importing one: import ... from './NAME' or import './NAME'.
const kRelativeImport = /(\bimport\s*|\bfrom\s*)(['"])\.\/([^'"?]+)(?:\?v=[0-9a-f]*)?\2/g;

const [site, moduleFile, reportFile, ...pageFiles] = process.argv.slice(2);
if (!site || !moduleFile || !reportFile || !pageFiles.length) {
  console.error('usage: node web/site.mjs SITE_DIR MODULE_FILE REPORT_FILE PAGE_FILE...');
  process.exit(2);
}
function stop(text) {
  console.error(`web/site.mjs: ${text}`);
  process.exit(1);
}

const pageNames = new Set(pageFiles.map((file) => path.basename(file)));
for (const file of pageFiles) copyFileSync(file, path.join(site, path.basename(file)));
copyFileSync(moduleFile, path.join(site, 'vorn.it'));

const version = (file) => contentVersion(readFileSync(path.join(site, file)));

// Each module's imports rewritten to name their versions, the imported modules first.
const moduleVersions = new Map(); // name -> version, once rewritten
function versionModule(name, importers = []) {
  if (moduleVersions.has(name)) return moduleVersions.get(name);
  if (importers.includes(name)) stop(`the modules import each other in a circle: ${[...importers, name].join(' -> ')}`);
  const file = path.join(site, name);
  const text = readFileSync(file, 'utf8').replace(kRelativeImport, (match, keyword, quote, imported) => {
    if (!pageNames.has(imported) || !kModuleTypes.has(path.extname(imported))) {
      stop(`${name} imports ./${imported}, which is not one of the page's modules`);
    }
    return `${keyword}${quote}./${imported}?v=${versionModule(imported, [...importers, name])}${quote}`;
  });
  writeFileSync(file, text);
  moduleVersions.set(name, contentVersion(Buffer.from(text)));
  return moduleVersions.get(name);
}
for (const name of [...pageNames].sort()) if (kModuleTypes.has(path.extname(name))) versionModule(name);

const sizes = kCounted.map((file) => `${file}=${readFileSync(path.join(site, file)).length}`).join(' ');
const versions = kVersioned.map((file) => `${file}=${version(file)}`).join(' ');
const indexFile = path.join(site, 'index.html');
let index = readFileSync(indexFile, 'utf8');
for (const [pattern, text] of [
  [/data-bytes="[^"]*"/, `data-bytes="${sizes}"`],
  [/data-versions="[^"]*"/, `data-versions="${versions}"`],
  ...kLinked.map((file) => [new RegExp(`(src|href)="${file.replace('.', '\\.')}(\\?v=[0-9a-f]*)?"`),
    (match, attribute) => `${attribute}="${file}?v=${version(file)}"`]),
]) {
  if (!pattern.test(index)) stop(`index.html has nothing that matches ${pattern}`);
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
