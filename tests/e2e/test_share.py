# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as the holder of its port: it serves the receiver to socat
and ondivox-ctl beside its own buttons (docs/protocol.md, "Sharing the
port"), and one program alone sees and sends what it did before."""

import os
import subprocess

import pytest

import ondivox_share
from ondivox_e2e import DISPLAY_MARGIN, POLL_PERIOD, PROBE, PROMPT, found_lines, tuned, wait_until


def test_the_window_serves_socat_and_ondivox_ctl_beside_its_buttons(rig):
    if rig.platform.name != "linux":
        pytest.skip("the Unix socket's scenario; the named pipe's are in tests/win")
    port, receiver, program, window = rig.found_receiver()
    path = ondivox_share.wait_served(port)
    clients = [ondivox_share.Socat(path) for _ in range(2)]
    try:
        for client in clients:
            assert client.wait_lines(lambda lines: lines)[0].startswith("ondivox 1 ")
            assert client.ask("watch") == "ok"
        sent = b"".join(PROBE)
        # A client's command, the window's button, ondivox-ctl's command: in
        # that order on the wire, each whole, once.
        assert clients[0].ask("channel 12") == "ok"
        assert window.wait_displays(tuned(12), POLL_PERIOD + DISPLAY_MARGIN + PROMPT)
        window.click(">")
        assert window.wait_displays(tuned(13), POLL_PERIOD + DISPLAY_MARGIN + PROMPT)
        # ondivox-ctl where the build has it beside the window (a release's
        # build has the window alone); else a third client says the same.
        ctl = os.path.join(os.path.dirname(rig.binary), "ondivox-ctl")
        if os.path.exists(ctl):
            run = subprocess.run([ctl, "--port", port.name, "volume", "up"], capture_output=True, timeout=PROMPT * 4)
            assert (run.returncode, run.stdout, run.stderr) == (0, b"", b"")
        else:
            third = ondivox_share.Socat(path)
            assert third.ask("volume up") == "ok"
            third.close()
        sent += b"ncanal=12\nncanal=13\nvolume+\n"
        assert wait_until(lambda: receiver.received() == sent, PROMPT), receiver.received()
        # Every report the window showed, each client was pushed.
        for client in clients:
            lines = client.wait_lines(lambda lines: "report channel 13" in lines)
            reports = [line for line in lines if line.startswith("report channel")]
            assert reports[:2] == ["report channel 12", "report channel 13"]
        # Serving added no line of its own.
        assert program.lines() == found_lines(port)
    finally:
        for client in clients:
            client.close()


def test_a_window_meets_a_held_port_and_becomes_its_client_then_takes_it_over(rig):
    if rig.platform.name != "linux":
        pytest.skip("the Unix socket's scenario; the named pipe's are in tests/win")
    ctl = os.path.join(os.path.dirname(rig.binary), "ondivox-ctl")
    if not os.path.exists(ctl):
        pytest.skip("the holder here is ondivox-ctl, which this build lacks")
    port = rig.platform.candidates[0]
    receiver = rig.receiver(port, "--report-period", "0")
    holder = subprocess.Popen([ctl, "--port", port.name, "--timeout", "0", "serve"])
    try:
        ondivox_share.wait_served(port)
        program = rig.start_program()
        window = rig.main_window(PROMPT + 2)
        sharing = "Sharing %s with ondivox-ctl (process %d)" % (port.name, holder.pid)
        assert wait_until(lambda: sharing in program.lines(), PROMPT), program.lines()
        assert "Busy %s, held by ondivox-ctl (process %d)" % (port.name, holder.pid) in program.lines()
        assert window.displays() == (port.name, "--")
        # Its displays follow the holder's reports; its buttons go through it.
        receiver.send(b"Canal=12\r\nFrecuencia=1001\r\n")
        assert window.wait_displays(("100.1", "12"), PROMPT)
        window.click(">")
        assert wait_until(lambda: receiver.received() == b"ncanal=13\n", PROMPT), receiver.received()
        assert window.wait_displays(tuned(13), PROMPT)
        # The holder goes: a lost line, then the window takes the port itself.
        holder.kill()
        holder.wait()
        assert window.wait_displays(("No port", "--"), PROMPT)
        assert wait_until(lambda: "YES-- %s " % port.name in program.lines(), PROMPT), program.lines()
        assert window.wait_displays((port.name, "--"), PROMPT)
        receiver.send(b"Canal=21\r\n")
        assert wait_until(lambda: window.displays()[1] == "21", PROMPT)
        assert ondivox_share.wait_served(port)
    finally:
        if holder.poll() is None:
            holder.kill()
            holder.wait()
