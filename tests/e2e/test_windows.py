# SPDX-License-Identifier: GPL-3.0-or-later
"""ondivox-win as a user meets it, where its Win32 serial layer shows.

Reads wait for their time-out (52 ms for one byte) instead of returning at
once, so every listening pass of discovery costs that much more; a port is
held exclusively, so Init must close before it reopens; and every write or
read that fails prints a line: a command sent with no port open, a read of
the poll while Init's failure box is up, the writes and reads on a line
that hung up.  Collected only with --platform windows (conftest.py).
"""

import pytest

from ondivox_e2e import (
    DISPLAY_MARGIN,
    FAILED_READ,
    POLL_PERIOD,
    PROBE,
    PROBE_GAP,
    PROBE_LISTEN,
    PROBE_SETTLE,
    PROMPT,
    Port,
    found_lines,
)
from test_front_panel import tuned

# A one-byte read that finds nothing returns after 50 + 2 ms.
READ_TIME_OUT = 0.052
# The device \\.\COM12 would be: a name the build does not probe.
BEYOND_THE_TABLE = Port("\\\\.\\COM12", "/dev/ttyS11")
# The layer's line for a failed write.
FAILED_WRITE = "Error mandado Bytes 0   "
# Both ends of a measured span are stamps of lines read from one pipe.
STAMPS_APART = 0.05
SEARCH_WINDOW = PROMPT + 2 + PROBE_SETTLE + PROBE_GAP + PROBE_LISTEN + 1


def line_time(program, text):
    return next(at for at, line in program.timed_lines() if line == text)


def only(lines, allowed):
    """True when lines holds at least one line and nothing but allowed ones."""
    return bool(lines) and set(lines) <= set(allowed)


@pytest.mark.parametrize("index", [1, 10], ids=["com2", "COM11"])
def test_discovery_over_the_eleven_candidates(rig, platform, index):
    assert len(platform.candidates) == 11
    port, silent = platform.candidates[index], platform.candidates[index - 1]
    quiet = rig.receiver(silent, "--no-answer", "--report-period", "0")
    receiver = rig.receiver(port, "--report-period", "0")
    program = rig.start_program()
    window = rig.main_window(SEARCH_WINDOW)

    assert program.lines() == ["Search serial", "YES-- %s " % silent.name] + found_lines(port)[1:]
    assert window.displays() == (port.name, "--")
    assert window.port_choice() == "com1"
    assert [chunk.data for chunk in quiet.chunks()] == PROBE
    assert [chunk.data for chunk in receiver.chunks()] == PROBE
    # Each of the ten passes on the silent candidate ends with a read that
    # waits out its time-out.
    spent = line_time(program, "YES-- %s " % port.name) - line_time(program, "YES-- %s " % silent.name)
    least = PROBE_SETTLE + PROBE_GAP + PROBE_LISTEN + 10 * READ_TIME_OUT
    assert spent >= least - STAMPS_APART, "the silent candidate took %.3f s" % spent

    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()


def test_the_search_ends_at_com11(rig, platform):
    last = platform.candidates[-1]
    assert last == Port("\\\\.\\COM11", "/dev/ttyS10")
    quiet = rig.receiver(last, "--no-answer", "--report-period", "0")
    bystander = rig.receiver(BEYOND_THE_TABLE, "--report-period", "200")
    program = rig.start_program()
    window = rig.main_window(SEARCH_WINDOW)
    searched = ["Search serial", "YES-- %s " % last.name, "Radio no found "]
    assert program.lines() == searched
    assert window.displays() == ("No ", "--")
    assert [chunk.data for chunk in quiet.chunks()] == PROBE

    # No port: every command is lost, and the layer says so.
    for label in (">", "+", ">>"):
        window.click(label)
    assert program.wait_lines(len(searched) + 3, PROMPT) == searched + [FAILED_WRITE] * 3
    assert window.stays(("No ", "--"), POLL_PERIOD + DISPLAY_MARGIN)
    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    assert program.lines() == searched + [FAILED_WRITE] * 4
    assert quiet.received() == b"".join(PROBE)
    assert bystander.received() == b""


def test_init_on_com1(rig, platform):
    com1 = platform.port_list[0]
    assert com1 == Port("com1", "/dev/ttyS0")
    program = rig.start_program()
    window = rig.main_window(PROMPT + 2)
    searched = ["Search serial", "Radio no found "]
    assert program.lines() == searched
    assert window.port_choice() == "com1"
    window.click(">")
    assert program.wait_lines(3, PROMPT) == searched + [FAILED_WRITE]

    # Plugged in after the search; the list already shows com1.
    receiver = rig.receiver(com1, "--report-period", "0")
    window.click("Init")
    assert window.wait_displays(("com1", "--"), PROMPT) is not None, window.displays()
    window.click(">")
    assert receiver.received_since(0, 9) == b"ncanal=2\n"
    assert window.wait_displays(tuned(2), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()

    # Init on the held port closes it first, or the exclusive open would fail.
    window.click("Init")
    assert window.wait_displays(("com1", "2"), PROMPT) is not None, window.displays()
    receiver.command("report")
    assert window.wait_displays(tuned(2), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    assert rig.screen.visible_window("ERROR") is None
    assert program.lines() == searched + [FAILED_WRITE] + ["YES-- com1 "] * 2
    assert receiver.received() == b"ncanal=2\n"


def test_init_on_a_missing_com1(rig, platform):
    missing = platform.port_list[0]
    port, receiver, program, window = rig.found_receiver(index=1)
    assert window.port_choice() == missing.name
    window.click("+")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None

    window.click("Init")
    box = rig.message_box(PROMPT)
    assert box.message() == ["No existe puerto"]
    # Under the box the poll still reads, on no port: each read fails aloud.
    before = found_lines(port) + ["NO %s" % missing.name]
    lines = program.wait_lines(len(before) + 1, 2 * POLL_PERIOD + DISPLAY_MARGIN)
    assert lines[: len(before)] == before
    assert only(lines[len(before) :], [FAILED_READ]), lines
    assert window.displays() == tuned(0)
    assert box.dismiss_with_key()
    assert window.wait_displays(("No port", "0"), PROMPT) is not None, window.displays()

    # With the box gone the poll stops reading; commands are lost aloud.
    mark = len(program.lines())
    window.click("+")
    assert program.wait_lines(mark + 1, PROMPT)[mark:] == [FAILED_WRITE]
    receiver.command("report")
    assert window.stays(("No port", "0"), POLL_PERIOD + DISPLAY_MARGIN)
    assert program.lines()[mark:] == [FAILED_WRITE]
    assert receiver.received() == b"".join(PROBE) + b"volume+\n"


def test_receiver_gone_before_reopen(rig, platform):
    port = platform.candidates[0]
    receiver = rig.receiver(port, "--unplug-after-answer", "--report-period", "0")
    program = rig.start_program()
    box = rig.message_box(PROMPT + 2)
    assert rig.screen.visible_window("Ondivox") is None, "the main window came before the message box"
    assert box.message() == ["No existe puerto"]
    expected = ["Search serial", "YES-- %s " % port.name, "Radio found at %s" % port.name, "NO %s" % port.name]
    assert program.lines() == expected
    assert box.dismiss_with_key()

    window = rig.main_window(PROMPT)
    assert window.displays() == ("No port", "--")
    window.click("+")
    assert program.wait_lines(len(expected) + 1, PROMPT) == expected + [FAILED_WRITE]
    assert window.stays(("No port", "--"), POLL_PERIOD + DISPLAY_MARGIN)
    assert [chunk.data for chunk in receiver.chunks()] == PROBE
    assert program.lines() == expected + [FAILED_WRITE]


def test_receiver_hangs_up_and_comes_back(rig, platform):
    port, receiver, program, window = rig.found_receiver()
    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None

    receiver.command("hangup")
    window.click(">")
    window.click("+")
    assert window.stays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN)
    assert program.running()
    # Both writes fail, and so does every read of the poll from now on.
    gone = program.lines()[len(found_lines(port)) :]
    assert gone.count(FAILED_WRITE) == 2 and only(gone, [FAILED_WRITE, FAILED_READ]), gone

    again = rig.receiver(port, "--report-period", "0")
    window.choose_port(port.name)
    window.click("Init")
    assert window.wait_displays((port.name, "0"), PROMPT) is not None, window.displays()
    window.click(">")
    assert again.received_since(0, 9) == b"ncanal=2\n"
    assert window.wait_displays(tuned(2), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    # Once reopened the port works again: nothing more fails.
    lines = program.lines()
    reopened = lines.index("YES-- %s " % port.name, len(found_lines(port)))
    assert lines[reopened:] == ["YES-- %s " % port.name]
    assert receiver.received() == b"".join(PROBE)
