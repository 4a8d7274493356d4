'use strict';
// The page's own code: reads the chosen D88 files, has the workers run the
// command-line tools on them, and shows what the tools return: their
// messages, the report and the files cut, each with a download. What a D88
// file or a disk of the set is, is the tools' business alone.

const shiftJis = new TextDecoder('shift_jis');
const utf8 = new TextDecoder('utf-8');

// ---- the workers ----

// Two workers, so that kestrel-inspect and kestrel-extract on one file run
// side by side; each run goes to the worker with fewer runs waiting.
const workerSource = URL.createObjectURL(new Blob(
  [document.getElementById('kestrel-worker').textContent], { type: 'text/javascript' }));
const pending = new Map();
let nextRequest = 1;
let workerFailure = null;

function startWorker() {
  const worker = new Worker(workerSource);
  const started = { worker, waiting: 0 };
  worker.onmessage = (event) => {
    const { id, answer } = event.data;
    const waiting = pending.get(id);
    pending.delete(id);
    started.waiting -= 1;
    if (waiting) {
      waiting.resolve(answer);
    }
  };
  // A worker that fails (or never starts) is said on the page, and every
  // run waiting for one ends as failed.
  worker.onerror = (event) => {
    event.preventDefault();
    const reason = `the page's worker failed: ${event.message || 'it could not start'}`;
    workerFailure = reason;
    document.getElementById('page-error').textContent = `Something went wrong: ${reason}.`;
    for (const waiting of pending.values()) {
      waiting.reject(new Error(reason));
    }
    pending.clear();
  };
  return started;
}

const workers = [startWorker(), startWorker()];

function runTool(request) {
  return new Promise((resolve, reject) => {
    if (workerFailure !== null) {
      reject(new Error(workerFailure));
      return;
    }
    const id = nextRequest++;
    pending.set(id, { resolve, reject });
    const chosen = workers.reduce((best, one) => (one.waiting < best.waiting ? one : best));
    chosen.waiting += 1;
    chosen.worker.postMessage({ id, request });
  });
}

// ---- small helpers for the page's elements ----

function element(tag, attributes = {}, ...children) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value !== null && value !== undefined) {
      made.setAttribute(name, value);
    }
  }
  for (const child of children) {
    made.append(child);
  }
  return made;
}

const busyLine = document.getElementById('busy');
let busyTimer = null;

// Says what is being done once it has taken more than half a second.
function busy(text) {
  clearTimeout(busyTimer);
  busyLine.textContent = '';
  if (text) {
    busyTimer = setTimeout(() => { busyLine.textContent = text; }, 500);
  }
}

// Blob URLs of the results shown; a new choice lets the old ones go.
let shownUrls = [];

function downloadUrl(blob) {
  const url = URL.createObjectURL(blob);
  shownUrls.push(url);
  return url;
}

function formatSize(size) {
  return size.toLocaleString('en-US');
}

// The zip of one D88 file is named after it.
function zipNameOf(name) {
  const dot = name.lastIndexOf('.');
  return (dot > 0 ? name.substring(0, dot) : name) + '.zip';
}

// The name a chosen file is given to the tools under: the browser gives a
// bare file name, but one that is no name in a folder goes as disk.d88.
function storedName(name) {
  return name === '' || name === '.' || name === '..' || name.includes('/') || name.includes('\0')
    ? 'disk.d88' : name;
}

// ---- one D88 file ----

function messagesBlock(answer, decoder) {
  const block = element('div', { 'data-messages': '' });
  const out = decoder.decode(answer.stdout);
  const err = decoder.decode(answer.stderr);
  if (out !== '') {
    block.append(element('pre', { class: 'stdout', 'data-stream': 'stdout' }, out));
  }
  if (err !== '') {
    block.append(element('pre', { class: 'stderr', 'data-stream': 'stderr' }, err));
  }
  if (out === '' && err === '') {
    block.append(element('p', {}, 'No messages.'));
  }
  return block;
}

function filesTable(files) {
  const table = element('table', {},
    element('caption', {}, `Files cut: ${files.length}`),
    element('thead', {}, element('tr', {},
      element('th', { scope: 'col' }, 'File'),
      element('th', { scope: 'col' }, 'Size (bytes)'),
      element('th', { scope: 'col' }, 'CRC-32'))));
  const body = element('tbody');
  for (const file of files) {
    const link = element('a', { download: file.path.split('/').pop(), href: downloadUrl(new Blob([file.bytes])) },
      file.path);
    body.append(element('tr', {},
      element('td', { class: 'mono' }, link),
      element('td', { class: 'number' }, formatSize(file.bytes.length)),
      element('td', { class: 'mono' }, crc32Hex(file.bytes))));
  }
  table.append(body);
  return element('div', { class: 'table-wrap' }, table);
}

function statusLine(tool, answer) {
  if (answer.status === null) {
    return element('p', { class: 'failure' }, `${tool} could not finish: ${answer.failure}`);
  }
  return element('p', {}, `${tool} ended with exit status ${answer.status}.`);
}

// Where each chosen file goes in the tools' file system, and the name the
// tools are given: its own name, in a folder of its own only when two
// chosen files have the same name.
function placeFiles(files) {
  const taken = new Set();
  return files.map((file, i) => {
    const name = storedName(file.name);
    const argument = taken.has(name) ? `${i + 1}/${name}` : name;
    taken.add(name);
    return { file, argument, path: '/work/' + argument };
  });
}

async function readPlaced(placed) {
  return { path: placed.path, bytes: new Uint8Array(await placed.file.arrayBuffer()) };
}

// The tools run in /work, where the chosen files are; kestrel-extract
// writes into out there (-C out), as the tests run it natively.
async function showFile(placed, section) {
  const heading = section.querySelector('h3 .state');
  const file = placed.file;
  const name = placed.argument;
  busy(`Reading ${file.name}\u2026`);
  const input = [await readPlaced(placed)];

  busy(`kestrel-inspect and kestrel-extract are reading ${file.name}\u2026`);
  const [report, cut] = await Promise.all([
    runTool({ tool: 'kestrel-inspect', args: ['--json', '--', name], cwd: '/work', files: input, collect: '/work/out' }),
    runTool({ tool: 'kestrel-extract', args: ['-C', 'out', '--', name], cwd: '/work', files: input, collect: '/work/out' }),
  ]);

  // What kestrel-inspect reports of its images first, then what
  // kestrel-extract cut and said.
  section.append(element('h4', {}, 'What is in it (kestrel-inspect)'));
  const reportText = utf8.decode(report.stdout);
  let parsed = null;
  try {
    parsed = JSON.parse(reportText);
  } catch (error) {
    parsed = null;
  }
  if (parsed !== null) {
    section.append(reportView(parsed));
  }
  // The report as the tool wrote it, for scripts.
  const json = element('script', { type: 'application/json', 'data-report': '' });
  json.textContent = reportText;
  section.append(json);
  if (report.stderr.length > 0) {
    section.append(element('pre', { class: 'stderr' }, utf8.decode(report.stderr)));
  }
  if (report.status !== 0) {
    section.append(statusLine('kestrel-inspect', report));
  }

  section.append(element('h4', {}, 'What kestrel-extract cut'));
  if (cut.files.length > 0) {
    section.append(filesTable(cut.files));
  }
  section.append(messagesBlock(cut, shiftJis), statusLine('kestrel-extract', cut));

  // Put back, on a file with a data or user disk.
  const images = parsed === null ? [] : parsed.files.flatMap((one) => one.images || []);
  if (images.some((image) => image.disk === 'data' || image.disk === 'user')) {
    section.append(putBackBlock({ name: file.name, argument: name, input: input[0] }));
  }

  const done = cut.status === 0 && report.status === 0;
  heading.textContent = done ? ' \u2014 done' : ' \u2014 failed';
  section.setAttribute('data-state', done ? 'done' : 'failed');
  return cut.files;
}

// ---- a choice of files ----

const results = document.getElementById('results');
const zipLine = document.getElementById('zip-line');
let choosing = Promise.resolve();

async function showChoice(files) {
  for (const url of shownUrls) {
    URL.revokeObjectURL(url);
  }
  shownUrls = [];
  results.replaceChildren();
  results.setAttribute('data-choice', 'working');
  zipLine.hidden = true;
  zipLine.replaceChildren();
  if (files.length === 0) {
    results.setAttribute('data-choice', 'done');
    return;
  }
  results.append(element('h2', {}, files.length === 1 ? 'Result' : `Results for ${files.length} files`));
  const sections = files.map((file) => {
    const section = element('section', { class: 'result', 'data-d88': file.name, 'data-state': 'working',
      'aria-label': `Results for ${file.name}` },
    element('h3', {}, file.name, element('span', { class: 'state' }, ' \u2014 waiting')));
    results.append(section);
    return section;
  });
  const placed = placeFiles(files);
  let zipEntries = [];
  for (let i = 0; i < files.length; ++i) {
    const section = sections[i];
    section.querySelector('h3 .state').textContent = ' \u2014 working';
    try {
      const cut = await showFile(placed[i], section);
      if (files.length === 1) {
        zipEntries = cut;
      }
    } catch (error) {
      section.append(element('p', { class: 'failure' }, `This file could not be worked on: ${error.message || error}`));
      section.querySelector('h3 .state').textContent = ' \u2014 failed';
      section.setAttribute('data-state', 'failed');
    }
  }
  // The zip of several files is what kestrel-extract -C lays out when given
  // them all at once: a folder for each, named as the tool names it.
  if (files.length > 1) {
    busy('kestrel-extract is laying out the files of all of them for the zip\u2026');
    try {
      const all = await runTool({
        tool: 'kestrel-extract', args: ['-C', 'out', '--', ...placed.map((p) => p.argument)], cwd: '/work',
        files: await Promise.all(placed.map(readPlaced)), collect: '/work/out',
      });
      zipEntries = all.files;
      zipLine.append(element('details', { class: 'zip-run', 'data-zip-run': '' },
        element('summary', {}, `Messages of kestrel-extract -C on all ${files.length} files, which laid out the zip`),
        messagesBlock(all, shiftJis), statusLine('kestrel-extract', all)));
    } catch (error) {
      zipLine.append(element('p', { class: 'failure' }, `The zip could not be made: ${error.message || error}`));
    }
    zipLine.hidden = false;
  }
  busy('');
  if (zipEntries.length > 0) {
    const zipName = files.length === 1 ? zipNameOf(storedName(files[0].name)) : 'kestrel-files.zip';
    zipLine.prepend(element('a', { download: zipName, href: downloadUrl(makeZip(zipEntries, new Date())) },
      `Download all ${zipEntries.length} files (${zipName})`));
    zipLine.hidden = false;
  }
  results.setAttribute('data-choice', 'done');
}

function choose(fileList) {
  const files = Array.from(fileList);
  choosing = choosing.then(() => showChoice(files)).catch((error) => {
    busy('');
    results.append(element('p', { class: 'failure' }, `Something went wrong: ${error.message || error}`));
    results.setAttribute('data-choice', 'done');
  });
}

// ---- choosing and dropping ----

const input = document.querySelector('input[data-input="d88"]');
input.addEventListener('change', () => {
  const files = input.files;
  choose(files);
  // Cleared, so that choosing the same file again is a new choice.
  input.value = '';
});

const drop = document.getElementById('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (event.dataTransfer && event.dataTransfer.files.length > 0) {
    choose(event.dataTransfer.files);
  }
});
// A file dropped beside the area is not opened in place of the page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());
