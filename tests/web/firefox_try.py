"""Tries the page once in Debian's Firefox ESR, by hand (not part of CI).

    python3 firefox_try.py PAGE.html D88FILE [SCREENSHOT.png]

Starts a headless Firefox with its Marionette remote protocol on a port of
its own choosing, loads the page from file://, chooses the D88 file
through the page's file input and prints, for the file, its data-state,
the downloads offered and the messages; then takes a screenshot.
"""

import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class Marionette:
    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.buffer = b""
        self.next_id = 1
        self._read()  # the server's greeting

    def _read(self):
        while b":" not in self.buffer:
            self.buffer += self.socket.recv(65536)
        length, rest = self.buffer.split(b":", 1)
        length = int(length)
        while len(rest) < length:
            rest += self.socket.recv(65536)
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def send(self, command, params=None):
        message = json.dumps([0, self.next_id, command, params or {}]).encode()
        self.next_id += 1
        self.socket.sendall(str(len(message)).encode() + b":" + message)
        _, _, error, result = self._read()
        if error:
            raise RuntimeError(f"{command}: {error}")
        return result


def main():
    page, d88 = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    screenshot = sys.argv[3] if len(sys.argv) > 3 else None
    profile = tempfile.mkdtemp(prefix="kestrel-firefox-")
    with open(os.path.join(profile, "user.js"), "w") as prefs:
        prefs.write('user_pref("marionette.port", 0);\n')
    firefox = subprocess.Popen(["firefox-esr", "--headless", "--marionette", "--no-remote", "-profile", profile],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        port_file = os.path.join(profile, "MarionetteActivePort")
        deadline = time.monotonic() + 60
        while not os.path.exists(port_file) or not open(port_file).read().strip():
            if time.monotonic() > deadline:
                raise RuntimeError("Firefox did not open its Marionette port")
            time.sleep(0.2)
        remote = Marionette(int(open(port_file).read()))
        remote.send("WebDriver:NewSession", {"capabilities": {}})
        remote.send("WebDriver:SetWindowRect", {"width": 1000, "height": 900})
        remote.send("WebDriver:Navigate", {"url": "file://" + page})
        found = remote.send("WebDriver:FindElement", {"using": "css selector",
                                                      "value": 'input[type=file][data-input="d88"]'})
        remote.send("WebDriver:ElementSendKeys", {"id": found["value"][ELEMENT], "text": d88})
        deadline = time.monotonic() + 120
        script = """
          const s = document.querySelector('[data-d88]');
          if (!s || !['done', 'failed'].includes(s.getAttribute('data-state'))) return null;
          const m = s.querySelector('[data-messages]');
          return { name: s.getAttribute('data-d88'), state: s.getAttribute('data-state'),
                   downloads: Array.from(s.querySelectorAll('a[download]'), (a) => a.getAttribute('download') + ' ' + a.href.slice(0, 5)),
                   messages: m ? m.textContent : null,
                   zip: (document.querySelector('a[download$=".zip"]') || {}).download || null };"""
        while True:
            result = remote.send("WebDriver:ExecuteScript", {"script": script, "args": []})["value"]
            if result or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        print(json.dumps(result, ensure_ascii=False, indent=1))
        if screenshot:
            shot = remote.send("WebDriver:TakeScreenshot", {"full": False})["value"]
            with open(screenshot, "wb") as f:
                f.write(base64.b64decode(shot))
        remote.send("WebDriver:DeleteSession")
        return 0 if result and result["state"] == "done" else 1
    finally:
        firefox.terminate()
        try:
            firefox.wait(timeout=20)
        except subprocess.TimeoutExpired:
            firefox.kill()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
