#!/usr/bin/env python3
"""Runs one scene program and reads the processor time of all its threads over
the timed frames: when the program prints "TIMING" (the warm-up is over) and
again when it prints its "RESULT" line. Prints the program's lines, the RESULT
line extended with " cpu C wall W": the processor time of the whole process
and the wall time over the timed frames, in microseconds a frame.

    run_timed.py TIMEOUT_SECONDS PROGRAM [ARGS...]
"""
import os
import subprocess
import sys
import threading
import time


TICK_NS = 1e9 / os.sysconf("SC_CLK_TCK")


def process_cpu_ns(pid):
    """The processor time of the whole process `pid` so far, user and system,
    of every thread it has had, those that ended included (nanoseconds, in
    clock ticks: 10 ms, so the timed window lasts seconds)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return (int(fields[11]) + int(fields[12])) * TICK_NS


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    timeout = float(sys.argv[1])
    proc = subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0)
    watchdog = threading.Timer(timeout, proc.kill)
    watchdog.start()
    start_cpu = start_wall = None
    for raw in iter(proc.stdout.readline, b""):
        line = raw.decode("utf-8", "replace").rstrip("\n")
        if line.startswith("TIMING"):
            start_cpu, start_wall = process_cpu_ns(proc.pid), time.monotonic()
        elif line.startswith("RESULT") and start_cpu is not None:
            cpu, wall = process_cpu_ns(proc.pid), time.monotonic()
            fields = line.split()
            frames = int(fields[fields.index("frames") + 1]) if "frames" in fields else 0
            if cpu is not None and frames > 0:
                line += " cpu %.3f wall %.3f" % ((cpu - start_cpu) / 1e3 / frames, (wall - start_wall) * 1e6 / frames)
        print(line, flush=True)
    proc.wait()
    if not watchdog.is_alive():
        print("timed out after %g s" % timeout, flush=True)
    watchdog.cancel()


if __name__ == "__main__":
    main()
