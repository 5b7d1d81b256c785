# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as the holder of its port: it serves the receiver to socat
and ondivox-ctl beside its own buttons (docs/protocol.md, "Sharing the
port"), and one program alone sees and sends what it did before."""

import os
import re
import subprocess
import time

import pytest

import ondivox_share
from ondivox_e2e import DISPLAY_MARGIN, POLL_PERIOD, PROBE, PROMPT, LineReader, found_lines, spawn, tuned, wait_until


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
        # ondivox-ctl, which every build has beside the window.
        ctl = os.path.join(os.path.dirname(rig.binary), "ondivox-ctl")
        run = subprocess.run([ctl, "--port", port.name, "volume", "up"], capture_output=True, timeout=PROMPT * 4)
        assert (run.returncode, run.stdout, run.stderr) == (0, b"", b"")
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

# How long the line is watched for bytes that should not come.
QUIET = 0.3


def _collapsed(values):
    """values without the repeats that follow each other."""
    return [value for i, value in enumerate(values) if i == 0 or values[i - 1] != value]


def _tunings(sent):
    """The channels that the ncanal= lines of sent tune to, in order."""
    return [int(channel) for channel in re.findall(rb"^ncanal=(\d+)$", sent, re.MULTILINE)]


def test_two_windows_and_two_ondivox_ctl_share_one_receiver(rig):
    if not rig.shares_ports():
        pytest.skip("this build serves no port")
    port, receiver, holder, first = rig.found_receiver()
    rig.wait_served(port)
    sharing = "Sharing %s with %s (process %d)" % (port.name, rig.program_name(), rig.process_id(holder, first))
    errors_path = os.path.join(rig.workdir, "watch.err")
    with open(errors_path, "wb") as errors:
        watch = spawn(
            rig.ctl_argv("--verbose", "--port", port.name, "watch"), stdout=subprocess.PIPE, stderr=errors,
            env=rig.ctl_environment
        )
    watched = LineReader(watch.stdout)

    def watch_lines():
        return [line.decode().strip() for _, line in watched.lines()]

    def ctl_start(*args):
        return subprocess.Popen(
            rig.ctl_argv("--port", port.name, *args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=rig.ctl_environment
        )

    def finished(run):
        out, err = run.communicate(timeout=PROMPT * 4)
        return (run.returncode, out, err)

    done = (0, b"", b"")

    try:
        assert wait_until(lambda: sharing in open(errors_path).read(), PROMPT), open(errors_path).read()
        client, second = rig.other_window(PROMPT + 2)
        assert wait_until(lambda: sharing in client.lines(), PROMPT), client.lines()
        assert second.displays() == (port.name, "--")

        def everyone_shows(channel):
            report = ["channel %d" % channel, "frequency " + tuned(channel)[0]]
            for window in (first, second):
                assert window.wait_displays(tuned(channel), PROMPT), window.displays()
            assert wait_until(lambda: sorted(watch_lines()[-2:]) == report, PROMPT), watch_lines()

        # One at a time: ondivox-ctl, the attached window's button, the
        # holder's own, ondivox-ctl again.  (The windows are at one place:
        # the one clicked is raised.)
        assert finished(ctl_start("channel", "12")) == done
        everyone_shows(12)
        second.click(">")
        everyone_shows(13)
        first.to_front()
        first.click("<")
        everyone_shows(12)
        assert finished(ctl_start("volume", "up")) == done
        alone = b"".join(PROBE) + b"ncanal=12\nncanal=13\nncanal=12\nvolume+\n"
        assert wait_until(lambda: receiver.received() == alone, PROMPT), receiver.received()
        # All at once: two ondivox-ctl and the attached window's button.
        second.to_front()
        runs = [ctl_start("channel", "20"), ctl_start("volume", "down")]
        second.click(">")
        results = [finished(run) for run in runs]
        assert results == [done, done], results
        at_once = [b"ncanal=20", b"volume-", b"ncanal=13"]
        assert wait_until(lambda: len(receiver.received()) >= len(alone) + len(b"\n".join(at_once)) + 1, PROMPT)
        time.sleep(QUIET)
        # Each command once and whole, nothing of the sharing's own: what
        # one program alone sends, in the order the commands came.
        got = receiver.received()
        later = got[len(alone) :]
        assert got[: len(alone)] == alone and sorted(later.split(b"\n")) == sorted(at_once + [b""]), got
        everyone_shows(_tunings(later)[-1])
        # Every report to every client: the watch printed each channel the
        # receiver was tuned to, in order (the windows showed each above).
        channels = [int(line.split()[1]) for line in watch_lines() if line.startswith("channel ")]
        assert _collapsed(channels) == _collapsed(_tunings(got)), watch_lines()
        assert holder.lines() == found_lines(port)
    finally:
        if watch.poll() is None:
            watch.kill()
        watch.wait()
