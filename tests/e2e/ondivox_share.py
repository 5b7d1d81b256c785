# SPDX-License-Identifier: GPL-3.0-or-later
"""Clients of a port holder's socket (docs/protocol.md, "Sharing the port").

socat is the real client; SocketClient, a plain socket, is the one that
misbehaves on purpose (stops reading, floods, sends what is no text).
"""

import os
import socket
import subprocess
import time

import ondivox_e2e
from ondivox_e2e import PROMPT, LineReader, spawn


def socket_path(port):
    """Where the holder of port serves it: the device's own path, slashes as dashes."""
    device = os.path.realpath(port.device)
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "ondivox", device.lstrip("/").replace("/", "-"))


def wait_served(port, timeout=PROMPT):
    """The socket's path once a holder listens there."""
    path = socket_path(port)

    def listening():
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(path)
            probe.recv(256)
            return True
        except OSError:
            return False
        finally:
            probe.close()

    assert ondivox_e2e.wait_until(listening, timeout), "nobody serves " + path
    return path


class Socat:
    """socat - UNIX-CONNECT:PATH, its standard input and output ours."""

    def __init__(self, path, user=None):
        argv = ["socat", "-", "UNIX-CONNECT:" + path]
        if user:
            argv = ["setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups"] + argv
        self.process = spawn(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.stdout = LineReader(self.process.stdout)

    def say(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def lines(self):
        return [line.decode("utf-8", "replace") for _, line in self.stdout.lines()]

    def wait_lines(self, predicate, timeout=PROMPT):
        self.stdout.wait(lambda lines: predicate([line.decode("utf-8", "replace") for _, line in lines]), timeout)
        return self.lines()

    def ask(self, line, timeout=PROMPT):
        """Says line and returns its reply (the first ok/error after it)."""
        before = len(self.lines())
        self.say(line)
        replies = lambda lines: [x for x in lines[before:] if x.startswith(("ok", "error"))]
        got = replies(self.wait_lines(lambda lines: replies(lines), timeout))
        return got[0] if got else None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class SocketClient:
    """A client on a plain socket: reads only when told to."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""

    def send(self, data):
        self.sock.sendall(data)

    def read_until(self, predicate, timeout=PROMPT):
        """Reads until predicate(lines) holds or the holder closes; the lines."""
        deadline = time.monotonic() + timeout
        self.sock.settimeout(0.05)
        while not predicate(self.buffer.decode("utf-8", "replace").splitlines()) and time.monotonic() < deadline:
            try:
                got = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                break
            if not got:
                break
            self.buffer += got
        return self.buffer.decode("utf-8", "replace").splitlines()

    def closed_by_holder(self, timeout=PROMPT):
        """True once the holder has closed this connection."""
        deadline = time.monotonic() + timeout
        self.sock.settimeout(0.05)
        while time.monotonic() < deadline:
            try:
                got = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return True
            if not got:
                return True
            self.buffer += got
        return False

    def close(self):
        self.sock.close()
