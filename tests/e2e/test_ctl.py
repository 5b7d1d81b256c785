# SPDX-License-Identifier: GPL-3.0-or-later
"""ondivox-ctl against simulated receivers: the bytes on the wire, the
search, the reports it prints, its exit statuses and messages."""

import fcntl
import json
import os
import pwd
import re
import signal
import stat
import subprocess
import sys
import termios
import time

import pytest

import ondivox_e2e
import ondivox_share
from ondivox_ctl import FIRST_CANDIDATE_FOUND, RUN_BOUND, SILENT_CANDIDATE, receiver_reporting, wait_received
from ondivox_e2e import PROBE, PROMPT, read_strace, tuned, wait_until

PROBE_BYTES = b"".join(PROBE)
# How long a scenario watches the line for bytes that should not come.
QUIET = 0.3


def candidate(ctl, index):
    return ctl.platform.candidates[index]


def only_these_bytes(receiver, expected):
    got = wait_received(receiver, len(expected))
    time.sleep(QUIET)
    return got == expected and receiver.received() == expected


def one_line(text):
    return text.endswith("\n") and text.count("\n") == 1


COMMANDS = [
    (["volume", "up"], b"volume+\n"),
    (["volume", "down"], b"volume-\n"),
    (["volume", "zero"], b"volume=0\n"),
    (["search", "up"], b"buscar+\n"),
    (["search", "down"], b"buscar-\n"),
    (["channel", "0"], b"ncanal=0\n"),
    (["channel", "12"], b"ncanal=12\n"),
    (["channel", "210"], b"ncanal=210\n"),
    (["send", "AT+FW=1 2;x"], b"AT+FW=1 2;x\n"),
    (["send", ""], b"\n"),
    (["send", "--", "--raw"], b"--raw\n"),
]


def _case_id(args):
    return "-".join(word.strip("-") or "empty" for word in args if word != "--").replace(" ", "_").replace(";", "_")


@pytest.mark.parametrize("args, sent", [pytest.param(a, b, id=_case_id(a)) for a, b in COMMANDS])
def test_command_bytes_on_the_wire(ctl, args, sent):
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    run = ctl.run("--port", port.name, *args)
    assert (run.status, run.stdout, run.stderr) == (0, "", "")
    assert only_these_bytes(receiver, sent), receiver.received()


@pytest.mark.parametrize("where", ["first", "second", "behind_silent", "json"])
def test_find(ctl, where):
    silent = None
    if where == "second":
        index = 1
    elif where == "behind_silent":
        index = 1
        silent = ctl.receiver(candidate(ctl, 0), "--no-answer")
    else:
        index = 0
    receiver = ctl.receiver(candidate(ctl, index), "--report-period", "0")
    args = ["--json", "find"] if where == "json" else ["find"]
    run = ctl.run(*args)
    name = candidate(ctl, index).name
    assert (run.status, run.stderr) == (0, "")
    if where == "json":
        assert json.loads(run.stdout) == {"port": name}
    else:
        assert run.stdout == name + "\n"
    # The search's probe, and nothing after it: find sends no command.
    assert only_these_bytes(receiver, PROBE_BYTES), receiver.received()
    if silent:
        assert silent.received() == PROBE_BYTES
    # The search keeps its fixed waits.
    assert run.seconds >= FIRST_CANDIDATE_FOUND + (SILENT_CANDIDATE if silent else 0)


@pytest.mark.parametrize("silent_first", [False, True], ids=["nothing", "silent_candidate"])
def test_find_with_no_receiver(ctl, silent_first):
    silent = ctl.receiver(candidate(ctl, 0), "--no-answer") if silent_first else None
    run = ctl.run("find")
    assert (run.status, run.stdout) == (1, "")
    assert run.stderr == "ondivox-ctl: no receiver answered on %s\n" % _all_candidates(ctl)
    if silent:
        assert silent.received() == PROBE_BYTES


def _all_candidates(ctl):
    return ", ".join(port.name for port in ctl.platform.candidates)


def test_failed_search_names_a_candidate_the_user_may_not_open(ctl):
    if os.getuid() != 0:
        pytest.skip("needs root in the sandbox to run as another user")
    refused = ctl.receiver(candidate(ctl, 1))
    run = ctl.run("find", user="nobody")
    assert (run.status, run.stdout) == (1, "")
    reason = "permission denied (is your user in the serial-port group, dialout on Debian?)"
    names = _all_candidates(ctl)
    assert run.stderr == "ondivox-ctl: no receiver answered on %s; %s: %s\n" % (names, candidate(ctl, 1).name, reason)
    assert refused.received() == b""


def test_find_on_a_named_port(ctl):
    answering = ctl.receiver(candidate(ctl, 1), "--report-period", "0")
    silent = ctl.receiver(candidate(ctl, 0), "--no-answer")
    found = ctl.run("--port", candidate(ctl, 1).name, "find")
    assert (found.status, found.stdout, found.stderr) == (0, candidate(ctl, 1).name + "\n", "")
    quiet = ctl.run("--port", candidate(ctl, 0).name, "find")
    assert (quiet.status, quiet.stdout) == (1, "")
    assert quiet.stderr == "ondivox-ctl: %s: no answer to the probe\n" % candidate(ctl, 0).name
    assert answering.received() == PROBE_BYTES and silent.received() == PROBE_BYTES


@pytest.mark.parametrize("verbose", [False, True], ids=["quiet", "verbose"])
def test_command_on_the_port_the_search_found(ctl, verbose):
    port = candidate(ctl, 1)
    receiver = ctl.receiver(port, "--report-period", "0")
    run = ctl.run(*(["--verbose"] if verbose else []), "volume", "up")
    assert (run.status, run.stdout) == (0, "")
    if verbose:
        # The window's diagnostic lines, on standard error.
        opened = "YES-- %s " % port.name
        assert run.stderr.splitlines() == ["Search serial", opened, "Radio found at %s" % port.name, opened]
    else:
        assert run.stderr == ""
    assert only_these_bytes(receiver, PROBE_BYTES + b"volume+\n"), receiver.received()


def tuned_receiver(ctl, channel):
    """A receiver on the first candidate, reporting, tuned to channel."""
    port = candidate(ctl, 0)
    receiver = receiver_reporting(ctl, 0)
    assert ctl.run("--port", port.name, "channel", str(channel)).status == 0
    # On a loaded machine the receiver may read the command after it has
    # queued a report of its old channel: wait until it reports the new one.
    frequency, shown = tuned(channel)
    expected = "channel %s\nfrequency %s\n" % (shown, frequency)
    assert wait_until(lambda: ctl.run("--port", port.name, "status").stdout == expected, PROMPT)
    return port, receiver


@pytest.mark.parametrize("json_output", [False, True], ids=["text", "json"])
def test_status(ctl, json_output):
    port, _ = tuned_receiver(ctl, 3)
    frequency, channel = tuned(3)
    run = ctl.run("--port", port.name, *(["--json"] if json_output else []), "status")
    assert (run.status, run.stderr) == (0, "")
    if json_output:
        assert one_line(run.stdout)
        assert json.loads(run.stdout) == {"port": port.name, "channel": 3, "frequency": float(frequency)}
    else:
        assert run.stdout == "channel %s\nfrequency %s\n" % (channel, frequency)


def test_json_port_name_with_every_byte_json_escapes(ctl):
    port, _ = tuned_receiver(ctl, 3)
    frequency, _ = tuned(3)
    # A path may hold any byte but NUL and "/": here each one JSON must escape.
    name = os.path.join(ctl.workdir, "port" + "".join(map(chr, range(1, 0x20))) + '"\\\x7f')
    os.symlink(port.name, name)
    run = ctl.run("--port", name, "--json", "status")
    assert (run.status, run.stderr) == (0, "")
    assert json.loads(run.stdout) == {"port": name, "channel": 3, "frequency": float(frequency)}


@pytest.mark.parametrize("args", [["status"], ["watch", "--count", "1"]], ids=lambda a: a[0])
def test_report_that_cannot_be_written_is_a_failure(ctl, args):
    port = candidate(ctl, 0)
    receiver_reporting(ctl, 0)
    argv = ctl.argv(["--port", port.name] + args)
    with open("/dev/full", "wb") as full:
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE, timeout=RUN_BOUND)
    assert (done.returncode, done.stderr) == (1, b"ondivox-ctl: standard output: No space left on device\n")


@pytest.mark.parametrize("json_output", [False, True], ids=["text", "json"])
def test_watch_prints_each_report(ctl, json_output):
    port, _ = tuned_receiver(ctl, 5)
    frequency, channel = tuned(5)
    run = ctl.run("--port", port.name, *(["--json"] if json_output else []), "watch", "--count", "4")
    assert (run.status, run.stderr) == (0, "")
    lines = run.stdout.splitlines()
    if json_output:
        reports = [json.loads(line) for line in lines]
        expected = [{"port": port.name, "channel": 5}, {"port": port.name, "frequency": float(frequency)}]
    else:
        reports = lines
        expected = ["channel " + channel, "frequency " + frequency]
    # The receiver reports both, one after the other; the first printed is
    # whichever came first after the open.
    assert len(reports) == 4 and reports[0] in expected
    assert reports == [reports[0], reports[1]] * 2 and reports[0] != reports[1]
    assert all(report in expected for report in reports)


def test_watch_lines_reach_a_pipe_at_once_and_interrupt_ends_it(ctl):
    port = candidate(ctl, 0)
    receiver = receiver_reporting(ctl, 0)
    watch = ctl.start("--port", port.name, "watch", trace=True)
    try:
        # Still running: the lines came through the pipe as they happened.
        assert len(watch.wait_lines(2)) >= 2 and watch.process.poll() is None, watch.stderr()
        program = wait_until(lambda: _child_of(watch.process.pid), PROMPT)
        os.kill(program, signal.SIGINT)
        assert watch.wait_exit() == 0
    finally:
        watch.stop()
    assert watch.stderr() == ""
    lines = watch.lines()
    assert set(lines) <= {"channel 0", "frequency 87.5"} and len(lines) >= 2
    calls = read_strace(watch.trace_file)
    opened = [call.result for call in calls if call.name == "openat"]
    assert len(opened) == 1 and opened[0].isdigit()
    assert calls[-1].name == "close" and calls[-1].args == opened[0], calls
    receiver.stop()


def _child_of(pid):
    """strace's child: the program it traces."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
            found = children.read().split()
    except OSError:
        return None
    return int(found[0]) if found else None


def _session_and_terminal(pid):
    """(session id, controlling terminal's device number or 0) of a process."""
    with open("/proc/%d/stat" % pid) as stat_file:
        # The fields after the command's name, which is in parentheses.
        fields = stat_file.read().rsplit(")", 1)[1].split()
    return int(fields[3]), int(fields[4])


# A session leader without a controlling terminal (as setsid or a service
# manager starts it) would take the port as its terminal if the open let
# it, and a hang-up would then kill it with SIGHUP.
@pytest.mark.parametrize("session", [False, True], ids=["in_the_callers_session", "session_leader"])
def test_hang_up_during_watch(ctl, session):
    port = candidate(ctl, 0)
    receiver = receiver_reporting(ctl, 0)
    watch = ctl.start("--port", port.name, "watch", session=session)
    try:
        assert watch.wait_lines(1), watch.stderr()
        if session:
            assert _session_and_terminal(watch.process.pid) == (watch.process.pid, 0)
        receiver.command("hangup")
        assert watch.wait_exit() == 1
    finally:
        watch.stop()
    assert watch.stderr() == "ondivox-ctl: %s: hung up\n" % port.name


def _ptys_held(pid):
    held = []
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            path = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if path.startswith("/dev/pts/"):
            held.append(path)
    return held


def test_watch_reconnect_goes_on_across_a_hang_up(ctl):
    port = candidate(ctl, 0)
    receiver = receiver_reporting(ctl, 0)
    watch = ctl.start("--port", port.name, "watch", "--reconnect")
    lost = "ondivox-ctl: %s: line lost, reopening it every second\n" % port.name
    try:
        assert watch.wait_lines(1), watch.stderr()
        receiver.command("hangup")
        assert wait_until(lambda: watch.stderr() == lost, PROMPT), watch.stderr()
        # The port let go at once: its name is free for the device.
        assert _ptys_held(watch.process.pid) == []
        receiver.command("unlink")
        before = len(watch.lines())
        time.sleep(2.5)  # tries on a missing name, each silent
        assert watch.process.poll() is None and watch.stderr() == lost
        assert len(watch.lines()) == before

        back = receiver_reporting(ctl, 0)
        assert len(watch.wait_lines(before + 2)) >= before + 2, watch.stderr()
        assert watch.stderr() == lost + "ondivox-ctl: %s: back\n" % port.name
        assert _ptys_held(watch.process.pid) == [back.pty]
        os.kill(watch.process.pid, signal.SIGINT)
        assert watch.wait_exit() == 0
    finally:
        watch.stop()
    assert set(watch.lines()) <= {"channel 0", "frequency 87.5"}
    # Reopened with no probe and no command.
    assert back.received() == b""


def test_watch_reconnect_counts_reports_on_both_lines(ctl):
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    watch = ctl.start("--port", port.name, "--timeout", "0", "watch", "--reconnect", "--count", "4")
    try:
        assert wait_until(lambda: _ptys_held(watch.process.pid), PROMPT), watch.stderr()
        time.sleep(QUIET)  # past the discard of what waited
        receiver.command("report")
        assert len(watch.wait_lines(2)) == 2, watch.stderr()
        receiver.command("hangup")
        receiver.command("unlink")
        assert wait_until(lambda: "line lost" in watch.stderr(), PROMPT), watch.stderr()
        receiver_reporting(ctl, 0)
        assert watch.wait_exit() == 0, watch.stderr()
    finally:
        watch.stop()
    assert len(watch.lines()) == 4


def _keep_reporting(ctl, receiver, report, args):
    """Runs the program while the receiver sends report every 100 ms."""
    watch = ctl.start(*args)
    try:
        while watch.wait_exit(0.1) is None:
            receiver.send(report)
        return watch.process.returncode, watch.lines(), watch.stderr()
    finally:
        watch.stop()


@pytest.mark.parametrize(
    "reported, direction, sent",
    [
        (0, "down", 0),
        (0, "up", 1),
        (210, "up", 210),
        (210, "down", 209),
        (57, "up", 58),
        (300, "up", 300),
        (300, "down", 299),
        (-5, "up", -4),
        (-5, "down", -5),
    ],
    ids=lambda value: str(value),
)
def test_channel_step_from_the_reported_channel(ctl, reported, direction, sent):
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    # A frequency report first: only a channel report sets the start.
    report = b"Frecuencia=968\r\nCanal=%d\r\n" % reported
    status, lines, stderr = _keep_reporting(ctl, receiver, report, ["--port", port.name, "channel", direction])
    assert (status, lines, stderr) == (0, [], "")
    assert only_these_bytes(receiver, b"ncanal=%d\n" % sent), receiver.received()


@pytest.mark.parametrize("args", [["status"], ["watch"], ["channel", "up"]], ids=lambda a: "-".join(a))
def test_no_report_within_the_timeout(ctl, args):
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    run = ctl.run("--port", port.name, "--timeout", "0.5", *args)
    assert (run.status, run.stdout) == (1, "")
    assert run.stderr == "ondivox-ctl: %s: no report within 0.5 s\n" % port.name
    assert run.seconds >= 0.5
    # channel up sends nothing without the channel to step from.
    assert receiver.received() == b""


# --timeout 0 waits without limit, and the largest value it takes (a day)
# waits too: either still waits past the default 3 s, and prints the
# report that comes then.
PAST_THE_DEFAULT = 4.0


@pytest.mark.parametrize(
    "timeout, args, printed",
    [
        ("0", ["--json", "watch", "--count", "1"], lambda name: [{"port": name, "channel": 4}]),
        ("86400", ["status"], lambda name: ["channel 4", "frequency 100.1"]),
    ],
    ids=["no_limit", "largest"],
)
def test_long_timeout_waits_past_the_default(ctl, timeout, args, printed):
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    waiting = ctl.start("--port", port.name, "--timeout", timeout, *args)
    try:
        assert waiting.wait_exit(PAST_THE_DEFAULT) is None, waiting.stderr()
        receiver.send(b"Canal=4\r\nFrecuencia=1001\r\n")
        assert waiting.wait_exit() == 0
    finally:
        waiting.stop()
    assert waiting.stderr() == ""
    lines = waiting.lines()
    assert ([json.loads(line) for line in lines] if "--json" in args else lines) == printed(port.name)


def test_default_timeout(ctl):
    port = candidate(ctl, 0)
    ctl.receiver(port, "--report-period", "0")
    run = ctl.run("--port", port.name, "status")
    assert (run.status, run.stderr) == (1, "ondivox-ctl: %s: no report within 3.0 s\n" % port.name)
    assert run.seconds >= 3.0


def _pty_held_exclusively(receiver):
    os.chmod(receiver.pty, 0o666)
    fd = os.open(receiver.pty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    fcntl.ioctl(fd, termios.TIOCEXCL)
    return fd


def test_write_that_fails_on_an_open_port(ctl):
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    # Output suspended on the line (as flow control does): the open and
    # its set-up work, the non-blocking write fails.
    os.chmod(receiver.pty, 0o666)
    stopper = os.open(receiver.pty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        termios.tcflow(stopper, termios.TCOOFF)
        run = ctl.run("--port", port.name, "volume", "up")
    finally:
        os.close(stopper)
    assert (run.status, run.stdout, run.stderr) == (1, "", "ondivox-ctl: %s: cannot write to it\n" % port.name)
    time.sleep(QUIET)
    assert receiver.received() == b""


def _ctl_constant(name):
    """A constant of ondivox-ctl's, read from its header."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "ctl", "ctl_command.h")
    with open(header) as text:
        return int(re.search(r"\b%s = (\d+)" % name, text.read()).group(1))


# The name's buffer holds its NUL too: one character less fits, its size
# and one more are refused before anything is opened (where an off-by-one
# would write past the buffer, which the sanitizer build sees).
@pytest.mark.parametrize("over", [-1, 0, 1], ids=["one_shorter", "its_size", "one_longer"])
def test_port_name_at_its_buffers_size(ctl, over, tmp_path):
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    size = _ctl_constant("kCtlPortNameSize")
    length = size + over
    # A link to the receiver at a path of that length, in folders short
    # enough for the file system.
    folder = str(tmp_path)
    while length - len(folder) > 200:
        folder = os.path.join(folder, "d" * 150)
        os.mkdir(folder)
    name = os.path.join(folder, "p" * (length - len(folder) - 1))
    assert len(name) == length
    os.symlink(receiver.pty, name)
    run = ctl.run("--port", name, "volume", "up")
    if over < 0:
        assert (run.status, run.stdout, run.stderr) == (0, "", "")
        assert only_these_bytes(receiver, b"volume+\n"), receiver.received()
    else:
        # The message names as much of it as fits.
        message = "ondivox-ctl: %s: name too long\n" % name[: size - 1]
        assert (run.status, run.stdout, run.stderr) == (1, "", message)
        time.sleep(QUIET)
        assert receiver.received() == b""


@pytest.mark.parametrize("case", ["missing", "directory", "regular_file", "denied", "busy"])
def test_port_that_cannot_be_opened(ctl, case, tmp_path):
    port = candidate(ctl, 0).name
    user = None
    held = None
    expected = "not a serial port"
    if case == "missing":
        expected = "does not exist"
    elif case == "directory":
        port = str(tmp_path)
    elif case == "regular_file":
        port = str(tmp_path / "not-a-port")
        with open(port, "wb") as regular:
            regular.write(b"Canal=3\r\n")
    else:
        if os.getuid() != 0:
            pytest.skip("needs root in the sandbox to run as another user")
        receiver = ctl.receiver(candidate(ctl, 0))
        user = "nobody"
        if case == "denied":
            assert stat.S_IMODE(os.stat(receiver.pty).st_mode) & 0o006 == 0
            expected = "permission denied (is your user in the serial-port group, dialout on Debian?)"
        else:
            held = _pty_held_exclusively(receiver)
            expected = "busy (another program holds it)"
    try:
        run = ctl.run("--port", port, "status", user=user)
    finally:
        if held is not None:
            os.close(held)
    assert (run.status, run.stdout, run.stderr) == (1, "", "ondivox-ctl: %s: %s\n" % (port, expected))
    if case == "regular_file":
        with open(port, "rb") as regular:
            assert regular.read() == b"Canal=3\r\n"


@pytest.mark.parametrize(
    "args",
    [
        [],
        ["frobnicate"],
        ["--bogus", "status"],
        ["channel"],
        ["channel", "211"],
        ["channel", "-1"],
        ["channel", "1e2"],
        ["channel", "next"],
        ["volume", "loud"],
        ["search", "zero"],
        ["send", "two\nlines"],
        ["send", "carriage\rreturn"],
        ["send", "x" * 99],
        ["status", "now"],
        ["--count", "3", "status"],
        ["watch", "--count", "0"],
        ["--timeout", "soon", "status"],
        ["--timeout", "-1", "status"],
        ["--port"],
    ],
    ids=lambda a: "-".join(a).replace("\n", "LF").replace("\r", "CR")[:24] or "nothing",
)
def test_usage_errors(ctl, args):
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    run = ctl.run(*args, "--port", port.name) if args != ["--port"] else ctl.run(*args)
    assert (run.status, run.stdout) == (2, "")
    assert one_line(run.stderr) and run.stderr.startswith("ondivox-ctl: ") and "--help" in run.stderr
    time.sleep(QUIET)
    assert receiver.received() == b""


def test_help_and_version(ctl):
    helped = ctl.run("--help")
    assert helped.status == 0 and helped.stderr == ""
    for command in ["find", "status", "watch", "volume", "search", "channel", "send", "--timeout", "--json"]:
        assert command in helped.stdout
    version = ctl.run("--version")
    assert (version.status, version.stderr) == (0, "")
    assert version.stdout.startswith("ondivox-ctl ") and one_line(version.stdout)


# A plain program (not Ondivox) holding the first candidate with TIOCEXCL,
# as the same ordinary user: TIOCEXCL does not stop root.
HOLDER = (
    "import fcntl, os, sys, termios, time\n"
    "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
    "fcntl.ioctl(fd, termios.TIOCEXCL)\n"
    "print('held', flush=True)\n"
    "time.sleep(120)\n"
)


def test_search_passes_a_port_a_plain_program_holds(ctl):
    if os.getuid() != 0:
        pytest.skip("needs root in the sandbox to run as another user")
    held = ctl.receiver(candidate(ctl, 0), "--report-period", "0")
    answering = ctl.receiver(candidate(ctl, 1), "--report-period", "0")
    for receiver in (held, answering):
        os.chmod(receiver.pty, 0o666)
    holder = subprocess.Popen(
        ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", sys.executable, "-c", HOLDER, held.pty],
        stdout=subprocess.PIPE,
    )
    try:
        assert holder.stdout.readline() == b"held\n"
        run = ctl.run("--verbose", "find", user="nobody")
    finally:
        holder.kill()
        holder.wait()
    assert (run.status, run.stdout) == (0, candidate(ctl, 1).name + "\n"), run.stderr
    busy = "Busy %s, held by python3 (process %d)" % (candidate(ctl, 0).name, holder.pid)
    assert busy in run.stderr.splitlines(), run.stderr
    assert held.received() == b""
    assert answering.received() == PROBE_BYTES


# The holder of a port serves it on a socket (docs/protocol.md, "Sharing
# the port"): here ondivox-ctl's watch holds it, socat and plain sockets
# are its clients.


def _holder(ctl, index=0, *options):
    port = candidate(ctl, index)
    receiver = ctl.receiver(port, "--report-period", "0", *options)
    holder = ctl.start("--port", port.name, "--timeout", "0", "watch")
    return port, receiver, holder, ondivox_share.wait_served(port)


def _exit_on_reports(run, receiver):
    """run's exit status, the receiver reporting every half second until it ends."""
    for _ in range(int(PROMPT / 0.5)):
        receiver.command("report")
        status = run.wait_exit(timeout=0.5)
        if status is not None:
            return status
    return None


def _reports(lines):
    return [line for line in lines if line.startswith("report ")]


def test_holder_serves_every_client_every_report_and_each_command_once(ctl):
    port, receiver, holder, path = _holder(ctl)
    clients = [ondivox_share.Socat(path) for _ in range(2)]
    try:
        for client in clients:
            greeting = client.wait_lines(lambda lines: lines)[0]
            assert re.fullmatch(r"ondivox 1 ondivox-ctl %d %s" % (holder.process.pid, re.escape(port.name)), greeting)
            assert client.ask("watch") == "ok"
        # Commands from both clients, in turn: each reaches the receiver
        # once, whole, in the order they were said.
        said = [(0, "channel 12", b"ncanal=12\n"), (1, "volume up", b"volume+\n"), (0, "send AT x", b"AT x\n")]
        said += [(1, "channel 7", b"ncanal=7\n"), (0, "search down", b"buscar-\n")]
        for index, line, _ in said:
            assert clients[index].ask(line) == "ok"
        expected = b"".join(sent for _, _, sent in said)
        assert only_these_bytes(receiver, expected), receiver.received()
        # Every report the holder printed, each client was pushed, in order
        # (the receiver reports only after a command).
        time.sleep(2 * QUIET)
        seen = holder.lines()
        printed = ["report " + line for line in seen]
        for client in clients:
            assert _reports(client.wait_lines(lambda lines: len(_reports(lines)) >= len(printed))) == printed
        assert "report channel 12" in printed and "report channel 7" in printed
        last = {line.split()[0]: line.split()[1] for line in seen}
        assert clients[1].ask("status") == "ok channel %s frequency %s" % (last["channel"], last["frequency"])
        # Both at once, without waiting for the replies: whole lines, each
        # client's in its order.
        mark = len(receiver.received())
        bursts = [["send %s%d" % (name, i) for i in range(20)] for name in ("a", "b")]
        for index, burst in enumerate(bursts):
            clients[index].process.stdin.write("".join(line + "\n" for line in burst).encode())
        for client in clients:
            client.process.stdin.flush()
        count = sum(len(line) - 4 for burst in bursts for line in burst)
        got = wait_received(receiver, mark + count)[mark:].decode().split("\n")
        assert got[-1] == "" and sorted(got[:-1]) == sorted(line[5:] for burst in bursts for line in burst)
        for burst in bursts:
            assert [line for line in got if line[:1] == burst[0][5]] == [line[5:] for line in burst]
    finally:
        for client in clients:
            client.close()
        holder.stop()


@pytest.mark.parametrize(
    "sent, reply",
    [
        (b"frobnicate\n", "error unknown command"),
        (b"volume loud\n", "error bad argument"),
        (b"channel 211\n", "error bad argument"),
        (b"send \x00\x01\xff\n", "error not text"),
        (b"\x1b[A\x7f\n", "error not text"),
        (b"send " + b"x" * 200 + b"\n", "error line too long"),
    ],
    ids=["unknown", "bad_word", "channel_over", "binary", "escape", "overlong"],
)
def test_bad_input_gets_an_error_and_changes_nothing(ctl, sent, reply):
    port, receiver, holder, path = _holder(ctl)
    client = ondivox_share.SocketClient(path)
    try:
        client.send(sent)
        lines = client.read_until(lambda lines: len(lines) >= 2)
        assert lines[1:] == [reply]
        client.send(b"volume up\n")
        assert client.read_until(lambda lines: len(lines) >= 3)[2] == "ok"
        assert only_these_bytes(receiver, b"volume+\n"), receiver.received()
    finally:
        client.close()
        holder.stop()


def test_a_client_that_stops_reading_or_floods_holds_up_nobody(ctl):
    port, receiver, holder, path = _holder(ctl, 0, "--baud", "0")
    stalled = ondivox_share.SocketClient(path)
    flooder = ondivox_share.SocketClient(path)
    watcher = ondivox_share.Socat(path)
    try:
        stalled.send(b"watch\n")
        assert watcher.ask("watch") == "ok"
        # The flooder sends statuses without ever reading the replies: its
        # queue fills and it is dropped, as the stalled watcher is once the
        # reports fill its own.
        try:
            for _ in range(4000):
                flooder.send(b"status\n" * 16)
        except OSError:
            pass
        assert flooder.closed_by_holder()
        receiver.command("flood Canal=5\\r\\n")
        time.sleep(0.5)
        receiver.command("flood off")
        # Everyone else goes on: the holder's own output and a new command.
        assert watcher.ask("channel 9") == "ok"
        assert b"ncanal=9\n" in wait_received(receiver, len(b"ncanal=9\n"))
        assert stalled.closed_by_holder()
        assert "report channel 9" in watcher.wait_lines(lambda lines: "report channel 9" in lines)
        holder.stdout.wait(lambda lines: b"channel 9" in [line for _, line in lines], PROMPT)
        assert "channel 9" in holder.lines()
    finally:
        for client in (stalled, flooder, watcher):
            client.close()
        holder.stop()


def test_more_clients_than_the_limit(ctl):
    port, receiver, holder, path = _holder(ctl)
    limit = _share_constant("kShareClientMax")
    # wait_served's own connection, gone, frees its place.
    time.sleep(QUIET)
    clients = [ondivox_share.SocketClient(path) for _ in range(limit)]
    try:
        for client in clients:
            assert client.read_until(lambda lines: lines)[0].startswith("ondivox 1 ")
        refused = ondivox_share.SocketClient(path)
        assert refused.read_until(lambda lines: lines) == ["error too many clients"]
        assert refused.closed_by_holder()
        # A place that comes free is taken again.
        clients[0].close()
        time.sleep(0.2)
        clients[0] = ondivox_share.SocketClient(path)
        assert clients[0].read_until(lambda lines: lines)[0].startswith("ondivox 1 ")
        clients[0].send(b"volume down\n")
        assert clients[0].read_until(lambda lines: len(lines) >= 2)[1] == "ok"
        assert only_these_bytes(receiver, b"volume-\n"), receiver.received()
    finally:
        for client in clients:
            client.close()
        holder.stop()


def test_another_user_is_refused(ctl):
    if os.getuid() != 0:
        pytest.skip("needs root in the sandbox to run as another user")
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    os.chmod(receiver.pty, 0o666)
    # The holder as nobody, in a runtime folder of nobody's: root passes the
    # folder's mode, the check of the client's user stops it.
    runtime = "/dev/shm/nobody-runtime"
    os.mkdir(runtime, 0o700)
    os.chown(runtime, pwd.getpwnam("nobody").pw_uid, -1)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    holder = subprocess.Popen(
        ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", ctl.binary, "--port", port.name, "watch"],
        stdout=subprocess.PIPE,
        env=env,
    )
    os.environ["XDG_RUNTIME_DIR"], saved = runtime, os.environ["XDG_RUNTIME_DIR"]
    try:
        path = ondivox_share.socket_path(port)
        assert ondivox_e2e.wait_until(lambda: os.path.exists(path), PROMPT)
        assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
        assert stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode) == 0o700
        client = ondivox_share.SocketClient(path)
        assert client.read_until(lambda lines: lines) == ["error another user's port"]
        assert client.closed_by_holder()
        client.close()
        # Another ordinary user does not get as far as the socket.
        other = ondivox_share.Socat(path, user="daemon")
        assert other.process.wait(timeout=PROMPT) != 0
        time.sleep(QUIET)
        assert receiver.received() == b""
    finally:
        os.environ["XDG_RUNTIME_DIR"] = saved
        holder.kill()
        holder.wait()


def test_killed_holder_leaves_a_socket_the_next_holder_takes_over(ctl):
    port, receiver, holder, path = _holder(ctl)
    client = ondivox_share.SocketClient(path)
    try:
        assert client.read_until(lambda lines: lines)[0].startswith("ondivox 1 ")
        holder.process.send_signal(signal.SIGKILL)
        holder.process.wait()
        assert client.closed_by_holder()
        assert os.path.exists(path), "the crash left its socket"
        second = ctl.start("--port", port.name, "watch")
        try:
            ondivox_share.wait_served(port)
            late = ondivox_share.Socat(path)
            greeting = late.wait_lines(lambda lines: lines)[0]
            assert greeting.startswith("ondivox 1 ondivox-ctl %d " % second.process.pid)
            assert late.ask("volume zero") == "ok"
            assert only_these_bytes(receiver, b"volume=0\n"), receiver.received()
            late.close()
        finally:
            second.stop()
    finally:
        client.close()


def _share_constant(name):
    """A constant of the holder's, read from its header."""
    header = os.path.join(os.path.dirname(__file__), "..", "..", "src", "share", "share.h")
    with open(header) as text:
        return int(re.search(r"\b%s = (\d+)" % name, text.read()).group(1))


def test_ctl_goes_through_the_holder_with_the_same_output(ctl):
    port, receiver, holder, path = _holder(ctl)
    watcher = ctl.start("--port", port.name, "--timeout", "0", "watch")
    try:
        for args, sent in [(["volume", "up"], b"volume+\n"), (["channel", "12"], b"ncanal=12\n")]:
            mark = len(receiver.received())
            run = ctl.run("--port", port.name, *args)
            assert (run.status, run.stdout, run.stderr) == (0, "", "")
            assert wait_received(receiver, mark + len(sent))[mark:] == sent

        def reports_past(channel):
            # A reading command that starts while an earlier report is still
            # on the line rightly prints that one.
            tuned_lines = ["channel %d" % channel, "frequency %s" % tuned(channel)[0]]
            assert wait_until(lambda: holder.lines()[-2:] == tuned_lines, PROMPT), holder.lines()
            return tuned_lines

        # Those that read wait for the next reports, as on the port itself.
        reports_past(12)
        status = ctl.start("--port", port.name, "--json", "status")
        assert _exit_on_reports(status, receiver) == 0, status.stderr()
        frequency = float(tuned(12)[0])
        assert [json.loads(line) for line in status.lines()] == [{"port": port.name, "channel": 12, "frequency": frequency}]
        # channel up steps from the next channel report.
        step = ctl.start("--port", port.name, "channel", "up")
        assert _exit_on_reports(step, receiver) == 0, step.stderr()
        assert wait_received(receiver, len(b"volume+\nncanal=12\nncanal=13\n")).endswith(b"ncanal=13\n")
        tuned_13 = reports_past(13)
        # The search finds the held candidate and goes through its holder.
        found = ctl.start("status")
        assert _exit_on_reports(found, receiver) == 0, found.stderr()
        assert found.lines() == tuned_13
        time.sleep(QUIET)
        assert receiver.received() == b"volume+\nncanal=12\nncanal=13\n", "one program alone would send these"
        # The watching client printed what the holder printed.
        watcher.stdout.wait(lambda lines: len(lines) >= len(holder.lines()), PROMPT)
        assert watcher.lines()[: len(holder.lines())] == holder.lines()
    finally:
        watcher.stop()
        holder.stop()


def test_holder_killed_one_client_takes_the_port_the_other_attaches(ctl):
    port, receiver, holder, path = _holder(ctl, 0)
    clients = [ctl.start("--port", port.name, "--timeout", "0", "watch", "--reconnect") for _ in range(2)]
    try:
        # Both attached: they print the holder's reports.
        for client in clients:
            while not client.lines() and client.process.poll() is None:
                receiver.command("report")
                client.stdout.wait(lambda lines: lines, 0.5)
            assert client.lines(), client.stderr()
        holder.process.send_signal(signal.SIGKILL)
        holder.process.wait()
        for client in clients:
            assert ondivox_e2e.wait_until(lambda: "back" in client.stderr(), PROMPT), client.stderr()
            assert client.stderr() == (
                "ondivox-ctl: %s: line lost, reopening it every second\nondivox-ctl: %s: back\n" % (port.name, port.name)
            )
        # Both follow the receiver again: one holds the port, the other is its client.
        mark = [len(client.lines()) for client in clients]
        receiver.command("send Canal=77\\r\\n")
        for client, seen in zip(clients, mark):
            client.stdout.wait(lambda lines: b"channel 77" in [line for _, line in lines[seen:]], PROMPT)
            assert "channel 77" in client.lines()[seen:]
        assert os.path.exists(path)
    finally:
        for client in clients:
            client.stop()


def test_serve_tells_its_clients_of_the_lost_line_and_its_return(ctl):
    port = candidate(ctl, 0)
    receiver = ctl.receiver(port, "--report-period", "0")
    server = ctl.start("--port", port.name, "serve")
    try:
        path = ondivox_share.wait_served(port)
        client = ondivox_share.Socat(path)
        assert client.ask("watch") == "ok"
        assert client.ask("channel 5") == "ok"
        assert wait_received(receiver, len(b"ncanal=5\n")) == b"ncanal=5\n"
        assert "report channel 5" in client.wait_lines(lambda lines: "report channel 5" in lines)
        receiver.command("hangup")
        assert "lost" in client.wait_lines(lambda lines: "lost" in lines)
        assert client.ask("volume up") == "error line lost"
        receiver.command("unlink")
        back = ctl.receiver(port, "--report-period", "0")
        assert "back" in client.wait_lines(lambda lines: "back" in lines), server.stderr()
        assert client.ask("volume up") == "ok"
        assert wait_received(back, len(b"volume+\n")) == b"volume+\n"
        assert server.stdout.lines() == [], "serve prints nothing on standard output"
        client.close()
        server.process.send_signal(signal.SIGTERM)
        assert server.wait_exit() == 0
        assert not os.path.exists(path), "the socket is removed at the end"
    finally:
        server.stop()


def test_serve_refuses_a_port_an_ondivox_program_serves(ctl):
    port, receiver, holder, path = _holder(ctl)
    try:
        run = ctl.run("--port", port.name, "serve")
        assert (run.status, run.stdout) == (1, "")
        assert run.stderr == "ondivox-ctl: %s: busy (another program holds it)\n" % port.name
    finally:
        holder.stop()
