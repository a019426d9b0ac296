// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/bridge_flash.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ports/bridge_flash_platform.h"

namespace {

// Writes the bridge firmware to the board by running avrdude once per bootloader speed until a run
// exits with 0. bridge_flash checks the device, looks for the image beside the program, then hands
// the list from avrdude_args to the platform's bridge_flash_run. Nothing is kept between calls;
// failures come back as status 2 with one line in error.
struct Bootloader {
  unsigned baud;
  const char* name;
};

// Optiboot (the Uno's, and the Nano's since 2018) answers at 115200 baud, the
// old bootloader of most Nano clones at 57600; the first that answers wins.
constexpr std::array<Bootloader, 2> BOOTLOADERS = {{
    {115200, "Optiboot (Uno, newer Nano)"},
    {57600, "the old Nano bootloader"},
}};

// Where the image may be, relative to the program's folder.
constexpr std::array<const char*, 2> IMAGE_PLACES = {"bridge/fq36bridge.hex",
                                                     "../share/fq36adj/fq36bridge.hex"};

std::vector<std::string> avrdude_args(const std::string& device, const std::string& image,
                                      unsigned baud) {
  // -D: the bootloader erases each page as it writes it.
  return {"avrdude", "-p",      "m328p",
          "-c",      "arduino", "-P",
          device,    "-b",      std::to_string(baud),
          "-D",      "-U",      "flash:w:" + image + ":i"};
}

}  // namespace

// The folder is the program's path up to its last separator; the first place holding a regular
// file wins, so bridge/ goes before ../share.
std::string bridge_firmware_image() {
  const std::string program = bridge_flash_program_path();
  const size_t slash = program.find_last_of(BRIDGE_FLASH_SEPARATORS);
  // An unknown program path is empty and ends here too.
  if (slash == std::string::npos) return {};
  for (const char* place : IMAGE_PLACES) {
    // The separator stays in the prefix: /usr/bin/fq36adj gives
    // /usr/bin/../share/fq36adj/fq36bridge.hex for the second place.
    const std::string path = program.substr(0, slash + 1) + place;
    if (bridge_flash_regular_file(path)) return path;
  }
  return {};
}

// Joins the same list that bridge_flash runs, so the text and the real call cannot drift apart.
std::string bridge_flash_command(const std::string& device, const std::string& image,
                                 unsigned baud) {
  std::string command;
  for (const std::string& arg : avrdude_args(device, image, baud)) {
    command += (command.empty() ? "" : " ") + arg;
  }
  return command;
}

int bridge_flash(std::FILE* out, const std::string& device, std::string& error) {
  if (device.empty()) {
    error =
        "--flash-bridge needs --device=PATH (the board's USB serial device, such as "
        "/dev/ttyUSB0 or /dev/ttyACM0)";
    return 2;
  }
  const std::string image = bridge_firmware_image();
  if (image.empty()) {
    error = "no fq36bridge.hex beside this program (build it with avr-gcc: see doc/bridge.md)";
    return 2;
  }
  for (const Bootloader& loader : BOOTLOADERS) {
    std::fprintf(out, "fq36adj: writing %s to the board on %s at %u baud (%s)\n", image.c_str(),
                 device.c_str(), loader.baud, loader.name);
    // Flushed so that this line comes out ahead of what avrdude itself prints.
    std::fflush(out);
    const int status = bridge_flash_run(avrdude_args(device, image, loader.baud));
    // Negative means avrdude could not be run, so another speed would not help; a positive status
    // goes on to the next one.
    if (status < 0) {
      error = errno == ENOENT ? "avrdude is not installed (Debian package avrdude)"
                              : std::string("cannot run avrdude: ") + std::strerror(errno);
      return 2;
    }
    if (status == 0) {
      std::fprintf(out, "fq36adj: %s answered at %u baud; the bridge firmware is written\n",
                   loader.name, loader.baud);
      return 0;
    }
  }
  error = "no bootloader answered on " + device +
          " at 115200 or 57600 baud (see avrdude's messages above): check the cable, and that "
          "nothing else has the device open";
  return 2;
}
