// The simulated monitor's backend reads its state file when opened and saves
// it once when finished; a save that fails is its finish's error.
#include "sim/sim_backend.h"

#include <gtest/gtest.h>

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

TEST(SimBackend, OpenAndFinishGiveTheStateFilesErrors) {
  TempDirectory dir;
  dir.write("bad.json", "{\"chassis_id\": \"twelve\"}");
  std::string error;
  EXPECT_FALSE(sim_backend_open({"", "bad.json", 100}, error));
  EXPECT_EQ(error.rfind("state file bad.json: ", 0), 0u) << error;
  auto backend = sim_backend_open({"", "missing/state.json", 100}, error);
  ASSERT_TRUE(backend) << error;  // a missing file starts from the factory default
  error.clear();
  EXPECT_FALSE(backend->finish(error));
  EXPECT_NE(error.find("cannot write state file missing/state.json"), std::string::npos) << error;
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
