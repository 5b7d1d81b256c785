# SPDX-License-Identifier: GPL-3.0-or-later
"""The front panel: the six command buttons, Init, Exit and the close box."""

import collections

import pytest

from ondivox_e2e import DISPLAY_MARGIN, FRONT_PANEL, POLL_PERIOD, PROBE, PROMPT, Port, found_lines, tuned

# What the user does (a button, or the receiver reporting on its own), the
# bytes the receiver then gets, and what the window shows after its answer.
Step = collections.namedtuple("Step", "button report sent shown")

COMMAND_STEPS = [
    Step("+", None, b"volume+\n", tuned(0)),
    Step("-", None, b"volume-\n", tuned(0)),
    Step(">>", None, b"buscar+\n", tuned(1)),
    Step(">>", None, b"buscar+\n", tuned(2)),
    Step("<<", None, b"buscar-\n", tuned(1)),
    Step(">", None, b"ncanal=2\n", tuned(2)),
    Step("<", None, b"ncanal=1\n", tuned(1)),
    Step("<", None, b"ncanal=0\n", tuned(0)),
    Step("<", None, b"ncanal=0\n", tuned(0)),  # held at 0, and still sent
    Step(None, b"Canal=209\r\n", b"", ("87.5", "209")),
    Step(">", None, b"ncanal=210\n", tuned(210)),
    Step(">", None, b"ncanal=210\n", tuned(210)),  # held at 210, and still sent
    Step("<", None, b"ncanal=209\n", tuned(209)),
]


def play_command_steps(receiver, window, press):
    """COMMAND_STEPS after the probe, each button pressed with press(label)."""
    for step in COMMAND_STEPS:
        mark = len(receiver.received())
        if step.button:
            press(step.button)
        else:
            receiver.send(step.report)
        assert receiver.received_since(mark, len(step.sent)) == step.sent, step
        taken = window.wait_displays(step.shown, POLL_PERIOD + DISPLAY_MARGIN)
        assert taken is not None, "%r: the window shows %r" % (step, window.displays())
    assert receiver.received() == b"".join(PROBE) + b"".join(step.sent for step in COMMAND_STEPS)


def test_command_buttons(rig):
    port, receiver, program, window = rig.found_receiver()
    play_command_steps(receiver, window, window.click)
    assert program.lines() == found_lines(port)


# Client-area points on the displays, the labels and the bare panel.
BESIDE_THE_BUTTONS = [
    (window.x + 5, window.y + 5) for window in FRONT_PANEL.values() if window.cls in ("wxTextCtrl", "wxStaticText")
] + [(3, FRONT_PANEL["main window"].h - 5)]


def test_clicks_beside_the_buttons_do_nothing(rig, platform):
    port, receiver, program, window = rig.found_receiver()
    for x, y in BESIDE_THE_BUTTONS:
        window.click_client(x, y)
    # Choosing a port is only a choice until Init.
    window.choose_port(platform.port_list[3].name)
    assert window.stays((port.name, "--"), POLL_PERIOD + DISPLAY_MARGIN)
    assert receiver.received() == b"".join(PROBE)
    assert program.open_ptys() == [receiver.pty]
    assert program.lines() == found_lines(port)
    window.click("+")
    assert receiver.received_since(len(b"".join(PROBE)), 8) == b"volume+\n"


def test_init_opens_the_chosen_port(rig, platform):
    port = platform.port_list[2]
    program = rig.start_program()
    window = rig.main_window(PROMPT)
    searched = ["Search serial", "Radio no found "]
    assert program.lines() == searched
    # With no port open the channel still steps; nothing goes anywhere.
    for label in (">", ">", ">", "+"):
        window.click(label)
    lost = platform.lost_writes(4)
    assert program.wait_lines(2 + len(lost), PROMPT) == searched + lost
    assert window.stays(("No ", "--"), POLL_PERIOD)

    # The receiver is plugged in now, after the search.
    receiver = rig.receiver(port, "--report-period", "0")
    window.choose_port(port.name)
    window.click("Init")
    assert window.wait_displays((port.name, "--"), PROMPT) is not None, window.displays()
    assert program.wait_lines(3 + len(lost), PROMPT) == searched + lost + ["YES-- %s " % port.name]
    assert receiver.received() == b""
    assert program.open_ptys() == [receiver.pty]

    window.click(">")
    assert receiver.received_since(0, 9) == b"ncanal=4\n"
    assert window.wait_displays(tuned(4), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()

    # Init on the open port closes it and opens it again (a port held
    # exclusively could not be opened twice), and the poll goes on reading.
    window.click("Init")
    assert window.wait_displays((port.name, "4"), PROMPT) is not None, window.displays()
    assert program.open_ptys() == [receiver.pty]
    receiver.command("report")
    assert window.wait_displays(tuned(4), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    assert rig.screen.visible_window("ERROR") is None
    assert program.lines() == searched + lost + ["YES-- %s " % port.name] * 2
    assert receiver.received() == b"ncanal=4\n"


def test_init_on_a_missing_port(rig, platform):
    missing = platform.port_list[0]
    port, receiver, program, window = rig.found_receiver(index=1)
    assert window.port_choice() == missing.name
    window.click("+")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None

    window.click("Init")
    box = rig.message_box(PROMPT)
    assert box.message() == ["No existe puerto"]
    assert box.buttons() == ["OK"]
    # Under the box the poll still reads, on no port: where the layer
    # reports failed reads, each one prints its line.
    before = found_lines(port) + ["NO %s" % missing.name]
    reads = 1 if platform.failed_read else 0
    lines = program.wait_lines(len(before) + reads, 2 * POLL_PERIOD + DISPLAY_MARGIN)
    assert lines[: len(before)] == before
    assert len(lines) >= len(before) + reads and platform.without_failed_reads(lines[len(before) :]) == [], lines
    # "No port" comes only once the box is gone.
    assert window.displays() == tuned(0)
    assert box.dismiss_with_key()
    assert window.wait_displays(("No port", "0"), PROMPT) is not None, window.displays()
    assert program.open_ptys() == []

    # Init closed the port it held: nothing reaches the receiver any more,
    # and the poll stops reading.
    mark = len(program.lines())
    receiver.command("report")
    window.click("+")
    window.click(">")
    lost = platform.lost_writes(2)
    assert program.wait_lines(mark + len(lost), PROMPT)[mark:] == lost
    assert window.stays(("No port", "0"), POLL_PERIOD + DISPLAY_MARGIN)
    assert receiver.received() == b"".join(PROBE) + b"volume+\n"
    assert program.lines()[mark:] == lost


# A name typed in the port list's field: one that opens (a receiver there),
# one that names no port, and an empty field.
TYPED_NAMES = {
    "existing": lambda platform: platform.port_list[1],
    "missing": lambda platform: platform.port_list[3],
    "empty": lambda platform: Port("", None),
}


@pytest.mark.parametrize("typed", sorted(TYPED_NAMES))
def test_init_opens_a_typed_name(rig, platform, typed):
    # The receiver found at start-up holds the first candidate; Init on the
    # typed name closes it whether the name opens or not.
    port, receiver, program, window = rig.found_receiver()
    chosen = TYPED_NAMES[typed](platform)
    target = rig.receiver(chosen, "--report-period", "0") if typed == "existing" else None
    window.type_port_name(chosen.name)
    window.click("Init")
    if target:
        assert window.wait_displays((chosen.name, "--"), PROMPT) is not None, window.displays()
        assert program.wait_lines(len(found_lines(port)) + 1, PROMPT)[-1] == "YES-- %s " % chosen.name
        assert program.open_ptys() == [target.pty]
        window.click(">")
        assert target.received_since(0, 9) == b"ncanal=1\n"
        assert window.wait_displays(tuned(1), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    else:
        box = rig.message_box(PROMPT)
        assert box.message() == ["No existe puerto"]
        assert program.wait_lines(len(found_lines(port)) + 1, PROMPT)[-1] == "NO %s" % chosen.name
        assert box.dismiss_with_key()
        assert window.wait_displays(("No port", "--"), PROMPT) is not None, window.displays()
        assert program.open_ptys() == []
    lines = program.lines()
    assert lines[: len(found_lines(port))] == found_lines(port)
    assert platform.without_failed_reads(lines[len(found_lines(port)) + 1 :]) == []
    assert receiver.received() == b"".join(PROBE)


def test_exit(rig, platform):
    port, receiver, program, window = rig.found_receiver(index=1, trace=True)
    window.click("+")
    assert receiver.received_since(len(b"".join(PROBE)), 8) == b"volume+\n"
    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    assert receiver.received() == b"".join(PROBE) + b"volume+\n" + b"volume=0\n"
    calls, fd = rig.port_calls_after_reopen()
    assert calls == [
        'write(%s, "volume+\\n", 8) = 8' % fd,
        'write(%s, "volume=0\\n", 9) = 9' % fd,
        "close(%s) = 0" % fd,
    ]
    assert rig.screen.visible_window("Ondivox") is None
    # A poll run can still come between Exit and the window's destruction
    # (on a busy machine it does); it finds no port, which a layer that
    # reports failed reads prints.
    lines, found = program.lines(), found_lines(port)
    assert lines[: len(found)] == found
    assert all(line == platform.failed_read for line in lines[len(found) :]), lines


def test_close_box(rig):
    port, receiver, program, window = rig.found_receiver(index=1, trace=True)
    window.click("+")
    assert receiver.received_since(len(b"".join(PROBE)), 8) == b"volume+\n"
    rig.screen.request_close(window.window)
    assert program.wait_exit(PROMPT) == 0
    # Nothing sent, the port left open for the end of the process.
    calls, fd = rig.port_calls_after_reopen()
    assert calls == ['write(%s, "volume+\\n", 8) = 8' % fd]
    assert receiver.received() == b"".join(PROBE) + b"volume+\n"
    assert rig.screen.visible_window("Ondivox") is None
    assert program.lines() == found_lines(port)
