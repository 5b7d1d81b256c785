# SPDX-License-Identifier: GPL-3.0-or-later
"""ondivox-ctl.exe under Wine (--runner wine --program ctl): the search over
the COM ports, and commands on the port it found, with standard output
read from a pipe as a script reads it."""

import json

from ondivox_ctl import receiver_reporting, wait_received
from ondivox_e2e import PROBE, tuned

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


def test_serve_says_the_port_cannot_be_served_here(ctl):
    # Windows has no endpoint yet (no named pipe): serve holds nothing and
    # sends nothing.
    com1 = ctl.platform.candidates[0]
    receiver = ctl.receiver(com1, "--report-period", "0")
    run = ctl.run("--port", "com1", "serve")
    assert (run.status, run.stdout) == (1, "")
    assert run.stderr.replace("\r\n", "\n") == "ondivox-ctl: com1: cannot be served here\n"
    assert receiver.received() == b""
