# SPDX-License-Identifier: GPL-3.0-or-later
"""The holder's named pipe under Wine, talked to as socat talks to the Unix
socket: ondivox-pipe-client.exe (pipe_client.cpp) in the scenario's prefix."""

import subprocess
import tempfile
import time

from ondivox_e2e import PROMPT


def pipe_name(port):
    """The pipe a port is served at: every spelling of the device alike."""
    return "\\\\.\\pipe\\ondivox-" + port.name.rsplit("\\", 1)[-1].lower()


def exchange(client, environment, port, data=b"", timeout=PROMPT * 4):
    """data written to the holder of port as it is; what the holder said
    until it was quiet for a second, as lines (None: nobody serves port)."""
    # A file, not a pipe: services the first program of a prefix starts
    # inherit its output, and a pipe would stay open with them.
    with tempfile.TemporaryFile() as said:
        done = subprocess.run(
            ["wine", client, pipe_name(port)], input=data, stdout=said, stderr=subprocess.DEVNULL,
            env=environment, timeout=timeout
        )
        said.seek(0)
        lines = said.read().split(b"\n")[:-1]
    if done.returncode != 0:
        return None
    return [line.rstrip(b"\r").decode("utf-8", "replace") for line in lines]


def wait_served(client, environment, port, timeout=PROMPT * 4):
    """The holder's greeting once it serves port, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        said = exchange(client, environment, port)
        if said:
            return said[0]
        time.sleep(0.2)
    return None
