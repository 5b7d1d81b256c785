# SPDX-License-Identifier: GPL-3.0-or-later
"""A Linux build as a native Wayland client, where only Wayland shows: the
modal box opened from a button, the window as the compositor draws it and
the application id that ties it to its desktop entry.  Collected only with
--runner wayland (conftest.py); the generic scenarios that the Wayland
suite also runs are listed in CMakeLists.txt."""

import glob
import os

from ondivox_e2e import DISPLAY_MARGIN, POLL_PERIOD, PROMPT, found_lines, place, run_tool, tuned, wait_until
from ondivox_wayland import client_area, read_screen
from screen_colours import screenshot

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
MESSAGE = "No existe puerto"


def test_init_on_a_missing_port(rig, platform, tmp_path):
    missing = platform.port_list[0]
    port, receiver, program, window = rig.found_receiver(index=1)
    assert window.port_choice() == missing.name
    window.click("+")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None

    window.click("Init")
    shot = str(tmp_path / "box.png")

    def box_on_screen():
        screenshot(shot)
        return MESSAGE in read_screen(shot)

    assert wait_until(box_on_screen, 6 * PROMPT, interval=0.2), "no box reading %r on the screen" % MESSAGE
    assert program.lines() == found_lines(port) + ["NO %s" % missing.name]
    # The box has the keyboard: Return is its OK.
    run_tool("xdotool", "key", "Return")
    assert window.wait_displays(("No port", "0"), 2 * PROMPT) is not None, window.displays()
    # Each look is a screenshot and an OCR run, which a loaded machine can
    # take seconds over: give the box going as long as it had to come.
    assert wait_until(lambda: not box_on_screen(), 6 * PROMPT, interval=0.2), "the box stays on the screen"
    assert wait_displays_on_screen(window, shot, ("No port", "0")) == ("No port", "0")
    assert program.open_ptys() == []

    # The window works on: Init opens the port once it is there.
    plugged = rig.receiver(missing, "--report-period", "0")
    window.click("Init")
    assert window.wait_displays((missing.name, "0"), PROMPT) is not None, window.displays()
    window.click("+")
    assert plugged.received_since(0, 8) == b"volume+\n"
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    assert receiver.received() == b"\n\nRADIO1=\nvolume+\n"
    assert program.lines() == found_lines(port) + ["NO %s" % missing.name, "YES-- %s " % missing.name]


def test_application_id_is_the_desktop_entry(rig):
    entries = glob.glob(os.path.join(DATA, "*.desktop"))
    assert len(entries) == 1, entries
    entry_id = os.path.basename(entries[0])[: -len(".desktop")]
    rig.start_program()
    rig.main_window(PROMPT)
    assert rig.wayland_requests("xdg_toplevel.set_app_id") == ['"%s"' % entry_id]


# The displays' insides, their 2-pixel frames left out, in the client area.
DISPLAY_INSIDES = [
    (x + 2, y + 2, w - 4, h - 4) for x, y, w, h in (place("frequency display"), place("channel display"))
]


def displays_on_screen(path):
    """(frequency, channel) as tesseract reads them on a new screenshot at
    path: a text cut at a display's edge reads short."""
    corner = wait_until(lambda: client_area(screenshot(path)), PROMPT)
    assert corner, "the window's panel is not on the screen"
    x, y = corner
    return tuple(read_screen(path, (x + dx, y + dy, w, h)) for dx, dy, w, h in DISPLAY_INSIDES)


def wait_displays_on_screen(window, path, expected):
    """What the screen shows once it shows expected, or last shown."""
    assert window.focus_button("Exit"), "the focus stays on a display"
    seen = []
    wait_until(lambda: seen.append(displays_on_screen(path)) or seen[-1] == expected, PROMPT, interval=0.2)
    return seen[-1]


def test_displays_show_their_texts_whole(rig, tmp_path):
    port, receiver, program, window = rig.found_receiver()
    shot = str(tmp_path / "window.png")
    # The widest texts a report gives.
    for report, shown in [(b"Canal=210\r\nFrecuencia=1079\r\n", ("107.9", "210")),
                          (b"Canal=-5\r\nFrecuencia=-999\r\n", ("-99.9", "-5"))]:
        receiver.send(report)
        assert window.wait_displays(shown, POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
        assert wait_displays_on_screen(window, shot, shown) == shown
