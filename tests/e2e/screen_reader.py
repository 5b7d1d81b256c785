# SPDX-License-Identifier: GPL-3.0-or-later
"""A real screen reader reading the scenario's display: Debian's Orca with
speech-dispatcher's espeak-ng module, in a home folder of its own, and a
window manager (openbox), without which Orca does not follow the focus.

No sound card is needed: the home's ALSA configuration makes the default
device a file over the null device, so espeak-ng's samples go to a file.
Orca's debug output holds every utterance ("SPEECH OUTPUT: '...'"), which
is what the scenarios read.  It goes to a pseudo-terminal, not a file:
Python writes a file in blocks, and a terminal a line at a time, as it
happens."""

import os
import re
import signal
import subprocess
import threading
import tty

from ondivox_e2e import spawn, wait_until

# Orca's start-up (Python, its scripts, the speech server) on a loaded
# machine: generous, and bounded.
READER_START = 60.0
# From a key press to Orca's utterance of what followed it.
HEARING = 15.0

SPEECHD_CONF = """\
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
AudioOutputMethod "alsa"
"""
ASOUNDRC = """\
pcm.!default {
    type file
    slave.pcm "null"
    file "%s"
    format "raw"
}
"""

_UTTERANCE = re.compile(r" - SPEECH OUTPUT: '(.*)'\s*\{")
# Orca's first words once it is up.
STARTED = "Screen reader on."


class ReaderNotStarted(RuntimeError):
    pass


class ScreenReader:
    """openbox, speech-dispatcher and Orca, started in that order; each a
    process of ours, ended by its id."""

    def __init__(self, workdir, log):
        home = os.path.join(workdir, "reader-home")
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "speech-dispatcher"), exist_ok=True)
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as conf:
            conf.write(SPEECHD_CONF)
        with open(os.path.join(home, ".asoundrc"), "w") as conf:
            conf.write(ASOUNDRC % os.path.join(workdir, "speech.raw"))
        self.debug_file = os.path.join(workdir, "orca-debug.txt")
        self._debug = _TerminalLines()
        self._log = log
        self._env = dict(
            os.environ,
            HOME=home,
            XDG_CONFIG_HOME=config,
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
        )
        self._processes = []
        missing = [tool for tool in ("openbox", "speech-dispatcher", "orca") if not _on_path(tool)]
        if missing:
            raise ReaderNotStarted("%s not installed (scripts/install-deps test)" % ", ".join(missing))
        self.version = subprocess.run(["orca", "--version"], capture_output=True, text=True, timeout=30).stdout.strip()
        self._start(["openbox", "--sm-disable"])
        # In the foreground and never timing out, so it stays ours; Orca
        # finds it at the session's usual socket.
        self._speech = self._start(["speech-dispatcher", "--run-single", "--timeout", "0"])
        socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        if not wait_until(lambda: os.path.exists(socket) or self._speech.poll() is not None, READER_START):
            self.stop()
            raise ReaderNotStarted("speech-dispatcher made no socket %s in %.0f s" % (socket, READER_START))
        if self._speech.poll() is not None:
            self.stop()
            raise ReaderNotStarted("speech-dispatcher exited with %s" % self._speech.returncode)
        # Orca will not start while another of the user's runs on the
        # machine (and its --replace kills those): a process namespace of
        # its own shows it none, so scenarios run side by side and leave any
        # other Orca alone; the namespace ends with it.
        self._orca = self._start(
            ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child=SIGKILL"]
            + ["orca", "--debug-file", self._debug.path]
        )
        if not wait_until(lambda: STARTED in self.spoken() or self._orca.poll() is not None, READER_START):
            self.stop()
            raise ReaderNotStarted("Orca said nothing in %.0f s; its debug file: %s" % (READER_START, self.debug_file))
        if self._orca.poll() is not None:
            self.stop()
            raise ReaderNotStarted("Orca exited with %s" % self._orca.returncode)

    def _start(self, argv):
        process = spawn(argv, stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log, env=self._env)
        self._processes.append(process)
        return process

    def spoken(self):
        """Every utterance so far, in order."""
        return [match.group(1) for match in map(_UTTERANCE.search, self._debug.lines()) if match]

    def wait_spoken(self, predicate, since, timeout=HEARING):
        """Waits until predicate holds for the utterances after the first
        since; those utterances."""
        wait_until(lambda: predicate(self.spoken()[since:]), timeout, interval=0.1)
        return self.spoken()[since:]

    def stop(self):
        for process in reversed(self._processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        # Kept with the scenario's other logs.
        with open(self.debug_file, "w", encoding="utf-8") as debug:
            debug.writelines(line + "\n" for line in self._debug.lines())
        self._debug.close()


class _TerminalLines:
    """The lines written to a pseudo-terminal (path), as they come."""

    def __init__(self):
        self._master, self._slave = os.openpty()
        tty.setraw(self._slave)  # no CR added to the lines
        self.path = os.ttyname(self._slave)
        self._lines = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        partial = b""
        while True:
            try:
                data = os.read(self._master, 65536)
            except OSError:  # closed
                return
            if not data:
                return
            *complete, partial = (partial + data).split(b"\n")
            with self._lock:
                self._lines += [line.decode("utf-8", "replace") for line in complete]

    def lines(self):
        with self._lock:
            return list(self._lines)

    def close(self):
        # The writer is gone; the reader ends on the closed terminal.
        os.close(self._slave)


def _on_path(tool):
    return any(os.access(os.path.join(folder, tool), os.X_OK) for folder in os.environ.get("PATH", "").split(":"))
