# SPDX-License-Identifier: GPL-3.0-or-later
"""The window at the desktop's text scales on GTK: every control where the
front-panel table puts it at that scale, every text read whole from the
screen (text_scale.py).  GTK 3 takes the scale from GDK_DPI_SCALE or the X
resource Xft.dpi, GTK 2 from Xft.dpi alone."""

import re
import subprocess

import pytest

from ondivox_e2e import PROMPT, WINDOW_TITLE, MainWindow, Screen, run_tool, wait_until
from text_scale import SCALES, Control, check_texts_at_scale

# The toolkit's class of each role, by pyatspi's ROLE_ constants (the names
# at-spi2-core prints differ between releases).
KINDS = {"ROLE_TEXT": "wxTextCtrl", "ROLE_LABEL": "wxStaticText", "ROLE_PUSH_BUTTON": "wxButton",
         "ROLE_COMBO_BOX": "wxComboBox"}


class AccessibleView:
    """The controls as AT-SPI reports them."""

    @staticmethod
    def main_window(rig):
        window = wait_until(lambda: Screen.visible_window(WINDOW_TITLE), PROMPT + 2)
        assert window, "no window %r; stdout %r" % (WINDOW_TITLE, rig.program.lines())
        main = MainWindow(rig.screen, window, Screen.origin(window))
        assert wait_until(lambda: AccessibleView.controls(main), PROMPT), "the window cannot be read"
        return main

    @staticmethod
    def controls(window):
        screen = window.screen
        ox, oy = window.origin

        kinds = {int(getattr(screen.atspi, role)): cls for role, cls in KINDS.items()}

        def read():
            found = []
            for accessible in screen.descendants(window._frame()):
                role = int(accessible.getRole())
                if role in kinds:
                    x, y, w, h = screen.extents(accessible)
                    text = screen.text_of(accessible) if role == screen.atspi.ROLE_TEXT else accessible.name
                    found.append(Control(kinds[role], text, (x - ox, y - oy, w, h)))
            return found

        return screen.safely(read) or []

    @staticmethod
    def port_entry(window):
        screen = window.screen
        ox, oy = window.origin
        for control in AccessibleView.controls(window):
            if control.cls == "wxComboBox":
                combo = control
        for accessible in screen.descendants(window._frame()):
            if accessible.getRole() == screen.atspi.ROLE_TEXT:
                x, y, w, h = screen.extents(accessible)
                box = (x - ox, y - oy, w, h)
                if box != combo.box and combo.box[0] <= box[0] < combo.box[0] + combo.box[2] \
                        and combo.box[1] <= box[1] < combo.box[1] + combo.box[3]:
                    return box
        raise LookupError("the port list has no entry")

    @staticmethod
    def client_size(window):
        geometry = run_tool("xdotool", "getwindowgeometry", str(window.window))
        return tuple(int(n) for n in re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())


def set_x_resource_dpi(dpi):
    """What xrdb -merge does for Xft.dpi, on the scenario's own display."""
    from Xlib import Xatom, display

    connection = display.Display()
    try:
        root = connection.screen().root
        root.change_property(connection.intern_atom("RESOURCE_MANAGER"), Xatom.STRING, 8,
                             ("Xft.dpi:\t%g\n" % dpi).encode())
        connection.sync()
    finally:
        connection.close()


def uses_gtk2(binary):
    linked = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    return "libgtk-x11-2.0" in linked


@pytest.mark.parametrize("scale", SCALES, ids=[str(s) for s in SCALES])
def test_every_text_is_whole_at_the_text_scale(rig, platform, scale, tmp_path):
    # GTK 3 both ways in turn; GTK 2 knows only the resource.
    environment = {}
    if SCALES.index(scale) % 2 == 1 and not uses_gtk2(rig.binary):
        environment["GDK_DPI_SCALE"] = "%g" % scale
    elif scale != 1.0:
        set_x_resource_dpi(96 * scale)
    check_texts_at_scale(rig, platform, scale, AccessibleView, lambda: rig.start_program(environment=environment),
                         tmp_path)
