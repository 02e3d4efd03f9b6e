"""Loads a page in headless Chromium, acts on it as a user would and reports what it shows.

Usage: page_probe.py CHROMIUM URL STEP... [--timeout SECONDS] [--before SCRIPT]

Drives Chromium through its DevTools protocol on a pipe (no port; nothing but the page on the
network), in a 640 x 480 viewport at one device pixel per CSS pixel. The steps run in order:
  wait:EXPRESSION       evaluates the JavaScript EXPRESSION every 100 ms until it gives a
                        non-empty string (a completion marker) and prints that string
  key:NAME              presses and releases a key (Enter, Escape, Space, Tab, a letter, an arrow
                        key: ArrowLeft ..., Home, End, PageUp, PageDown); Shift+NAME with Shift held
  file:SELECTOR:PATH[:PATH...]  hands the files to the file input SELECTOR, as choosing them would
  drop:PATH[:PATH...]   drags the files onto the middle of the page and drops them there
  viewport:WxHxSCALE    resizes the viewport to W x H CSS pixels of SCALE device pixels each
  focused               prints the focused element's role and accessible name in Chromium's
                        accessibility tree ("role: name")
  cpu:SECONDS           prints the CPU time every Chromium process used over SECONDS, in % of
                        one core
  screenshot:PATH       writes the viewport as PNG
--before SCRIPT runs the JavaScript SCRIPT in the page before any of its own scripts.
Exit code 0 when every step was done, 1 when a step failed, a wait ran past the timeout (60 s
for the whole run by default), the page threw an exception or Chromium failed, 2 for bad
arguments.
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
        self.exceptions = []  # what the page threw, uncaught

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
        message = json.loads(message)
        if message.get("method") == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            self.exceptions.append(details.get("exception", {}).get("description") or details.get("text", ""))
        return message

    def close(self):
        try:
            os.write(self.commands, json.dumps({"id": 0, "method": "Browser.close"}).encode() + b"\0")
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        os.close(self.commands)
        os.close(self.answers)


# Key names with their DOM code and Windows key code, as a keyboard sends them.
KEYS = {"Enter": ("Enter", 13), "Escape": ("Escape", 27), " ": ("Space", 32), "Tab": ("Tab", 9),
        "PageUp": ("PageUp", 33), "PageDown": ("PageDown", 34), "End": ("End", 35), "Home": ("Home", 36),
        "ArrowLeft": ("ArrowLeft", 37), "ArrowUp": ("ArrowUp", 38), "ArrowRight": ("ArrowRight", 39),
        "ArrowDown": ("ArrowDown", 40), "Shift": ("ShiftLeft", 16)}
SHIFT = 8  # the protocol's modifier bit


def press(browser, session, deadline, name):
    shifted = name.startswith("Shift+")
    key = name.removeprefix("Shift+")
    key = " " if key == "Space" else key
    code, key_code = KEYS[key] if key in KEYS else (f"Key{key.upper()}", ord(key.upper()))
    text = {"text": key} if len(key) == 1 else {}
    for kind in ("keyDown", "keyUp"):
        browser.send("Input.dispatchKeyEvent",
                     {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                      "modifiers": SHIFT if shifted else 0, **(text if kind == "keyDown" else {})},
                     session, deadline)


def hand_files(browser, session, deadline, selector, paths):
    root = browser.send("DOM.getDocument", {}, session, deadline)["root"]["nodeId"]
    node = browser.send("DOM.querySelector", {"nodeId": root, "selector": selector}, session, deadline)["nodeId"]
    if not node:
        raise RuntimeError(f"no element {selector}")
    browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(path) for path in paths]},
                 session, deadline)


def drop_files(browser, session, deadline, paths):
    data = {"items": [], "files": [os.path.abspath(path) for path in paths], "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        browser.send("Input.dispatchDragEvent", {"type": kind, "x": WIDTH // 2, "y": HEIGHT // 2, "data": data},
                     session, deadline)


def focused_node(browser, session, deadline):
    element = browser.send("Runtime.evaluate", {"expression": "document.activeElement"}, session,
                           deadline)["result"]
    nodes = browser.send("Accessibility.getPartialAXTree", {"objectId": element["objectId"], "fetchRelatives": False},
                         session, deadline)["nodes"]
    node = next((node for node in nodes if not node.get("ignored")), None)
    if node is None:
        return "nothing focused"
    return f"{node['role']['value']}: {node.get('name', {}).get('value', '')}"


def chromium_cpu_seconds(browser):
    """utime + stime of Chromium and every process under it, from /proc."""
    parents, ticks = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # a process that ended meanwhile
        # After the name: state, ppid, ... utime and stime are the 12th and 13th.
        parents[int(entry)] = int(fields[1])
        ticks[int(entry)] = int(fields[11]) + int(fields[12])
    chromium = {browser.process.pid}
    grown = True  # a child's pid may be lower than its parent's: repeat until none is added
    while grown:
        grown = False
        for pid, parent in parents.items():
            if parent in chromium and pid not in chromium:
                chromium.add(pid)
                grown = True
    return sum(ticks[pid] for pid in chromium if pid in ticks) / os.sysconf("SC_CLK_TCK")


def cpu_use(browser, seconds):
    start_cpu, start = chromium_cpu_seconds(browser), time.monotonic()
    time.sleep(seconds)
    used, elapsed = chromium_cpu_seconds(browser) - start_cpu, time.monotonic() - start
    return f"{100 * used / elapsed:.1f}"


def wait_for(browser, session, deadline, expression):
    while True:
        result = browser.send("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                              session, deadline)["result"]
        value = result.get("value")
        if isinstance(value, str) and value:
            return value
        if browser.exceptions:
            raise RuntimeError("the page threw: " + browser.exceptions[0])
        if time.monotonic() > deadline:
            raise TimeoutError(f"nothing came of {expression!r} in time")
        time.sleep(0.1)


def screenshot(browser, session, deadline, path):
    picture = browser.send("Page.captureScreenshot",
                           {"format": "png", "clip": {"x": 0, "y": 0, "width": WIDTH, "height": HEIGHT,
                                                      "scale": 1}}, session, deadline)["data"]
    with open(path, "wb") as file:
        file.write(base64.b64decode(picture))


def set_viewport(browser, session, deadline, width, height, scale):
    browser.send("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False},
                 session, deadline)


def probe(chromium, url, steps, timeout, before):
    profile = tempfile.mkdtemp(prefix="page-probe-")
    browser = Browser(chromium, profile)
    try:
        deadline = time.monotonic() + timeout
        targets = browser.send("Target.getTargets", deadline=deadline)["targetInfos"]
        page = next((target["targetId"] for target in targets if target["type"] == "page"), None)
        if page is None:
            raise RuntimeError("Chromium opened no page")
        session = browser.send("Target.attachToTarget", {"targetId": page, "flatten": True},
                               deadline=deadline)["sessionId"]
        browser.send("Runtime.enable", {}, session, deadline)
        if before:
            browser.send("Page.enable", {}, session, deadline)
            browser.send("Page.addScriptToEvaluateOnNewDocument", {"source": before}, session, deadline)
        set_viewport(browser, session, deadline, WIDTH, HEIGHT, 1)
        browser.send("Page.navigate", {"url": url}, session, deadline)
        for step in steps:
            kind, _, argument = step.partition(":")
            if kind == "wait":
                print(wait_for(browser, session, deadline, argument), flush=True)
            elif kind == "key":
                press(browser, session, deadline, argument)
            elif kind == "file":
                selector, *paths = argument.split(":")
                hand_files(browser, session, deadline, selector, paths)
            elif kind == "drop":
                drop_files(browser, session, deadline, argument.split(":"))
            elif kind == "viewport":
                width, height, scale = argument.split("x")
                set_viewport(browser, session, deadline, int(width), int(height), float(scale))
            elif kind == "focused":
                print(focused_node(browser, session, deadline), flush=True)
            elif kind == "cpu":
                print(cpu_use(browser, float(argument)), flush=True)
            elif kind == "screenshot":
                screenshot(browser, session, deadline, argument)
        if browser.exceptions:
            raise RuntimeError("the page threw: " + browser.exceptions[0])
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("chromium")
    parser.add_argument("url")
    parser.add_argument("steps", nargs="+", metavar="STEP")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--before", default="")
    arguments = parser.parse_intermixed_args()
    for step in arguments.steps:
        if step.partition(":")[0] not in ("wait", "key", "file", "drop", "viewport", "focused", "cpu", "screenshot"):
            parser.error(f"unknown step {step!r}")
    try:
        probe(arguments.chromium, arguments.url, arguments.steps, arguments.timeout, arguments.before)
    except (RuntimeError, TimeoutError, OSError) as error:
        sys.stderr.write(f"page_probe: {arguments.url}: {error}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
