#!/usr/bin/env python3
"""Opens a page in headless Chromium as a device WIDTH pixels wide (a phone's
width is emulated: a window is never narrower than 500 pixels), measures its
layout and keeps its DOM and a screenshot. Prints "window WIDTH: fits", or
what does not fit: each element whose content is wider than its box or that
leaves its card, and the document when it is wider than the window, with
every <details> open. Exits 1 when something does not fit.

Usage: page_layout.py CHROMIUM PAGE WIDTH PROFILE_DIR DOM_OUT PNG_OUT

Chromium is driven over its DevTools pipe (file descriptors 3 and 4), so
nothing listens on a port."""
import base64
import json
import os
import subprocess
import sys

MEASURE = r"""
(() => {
  document.querySelectorAll("details").forEach(d => { d.open = true; });
  const wrong = [];
  const w = window.innerWidth;
  if (document.documentElement.scrollWidth > w) wrong.push("the document is " + document.documentElement.scrollWidth + " wide");
  // A table's header kept for screen readers alone, as a phone shows it.
  const unseen = e => { const head = e.closest("thead"); return head && getComputedStyle(head).position === "absolute"; };
  const named = e => e.tagName.toLowerCase() + (e.className ? "." + e.className : "") + " in \"" +
    (e.closest("section") || document.body).querySelector("h2, h1").textContent + "\": \"" +
    e.textContent.trim().slice(0, 40) + "\"";
  for (const e of document.querySelectorAll("header *, main *, footer *")) {
    if (e.closest("svg") || unseen(e)) continue;
    if (e.scrollWidth > e.clientWidth + 1) wrong.push(named(e) + " is " + e.scrollWidth + " wide in " + e.clientWidth);
    const card = e.closest("section");
    if (card && e.getBoundingClientRect().right > card.getBoundingClientRect().right + 1) wrong.push(named(e) + " leaves its card");
  }
  return "window " + w + ": " + (wrong.length ? wrong.join("; ") : "fits");
})()
"""


class Browser:
    def __init__(self, chromium, profile):
        command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                   "--remote-debugging-pipe", "about:blank"]
        if os.getuid() == 0:
            command.append("--no-sandbox")
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()
        # Chromium reads commands from descriptor 3 and answers on 4.
        self.process = subprocess.Popen(command, pass_fds=(3, 4), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=lambda: (os.dup2(to_chrome_r, 3), os.dup2(from_chrome_w, 4)))
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.next_id, self.buffer, self.events = 0, b"", []

    def read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_chrome, 65536)
            if not chunk:
                raise SystemExit("chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.read()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise SystemExit(f"{method}: {answer['error']}")
                return answer["result"]
            self.events.append(answer)

    def wait_for(self, method, session):
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    del self.events[i]
                    return event
            self.events.append(self.read())

    def close(self):
        try:
            self.call("Browser.close")
        except SystemExit:
            pass
        self.process.wait(timeout=30)


def main():
    chromium, page, width, profile, dom_out, png_out = sys.argv[1:7]
    width = int(width)
    browser = Browser(chromium, profile)
    try:
        target = browser.call("Target.createTarget", url="about:blank")["targetId"]
        session = browser.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        browser.call("Page.enable", session)
        browser.call("Emulation.setDeviceMetricsOverride", session, width=width, height=1600, deviceScaleFactor=1,
                     mobile=width < 500)
        browser.call("Page.navigate", session, url="file://" + os.path.abspath(page))
        browser.wait_for("Page.loadEventFired", session)
        shot = browser.call("Page.captureScreenshot", session, format="png")["data"]
        open(png_out, "wb").write(base64.b64decode(shot))
        layout = browser.call("Runtime.evaluate", session, expression=MEASURE, returnByValue=True)["result"]["value"]
        dom = browser.call("Runtime.evaluate", session, expression="document.documentElement.outerHTML",
                           returnByValue=True)["result"]["value"]
        open(dom_out, "w", encoding="utf-8").write(dom)
    finally:
        browser.close()
    print(layout)
    if layout != f"window {width}: fits":
        raise SystemExit(f"{page}: does not fit at {width} pixels")


main()
