#!/usr/bin/env python3
"""Drives the real testbed binary: its command line, and its window on a private X server with
real key and mouse events, checking what the screenshots show.

usage: testbed.py {cli|window} TESTBED OUT_DIR
"""

import math
import os
import subprocess
import sys
import time

from play import Screenshots, check, tap
from xsession import Game, Window, XServer

TITLE_PREFIX = "kinetra testbed: "
FIGURES = ("step ", " ms", "bodies ", "contacts ", "pairs ", "proxies ", "sleeping ")
DISTINCT_PIXELS = 100  # two scenes' pictures differ in at least this many lit pixels


def run_cli(binary):
    def run(*args):
        return subprocess.run([binary, *args], capture_output=True, text=True, timeout=120)

    shown = run("--help")
    check(shown.returncode == 0 and shown.stdout.startswith("Usage: kinetra_testbed"), "--help prints the usage")
    wrong = run("--frobnicate")
    check(wrong.returncode == 2, "an unknown option exits with 2")
    check(wrong.stdout == "" and wrong.stderr.count("\n") == 1 and "--frobnicate" in wrong.stderr,
          "and says so in one line on stderr: " + wrong.stderr.strip())
    headless = run("--headless", "springs", "--steps", "3600")
    check(headless.returncode == 0 and headless.stdout.startswith("springs: PASS"),
          "--headless runs a scene and prints its check: " + headless.stdout.splitlines()[0])
    check(all(f in headless.stdout for f in FIGURES), "and its figures: " + headless.stdout.splitlines()[1])


def lit_mask(picture):
    return {y * picture.width + x for x, y, _, _, _ in picture.pixels()}


def lit_near(picture, cx, cy, radius):
    return sum(1 for x, y, _, _, _ in picture.pixels() if math.hypot(x - cx, y - cy) <= radius)


def white_count(picture):
    return sum(1 for _, _, r, g, b in picture.pixels() if r > 240 and g > 240 and b > 240)


class Session:
    """The testbed's window: keys, titles and screenshots, each kept as a PNG."""

    def __init__(self, window, out_dir):
        self.window = window
        self.camera = Screenshots(window, out_dir)

    def shot(self, label):
        return self.camera.shot(label)

    def tap(self, key):
        tap(self.window, key, hold=0.05)

    def wait_title(self, accept, what, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            title = self.window.title()
            if accept(title):
                return title
            time.sleep(0.05)
        raise AssertionError("the title never showed %s; it reads %r" % (what, self.window.title()))

    def show(self, key, name):
        self.tap(key)
        return self.wait_title(lambda t: t.startswith(TITLE_PREFIX + name + " |"), "scene " + name)


def scene_names(binary):
    listed = subprocess.run([binary, "--list"], capture_output=True, text=True, timeout=30, check=True)
    return listed.stdout.split()


def key_for(index):
    """Number keys pick the first ten scenes; the rest are reached with N (next)."""
    if index < 9:
        return str(index + 1)
    return "0" if index == 9 else "n"


def run_window(binary, out_dir):
    names = scene_names(binary)
    with XServer(os.path.join(out_dir, "xvfb.log")) as server, \
            Game(binary, server.display, out_dir, "testbed") as testbed:
        window = Window(server.display, TITLE_PREFIX + ".*", testbed)
        session = Session(window, out_dir)

        pictures = {}
        for index, name in enumerate(names):
            title = session.show(key_for(index), name)
            time.sleep(1.0)
            pictures[name] = session.shot(name)
            check(pictures[name].lit_count() > 300, "%s draws something (%d lit pixels)" % (name, pictures[name].lit_count()))
        check(all(f in title for f in FIGURES), "the title shows the figures: " + title)
        back = session.show("p", names[-2])
        check(back.startswith(TITLE_PREFIX + names[-2]), "P goes back to the previous scene, " + names[-2])

        masks = {name: lit_mask(picture) for name, picture in pictures.items()}
        closest = min(((len(masks[a] ^ masks[b]), a, b) for i, a in enumerate(names) for b in names[i + 1:]))
        check(closest[0] >= DISTINCT_PIXELS,
              "every scene draws something different (closest pair %s and %s differ in %d pixels)"
              % (closest[1], closest[2], closest[0]))

        # The pyramid's top box, at world (0, 9.5) under the view centred on (0, 6), 24 wide.
        session.show("1", names[0])
        time.sleep(3.0)
        top, target = (400, 183), (600, 100)
        before = session.shot("before-drag")
        window.mouse_move(*top)
        window.mouse_down()
        for i in range(1, 21):
            window.mouse_move(top[0] + (target[0] - top[0]) * i // 20, top[1] + (target[1] - top[1]) * i // 20)
            time.sleep(0.05)
        time.sleep(1.5)
        during = session.shot("dragging")
        window.mouse_up()
        check(lit_near(before, *target, 20) == 0 and lit_near(during, *target, 20) > 200,
              "the dragged box reached the cursor (%d lit pixels there)" % lit_near(during, *target, 20))
        check(lit_near(during, *top, 10) < lit_near(before, *top, 10) // 4,
              "and left its place on the pyramid (%d lit pixels there, %d before)"
              % (lit_near(during, *top, 10), lit_near(before, *top, 10)))

        plain = white_count(session.shot("overlay-off"))
        session.tap("b")
        time.sleep(0.3)
        boxed = white_count(session.shot("proxy-boxes"))
        check(boxed > plain + 500, "B draws the proxy boxes (%d white pixels, %d without)" % (boxed, plain))

        session.tap("space")
        session.wait_title(lambda t: t.endswith("| paused"), "paused")
        first = session.shot("paused")
        time.sleep(0.5)
        check(session.shot("still-paused").rgb == first.rgb, "Space pauses the scene")
        session.tap("space")

        window.key_down("Escape")  # the window is gone before a release could reach it
        check(testbed.wait(10) == 0, "Esc quits with exit code 0")


def main():
    mode, binary, out_dir = sys.argv[1:4]
    out_dir = os.path.join(out_dir, "testbed")  # apart from the game's screenshots
    os.makedirs(out_dir, exist_ok=True)
    if mode == "cli":
        run_cli(binary)
    elif mode == "window":
        run_window(binary, out_dir)
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
