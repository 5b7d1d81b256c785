# SPDX-License-Identifier: GPL-3.0-or-later
"""The station spoken when it changes: one polite announcement per change
of the displays, on the display that changed, carrying the new values, and
none for a report that repeats them (the GTK builds, through AT-SPI)."""

import ctypes
import time

import pytest

from announcements import Announcements
from ondivox_e2e import DISPLAY_MARGIN, POLL_PERIOD, PROBE, PROMPT, found_lines, tuned, wait_until



def _atk_release():
    # The ATK the program runs with: the system's, as here.
    atk = ctypes.CDLL("libatk-1.0.so.0")
    return (atk.atk_get_major_version(), atk.atk_get_minor_version())


# ATSPI_LIVE_POLITE (after what the reader is saying, not over it), which
# ATK's notification signal carries from 2.50 on; 2.46's announcement
# signal is polite by definition and the bridge sends ATSPI_LIVE_NONE.
POLITE = 1 if _atk_release() >= (2, 50) else 0


def station(channel):
    """What the window announces once the receiver tuned channel."""
    frequency, shown_channel = tuned(channel)
    return "%s MHz, Canal %s" % (frequency, shown_channel)


@pytest.fixture
def heard(rig):
    listener = Announcements(rig._log("announcements.err"))
    assert listener.wait_ready(PROMPT), "the AT-SPI listener did not start"
    yield listener
    listener.stop()


def wait_heard(heard, count):
    assert wait_until(lambda: len(heard.heard()) >= count, PROMPT), heard.heard()
    # A second one would come with the same poll.
    time.sleep(POLL_PERIOD + DISPLAY_MARGIN)
    return heard.heard()


def test_a_change_is_announced_once(rig, heard):
    port, receiver, program, window = rig.found_receiver()
    assert heard.heard() == []
    # The first report: the port's name and "--" give way to the station.
    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None
    first = wait_heard(heard, 1)
    assert [event["text"] for event in first] == [station(0)], first
    assert first[0]["politeness"] == POLITE
    assert first[0]["name"] == "MHz, frequency"

    # The same report again: nothing new, nothing said.
    receiver.command("report")
    receiver.command("report")
    time.sleep(2 * POLL_PERIOD + DISPLAY_MARGIN)
    assert heard.heard() == first

    # A command by its shortcut: the search's new frequency, said once.
    window.press("ctrl+Prior")
    assert receiver.received_since(len(b"".join(PROBE)), 8) == b"buscar+\n"
    assert window.wait_displays(tuned(1), POLL_PERIOD + DISPLAY_MARGIN) is not None
    after = wait_heard(heard, 2)
    assert [event["text"] for event in after] == [station(0), station(1)], after
    assert all(event["politeness"] == POLITE for event in after)
    assert program.lines() == found_lines(port)


def test_the_channel_alone_is_announced_on_its_display(rig, heard):
    port, receiver, program, window = rig.found_receiver()
    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None
    wait_heard(heard, 1)
    # A report of the channel alone changes only the channel display.
    receiver.send(b"Canal=209\r\n")
    assert window.wait_displays((tuned(0)[0], "209"), POLL_PERIOD + DISPLAY_MARGIN) is not None
    events = wait_heard(heard, 2)
    assert events[1:] == [{"text": "Canal 209", "politeness": POLITE, "role": events[1]["role"], "name": "Canal, channel"}]
