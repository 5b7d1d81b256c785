# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader is told to say, heard as one hears it: an AT-SPI
listener for the object:announcement events of the session's programs,
run as a process of its own (pyatspi's loop blocks), one event a line on
standard output after a first line "ready"."""

import json
import subprocess
import sys

from ondivox_e2e import LineReader, spawn, wait_until


class Announcements:
    """The announcements heard since the listener started."""

    def __init__(self, stderr):
        self._process = spawn(
            ["/usr/bin/python3", __file__], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr
        )
        self._lines = LineReader(self._process.stdout)

    def wait_ready(self, timeout):
        return wait_until(lambda: len(self._lines.lines()) > 0, timeout) is not None

    def heard(self):
        """[{"text", "politeness", "role", "name"}] in the order heard."""
        return [json.loads(line) for _, line in self._lines.lines()[1:]]

    def stop(self):
        self._process.kill()
        self._process.wait()


def _listen():
    import pyatspi

    def heard(event):
        try:
            role, name = int(event.source.getRole()), event.source.name
        except Exception:
            role, name = None, None
        text = event.any_data if isinstance(event.any_data, str) else str(event.any_data)
        print(json.dumps({"text": text, "politeness": event.detail1, "role": role, "name": name}), flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:announcement")
    print("ready", flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    sys.exit(_listen())
