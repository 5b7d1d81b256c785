# SPDX-License-Identifier: GPL-3.0-or-later
"""ondivox-win.exe as the holder of its port and as a client of another
holder, on the named pipe under Wine (docs/protocol.md, "Sharing the
port").  Wine does not refuse a second open of a COM port: what keeps one
holder per port here is the pipe."""

import re
import subprocess

from ondivox_e2e import DISPLAY_MARGIN, POLL_PERIOD, PROBE, PROMPT, found_lines, tuned, wait_until


def ctl_run(rig, *args):
    done = subprocess.run(
        rig.ctl_argv(*args), stdin=subprocess.DEVNULL, capture_output=True, env=rig.ctl_environment,
        timeout=PROMPT * 8
    )
    return done.returncode, done.stdout.decode().replace("\r\n", "\n"), done.stderr.decode().replace("\r\n", "\n")


def test_the_exe_serves_ondivox_ctl_beside_its_buttons(rig):
    # Reports all along, for status and watch through the window.
    port = rig.platform.candidates[0]
    receiver = rig.receiver(port, "--report-period", "200")
    program = rig.start_program()
    window = rig.main_window(PROMPT + 2)
    greeting = rig.wait_served(port)
    assert re.match(r"ondivox 1 ondivox-win \d+ com1$", greeting), greeting
    sent = b"".join(PROBE)
    # ondivox-ctl.exe's command, the window's button, in that order, each once.
    assert ctl_run(rig, "--port", "com1", "channel", "12") == (0, "", "")
    assert window.wait_displays(tuned(12), POLL_PERIOD + DISPLAY_MARGIN + PROMPT)
    window.click(">")
    assert window.wait_displays(tuned(13), POLL_PERIOD + DISPLAY_MARGIN + PROMPT)
    sent += b"ncanal=12\nncanal=13\n"
    assert wait_until(lambda: receiver.received() == sent, PROMPT), receiver.received()
    # status and watch through the window: the reports it shows.
    assert window.wait_displays(tuned(13), PROMPT)
    frequency, channel = tuned(13)
    status = ctl_run(rig, "--port", "com1", "status")
    assert status[:2] == (0, "channel %s\nfrequency %s\n" % (channel, frequency)), status
    watch = ctl_run(rig, "--port", "com1", "watch", "--count", "2")
    assert watch[0] == 0 and sorted(watch[1].split("\n")[:2]) == ["channel " + channel, "frequency " + frequency]
    assert receiver.received() == sent
    # Serving added no line of its own to the window's.
    assert program.lines() == found_lines(port)


def test_a_second_exe_is_a_client_then_takes_the_port_over(rig):
    port = rig.platform.candidates[0]
    receiver = rig.receiver(port, "--report-period", "0")
    holder = subprocess.Popen(
        rig.ctl_argv("--port", "com1", "--timeout", "0", "serve"), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=rig.ctl_environment
    )
    try:
        greeting = rig.wait_served(port)
        pid = re.match(r"ondivox 1 ondivox-ctl (\d+) com1$", greeting).group(1)
        program = rig.start_program()
        window = rig.main_window(PROMPT + 2)
        sharing = "Sharing com1 with ondivox-ctl (process %s)" % pid
        assert wait_until(lambda: sharing in program.lines(), PROMPT * 2), program.lines()
        assert window.wait_displays((port.name, "--"), PROMPT)
        # Its search left the held port unprobed; its displays follow the
        # holder's reports; its buttons go through it.
        mark = 0
        receiver.send(b"Canal=12\r\nFrecuencia=1001\r\n")
        assert window.wait_displays(("100.1", "12"), PROMPT)
        window.click(">")
        assert wait_until(lambda: receiver.received()[mark:] == b"ncanal=13\n", PROMPT), receiver.received()
        assert window.wait_displays(tuned(13), PROMPT)
        # The holder ended as Windows ends a program: a lost line, then the
        # window takes the port itself and serves it.
        killed = subprocess.run(["wine", "taskkill", "/F", "/PID", pid], capture_output=True,
                                env=rig.prefix.environment, timeout=PROMPT * 4)
        assert killed.returncode == 0, killed
        assert window.wait_displays(("No port", "--"), PROMPT)
        assert wait_until(lambda: "YES-- com1 " in program.lines()[-1:], PROMPT * 2), program.lines()
        assert window.wait_displays((port.name, "--"), PROMPT)
        receiver.send(b"Canal=21\r\n")
        assert wait_until(lambda: window.displays()[1] == "21", PROMPT)
        served = rig.wait_served(port)
        assert re.match(r"ondivox 1 ondivox-win \d+ com1$", served), served
    finally:
        if holder.poll() is None:
            holder.kill()
            holder.wait()
