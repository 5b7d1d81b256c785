# SPDX-License-Identifier: GPL-3.0-or-later
"""Scenarios of the Linux builds' own serial layer (POSIX termios)."""

from ondivox_e2e import DISPLAY_MARGIN, POLL_PERIOD, PROMPT, tuned


def test_init_on_a_port_that_is_not_a_terminal(rig, platform):
    port = platform.port_list[2]
    program = rig.start_program()
    window = rig.main_window(PROMPT)
    with open(port.device, "w"):
        pass  # a plain file where the adapter's device would be
    window.choose_port(port.name)
    window.click("Init")
    box = rig.message_box(PROMPT)
    lines = ["Search serial", "Radio no found ", "Error RS 1", "NO %s" % port.name]
    assert program.lines() == lines
    assert box.dismiss_with_key()
    assert window.wait_displays(("No port", "--"), PROMPT) is not None, window.displays()
    # Opened but never set up, it stays held until the next Init closes it.
    assert program.open_files().count(port.device) == 1

    receiver = rig.receiver(port, "--report-period", "0")
    window.click("Init")
    assert window.wait_displays((port.name, "--"), PROMPT) is not None, window.displays()
    assert program.wait_lines(5, PROMPT) == lines + ["YES-- %s " % port.name]
    assert port.device not in program.open_files()
    assert program.open_ptys() == [receiver.pty]
    window.click("+")
    assert receiver.received_since(0, 8) == b"volume+\n"
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
