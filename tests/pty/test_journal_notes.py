#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The journal on a terminal: the status row says when the first-seen copy of
a monitor is taken (once, at the first write), and the F1 panel of the
service screens names --history and --undo."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import Failure, run, started, step  # noqa: E402

DOWN = b"\x1b[B"
F1 = b"\x1bOP"
NON_VSR_TITLE = "<< FQ36 ADJUST PROGRAM NON-VSR MENU >>"
# The simulated monitor's EDID serial number.
FIRST_CONTACT = b"first contact with FQ36 #12345678: copy kept"
JOURNAL_HELP = "fq36adj --history lists it, --undo=N undoes it."


def store_in_non_vsr(session, keys):
    """Opens NON-VSR with keys and stores with e, back in the OTHER menu."""
    for key in keys:
        step(session, key)
    session.wait_screen(lambda s: s.found(NON_VSR_TITLE), "the NON-VSR screen", timeout=5)
    step(session, b"e")


def test_the_first_write_says_the_copy_is_kept(binary, source):
    with started(binary, rows=30) as session:
        store_in_non_vsr(session, (DOWN, b"\r", DOWN, b"\r"))
        if not session.found(FIRST_CONTACT):
            raise Failure(f"no first-contact note on the status row; last bytes {session.tail()!r}")
        # The OTHER menu's bar is still on NON-VSR; the same monitor again.
        store_in_non_vsr(session, (b"\r",))
        session.mark = 0
        if session.found(FIRST_CONTACT) and session.found(FIRST_CONTACT):
            raise Failure("the first-contact note came twice in one run")


def test_f1_names_history_and_undo(binary, source):
    with started(binary, rows=30) as session:
        step(session, F1)
        if not session.found(JOURNAL_HELP):
            raise Failure(f"the main menu's F1 panel does not name the journal:\n{session.text()}")


if __name__ == "__main__":
    run([test_the_first_write_says_the_copy_is_kept, test_f1_names_history_and_undo])
