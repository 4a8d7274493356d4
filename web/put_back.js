'use strict';
// Put back: MUS files chosen on a D88 file's results go back onto its
// first data or user disk through kestrel-store, whose rules, refusals and
// messages are all its own; the page offers the D88 file it writes.

let putBackCount = 0;

// The name of the new D88 file: the chosen one's, with "-new" before its
// extension.
function storedD88Name(name) {
  const dot = name.lastIndexOf('.');
  return (dot > 0 ? name.substring(0, dot) : name) + '-new.d88';
}

async function storeFiles(d88, chosen, result) {
  result.setAttribute('data-state', 'working');
  result.replaceChildren(element('p', {}, 'kestrel-store is writing the new D88 file\u2026'));
  const mus = await Promise.all(chosen.map(async (file) => ({
    path: '/work/mus/' + storedName(file.name), bytes: new Uint8Array(await file.arrayBuffer()) })));
  const newName = storedD88Name(d88.name);
  let answer;
  try {
    answer = await runTool({
      tool: 'kestrel-store', args: ['-o', 'out/' + newName, '--', d88.argument, 'mus'], cwd: '/work',
      files: [d88.input, ...mus], folders: ['/work/mus', '/work/out'], collect: '/work/out',
    });
  } catch (error) {
    result.replaceChildren(element('p', { class: 'failure' }, `kestrel-store could not run: ${error.message || error}`));
    result.setAttribute('data-state', 'failed');
    return;
  }
  result.replaceChildren(messagesBlock(answer, shiftJis), statusLine('kestrel-store', answer));
  const written = answer.files.find((file) => file.path === newName);
  if (written) {
    result.append(element('p', {}, element('a', {
      download: newName, 'data-stored': '', href: downloadUrl(new Blob([written.bytes])) },
    `Download ${newName} (${formatSize(written.bytes.length)} bytes)`)));
  }
  result.setAttribute('data-state', answer.status === 0 && written ? 'done' : 'failed');
}

// The put-back controls for one D88 file: d88 = { name, argument, input }.
function putBackBlock(d88) {
  const id = `mus-input-${++putBackCount}`;
  const result = element('div', { class: 'put-back-result', 'data-put-back': '' });
  const musInput = element('input', { type: 'file', id, 'data-input': 'mus', multiple: '' });
  musInput.addEventListener('change', () => {
    const chosen = Array.from(musInput.files);
    musInput.value = '';
    if (chosen.length > 0) {
      storeFiles(d88, chosen, result);
    }
  });
  return element('div', { class: 'put-back' },
    element('h4', {}, 'Put MUS files back (kestrel-store)'),
    element('label', { for: id }, 'MUS files to put back onto its first data or user disk (MUS01P \u2026 MUS11F):'),
    element('br'), musInput, result);
}
