#!/usr/bin/env python3
"""Plays the real game binary on a private X server the way a person would, and checks what
the window shows and how the program ends.

usage: play.py {keys|close|no-display} GAME OUT_DIR
"""

import os
import sys
import time

from picture import turn_between
from xsession import Game, Window, XServer

TITLE = "Starjoust"
SHIP_RADIUS = 14     # pixels around the window centre that hold the followed ship at zoom 10
CLEAR_RADIUS = 45    # nothing else this close means nothing touches the ship
STILL_DEGREES = 15   # a ship that does not turn shows at most this much from shot to shot
TURNED_DEGREES = 30  # a turning ship shows at least this much in some shot


def check(condition, message):
    if not condition:
        raise AssertionError(message)
    print("ok:", message, flush=True)


class Camera:
    """Takes screenshots of the game window and keeps each one as a PNG for inspection."""

    def __init__(self, window, out_dir):
        self.window = window
        self.out_dir = out_dir
        self.count = 0

    def shot(self, label):
        picture = self.window.screenshot()
        self.count += 1
        picture.save_png(os.path.join(self.out_dir, "%02d-%s.png" % (self.count, label)))
        return picture

    def wait_for(self, label, accept, timeout):
        """The first screenshot within timeout seconds that accept takes, else None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            picture = self.shot(label)
            if accept(picture):
                return picture
            time.sleep(0.1)
        return None


def attempts(step, count=4):
    """Runs a step that the match itself can spoil (a rock or debris hitting the ship, the
    planet's pull bringing the ship back) until it passes once; a real fault fails every time."""
    for attempt in range(1, count + 1):
        try:
            return step()
        except AssertionError as failure:
            if attempt == count:
                raise
            print("retrying after:", failure, flush=True)


def tap(window, key, hold=0.1):
    window.key_down(key)
    time.sleep(hold)
    window.key_up(key)


def drawing(picture):
    return picture.lit_count() > 500


def clear(picture):
    return picture.lit_between(SHIP_RADIUS, CLEAR_RADIUS) == 0


def thrust_until(window, camera, label, accept, rounds=4, timeout=8):
    """Holds Up until a screenshot is accepted. The planet's pull holds back a ship thrusting on
    some headings, so between rounds a Left tap turns it onto another."""
    for _ in range(rounds):
        window.key_down("Up")
        # A second press while held arrives as an auto-repeat, which must not end the thrust.
        window.key_down("Up")
        try:
            found = camera.wait_for(label, accept, timeout)
        finally:
            window.key_up("Up")
        if found is not None:
            return found
        tap(window, "Left")
    return None


def fly_clear(window, camera):
    """Thrusts while turning until nothing is near the ship. Turning matters when the ship rests
    on the planet nose first: some heading then pushes it off."""
    window.key_down("Up")
    window.key_down("Left")
    try:
        found = camera.wait_for("fly-clear", clear, timeout=8)
    finally:
        window.key_up("Left")
        window.key_up("Up")
    if found is None:
        raise AssertionError("the ship did not get clear of other bodies")


def check_turn_key(window, camera, key):
    def heading(label):
        picture = camera.shot(label)
        if not clear(picture):
            raise AssertionError("something came close to the ship")
        return picture.angular_profile(SHIP_RADIUS)

    def step():
        fly_clear(window, camera)
        # A release of a turn key stops any spin, including one left over from a collision.
        tap(window, key)
        before = heading(key + "-tapped")
        time.sleep(0.15)
        settled = heading(key + "-tapped")
        check(abs(turn_between(before, settled)) <= STILL_DEGREES,
              "after releasing %s the ship keeps its heading" % key)
        window.key_down(key)
        try:
            turns = []
            for _ in range(3):
                time.sleep(0.1)
                turns.append(abs(turn_between(settled, heading(key + "-held"))))
        finally:
            window.key_up(key)
        check(max(turns) >= TURNED_DEGREES, "holding %s turns the ship (%s degrees)" % (key, turns))

    attempts(step)


def check_clean_exit(game, how):
    code = game.wait(timeout=20)
    check(code == 0, "%s ends the game with exit code 0 (got %s)" % (how, code))
    stdout, stderr = game.output()
    check(stdout == b"" and stderr == b"", "the game printed nothing (%r, %r)" % (stdout, stderr))


def play_keys(binary, out_dir):
    # The waits below are wall-clock time that the checks assume covers many frames.
    with XServer(os.path.join(out_dir, "xvfb.log")) as server, \
            Game(binary, server.display, out_dir, "game", ["--unpaced"]) as game:
        window = Window(server.display, TITLE, game)
        camera = Camera(window, out_dir)
        check(window.title() == TITLE, "the window is titled %r" % TITLE)
        check(window.size() == (800, 600), "the window is 800x600 (got %s)" % (window.size(),))

        start = camera.wait_for("start", drawing, timeout=10)
        check(start is not None, "the game draws into its window")
        check(start.largest_body_extent() >= 40,
              "the camera starts close on the two ships (largest body %d px)"
              % start.largest_body_extent())

        window.key_down("Delete")
        window.key_up("Delete")
        wide = camera.wait_for("deleted", lambda p: p.largest_body_extent() <= 30, timeout=10)
        check(wide is not None, "after Delete the camera zooms out on the player's ship")

        check_turn_key(window, camera, "Left")
        check_turn_key(window, camera, "Right")

        edge = thrust_until(window, camera, "thrust", lambda p: p.border_count() >= 50)
        check(edge is not None, "holding Up flies the ship until the arena border comes into view")

        window.key_down("Escape")
        check_clean_exit(game, "Esc")


def play_close(binary, out_dir):
    with XServer(os.path.join(out_dir, "xvfb.log")) as server, \
            Game(binary, server.display, out_dir, "game") as game:
        window = Window(server.display, TITLE, game)
        check(Camera(window, out_dir).wait_for("open", drawing, timeout=10) is not None,
              "the game draws into its window")
        window.request_close()
        check_clean_exit(game, "closing the window")


def play_without_display(binary, out_dir):
    with Game(binary, None, out_dir, "game") as game:
        code = game.wait(timeout=30)
        check(code == 1, "without a display the game exits with code 1 (got %s)" % code)
        stdout, stderr = game.output()
        check(stdout == b"", "nothing on standard output (%r)" % stdout)
        lines = stderr.decode(errors="replace").splitlines()
        check(len(lines) == 1 and lines[0].strip(), "one line on standard error (%r)" % stderr)


SCENARIOS = {"keys": play_keys, "close": play_close, "no-display": play_without_display}


def main(argv):
    if len(argv) != 4 or argv[1] not in SCENARIOS:
        sys.exit(__doc__)
    scenario, binary, out_dir = argv[1], os.path.abspath(argv[2]), os.path.join(argv[3], argv[1])
    os.makedirs(out_dir, exist_ok=True)
    for old in os.listdir(out_dir):
        os.remove(os.path.join(out_dir, old))
    try:
        SCENARIOS[scenario](binary, out_dir)
    except AssertionError as failure:
        print("FAIL:", failure, "(screenshots and logs in %s)" % out_dir)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
