"""The packaged shows run as a desktop session would run them, each on an X server of its own:
from a terminal, with the output redirected by the user, or from the menu through the desktop
entry and gio launch, with standard input and output regular files as a session leaves them.
Windows are found, read (class, icon) and photographed with the X tools and ffmpeg."""
import os
import re
import select
import signal
import subprocess
import time

SCREEN = "1024x768x24"
WINDOW_TIMEOUT_S = 30
END_TIMEOUT_S = 10


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=60, **kwargs)


def desktop_keys(entry):
    with open(entry) as lines:
        return dict(line.rstrip("\n").split("=", 1) for line in lines if "=" in line)


def lit_pixels(gray):
    """How many pixels of an 8-bit grey picture are not black."""
    return len(gray) - gray.count(0)


def png_rgba(path):
    return run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
               check=True).stdout


class XServer:
    def __init__(self, folder):
        read_end, write_end = os.pipe()
        self._log = open(os.path.join(folder, "xvfb.log"), "wb")
        # Xvfb writes the display number it chose once clients can connect.
        self._process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=self._log, stderr=subprocess.STDOUT)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WINDOW_TIMEOUT_S
        while time.monotonic() < deadline:
            if not select.select([read_end], [], [], 1)[0]:
                continue
            byte = os.read(read_end, 1)
            if byte in (b"", b"\n"):
                break
            number += byte
        os.close(read_end)
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode()

    def close(self):
        self._process.terminate()
        try:
            self._process.wait(END_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        self._log.close()


class Run:
    """One show on its own X server."""

    def __init__(self, label, program_name, server, folder):
        self.label = label
        self.program_name = program_name
        self.server = server
        self.folder = folder
        self.stdout_path = os.path.join(folder, "stdout")
        self.stderr_path = os.path.join(folder, "stderr")
        self.alsa_configuration = os.path.join(folder, "alsa.conf")
        open(self.alsa_configuration, "w").close()
        self.process = None  # when started by the test itself
        self.window = None
        self.found_at = 0.0
        self.ended = False

    def environment(self):
        home = os.path.join(self.folder, "home")
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "TZ": "UTC",
                "XDG_RUNTIME_DIR": runtime, "DISPLAY": self.server.display,
                "SDL_VIDEODRIVER": "x11", "LP_NUM_THREADS": "2",
                # No sound device, whatever the machine has: libasound with an empty
                # configuration knows none, and its failure would say so in lines of its own.
                "SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": self.alsa_configuration}

    def find_window(self):
        deadline = time.monotonic() + WINDOW_TIMEOUT_S
        while time.monotonic() < deadline:
            tree = run(["xwininfo", "-display", self.server.display, "-root", "-children"]).stdout.decode(errors="replace")
            for line in tree.splitlines():
                match = re.match(r'\s*(0x[0-9a-f]+) "([^"]*)".*\s(\d+)x(\d+)\+', line)
                if match and match.group(2).startswith(self.program_name) and int(match.group(3)) > 100:
                    self.window = match.group(1)
                    self.found_at = time.monotonic()
                    return
            time.sleep(0.05)
        raise RuntimeError(f"{self.label}: no window of {self.program_name} on {self.server.display}")

    def property(self, name, form="8s"):
        return run(["xprop", "-display", self.server.display, "-id", self.window, "-notype",
                    "-f", name, form, name]).stdout.decode(errors="replace")

    def window_class(self):
        return tuple(re.findall(r'"([^"]*)"', self.property("WM_CLASS")))

    def window_icon(self):
        """(width, height, RGBA bytes) of the window's first icon, from its ARGB cardinals."""
        numbers = [int(n) for n in re.findall(r"\d+", self.property("_NET_WM_ICON", "32c").split("=", 1)[-1])]
        if len(numbers) < 2:
            return (0, 0, b"")
        width, height = numbers[:2]
        rgba = bytearray()
        for argb in numbers[2:2 + width * height]:
            rgba += bytes(((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255))
        return (width, height, bytes(rgba))

    def screenshot(self):
        """The window's pixels in 8-bit grey."""
        return run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-window_id", str(int(self.window, 16)), "-draw_mouse", "0",
                    "-i", self.server.display, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                   check=True).stdout

    def screenshot_once_lit(self, minimum_lit, within_s):
        """The window photographed as soon as it shows `minimum_lit` lit pixels (a busy machine
        may take a moment to draw the first picture), or `within_s` after it appeared."""
        deadline = self.found_at + within_s
        while True:
            shot = self.screenshot()
            if lit_pixels(shot) >= minimum_lit or time.monotonic() >= deadline:
                return shot
            time.sleep(0.1)

    def pid(self):
        if self.process is not None:
            return self.process.pid
        if self.window is not None:
            match = re.search(r"(\d+)", self.property("_NET_WM_PID", "32c"))
            if match:
                return int(match.group(1))
        # Started by gio and without a window: the program of that name on this run's display,
        # whose number no other X server has while it runs.
        marker = f"DISPLAY={self.server.display}\0".encode()
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if marker in environ.read() and \
                            os.path.basename(os.readlink(f"/proc/{entry}/exe")) == self.program_name:
                        return int(entry)
            except (OSError, ValueError):
                continue
        return None

    def end(self):
        if self.ended:
            return
        pid = self.pid()
        self.ended = True
        if pid is None:
            return
        os.kill(pid, signal.SIGTERM)
        if self.process is not None:
            try:
                self.process.wait(END_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            return
        # Started by gio, the program is not this process's child: its end is watched for.
        deadline = time.monotonic() + END_TIMEOUT_S
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            time.sleep(0.05)
        if os.path.exists(f"/proc/{pid}"):
            os.kill(pid, signal.SIGKILL)

    def stdout_text(self):
        with open(self.stdout_path, "rb") as out:
            return out.read().decode(errors="replace")

    def stderr_text(self):
        with open(self.stderr_path, "rb") as err:
            return err.read().decode(errors="replace")


class Runs:
    """The runs of one test, each on an X server of its own, all ended on leaving."""

    def __init__(self, folder):
        self.folder = folder
        self.all = []
        self._servers = []
        self._terminals = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.end_all()
        for server in self._servers:
            server.close()

    def _new_run(self, label, program_name):
        folder = os.path.join(self.folder, label)
        os.makedirs(folder)
        server = XServer(folder)
        self._servers.append(server)
        new = Run(label, program_name, server, folder)
        self.all.append(new)
        return new

    def _start(self, label, program, directory, output_to_file):
        """The program with a pseudo-terminal as its standard input, and as its standard
        output too unless that goes to a regular file."""
        started = self._new_run(label, os.path.basename(program))
        leader, follower = os.openpty()
        self._terminals.append(leader)  # held open while the program runs
        try:
            with open(started.stderr_path, "wb") as stderr, \
                    open(started.stdout_path, "wb") as stdout_file:
                started.process = subprocess.Popen(
                    [program], cwd=directory, env=started.environment(), stdin=follower,
                    stdout=stdout_file if output_to_file else follower, stderr=stderr)
        finally:
            os.close(follower)
        return started

    def from_terminal(self, program, directory):
        """The program in a terminal: standard input and output are a pseudo-terminal."""
        return self._start("terminal", program, directory, output_to_file=False)

    def redirected(self, program, directory):
        """`PROGRAM > file` from a shell: output to a regular file, input the terminal."""
        return self._start("redirected", program, directory, output_to_file=True)

    def from_menu(self, entry, root):
        """The desktop entry of the unpacked package (its program and folder moved into `root`)
        started by gio launch, with standard input and output regular files."""
        name = os.path.basename(entry)
        keys = desktop_keys(entry)
        launched = self._new_run(f"menu-{name}", keys["Name"])
        applications = os.path.join(launched.folder, "applications")
        os.makedirs(applications)
        moved = os.path.join(applications, name)
        with open(entry) as source, open(moved, "w") as target:
            for line in source:
                if line.startswith(("Exec=/", "Path=/")):
                    key, value = line.split("=", 1)
                    line = f"{key}={root}{value}"
                target.write(line)
        stdin_path = os.path.join(launched.folder, "stdin")
        open(stdin_path, "w").close()
        with open(stdin_path, "rb") as stdin, open(launched.stdout_path, "wb") as stdout, \
                open(launched.stderr_path, "wb") as stderr:
            gio = subprocess.run(["gio", "launch", moved], env=launched.environment(), stdin=stdin,
                                 stdout=stdout, stderr=stderr, timeout=60)
        if gio.returncode != 0:
            raise RuntimeError(f"gio launch {moved}: status {gio.returncode}")
        return launched

    def find_windows(self):
        for each in self.all:
            if each.window is None:
                each.find_window()

    def end_all(self):
        for each in self.all:
            try:
                each.end()
            except (ProcessLookupError, subprocess.SubprocessError):
                pass
        for leader in self._terminals:
            os.close(leader)
        self._terminals = []
