'use strict';
// The page's worker: runs one tool of the core at a time, each run in a
// fresh instance of the core with a file system of its own, so that no run
// sees anything of the one before. It knows nothing of what the tools do:
// it writes the files it is given, runs the command line, and sends back
// the exit status, the bytes of both standard streams and every file found
// under the folder it was asked for. Preceded in the page by the core's
// glue code (createKestrelCore) and the core itself, gzipped
// (coreWasmGzipBase64): the page stays small.

let compiledCore = null;

// The core, unpacked and compiled once for all the runs.
function coreModule() {
  if (compiledCore === null) {
    const text = atob(coreWasmGzipBase64);
    const packed = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      packed[i] = text.charCodeAt(i);
    }
    const unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    compiledCore = new Response(unpacked).arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  }
  return compiledCore;
}

function joinBytes(chunks) {
  return Uint8Array.from(chunks);
}

function makeFolders(FS, path) {
  let at = '';
  for (const part of path.split('/').filter((p) => p !== '')) {
    at += '/' + part;
    if (!FS.analyzePath(at).exists) {
      FS.mkdir(at);
    }
  }
}

// Every regular file under `folder`, as paths relative to it, in name order.
function collectFiles(FS, folder, prefix, found) {
  for (const name of FS.readdir(folder).sort()) {
    if (name === '.' || name === '..') {
      continue;
    }
    const path = folder + '/' + name;
    const mode = FS.lstat(path).mode;
    if (FS.isDir(mode)) {
      collectFiles(FS, path, prefix + name + '/', found);
    } else if (FS.isFile(mode)) {
      found.push({ path: prefix + name, bytes: FS.readFile(path) });
    }
  }
  return found;
}

// request: { tool, args, cwd, files: [{ path, bytes }], folders, collect }:
// runs the tool in `cwd`, with `folders` made beforehand, and answers with
// the files under `collect` (none when the run made no such folder).
async function runTool(request) {
  const stdout = [];
  const stderr = [];
  let instantiationFailed;
  const notInstantiated = new Promise((_, reject) => { instantiationFailed = reject; });
  const core = await Promise.race([notInstantiated, createKestrelCore({
    noInitialRun: true,
    instantiateWasm(imports, receive) {
      coreModule().then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receive(instance), instantiationFailed);
      return {};
    },
    preRun: [(module) => module.FS.init(null, (c) => stdout.push(c), (c) => stderr.push(c))],
  })]);
  const FS = core.FS;
  for (const file of request.files) {
    makeFolders(FS, file.path.substring(0, file.path.lastIndexOf('/')));
    FS.writeFile(file.path, file.bytes);
  }
  makeFolders(FS, request.cwd);
  for (const folder of request.folders || []) {
    makeFolders(FS, folder);
  }
  FS.chdir(request.cwd);
  let status;
  let failure = null;
  try {
    status = core.callMain([request.tool, ...request.args]);
  } catch (error) {
    failure = String(error && error.message ? error.message : error);
    status = null;
  }
  const files = failure === null && FS.analyzePath(request.collect).exists
    ? collectFiles(FS, request.collect, '', [])
    : [];
  return { status, failure, stdout: joinBytes(stdout), stderr: joinBytes(stderr), files };
}

// One run after another, in the order asked.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const { id, request } = event.data;
  queue = queue.then(async () => {
    let answer;
    try {
      answer = await runTool(request);
    } catch (error) {
      answer = { status: null, failure: String(error && error.message ? error.message : error),
        stdout: new Uint8Array(0), stderr: new Uint8Array(0), files: [] };
    }
    const transfer = [answer.stdout.buffer, answer.stderr.buffer, ...answer.files.map((f) => f.bytes.buffer)];
    self.postMessage({ id, answer }, transfer);
  });
};
