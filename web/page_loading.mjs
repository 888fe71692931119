// Loading the show: the program and the music download side by side behind a progress bar,
// the program compiling as it arrives, and each run of the program is a fresh instance of
// the compiled program with the music in its file system. Also the loading screen's one
// line, which says what went wrong when something does.

const $ = (id) => document.getElementById(id);
const loading = $('loading');
const status = $('status');
const progressBar = $('progress');

export function showLine(text, isError) {
  status.textContent = text;
  status.className = isError ? 'error' : '';
  progressBar.hidden = true;
  loading.hidden = false;
}

export function hideLoading() {
  loading.hidden = true;
}

const kilobytes = (bytes) => Math.round(bytes / 1000).toLocaleString('en') + ' kB';

// Starts both downloads. `inLoading()` says whether the page still shows the loading screen;
// `fail(text)` ends the run with a line.
export function startLoading({ inLoading, fail }) {
  // The bar counts the bytes of both as they arrive. A compressed download announces only
  // its compressed length, so the full sizes come from the page itself (the build writes
  // them into the bar's data-bytes).
  const siteBytes = new Map();
  for (const entry of (progressBar.dataset.bytes || '').split(/\s+/)) {
    const [name, bytes] = entry.split('=');
    if (name && Number(bytes) > 0) siteBytes.set(name, Number(bytes));
  }
  const downloads = new Map(); // name -> { received, expected (0: not known) }
  // Each of the build's files by a name that changes with its contents, so the server may let
  // the browser keep it (the build writes each file's version into the bar's data-versions).
  const versions = new Map((progressBar.dataset.versions || '').split(/\s+/)
    .map((entry) => entry.split('=')).filter(([name, version]) => name && version));
  const versioned = (name) => (versions.has(name) ? `${name}?v=${versions.get(name)}` : name);
  let moduleProblem = null; // why the music could not be fetched

  function showProgress() {
    if (!inLoading() || moduleProblem) return; // a problem's line stays
    let received = 0;
    let expected = 0;
    let unknown = false;
    for (const download of downloads.values()) {
      received += download.received;
      expected += download.expected;
      if (!download.expected) unknown = true;
    }
    const known = downloads.size === 2 && !unknown;
    if (known) {
      progressBar.max = expected;
      progressBar.value = Math.min(received, expected);
    } else {
      progressBar.removeAttribute('value'); // a bar that only says it is busy
    }
    progressBar.hidden = false;
    status.textContent = `Loading ket… ${kilobytes(received)}${known ? ' of ' + kilobytes(expected) : ''}`;
  }

  // The response's body, counted as it streams through.
  function counted(name, response) {
    const length = Number(response.headers.get('Content-Length'));
    const download = {
      received: 0,
      expected: !response.headers.get('Content-Encoding') && length > 0 ? length : siteBytes.get(name) || 0,
    };
    downloads.set(name, download);
    showProgress();
    return response.body.pipeThrough(new TransformStream({
      transform(chunk, controller) {
        download.received += chunk.byteLength;
        showProgress();
        controller.enqueue(chunk);
      },
    }));
  }

  // The program compiles while it downloads.
  const compiledProgram = fetch(versioned('ket.wasm')).then((response) => {
    if (!response.ok) throw new Error(`ket.wasm: ${response.status} ${response.statusText}`);
    const body = new Response(counted('ket.wasm', response), { headers: { 'Content-Type': 'application/wasm' } });
    return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(body) :
      body.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });
  compiledProgram.catch(() => {}); // a failure is reported once the runtime asks for it

  // The music comes from this site only: ?module=PATH names another file of it. Without the
  // file the program's own load error says so, as on the desktop, and the page says which
  // file it could not fetch, and why, at once and again once the show has ended.
  function cannotFetch(text) {
    moduleProblem = text;
    if (inLoading()) showLine(text, true);
    return null;
  }
  async function fetchModule() {
    const asked = new URLSearchParams(location.search).get('module');
    const url = new URL(asked || versioned('vorn.it'), location.href);
    if (url.origin !== location.origin) {
      return cannotFetch(`ket plays music from its own site only, not ${asked}.`);
    }
    try {
      const response = await fetch(url, { credentials: 'same-origin' });
      if (!response.ok) {
        return cannotFetch(`ket could not fetch the music ${asked || 'vorn.it'} ` +
                           `(${response.status} ${response.statusText || 'error'}).`);
      }
      return new Uint8Array(await new Response(counted(asked ? 'module' : 'vorn.it', response)).arrayBuffer());
    } catch (e) {
      return cannotFetch(`ket could not fetch the music ${asked || 'vorn.it'} (${e.message}).`);
    }
  }
  const moduleBytes = fetchModule();

  // One run of the program: a fresh instance of the compiled program, with the music in its
  // file system, answering the program's calls through `ketPage`. The runtime asks for the
  // instance; it is made once both downloads are in, so the music is there when the program
  // starts. `onRuntime(module)` hears of the instance once its runtime is up.
  function startProgram(ketPage, onRuntime) {
    const module = {
      ketPage,
      instantiateWasm(imports, receiveInstance) {
        Promise.all([compiledProgram, moduleBytes]).then(async ([compiled, bytes]) => {
          const instance = await WebAssembly.instantiate(compiled, imports);
          module.preRun.push(() => { if (bytes) module.FS.writeFile('vorn.it', bytes); });
          receiveInstance(instance, compiled);
        }).catch((error) => fail(`ket could not be loaded (${error.message}).`));
        return {};
      },
      preRun: [],
      onRuntimeInitialized() { onRuntime(module); },
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => fail('ket stopped: ' + what),
    };
    window.createKet(module);
  }

  return {
    get moduleProblem() { return moduleProblem; },
    startProgram,
    // The runtime's script (window.createKet), then the first run.
    loadRuntime(ketPage, onRuntime) {
      const script = document.createElement('script');
      script.src = versioned('ket.js');
      script.onload = () => startProgram(ketPage, onRuntime);
      script.onerror = () => fail('ket could not be loaded (ket.js is missing from this site).');
      document.body.append(script);
    },
  };
}
