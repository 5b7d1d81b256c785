# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives a built Ondivox program from outside, the way a user meets it.

Simulated receivers (the radiosim command) are linked at device paths in
the private /dev; the program runs as its own process; clicks and key
presses go through xdotool at the controls' places on the X display; the
displays are read through the accessibility tree (AT-SPI); standard output
is read line by line as it comes.  Everything runs inside scripts/sandbox,
on a display of its own (scripts/with-xvfb) and in a D-Bus session of its
own (dbus-run-session), so scenarios run side by side.

What differs between the builds (port names, candidate table, port list)
is a Platform; the scenarios only speak of candidates and list entries.
"""

import collections
import csv
import ctypes
import os
import re
import signal
import subprocess
import threading
import time

# How long the program may take for what is instant to a user (a click
# reaching the line, a window appearing): generous, so a loaded machine
# never fails a scenario, yet a hang ends it.
PROMPT = 5.0
# The status poll reads every 11th tick of its 50 ms timer.
POLL_PERIOD = 0.55
# Added to the poll period for the way from radiosim through the program
# to the accessibility tree on a busy machine.
DISPLAY_MARGIN = 0.45
# Discovery: open, 1000 ms, "\n\n", 100 ms, the probe, 100 ms, 10 x 200 ms.
PROBE_SETTLE = 1.0
PROBE_GAP = 0.1
PROBE_LISTEN = 0.1 + 10 * 0.2

# What discovery sends on every candidate that opens: the preamble, then
# the probe, as two writes 100 ms apart.
PROBE = [b"\n\n", b"RADIO1=\n"]


def found_lines(port):
    """Standard output of a start-up that found the receiver on port and opened it."""
    return ["Search serial", "YES-- %s " % port.name, "Radio found at %s" % port.name, "YES-- %s " % port.name]


# The simulated receiver's stations in tenths of a MHz: a search moves to
# the next one and reports its place as the channel; a channel command
# tunes station channel % 8.  It reports after every command.
STATIONS = [875, 901, 934, 968, 1001, 1017, 1043, 1069]


def tuned(channel):
    """(frequency, channel) displays once the receiver has reported channel."""
    return ("%.1f" % (STATIONS[channel % len(STATIONS)] / 10.0), str(channel))


# A port as the program names it and the device it is in the sandbox.
Port = collections.namedtuple("Port", "name device")


class Platform:
    """What one build's serial layer makes of the scenarios.

    candidates, port_list: the names it probes at start-up and offers in its
    port list; unprobed: a port it does neither with, whose receiver must
    hear nothing.  failed_write, failed_read: the lines it prints for a
    write or a read that fails (no port, a hung-up line), or None where
    those are silent.  read_time_out: how long a one-byte read that finds
    nothing waits, in seconds."""

    def __init__(self, name, candidates, port_list, unprobed, failed_write=None, failed_read=None, read_time_out=0.0):
        self.name = name
        self.candidates = candidates
        self.port_list = port_list
        self.unprobed = unprobed
        self.failed_write = failed_write
        self.failed_read = failed_read
        self.read_time_out = read_time_out

    def port_named(self, name):
        for port in self.candidates + self.port_list:
            if port.name == name:
                return port
        raise KeyError(name)

    def lost_writes(self, count):
        """The lines of count writes that fail."""
        return [self.failed_write] * count if self.failed_write else []

    def without_failed_reads(self, lines):
        """lines, less those of failed reads (as many as polls came)."""
        return [line for line in lines if self.failed_read is None or line != self.failed_read]


def _same_name_and_device(names):
    return [Port(name, name) for name in names]


PLATFORMS = {
    "linux": Platform(
        "linux",
        candidates=_same_name_and_device(
            ["/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyACM2", "/dev/ttyS0", "/dev/ttyS1"]
        ),
        port_list=_same_name_and_device(
            ["/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyACM2"]
        ),
        unprobed=Port("/dev/ttyUSB9", "/dev/ttyUSB9"),
    ),
    # ondivox-win: comN and \\.\COMN are /dev/ttyS{N-1}, as Wine maps them
    # (and the Linux build's double of the Win32 calls).  Its layer prints a
    # line for every failed write and read, and its reads wait for their
    # time-out, 50 + 2 ms for one byte.
    "windows": Platform(
        "windows",
        candidates=[
            Port(name, "/dev/ttyS%d" % n)
            for n, name in enumerate(["com%d" % k for k in range(1, 10)] + ["\\\\.\\COM10", "\\\\.\\COM11"])
        ],
        port_list=[Port("com%d" % k, "/dev/ttyS%d" % (k - 1)) for k in range(1, 7)],
        unprobed=Port("\\\\.\\COM12", "/dev/ttyS11"),
        failed_write="Error mandado Bytes 0   ",
        failed_read="Error leyendo Bytes 0 ",
        read_time_out=0.052,
    ),
}

# The main window as the layout tests expect it: its windows by role, the
# frame first (tests/front_panel.tsv).
Window = collections.namedtuple("Window", "window cls id text x y w h style role")


def _front_panel():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "front_panel.tsv")
    with open(path, newline="") as table:
        lines = [line for line in table if not line.startswith("#")]
    panel = {}
    for row in csv.DictReader(lines, delimiter="\t", quoting=csv.QUOTE_NONE):
        numbers = [int(row[key]) for key in ("id", "x", "y", "w", "h")]
        panel[row["role"]] = Window(row["window"], row["class"], numbers[0], row["text"], *numbers[1:],
                                    int(row["style"], 0), row["role"])
    return panel


FRONT_PANEL = _front_panel()


def place(role):
    """A window's client-area rectangle (x, y, w, h)."""
    window = FRONT_PANEL[role]
    return (window.x, window.y, window.w, window.h)


BUTTONS = {window.text: place(window.role) for window in FRONT_PANEL.values() if window.cls == "wxButton"}
# Controls by their client-area corner.
ROLE_AT = {(window.x, window.y): role for role, window in FRONT_PANEL.items() if window.cls not in ("wxFrame", "wxPanel")}


def reading_order(roles):
    """roles in the order the panel reads: row by row, left to right."""
    return sorted(roles, key=lambda role: (FRONT_PANEL[role].y, FRONT_PANEL[role].x))
FREQUENCY_DISPLAY = place("frequency display")[:2]
CHANNEL_DISPLAY = place("channel display")[:2]
PORT_LIST = place("port list")
WINDOW_TITLE = FRONT_PANEL["main window"].text
MESSAGE_BOX_TITLE = "ERROR"


def names_button(name, label):
    """Whether an accessible name is the button's with this label: it
    begins with the label ("+ Volume up"; Windows' is the label alone)."""
    return (name or "").split(" ")[0] == label


def wait_until(predicate, timeout, interval=0.02):
    """Calls predicate until it returns something true; that, or None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # A killed test run must not leave receivers or programs behind.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def readable(window):
    """window, once its displays can be read."""
    assert wait_until(lambda: window.displays()[0] is not None, PROMPT), "the window's displays cannot be read"
    return window


def spawn(argv, **kwargs):
    return subprocess.Popen(argv, preexec_fn=_die_with_parent, **kwargs)


def run_tool(*argv):
    """Runs a short X tool; its standard output, or "" when it failed."""
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=PROMPT)
    except subprocess.TimeoutExpired:
        return ""
    return done.stdout if done.returncode == 0 else ""


class LineReader:
    """Collects a pipe's lines with the time each arrived."""

    def __init__(self, pipe):
        self._pipe = pipe
        self._lines = []  # (monotonic time, bytes without the LF)
        self._changed = threading.Condition()
        self.closed = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        partial = b""
        while True:
            data = os.read(self._pipe.fileno(), 65536)
            now = time.monotonic()
            with self._changed:
                if not data:
                    if partial:
                        self._lines.append((now, partial))
                    self.closed = True
                    self._changed.notify_all()
                    return
                partial += data
                *complete, partial = partial.split(b"\n")
                self._lines.extend((now, line) for line in complete)
                self._changed.notify_all()

    def lines(self):
        with self._changed:
            return list(self._lines)

    def wait(self, predicate, timeout):
        """Waits until predicate(lines) is true or the pipe closed; the lines."""
        with self._changed:
            self._changed.wait_for(lambda: predicate(self._lines) or self.closed, timeout)
            return list(self._lines)

    def wait_closed(self, timeout):
        """Waits until the pipe closed: a process seen to exit may have
        written lines that this reader has not taken yet."""
        self.wait(lambda lines: False, timeout)


def escape_for_radiosim(data):
    """bytes -> the argument of radiosim's send command."""
    out = []
    for byte in data:
        if byte == 0x5C:
            out.append("\\\\")
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            out.append("\\x%02x" % byte)
    return "".join(out)


def unescape_radiosim_log(text):
    r"""radiosim's escaped bytes (\r \n \\ \xHH) -> bytes."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            e = text[i + 1]
            if e == "x":
                out.append(int(text[i + 2 : i + 4], 16))
                i += 4
                continue
            out += {"r": b"\r", "n": b"\n", "\\": b"\\"}[e]
            i += 2
            continue
        out += c.encode("latin-1")
        i += 1
    return bytes(out)


Chunk = collections.namedtuple("Chunk", "at data")  # at: monotonic time


class Receiver:
    """One radiosim process, its pty linked at a device path."""

    _STARTED = re.compile(r"radiosim: receiver on (\S+), linked as (\S+)$")
    _RECEIVED = re.compile(r"(\d+) RX (.*)$")

    def __init__(self, radiosim, device, options, stderr):
        self.device = device
        self._process = spawn(
            [radiosim, "--link", device] + list(options), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr
        )
        self._reader = LineReader(self._process.stdout)
        first = self._reader.wait(lambda lines: lines, PROMPT)
        match = self._STARTED.match(first[0][1].decode()) if first else None
        if not match:
            self.stop()
            raise RuntimeError("radiosim did not start on %s: %r" % (device, first))
        self.pty = match.group(1)
        # radiosim counts its log times from just before this line.
        self._zero = first[0][0]

    def command(self, line):
        self._process.stdin.write(line.encode() + b"\n")
        self._process.stdin.flush()

    def send(self, data):
        self.command("send " + escape_for_radiosim(data))

    def chunks(self):
        found = []
        for _, line in self._reader.lines()[1:]:
            match = self._RECEIVED.match(line.decode("latin-1"))
            # Every later line is a chunk: one passed over would be bytes
            # the scenario never sees.
            if not match:
                raise RuntimeError("radiosim on %s logged %r" % (self.device, line))
            at = self._zero + int(match.group(1)) / 1000.0
            found.append(Chunk(at, unescape_radiosim_log(match.group(2))))
        return found

    def received(self):
        return b"".join(chunk.data for chunk in self.chunks())

    def received_since(self, mark, count):
        """Waits up to PROMPT for count bytes after the first mark bytes; the bytes after mark."""
        wait_until(lambda: len(self.received()) >= mark + count, PROMPT)
        return self.received()[mark:]

    def stop(self):
        if self._process.poll() is None:
            try:
                self.command("quit")
                self._process.wait(timeout=PROMPT)
            except (OSError, subprocess.TimeoutExpired):
                self._process.kill()
                self._process.wait()


class Program:
    """The program under test, with its standard output collected."""

    def __init__(self, binary, stderr, trace_file=None, traced_paths=(), environment=None):
        argv = [binary]
        if trace_file:
            # Only the port's system calls, to see writes and the close.
            argv = ["strace", "-f", "-q", "-o", trace_file, "-e", "trace=openat,write,close"]
            for path in traced_paths:
                argv += ["-P", path]
            argv.append(binary)
        self._traced = bool(trace_file)
        # GTK 2 loads the accessibility bridge only when asked; GTK 3 has it
        # built in and ignores these names.
        env = dict(os.environ, GDK_BACKEND="x11", GTK_MODULES="gail:atk-bridge")
        # None takes a variable away (DISPLAY, for a Wayland client).
        for name, value in (environment or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        if trace_file:
            # LeakSanitizer cannot work under ptrace: in a sanitizer build the
            # untraced scenarios and tests/robustness/leak-check find leaks.
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        env.pop("NO_AT_BRIDGE", None)
        self._process = spawn(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr, env=env)
        self._stdout = LineReader(self._process.stdout)
        self.started = time.monotonic()

    def lines(self):
        return [line.decode("utf-8", "replace") for _, line in self._stdout.lines()]

    def timed_lines(self):
        return [(at, line.decode("utf-8", "replace")) for at, line in self._stdout.lines()]

    def wait_lines(self, count, timeout):
        """Waits until at least count lines are out; all lines so far."""
        self._stdout.wait(lambda lines: len(lines) >= count, timeout)
        return self.lines()

    def wait_exit(self, timeout):
        try:
            status = self._process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        self._stdout.wait_closed(PROMPT)
        return status

    def running(self):
        return self._process.poll() is None

    def pids(self):
        """The process ids the program runs as: under strace, its child too."""
        pid = self._process.pid
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
                return {pid} | {int(child) for child in children.read().split()}
        except OSError:
            return {pid}

    def pid(self):
        """The program's own process id (strace's child when traced)."""
        if not self._traced:
            return self._process.pid
        strace = self._process.pid
        with open("/proc/%d/task/%d/children" % (strace, strace)) as children:
            return int(children.read().split()[0])

    def open_files(self):
        """What the program's descriptors lead to, one entry per descriptor, sorted."""
        fds = "/proc/%d/fd" % self.pid()
        held = []
        for fd in os.listdir(fds):
            try:
                held.append(os.readlink(os.path.join(fds, fd)))
            except OSError:  # closed meanwhile
                continue
        return sorted(held)

    def open_ptys(self):
        """The pseudo-terminals the program holds, one entry per descriptor."""
        return [path for path in self.open_files() if path.startswith("/dev/pts/")]

    def stop(self):
        if self._process.poll() is None:
            self._process.kill()
            self._process.wait()


def _pyatspi():
    # Imported on first use: collecting the scenarios needs no D-Bus.  Roles
    # are compared as its ROLE_ constants: at-spi2-core releases print some
    # differently (2.46 "push button", 2.56 "button").
    import pyatspi

    pyatspi.setTimeout(3000, 15000)
    return pyatspi


class Screen:
    """The program's windows as X and the accessibility tree show them."""

    def __init__(self, program):
        # By process, not by name: the program names itself after its
        # desktop entry once the toolkit is up, after the bridge registered.
        self._program = program
        self.atspi = _pyatspi()

    # --- X ---------------------------------------------------------------

    @staticmethod
    def visible_window(title, pid=None):
        """A shown window of that title (of the process pid, where given)."""
        by_pid = ["--pid", str(pid)] if pid else []
        ids = run_tool("xdotool", "search", "--onlyvisible", *by_pid, "--name", "^%s$" % re.escape(title)).split()
        return int(ids[0]) if ids else None

    @staticmethod
    def origin(window):
        """Top-left corner of a window's client area on the screen.  (xdotool
        adds a window manager's frame offset twice.)"""
        geometry = run_tool("xwininfo", "-id", str(window))
        x = re.search(r"Absolute upper-left X:\s+(-?\d+)", geometry)
        y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", geometry)
        return (int(x.group(1)), int(y.group(1))) if x and y else None

    @staticmethod
    def click_at(x, y):
        run_tool("xdotool", "mousemove", str(x), str(y), "click", "1")

    @staticmethod
    def type_text(text):
        run_tool("xdotool", "key", "ctrl+a", "BackSpace")
        if text:
            run_tool("xdotool", "type", "--delay", "20", text)

    @staticmethod
    def press_key(window, key):
        run_tool("xdotool", "windowfocus", str(window))
        run_tool("xdotool", "key", key)

    @staticmethod
    def request_close(window):
        """What a title bar's close box does: a WM_DELETE_WINDOW message."""
        from Xlib import X, display, protocol

        connection = display.Display()
        try:
            target = connection.create_resource_object("window", window)
            message = protocol.event.ClientMessage(
                window=target,
                client_type=connection.intern_atom("WM_PROTOCOLS"),
                data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]),
            )
            target.send_event(message, event_mask=0)
            # A round trip: closing right after a flush lost the message now and then.
            connection.sync()
        finally:
            connection.close()

    # --- accessibility tree ----------------------------------------------

    def application(self):
        desktop = self.atspi.Registry.getDesktop(0)
        pids = self._program.pids()
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.get_process_id() in pids:
                return child
        return None

    def toplevels(self):
        application = self.application()
        if application is None:
            return []
        return [application.getChildAtIndex(i) for i in range(application.childCount)]

    def descendants(self, accessible):
        for i in range(accessible.childCount):
            child = accessible.getChildAtIndex(i)
            if child is not None:
                yield child
                yield from self.descendants(child)

    def is_message_box(self, accessible):
        """The modal box, whichever of the two roles the toolkit gives it."""
        return accessible.getRole() in (self.atspi.ROLE_ALERT, self.atspi.ROLE_DIALOG)

    def showing(self, accessible):
        return accessible.getState().contains(self.atspi.STATE_SHOWING)

    def focused_state(self):
        return self.atspi.STATE_FOCUSED

    def extents(self, accessible):
        box = accessible.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return (box.x, box.y, box.width, box.height)

    @staticmethod
    def text_of(accessible):
        return accessible.queryText().getText(0, -1)

    def safely(self, read):
        """A read of the tree, or None while the program cannot answer."""
        try:
            return read()
        except Exception:  # GLib.Error and friends from a busy or gone program
            return None


class MainWindow:
    """The shown main window: its controls by their places."""

    def __init__(self, screen, window, origin):
        self.screen = screen
        self.window = window
        self.origin = origin
        self._controls = {}

    def _frame(self):
        for toplevel in self.screen.toplevels():
            if toplevel.getRole() == self.screen.atspi.ROLE_FRAME and toplevel.name == WINDOW_TITLE:
                return toplevel
        raise LookupError("no frame %r" % WINDOW_TITLE)

    def _control_at(self, role, client_xy):
        key = (role, client_xy)
        if key not in self._controls:
            want = (self.origin[0] + client_xy[0], self.origin[1] + client_xy[1])
            for accessible in self.screen.descendants(self._frame()):
                if accessible.getRole() == role and self.screen.extents(accessible)[:2] == want:
                    self._controls[key] = accessible
                    break
            else:
                raise LookupError("no %s at %r" % (role, client_xy))
        return self._controls[key]

    def frequency(self):
        return self.screen.safely(lambda: self.screen.text_of(self._control_at(self.screen.atspi.ROLE_TEXT, FREQUENCY_DISPLAY)))

    def channel(self):
        return self.screen.safely(lambda: self.screen.text_of(self._control_at(self.screen.atspi.ROLE_TEXT, CHANNEL_DISPLAY)))

    def displays(self):
        """(frequency display, channel display) as the window shows them."""
        return (self.frequency(), self.channel())

    def port_choice(self):
        def read():
            combo = self._control_at(self.screen.atspi.ROLE_COMBO_BOX, PORT_LIST[:2])
            entry = [a for a in self.screen.descendants(combo) if a.getRole() == self.screen.atspi.ROLE_TEXT][0]
            return self.screen.text_of(entry)

        return self.screen.safely(read)

    def button_label_at(self, rectangle):
        def read():
            return self._control_at(self.screen.atspi.ROLE_PUSH_BUTTON, rectangle[:2]).name

        return self.screen.safely(read)

    def shown(self):
        return bool(self.screen.safely(lambda: self.screen.showing(self._frame())))

    def control_roles(self):
        """{accessible: its control's role} of every control the tree shows
        at a place of the front panel (a combo box's parts are the combo box's)."""

        def read():
            ox, oy = self.origin
            found = {}
            for accessible in self.screen.descendants(self._frame()):
                x, y = self.screen.extents(accessible)[:2]
                role = ROLE_AT.get((x - ox, y - oy))
                if role and role not in found.values():
                    found[accessible] = role
            return found

        return self.screen.safely(read) or {}

    def focused(self):
        """The role of the control with the keyboard focus, or None."""

        def read():
            ox, oy = self.origin
            for accessible in self.screen.descendants(self._frame()):
                if not accessible.getState().contains(self.screen.focused_state()):
                    continue
                while accessible is not None:
                    x, y = self.screen.extents(accessible)[:2]
                    if (x - ox, y - oy) in ROLE_AT:
                        return ROLE_AT[(x - ox, y - oy)]
                    accessible = accessible.parent
            return None

        return self.screen.safely(read)

    def press(self, key):
        """A key press (xdotool's name) on the window, wherever its focus is."""
        self.screen.press_key(self.window, key)

    def labels(self):
        """{text: (x, y, w, h) on the screen} of the window's labels, by the
        text they show (a display's label is named as its display)."""

        def read():
            return {
                self.screen.text_of(accessible): self.screen.extents(accessible)
                for accessible in self.screen.descendants(self._frame())
                if accessible.getRole() == self.screen.atspi.ROLE_LABEL
            }

        return self.screen.safely(read)

    def click_client(self, x, y):
        self.screen.click_at(self.origin[0] + x, self.origin[1] + y)

    def click(self, label):
        x, y, w, h = BUTTONS[label]
        # A click that lands elsewhere would make a wrong scenario pass.
        name = self.button_label_at(BUTTONS[label])
        assert names_button(name, label), "no button %r at %r: %r" % (label, (x, y), name)
        self.screen.click_at(self.origin[0] + x + w // 2, self.origin[1] + y + h // 2)

    def to_front(self):
        """Raises the window over another one at the same place (there is
        no window manager), so that clicks reach it."""
        run_tool("xdotool", "windowraise", str(self.window))

    def stays(self, expected, duration):
        """True when (frequency, channel) is expected for the whole duration."""
        return wait_until(lambda: self.displays() != expected, duration) is None and self.displays() == expected

    def wait_displays(self, expected, timeout):
        """Waits until (frequency, channel) is expected; seconds taken, or None."""
        start = time.monotonic()
        if wait_until(lambda: self.displays() == expected, timeout):
            return time.monotonic() - start
        return None

    def choose_port(self, name):
        """Picks an entry of the port list with the mouse, as a user does."""
        x, y, w, h = PORT_LIST
        self.screen.click_at(self.origin[0] + x + w - 10, self.origin[1] + y + h // 2)

        def shown_entry():
            combo = self._control_at(self.screen.atspi.ROLE_COMBO_BOX, PORT_LIST[:2])
            for accessible in self.screen.descendants(combo):
                if (
                    accessible.getRole() == self.screen.atspi.ROLE_MENU_ITEM
                    and accessible.name == name
                    and self.screen.showing(accessible)
                ):
                    return self.screen.extents(accessible)
            return None

        box = wait_until(lambda: self.screen.safely(shown_entry), PROMPT)
        assert box, "the port list shows no entry %r" % name
        self.screen.click_at(box[0] + box[2] // 2, box[1] + box[3] // 2)
        assert wait_until(lambda: self.port_choice() == name, PROMPT), "port list shows %r" % self.port_choice()

    def list_shown(self):
        """Whether the port list's entries are dropped down."""

        def read():
            combo = self._control_at(self.screen.atspi.ROLE_COMBO_BOX, PORT_LIST[:2])
            return any(
                accessible.getRole() == self.screen.atspi.ROLE_MENU_ITEM and self.screen.showing(accessible)
                for accessible in self.screen.descendants(combo)
            )

        return bool(self.screen.safely(read))

    def type_port_name(self, text):
        """Replaces the port list's text by typing (nothing for an empty
        text), which leaves no entry selected."""
        x, y, w, h = PORT_LIST
        self.screen.click_at(self.origin[0] + x + w // 3, self.origin[1] + y + h // 2)
        self.screen.type_text(text)
        assert wait_until(lambda: self.port_choice() == text, PROMPT), "port list shows %r" % self.port_choice()


class MessageBox:
    """The modal "ERROR" box of a port that cannot be opened."""

    def __init__(self, screen, window):
        self.screen = screen
        self.window = window

    def _alert(self):
        for toplevel in self.screen.toplevels():
            if self.screen.is_message_box(toplevel) and self.screen.showing(toplevel):
                return toplevel
        return None

    def accessible_name(self):
        return self.screen.safely(lambda: self._alert().name)

    def message(self):
        def read():
            labels = [
                a.name
                for a in self.screen.descendants(self._alert())
                if a.getRole() == self.screen.atspi.ROLE_LABEL and a.name
            ]
            return labels

        return self.screen.safely(read)

    def buttons(self):
        def read():
            return [
                a.name
                for a in self.screen.descendants(self._alert())
                if a.getRole() == self.screen.atspi.ROLE_PUSH_BUTTON
            ]

        return self.screen.safely(read)

    def dismiss_with_key(self):
        self.screen.press_key(self.window, "Return")
        return wait_until(lambda: Screen.visible_window(MESSAGE_BOX_TITLE) is None, PROMPT) is not None


StraceCall = collections.namedtuple("StraceCall", "name args result")


def read_strace(path):
    """The system calls of an strace -o file, in order (unfinished ones joined)."""
    calls = []
    pending = {}
    pattern = re.compile(r"^(\d+)\s+(.*)$")
    with open(path, encoding="latin-1") as trace:
        for raw in trace:
            match = pattern.match(raw.rstrip("\n"))
            if not match:
                continue
            pid, text = match.groups()
            if text.endswith("<unfinished ...>"):
                pending[pid] = text[: -len("<unfinished ...>")].rstrip()
                continue
            resumed = re.match(r"<\.\.\. \w+ resumed>(.*)$", text)
            if resumed:
                text = pending.pop(pid, "") + resumed.group(1)
            call = re.match(r"(\w+)\((.*)\)\s+=\s+(.*)$", text)
            if call:
                calls.append(StraceCall(*call.groups()))
    return calls


class Rig:
    """One scenario's world: receivers, the program, its windows."""

    def __init__(self, binary, radiosim, platform, workdir):
        self.binary = binary
        self.radiosim = radiosim
        self.platform = platform
        self.workdir = workdir
        self.receivers = []
        self.program = None
        self._others = []
        self._logs = []

    def _log(self, name):
        log = open(os.path.join(self.workdir, name), "wb")
        self._logs.append(log)
        return log

    def receiver(self, port, *options):
        """A simulated receiver whose pty appears as port's device."""
        receiver = Receiver(
            self.radiosim, port.device, options, self._log("radiosim-%d.err" % len(self.receivers))
        )
        self.receivers.append(receiver)
        return receiver

    def start_program(self, trace=False, environment=None):
        """environment: variables set for the program (a theme, say), or
        taken away where None."""
        trace_file = os.path.join(self.workdir, "strace.txt") if trace else None
        traced = [r.device for r in self.receivers]
        self.program = Program(self.binary, self._log("program.err"), trace_file, traced, environment)
        self.screen = Screen(self.program)
        return self.program

    def found_receiver(self, index=0, trace=False):
        """A receiver found at start-up on candidate index, reporting only
        after commands; the window shown.  (port, receiver, program, window)"""
        port = self.platform.candidates[index]
        receiver = self.receiver(port, "--report-period", "0")
        program = self.start_program(trace=trace)
        window = self.main_window(PROMPT + 2)
        assert program.lines() == found_lines(port)
        assert window.displays() == (port.name, "--")
        assert program.open_ptys() == [receiver.pty]
        return port, receiver, program, window

    def other_window(self, timeout):
        """Another run of the program beside the first (which stays
        self.program), and its window: (program, window)."""
        program = Program(self.binary, self._log("program-%d.err" % (len(self._others) + 1)))
        self._others.append(program)
        found = wait_until(lambda: Screen.visible_window(WINDOW_TITLE, program.pid()), timeout)
        assert found, "no window %r of process %d; stdout %r" % (WINDOW_TITLE, program.pid(), program.lines())
        window = MainWindow(Screen(program), found, Screen.origin(found))
        return program, readable(window)

    def shares_ports(self):
        """Whether the program serves its port to others.  Not the Linux
        build of the Win32 layer: its ports are named comN, no path to name
        a socket after (the named pipe's sharing runs under Wine)."""
        return self.platform.name == "linux"

    def ctl_argv(self, *args):
        """ondivox-ctl, which every build has beside the window, with args."""
        return [os.path.join(os.path.dirname(self.binary), "ondivox-ctl")] + list(args)

    # ondivox-ctl runs in the tests' own environment.
    ctl_environment = None

    def program_name(self):
        """The name a holder gives itself to its clients: its process name."""
        return os.path.basename(self.binary)[:15]

    def process_id(self, program, window):
        """The process id a holder gives its clients."""
        return program.pid()

    def wait_served(self, port):
        """Waits until a holder serves port."""
        import ondivox_share  # which builds on this module

        ondivox_share.wait_served(port)

    def trace(self):
        return read_strace(os.path.join(self.workdir, "strace.txt"))

    def port_calls_after_reopen(self):
        """The program's system calls on the receiver's port after the
        start-up open, and the port's descriptor."""
        calls = self.trace()
        opens = [i for i, call in enumerate(calls) if call.name == "openat"]
        assert len(opens) == 2, calls  # the probe's open and the open for use
        port_fd = calls[opens[1]].result
        return ["%s(%s) = %s" % call for call in calls[opens[1] + 1 :]], port_fd

    def main_window(self, timeout):
        """Waits for the main window to be shown and readable."""
        window = wait_until(lambda: Screen.visible_window(WINDOW_TITLE), timeout)
        assert window, "no window %r after %.1f s; stdout %r" % (WINDOW_TITLE, timeout, self.program.lines())
        main = MainWindow(self.screen, window, Screen.origin(window))
        return readable(main)

    def message_box(self, timeout):
        window = wait_until(lambda: Screen.visible_window(MESSAGE_BOX_TITLE), timeout)
        assert window, "no message box %r; stdout %r" % (MESSAGE_BOX_TITLE, self.program.lines())
        box = MessageBox(self.screen, window)
        assert wait_until(box.accessible_name, PROMPT), "the message box cannot be read"
        return box

    def close(self):
        for program in [self.program] + self._others:
            if program:
                program.stop()
        for receiver in self.receivers:
            receiver.stop()
        for log in self._logs:
            log.close()
