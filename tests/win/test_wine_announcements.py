# SPDX-License-Identifier: GPL-3.0-or-later
"""The station told to a Windows screen reader when it changes: MSAA's
EVENT_OBJECT_VALUECHANGE on the display that changed, once per change and
none for a report that repeats it, heard by ondivox-listen in the prefix
as a reader hooks it; the event carries no text, so the listener reads
the display's, as a reader does.  Run with --runner wine (CMakeLists.txt)."""

import os
import subprocess
import time

import pytest

from ondivox_e2e import CHANNEL_DISPLAY, DISPLAY_MARGIN, FREQUENCY_DISPLAY, POLL_PERIOD, PROBE, PROMPT, LineReader, found_lines, spawn, tuned, wait_until


class ValueChanges:
    """ondivox-listen's lines: (hwnd, text) of every value change heard."""

    def __init__(self, exe, prefix, stderr):
        self._process = spawn(
            ["wine", exe], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr, env=prefix.environment
        )
        self._lines = LineReader(self._process.stdout)

    def _texts(self):
        # The C runtime ends its lines with CR LF.
        return [line.decode("utf-8").rstrip("\r") for _, line in self._lines.lines()]

    def ready(self, timeout):
        return wait_until(lambda: self._texts()[:1] == ["ready"], timeout)

    def heard(self):
        pairs = [text.split("\t", 1) for text in self._texts()[1:]]
        return [(int(hwnd), text) for hwnd, text in pairs]

    def stop(self):
        self._process.kill()
        self._process.wait()


@pytest.fixture
def heard(rig, pytestconfig):
    exe = os.path.join(os.path.dirname(os.path.abspath(pytestconfig.getoption("--inspector"))), "ondivox-listen.exe")
    listener = ValueChanges(exe, rig.prefix, rig._log("listen.err"))
    assert listener.ready(60), "ondivox-listen did not start"
    yield listener
    listener.stop()


def settled(heard, count):
    assert wait_until(lambda: len(heard.heard()) >= count, PROMPT), heard.heard()
    time.sleep(POLL_PERIOD + DISPLAY_MARGIN)
    return heard.heard()


def test_a_change_raises_one_value_change(rig, heard):
    port, receiver, program, window = rig.found_receiver()
    frequency = window._control("Edit", FREQUENCY_DISPLAY)["hwnd"]
    channel = window._control("Edit", CHANNEL_DISPLAY)["hwnd"]
    start = len(heard.heard())
    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None
    first = settled(heard, start + 1)[start:]
    assert first == [(frequency, tuned(0)[0])], first

    receiver.command("report")
    receiver.command("report")
    time.sleep(2 * POLL_PERIOD + DISPLAY_MARGIN)
    assert heard.heard()[start:] == first

    window.press("ctrl+Prior")
    assert receiver.received_since(len(b"".join(PROBE)), 8) == b"buscar+\n"
    assert window.wait_displays(tuned(1), POLL_PERIOD + DISPLAY_MARGIN) is not None
    assert settled(heard, start + 2)[start:] == first + [(frequency, tuned(1)[0])]

    receiver.send(b"Canal=209\r\n")
    assert window.wait_displays((tuned(1)[0], "209"), POLL_PERIOD + DISPLAY_MARGIN) is not None
    assert settled(heard, start + 3)[start + 2 :] == [(channel, "209")]
    assert program.lines() == found_lines(port)
