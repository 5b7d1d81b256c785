# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a Linux build natively on Wayland for the end-to-end scenarios.

The rig of ondivox_e2e with the display replaced: weston, started for the
scenario with its X11 backend on the scenario's Xvfb (which gives it a
seat: Xvfb's keyboard and pointer) and a runtime folder of its own; the
program with GDK_BACKEND=wayland and no DISPLAY.  Xvfb's root window shows
what weston shows, so screenshots still come from X.

Buttons are pressed through the accessibility tree (their click action),
since weston keeps its pointer where X's does not reach it.  An action
whose handler opens the modal box gets its answer only when the box closes,
and until then the program answers no accessibility call at all: the
presses therefore go through a helper process (this file run as a script),
and the box is read from the screen with tesseract.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from ondivox_e2e import (
    BUTTONS,
    FREQUENCY_DISPLAY,
    FRONT_PANEL,
    MESSAGE_BOX_TITLE,
    PROMPT,
    WINDOW_TITLE,
    MainWindow,
    Rig,
    Screen,
    names_button,
    place,
    readable,
    run_tool,
    spawn,
    wait_until,
)

SOCKET = "wayland-ondivox"
# The panel's colour: where it is, is the window's client area.
PANEL = (255, 255, 128)
CLIENT_SIZE = (FRONT_PANEL["main window"].w, FRONT_PANEL["main window"].h)


class Compositor:
    """weston on the scenario's X display, until close()."""

    def __init__(self, log):
        # Private, mode 700, and short: a socket path has 108 bytes.
        self.runtime = tempfile.mkdtemp(prefix="ondivox-wl-")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        width, height = _screen_size()
        # weston and the shell client it launches go as one group.
        self._process = spawn(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=%d" % width, "--height=%d" % height,
             "--socket=" + SOCKET, "--idle-time=0"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env, process_group=0,
        )
        socket = os.path.join(self.runtime, SOCKET)
        wait_until(lambda: os.path.exists(socket) or self._process.poll() is not None, 2 * PROMPT)
        if self._process.poll() is not None or not os.path.exists(socket):
            self.close()
            raise RuntimeError("weston did not start; see weston.log")
        # weston 14 starts with its pointer in the middle of the output, where
        # it can cover the window on the screenshots; it follows X's.
        run_tool("xdotool", "mousemove", str(width - 1), str(height - 1))

    def environment(self):
        """What a client needs to reach this compositor, and only it."""
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": SOCKET, "GDK_BACKEND": "wayland", "DISPLAY": None}

    def close(self):
        # The whole group: the shell client may outlive a weston that died.
        for sent in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self._process.pid, sent)
            except ProcessLookupError:
                break
            try:
                self._process.wait(timeout=PROMPT)
                break
            except subprocess.TimeoutExpired:
                continue
        self._process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def _screen_size():
    """The X screen's size: weston's output covers it all."""
    width, height = run_tool("xdotool", "getdisplaygeometry").split()
    return (int(width), int(height))


class Presser:
    """The helper process that presses buttons by name, one after another."""

    def __init__(self, pid, stderr):
        self._process = spawn(
            [sys.executable, os.path.abspath(__file__), str(pid)], stdin=subprocess.PIPE, stderr=stderr
        )

    def press(self, label):
        self._process.stdin.write(label.encode() + b"\n")
        self._process.stdin.flush()

    def close(self):
        if self._process.poll() is None:
            try:
                self._process.stdin.close()
                self._process.wait(timeout=PROMPT)
            except (OSError, subprocess.TimeoutExpired):
                self._process.kill()
                self._process.wait()


class WaylandScreen(Screen):
    """Windows are found in the accessibility tree: X knows only weston's."""

    def visible_window(self, title):
        def read():
            for toplevel in self.toplevels():
                if title == MESSAGE_BOX_TITLE:
                    shown = self.is_message_box(toplevel)
                else:
                    shown = toplevel.getRole() == self.atspi.ROLE_FRAME and toplevel.name == title
                if shown and self.showing(toplevel):
                    return toplevel
            return None

        return self.safely(read)


class WaylandMainWindow(MainWindow):
    """The main window; places are in the accessibility tree's coordinates,
    which on Wayland count from the window's own corner."""

    def __init__(self, screen, origin, presser):
        super().__init__(screen, None, origin)
        self._presser = presser

    def click(self, label):
        assert names_button(self.button_label_at(BUTTONS[label]), label), "no button %r" % label
        self._presser.press(label)

    def focus_button(self, label):
        """Gives a button the keyboard focus, so that no display shows its caret."""
        return self.screen.safely(
            lambda: self._control_at(self.screen.atspi.ROLE_PUSH_BUTTON, BUTTONS[label][:2])
            .queryComponent()
            .grabFocus()
        )


def client_area(image):
    """(x, y) of the window's client area on a screenshot, or None."""
    for y in range(image.height):
        for x in range(image.width):
            if image.pixel(x, y) == PANEL and image.pixel(x + CLIENT_SIZE[0] - 1, y) == PANEL:
                return (x, y)
    return None


def read_screen(image_path, box=None):
    """The words tesseract reads in a PNG screenshot, or in box (x, y, w,
    h) of it: made grey, doubled and thresholded at 60 %, which lifts dark
    text off weston's patterned background."""
    crop = ["-crop", "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]), "+repage"] if box else []
    cleaned = image_path + ".read.png"
    subprocess.run(
        ["convert", image_path] + crop + ["-colorspace", "Gray", "-resize", "200%", "-threshold", "60%", cleaned],
        check=True, timeout=PROMPT,
    )
    # One thread: tesseract's OpenMP threads spin against each other on a
    # machine whose cores are busy, and one read then takes tens of seconds.
    done = subprocess.run(
        ["tesseract", cleaned, "-", "--psm", "6"],
        capture_output=True, text=True, timeout=4 * PROMPT, env=dict(os.environ, OMP_THREAD_LIMIT="1"),
    )
    return " ".join(done.stdout.split())


class WaylandRig(Rig):
    """One scenario's world on Wayland."""

    def __init__(self, binary, radiosim, platform, workdir):
        super().__init__(binary, radiosim, platform, workdir)
        self.compositor = Compositor(self._log("weston.log"))
        self._presser = None

    def start_program(self, trace=False, environment=None):
        # The protocol log names the window's application id.
        wanted = dict(self.compositor.environment(), WAYLAND_DEBUG="1", **(environment or {}))
        program = super().start_program(trace, wanted)
        self.screen = WaylandScreen(program)
        return program

    def wayland_requests(self, interface_request):
        """The client's requests of that kind (xdg_toplevel.set_app_id) that the protocol log shows."""
        with open(os.path.join(self.workdir, "program.err"), encoding="utf-8", errors="replace") as log:
            # libwayland 1.21 prints "xdg_toplevel@20.set_app_id", 1.23 "xdg_toplevel#20.set_app_id".
            pattern = re.compile(r"-> %s[@#]\d+\.%s\((.*)\)" % tuple(interface_request.split(".")))
            return [match.group(1) for match in map(pattern.search, log) if match]

    def main_window(self, timeout):
        def origin():
            frame = self.screen.visible_window(WINDOW_TITLE)
            if frame is None:
                return None
            for accessible in self.screen.descendants(frame):
                box = self.screen.extents(accessible)
                if accessible.getRole() == self.screen.atspi.ROLE_TEXT and box[2:] == place("frequency display")[2:]:
                    return (box[0] - FREQUENCY_DISPLAY[0], box[1] - FREQUENCY_DISPLAY[1])
            return None

        found = wait_until(lambda: self.screen.safely(origin), timeout)
        assert found, "no window %r after %.1f s; stdout %r" % (WINDOW_TITLE, timeout, self.program.lines())
        if self._presser is None:
            self._presser = Presser(self.program.pid(), self._log("presser.err"))
        main = WaylandMainWindow(self.screen, found, self._presser)
        return readable(main)

    def close(self):
        if self._presser:
            self._presser.close()
        super().close()
        self.compositor.close()


def _press_buttons(pid):
    """Reads button labels, one a line, and presses each in the program pid."""
    import pyatspi

    pyatspi.setTimeout(3000, 60000)

    def button(label):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            if application is None or application.get_process_id() != pid:
                continue
            found = pyatspi.findDescendant(
                application, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and names_button(a.name, label)
            )
            if found is not None:
                return found
        raise LookupError(label)

    for line in sys.stdin:
        label = line.rstrip("\n")
        try:
            button(label).queryAction().doAction(0)
        except Exception as error:  # the program may end on the press (Exit)
            print("%s: %s" % (label, error), file=sys.stderr, flush=True)


if __name__ == "__main__":
    _press_buttons(int(sys.argv[1]))
