# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs ondivox-win.exe under Wine for the end-to-end scenarios.

The rig of ondivox_e2e with three pieces replaced:

- the program runs as `wine ondivox-win.exe > stdout.txt` in a Wine prefix
  of the scenario's own (hard links to the prefix tests/win/make-prefix
  booted for the run, its COM ports linked to the platform's /dev/ttyS*)
  with a wineserver of its own, started inside the private /dev, so that
  Wine opens the ports there and nowhere else;
- its standard output is read from that file as it grows, which is how a
  Windows user sees the lines (a windowed program has no console);
- the windows are read with ondivox-inspect, a Win32 program of the tests
  run in the same prefix (tests/win/inspect.cpp), since AT-SPI does not
  reach Wine's windows.

Clicks, key presses and the close box's message still go through X: with
no window manager, Wine puts each window's X window at its Win32 screen
place, client area only.
"""

import json
import os
import select
import shutil
import subprocess
import threading
import time

import ondivox_e2e
import ondivox_pipe
from ondivox_e2e import (
    BUTTONS,
    CHANNEL_DISPLAY,
    FREQUENCY_DISPLAY,
    MESSAGE_BOX_TITLE,
    PORT_LIST,
    PROMPT,
    ROLE_AT,
    WINDOW_TITLE,
    MainWindow,
    MessageBox,
    Program,
    Rig,
    Screen,
    readable,
    spawn,
    wait_until,
)

# Quiet, and no offer to install Mono or Gecko into a prefix.
WINE_ENVIRONMENT = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
# Marks a line that ended in a bare LF: the runtime's text mode writes CR LF.
BARE_LF = " [LF without CR]"
# Seconds the wineserver stays with no program connected.
SERVER_LINGER = 10
# Seconds Wine waits, as a window closes, for a window manager to withdraw
# it (winex11's poll of 2000 ms on the X connection); the scenarios run with
# none, so a program that closes its window ends that much later.
WITHDRAW_WAIT = 2.0


def dosdevice(name):
    """The prefix's link name for a port name: com1, and com10 for \\\\.\\COM10."""
    return name.rsplit("\\", 1)[-1].lower()


class Prefix:
    """A scenario's Wine prefix and its wineserver."""

    def __init__(self, template, path, ports, server_log):
        # Hard links: a booted prefix holds 700 MB of DLLs.  The registry
        # files are copies, since the server writes them back.
        for directory, subdirectories, files in os.walk(template):
            target = os.path.join(path, os.path.relpath(directory, template))
            os.makedirs(target, exist_ok=True)
            for name in subdirectories + files:
                source = os.path.join(directory, name)
                if os.path.islink(source):  # dosdevices/c: and the like
                    os.symlink(os.readlink(source), os.path.join(target, name))
                elif name in files and (name.endswith(".reg") or name.startswith(".")):
                    shutil.copy2(source, os.path.join(target, name))
                elif name in files:
                    os.link(source, os.path.join(target, name))
        for port in ports:
            os.symlink(port.device, os.path.join(path, "dosdevices", dosdevice(port.name)))
        self.path = path
        self.environment = dict(os.environ, WINEPREFIX=path, **WINE_ENVIRONMENT)
        self._server_log = server_log
        self._start_server()
        stat = os.stat(path)
        self._server_directory = "server-%x-%x" % (stat.st_dev, stat.st_ino)

    def _start_server(self):
        # Started here, inside the private /dev, and kept for a while with no
        # program connected, so that starts in this prefix take a fraction
        # of a second; a scenario that dies leaves it for that while only.
        subprocess.run(
            ["wineserver", "-p%d" % SERVER_LINGER],
            env=self.environment,
            stdout=self._server_log,
            stderr=self._server_log,
            check=True,
            timeout=PROMPT,
        )

    def restart(self):
        """A new wineserver, whose first program reads the registry afresh."""
        subprocess.run(["wineserver", "-k"], env=self.environment, stderr=subprocess.DEVNULL, timeout=PROMPT)
        subprocess.run(["wineserver", "-w"], env=self.environment, stderr=subprocess.DEVNULL, timeout=PROMPT)
        self._start_server()

    def server_pid(self):
        """The wineserver of this prefix, which holds every port the program opens."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                exe = os.path.basename(os.readlink("/proc/%s/exe" % entry))
                cwd = os.readlink("/proc/%s/cwd" % entry)
            except OSError:
                continue
            if exe.startswith("wineserver") and os.path.basename(cwd) == self._server_directory:
                return int(entry)
        return None

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.environment, stderr=subprocess.DEVNULL, timeout=PROMPT)


class FileLineReader(ondivox_e2e.LineReader):
    """Collects the lines of a file that a process writes, as they arrive."""

    def __init__(self, path, process):
        self._path = path
        self._process = process
        super().__init__(None)

    def _run(self):
        partial = b""
        with open(self._path, "rb") as stream:
            while True:
                alive = self._process.poll() is None
                data = stream.read()
                now = time.monotonic()
                with self._changed:
                    if data:
                        partial += data
                        *complete, partial = partial.split(b"\n")
                        self._lines.extend((now, line[:-1] if line.endswith(b"\r") else line + BARE_LF.encode())
                                           for line in complete)
                        self._changed.notify_all()
                    elif not alive:
                        if partial:
                            self._lines.append((now, partial))
                        self.closed = True
                        self._changed.notify_all()
                        return
                time.sleep(0.005)


class WineProgram(Program):
    """The program under Wine, its standard output redirected to a file."""

    def __init__(self, binary, prefix, workdir, stderr, trace_file=None, traced_paths=(), environment=None):
        argv = ["wine", binary]
        if trace_file:
            # Wine's server opens the port and hands the program a
            # descriptor: only the program's writes and closes show here.
            argv = ["strace", "-f", "-q", "-o", trace_file, "-e", "trace=write,close"]
            for path in traced_paths:
                argv += ["-P", path]
            argv += ["wine", binary]
        self._traced = bool(trace_file)
        self._prefix = prefix
        self.stdout_path = os.path.join(workdir, "stdout.txt")
        with open(self.stdout_path, "wb") as stdout:
            env = dict(prefix.environment)
            # None takes a variable away, as for a Linux build.
            for name, value in (environment or {}).items():
                if value is None:
                    env.pop(name, None)
                else:
                    env[name] = value
            self._process = spawn(argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr, env=env)
        self.started = time.monotonic()
        self._stdout = FileLineReader(self.stdout_path, self._process)

    def wait_exit(self, timeout):
        return Program.wait_exit(self, timeout + WITHDRAW_WAIT)

    def open_ptys(self):
        """The pseudo-terminals held by the program or, on its behalf, by the
        wineserver, which opens them: one entry per pty."""
        held = set(Program.open_ptys(self))
        server = self._prefix.server_pid()
        fds = "/proc/%d/fd" % server
        for fd in os.listdir(fds):
            try:
                path = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue
            if path.startswith("/dev/pts/"):
                held.add(path)
        return sorted(held)


class Inspector:
    """ondivox-inspect in the prefix: one request, one JSON answer."""

    def __init__(self, exe, prefix, stderr):
        self._process = spawn(
            ["wine", exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr, env=prefix.environment
        )
        self._pending = b""
        self._lock = threading.Lock()
        # The first answer also shows that Wine's services are up.
        if self.ask("top %s" % WINDOW_TITLE, timeout=60) is Ellipsis:
            raise RuntimeError("ondivox-inspect does not answer")

    def ask(self, request, timeout=PROMPT):
        """The answer, or Ellipsis when none came in time."""
        with self._lock:
            self._process.stdin.write(request.encode("utf-8") + b"\n")
            self._process.stdin.flush()
            deadline = time.monotonic() + timeout
            while b"\n" not in self._pending:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([self._process.stdout], [], [], left)[0]:
                    return Ellipsis
                data = os.read(self._process.stdout.fileno(), 65536)
                if not data:
                    return Ellipsis
                self._pending += data
            line, self._pending = self._pending.split(b"\n", 1)
            return json.loads(line.decode("utf-8"))

    def top(self, title):
        answer = self.ask("top " + title)
        return answer if isinstance(answer, dict) else None

    def tops(self, title):
        answer = self.ask("tops " + title)
        return answer if isinstance(answer, list) else []

    def children(self, window):
        answer = self.ask("children %d" % window["hwnd"])
        return answer if isinstance(answer, list) else []

    def text(self, hwnd):
        answer = self.ask("text %d" % hwnd)
        return answer if isinstance(answer, str) else None

    def measure(self, hwnd, texts):
        answer = self.ask("measure %d %s" % (hwnd, "\t".join(texts)))
        assert isinstance(answer, dict) and "error" not in answer, answer
        return answer

    def popup_list(self):
        """The entries of the shown drop-down list: [{"text", "rect"}]."""
        popup = self.ask("popup ComboLBox")
        if not isinstance(popup, dict):
            return None
        return self.ask("list %d" % popup["hwnd"])

    def close(self):
        if self._process.poll() is None:
            self._process.stdin.close()
            try:
                self._process.wait(timeout=PROMPT)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()


class WineScreen(Screen):
    """The X side of Screen (window search, clicks, keys, the close message);
    the windows' contents come from the inspector."""

    def __init__(self, application_name, inspector):
        self.application_name = application_name
        self.inspector = inspector


def _client_rect(control, origin):
    x, y, w, h = control["rect"]
    return (x - origin[0], y - origin[1], w, h)


class WineMainWindow(MainWindow):
    """The shown main window, its controls found by class and place."""

    def __init__(self, screen, top):
        super().__init__(screen, top["xwindow"], tuple(top["client"][:2]))
        self.top = top

    def controls(self):
        """Every control with its rectangle in the client area."""
        return [
            dict(control, client=_client_rect(control, self.origin))
            for control in self.screen.inspector.children(self.top)
        ]

    def _control(self, kind, client_xy):
        key = (kind, client_xy)
        if key not in self._controls:
            for control in self.controls():
                if control["class"] == kind and control["client"][:2] == client_xy:
                    self._controls[key] = control
                    break
            else:
                raise LookupError("no %s at %r" % (kind, client_xy))
        return self._controls[key]

    def _text_at(self, kind, client_xy):
        try:
            return self.screen.inspector.text(self._control(kind, client_xy)["hwnd"])
        except LookupError:
            return None

    def frequency(self):
        return self._text_at("Edit", FREQUENCY_DISPLAY)

    def channel(self):
        return self._text_at("Edit", CHANNEL_DISPLAY)

    def port_list(self):
        return self._control("ComboBox", PORT_LIST[:2])

    def port_entry(self):
        """The port list's edit field, a child of the combo box."""
        combo = self.port_list()
        for control in self.controls():
            if control["class"] == "Edit" and control["parent"] == combo["hwnd"]:
                return control
        raise LookupError("the port list has no edit field")

    def port_choice(self):
        return self._text_at("ComboBox", PORT_LIST[:2])

    def button_label_at(self, rectangle):
        return self._text_at("Button", rectangle[:2])

    def shown(self):
        return self.screen.inspector.top(WINDOW_TITLE) is not None

    def focused(self):
        """The role of the control with the keyboard focus (the port list's
        for its edit field), or None."""
        focus = self.screen.inspector.ask("focus %d" % self.top["hwnd"])
        controls = {control["hwnd"]: control for control in self.controls()}
        while focus in controls:
            place = tuple(controls[focus]["client"][:2])
            if place in ROLE_AT:
                return ROLE_AT[place]
            focus = controls[focus]["parent"]
        return None

    def list_shown(self):
        return bool(self.screen.inspector.popup_list())

    def accessible(self):
        """{role: what MSAA reads of that control} of every front-panel control."""
        return {
            ROLE_AT[tuple(control["client"][:2])]: self.screen.inspector.ask("msaa %d" % control["hwnd"])
            for control in self.controls()
            if tuple(control["client"][:2]) in ROLE_AT
        }

    def choose_port(self, name):
        """Picks an entry of the port list with the mouse, as a user does."""
        x, y, w, h = self.port_list()["client"]
        self.click_client(x + w - 8, y + h // 2)
        entries = wait_until(self.screen.inspector.popup_list, PROMPT)
        assert entries, "the port list does not drop down"
        entry = [e for e in entries if e["text"] == name]
        assert entry, "the port list shows no entry %r: %r" % (name, entries)
        ex, ey, ew, eh = entry[0]["rect"]
        self.screen.click_at(ex + ew // 2, ey + eh // 2)
        assert wait_until(lambda: self.port_choice() == name, PROMPT), "port list shows %r" % self.port_choice()


class WineMessageBox(MessageBox):
    """The modal "ERROR" box: a Win32 dialog with a static text and a button."""

    def __init__(self, screen, top):
        super().__init__(screen, top["xwindow"])
        self.top = top

    def accessible_name(self):
        return self.top["class"]

    def message(self):
        return [c["text"] for c in self.screen.inspector.children(self.top) if c["class"] == "Static" and c["text"]]

    def buttons(self):
        return [c["text"] for c in self.screen.inspector.children(self.top) if c["class"] == "Button"]


class WineRig(Rig):
    """One scenario's world under Wine."""

    def __init__(self, binary, radiosim, platform, workdir, template, inspector, pipe_client):
        super().__init__(binary, radiosim, platform, workdir)
        self.pipe_client = pipe_client
        self.prefix = Prefix(
            template,
            os.path.join(workdir, "prefix"),
            platform.candidates,
            self._log("wineserver.err"),
        )
        self._inspector_exe = inspector
        self._start_inspector()

    def _start_inspector(self):
        try:
            self.inspector = Inspector(self._inspector_exe, self.prefix, self._log("inspect.err"))
        except Exception:
            self.prefix.close()
            raise
        self.screen = WineScreen(os.path.basename(self.binary), self.inspector)

    def restart(self):
        """The prefix's wineserver and the inspector anew, so that what
        Wine reads once for its desktop is read again from the registry
        (Wine 10 keeps the screen's resolution the desktop started with;
        Wine 8 reads it at each program's start)."""
        self.inspector.close()
        self.prefix.restart()
        self._start_inspector()

    def start_program(self, trace=False, environment=None):
        trace_file = os.path.join(self.workdir, "strace.txt") if trace else None
        traced = [r.device for r in self.receivers]
        self.program = WineProgram(
            self.binary, self.prefix, self.workdir, self._log("program.err"), trace_file, traced, environment
        )
        return self.program

    def other_window(self, timeout):
        """Another run of the exe beside the first, in a folder of its own
        for its output, and its window: (program, window)."""
        known = {top["hwnd"] for top in self.inspector.tops(WINDOW_TITLE)}
        workdir = os.path.join(self.workdir, "program-%d" % (len(self._others) + 1))
        os.makedirs(workdir)
        program = WineProgram(self.binary, self.prefix, workdir, self._log(os.path.basename(workdir) + ".err"))
        self._others.append(program)

        def new_window():
            return next((top for top in self.inspector.tops(WINDOW_TITLE) if top["hwnd"] not in known), None)

        top = wait_until(new_window, timeout)
        assert top, "no second window %r after %.1f s; stdout %r" % (WINDOW_TITLE, timeout, program.lines())
        window = WineMainWindow(self.screen, top)
        return program, readable(window)

    def shares_ports(self):
        return True

    def ctl_argv(self, *args):
        return ["wine", os.path.join(os.path.dirname(self.binary), "ondivox-ctl.exe")] + list(args)

    @property
    def ctl_environment(self):
        return self.prefix.environment

    def program_name(self):
        return os.path.splitext(os.path.basename(self.binary))[0]

    def process_id(self, program, window):
        # Wine's process id, not the Linux one of the wine process.
        return window.top["pid"]

    def wait_served(self, port):
        greeting = ondivox_pipe.wait_served(self.pipe_client, self.prefix.environment, port)
        assert greeting, "nobody serves " + ondivox_pipe.pipe_name(port)
        return greeting

    def port_calls_after_reopen(self):
        """The program's calls on the port after discovery let it go: the
        server opens it, so the first close ends discovery's share."""
        calls = self.trace()
        closes = [i for i, call in enumerate(calls) if call.name == "close"]
        assert closes, calls
        after = calls[closes[0] + 1 :]
        fd = after[0].args.split(",")[0] if after else None
        return ["%s(%s) = %s" % call for call in after], fd

    def main_window(self, timeout):
        top = wait_until(lambda: self.inspector.top(WINDOW_TITLE), timeout)
        assert top, "no window %r after %.1f s; stdout %r" % (WINDOW_TITLE, timeout, self.program.lines())
        main = WineMainWindow(self.screen, top)
        return readable(main)

    def message_box(self, timeout):
        top = wait_until(lambda: self.inspector.top(MESSAGE_BOX_TITLE), timeout)
        assert top, "no message box %r; stdout %r" % (MESSAGE_BOX_TITLE, self.program.lines())
        return WineMessageBox(self.screen, top)

    def close(self):
        if self.program:
            self.program.stop()
        self.inspector.close()
        self.prefix.close()
        super().close()
