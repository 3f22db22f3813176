#!/usr/bin/env python3
"""Plays the real game binary on a private X server the way a person would, and checks what
the window shows and how the program ends.

usage: play.py {keys|replay|close|no-display|cli} GAME OUT_DIR
"""

import os
import subprocess
import sys
import time

from picture import turn_between
from xsession import Game, SteppedGame, Window, XServer, game_environment

TITLE = "Starjoust"
SEED = "1"           # the asteroid field of the stepped scenarios
SHIP_RADIUS = 14     # pixels around the window centre that hold the followed ship at zoom 10
CLEAR_RADIUS = 45    # nothing else this close means nothing touches the ship
STILL_DEGREES = 15   # a ship that does not turn shows at most this much from shot to shot
TURNED_DEGREES = 30  # a turning ship shows at least this much in some shot
SHOT_EVERY = 6       # frames between the screenshots of a wait


def check(condition, message):
    if not condition:
        raise AssertionError(message)
    print("ok:", message, flush=True)


class Screenshots:
    """Takes screenshots of a window and keeps each one as a PNG for inspection."""

    def __init__(self, window, out_dir):
        self.window = window
        self.out_dir = out_dir
        self.count = 0

    def file_name(self, label):
        return "%02d-%s.png" % (self.count, label)

    def shot(self, label):
        picture = self.window.screenshot()
        self.count += 1
        picture.save_png(os.path.join(self.out_dir, self.file_name(label)))
        return picture


class Camera(Screenshots):
    """Screenshots of the stepped game, which stands still meanwhile; each file is named with
    its frame."""

    def __init__(self, window, game, out_dir):
        super().__init__(window, out_dir)
        self.game = game

    def file_name(self, label):
        return "%03d-f%05d-%s.png" % (self.count, self.game.frame, label)

    def after(self, frames, label):
        """The picture frames later."""
        if not self.game.advance(frames):
            raise AssertionError("the game ended at frame %d while playing on" % self.game.frame)
        return self.shot(label)

    def wait_for(self, label, accept, frames):
        """The first picture within frames more frames that accept takes, else None."""
        for _ in range(0, frames, SHOT_EVERY):
            picture = self.after(SHOT_EVERY, label)
            if accept(picture):
                return picture
        return None


def tap(window, key, hold=0.1):
    """A key held for hold seconds, for programs that run by the clock."""
    window.key_down(key)
    time.sleep(hold)
    window.key_up(key)


def tap_frames(window, game, key, frames=6):
    """A key held for frames frames of the stepped game."""
    window.key_down(key)
    game.advance(frames)
    window.key_up(key)


def drawing(picture):
    return picture.lit_count() > 500


def clear(picture):
    return picture.lit_between(SHIP_RADIUS, CLEAR_RADIUS) == 0


def thrust_until(window, camera, label, accept, frames=480):
    """Holds Up until a picture is accepted."""
    window.key_down("Up")
    # A second press while held arrives as an auto-repeat, which must not end the thrust.
    window.key_down("Up")
    try:
        return camera.wait_for(label, accept, frames)
    finally:
        window.key_up("Up")


def fly_clear(window, camera):
    """Thrusts until nothing is near the ship."""
    found = thrust_until(window, camera, "fly-clear", clear, frames=240)
    if found is None:
        raise AssertionError("the ship did not get clear of other bodies")


def check_turn_key(window, camera, key):
    def heading(picture):
        if not clear(picture):
            raise AssertionError("something came close to the ship")
        return picture.angular_profile(SHIP_RADIUS)

    fly_clear(window, camera)
    # A release of a turn key stops any spin, including one left over from a collision.
    tap_frames(window, camera.game, key)
    before = heading(camera.after(1, key + "-tapped"))
    settled = heading(camera.after(9, key + "-tapped"))
    check(abs(turn_between(before, settled)) <= STILL_DEGREES,
          "after releasing %s the ship keeps its heading" % key)
    window.key_down(key)
    try:
        turns = [abs(turn_between(settled, heading(camera.after(12, key + "-held")))) for _ in range(3)]
    finally:
        window.key_up(key)
    check(max(turns) >= TURNED_DEGREES, "holding %s turns the ship (%s degrees)" % (key, turns))


def check_clean_exit(game, how):
    code = game.wait(timeout=20)
    check(code == 0, "%s ends the game with exit code 0 (got %s)" % (how, code))
    stdout, stderr = game.output()
    check(stdout == b"" and stderr == b"", "the game printed nothing (%r, %r)" % (stdout, stderr))


def play_keys(binary, out_dir):
    with XServer(os.path.join(out_dir, "xvfb.log")) as server, \
            SteppedGame(binary, server.display, out_dir, "game", ["--seed", SEED]) as game:
        window = Window(server.display, TITLE, game)
        camera = Camera(window, game, out_dir)
        check(window.title() == TITLE, "the window is titled %r" % TITLE)
        check(window.size() == (800, 600), "the window is 800x600 (got %s)" % (window.size(),))

        start = camera.wait_for("start", drawing, frames=60)
        check(start is not None, "the game draws into its window")
        check(start.largest_body_extent() >= 40,
              "the camera starts close on the two ships (largest body %d px)"
              % start.largest_body_extent())

        window.key_down("Delete")
        window.key_up("Delete")
        wide = camera.wait_for("deleted", lambda p: p.largest_body_extent() <= 30, frames=60)
        check(wide is not None, "after Delete the camera zooms out on the player's ship")

        check_turn_key(window, camera, "Left")
        check_turn_key(window, camera, "Right")

        edge = thrust_until(window, camera, "thrust", lambda p: p.border_count() >= 50)
        check(edge is not None, "holding Up flies the ship until the arena border comes into view")

        window.key_down("Escape")
        check(not game.advance(1), "Esc ends the match in the frame that receives it")
        check_clean_exit(game, "Esc")


def play_replay(binary, out_dir):
    """Records a scripted match, replays it in a second process and compares the final worlds."""
    recording = os.path.join(out_dir, "match.rec")
    recorded = os.path.join(out_dir, "recorded-world.txt")
    replayed = os.path.join(out_dir, "final-world.txt")  # compared across builds by tools/check
    with XServer(os.path.join(out_dir, "xvfb.log")) as server:
        options = ["--seed", SEED, "--record", recording, "--dump-final", recorded]
        with SteppedGame(binary, server.display, out_dir, "recording", options) as game:
            window = Window(server.display, TITLE, game)
            script = [(20, "down", "Up"), (45, "down", "Left"), (15, "up", "Left"), (30, "down", "Delete"),
                      (1, "up", "Delete"), (25, "down", "Right"), (40, "up", "Right"), (20, "up", "Up"),
                      (60, "down", "Right"), (3, "up", "Right"), (50, "down", "Escape"), (0, "up", "Escape")]
            for frames, action, key in script:
                if frames:
                    check(game.advance(frames), "the match plays on for %d frames" % frames)
                (window.key_down if action == "down" else window.key_up)(key)
            check(not game.advance(1), "Esc ends the recorded match")
            check_clean_exit(game, "Esc")
        with open(recording) as text:
            keys = sum(1 for line in text if line.startswith("key "))
        check(keys == len(script), "the recording holds every key event (%d)" % keys)

        with Game(binary, server.display, out_dir, "replay", ["--replay", recording, "--dump-final", replayed]) as game:
            window = Window(server.display, TITLE, game)
            # At its normal pace the replay lasts about 5 s; keys other than Esc change nothing.
            for key in ("Up", "Left", "Delete"):
                window.key_down(key)
            check_clean_exit(game, "the recorded Esc")
    with open(recorded) as first, open(replayed) as second:
        before, after = first.read(), second.read()
    check(before.startswith("bodies ") and before == after,
          "the replay ends in the recorded world, bit for bit (%s)" % before.splitlines()[0])


def play_close(binary, out_dir):
    # The plain game, without options: it runs at its own pace, so this waits by the clock.
    with XServer(os.path.join(out_dir, "xvfb.log")) as server, \
            Game(binary, server.display, out_dir, "game") as game:
        window = Window(server.display, TITLE, game)
        screenshots = Screenshots(window, out_dir)
        deadline = time.monotonic() + 10
        picture = screenshots.shot("open")
        while not drawing(picture) and time.monotonic() < deadline:
            time.sleep(0.1)
            picture = screenshots.shot("open")
        check(drawing(picture), "the game draws into its window")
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


def play_command_line(binary, out_dir):
    def run(*options):
        result = subprocess.run([binary, *options], capture_output=True, text=True, timeout=30,
                                env=game_environment(None))
        return result.returncode, result.stdout, result.stderr

    code, out, err = run("--help")
    check(code == 0 and out.startswith("usage: starjoust") and "--replay FILE" in out and err == "",
          "--help prints the options and exits with 0")
    damaged = os.path.join(out_dir, "damaged.rec")
    with open(damaged, "w") as text:
        text.write("starjoust-recording 1\nseed 3\nkey 5 283 1\nkey 2 283 0\n")
    for options, says in [(["--frobnicate"], "--frobnicate"), (["--seed", "x"], "--seed"),
                          (["--replay", os.path.join(out_dir, "missing.rec")], "missing.rec"),
                          (["--replay", damaged], "line 4"), (["--seed", "1", "stray"], "stray")]:
        code, out, err = run(*options)
        check(code == 2 and out == "" and err.count("\n") == 1 and says in err,
              "%s: exit code 2 and one line on stderr (%s)" % (" ".join(options), err.strip()))


SCENARIOS = {"keys": play_keys, "replay": play_replay, "close": play_close, "cli": play_command_line, "no-display": play_without_display}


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
