# SPDX-License-Identifier: GPL-3.0-or-later
"""ondivox-ctl.exe under Wine (--runner wine --program ctl): the search over
the COM ports, and commands on the port it found, with standard output
read from a pipe as a script reads it."""

import json
import os
import re
import subprocess

import pytest

import ondivox_pipe
from ondivox_ctl import receiver_reporting, wait_received
from ondivox_e2e import PROBE, PROMPT, tuned, wait_until

PROBE_BYTES = b"".join(PROBE)


def lines_of(run):
    # The C runtime's text mode ends every line in CR LF.
    assert run.stdout.count("\n") == run.stdout.count("\r\n"), repr(run.stdout)
    return run.stdout.splitlines()


def test_finds_the_receiver_on_com1(ctl):
    com1 = ctl.platform.candidates[0]
    receiver = ctl.receiver(com1, "--report-period", "0")
    run = ctl.run("find")
    assert (run.status, lines_of(run)) == (0, ["com1"]), run.stderr
    assert wait_received(receiver, len(PROBE_BYTES)) == PROBE_BYTES


def test_finds_com2_behind_a_silent_com1_and_works_there(ctl):
    com1, com2 = ctl.platform.candidates[:2]
    silent = ctl.receiver(com1, "--no-answer")
    receiver = receiver_reporting(ctl, 1)
    found = ctl.run("--json", "find")
    assert found.status == 0, found.stderr
    assert [json.loads(line) for line in lines_of(found)] == [{"port": "com2"}]
    assert silent.received() == PROBE_BYTES

    # The search again, then the command on the port it found.
    tuned_run = ctl.run("channel", "12")
    assert (tuned_run.status, tuned_run.stdout) == (0, ""), tuned_run.stderr
    wire = PROBE_BYTES + b"ncanal=12\n"
    assert wait_received(receiver, 2 * len(PROBE_BYTES) + len(b"ncanal=12\n"))[len(PROBE_BYTES) :] == wire

    frequency, channel = tuned(12)
    status = ctl.run("--port", "com2", "status")
    assert (status.status, lines_of(status)) == (0, ["channel " + channel, "frequency " + frequency]), status.stderr
    as_json = ctl.run("--port", "com2", "--json", "status")
    assert as_json.status == 0, as_json.stderr
    assert [json.loads(line) for line in lines_of(as_json)] == [
        {"port": "com2", "channel": 12, "frequency": float(frequency)}
    ]

    watched = ctl.run("--port", "com2", "watch", "--count", "2")
    assert watched.status == 0, watched.stderr
    assert sorted(lines_of(watched)) == ["channel " + channel, "frequency " + frequency]

    # The sends last: a search moves the receiver off channel 12.
    sends = [(["volume", "zero"], b"volume=0\n"), (["search", "up"], b"buscar+\n"), (["send", "AT"], b"AT\n")]
    for args, sent in sends:
        mark = len(receiver.received())
        run = ctl.run("--port", "com2", *args)
        assert (run.status, run.stdout) == (0, ""), run.stderr
        assert receiver.received_since(mark, len(sent)) == sent


def test_a_missing_port_and_no_receiver(ctl):
    missing = ctl.run("--port", "com4", "status")
    assert (missing.status, missing.stdout) == (1, "")
    assert "ondivox-ctl: com4: does not exist" in missing.stderr
    nobody = ctl.run("find")
    assert (nobody.status, nobody.stdout) == (1, "")
    # Every candidate is missing: no reason to name beside the list.
    names = ", ".join(port.name for port in ctl.platform.candidates)
    assert nobody.stderr.splitlines()[-1:] == ["ondivox-ctl: no receiver answered on " + names]


@pytest.fixture
def pipe_client(pytestconfig):
    return os.path.abspath(pytestconfig.getoption("--pipe-client"))


def serve(ctl, pipe_client, port, *options):
    """ondivox-ctl.exe serve on port, once its pipe greets: (the run, its greeting)."""
    holder = ctl.start("--port", port.name, "--timeout", "0", *options, "serve")
    greeting = ondivox_pipe.wait_served(pipe_client, ctl.environment(), port)
    assert greeting is not None, holder.stderr()
    return holder, greeting


GREETING = re.compile(r"ondivox 1 ondivox-ctl (\d+) com1$")


def test_serve_serves_status_watch_and_commands_to_ondivox_ctl(ctl, pipe_client):
    com1 = ctl.platform.candidates[0]
    receiver = receiver_reporting(ctl, 0)
    holder, greeting = serve(ctl, pipe_client, com1)
    try:
        assert GREETING.match(greeting), greeting
        pid = GREETING.match(greeting).group(1)
        # Every spelling of the device meets the one holder.
        for name in ("COM1", "\\\\.\\COM1"):
            watched = ctl.run("--port", name, "--verbose", "watch", "--count", "2")
            assert watched.status == 0, watched.stderr
            assert "Sharing %s with ondivox-ctl (process %s)" % (name, pid) in watched.stderr, watched.stderr
            assert sorted(line.split()[0] for line in lines_of(watched)) == ["channel", "frequency"]
        status = ctl.run("--port", "com1", "status")
        assert status.status == 0, status.stderr
        assert [line.split()[0] for line in lines_of(status)] == ["channel", "frequency"]
        # Commands through the holder: each whole, once, and nothing else
        # on the wire (the holder with --port sends nothing of its own).
        sends = [(["channel", "12"], b"ncanal=12\n"), (["volume", "up"], b"volume+\n"), (["send", "AT"], b"AT\n")]
        wire = b""
        for args, sent in sends:
            run = ctl.run("--port", "com1", *args)
            assert (run.status, run.stdout) == (0, ""), run.stderr
            wire += sent
            assert wait_received(receiver, len(wire)) == wire
        frequency, channel = tuned(12)
        status = ctl.run("--port", "com1", "status")
        assert (status.status, lines_of(status)) == (0, ["channel " + channel, "frequency " + frequency])
        # A second holder is refused its pipe while this one lives: never
        # served twice (Wine lets the port itself open again).
        second = ctl.run("--port", "com1", "serve")
        assert (second.status, second.stdout) == (1, ""), second.stderr
        assert receiver.received() == wire
        assert holder.process.poll() is None
    finally:
        holder.stop()


def test_clients_that_come_at_once_all_go_through_the_holder(ctl, pipe_client):
    # They meet every instance of the pipe taken, and each other, at the
    # holder's next one: each must wait its turn, not take the port for busy.
    com1 = ctl.platform.candidates[0]
    receiver = ctl.receiver(com1, "--report-period", "0")
    holder, _ = serve(ctl, pipe_client, com1)
    runs = [ctl.start("--port", "com1", "volume", "up") for _ in range(6)]
    try:
        ended = [(run.wait_exit(PROMPT * 4), run.lines(), run.stderr()) for run in runs]
        assert ended == [(0, [], "")] * len(runs), ended
        assert wait_received(receiver, len(b"volume+\n") * len(runs)) == b"volume+\n" * len(runs)
    finally:
        for run in runs:
            run.stop()
        holder.stop()


def test_overlong_and_binary_input_gets_errors_and_changes_nothing(ctl, pipe_client):
    com1 = ctl.platform.candidates[0]
    receiver = ctl.receiver(com1, "--report-period", "0")
    holder, _ = serve(ctl, pipe_client, com1)
    try:
        requests = b"send " + b"x" * 300 + b"\n" + b"send \x00\xff\x01\n" + b"tune 3\nstatus\n"
        said = ondivox_pipe.exchange(pipe_client, ctl.environment(), com1, requests)
        refusals = ["error line too long", "error not text", "error unknown command"]
        assert said[1:] == refusals + ["ok channel -- frequency --"], said
        assert receiver.received() == b""
        # The holder goes on for the next client.
        run = ctl.run("--port", "com1", "search", "up")
        assert (run.status, run.stdout) == (0, ""), run.stderr
        assert wait_received(receiver, len(b"buscar+\n")) == b"buscar+\n"
    finally:
        holder.stop()


def test_the_holder_killed_its_watching_client_takes_the_port_over(ctl, pipe_client):
    com1 = ctl.platform.candidates[0]
    receiver = receiver_reporting(ctl, 0)
    holder, greeting = serve(ctl, pipe_client, com1)
    watch = ctl.start("--port", "com1", "watch", "--reconnect")
    try:
        watch.wait_lines(2)
        assert len(watch.lines()) >= 2, watch.stderr()
        # As Windows ends a program that is not asked: no goodbye to its clients.
        pid = GREETING.match(greeting).group(1)
        killed = subprocess.run(["wine", "taskkill", "/F", "/PID", pid], capture_output=True, env=ctl.environment(),
                                timeout=PROMPT * 4)
        assert killed.returncode == 0, killed
        assert holder.wait_exit() is not None
        # The loss, then the port taken by the client itself, which serves it now.
        assert wait_until(lambda: "com1: back" in watch.stderr(), PROMPT * 4), watch.stderr()
        assert "ondivox-ctl: com1: line lost, reopening it every second" in watch.stderr()
        served = ondivox_pipe.wait_served(pipe_client, ctl.environment(), com1)
        assert GREETING.match(served) and served != greeting, (served, greeting)
        count = len(watch.lines())
        watch.wait_lines(count + 2)
        assert len(watch.lines()) >= count + 2, watch.stderr()
        run = ctl.run("--port", "com1", "volume", "down")
        assert (run.status, run.stdout) == (0, ""), run.stderr
        assert wait_until(lambda: receiver.received().endswith(b"volume-\n"), PROMPT), receiver.received()
        assert receiver.received().count(b"volume-\n") == 1
    finally:
        watch.stop()
        holder.stop()
