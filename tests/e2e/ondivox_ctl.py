# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs ondivox-ctl, the command-line program, against simulated receivers.

The receivers and the sandbox are those of ondivox_e2e's Rig; the program
is a plain process whose exit status, standard output and standard error
are the scenario's results.  Under Wine the same runs go through
`wine ondivox-ctl.exe` in a prefix of the scenario's own (ondivox_wine).
"""

import collections
import os
import subprocess
import time

import ondivox_e2e
from ondivox_e2e import PROMPT, LineReader, Rig, spawn

# The search's own waits for a receiver on the first candidate: open,
# 1000 ms, the preamble, 100 ms, the probe, 100 ms, a 200 ms pass.
FIRST_CANDIDATE_FOUND = 1.4
# What one candidate that opens and stays silent costs the search.
SILENT_CANDIDATE = 3.2
# Bound of a run that must end: the search over a few candidates plus
# a loaded machine's start-up.
RUN_BOUND = 60

Run = collections.namedtuple("Run", "status stdout stderr seconds")


class CtlRig(Rig):
    """One scenario's receivers and runs of ondivox-ctl."""

    def argv(self, args):
        return [self.binary] + list(args)

    def environment(self):
        return None

    def run(self, *args, user=None, timeout=RUN_BOUND):
        """Runs the program to its end; a Run.  user: run as that user."""
        argv = self.argv(args)
        if user:
            argv = ["setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups"] + argv
        started = time.monotonic()
        done = subprocess.run(
            argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout, env=self.environment()
        )
        return Run(
            done.returncode,
            done.stdout.decode("utf-8", "replace"),
            done.stderr.decode("utf-8", "replace"),
            time.monotonic() - started,
        )

    def start(self, *args, trace=False, session=False):
        """Starts the program and reads its standard output as it comes: a
        Watch.  session: as the leader of a session of its own, with no
        controlling terminal (as setsid or a service manager starts it)."""
        return Watch(self, self.argv(args), trace, session)


class Watch:
    """A running ondivox-ctl with its standard output read line by line."""

    def __init__(self, rig, argv, trace, session):
        self.trace_file = os.path.join(rig.workdir, "strace.txt") if trace else None
        if trace:
            # The port's calls only: its close shows the program let it go.
            traced = []
            for receiver in rig.receivers:
                traced += ["-P", receiver.device]
            strace = ["strace", "-f", "-e", "quiet=attach,exit,path-resolution", "-o", self.trace_file]
            strace += ["-e", "trace=openat,close"]
            argv = strace + traced + argv
        env = dict(rig.environment() or os.environ)
        if trace:
            # LeakSanitizer cannot work under ptrace (a sanitizer build).
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        # One file each: a scenario may run several at once.
        rig.watches = getattr(rig, "watches", 0) + 1
        self.stderr_path = os.path.join(rig.workdir, "ctl-%d.err" % rig.watches)
        with open(self.stderr_path, "wb") as stderr:
            self.process = spawn(
                argv,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE,
                stderr=stderr,
                env=env,
                start_new_session=session,
            )
        self.stdout = LineReader(self.process.stdout)

    def lines(self):
        return [line.decode("utf-8", "replace").rstrip("\r") for _, line in self.stdout.lines()]

    def wait_lines(self, count, timeout=PROMPT):
        self.stdout.wait(lambda lines: len(lines) >= count, timeout)
        return self.lines()

    def wait_exit(self, timeout=PROMPT):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        self.stdout.wait_closed(PROMPT)
        return status

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as stderr:
            return stderr.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stdout.wait_closed(PROMPT)


class WineCtlRig(CtlRig):
    """ondivox-ctl.exe under Wine: comN on the platform's /dev/ttyS*."""

    def __init__(self, binary, radiosim, platform, workdir, template):
        super().__init__(binary, radiosim, platform, workdir)
        import ondivox_wine

        self.prefix = ondivox_wine.Prefix(
            template, os.path.join(workdir, "prefix"), platform.candidates, self._log("wineserver.err")
        )

    def argv(self, args):
        return ["wine", self.binary] + list(args)

    def environment(self):
        return self.prefix.environment

    def close(self):
        self.prefix.close()
        super().close()


def receiver_reporting(rig, index=0, *options):
    """A receiver on candidate index that reports every 200 ms."""
    return rig.receiver(rig.platform.candidates[index], "--report-period", "200", *options)


def wait_received(receiver, count):
    """The bytes receiver got, once there are count of them (or PROMPT passed)."""
    ondivox_e2e.wait_until(lambda: len(receiver.received()) >= count, PROMPT)
    return receiver.received()
