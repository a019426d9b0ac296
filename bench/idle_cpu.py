#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""CPU time fq36adj uses while it waits in a real pseudo-terminal: at the
main menu for a key, at a line prompt (the save screen's file name) for a
typed line, through the start-up countdown (ADJPC set), or in the full
menu's frequency watch against the simulated monitor, which reads the
monitor over and over at its own pace.

    bench/idle_cpu.py build/fq36adj [SECONDS] [--at=menu|prompt|countdown|watch]

The countdown lasts ten seconds; it is watched for at most eight.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "pty"))
from pty_session import BELL, TITLE, Session  # noqa: E402

SAVE_PROMPT = "EEPROM -> FILE NAME (q or Q escape) ["
COUNTDOWN = "Please Wait"
WATCH = "FH:"
DOWN = b"\x1b[B"


def cpu_seconds(pid):
    """User plus system time of the process so far, from /proc."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def settle(session, at):
    """Brings the program to the wait; what it waits at, or None."""
    if at == "countdown":
        session.expect(COUNTDOWN, "the countdown")
        return "the start-up countdown"
    seen = session.first_of([TITLE, BELL], timeout=10)
    if seen == 1:
        return "the link's retry prompt"
    if seen is None:
        return None
    if at == "menu":
        return "the main menu"
    if at == "watch":
        # The full menu starts on "10) Show Version & Error"; the watch is next.
        session.send(DOWN + b"\r")
        session.expect(WATCH, "the frequency watch's tallies")
        return "the frequency watch"
    # The service menu starts on entry 2; "6) Save data to FILE" is four down.
    session.send(DOWN * 4 + b"\r")
    session.expect(SAVE_PROMPT, "the save screen's file name prompt")
    return "the save screen's file name prompt"


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--at=")]
    at = next((a[5:] for a in sys.argv[1:] if a.startswith("--at=")), "menu")
    if not args or at not in ("menu", "prompt", "countdown", "watch"):
        sys.exit(__doc__)
    seconds = float(args[1]) if len(args) > 1 else 10.0
    if at == "countdown":
        seconds = min(seconds, 8.0)
    env = {"ADJPC": "DOSV"} if at == "countdown" else None
    session = Session(os.path.abspath(args[0]), ["2", *(["--full-menu"] if at == "watch" else [])],
                      env=env)
    try:
        where = settle(session, at)
        if where is None:
            sys.exit("the program ended before it waited")
        time.sleep(0.5)  # let it settle into the wait
        before = cpu_seconds(session.process.pid)
        if at == "watch":
            # Its screen is read all along, or a full terminal would stop it.
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                session.read(0.1)
        else:
            time.sleep(seconds)
        after = cpu_seconds(session.process.pid)
        print(f"waiting at {where} for {seconds:.0f} s: {1000 * (after - before):.0f} ms of CPU, "
              f"{100 * (after - before) / seconds:.1f} % of a core "
              f"(clock-tick resolution {1000 / os.sysconf('SC_CLK_TCK'):.0f} ms)")
    finally:
        session.close()


if __name__ == "__main__":
    main()
