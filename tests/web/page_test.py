"""The page in a real headless Chromium, against the native tools.

    python3 page_test.py --page kestrel-web.html --tools NATIVE-BUILD
        --fixtures FOLDER --browser EXECUTABLE --origin file|http
        [--screenshot OUT.png] [--case NAME]...

Each case chooses files through the page's file input, waits until every
file's results are in, and compares what the page shows and offers for
download with what the native kestrel-extract and kestrel-inspect write and
print on the same files: every file's bytes, the zip's contents, the
messages and the report. The page is loaded from file:// or from
`python3 -m http.server` on 127.0.0.1; after it has loaded it must make no
request and log no error. Prints one line per case and a closing
'N passed, N failed'.
"""

import argparse
import base64
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

# Generous: CI machines are shared and slow; nothing here is timed.
RESULT_TIMEOUT = 240.0

# Keeps every Blob the page makes a URL of, so that the test can read a
# download's bytes as the page made them (the page's policy forbids fetching
# even blob: URLs).
BLOB_RECORDER = """
(() => {
  const made = new Map();
  const original = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (object) => { const url = original(object); made.set(url, object); return url; };
  Object.defineProperty(window, '__kestrelTestBlobs', { value: made });
})();
"""

COLLECT = """
(async () => {
  const blobs = window.__kestrelTestBlobs;
  const base64 = async (url) => {
    const blob = blobs.get(url);
    if (!blob) return null;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const textOf = (scope, selector) => { const e = scope.querySelector(selector); return e ? e.textContent : null; };
  const sections = [];
  for (const section of document.querySelectorAll('[data-d88]')) {
    const links = [];
    for (const a of section.querySelectorAll('a[download]')) {
      const row = a.closest('tr');
      links.push({ download: a.getAttribute('download'), href: a.href, text: a.textContent,
        crc: row ? row.cells[2].textContent : null, bytes: await base64(a.href) });
    }
    const messages = section.querySelector('[data-messages]');
    sections.push({ name: section.getAttribute('data-d88'), state: section.getAttribute('data-state'),
      messages: messages !== null,
      stdout: messages ? textOf(messages, '[data-stream="stdout"]') || '' : null,
      stderr: messages ? textOf(messages, '[data-stream="stderr"]') || '' : null,
      report: textOf(section, 'script[type="application/json"][data-report]'),
      notD88: section.querySelector('[data-not-d88]') ? section.querySelector('[data-not-d88]').textContent : null,
      links });
  }
  const zip = document.querySelector('a[download$=".zip"]');
  const zipRun = document.querySelector('[data-zip-run] [data-messages]');
  return { sections,
    zipRun: zipRun ? { stdout: textOf(zipRun, '[data-stream="stdout"]') || '',
                       stderr: textOf(zipRun, '[data-stream="stderr"]') || '' } : null,
    zip: zip ? { download: zip.getAttribute('download'), href: zip.href, bytes: await base64(zip.href) } : null };
})()
"""

FINISHED = """
(() => {
  const results = document.getElementById('results');
  const sections = document.querySelectorAll('[data-d88]');
  return results.getAttribute('data-choice') === 'done' && sections.length === %d
    && Array.from(sections).every((s) => ['done', 'failed'].includes(s.getAttribute('data-state')));
})()
"""


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def decode_sjis(data):
    return data.decode("shift_jis", errors="replace")


class NativeTools:
    def __init__(self, build):
        self.extract = os.path.abspath(os.path.join(build, "extract", "kestrel-extract"))
        self.inspect = os.path.abspath(os.path.join(build, "inspect", "kestrel-inspect"))
        self.store = os.path.abspath(os.path.join(build, "store", "kestrel-store"))

    @staticmethod
    def run(argv, inputs, collect="out", folders=()):
        """Runs argv in a fresh folder holding copies of `inputs` (paths, or
        pairs of the name to give it there and its path); returns the
        status, both streams and every file written in its folder
        `collect`."""
        folder = tempfile.mkdtemp(prefix="kestrel-web-native-")
        try:
            for made in folders:
                os.makedirs(os.path.join(folder, made), exist_ok=True)
            for given in inputs:
                name, path = given if isinstance(given, tuple) else (os.path.basename(given), given)
                os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                shutil.copyfile(path, os.path.join(folder, name))
            started = time.monotonic()
            done = subprocess.run(argv, cwd=folder, capture_output=True, timeout=300)
            seconds = time.monotonic() - started
            files = {}
            written = os.path.join(folder, collect)
            for root, _, found in os.walk(written):
                for name in found:
                    with open(os.path.join(root, name), "rb") as f:
                        files[os.path.relpath(os.path.join(root, name), written)] = f.read()
            return {"status": done.returncode, "stdout": done.stdout, "stderr": done.stderr, "files": files,
                    "seconds": seconds}
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def extract_all(self, inputs):
        """kestrel-extract -C out on the files, as the page runs it."""
        names = [given[0] if isinstance(given, tuple) else os.path.basename(given) for given in inputs]
        return self.run([self.extract, "-C", "out", "--"] + names, inputs)

    def extract_one(self, path):
        return self.extract_all([path])

    def inspect_one(self, path):
        return self.run([self.inspect, "--json", "--", os.path.basename(path)], [path])


class PageSession:
    def __init__(self, options):
        self.options = options
        self.browser = cdp.Browser(options.browser)
        self.page = cdp.Page(self.browser)
        self.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": BLOB_RECORDER})
        self.server = None
        if options.origin == "http":
            self.server = subprocess.Popen(
                [sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                 "--directory", os.path.dirname(os.path.abspath(options.page))],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            line = self.server.stdout.readline()
            match = re.search(r"port (\d+)", line)
            if not match:
                raise Failure(f"python3 -m http.server did not say its port: {line!r}")
            self.url = f"http://127.0.0.1:{match.group(1)}/{os.path.basename(options.page)}"
        else:
            self.url = "file://" + os.path.abspath(options.page)

    def load(self):
        self.page.navigate(self.url)
        self.loaded_at = self.browser.event_count()

    def choose(self, paths, input_selector='input[type=file][data-input="d88"]'):
        mark = self.browser.event_count()
        started = time.monotonic()
        self.page.set_files(input_selector, paths)
        try:
            self.page.wait_for(FINISHED % len(paths), RESULT_TIMEOUT)
        except cdp.BrowserError:
            # What the page shows and what its console says, to tell why.
            shown = self.page.evaluate("document.getElementById('results').innerText")
            console = [e["params"]["entry"]["text"] for e in self.page.events("Log.entryAdded", mark, True)]
            console += [e["params"]["exceptionDetails"].get("exception", {}).get("description", "")
                        for e in self.page.events("Runtime.exceptionThrown", mark, True)]
            raise Failure(f"the results of {len(paths)} files were not all in after {RESULT_TIMEOUT} s; "
                          f"the page shows {shown[-1500:]!r}; its console: {console[:5]}")
        seconds = time.monotonic() - started
        return self.page.evaluate(COLLECT), seconds, mark

    def quiet_since(self, mark):
        """No request and no error since the event index `mark`."""
        # A blob: URL is the page's own memory (its worker's code), not a
        # connection.
        requests = [e["params"]["request"]["url"] for e in self.page.events("Network.requestWillBeSent", mark, workers_too=True)
                    if not e["params"]["request"]["url"].startswith("blob:")]
        check(not requests, f"the page made requests after it loaded: {requests[:5]}")
        errors = [e["params"]["entry"]["text"] for e in self.page.events("Log.entryAdded", mark, workers_too=True)
                  if e["params"]["entry"]["level"] == "error"]
        errors += [e["params"]["exceptionDetails"].get("text", "") for e in self.page.events("Runtime.exceptionThrown", mark, workers_too=True)]
        errors += [" ".join(str(a.get("value", "")) for a in e["params"]["args"])
                   for e in self.page.events("Runtime.consoleAPICalled", mark, workers_too=True) if e["params"]["type"] == "error"]
        check(not errors, f"errors in the browser console: {errors[:5]}")

    def close(self):
        self.browser.close()
        if self.server:
            self.server.terminate()
            self.server.wait(timeout=10)


def first_difference(a, b, where="report"):
    """Where two JSON values first differ, for the failure message."""
    if type(a) is not type(b):
        return f"{where}: {a!r} against {b!r}"
    if isinstance(a, dict):
        for key in sorted(set(a) | set(b)):
            if key not in a or key not in b:
                return f"{where}.{key}: only on one side"
            if a[key] != b[key]:
                return first_difference(a[key], b[key], f"{where}.{key}")
    if isinstance(a, list):
        if len(a) != len(b):
            return f"{where}: {len(a)} items against {len(b)}"
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                return first_difference(x, y, f"{where}[{i}]")
    return f"{where}: {a!r} against {b!r}"


def compare_section(section, path, native, expect_state=None):
    name = os.path.basename(path)
    cut = native.extract_one(path)
    report = native.inspect_one(path)
    where = f"{name}:"
    want_state = expect_state or ("done" if cut["status"] == 0 and report["status"] == 0 else "failed")
    check(section["state"] == want_state, f"{where} data-state {section['state']}, expected {want_state}")
    check(section["messages"], f"{where} no [data-messages]")
    check(section["stdout"] == decode_sjis(cut["stdout"]),
          f"{where} standard output {section['stdout']!r}, native {decode_sjis(cut['stdout'])!r}")
    check(section["stderr"] == decode_sjis(cut["stderr"]),
          f"{where} standard error {section['stderr']!r}, native {decode_sjis(cut['stderr'])!r}")
    check(section["report"] is not None, f"{where} no report JSON")
    page_report = json.loads(section["report"])
    native_report = json.loads(report["stdout"])
    check(page_report == native_report, f"{where} the report differs from kestrel-inspect --json's: "
          f"{first_difference(page_report, native_report)}")
    if native_report["files"][0].get("d88") is False:
        check(section["notD88"] is not None and "not a D88 file" in section["notD88"],
              f"{where} the page does not say that it is not a D88 file")
    links = {link["download"]: link for link in section["links"]}
    check(len(links) == len(section["links"]), f"{where} two links download under one name")
    check(sorted(links) == sorted(cut["files"]),
          f"{where} downloads {sorted(links)}, native files {sorted(cut['files'])}")
    for file_name, data in cut["files"].items():
        link = links[file_name]
        check(link["href"].startswith("blob:"), f"{where} {file_name} links to {link['href']}")
        check(link["bytes"] is not None, f"{where} {file_name}: its blob: URL was not made by the page")
        check(base64.b64decode(link["bytes"]) == data, f"{where} {file_name}: the bytes differ from the native tool's")
        check(link["crc"] == f"{zlib.crc32(data):08x}", f"{where} {file_name}: CRC-32 shown {link['crc']}")
    return cut


def check_zip(result, expected_files, zip_name):
    zip_link = result["zip"]
    if not expected_files:
        check(zip_link is None, "a zip is offered with nothing in it")
        return
    check(zip_link is not None, "no zip download")
    check(zip_link["download"] == zip_name, f"the zip is named {zip_link['download']}, expected {zip_name}")
    check(zip_link["href"].startswith("blob:") and zip_link["bytes"] is not None, "the zip is not a blob the page made")
    archive = zipfile.ZipFile(io.BytesIO(base64.b64decode(zip_link["bytes"])))
    check(archive.testzip() is None, "a file in the zip fails its CRC")
    names = sorted(archive.namelist())
    check(names == sorted(expected_files), f"the zip holds {names}, expected {sorted(expected_files)}")
    for name, data in expected_files.items():
        check(archive.read(name) == data, f"zip member {name} differs from the native tool's file")


# ---- the cases ----

def case_sample_set(session, options, native):
    path = os.path.join(options.fixtures, "kestrel-sample.d88")
    result, _, mark = session.choose([path])
    check(len(result["sections"]) == 1, "one file chosen, not one result")
    cut = compare_section(result["sections"][0], path, native, expect_state="done")
    check(len(cut["files"]) == 44, f"the sample set gives {len(cut['files'])} files")
    check_zip(result, cut["files"], "kestrel-sample.zip")
    session.quiet_since(mark)
    if options.screenshot:
        session.page.send("Emulation.setDeviceMetricsOverride",
                          {"width": 1000, "height": 1300, "deviceScaleFactor": 1, "mobile": False})
        try:
            shot = session.page.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False})
        finally:
            session.page.send("Emulation.clearDeviceMetricsOverride")
        with open(options.screenshot, "wb") as f:
            f.write(base64.b64decode(shot["data"]))


def case_several_files(session, options, native):
    names = ["kestrel-sample-master.d88", "kestrel-sample-data.d88", "notes.txt", "flagged.d88"]
    paths = [os.path.join(options.fixtures, n) for n in names]
    result, _, mark = session.choose(paths)
    check([s["name"] for s in result["sections"]] == names, f"results in the wrong order: {result['sections']}")
    for section, path in zip(result["sections"], paths):
        compare_section(section, path, native)
    # The zip holds what kestrel-extract -C lays out from all of them, and
    # that run's messages are beside it.
    laid_out = native.extract_all(paths)
    check_zip(result, laid_out["files"], "kestrel-files.zip")
    check(result["zipRun"] is not None, "no messages of the run that laid out the zip")
    check(result["zipRun"]["stdout"] == decode_sjis(laid_out["stdout"])
          and result["zipRun"]["stderr"] == decode_sjis(laid_out["stderr"]),
          f"the zip's run said {result['zipRun']}, native {decode_sjis(laid_out['stdout'])!r} "
          f"{decode_sjis(laid_out['stderr'])!r}")
    session.quiet_since(mark)


def case_same_name_twice(session, options, native):
    # Two files of one name from two folders: the page gives the second to
    # the tools in a folder of its own, as 2/NAME, and the zip holds what
    # kestrel-extract -C makes of two files for one folder.
    name = "kestrel-sample-data.d88"
    other = tempfile.mkdtemp(prefix="kestrel-web-other-")
    try:
        first = os.path.join(options.fixtures, name)
        second = os.path.join(other, name)
        shutil.copyfile(os.path.join(options.fixtures, "kestrel-sample-master.d88"), second)
        result, _, mark = session.choose([first, second])
        check([s["name"] for s in result["sections"]] == [name, name], "not one result for each file")
        compare_section(result["sections"][0], first, native)
        check(result["sections"][1]["state"] == "done", "the second file of the same name failed")
        check_zip(result, native.extract_all([(name, first), ("2/" + name, second)])["files"], "kestrel-files.zip")
        session.quiet_since(mark)
    finally:
        shutil.rmtree(other, ignore_errors=True)


STORED = """
(async () => {
  const result = document.querySelector('[data-d88] [data-put-back]');
  const state = result ? result.getAttribute('data-state') : null;
  if (!['done', 'failed'].includes(state)) return null;
  const link = result.querySelector('a[data-stored][download$=".d88"]');
  let bytes = null;
  if (link) {
    const blob = window.__kestrelTestBlobs.get(link.href);
    const data = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    bytes = btoa(text);
  }
  const stream = (name) => { const e = result.querySelector(`[data-stream="${name}"]`); return e ? e.textContent : ''; };
  return { state, stdout: stream('stdout'), stderr: stream('stderr'),
           download: link ? link.getAttribute('download') : null, bytes };
})()
"""


def put_back(session, native, d88, mus_files, expect_state):
    """Chooses d88, then the MUS files on its results; compares what the
    page stores with what kestrel-store writes and says on the same files."""
    result, _, mark = session.choose([d88])
    folder = tempfile.mkdtemp(prefix="kestrel-web-mus-")
    try:
        paths = []
        for name, data in mus_files.items():
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        session.page.set_files('[data-d88] input[type=file][data-input="mus"]', paths)
        stored = session.page.wait_for(STORED, RESULT_TIMEOUT)
        name = os.path.basename(d88)
        new_name = os.path.splitext(name)[0] + "-new.d88"
        inputs = [d88] + [("mus/" + os.path.basename(p), p) for p in paths]
        native_run = native.run([native.store, "-o", "out/" + new_name, "--", name, "mus"], inputs, folders=["out"])
        check(stored["state"] == expect_state, f"put back: data-state {stored['state']}, expected {expect_state}")
        check(stored["stdout"] == decode_sjis(native_run["stdout"]),
              f"put back: standard output {stored['stdout']!r}, native {decode_sjis(native_run['stdout'])!r}")
        check(stored["stderr"] == decode_sjis(native_run["stderr"]),
              f"put back: standard error {stored['stderr']!r}, native {decode_sjis(native_run['stderr'])!r}")
        if expect_state == "done":
            check(stored["download"] == new_name, f"put back: the new file is offered as {stored['download']}")
            data = base64.b64decode(stored["bytes"])
            check(data == native_run["files"][new_name], "put back: the new D88 file differs from kestrel-store's")
        else:
            check(stored["download"] is None, "put back: a refused store still offers a file")
        session.quiet_since(mark)
        return stored
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_put_back(session, options, native):
    d88 = os.path.join(options.fixtures, "kestrel-sample-data.d88")
    songs = {"MUS01P": bytes(range(256)) * 2, "MUS02P": b"a new song\n" * 40, "MUS05F": bytes(1000)}
    stored = put_back(session, native, d88, songs, "done")
    # The round trip: what kestrel-extract cuts from the new file holds the
    # songs put back.
    folder = tempfile.mkdtemp(prefix="kestrel-web-round-")
    try:
        path = os.path.join(folder, "round.d88")
        with open(path, "wb") as f:
            f.write(base64.b64decode(stored["bytes"]))
        cut = native.extract_one(path)["files"]
        for name, data in songs.items():
            check(cut.get(name) == data, f"put back: {name} cut from the new file is not the one put back")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    # Too large for its region: kestrel-store's refusal, and no file.
    put_back(session, native, d88, {"MUS01P": bytes(8000)}, "failed")


def case_bad_input(session, options, native):
    names = ["empty.d88", "random.bin", "notes.txt", "seventy.d88", "truncated.d88", "missing-region.d88",
             "kestrel-sample-data.d88"]
    paths = [os.path.join(options.fixtures, n) for n in names]
    result, _, mark = session.choose(paths)
    for section, path in zip(result["sections"], paths):
        compare_section(section, path, native)
    check(result["sections"][-1]["state"] == "done", "the good file after the bad ones did not work")
    session.quiet_since(mark)


def case_same_file_again(session, options, native):
    path = os.path.join(options.fixtures, "kestrel-sample-data.d88")
    for _ in range(2):
        result, _, mark = session.choose([path])
        check(len(result["sections"]) == 1, "choosing the same file again did not give its result")
        compare_section(result["sections"][0], path, native, expect_state="done")
    session.quiet_since(mark)


def case_masters64(session, options, native):
    path = os.path.join(options.fixtures, "masters64.d88")
    result, seconds, mark = session.choose([path])
    cut = compare_section(result["sections"][0], path, native, expect_state="done")
    check_zip(result, cut["files"], "masters64.zip")
    session.quiet_since(mark)
    inspect_seconds = min(native.inspect_one(path)["seconds"] for _ in range(3))
    extract_seconds = min(native.extract_one(path)["seconds"] for _ in range(3))
    native_seconds = inspect_seconds + extract_seconds
    print(f"  bench: masters64.d88 ({os.path.getsize(path)} bytes) chosen to results shown in the page: "
          f"{seconds * 1000:.0f} ms; native kestrel-inspect + kestrel-extract: {native_seconds * 1000:.0f} ms "
          f"({seconds / native_seconds:.1f}x)")


def case_page_itself(session, options, native):
    policy = session.page.evaluate(
        "document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').getAttribute('content')")
    check("connect-src 'none'" in policy and "default-src 'none'" in policy, f"the page's policy: {policy}")
    check(session.page.evaluate("document.querySelectorAll('input[type=file][data-input=\"d88\"]').length") >= 1,
          "no D88 file input")
    # The keyboard alone reaches the file input: it is the first stop of Tab.
    session.page.send("Page.bringToFront")
    for kind in ("rawKeyDown", "keyUp"):
        session.page.send("Input.dispatchKeyEvent", {"type": kind, "key": "Tab", "code": "Tab",
                                                     "windowsVirtualKeyCode": 9})
    focused = session.page.evaluate("document.activeElement.matches('input[type=file][data-input=\"d88\"]')")
    check(focused, "Tab does not reach the D88 file input first")
    labelled = session.page.evaluate("document.querySelector('input[data-input=\"d88\"]').labels.length")
    check(labelled == 1, "the D88 file input has no label")
    size = os.path.getsize(options.page)
    check(size <= 512 * 1024, f"the page is {size} bytes, more than 512 KiB")
    print(f"  page: {size} bytes")
    # 360 px wide: nothing wider than the window once a result is shown.
    session.page.send("Emulation.setDeviceMetricsOverride",
                      {"width": 360, "height": 740, "deviceScaleFactor": 1, "mobile": True})
    try:
        result, _, _ = session.choose([os.path.join(options.fixtures, "flagged.d88")])
        width = session.page.evaluate("document.documentElement.scrollWidth")
        check(width <= 360, f"at 360 px the page is {width} px wide")
    finally:
        session.page.send("Emulation.clearDeviceMetricsOverride")


CASES = {
    "page-itself": case_page_itself,
    "sample-set": case_sample_set,
    "several-files": case_several_files,
    "bad-input": case_bad_input,
    "same-file-again": case_same_file_again,
    "put-back": case_put_back,
    "same-name-twice": case_same_name_twice,
    "masters64": case_masters64,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--tools", required=True, help="the native build folder")
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--browser", required=True)
    parser.add_argument("--origin", choices=["file", "http"], default="file")
    parser.add_argument("--screenshot")
    parser.add_argument("--case", action="append", choices=sorted(CASES))
    options = parser.parse_args()
    native = NativeTools(options.tools)
    passed = failed = 0
    session = PageSession(options)
    try:
        for name in options.case or list(CASES):
            started = time.monotonic()
            try:
                session.load()
                session.quiet_since(session.loaded_at)
                CASES[name](session, options, native)
                passed += 1
                print(f"ok {name} ({options.origin}, {time.monotonic() - started:.1f} s)", flush=True)
            except (Failure, cdp.BrowserError) as failure:
                failed += 1
                print(f"FAILED {name} ({options.origin}): {failure}", flush=True)
            except Exception:  # a fault of the test itself: say where
                failed += 1
                print(f"FAILED {name} ({options.origin}):", flush=True)
                traceback.print_exc()
    finally:
        session.close()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
