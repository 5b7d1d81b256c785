# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up: the search for the receiver and the opening of its port."""

import time

from ondivox_e2e import (
    DISPLAY_MARGIN,
    POLL_PERIOD,
    PROBE,
    PROBE_GAP,
    PROBE_LISTEN,
    PROBE_SETTLE,
    PROMPT,
    found_lines,
    tuned,
)

# Stamps of the program's output and of radiosim's log come from two
# processes; this much may lie between them.
CLOCKS_APART = 0.05
# Discovery costs 3.2 s for each candidate that opens and stays silent.
SILENT_CANDIDATE_COST = PROBE_SETTLE + 2 * PROBE_GAP + PROBE_LISTEN


def line_time(program, text):
    return next(at for at, line in program.timed_lines() if line == text)


def check_probe(receiver, program, port):
    """Exactly the preamble, then the probe, at the pauses discovery keeps."""
    chunks = receiver.chunks()
    assert [chunk.data for chunk in chunks] == PROBE
    opened = line_time(program, "YES-- %s " % port.name)
    assert chunks[0].at - opened >= PROBE_SETTLE - CLOCKS_APART, "the preamble came too soon after the open"
    gap = chunks[1].at - chunks[0].at
    assert PROBE_GAP - CLOCKS_APART <= gap <= PROBE_GAP + 0.5, "probe %.3f s after the preamble" % gap


def check_no_message_box(rig):
    assert rig.screen.visible_window("ERROR") is None


def test_no_receiver_on_any_candidate(rig, platform):
    # A receiver where the build does not look: it must hear nothing at all.
    bystander = rig.receiver(platform.unprobed, "--report-period", "200")
    program = rig.start_program()
    window = rig.main_window(PROMPT)
    assert program.lines() == ["Search serial", "Radio no found "]
    assert window.displays() == ("No ", "--")
    assert window.port_choice() == platform.port_list[0].name
    assert program.open_ptys() == []
    check_no_message_box(rig)

    # No port: every command is lost (aloud, where the layer says so).
    searched = ["Search serial", "Radio no found "]
    for label in (">", "+", ">>"):
        window.click(label)
    assert program.wait_lines(5, PROMPT) == searched + platform.lost_writes(3)
    assert window.stays(("No ", "--"), POLL_PERIOD + DISPLAY_MARGIN)

    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    assert program.lines() == searched + platform.lost_writes(4)
    assert bystander.received() == b""


def test_silent_candidate_is_probed_then_left(rig, platform):
    # The last candidate: the search ends there.
    port = platform.candidates[-1]
    silent = rig.receiver(port, "--no-answer", "--report-period", "200")
    program = rig.start_program()
    window = rig.main_window(SILENT_CANDIDATE_COST + PROMPT)
    assert program.lines() == ["Search serial", "YES-- %s " % port.name, "Radio no found "]
    check_probe(silent, program, port)
    assert program.open_ptys() == []
    listened = line_time(program, "Radio no found ") - silent.chunks()[1].at
    assert listened >= PROBE_LISTEN - CLOCKS_APART, "left the candidate after %.3f s" % listened

    # The port is closed: its reports do not show, and Exit's command goes nowhere.
    assert window.stays(("No ", "--"), POLL_PERIOD + DISPLAY_MARGIN)
    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    assert [chunk.data for chunk in silent.chunks()] == PROBE
    assert program.lines() == ["Search serial", "YES-- %s " % port.name, "Radio no found "] + platform.lost_writes(1)
    check_no_message_box(rig)


def test_flooding_candidate_does_not_hold_start_up(rig, platform):
    # A device that sends without pause, and never an answer.
    port = platform.candidates[0]
    noisy = rig.receiver(port, "--no-answer", "--report-period", "0", "--baud", "0")
    noisy.command("flood \\xffnoise\\x00")
    program = rig.start_program()
    window = rig.main_window(SILENT_CANDIDATE_COST + PROMPT)
    print("window after %.3f s" % (time.monotonic() - program.started))
    assert program.lines() == ["Search serial", "YES-- %s " % port.name, "Radio no found "]
    assert [chunk.data for chunk in noisy.chunks()] == PROBE
    assert window.displays() == ("No ", "--")
    assert program.open_ptys() == []


def test_receiver_found_on_candidate(rig, platform, candidate_index):
    port = platform.candidates[candidate_index]
    receiver = rig.receiver(port, "--report-period", "0")
    program = rig.start_program()
    window = rig.main_window(PROMPT + 2)
    assert program.lines() == found_lines(port)
    check_probe(receiver, program, port)
    assert window.displays() == (port.name, "--")
    assert window.port_choice() == platform.port_list[0].name
    assert program.open_ptys() == [receiver.pty]
    check_no_message_box(rig)

    receiver.command("report")
    taken = window.wait_displays(("87.5", "0"), POLL_PERIOD + DISPLAY_MARGIN)
    assert taken is not None, "the poll shows %r" % (window.displays(),)
    assert [chunk.data for chunk in receiver.chunks()] == PROBE
    assert program.lines() == found_lines(port)


def test_silent_candidate_then_receiver(rig, platform):
    silent_port, port = platform.candidates[-2], platform.candidates[-1]
    silent = rig.receiver(silent_port, "--no-answer", "--report-period", "0")
    receiver = rig.receiver(port, "--report-period", "0")
    program = rig.start_program()
    window = rig.main_window(SILENT_CANDIDATE_COST + PROMPT + 2)
    assert program.lines() == found_lines(port)[:1] + ["YES-- %s " % silent_port.name] + found_lines(port)[1:]
    check_probe(silent, program, silent_port)
    check_probe(receiver, program, port)
    # Each of the ten listening passes on the silent candidate ends with a
    # read that finds nothing, and waits for its time-out.
    waited = receiver.chunks()[0].at - silent.chunks()[1].at
    assert waited >= PROBE_LISTEN + 10 * platform.read_time_out + PROBE_SETTLE - CLOCKS_APART, waited
    assert window.displays() == (port.name, "--")
    assert program.open_ptys() == [receiver.pty]

    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    assert receiver.received() == b"".join(PROBE) + b"volume=0\n"
    assert silent.received() == b"".join(PROBE)


def test_receiver_gone_before_reopen(rig, platform):
    port = platform.candidates[0]
    receiver = rig.receiver(port, "--unplug-after-answer", "--report-period", "0")
    program = rig.start_program()

    box = rig.message_box(PROMPT + 2)
    assert rig.screen.visible_window("Ondivox") is None, "the main window came before the message box"
    assert box.accessible_name() == "ERROR"
    assert box.message() == ["No existe puerto"]
    assert box.buttons() == ["OK"]
    expected_lines = ["Search serial", "YES-- %s " % port.name, "Radio found at %s" % port.name, "NO %s" % port.name]
    assert program.lines() == expected_lines
    assert box.dismiss_with_key()

    window = rig.main_window(PROMPT)
    assert window.displays() == ("No port", "--")
    assert program.open_ptys() == []
    # No port is open: reports do not show, commands reach nothing.
    receiver.command("report")
    window.click("+")
    lost = platform.lost_writes(1)
    assert program.wait_lines(len(expected_lines) + len(lost), PROMPT) == expected_lines + lost
    assert window.stays(("No port", "--"), POLL_PERIOD + DISPLAY_MARGIN)
    assert [chunk.data for chunk in receiver.chunks()] == PROBE
    assert program.lines() == expected_lines + lost

    # Plugged in again at the same name: taken up as a lost line is, with
    # no probe, no command and no box.
    again = rig.receiver(port, "--report-period", "0")
    assert window.wait_displays((port.name, "--"), 2.0 + DISPLAY_MARGIN) is not None, window.displays()
    assert program.open_ptys() == [again.pty]
    assert rig.screen.visible_window("ERROR") is None
    again.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    assert again.received() == b""
    assert program.lines() == expected_lines + lost + ["YES-- %s " % port.name]
