# SPDX-License-Identifier: GPL-2.0-or-later
"""The Windows build's bridge link end to end under wine: the Linux
fq36-bridge-sim runs the real firmware under simavr on a pseudo-terminal,
the wine prefix maps that pseudo-terminal as COM7, and
`fq36adj.exe --link=bridge --device=COM7 --pc-type=2 --save=F` must save the
simulated monitor's EEPROM byte for byte as the Linux build saves it over
--link=sim from the same state.

    bridge_over_com.py FQ36ADJ.EXE LINUX-FQ36ADJ FQ36-BRIDGE-SIM    (WINEPREFIX set)
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

exe, linux, harness = (os.path.abspath(a) for a in sys.argv[1:4])
prefix = os.environ["WINEPREFIX"]
work = tempfile.mkdtemp(prefix="fq36adj-wine-bridge-")
home = {**os.environ, "HOME": work, "XDG_STATE_HOME": os.path.join(work, "state"),
        "WINEDEBUG": "-all"}
failures = []
board = None
com7 = os.path.join(prefix, "dosdevices", "com7")
try:
    # The factory default with an EEPROM of a pattern, so that any byte out
    # of place shows.
    subprocess.run([linux, "--sim-state=state.json", "--sim-fresh", "--link=sim", "2", "--info"],
                   cwd=work, env=home, input="", capture_output=True, check=True)
    state = json.load(open(os.path.join(work, "state.json")))
    state["eeprom"][:896] = [(a * 13 + 5) & 0xFF for a in range(896)]
    json.dump(state, open(os.path.join(work, "state.json"), "w"))

    board = subprocess.Popen([harness, "--sim-state=state.json", "--clock-hz=20000"], cwd=work,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=home)
    device = board.stdout.readline().strip()
    if not device.startswith("/dev/"):
        raise SystemExit("FAIL the simulated board served no device")
    os.makedirs(os.path.dirname(com7), exist_ok=True)
    if os.path.lexists(com7):
        os.remove(com7)
    os.symlink(device, com7)
    # No journal in either: the Windows build has no SQLite.
    bridge = subprocess.run(["wine", exe, "--no-journal", "--link=bridge", "--device=COM7", "--pc-type=2",
                             "--save=F.img"], cwd=work, env=home, input="",
                            capture_output=True, timeout=180)
    board.send_signal(signal.SIGTERM)
    board.wait(timeout=30)
    board = None
    if os.path.exists(os.path.join(work, "F.img")):
        os.rename(os.path.join(work, "F.img"), os.path.join(work, "bridge.img"))
    sim = subprocess.run([linux, "--no-journal", "--link=sim", "--sim-state=state.json", "--pc-type=2",
                          "--save=F.img"], cwd=work, env=home, input="", capture_output=True)
    if bridge.returncode != 0:
        failures.append(f"status {bridge.returncode}: {bridge.stderr.decode(errors='replace')}")
    if bridge.stdout != sim.stdout:
        failures.append(f"printed {bridge.stdout!r}, the Linux build {sim.stdout!r}")
    saved = os.path.join(work, "bridge.img")
    if not os.path.exists(saved):
        failures.append("no image saved")
    elif open(saved, "rb").read() != open(os.path.join(work, "F.img"), "rb").read():
        failures.append("the saved image differs from the Linux build's")
finally:
    if board:
        board.kill()
        board.wait()
    if os.path.lexists(com7):
        os.remove(com7)
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print("FAIL", failure)
print("ok" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
