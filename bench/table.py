# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns the samples of bench/run-figures into the benchmark table.

    /usr/bin/python3 bench/table.py SAMPLES PROTOCOL_JSON [WIN_JSON]
    /usr/bin/python3 bench/table.py --session-bus-only SAMPLES
    /usr/bin/python3 bench/table.py --shared-port-only SAMPLES

Prints a Markdown table: the program's figure (median and spread over the
runs), what it is set against (the floor program's same figure, a design
bound, or the line speed), their ratio, and the ratio above which the
difference is more than noise; then figures 1 to 3 against the Tk peer
(bench/peer_tk.py), whose limits are what the program must keep to.  Where SAMPLES hold programs built on the
real toolkit releases (RELEASES), a second table sets each of them against
the floor built on its own release.  --session-bus-only makes the table of
a run that took only the samples with and without a session bus (row 13
and the peer's rows), --shared-port-only that of the shared port's alone
(row 14).
"""

import json
import math
import sys
from collections import defaultdict

LINE_BYTES_PER_SECOND = 960  # 9600 baud, ten bits a byte
POLL_COUNTDOWN_MS = 550      # eleven ticks of the 50 ms timer
FIRST_CANDIDATE_WAITS_MS = 1400  # 1000 + 100 + 100 + one 200 ms pass
SILENT_CANDIDATE_WAITS_MS = 3200  # 1000 + 100 + 100 + ten 200 ms passes
CANDIDATES = 7
PIXEL_SAMPLING_STEP_MS = 0.5  # report to display: the display's pixels are read this often
CLOCK_TICK_MS = 10            # utime and stime count in these
# Where the peer is information, not a limit: why, in one line.
# Excesses that a profile explained, by program tag and figure: shown
# beside the mark, only while the mark stands.
GTK_IDLE_CAUSE = ("the program's timer handler and its run-time key handlers on every control, which every idle "
                  "event searches (wxEvtHandler::SearchDynamicEventTable, its profile's top symbol); the shared "
                  "port's part is nil")
WINE_IDLE_CAUSE = ("its poll's reads wait out the 52 ms read time-out through the wineserver, and Wine looks the "
                   "pointer up again after each: 7.7 % more system calls than the floor (strace, 10 s)")
KNOWN_EXCESS = {(who, "idle_runtime_ms"): GTK_IDLE_CAUSE for who in ("program", "wx28", "wx30")}
KNOWN_EXCESS[("watched", "idle_runtime_ms")] = (
    "each tick still reads every client once (ten reads that find nothing, 200 a second) beside the watch "
    "that wakes it for them: the Windows holder's only turn")
KNOWN_EXCESS[("program", "click_ms p50")] = (
    "not found: about 0.1 ms over the floor's 0.7 ms in every run (1.14 and 1.15 by hand, with and without the "
    "desktop session); its p99 is the floor's")
KNOWN_EXCESS.update({("wine", name): WINE_IDLE_CAUSE
                     for name in ("idle_cpu_ms", "idle_runtime_ms", "idle_server_runtime_ms")})
HELD_COMMAND_NOTE = ("none: alone it opens the port and writes; through the holder it connects and has three "
                     "exchanges (greeting, watch, send), a search one attachment more")
PEER_IDLE_NOTE = "none: 20 timer wake-ups a second against its 2; row 2 holds it to the floor"
# The tags of bench/run-figures' release builds, and what each one is.
RELEASES = (("wx28", "ondivox-wx28 on wxGTK 2.8.12 (GTK 2)"), ("wx30", "ondivox-wx30 on wxGTK 3.0.4 (GTK 3)"))


def percentile(values, fraction):
    """Nearest rank: the smallest sample with at least fraction of all at or below it."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    if len(ordered) % 2:
        return ordered[middle]
    return (ordered[middle - 1] + ordered[middle]) / 2


def nanoseconds(benchmark):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[benchmark.get("time_unit", "ns")]
    return benchmark["real_time"] * scale


def read_benchmarks(path):
    """{name without its /options suffix: result}"""
    with open(path) as results:
        return {b["name"].split("/")[0]: b for b in json.load(results)["benchmarks"]}


def read_samples(path):
    """{(program, name): {run: [values]}}"""
    samples = defaultdict(lambda: defaultdict(list))
    with open(path) as lines:
        for line in lines:
            program, run, name, value = line.split()
            if program != "warmup":
                samples[(program, name)][int(run)].append(float(value))
    return samples


def fmt(value, digits):
    return f"{value:.{digits}f}"


def ratio_format(ratio):
    """Two decimals near 1; headroom factors and tiny fractions as they read best."""
    if ratio >= 100:
        return f"{ratio:,.0f}".replace(",", " ")
    if ratio < 0.01:
        return f"{ratio:.2g}"
    return fmt(ratio, 2)


def spread(values, digits):
    return f"{fmt(median(values), digits)} ({fmt(min(values), digits)}–{fmt(max(values), digits)})"


class Table:
    def __init__(self, program="ondivox-wx30"):
        self.program = program
        self.rows = []

    def add(self, number, figure, program, against, ratio, limit, cause=None):
        """limit: a ratio, None, or the line that says why there is none;
        cause: what a mark over the limit was found to be."""
        ratio_text = "" if ratio is None else ratio_format(ratio)
        if limit is None or isinstance(limit, str):
            limit_text = limit or ""
        else:
            limit_text = fmt(limit, 2)
            if ratio is not None and ratio > limit:
                limit_text += " **over**" + (f": {cause}" if cause else "")
        self.rows.append(f"| {number} | {figure} | {program} | {against} | {ratio_text} | {limit_text} |")

    def text(self):
        head = [f"| # | figure | {self.program} | set against | ratio | noise limit |",
                "|---|---|---|---|---|---|"]
        return "\n".join(head + self.rows)


def per_run(samples, program, name, scale=1.0):
    runs = samples.get((program, name), {})
    return [sum(values) * scale / len(values) for _, values in sorted(runs.items())]


def pooled(samples, program, name):
    runs = samples.get((program, name), {})
    return [value for _, values in sorted(runs.items()) for value in values]


def mean(values):
    return sum(values) / len(values)


def compared(table, samples, number, figure, name, digits, limit, scale=1.0, who="program", base_who="floor",
             base_name="floor"):
    """The median over the runs against base_who's; start-up, whose starts
    fall in two modes, by the mean of all starts, which holds still where
    a median of few would jump between the modes.  A figure counted in
    clock ticks has its limit widened by one tick over the base's."""
    mine = per_run(samples, who, name, scale)
    base = per_run(samples, base_who, name, scale)
    if not mine or not base:
        table.add(number, figure, "missing", "missing", None, None)
        return
    if name == "startup_ms":
        centre = mean(pooled(samples, who, name)), mean(pooled(samples, base_who, name))
        shown = [f"{fmt(value, digits)} ({fmt(min(runs), digits)}–{fmt(max(runs), digits)})"
                 for value, runs in zip(centre, (mine, base))]
    else:
        centre = median(mine), median(base)
        shown = [spread(mine, digits), spread(base, digits)]
    # A short run may see no clock tick of the base at all.
    ratio = centre[0] / centre[1] if centre[1] > 0 else None
    if ratio is not None and name.endswith("cpu_ms") and isinstance(limit, float):
        limit += CLOCK_TICK_MS / centre[1]
    table.add(number, figure, shown[0], f"{base_name} {shown[1]}", ratio, limit, KNOWN_EXCESS.get((who, name)))


def compared_to_floor(table, samples, number, figure, name, digits, limit, scale=1.0, who="program",
                      floor_who="floor"):
    compared(table, samples, number, figure, name, digits, limit, scale, who, floor_who)


# The peer (bench/peer_tk.py) sets what a user would otherwise run: the
# program starts at least as fast, idles on less CPU and holds at most
# twice its memory.
PEER_ROWS = (("start-up, no candidate: process start to window mapped (ms)", "startup_ms", 1, 1.00, 1.0),
             ("idle CPU, by the scheduler's clock: schedstat (ms per run)", "idle_runtime_ms", 1, PEER_IDLE_NOTE, 1.0),
             ("peak resident memory, VmHWM (MiB)", "vmhwm_kb", 1, 2.00, 1 / 1024))


def peer_rows(table, samples, who="program"):
    if not pooled(samples, "peer", "startup_ms"):
        return
    for number, (figure, name, digits, limit, scale) in zip((1, 2, 3), PEER_ROWS):
        compared(table, samples, f"{number} peer", figure, name, digits, limit, scale, who, "peer",
                 "Tk peer")


def session_bus_rows(table, samples):
    """Row 13: ondivox-wx30 on the session bus, its media player's name
    taken (every other row's set-up), against the same program without a
    bus."""
    for figure, name, digits, limit, scale in (PEER_ROWS[0], PEER_ROWS[2]):
        compared(table, samples, 13, "on the session bus, name taken: " + figure, name, digits, 1.10, scale,
                 "program", "nobus", "without a bus")


def percentile_rows(table, samples, number, figure, name, against, limit, who="program"):
    """Pooled percentiles; the spread is that percentile's range over the runs."""
    runs = samples.get((who, name), {})
    all_values = pooled(samples, who, name)
    if not all_values:
        table.add(number, figure, "missing", "missing", None, None)
        return
    for label, fraction in (("p50", 0.50), ("p99", 0.99)):
        value = percentile(all_values, fraction)
        by_run = [percentile(values, fraction) for _, values in sorted(runs.items())]
        shown = f"{fmt(value, 2)} ({fmt(min(by_run), 2)}–{fmt(max(by_run), 2)})"
        base_text, base = against(label, fraction)
        table.add(f"{number} {label}", f"{figure}, {label}, n={len(all_values)}", shown, base_text,
                  value / base, limit, KNOWN_EXCESS.get((who, f"{name} {label}")))


def floor_rows(table, samples, who="program", floor_who="floor"):
    """Figures 1 to 4: the program who against the floor floor_who."""
    compared_to_floor(table, samples, 1, "start-up, no candidate: process start to window mapped (ms)",
                      "startup_ms", 1, 1.10, who=who, floor_who=floor_who)
    compared_to_floor(table, samples, 2, "idle CPU, port open, silent receiver: utime+stime (ms per run)",
                      "idle_cpu_ms", 0, 1.10, who=who, floor_who=floor_who)
    compared_to_floor(table, samples, 2, "idle CPU, the same by the scheduler's clock: schedstat (ms per run)",
                      "idle_runtime_ms", 1, 1.10, who=who, floor_who=floor_who)
    compared_to_floor(table, samples, 3, "peak resident memory, VmHWM (MiB)", "vmhwm_kb", 1, 1.10,
                      scale=1 / 1024, who=who, floor_who=floor_who)
    floor_clicks = pooled(samples, floor_who, "click_ms")
    if floor_clicks:
        percentile_rows(table, samples, 4, "click to first byte on the wire (ms)", "click_ms",
                        floor_percentile(floor_clicks), 1.2, who=who)
    peer_rows(table, samples, who)
    return floor_clicks


def floor_percentile(floor_clicks):
    def against(label, fraction):
        value = percentile(floor_clicks, fraction)
        return f"floor {label} {fmt(value, 2)}", value

    return against


def ctl_rows(table, samples):
    """Row 10: ondivox-ctl from its process start, against what bounds it."""
    mine = per_run(samples, "ctl", "ctl_command_ms")
    floor = per_run(samples, "ctlfloor", "ctl_command_ms")
    sent = pooled(samples, "ctl", "ctl_command_bytes")
    if not mine or not floor or not sent:
        table.add(10, "ondivox-ctl --port, volume up: start to last byte on the wire (ms)", "missing", "missing",
                  None, None)
    else:
        # The pty has no line speed: a real line adds the bytes' line time to both.
        line = sent[0] * 1000 / LINE_BYTES_PER_SECOND
        table.add(10, "ondivox-ctl --port, volume up: start to last byte, on a pty (ms)", spread(mine, 2),
                  "floor (sh: open, write) " + spread(floor, 2), median(mine) / median(floor), None)
        table.add(10, f"the same on a 9600 baud line: plus the {int(sent[0])} bytes' line time (ms)",
                  fmt(median(mine) + line, 1), f"floor {fmt(median(floor) + line, 1)}",
                  (median(mine) + line) / (median(floor) + line), 1.10)
    status = per_run(samples, "ctl", "ctl_status_ms")
    reports = per_run(samples, "ctl", "ctl_status_reports_sent_ms")
    if status and reports:
        table.add(10, "ondivox-ctl --port status: start to output (ms)", spread(status, 1),
                  "next reports on the wire " + spread(reports, 1), median(status) / median(reports), 1.10)
    else:
        table.add(10, "ondivox-ctl --port status: start to output (ms)", "missing", "missing", None, None)
    found = pooled(samples, "ctl", "ctl_find_ms")
    if found:
        table.add(10, "ondivox-ctl find, receiver on the first candidate: start to output (ms)", spread(found, 1),
                  f"waits {FIRST_CANDIDATE_WAITS_MS}", median(found) / FIRST_CANDIDATE_WAITS_MS, 1.05)
    else:
        table.add(10, "ondivox-ctl find, receiver on the first candidate: start to output (ms)", "missing", "",
                  None, None)


def lost_line_rows(table, samples, who, program):
    """Row 12: idle CPU with the line lost (tried again every second)
    against the same program's idle with its port open."""
    for figure, name, digits in (("utime+stime (ms per run)", "cpu_ms", 0),
                                 ("schedstat (ms per run)", "runtime_ms", 1),
                                 ("the wineserver's meanwhile, schedstat (ms per run)", "server_runtime_ms", 1)):
        lost = per_run(samples, who, "idle_lost_" + name)
        connected = per_run(samples, who, "idle_" + name)
        if not lost and name == "server_runtime_ms":
            continue
        if not lost or not connected:
            table.add(12, f"{program}: idle CPU, line lost: {figure}", "missing", "missing", None, None)
            continue
        ratio = median(lost) / median(connected) if median(connected) > 0 else None
        table.add(12, f"{program}: idle CPU, line lost: {figure}", spread(lost, digits),
                  "connected " + spread(connected, digits), ratio, 1.10)


def shared_port_rows(table, samples):
    """Row 14: the port held and served by ondivox-wx30: a command through
    it against the same command with no holder, its idle with ten
    clients watching against none, and a report's way to the tenth
    watching client against the holder's own display of it."""
    # A run of its own takes them (scripts/bench --shared-port-only).
    if not pooled(samples, "alone", "first_byte_ms") and not pooled(samples, "watched", "report_ms"):
        return
    alone_bytes = set(pooled(samples, "alone", "first_byte_bytes"))
    for who, figure in (("held", "through the holder, `ondivox-ctl --port` volume up"),
                        ("heldsearch", "through the holder, searching `ondivox-ctl` volume up")):
        figure += ": start to first byte on the wire (ms)"
        if alone_bytes and set(pooled(samples, who, "first_byte_bytes")) != alone_bytes:
            table.add(14, figure, "**bytes differ**", "", None, None)
            continue
        compared(table, samples, 14, figure, "first_byte_ms", 2, HELD_COMMAND_NOTE, who=who, base_who="alone",
                 base_name="alone, no holder")
    for figure, name, digits, scale in (
            ("utime+stime (ms per run)", "idle_cpu_ms", 0, 1.0),
            ("schedstat (ms per run)", "idle_runtime_ms", 1, 1.0),
            ("peak resident memory, VmHWM (MiB)", "vmhwm_kb", 1, 1 / 1024)):
        compared(table, samples, 14, "the holder's idle, ten clients watching: " + figure, name, digits, 1.10,
                 scale, "watched", "unwatched", "no clients")
    displayed = pooled(samples, "watched", "report_ms")

    def holder_display(label, fraction):
        value = percentile(displayed, fraction)
        return f"the holder's display {label} {fmt(value, 2)}", value

    missed = pooled(samples, "watched", "watched_report_missed")
    if missed:
        table.add(14, "a report to the tenth watching client (ms)", f"**{len(missed)} missed**", "", None, None)
    elif displayed:
        percentile_rows(table, samples, 14, "a report from its first byte on the wire to its line at the tenth "
                        "watching client (ms)", "watched_report_ms", holder_display, 1.10, who="watched")
    else:
        table.add(14, "a report to the tenth watching client (ms)", "missing", "missing", None, None)


def main():
    if sys.argv[1] == "--shared-port-only":
        table = Table()
        shared_port_rows(table, read_samples(sys.argv[2]))
        print(table.text())
        return
    if sys.argv[1] == "--session-bus-only":
        samples = read_samples(sys.argv[2])
        table = Table()
        session_bus_rows(table, samples)
        peer_rows(table, samples)
        print(table.text())
        return
    samples = read_samples(sys.argv[1])
    protocol = read_benchmarks(sys.argv[2])
    table = Table()

    floor_clicks = floor_rows(table, samples)

    line_bytes = pooled(samples, "program", "report_line_bytes")
    if line_bytes:
        bound = POLL_COUNTDOWN_MS + line_bytes[0] * 1000 / LINE_BYTES_PER_SECOND

        # A change is seen up to one look of the pixels after it happens.
        def design_bound(label, fraction):
            return (f"bound {fmt(bound, 1)} + look {fmt(PIXEL_SAMPLING_STEP_MS, 1)}",
                    bound + PIXEL_SAMPLING_STEP_MS)

        percentile_rows(table, samples, 5, "report to display, by pixel change (ms)", "report_ms",
                        design_bound, 1.00)

    for mode, figure, waits in (("first", "discovery, receiver on the first candidate (ms)",
                                 FIRST_CANDIDATE_WAITS_MS),
                                ("silent", "discovery, seven silent open candidates (ms)",
                                 CANDIDATES * SILENT_CANDIDATE_WAITS_MS),
                                ("none", "discovery, no candidate present (ms)", None)):
        values = pooled(samples, "program", f"discovery_{mode}_ms")
        if not values:
            table.add(6, figure, "missing", "", None, None)
        elif waits is None:
            table.add(6, figure, spread(values, 3), "", None, None)
        else:
            table.add(6, figure, spread(values, 1), f"waits {waits}", median(values) / waits, 1.05)

    line_text = f"line {LINE_BYTES_PER_SECOND} B/s"
    for name, figure in (("AssembleLine", "line assembly, in memory"),
                         ("AssembleLineAndAnalizarIN", "line assembly and analizarIN, in memory"),
                         ("ReadLineOnPty", "one-byte reads on a pty, assembly and analizarIN")):
        rate = protocol[name]["bytes_per_second"]
        table.add(7, f"{figure} (MB/s)", fmt(rate / 1e6, 1), line_text, rate / LINE_BYTES_PER_SECOND, None)
    per_byte_ns = 1e9 / protocol["ReadLineOnPty"]["bytes_per_second"]
    line_ns = 1e9 / LINE_BYTES_PER_SECOND
    table.add(7, "cost per byte on a pty, read to parsed (ns)", fmt(per_byte_ns, 0),
              f"line time {fmt(line_ns / 1000, 0)} µs", per_byte_ns / line_ns, None)
    empty = protocol["EmptyReadOnPty"]
    table.add(7, "one-byte read that finds nothing (ns)", fmt(nanoseconds(empty), 0), "", None, None)

    if floor_clicks and pooled(samples, "win", "click_ms"):
        percentile_rows(table, samples, 8, "ondivox-win: click to first byte on the wire (ms)", "click_ms",
                        floor_percentile(floor_clicks), None, who="win")
    if len(sys.argv) > 3:
        win = read_benchmarks(sys.argv[3])
        for name, figure in (("RunOfReadsSilent", "ondivox-win: one run of reads, silent receiver (ms)"),
                             ("RunOfReadsOneReport", "ondivox-win: one run of reads, one report waiting (ms)")):
            if name in win:
                held = nanoseconds(win[name]) / 1e6
                table.add(8, figure, fmt(held, 1), "read time-out 52", held / 52, None)

    wine_floor_clicks = pooled(samples, "winefloor", "click_ms")
    if wine_floor_clicks:
        # ondivox-win.exe and the floor on the same wxMSW, both run by Wine.
        for figure, name, digits, scale in (
                ("start-up, no candidate: process start to window mapped (ms)", "startup_ms", 1, 1.0),
                ("idle CPU, port open, silent receiver: utime+stime (ms per run)", "idle_cpu_ms", 0, 1.0),
                ("idle CPU, the same by the scheduler's clock: schedstat (ms per run)", "idle_runtime_ms", 1, 1.0),
                ("the wineserver's idle CPU meanwhile: schedstat (ms per run)", "idle_server_runtime_ms", 1, 1.0),
                ("peak resident memory, VmHWM (MiB)", "vmhwm_kb", 1, 1 / 1024)):
            compared_to_floor(table, samples, 9, "ondivox-win.exe under Wine: " + figure, name, digits, 1.10,
                              scale=scale, who="wine", floor_who="winefloor")

        def wine_floor_percentile(label, fraction):
            value = percentile(wine_floor_clicks, fraction)
            return f"floor {label} {fmt(value, 2)}", value

        # Its reads wait out the port's read time-out, as row 8's do: no noise limit.
        percentile_rows(table, samples, 9, "ondivox-win.exe under Wine: click to first byte on the wire (ms)",
                        "click_ms", wine_floor_percentile, None, who="wine")

    ctl_rows(table, samples)
    lost_line_rows(table, samples, "program", "ondivox-wx30")
    session_bus_rows(table, samples)
    shared_port_rows(table, samples)
    if wine_floor_clicks:
        lost_line_rows(table, samples, "wine", "ondivox-win.exe under Wine")
    print(table.text())

    for tag, name in RELEASES:
        if any(who == tag for who, _ in samples):
            release = Table(name)
            floor_rows(release, samples, who=tag, floor_who=tag + "-floor")
            print()
            print(f"{name}, against the floor built on the same release:")
            print()
            print(release.text())


if __name__ == "__main__":
    main()
