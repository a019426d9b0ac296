// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated monitor's backend reads its state file when opened and saves
// it once when finished; a save that fails is its finish's error.
#include "sim/sim_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "sim/sim_state.h"
#include "tests/support/temp_directory.h"

namespace {

TEST(SimBackend, ReadsTheStateFileAtOpenAndSavesItOnceAtTheFinish) {
  TempDirectory dir;
  SimState state = sim_factory_default();
  state.chassis_id = 11;
  dir.write("state.json", sim_state_serialize(state));
  std::string error;
  auto backend = sim_backend_open({"", "state.json", 100}, error);
  ASSERT_TRUE(backend) << error;
  dir.write("state.json", "{}");  // what the finish writes is the monitor's own
  EXPECT_TRUE(backend->finish(error)) << error;
  EXPECT_EQ(dir.read("state.json"), sim_state_serialize(state));
  dir.write("state.json", "{}");
  EXPECT_TRUE(backend->finish(error));
  EXPECT_EQ(dir.read("state.json"), "{}");  // once only
}

// The monitor's whole state comes from the simulation itself, not the link.
TEST(SimBackend, HandsTheMonitorsWholeStateOver) {
  TempDirectory dir;
  SimState state = sim_factory_default();
  state.eeprom[0x123] = 0x5A;
  state.status[2] = 0x81;
  state.dacs[7] = 45;
  dir.write("state.json", sim_state_serialize(state));
  std::string error;
  auto backend = sim_backend_open({"", "state.json", 100}, error);
  ASSERT_TRUE(backend) << error;
  const std::optional<MonitorSnapshot> snapshot = backend->read_monitor();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->eeprom, std::vector<uint8_t>(state.eeprom.begin(), state.eeprom.end()));
  EXPECT_EQ(snapshot->status, std::vector<uint8_t>(state.status.begin(), state.status.end()));
  EXPECT_EQ(snapshot->dacs, std::vector<uint16_t>(state.dacs.begin(), state.dacs.end()));
}

TEST(SimBackend, OpenAndFinishGiveTheStateFilesErrors) {
  TempDirectory dir;
  dir.write("bad.json", "{\"chassis_id\": \"twelve\"}");
  std::string error;
  EXPECT_FALSE(sim_backend_open({"", "bad.json", 100}, error));
  EXPECT_EQ(error.rfind("state file bad.json: ", 0), 0u) << error;
  // Where no state could be saved (nor the lock taken), nothing starts.
  EXPECT_FALSE(sim_backend_open({"", "missing/state.json", 100}, error));
  EXPECT_EQ(error,
            "cannot lock missing/state.json: missing/.state.json.fq36lock: No such file or "
            "directory");
  ASSERT_EQ(mkdir("gone", 0755), 0);
  auto backend = sim_backend_open({"", "gone/state.json", 100}, error);
  ASSERT_TRUE(backend) << error;  // a missing file starts from the factory default
  std::remove("gone/.state.json.fq36lock");
  ASSERT_EQ(rmdir("gone"), 0);
  error.clear();
  EXPECT_FALSE(backend->finish(error));
  EXPECT_NE(error.find("cannot write state file gone/state.json"), std::string::npos) << error;
}

// One program at a time on a state file, whatever name it is given by.
TEST(SimBackend, AStateFileInUseIsRefusedUntilItsHolderFinished) {
  TempDirectory dir;
  ASSERT_EQ(mkdir("keep", 0755), 0);
  ASSERT_EQ(symlink("keep/state.json", "link.json"), 0);  // dangling until the first save
  std::string error;
  auto first = sim_backend_open({"", "keep/state.json", 100}, error);
  ASSERT_TRUE(first) << error;
  const std::string in_use = "simulated monitor in use by process " + std::to_string(getpid());
  for (const char* name : {"keep/state.json", "./keep/state.json", "link.json"}) {
    EXPECT_FALSE(sim_backend_open({"", name, 100}, error)) << name;
    EXPECT_EQ(error, in_use + " (its state file is " + name + ")");
  }
  ASSERT_TRUE(first->finish(error)) << error;
  EXPECT_TRUE(sim_backend_open({"", "link.json", 100}, error)) << error;
}

TEST(SimKeptStatePath, XdgStateHomeFirstThenTheHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string path;
  };
  const Case cases[] = {
      {"/x/state", "/home/t", "/x/state/fq36adj/monitor.json"},
      {std::nullopt, "/home/t", "/home/t/.local/state/fq36adj/monitor.json"},
      {"relative", "/home/t", "/home/t/.local/state/fq36adj/monitor.json"},
      {"", "/home/t", "/home/t/.local/state/fq36adj/monitor.json"},
      {std::nullopt, std::nullopt, ""},
      // A relative home is no home: the state would land in the working folder.
      {std::nullopt, "relative", ""},
      {"relative", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim_kept_state_path(c.xdg, c.home), c.path) << c.xdg.value_or("(unset)");
  }
}

TEST(SimBackend, AFreshStartReadsNothingAndWritesOnlyANamedFile) {
  TempDirectory dir;
  dir.write("state.json", "{\"chassis_id\": 11}");
  std::string error;
  auto backend = sim_backend_open({"", "state.json", 100, true}, error);
  ASSERT_TRUE(backend) << error;
  EXPECT_TRUE(backend->finish(error)) << error;
  EXPECT_EQ(dir.read("state.json"), sim_state_serialize(sim_factory_default()));
}

}  // namespace
