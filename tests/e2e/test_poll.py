# SPDX-License-Identifier: GPL-3.0-or-later
"""The status poll: reports reaching the displays, and a line that misbehaves."""

import collections
import time

import pytest

from ondivox_e2e import DISPLAY_MARGIN, MESSAGE_BOX_TITLE, POLL_PERIOD, PROBE, PROMPT, Screen, found_lines, tuned

# Bytes from the receiver, as one write or as parts a poll apart, and the
# (frequency, channel) displays the window then shows.
Report = collections.namedtuple("Report", "parts shown")

REPORTS = [
    Report([b"Canal=7\r\nFrecuencia=875\r\n"], ("87.5", "7")),
    Report([b"Frecuencia=1017\r\n"], ("101.7", "7")),
    Report([b"Canal=210\r\n"], ("101.7", "210")),
    Report([b"Frecuencia=-12\r\nCanal=12345\r\n"], ("-1.2", "1234")),  # a sign; four characters at most
    Report([b"Canal=3\r\nCanal=4\r\nFrecuencia=5\r\n"], ("0.5", "4")),  # in order: the later line wins
    Report([b"Canal= 42\r\nFrecuencia=1000\r\n"], ("100.0", "42")),
    Report([b"canal=9\r\n Canal=8\r\nFrecuencia=\r\n"], ("0.0", "42")),  # exact prefixes; no digits is 0
    Report([b"Canal=1", b"23\r\n"], ("0.0", "123")),  # a line split over two polls
]


def test_reports_reach_both_displays_within_a_poll(rig):
    port, receiver, program, window = rig.found_receiver()
    taken = []
    for report in REPORTS:
        before = window.displays()
        for part in report.parts[:-1]:
            receiver.send(part)
            # An unfinished line refreshes nothing.
            assert window.stays(before, POLL_PERIOD + DISPLAY_MARGIN), report
        receiver.send(report.parts[-1])
        seconds = window.wait_displays(report.shown, POLL_PERIOD + DISPLAY_MARGIN)
        assert seconds is not None, "%r: the window shows %r" % (report, window.displays())
        taken.append(seconds)
    print("report to display, seconds:", " ".join("%.3f" % s for s in taken))
    assert receiver.received() == b"".join(PROBE)
    assert program.lines() == found_lines(port)


def send(data):
    return lambda receiver: receiver.send(data)


def flood(pattern):
    def start(receiver):
        receiver.command("flood " + "".join("\\x%02x" % b for b in pattern))
        time.sleep(1.0)  # the line is full before the user clicks

    return start


def stop_flood(receiver):
    receiver.command("flood off")


def stop_flood_and_end_line(receiver):
    stop_flood(receiver)
    receiver.send(b"\r\n")


def send_unfinished_line(receiver):
    receiver.send(b"A" * 300)
    time.sleep(2 * POLL_PERIOD)  # polls take its start while it has no end


GOOD_REPORT = b"Canal=77\r\nFrecuencia=1043\r\n"
GOOD_SHOWN = ("104.3", "77")

# A fault on the line: radiosim's options, what goes wrong while the user
# clicks "+", what ends it, what the displays show then (None: not
# settled yet), the good report that follows and how the window shows it.
Fault = collections.namedtuple("Fault", "options during after settled report shown")

FAULTS = {
    "garbage_and_nul": Fault(
        [],
        send(b"\x00\x01\xfe\xff garbage \x00\x00\r\n\x00Canal=5\r\nCan\x00al=3\r\n\x1b[2J\x7f\r\n"),
        None,
        tuned(0),
        GOOD_REPORT,
        GOOD_SHOWN,
    ),
    "overlong_line": Fault([], send_unfinished_line, send(b"\r\n"), tuned(0), GOOD_REPORT, GOOD_SHOWN),
    "bare_lf": Fault([], None, None, tuned(0), b"Canal=123\nFrecuencia=1069\n", ("106.9", "123")),
    "flood_of_reports": Fault(["--baud", "0"], flood(b"Canal=1\r\n"), stop_flood, None, GOOD_REPORT, GOOD_SHOWN),
    "flood_of_garbage": Fault(["--baud", "0"], flood(b"\xff\x00garbage"), stop_flood_and_end_line, None, GOOD_REPORT, GOOD_SHOWN),
}

# After a flood the driver's queue still holds what the poll has not
# taken; it takes 4 KiB a poll.
RECOVERY = 30.0


@pytest.mark.parametrize("fault", sorted(FAULTS))
def test_bad_input_leaves_the_window_working(rig, platform, fault):
    case = FAULTS[fault]
    port = platform.candidates[0]
    receiver = rig.receiver(port, "--report-period", "0", *case.options)
    program = rig.start_program()
    window = rig.main_window(PROMPT + 2)
    assert program.lines() == found_lines(port)
    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None

    mark = len(receiver.received())
    if case.during:
        case.during(receiver)
    window.click("+")
    assert receiver.received_since(mark, 8) == b"volume+\n"
    if case.after:
        case.after(receiver)
    if case.settled:
        assert window.stays(case.settled, POLL_PERIOD + DISPLAY_MARGIN), window.displays()

    started = time.monotonic()
    receiver.send(case.report)
    seconds = window.wait_displays(case.shown, RECOVERY)
    assert seconds is not None, "the window shows %r" % (window.displays(),)
    print("good report shown after %.3f s" % (time.monotonic() - started))

    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    assert receiver.received() == b"".join(PROBE) + b"volume+\n" + b"volume=0\n"
    assert program.lines() == found_lines(port)


LOST = ("No port", "--")
# The window tries the lost name about once a second: a receiver that
# comes back is taken up by the next try, on a busy machine a little later.
TAKEN_UP = 2.0 + DISPLAY_MARGIN


def lose_the_line(rig):
    """A found receiver that reported, then hung up and was unplugged (its
    link gone), and the window once it showed the loss.  (port, program, window)"""
    port, receiver, program, window = rig.found_receiver()
    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None
    receiver.command("hangup")
    seconds = window.wait_displays(LOST, POLL_PERIOD + DISPLAY_MARGIN)
    assert seconds is not None, "the window shows %r" % (window.displays(),)
    print("loss shown after %.3f s" % seconds)
    # Released at once, so the name is free for the device when it returns.
    assert program.open_ptys() == []
    receiver.command("unlink")
    assert receiver.received() == b"".join(PROBE)
    return port, program, window


def lines_since_start(program, platform, port):
    """The program's lines after the start-up's, less the failed reads."""
    lines = program.lines()
    found = found_lines(port)
    assert lines[: len(found)] == found, lines
    return platform.without_failed_reads(lines[len(found) :])


def test_receiver_hangs_up_and_comes_back(rig, platform):
    port, program, window = lose_the_line(rig)
    window.click("+")
    window.click(">>")
    # Tries on the missing name, each silent; no box.
    time.sleep(2.5)
    assert Screen.visible_window(MESSAGE_BOX_TITLE) is None
    assert window.displays() == LOST
    assert lines_since_start(program, platform, port) == ["Radio lost at %s" % port.name] + platform.lost_writes(2)

    # Plugged in again: a new pty at the same name, taken up with no action.
    again = rig.receiver(port, "--report-period", "0")
    seconds = window.wait_displays((port.name, "--"), TAKEN_UP)
    assert seconds is not None, "the window shows %r" % (window.displays(),)
    print("taken up %.3f s after it appeared" % seconds)
    assert program.open_ptys() == [again.pty]
    again.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    window.click(">")
    # No probe and no command on reopening: the button's line comes first.
    assert again.received_since(0, 9) == b"ncanal=1\n"
    assert window.wait_displays(tuned(1), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    assert lines_since_start(program, platform, port) == (
        ["Radio lost at %s" % port.name] + platform.lost_writes(2) + ["YES-- %s " % port.name]
    )


def test_silent_receiver_is_not_lost(rig, platform):
    port, receiver, program, window = rig.found_receiver()
    assert window.stays((port.name, "--"), 4 * POLL_PERIOD)
    assert program.open_ptys() == [receiver.pty]
    assert program.lines() == found_lines(port)
    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None


def test_init_on_another_port_while_lost(rig, platform):
    port, program, window = lose_the_line(rig)
    other = platform.port_list[1]
    chosen = rig.receiver(other, "--report-period", "0")
    window.choose_port(other.name)
    window.click("Init")
    assert window.wait_displays((other.name, "--"), PROMPT) is not None, window.displays()
    # The lost receiver comes back; the user's choice stands.
    rig.receiver(port, "--report-period", "0")
    assert window.stays((other.name, "--"), TAKEN_UP)
    assert program.open_ptys() == [chosen.pty]
    assert lines_since_start(program, platform, port) == ["Radio lost at %s" % port.name, "YES-- %s " % other.name]


def test_exit_while_lost(rig, platform):
    port, program, window = lose_the_line(rig)
    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    # volume=0 has no port to go to.
    assert lines_since_start(program, platform, port) == ["Radio lost at %s" % port.name] + platform.lost_writes(1)
