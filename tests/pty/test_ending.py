#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""How fq36adj ends whatever its caller and its terminal do: a signal the
caller ignored (nohup, trap '' HUP INT) stays ignored, in batch and
interactive runs; SIGTERM ends a run whose terminal stopped taking output
within a second or so, with the simulated monitor's state saved, from the
first byte on; a home that is not there is not made, and the screen says
the state is not kept; a kill -9 in the middle of a recording leaves the
earlier recording whole."""

import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import Failure, Session, run  # noqa: E402

IGNORED = (signal.SIGHUP, signal.SIGINT)
F1 = b"\x1bOP"
# However the terminal behaves, the end comes within this long.
END_BOUND_S = 3


def blocked_batch(binary, directory, extra=(), ignored=()):
    """A batch run whose standard output nobody reads: it blocks mid-way
    through its operations once the pipe is full."""

    def ignore():
        for number in ignored:
            signal.signal(number, signal.SIG_IGN)

    return subprocess.Popen(
        [binary, "--link=sim", "--sim-state=state.json", *extra, "--pc-type=2"]
        + ["--read=3"] * 20000,
        cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=ignore,
        # A home of its own: the real home is never touched.
        env={**os.environ, "HOME": directory, "XDG_STATE_HOME": os.path.join(directory, "state")})


def scratch():
    return tempfile.mkdtemp(prefix="fq36adj-ending-")


def test_batch_keeps_ignored_signals_ignored(binary, source):
    directory = scratch()
    try:
        process = blocked_batch(binary, directory, ignored=IGNORED)
        time.sleep(0.3)
        for number in IGNORED:
            process.send_signal(number)
        time.sleep(0.3)
        if process.poll() is not None:
            raise Failure(f"an ignored signal ended the run (status {process.returncode})")
        _, errors = process.communicate(timeout=60)
        if process.returncode != 0:
            raise Failure(f"expected status 0, got {process.returncode}: {errors[-200:]!r}")
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def test_interactive_keeps_ignored_signals_ignored(binary, source):
    with Session(binary, ["2"], ignored_signals=IGNORED) as session:
        session.wait_main_menu()
        session.settle()
        for number in IGNORED:
            session.signal(number)
        session.settle(0.5)
        if session.process.poll() is not None:
            raise Failure(f"an ignored signal ended the run (status {session.process.poll()})")
        session.send(b"e")
        session.wait_status(0, "leaving after the ignored signals")


def ended_on_sigterm_with_state_saved(session, how):
    """Sends SIGTERM and checks that the program ends within the bound,
    with status 143 and the simulated monitor's state written."""
    started = time.monotonic()
    session.signal(signal.SIGTERM)
    try:
        status = session.process.wait(timeout=END_BOUND_S)
    except subprocess.TimeoutExpired:
        raise Failure(f"{how}: SIGTERM did not end the run within {END_BOUND_S} s")
    finally:
        termios.tcflow(session.slave, termios.TCOON)
    spent = time.monotonic() - started
    if status != 128 + signal.SIGTERM:
        raise Failure(f"{how}: expected status 143 after {spent:.1f} s, got {status}")
    with open(os.path.join(session.directory, "state.json")) as saved:
        if "eeprom" not in json.load(saved):
            raise Failure(f"{how}: the simulated monitor's state was not saved")


def test_sigterm_ends_a_run_whose_terminal_stopped_taking_output(binary, source):
    with Session(binary, ["2"], state={}) as session:
        session.wait_main_menu()
        session.settle()
        # A stalled session: the F1 panel opened and closed over and over,
        # each time a screen the terminal does not take.
        termios.tcflow(session.slave, termios.TCOOFF)
        session.send((F1 + b" ") * 100)
        time.sleep(0.5)
        ended_on_sigterm_with_state_saved(session, "output stopped at the main menu")


def test_sigterm_ends_a_run_whose_terminal_never_took_output(binary, source):
    with Session(binary, ["2"], state={}, output_stopped=True) as session:
        time.sleep(0.5)
        ended_on_sigterm_with_state_saved(session, "output stopped before the first byte")


def test_sigterm_ends_a_batch_run_whose_terminal_stopped_taking_output(binary, source):
    args = ["--link=sim", "--pc-type=2"] + ["--read=3"] * 5000
    with Session(binary, args, state={}, output_stopped=True) as session:
        time.sleep(0.5)
        if session.process.poll() is not None:
            raise Failure(f"the run ended before the signal (status {session.process.poll()})")
        ended_on_sigterm_with_state_saved(session, "a batch run's results held back")


def test_sigterm_ends_a_run_flooded_with_bytes_from_the_start(binary, source):
    # Keys flooding in before the program set its modes are echoed, and with
    # nobody reading the terminal the echo fills it: the program's own
    # output then waits. The signal keys and end of input are left out, so
    # that only SIGTERM (or a typed e:exit) ends the run.
    keys = bytes(b for b in range(256) if b not in (0x03, 0x04, 0x1a, 0x1c))
    generator = random.Random(36)
    for round_number in range(6):
        with Session(binary, ["2"], state={}) as session:
            os.set_blocking(session.master, False)
            flood = bytes(generator.choice(keys) for _ in range(8192))
            try:
                os.write(session.master, flood)
            except BlockingIOError:
                pass
            # From just after the start (the program must have begun) on.
            time.sleep(0.1 + 0.05 * round_number)
            started = time.monotonic()
            session.signal(signal.SIGTERM)
            try:
                status = session.process.wait(timeout=END_BOUND_S)
            except subprocess.TimeoutExpired:
                raise Failure(f"round {round_number}: SIGTERM did not end a flooded run within "
                              f"{END_BOUND_S} s")
            if status not in (0, 128 + signal.SIGTERM):
                raise Failure(f"round {round_number}: status {status} after "
                              f"{time.monotonic() - started:.1f} s")
            with open(os.path.join(session.directory, "state.json")) as saved:
                if "eeprom" not in json.load(saved):
                    raise Failure(f"round {round_number}: the state was not saved")


def test_a_missing_home_is_not_made_and_the_screen_says_so(binary, source):
    parent = scratch()
    home = os.path.join(parent, "nohome")
    try:
        with Session(binary, ["2"], env={"HOME": home, "XDG_STATE_HOME": ""},
                     state_file=False) as session:
            session.wait_screen(lambda s: any("not kept" in line for line in s.terminal.display),
                                "the note that the state is not kept")
            session.send(b"e")
            session.wait_status(0, "leaving")
        if os.path.exists(home):
            raise Failure(f"the missing home {home} was made")
    finally:
        shutil.rmtree(parent, ignore_errors=True)


def test_a_killed_recording_leaves_the_earlier_one(binary, source):
    directory = scratch()
    earlier = "the earlier recording\n"
    recording = os.path.join(directory, "lines.vcd")
    try:
        with open(recording, "w") as out:
            out.write(earlier)
        process = blocked_batch(binary, directory, extra=["--vcd=lines.vcd"])
        time.sleep(0.5)
        process.kill()
        process.communicate()
        with open(recording) as kept:
            if kept.read() != earlier:
                raise Failure("a kill -9 during the recording changed the earlier one")
        # The next run replaces it whole, and takes the killed run's temporary away.
        done = subprocess.run(
            [binary, "--link=sim", "--sim-state=state.json", "--vcd=lines.vcd", "--pc-type=2",
             "--read=3"],
            cwd=directory, capture_output=True, timeout=30,
            env={**os.environ, "HOME": directory})
        if done.returncode != 0:
            raise Failure(f"the next recording failed: {done.stderr!r}")
        with open(recording) as new:
            if not new.read().startswith("$comment"):
                raise Failure("the next run did not replace the recording")
        left = [name for name in os.listdir(directory) if ".fq36tmp." in name]
        if left:
            raise Failure(f"temporaries left behind: {left}")
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    run([
        test_batch_keeps_ignored_signals_ignored,
        test_interactive_keeps_ignored_signals_ignored,
        test_sigterm_ends_a_run_whose_terminal_stopped_taking_output,
        test_sigterm_ends_a_run_whose_terminal_never_took_output,
        test_sigterm_ends_a_batch_run_whose_terminal_stopped_taking_output,
        test_sigterm_ends_a_run_flooded_with_bytes_from_the_start,
        test_a_missing_home_is_not_made_and_the_screen_says_so,
        test_a_killed_recording_leaves_the_earlier_one,
    ])
