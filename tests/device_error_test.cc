// SPDX-License-Identifier: GPL-2.0-or-later
// A serial adapter unplugged under a batch run: the device's error is named
// and the run ends with status 3 at the first failed attempt, not after
// every retry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "ports/ports.h"
#include "service/batch_operations.h"
#include "shell/program.h"
#include "tests/support/fake_sys.h"
#include "tests/support/temp_directory.h"

namespace {

TEST(DeviceError, AnUnpluggedAdapterEndsABatchRunAtOnceAndIsNamed) {
  struct Case {
    const char* what;
    int error_number;
    uint64_t unplugged_after;  // line readings that still work
    std::string message;
  };
  const Case cases[] = {
      {"unplugged once the device was open", EIO, 1,
       "fq36adj: no answer from the monitor on COM1 to the chassis check as the device "
       "failed (/dev/ttyUSB0: Input/output error) (link failure): check the cable, the PC type "
       "and the power; nothing was written\n"},
      {"unplugged during the save", ENXIO, 20000, "fq36adj: --save=out.img: link failure reading "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    FakeSys sys;
    sys.record = false;
    SimMonitor monitor;
    fake_cable_tty(sys, monitor, PORT_PROFILES[1]);
    sys.on_call = [&](const std::string& call) {
      if (call == "TIOCMGET" && sys.tiocmget_count > c.unplugged_after) {
        sys.fail["TIOCMGET"] = c.error_number;
      }
    };
    FakeSysInstalled installed(sys);
    ports_device_error_clear();
    const char* args[] = {"fq36adj", "--link=tty", "--device=/dev/ttyUSB0", "--save=out.img", "2"};
    ProgramScreens screens;
    screens.batch = BATCH_OPERATIONS;
    testing::internal::CaptureStderr();
    const int status = program_main(5, const_cast<char**>(args), screens);
    const std::string errors = testing::internal::GetCapturedStderr();
    ports_device_error_clear();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(errors.rfind(c.message, 0), 0u) << errors;
    if (c.error_number == ENXIO) {
      EXPECT_NE(errors.find(" as the device failed (/dev/ttyUSB0: No such device or address); "
                            "out.img was not written\n"),
                std::string::npos)
          << errors;
    }
    // One attempt's waits at most after the unplug, not thirty attempts'.
    EXPECT_LT(sys.tiocmget_count - c.unplugged_after, 2u * LINK_POLL_LIMIT + 100);
    EXPECT_FALSE(dir.exists("out.img"));
  }
}

}  // namespace
