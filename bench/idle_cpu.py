#!/usr/bin/env python3
"""CPU time fq36adj uses while it waits 10 seconds for a key in a real
pseudo-terminal: at the main menu, or wherever start-up leaves it waiting.

    bench/idle_cpu.py build/fq36adj [SECONDS]
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "pty"))
from pty_session import BELL, TITLE, Session  # noqa: E402


def cpu_seconds(pid):
    """User plus system time of the process so far, from /proc."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    session = Session(os.path.abspath(sys.argv[1]), ["2"])
    try:
        seen = session.first_of([TITLE, BELL], timeout=10)
        where = {0: "the main menu", 1: "the link's retry prompt", None: None}[seen]
        if where is None:
            sys.exit("the program ended before it waited for a key")
        time.sleep(0.5)  # let it settle into the wait
        before = cpu_seconds(session.process.pid)
        time.sleep(seconds)
        after = cpu_seconds(session.process.pid)
        print(f"waiting at {where} for {seconds:.0f} s: {1000 * (after - before):.0f} ms of CPU "
              f"(clock-tick resolution {1000 / os.sysconf('SC_CLK_TCK'):.0f} ms)")
    finally:
        session.close()


if __name__ == "__main__":
    main()
