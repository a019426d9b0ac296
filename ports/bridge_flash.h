// SPDX-License-Identifier: GPL-2.0-or-later
// --flash-bridge: puts the bridge board's firmware on it with avrdude,
// through the board's own bootloader on its USB serial device.
#pragma once

#include <cstdio>
#include <string>

// The firmware image beside the program: bridge/fq36bridge.hex in the build
// folder, ../share/fq36adj/fq36bridge.hex when installed; empty when neither.
std::string bridge_firmware_image();

// The avrdude command that writes image onto the board on device at baud.
std::string bridge_flash_command(const std::string& device, const std::string& image,
                                 unsigned baud);

// Runs avrdude at each bootloader's speed in turn, telling out which one
// answered: 0 once the firmware is written, 2 (with a line in error) when
// no bootloader answered or avrdude could not be run.
int bridge_flash(std::FILE* out, const std::string& device, std::string& error);
