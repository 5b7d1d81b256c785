#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The benchmark's peer: the same job done the way a small Tk + pyserial
# panel would do it, for scripts/bench to set the program beside.  The
# window and its controls at the places the layout tests expect
# (tests/front_panel.tsv); the six commands on their buttons; every 550 ms
# whatever reports came in, shown in the frequency and channel displays.
#
#   bench/peer_tk.py [PORT]
#
# PORT (a pty path) is opened at 9600 baud and held to the end; without
# one the displays say so and nothing is polled.
import os
import sys
import tkinter

import serial

POLL_MS = 550
CHANNEL_MAX = 210
COMMANDS = {
    "volume up": "volume+\n",
    "volume down": "volume-\n",
    "search up": "buscar+\n",
    "search down": "buscar-\n",
}
TSV = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "front_panel.tsv")


def read_panel():
    rows = [line.rstrip("\n").split("\t") for line in open(TSV) if not line.startswith("#")]
    header = rows[0]
    return [dict(zip(header, row)) for row in rows[1:] if row != [""]]


class Panel:
    def __init__(self, root, port):
        self.port = port
        self.channel = 0
        self.pending = b""
        self.displays = {}
        for row in read_panel():
            self.add(root, row)
        if port is None:
            self.show("frequency display", "No port")
        else:
            root.after(POLL_MS, self.poll, root)

    def add(self, root, row):
        role, kind, text = row["role"], row["class"], row["text"]
        x, y, w, h = (int(row[key]) for key in ("x", "y", "w", "h"))
        if kind == "wxFrame":
            root.title(text)
            root.geometry("%dx%d" % (w, h))
            root.resizable(False, False)
            return
        if kind == "wxTextCtrl":
            widget = tkinter.Entry(root, font=("DejaVu Sans", 14 if role == "frequency display" else 10))
            widget.insert(0, text)
            self.displays[role] = widget
        elif kind == "wxStaticText":
            widget = tkinter.Label(root, text=text)
        elif kind == "wxButton" and role in COMMANDS or role in ("channel up", "channel down"):
            widget = tkinter.Button(root, text=text, command=lambda role=role: self.press(role))
        elif kind == "wxButton" and role == "exit":
            widget = tkinter.Button(root, text=text, command=root.destroy)
        else:
            return
        widget.place(x=x, y=y, width=w if w > 0 else None, height=h if h > 0 else None)

    def show(self, role, text):
        display = self.displays[role]
        display.delete(0, tkinter.END)
        display.insert(0, text)

    def press(self, role):
        if role in COMMANDS:
            self.send(COMMANDS[role])
            return
        step = 1 if role == "channel up" else -1
        self.channel = min(CHANNEL_MAX, max(0, self.channel + step))
        self.send("ncanal=%d\n" % self.channel)

    def send(self, command):
        if self.port is not None:
            self.port.write(command.encode())

    def poll(self, root):
        self.pending += self.port.read(4096)
        *lines, self.pending = self.pending.split(b"\n")
        for line in lines:
            text = line.rstrip(b"\r").decode(errors="replace")
            name, _, value = text.partition("=")
            if name == "Frecuencia":
                self.show("frequency display", value[:4] + " ")
            elif name == "Canal":
                self.channel = int(value[:4]) if value[:4].strip().isdigit() else self.channel
                self.show("channel display", value[:4])
        root.after(POLL_MS, self.poll, root)


def main():
    port = serial.Serial(sys.argv[1], 9600, timeout=0) if len(sys.argv) > 1 else None
    root = tkinter.Tk()
    Panel(root, port)
    root.mainloop()


if __name__ == "__main__":
    main()
