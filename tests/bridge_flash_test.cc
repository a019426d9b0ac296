// SPDX-License-Identifier: GPL-2.0-or-later
// --flash-bridge against a fake avrdude first on PATH, in the test's own
// folder: the device is a name there that nothing opens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/run_binary.h"

namespace {

// Logs its arguments, a line a run, and succeeds only at the baud rate given.
std::string fake_avrdude(const std::string& answering_baud) {
  return "#!/bin/sh\n"
         "echo \"$*\" >> \"${0%/*}/avrdude.log\"\n"
         "case \" $* \" in *\" -b " +
         answering_baud +
         " \"*) exit 0 ;; esac\n"
         "echo 'avrdude: stk500_recv(): programmer is not responding' >&2\n"
         "exit 1\n";
}

struct FlashCase {
  const char* what;
  const char* answering_baud;  // "" for none
  int status;
  std::vector<std::string> bauds_tried;
  const char* said;  // on standard output, or in the error
};

const FlashCase FLASH_CASES[] = {
    {"Optiboot",
     "115200",
     0,
     {"115200"},
     "Optiboot (Uno, newer Nano) answered at 115200 baud; the bridge firmware is written"},
    {"the old Nano bootloader",
     "57600",
     0,
     {"115200", "57600"},
     "the old Nano bootloader answered at 57600 baud; the bridge firmware is written"},
    {"no bootloader", "", 2, {"115200", "57600"}, "no bootloader answered on "},
};

TEST(FlashBridge, TriesEachBootloadersSpeedAndSaysWhichAnswered) {
  for (const FlashCase& c : FLASH_CASES) {
    SCOPED_TRACE(c.what);
    BinaryOptions options;
    options.with_state_and_trace = false;
    const std::string script = fake_avrdude(c.answering_baud[0] ? c.answering_baud : "0");
    options.prepare = [&script](const std::string& dir) {
      mkdir((dir + "/bin").c_str(), 0755);
      std::ofstream(dir + "/bin/avrdude") << script;
      chmod((dir + "/bin/avrdude").c_str(), 0755);
    };
    options.args = {"--flash-bridge", "--device=ttyUSB-board"};
    // The fake is all there is on PATH: no real avrdude can be reached.
    options.in_child = [] { setenv("PATH", "bin", 1); };
    const BinaryRun run = run_binary(options);
    if (run.errors.find("no fq36bridge.hex beside this program") != std::string::npos) {
      GTEST_SKIP() << "the firmware is not built (avr-gcc missing)";
    }
    EXPECT_EQ(run.exit_status, c.status) << run.errors;
    EXPECT_NE((run.screen + run.errors).find(c.said), std::string::npos)
        << run.screen << run.errors;
    std::vector<std::string> bauds;
    const std::string log = run.file("bin/avrdude.log");
    for (size_t at = log.find(" -b "); at != std::string::npos; at = log.find(" -b ", at + 1)) {
      bauds.push_back(log.substr(at + 4, log.find(' ', at + 4) - at - 4));
    }
    EXPECT_EQ(bauds, c.bauds_tried) << log;
    // The programmer, the part, the device as given and the image beside the program.
    EXPECT_NE(log.find("-p m328p -c arduino -P ttyUSB-board"), std::string::npos) << log;
    EXPECT_NE(log.find("fq36bridge.hex:i"), std::string::npos) << log;
  }
}

TEST(FlashBridge, NeedsTheDevice) {
  BinaryOptions options;
  options.with_state_and_trace = false;
  options.args = {"--flash-bridge"};
  const BinaryRun run = run_binary(options);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.errors,
            "fq36adj: --flash-bridge needs --device=PATH (the board's USB serial device, such as "
            "/dev/ttyUSB0 or /dev/ttyACM0)\n");
}

}  // namespace
