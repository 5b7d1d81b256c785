# SPDX-License-Identifier: GPL-3.0-or-later
"""The front panel by keyboard alone: Tab's stops in the panel's reading
order, Space on the focused button, the shortcuts, the port list and Init,
Exit; every key an xdotool key press, every result read from the wire,
the displays and the focused control."""

import pytest

from ondivox_e2e import (
    DISPLAY_MARGIN,
    FRONT_PANEL,
    POLL_PERIOD,
    PROBE,
    PROMPT,
    found_lines,
    reading_order,
    tuned,
    wait_until,
)
from test_front_panel import play_command_steps

# Every button's keys (xdotool's names): the README's and the man pages'
# table.  "plus" is Shift and "=" on the display's US layout.
SHORTCUTS = {
    "+": ["plus", "KP_Add"],
    "-": ["minus", "KP_Subtract"],
    ">": ["Prior"],
    "<": ["Next"],
    ">>": ["ctrl+Prior"],
    "<<": ["ctrl+Next"],
    "Exit": ["ctrl+q"],
}
DISPLAYS = ["frequency display", "channel display"]
# The stops Tab must reach; the read-only displays where the toolkit stops
# on them (GTK does, Windows does not).
STOPS = [role for role, window in FRONT_PANEL.items() if window.cls in ("wxButton", "wxComboBox")] + DISPLAYS
ROLE_OF_BUTTON = {window.text: role for role, window in FRONT_PANEL.items() if window.cls == "wxButton"}


def walk(window, key, count):
    """The focused control after each of count presses of key."""
    seen = []
    for _ in range(count):
        before = window.focused()
        window.press(key)
        # A press moves focus at once; the tree says so a moment later.
        wait_until(lambda: window.focused() not in (None, before), 1.0)
        seen.append(window.focused())
    return seen


def expected_stops(first_round):
    """The reading order of the stops, with the displays if Tab reached them."""
    stopped = [role for role in DISPLAYS if role in first_round]
    assert stopped in ([], DISPLAYS), "Tab stops on one display only: %r" % first_round
    return reading_order([role for role in STOPS if role not in DISPLAYS or stopped])


def focus_on(window, role):
    """Tabs forward until role has the focus."""
    for _ in range(2 * len(STOPS)):
        if window.focused() == role:
            return
        walk(window, "Tab", 1)
    raise AssertionError("Tab never reaches the %s" % role)


def steps_through(cycle, first, seen, step):
    """Whether seen goes round cycle from first, step places at a press."""
    at = cycle.index(first)
    return seen == [cycle[(at + step * (i + 1)) % len(cycle)] for i in range(len(seen))]


def test_tab_reaches_every_control_in_reading_order(rig):
    port, receiver, program, window = rig.found_receiver()
    start = wait_until(window.focused, PROMPT)
    forward = walk(window, "Tab", len(STOPS) + 1)
    stops = expected_stops([start] + forward)
    # Focus starts on the first stop, where no key sends a command.
    assert start == stops[0], (start, stops)
    assert FRONT_PANEL[start].cls != "wxButton"
    assert steps_through(stops, start, forward, 1), (stops, forward)
    backward = walk(window, "shift+Tab", len(stops) + 1)
    assert steps_through(stops, forward[-1], backward, -1), (stops, backward)
    assert receiver.received() == b"".join(PROBE)
    assert program.lines() == found_lines(port)


def test_space_presses_the_focused_button(rig):
    port, receiver, program, window = rig.found_receiver()

    def press(label):
        focus_on(window, ROLE_OF_BUTTON[label])
        window.press("space")

    play_command_steps(receiver, window, press)
    focus_on(window, "exit")
    mark = len(receiver.received())
    window.press("space")
    assert program.wait_exit(PROMPT) == 0
    assert receiver.received_since(mark, 9) == b"volume=0\n"
    assert program.lines()[: len(found_lines(port))] == found_lines(port)


@pytest.mark.parametrize("key_index", [0, 1], ids=["first", "second"])
def test_shortcuts_send_their_buttons_bytes(rig, key_index):
    port, receiver, program, window = rig.found_receiver()
    # Off the port list, where a typed key is text.
    if wait_until(window.focused, PROMPT) == "port list":
        walk(window, "Tab", 1)

    def press(label):
        keys = SHORTCUTS[label]
        window.press(keys[min(key_index, len(keys) - 1)])

    play_command_steps(receiver, window, press)
    assert program.lines() == found_lines(port)
    mark = len(receiver.received())
    window.press(SHORTCUTS["Exit"][0])
    assert program.wait_exit(PROMPT) == 0
    assert receiver.received_since(mark, 9) == b"volume=0\n"


def test_in_the_port_list_typed_keys_are_text(rig):
    port, receiver, program, window = rig.found_receiver()
    focus_on(window, "port list")
    window.press("plus")
    window.press("minus")
    assert wait_until(lambda: (window.port_choice() or "").endswith("+-"), PROMPT), window.port_choice()
    # The other shortcuts still work there.
    window.press("Prior")
    assert receiver.received_since(len(b"".join(PROBE)), 9) == b"ncanal=1\n"
    assert window.wait_displays(("90.1", "1"), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    assert receiver.received() == b"".join(PROBE) + b"ncanal=1\n"
    assert program.lines() == found_lines(port)


@pytest.mark.parametrize("key", ["Return", "KP_Enter"])
def test_return_in_the_port_list_presses_init(rig, platform, key):
    # Found on the first candidate; a second receiver behind a typed name.
    port, receiver, program, window = rig.found_receiver()
    other = platform.port_list[1]
    chosen = rig.receiver(other, "--report-period", "0")
    window.type_port_name(other.name)
    assert window.focused() == "port list"
    window.press(key)
    assert window.wait_displays((other.name, "--"), PROMPT) is not None, window.displays()
    assert program.wait_lines(len(found_lines(port)) + 1, PROMPT) == found_lines(port) + ["YES-- %s " % other.name]
    assert program.open_ptys() == [chosen.pty]
    # Again on the port now open: Init's close and open, and nothing more.
    chosen.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    window.press(key)
    assert window.wait_displays((other.name, "0"), PROMPT) is not None, window.displays()
    assert program.wait_lines(len(found_lines(port)) + 2, PROMPT)[-1] == "YES-- %s " % other.name
    assert window.stays((other.name, "0"), POLL_PERIOD + DISPLAY_MARGIN)
    assert window.focused() == "port list"
    assert rig.screen.visible_window("ERROR") is None
    assert program.open_ptys() == [chosen.pty]
    assert receiver.received() == b"".join(PROBE)
    assert chosen.received() == b""
    assert program.lines() == found_lines(port) + ["YES-- %s " % other.name] * 2


def test_space_and_return_at_start_send_nothing(rig):
    port, receiver, program, window = rig.found_receiver()
    start = wait_until(window.focused, PROMPT)
    # Return first: in the port list a space is text, part of the name.
    for key in ("Return", "space"):
        window.press(key)
    assert window.stays((port.name, "--"), POLL_PERIOD + DISPLAY_MARGIN), window.displays()
    assert receiver.received() == b"".join(PROBE)
    assert rig.screen.visible_window("ERROR") is None
    assert program.running()
    # Where focus starts on the port list (Windows), Return there is Init on
    # the found port's entry: it opens that port again.
    again = ["YES-- %s " % port.name] if start == "port list" else []
    assert program.lines() == found_lines(port) + again
    assert program.open_ptys() == [receiver.pty]


@pytest.mark.parametrize("closing_key", ["Escape", "Return"])
def test_port_list_and_init_by_keyboard(rig, platform, closing_key):
    # The receiver is on the second candidate; the third entry of the list
    # names no port.
    port, receiver, program, window = rig.found_receiver(index=1)
    missing = platform.port_list[2]
    focus_on(window, "port list")
    window.press("alt+Down")
    assert wait_until(window.list_shown, PROMPT), "Alt+Down does not open the port list"
    # From the first entry: GTK 2 opens the list with none highlighted.
    window.press("Home")
    for _ in range(2):
        window.press("Down")
    window.press("Return")
    assert wait_until(lambda: window.port_choice() == missing.name, PROMPT), window.port_choice()
    assert window.focused() == "port list"
    focus_on(window, "open the chosen port")
    window.press("space")
    box = rig.message_box(PROMPT)
    assert box.message() == ["No existe puerto"]
    box.screen.press_key(box.window, closing_key)
    assert wait_until(lambda: rig.screen.visible_window("ERROR") is None, PROMPT)
    assert window.wait_displays(("No port", "--"), PROMPT) is not None, window.displays()
    assert wait_until(lambda: window.focused() == "open the chosen port", PROMPT), window.focused()
    assert program.open_ptys() == []
    lines = program.lines()
    assert lines[: len(found_lines(port)) + 1] == found_lines(port) + ["NO %s" % missing.name]
    assert platform.without_failed_reads(lines[len(found_lines(port)) + 1 :]) == []
    assert receiver.received() == b"".join(PROBE)
