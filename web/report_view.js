'use strict';
// Draws the JSON report of kestrel-inspect for one D88 file: a line for the
// file as a whole, then a table of its images with what the tool says of
// each. Every word and figure is the tool's; nothing is worked out here.

function reportView(document_) {
  const view = element('div', { class: 'report' });
  for (const file of document_.files || []) {
    if (file.error) {
      view.append(element('p', { class: 'failure' }, `kestrel-inspect could not read it whole: ${file.error}`));
    }
    if (file.d88 === false) {
      view.append(element('p', { class: 'failure', 'data-not-d88': '' },
        `${file.path}: not a D88 file${file.not_d88_reason ? ` (${file.not_d88_reason})` : ''}`));
    }
    for (const finding of file.findings || []) {
      view.append(element('p', {}, finding.text));
    }
    if ((file.images || []).length > 0) {
      view.append(imagesTable(file));
    }
  }
  return view;
}

function lines(texts) {
  const cell = element('td');
  texts.forEach((text, i) => {
    if (i > 0) {
      cell.append(element('br'));
    }
    cell.append(text);
  });
  return cell;
}

function sectorName(sector) {
  return `track ${sector.track} C${sector.c} H${sector.h} R${sector.r} N${sector.n}: ${sector.flags}`;
}

function imagesTable(file) {
  const head = ['Image', 'Name', 'Disk', 'CRC-32', 'SHA-1', 'Verdict', 'Findings', 'Flagged sectors'];
  const table = element('table', {},
    element('caption', {}, `Images: ${file.image_count}`),
    element('thead', {}, element('tr', {}, ...head.map((text) => element('th', { scope: 'col' }, text)))));
  const body = element('tbody');
  for (const image of file.images) {
    const sums = image.checksums || {};
    const scope = sums.scope && sums.scope !== 'image' ? ` (${sums.scope})` : '';
    const name = image.name !== null && image.name !== undefined ? image.name : `(bytes ${image.name_hex})`;
    const flagged = (image.flagged_sectors || []).map(sectorName);
    const touched = (image.flagged_files || []).length > 0 ? [`touching ${image.flagged_files.join(', ')}`] : [];
    body.append(element('tr', { 'data-image': String(image.index) },
      element('td', { class: 'number' }, String(image.index)),
      element('td', { class: 'mono disk-name' }, name),
      element('td', {}, image.disk === null || image.disk === undefined ? '' : image.disk),
      element('td', { class: 'mono' }, (sums.crc32 || '') + scope),
      element('td', { class: 'mono sha1' }, sums.sha1 || ''),
      element('td', {}, image.verdict || ''),
      lines((image.findings || []).map((finding) => finding.text)),
      lines([...flagged, ...touched])));
  }
  table.append(body);
  return element('div', { class: 'table-wrap' }, table);
}
