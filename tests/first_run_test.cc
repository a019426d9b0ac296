// SPDX-License-Identifier: GPL-2.0-or-later
// A first run as a new technician makes it, with no options in a fresh home:
// the simulated monitor is fed a timing the shipped vsrintp.dat knows, and
// what is stored stays in the state kept in the user's state folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/run_binary.h"
#include "tests/support/temp_directory.h"
#include "tests/support/text.h"

namespace {

// Service menu on entry 2, Enter on INTP[0], Return at the timing prompt,
// then on H.DRIVE +B: Enter (changes nothing), I (+16), Enter, e (store).
constexpr const char* STORE_H_DRIVE_B = "\r\r\n\rI\re";

BinaryOptions in_home(const TempDirectory& home, std::string input, std::vector<std::string> args) {
  BinaryOptions options;
  options.with_state_and_trace = false;
  options.sample_data = true;
  options.input = std::move(input);
  options.args = std::move(args);
  options.env = {{"HOME", home.path()}, {"XDG_STATE_HOME", home.path() + "/state"}};
  return options;
}

TEST(FirstRun, VsrReachesIntpAndAStoredValueIsThereInTheNextRun) {
  TempDirectory home;
  const BinaryRun first = run_binary(in_home(home, STORE_H_DRIVE_B, {"2"}));
  EXPECT_EQ(first.exit_status, 0) << first.errors;
  EXPECT_FALSE(contains(first.screen, "sync Error")) << first.screen;
  EXPECT_TRUE(contains(first.screen, "All data will be written in EEPROM when you hit 'e' key !"));
  EXPECT_FALSE(contains(first.screen, "It's not VSR timing"));
  const std::filesystem::path kept = home.path() + "/state/fq36adj/monitor.json";
  ASSERT_TRUE(std::filesystem::exists(kept));
  EXPECT_EQ(std::filesystem::status(kept.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // Row 0's H.DRIVE +B is EEPROM byte 7: 0xb8 from the factory, 0xc8 stored.
  const BinaryRun next = run_binary(in_home(home, "", {"--read=7", "2"}));
  EXPECT_EQ(next.screen, "007: c8\n") << next.errors;
  const std::string kept_before = home.read("state/fq36adj/monitor.json");
  const BinaryRun fresh = run_binary(in_home(home, "", {"--sim-fresh", "--read=7", "2"}));
  EXPECT_EQ(fresh.screen, "007: b8\n") << fresh.errors;
  EXPECT_EQ(home.read("state/fq36adj/monitor.json"), kept_before) << "--sim-fresh kept nothing";
}

TEST(FirstRun, WithoutXdgStateHomeTheStateIsKeptUnderTheHome) {
  TempDirectory home;
  BinaryOptions options = in_home(home, "", {"--read=7", "2"});
  options.env["XDG_STATE_HOME"] = "relative/is/ignored";
  const BinaryRun run = run_binary(options);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_TRUE(home.exists(".local/state/fq36adj/monitor.json")) << home.listing();
}

TEST(FirstRun, AGiveUpAtTheChassisCheckNamesTheSuspectsOnStandardErrorOnAPipe) {
  BinaryOptions options;
  options.input = "c\n";
  options.args = {"2"};
  options.state = {{"faults", {{"unresponsive", true}}}};
  const BinaryRun silent = run_binary(options);
  EXPECT_EQ(silent.exit_status, 1);
  EXPECT_TRUE(contains(silent.screen, "This monitor is not an FQ36 chassis."));
  EXPECT_FALSE(contains(silent.screen, "--probe")) << "the screen's bytes stay as they were";
  EXPECT_EQ(silent.errors,
            "fq36adj: No answer at all: check the cable, port and PC type; fq36adj --probe tests "
            "them\n");
  // A monitor that answers, but not as an FQ36, is refused without the hint.
  options.state = {{"chassis_id", 11}};
  const BinaryRun other = run_binary(options);
  EXPECT_EQ(other.exit_status, 1);
  EXPECT_EQ(other.errors, "");
}

}  // namespace
