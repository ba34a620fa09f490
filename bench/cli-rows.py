#!/usr/bin/env python3
"""Whole-process timings of `velmoria-save diff`, `show` and `show --json`
against their baselines, interleaved in one run: GNU `diff -a` for diff
(time and peak memory), `cat` into a pipe for show.

    bench/cli-rows.py TOOL [ENTRIES] [ROUNDS]

The saves have the layout of the in-process benchmark's synthetic saves
(a table line every 200 lines, CR LF breaks)."""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def synthetic(entries, change=None, moved_every=0):
    lines = [b"Synthetic benchmark save - 1:23", b"BVWC", b"Profile|bench", b"Version|1.1",
             b"Seed|0", b"Difficulty|2", b"Playtime|4711"]
    body = []
    for i in range(entries):
        if i % 200 == 0:
            body.append(b"Table|saved.Global")
        else:
            value = (i * 7919) % 10000
            if change == i:
                value = (value + 1) % 10000
            body.append(b"saved.Global.var%07d|%04d" % (i, value))
    if moved_every:
        # Swap an entry with the next one inside the same table: 1 in moved_every moves.
        for i in range(moved_every // 2, entries - 1, moved_every):
            if i % 200 != 0 and (i + 1) % 200 != 0:
                body[i], body[i + 1] = body[i + 1], body[i]
    return b"\0" * 8 + b"\r\n".join(lines + body) + b"\r\n"


def run(argv, pipe_reader=False):
    """Wall time in ms and peak resident memory in MB of one fresh process."""
    reader = None
    stdout = subprocess.DEVNULL
    if pipe_reader:
        reader = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        stdout = reader.stdin
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = (time.perf_counter() - start) * 1000
    p.returncode = os.waitstatus_to_exitcode(status)
    if reader:
        reader.stdin.close()
        reader.wait()
    return elapsed, usage.ru_maxrss / 1024, p.returncode


def main():
    if sys.argv[1] == "--write":
        path, entries, change, moved = sys.argv[2:6]
        with open(path, "wb") as f:
            f.write(synthetic(int(entries), None if change == "None" else int(change), int(moved)))
        return
    tool = sys.argv[1]
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    with tempfile.TemporaryDirectory() as folder:
        a = os.path.join(folder, "a.sav")
        b = os.path.join(folder, "b.sav")
        c = os.path.join(folder, "c.sav")
        # Written by a child, so the processes timed here are not forked from
        # a parent that held the saves (a child's peak memory starts at its parent's).
        for path, change, moved in ((a, None, 0), (b, entries // 2 + 1, 0),
                                    (c, entries // 2 + 1, 100)):
            subprocess.run([sys.executable, __file__, "--write", path, str(entries),
                            str(change), str(moved)], check=True)
        two = (os.path.getsize(a) + os.path.getsize(b)) / 2**20
        rows = {
            "diff, one value apart": ([tool, "diff", a, b], ["diff", "-a", a, b], False),
            "diff, one value and 1% moved": ([tool, "diff", a, c], ["diff", "-a", a, c], False),
            "show to a pipe": ([tool, "show", a], ["cat", a], True),
            "show --json to a pipe": ([tool, "show", "--json", a], ["cat", a], True),
        }
        print(f"{entries} entries, {os.path.getsize(a) / 2**20:.1f} MB a save, {rounds} rounds")
        for name, (mine, base, pipe) in rows.items():
            times, peaks, base_times, base_peaks = [], [], [], []
            run(mine, pipe)  # warm the page cache
            run(base, pipe)
            for _ in range(rounds):
                t, m, rc = run(mine, pipe)
                bt, bm, _ = run(base, pipe)
                times.append(t)
                peaks.append(m)
                base_times.append(bt)
                base_peaks.append(bm)
            t, bt = statistics.median(times), statistics.median(base_times)
            print(f"{name}: {t:.0f} ms against {bt:.0f} ms for {base[0]} ({t / bt:.2f}x), "
                  f"exit {rc}, peak {max(peaks):.0f} MB (the two files {two:.0f} MB: "
                  f"{max(peaks) / two:.2f}x; {base[0]} {max(base_peaks):.0f} MB)")


if __name__ == "__main__":
    main()
