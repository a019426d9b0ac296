#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Batch mode draws its progress bar on standard error only when that is a
terminal, leaves standard output to the results, and stays quiet with
--quiet."""

import os
import select
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import Failure, run  # noqa: E402


def batch_with_terminal_stderr(binary, args):
    """Runs a batch operation with standard error on a pseudo-terminal and
    standard output on a pipe; gives (status, output, terminal bytes)."""
    directory = tempfile.mkdtemp(prefix="fq36adj-pty-")
    master, slave = os.openpty()
    try:
        process = subprocess.Popen(
            [binary, "--sim-state=state.json"] + args,
            cwd=directory,
            # An empty pipe, not /dev/null: no device node in tests.
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=slave,
            # A home of its own, so that no kept monitor state is shared.
            env={**os.environ, "HOME": directory, "XDG_STATE_HOME": os.path.join(directory, "state")},
        )
        process.stdin.close()
        os.close(slave)
        slave = -1
        terminal = b""
        while True:
            ready, _, _ = select.select([master], [], [], 10)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the other side closed
                break
            if not chunk:
                break
            terminal += chunk
        output = process.stdout.read()
        status = process.wait(timeout=10)
        return status, output, terminal
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)
        shutil.rmtree(directory, ignore_errors=True)


def test_bar_on_a_terminal(binary, source):
    status, output, terminal = batch_with_terminal_stderr(binary, ["2", "--save=a.img", "--dump"])
    if status != 0:
        raise Failure(f"the save should succeed, got status {status}: {terminal!r}")
    for part in (b"\rsave      [", b"] 100%  0:", b"\rdump      ["):
        if part not in terminal:
            raise Failure(f"no {part!r} on the terminal: {terminal[-300:]!r}")
    if b"%" in output or b"\r" in output:
        raise Failure(f"the bar leaked into standard output: {output[:200]!r}")
    if not output.startswith(b"saved 896 bytes to a.img\n   |  0  1"):
        raise Failure(f"unexpected standard output: {output[:200]!r}")


def test_quiet_draws_nothing(binary, source):
    status, output, terminal = batch_with_terminal_stderr(binary, ["2", "--save=a.img", "--quiet"])
    if status != 0:
        raise Failure(f"the save should succeed, got status {status}")
    if terminal.strip():
        raise Failure(f"--quiet still drew on the terminal: {terminal!r}")
    if output != b"saved 896 bytes to a.img\n":
        raise Failure(f"unexpected standard output: {output!r}")


if __name__ == "__main__":
    run([test_bar_on_a_terminal, test_quiet_draws_nothing])
