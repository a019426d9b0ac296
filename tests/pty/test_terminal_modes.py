#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The terminal is left as it was found however fq36adj ends: normally, by end
of input, by Ctrl-C or by any signal whose default would end it (the state
saved, status 128 + signal); it is given back while the program is stopped
from outside and taken again when it goes on; and keys are read raw while it
waits."""

import os
import signal
import sys
import time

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


def retry_prompt_session(binary, job=False):
    """A session on its way to the link's retry prompt of the chassis check."""
    return Session(binary, ["2"], state=SILENT_MONITOR, job=job)


def waiting_at_retry_prompt(session):
    """Waits until the session waits for a key there, in key mode."""
    session.expect(BELL, "the bell of the link's retry prompt")
    modes = session.readable_modes()
    flags = modes.split()
    for flag in ("-icanon", "-echo", "-icrnl", "isig"):
        if flag not in flags:
            session.close()
            raise Failure(f"waiting for a key, the terminal lacks '{flag}':\n{modes}")
    return session


def at_retry_prompt(binary, job=False):
    return waiting_at_retry_prompt(retry_prompt_session(binary, job))


def test_normal_end_restores_modes(binary, source):
    with at_retry_prompt(binary) as session:
        session.send(b"c")  # give up: the chassis check fails
        if session.first_of([REFUSAL], timeout=5) == 0:
            session.send(b"\r")  # the refusal waits for Enter
        session.wait_status(1, "a refused monitor")
        session.check_modes_restored("normally")


def test_end_of_input_restores_modes(binary, source):
    # Ctrl-D at the start of a line is a terminal's end of input; the first
    # line the program reads is the PC type prompt.
    with Session(binary, [], state=SILENT_MONITOR) as session:
        seen = session.first_of([PC_TYPE_PROMPT, BELL, REFUSAL], timeout=10)
        if seen != 0:
            raise NotYet("no PC type prompt yet (start-up still a placeholder); "
                         "nothing reads a line to end")
        session.send(b"\x04")
        session.wait_status(0, "end of input")
        session.check_modes_restored("at end of input")


def test_end_of_input_at_refusal_restores_modes(binary, source):
    with at_retry_prompt(binary) as session:
        session.send(b"c")
        if session.first_of([REFUSAL], timeout=5) != 0:
            raise NotYet("no refusal message yet (start-up still a placeholder)")
        session.send(b"\x04")
        session.wait_status((0, 1), "end of input at the refusal")
        session.check_modes_restored("at end of input during the refusal")


LEAVE_ALTERNATE = b"\x1b[?1049l"

# Every signal whose default ends the program, as it comes: from outside, or
# typed (Ctrl-C).
ENDING_SIGNALS = [
    (signal.SIGTERM, None), (signal.SIGHUP, None), (signal.SIGINT, b"\x03"),
    (signal.SIGUSR1, None), (signal.SIGUSR2, None), (signal.SIGALRM, None),
    (signal.SIGXCPU, None), (signal.SIGVTALRM, None),
    (signal.SIGPROF, None), (signal.SIGTRAP, None), (signal.SIGSYS, None),
    (signal.SIGPWR, None), (signal.SIGIO, None), (signal.SIGRTMIN + 3, None),
]


def test_ending_signals_restore_modes_and_save_the_state(binary, source):
    # All sessions start at once: the way to the retry prompt takes seconds.
    sessions = [retry_prompt_session(binary) for _ in ENDING_SIGNALS]
    try:
        for (number, typed), session in zip(ENDING_SIGNALS, sessions):
            waiting_at_retry_prompt(session)
            state = os.path.join(session.directory, "state.json")
            written = os.stat(state).st_mtime_ns
            time.sleep(0.01)
            if typed:
                session.send(typed)
            else:
                session.signal(number)
            session.wait_status(128 + number, f"signal {number}")
            session.check_modes_restored(f"by signal {number}")
            left = session.seen.rfind(LEAVE_ALTERNATE)
            if left < 0 or b"\x1b[2J" in session.seen[left:]:
                raise Failure(f"signal {number}: the alternate screen is not left")
            # What became of the monitor and the files, in the shell's screen.
            if f"stopped by signal {number} while waiting".encode() not in session.seen[left:]:
                raise Failure(f"signal {number}: no line says why the program ended: "
                              f"{session.seen[left:]!r}")
            if os.stat(state).st_mtime_ns == written:
                raise Failure(f"signal {number}: the simulated monitor's state was not saved")
    finally:
        for session in sessions:
            session.close()


def process_state(session):
    with open(f"/proc/{session.program_pid()}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def wait_until_stopped(session, what):
    """Waits until the program stands stopped, what having stopped it."""
    deadline = time.monotonic() + 5
    while process_state(session) != "T":
        if time.monotonic() > deadline:
            raise Failure(f"{what} did not stop the program")
        time.sleep(0.02)


def test_stop_from_outside_gives_the_terminal_back_until_continued(binary, source):
    with at_retry_prompt(binary, job=True) as session:
        session.settle()
        session.signal(signal.SIGTSTP)
        wait_until_stopped(session, "SIGTSTP")
        session.settle()
        session.check_modes_restored("while stopped")
        if LEAVE_ALTERNATE not in session.seen[-40:]:
            raise Failure("the alternate screen is not left while stopped")
        session.signal(signal.SIGCONT)
        drawn = session.settle(0.5)
        if b"\x1b[2J" not in drawn:
            raise Failure(f"going on, the screen is not drawn again: {drawn[-200:]!r}")
        flags = session.readable_modes().split()
        if "-icanon" not in flags or "-echo" not in flags:
            raise Failure("going on, the program's key mode did not come back")
        session.signal(signal.SIGTERM)
        session.wait_status(128 + signal.SIGTERM, "SIGTERM after the stop")
        session.check_modes_restored("by SIGTERM after a stop")


def test_ctrl_z_at_a_typed_answer_stops_the_program_until_fg(binary, source):
    with Session(binary, [], state=SILENT_MONITOR, job=True) as session:
        session.expect(PC_TYPE_PROMPT, "the PC type prompt")
        session.send(b"2\x1a")
        wait_until_stopped(session, "Ctrl-Z at a typed answer")
        session.settle()
        session.check_modes_restored("while stopped by Ctrl-Z")
        session.signal(signal.SIGCONT)
        drawn = session.settle(0.5)
        if b"\x1b[2J" not in drawn or "input number > 2" not in session.text():
            raise Failure(f"after fg the prompt and its answer are not drawn again:\n{session.text()}")
        session.signal(signal.SIGTERM)
        session.wait_status(128 + signal.SIGTERM, "SIGTERM after the stop")
        session.check_modes_restored("by SIGTERM after Ctrl-Z")


if __name__ == "__main__":
    run([
        test_normal_end_restores_modes,
        test_end_of_input_restores_modes,
        test_end_of_input_at_refusal_restores_modes,
        test_ending_signals_restore_modes_and_save_the_state,
        test_stop_from_outside_gives_the_terminal_back_until_continued,
        test_ctrl_z_at_a_typed_answer_stops_the_program_until_fg,
    ])
