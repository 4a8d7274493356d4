"""A small driver of a headless Chromium over the DevTools protocol.

The browser is Debian's (chromium-headless-shell or chromium); it speaks
the protocol over a pair of pipes (--remote-debugging-pipe: it reads
commands on its descriptor 3 and writes answers and events on 4, each
message JSON ended by a NUL byte), so no port is opened and nothing beyond
the standard library is needed.
"""

import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


class BrowserError(Exception):
    pass


class Browser:
    def __init__(self, executable, timeout=60.0):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="kestrel-web-profile-")
        commands_read, self._commands = os.pipe()
        self._answers, answers_write = os.pipe()

        def descriptors_3_and_4():
            # Moved out of the way first, so that neither lands on the other.
            high_read = fcntl.fcntl(commands_read, fcntl.F_DUPFD, 10)
            high_write = fcntl.fcntl(answers_write, fcntl.F_DUPFD, 10)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)

        arguments = [
            executable,
            "--headless",
            "--remote-debugging-pipe",
            "--no-sandbox",  # CI runs as root
            "--disable-gpu",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-extensions",
            "--allow-file-access-from-files",
            "--user-data-dir=" + self.profile,
            "--window-size=1100,900",
            "about:blank",
        ]
        self.log = open(os.path.join(self.profile, "browser.log"), "wb")
        self.process = subprocess.Popen(
            arguments, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            close_fds=False, preexec_fn=descriptors_3_and_4)
        os.close(commands_read)
        os.close(answers_write)

        self._next_id = 1
        self._lock = threading.Condition()
        self._answers_by_id = {}
        self.events = []
        self._closed = False
        self._reader = threading.Thread(target=self._read_messages, daemon=True)
        self._reader.start()

    def _read_messages(self):
        pending = b""
        while True:
            chunk = os.read(self._answers, 1 << 20)
            if not chunk:
                break
            pending += chunk
            while b"\0" in pending:
                message, pending = pending.split(b"\0", 1)
                decoded = json.loads(message)
                if decoded.get("method") == "Target.attachedToTarget":
                    self._watch_worker(decoded)
                with self._lock:
                    if "id" in decoded:
                        self._answers_by_id[decoded["id"]] = decoded
                    else:
                        self.events.append(decoded)
                    self._lock.notify_all()
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def _post(self, method, params, session):
        with self._lock:
            message_id = self._next_id
            self._next_id += 1
        message = {"id": message_id, "method": method, "params": params, "sessionId": session}
        os.write(self._commands, json.dumps(message).encode() + b"\0")

    def _watch_worker(self, event):
        # A worker of the page, held at its start (waitForDebuggerOnStart)
        # until its requests, log and exceptions are reported too. Sent from
        # the reading thread, so without waiting for the answers.
        params = event["params"]
        session = params["sessionId"]
        for domain in ("Network", "Log", "Runtime"):
            self._post(domain + ".enable", {}, session)
        if params.get("waitingForDebugger"):
            self._post("Runtime.runIfWaitingForDebugger", {}, session)

    def send(self, method, params=None, session=None, timeout=None):
        with self._lock:
            message_id = self._next_id
            self._next_id += 1
        message = {"id": message_id, "method": method, "params": params or {}}
        if session is not None:
            message["sessionId"] = session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + (timeout or self.timeout)
        with self._lock:
            while message_id not in self._answers_by_id:
                left = deadline - time.monotonic()
                if self._closed:
                    raise BrowserError(f"the browser ended while {method} was pending")
                if left <= 0:
                    raise BrowserError(f"no answer to {method} within {timeout or self.timeout} s")
                self._lock.wait(left)
            answer = self._answers_by_id.pop(message_id)
        if "error" in answer:
            raise BrowserError(f"{method}: {answer['error']}")
        return answer.get("result", {})

    def wait_event(self, method, session=None, timeout=None, since=0):
        """The first event `method` (of `session`) from index `since` on."""
        deadline = time.monotonic() + (timeout or self.timeout)
        with self._lock:
            while True:
                for event in self.events[since:]:
                    if event.get("method") == method and (session is None or event.get("sessionId") == session):
                        return event
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    raise BrowserError(f"no {method} event within {timeout or self.timeout} s")
                self._lock.wait(left)

    def event_count(self):
        with self._lock:
            return len(self.events)

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except BrowserError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._commands)
        self._reader.join(timeout=5)
        os.close(self._answers)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """One tab, attached in flat mode."""

    def __init__(self, browser):
        self.browser = browser
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Network", "Log"):
            self.send(domain + ".enable")
        # The page's workers report as sessions of their own.
        self.send("Target.setAutoAttach", {"autoAttach": True, "waitForDebuggerOnStart": True, "flatten": True})

    def send(self, method, params=None, timeout=None):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def events(self, method, since=0, workers_too=False):
        """Events of this page (and of its workers) from index `since` on."""
        with self.browser._lock:
            return [e for e in self.browser.events[since:]
                    if e.get("method") == method and (workers_too or e.get("sessionId") == self.session)]

    def navigate(self, url, timeout=None):
        mark = self.browser.event_count()
        self.send("Page.navigate", {"url": url})
        self.browser.wait_event("Page.loadEventFired", session=self.session, timeout=timeout, since=mark)

    def evaluate(self, expression, timeout=None):
        """The value of a JavaScript expression (awaited if a promise)."""
        result = self.send("Runtime.evaluate", {
            "expression": expression, "awaitPromise": True, "returnByValue": True}, timeout=timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise BrowserError(f"page script failed: {text}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout, poll=0.1):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError(f"still false after {timeout} s: {expression}")
            time.sleep(poll)

    def set_files(self, selector, paths):
        root = self.send("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        node = self.send("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        if node == 0:
            raise BrowserError(f"no element {selector}")
        self.send("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(p) for p in paths]})
