#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A whole EEPROM save (896 byte reads) through the simulated bridge board,
against the physical limit of the same exchanges at the same monitor clock
and UART. Speaks the bridge protocol itself (plain os/termios).

    bench/bridge_save.py build/fq36-bridge-sim [--clock-hz=10000] [--usb-delay-us=1000]
"""
import os
import select
import subprocess
import sys
import termios
import time
import tty

EEPROM_SIZE = 0x380
RUN_TYPE, EXCHANGE_REPLY, RUN_REPLY, BOOT = 0x04, 0x83, 0x84, 0x80
UART_BYTE_S = 10e-6  # 1 Mbaud, 8N1


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def frame(kind, payload):
    body = bytes([kind, len(payload)]) + payload
    crc = crc16(body)
    return b"\xa5" + body + bytes([crc >> 8, crc & 0xFF])


class Reader:
    def __init__(self, fd):
        self.fd, self.buf = fd, b""

    def next(self, timeout=10.0):
        end = time.monotonic() + timeout
        while True:
            while self.buf and self.buf[0] != 0xA5:
                self.buf = self.buf[1:]
            if len(self.buf) >= 3 and len(self.buf) >= self.buf[2] + 5:
                whole = self.buf[2] + 5
                body, crc = self.buf[1:whole - 2], self.buf[whole - 2:whole]
                if crc16(body) == (crc[0] << 8 | crc[1]):
                    self.buf = self.buf[whole:]
                    return body[0], body[2:]
                self.buf = self.buf[1:]
                continue
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError("no frame from the board")
            if select.select([self.fd], [], [], left)[0]:
                self.buf += os.read(self.fd, 4096)


def read_request(address):
    head = bytes([0x51 + address // 256, address % 256])
    return head + bytes([sum(head) & 0xFF])


def main():
    harness, options = sys.argv[1], sys.argv[2:]
    clock_hz = 10000
    delay_us = 1000
    for o in options:
        if o.startswith("--clock-hz="):
            clock_hz = int(o.split("=", 1)[1])
        if o.startswith("--usb-delay-us="):
            delay_us = int(o.split("=", 1)[1])
    proc = subprocess.Popen([harness, f"--clock-hz={clock_hz}", f"--usb-delay-us={delay_us}"],
                            stdout=subprocess.PIPE)
    try:
        path = proc.stdout.readline().decode().strip()
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        reader = Reader(fd)
        while reader.next()[0] != BOOT:
            pass
        # As many reads a run as fit in one frame: 1 + 5 per read <= 255.
        per_run = 50
        image = bytearray()
        wire_bytes = 0
        start = time.monotonic()
        for first in range(0, EEPROM_SIZE, per_run):
            addresses = range(first, min(first + per_run, EEPROM_SIZE))
            payload = bytes([len(addresses)])
            for a in addresses:
                payload += bytes([3]) + read_request(a) + bytes([4])
            request = frame(RUN_TYPE, payload)
            os.write(fd, request)
            wire_bytes += len(request)
            for _ in addresses:
                kind, reply = reader.next()
                assert kind == EXCHANGE_REPLY and reply[0] == 0, reply
                image.append(reply[5])
                wire_bytes += len(reply) + 5
            kind, reply = reader.next()
            assert kind == RUN_REPLY and reply[0] == len(addresses)
            wire_bytes += 6
        elapsed = time.monotonic() - start
    finally:
        proc.terminate()
        proc.wait()
    bits = EEPROM_SIZE * 56
    limit = bits / clock_hz + wire_bytes * UART_BYTE_S
    print(f"save of {EEPROM_SIZE} bytes, monitor at {clock_hz} Hz, {delay_us} us USB round trip:")
    print(f"  through the simulated board: {elapsed:.3f} s")
    print(f"  physical limit: {limit:.3f} s ({bits} bits at the clock, "
          f"{wire_bytes} bytes on the UART)")
    print(f"  over the limit: {100 * (elapsed / limit - 1):.1f} %")


if __name__ == "__main__":
    main()
