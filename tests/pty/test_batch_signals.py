#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Batch mode, which has no terminal console, ends on the same signals as
the interactive program: between two operations, with one line saying so,
the simulated monitor's state saved and status 128 + signal."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import Failure, run  # noqa: E402

SIGNALS = [signal.SIGTERM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF, signal.SIGTRAP, signal.SIGSYS,
           signal.SIGPWR]


def test_batch_ends_on_every_ending_signal(binary, source):
    directory = tempfile.mkdtemp(prefix="fq36adj-batch-")
    try:
        for number in SIGNALS:
            state = os.path.join(directory, "state.json")
            if os.path.exists(state):
                os.remove(state)
            # Standard output nobody reads: the run blocks once the pipe is
            # full, mid-way through its operations, until the signal comes.
            process = subprocess.Popen(
                [binary, "--sim-state=state.json", "--pc-type=2"] + ["--read=3"] * 20000,
                cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                # A home of its own: the real home is never touched.
                env={**os.environ, "HOME": directory,
                     "XDG_STATE_HOME": os.path.join(directory, "state")})
            time.sleep(0.3)
            process.send_signal(number)
            _, errors = process.communicate(timeout=30)
            if process.returncode != 128 + number:
                raise Failure(f"signal {number}: expected status {128 + number}, got "
                              f"{process.returncode}: {errors[-200:]!r}")
            if f"stopped by signal {number}".encode() not in errors:
                raise Failure(f"signal {number}: no line says why the run stopped: {errors[-200:]!r}")
            if not os.path.exists(state):
                raise Failure(f"signal {number}: the simulated monitor's state was not saved")
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    run([test_batch_ends_on_every_ending_signal])
