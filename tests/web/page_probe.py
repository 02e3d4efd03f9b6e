"""Loads a page in headless Chromium and reports what it shows once it is done.

Usage: page_probe.py CHROMIUM URL EXPRESSION [--screenshot OUT.png] [--timeout SECONDS]

Drives Chromium through its DevTools protocol on a pipe (no port, nothing but the page on the
network): opens URL in a 640 x 480 viewport at one device pixel per CSS pixel, evaluates the
JavaScript EXPRESSION every 100 ms until it gives a non-empty string (the page's completion
marker), prints that string, and with --screenshot writes the viewport as PNG. Exit code 0 when
the marker came, 1 when it did not within the timeout (60 s by default) or Chromium failed, 2 for
bad arguments.
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 640, 480


class Browser:
    """Chromium with its DevTools protocol on fds 3 (commands) and 4 (answers)."""

    def __init__(self, chromium, profile):
        commands_read, self.commands = os.pipe()
        self.answers, answers_write = os.pipe()

        def give_pipes():
            # Through copies above 4: dup2 onto the same number would keep the close-on-exec flag.
            commands_copy, answers_copy = os.dup(commands_read), os.dup(answers_write)
            os.dup2(commands_copy, 3)
            os.dup2(answers_copy, 4)

        # The machine's network is closed: nothing that would reach out is left on.
        arguments = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-extensions",
                     "--mute-audio", "--hide-scrollbars", "--force-device-scale-factor=1",
                     f"--window-size={WIDTH},{HEIGHT}", f"--user-data-dir={profile}",
                     "--remote-debugging-pipe", "about:blank"]
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=give_pipes, close_fds=False)
        os.close(commands_read)
        os.close(answers_write)
        self.next_id = 0
        self.buffer = b""

    def send(self, method, params=None, session=None, deadline=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.receive(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error'].get('message')}")
                return answer.get("result", {})

    def receive(self, deadline):
        while b"\0" not in self.buffer:
            if deadline is not None and time.monotonic() > deadline:
                raise TimeoutError("Chromium did not answer in time")
            chunk = os.read(self.answers, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def close(self):
        try:
            os.write(self.commands, json.dumps({"id": 0, "method": "Browser.close"}).encode() + b"\0")
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        os.close(self.commands)
        os.close(self.answers)


def probe(chromium, url, expression, screenshot, timeout):
    profile = tempfile.mkdtemp(prefix="page-probe-")
    browser = Browser(chromium, profile)
    try:
        deadline = time.monotonic() + timeout
        targets = browser.send("Target.getTargets", deadline=deadline)["targetInfos"]
        page = next(target["targetId"] for target in targets if target["type"] == "page")
        session = browser.send("Target.attachToTarget", {"targetId": page, "flatten": True},
                               deadline=deadline)["sessionId"]
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False},
                     session, deadline)
        browser.send("Page.navigate", {"url": url}, session, deadline)
        while True:
            result = browser.send("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                                  session, deadline)["result"]
            value = result.get("value")
            if isinstance(value, str) and value:
                break
            if time.monotonic() > deadline:
                raise TimeoutError(f"no completion marker within {timeout} s")
            time.sleep(0.1)
        if screenshot:
            picture = browser.send("Page.captureScreenshot",
                                   {"format": "png", "clip": {"x": 0, "y": 0, "width": WIDTH,
                                                              "height": HEIGHT, "scale": 1}},
                                   session, deadline)["data"]
            with open(screenshot, "wb") as file:
                file.write(base64.b64decode(picture))
        return value
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("chromium")
    parser.add_argument("url")
    parser.add_argument("expression")
    parser.add_argument("--screenshot")
    parser.add_argument("--timeout", type=float, default=60)
    arguments = parser.parse_args()
    try:
        print(probe(arguments.chromium, arguments.url, arguments.expression, arguments.screenshot,
                    arguments.timeout))
    except (RuntimeError, TimeoutError, OSError, StopIteration) as error:
        sys.stderr.write(f"page_probe: {arguments.url}: {error or 'no page target'}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
