"""A private X server, the game running on it, and what a player does to its window."""

import ctypes
import ctypes.util
import os
import select
import subprocess
import time

from picture import Picture


class XServer:
    """Xvfb on a display number it picks itself, so parallel runs never collide."""

    def __init__(self, log_path):
        self.log = open(log_path, "wb")
        read_end, write_end = os.pipe()
        # Without -noreset the server resets whenever its last client leaves, refusing the
        # game's connection if that happens just as the game starts.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=self.log, stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL)
        os.close(write_end)
        try:
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    raise RuntimeError("Xvfb did not report a display (see %s)" % log_path)
                number += chunk
        except BaseException:
            self.close()
            raise
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def game_environment(display):
    env = dict(os.environ)
    env.pop("WAYLAND_DISPLAY", None)
    if display is None:
        env.pop("DISPLAY", None)
    else:
        env["DISPLAY"] = display
    # The software OpenGL driver leaks from a module it unloads; no suppression can name it.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


class Game:
    """The game process, with its output kept in files and killed if it outlives the check."""

    def __init__(self, binary, display, out_dir, name, options=()):
        self.stdout_path = os.path.join(out_dir, name + ".stdout")
        self.stderr_path = os.path.join(out_dir, name + ".stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([binary, *options], env=game_environment(display),
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def wait(self, timeout):
        """The exit code, or None if the game is still running after timeout seconds."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        with open(self.stdout_path, "rb") as out, open(self.stderr_path, "rb") as err:
            return out.read(), err.read()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class SteppedGame(Game):
    """The game in its stepped mode: it runs only the frames it is told to, so the same seed, keys
    and schedule give the same frames, whatever the machine's speed. Key events sent before a
    step arrive in its first frame."""

    def __init__(self, binary, display, out_dir, name, options=()):
        self.stderr_path = os.path.join(out_dir, name + ".stderr")
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([binary, "--stepped", *options], env=game_environment(display),
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err)
        self.frame = 0
        self.reports = b""  # what the game printed: one line of its frame count per step

    def advance(self, frames):
        """Runs frames more frames; False if the game ended instead of reporting them."""
        try:
            self.process.stdin.write(b"%d\n" % frames)
            self.process.stdin.flush()
        except BrokenPipeError:
            return False
        line = self.process.stdout.readline()
        if not line:
            return False
        self.reports += line
        self.frame = int(line)
        return True

    def output(self):
        """Standard output beyond the step reports, and standard error."""
        with open(self.stderr_path, "rb") as err:
            return self.process.stdout.read(), err.read()


class Window:
    """A top-level window on the server, found by its exact title."""

    def __init__(self, display, title, game, timeout=30):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        deadline = time.monotonic() + timeout
        while True:
            found = self._xdotool("search", "--name", "^%s$" % title, check=False).split()
            if found:
                self.id = found[0]
                return
            if game.process.poll() is not None:
                raise AssertionError("the game exited with %d before its window appeared"
                                     % game.process.returncode)
            if time.monotonic() > deadline:
                raise AssertionError("no window titled %r within %d s" % (title, timeout))
            time.sleep(0.1)

    def _xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, timeout=10)
        if check and result.returncode != 0:
            raise AssertionError("xdotool %s failed: %s" % (" ".join(args), result.stderr.decode()))
        return result.stdout.decode()

    def title(self):
        return self._xdotool("getwindowname", self.id).strip()

    def size(self):
        info = subprocess.run(["xwininfo", "-id", self.id], env=self.env, capture_output=True,
                              text=True, timeout=10, check=True).stdout
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return int(fields["Width"]), int(fields["Height"])

    def screenshot(self):
        data = subprocess.run(["import", "-silent", "-window", self.id, "-depth", "8", "ppm:-"], env=self.env,
                              capture_output=True, timeout=20, check=True).stdout
        return Picture.from_ppm(data)

    def key_down(self, key):
        self._xdotool("keydown", "--window", self.id, key)

    def key_up(self, key):
        self._xdotool("keyup", "--window", self.id, key)

    def mouse_move(self, x, y):
        """Moves the real pointer to window pixel (x, y)."""
        self._xdotool("mousemove", "--window", self.id, str(x), str(y))

    def mouse_down(self):
        """Presses the left button as a real (XTEST) event, delivered to the window under the pointer."""
        self._xdotool("mousedown", "1")

    def mouse_up(self):
        self._xdotool("mouseup", "1")

    def request_close(self):
        """Sends WM_DELETE_WINDOW, as a window manager does when the player clicks close."""
        xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                    ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        connection = xlib.XOpenDisplay(self.display.encode())
        if not connection:
            raise AssertionError("cannot connect to " + self.display)
        try:
            event = Event()
            event.client.type = 33  # ClientMessage
            event.client.window = int(self.id)
            event.client.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
            event.client.format = 32
            event.client.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
            event.client.data[1] = 0  # CurrentTime
            if not xlib.XSendEvent(connection, int(self.id), 0, 0, ctypes.byref(event)):
                raise AssertionError("XSendEvent failed")
            xlib.XFlush(connection)
        finally:
            xlib.XCloseDisplay(connection)
