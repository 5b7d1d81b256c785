# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as a real screen reader speaks it (Orca, screen_reader.py):
each display by the name the program gives it, and the station after a
search by its shortcut, with the focus on the frequency display, where it
is at start.  Runs with --runner orca only (conftest.py)."""

import pytest

from ondivox_e2e import DISPLAY_MARGIN, POLL_PERIOD, PROBE, found_lines, tuned
from screen_reader import ScreenReader
from test_announcements import station
from test_keyboard import focus_on


@pytest.fixture
def reader(rig, tmp_path):
    # Up before the program, as on a desktop, so it hears the window come.
    reader = ScreenReader(str(tmp_path), rig._log("reader.log"))
    yield reader
    reader.stop()


def said(utterances, text):
    """Whether one utterance holds text."""
    return any(text in utterance for utterance in utterances)


def test_each_display_is_spoken_by_its_name(rig, reader):
    since = len(reader.spoken())
    port, receiver, program, window = rig.found_receiver()
    # At start the focus is on the frequency display, and Orca reads it.
    heard = reader.wait_spoken(lambda new: said(new, "MHz, frequency read only text"), since)
    assert said(heard, "MHz, frequency read only text"), heard
    since = len(reader.spoken())
    focus_on(window, "channel display")
    heard = reader.wait_spoken(lambda new: said(new, "Canal, channel read only text"), since)
    assert said(heard, "Canal, channel read only text"), heard
    assert program.lines() == found_lines(port)


def test_a_search_by_its_keys_is_heard(rig, reader):
    port, receiver, program, window = rig.found_receiver()
    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None
    # Orca has read the focused display.
    assert said(reader.wait_spoken(lambda new: said(new, "read only text"), 0), "read only text")
    since = len(reader.spoken())
    window.press("ctrl+Prior")
    assert receiver.received_since(len(b"".join(PROBE)), 8) == b"buscar+\n"
    assert window.wait_displays(tuned(1), POLL_PERIOD + DISPLAY_MARGIN) is not None
    heard = reader.wait_spoken(lambda new: said(new, station(1)), since)
    assert said(heard, station(1)), "after Ctrl+Page Up Orca %s said only %r" % (reader.version, heard)
    assert program.lines() == found_lines(port)
