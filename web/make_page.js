'use strict';
// Puts the page together as one self-contained file: the template with its
// style, its scripts and the worker (the core's glue code, the core itself
// gzipped as base64, and the worker's own code) written inline, and a
// Content-Security-Policy that lets in exactly those inline pieces and
// forbids every connection.
//
//   node make_page.js OUT.html VERSION TEMPLATE STYLE WORKER GLUE WASM SCRIPT...

const crypto = require('crypto');
const fs = require('fs');
const vm = require('vm');
const zlib = require('zlib');

const [out, version, templatePath, stylePath, workerPath, gluePath, wasmPath, ...scriptPaths] =
    process.argv.slice(2);
if (scriptPaths.length === 0) {
  console.error('usage: node make_page.js OUT.html VERSION TEMPLATE STYLE WORKER GLUE WASM SCRIPT...');
  process.exit(2);
}
const read = (path) => fs.readFileSync(path, 'utf8');

// Nothing inline may end its own element early.
function inline(text, what) {
  if (/<\/(script|style)/i.test(text) || text.includes('<!--')) {
    console.error(`make_page.js: ${what} holds text that would end its element in the page`);
    process.exit(1);
  }
  return text;
}

// A script that does not even parse fails the build, not the page.
function parsed(text, what) {
  try {
    new vm.Script(text, { filename: what });
  } catch (error) {
    console.error(`make_page.js: ${what}: ${error.message}`);
    process.exit(1);
  }
  return text;
}

const hashOf = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

const style = inline(read(stylePath), stylePath);
const script = parsed(inline(scriptPaths.map(read).join('\n'), 'the page script'), 'the page script');
const worker = parsed(inline([
  read(gluePath),
  `const coreWasmGzipBase64 = "${zlib.gzipSync(fs.readFileSync(wasmPath), { level: 9 }).toString('base64')}";`,
  read(workerPath),
].join('\n'), 'the worker'), 'the worker');

const policy = [
  "default-src 'none'",
  `script-src ${hashOf(script)} 'wasm-unsafe-eval'`,
  `style-src ${hashOf(style)}`,
  'worker-src blob:',
  'img-src data: blob:',
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const pieces = {
  '@POLICY@': policy,
  '@VERSION@': version,
  '@STYLE@': style,
  '@SCRIPT@': script,
  '@WORKER@': worker,
};
let page = read(templatePath);
for (const [mark, text] of Object.entries(pieces)) {
  if (page.split(mark).length !== 2) {
    console.error(`make_page.js: ${templatePath} must hold ${mark} once`);
    process.exit(1);
  }
  page = page.split(mark).join(text);
}
fs.writeFileSync(out, page);
