// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/edid_decode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/temp_directory.h"

namespace {

// A byte offset into the EEPROM: the block covers bytes 768 to 895.
constexpr int EDID_BLOCK = 0x300;
constexpr int EDID_SIZE = 128;

}  // namespace

// Reads the answer through a pipe rather than sending it to a device node.
bool have_edid_decode() {
  std::FILE* pipe = popen("command -v edid-decode 2>&1", "r");
  if (pipe == nullptr) return false;
  char buffer[256];
  // Drained so that the shell can finish writing; the answer is its exit status, not its output.
  while (std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
  }
  return pclose(pipe) == 0;
}

// Returns errors along with the output, and an empty string if the pipe can't be opened.
std::string edid_decode(const SimState& state) {
  TempDirectory dir;
  {
    // The inner scope closes the file, so its bytes are written out before edid-decode opens it.
    std::ofstream block("edid.bin", std::ios::binary);
    block.write(reinterpret_cast<const char*>(&state.eeprom[EDID_BLOCK]), EDID_SIZE);
  }
  std::string decoded;
  if (std::FILE* pipe = popen("edid-decode edid.bin 2>&1", "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) decoded.append(buffer, n);
    pclose(pipe);
  }
  return decoded;
}
