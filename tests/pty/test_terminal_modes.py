#!/usr/bin/env python3
"""The terminal is left as it was found however fq36adj ends: normally, by end
of input, by SIGTERM, SIGHUP or Ctrl-C; and keys are read raw while it waits."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import (  # noqa: E402
    BELL,
    PC_TYPE_PROMPT,
    REFUSAL,
    SILENT_MONITOR,
    Failure,
    NotYet,
    Session,
    run,
)


def at_retry_prompt(binary):
    """A session waiting for a key at the link's retry prompt of the chassis
    check, with the terminal in key mode."""
    session = Session(binary, ["2"], state=SILENT_MONITOR)
    session.expect(BELL, "the bell of the link's retry prompt")
    modes = session.readable_modes()
    flags = modes.split()
    for flag in ("-icanon", "-echo", "-icrnl", "isig"):
        if flag not in flags:
            session.close()
            raise Failure(f"waiting for a key, the terminal lacks '{flag}':\n{modes}")
    return session


def test_normal_end_restores_modes(binary, source):
    session = at_retry_prompt(binary)
    try:
        session.send(b"c")  # give up: the chassis check fails
        if session.first_of([REFUSAL], timeout=5) == 0:
            session.send(b"\r")  # the refusal waits for Enter
        status = session.wait()
        if status != 1:
            raise Failure(f"a refused monitor should end with status 1, got {status}")
        session.check_modes_restored("normally")
    finally:
        session.close()


def test_end_of_input_restores_modes(binary, source):
    # Ctrl-D at the start of a line is a terminal's end of input; the first
    # line the program reads is the PC type prompt.
    session = Session(binary, [], state=SILENT_MONITOR)
    try:
        seen = session.first_of([PC_TYPE_PROMPT, BELL, REFUSAL], timeout=10)
        if seen != 0:
            raise NotYet("no PC type prompt yet (start-up still a placeholder); "
                         "nothing reads a line to end")
        session.send(b"\x04")
        status = session.wait()
        if status != 0:
            raise Failure(f"end of input should end with status 0, got {status}")
        session.check_modes_restored("at end of input")
    finally:
        session.close()


def test_end_of_input_at_refusal_restores_modes(binary, source):
    session = at_retry_prompt(binary)
    try:
        session.send(b"c")
        if session.first_of([REFUSAL], timeout=5) != 0:
            raise NotYet("no refusal message yet (start-up still a placeholder)")
        session.send(b"\x04")
        status = session.wait()
        if status not in (0, 1):
            raise Failure(f"end of input at the refusal should end with status 0 or 1, got {status}")
        session.check_modes_restored("at end of input during the refusal")
    finally:
        session.close()


def signal_test(number, expected, deliver):
    def test(binary, source):
        session = at_retry_prompt(binary)
        try:
            deliver(session, number)
            status = session.wait()
            if status != expected:
                raise Failure(f"expected exit status {expected}, got {status}")
            session.check_modes_restored(f"by signal {number}")
        finally:
            session.close()

    return test


test_sigterm_restores_modes = signal_test(signal.SIGTERM, 143, lambda s, n: s.signal(n))
test_sigterm_restores_modes.__name__ = "test_sigterm_restores_modes"
test_sighup_restores_modes = signal_test(signal.SIGHUP, 129, lambda s, n: s.signal(n))
test_sighup_restores_modes.__name__ = "test_sighup_restores_modes"
test_ctrl_c_restores_modes = signal_test(signal.SIGINT, 130, lambda s, n: s.send(b"\x03"))
test_ctrl_c_restores_modes.__name__ = "test_ctrl_c_restores_modes"


if __name__ == "__main__":
    run([
        test_normal_end_restores_modes,
        test_end_of_input_restores_modes,
        test_end_of_input_at_refusal_restores_modes,
        test_sigterm_restores_modes,
        test_sighup_restores_modes,
        test_ctrl_c_restores_modes,
    ])
