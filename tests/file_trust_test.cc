// SPDX-License-Identifier: GPL-2.0-or-later
// Which files the program trusts, through the built binary in a scratch
// folder: a link another user put in a shared (sticky) folder is not
// followed, the kernel's files are not files, a home that is not there is
// not made, and a state the program saved is one it loads again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/eeprom_image_format.h"
#include "sim/sim_state.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/run_binary.h"

namespace {

const std::string ROOTS_FILE = "root's own file\n";
const std::string NOT_FOLLOWED =
    "it is a link another user made in a shared folder, and such links are not followed";

std::string in(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

std::string text_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

bool exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

void make_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A sticky folder anyone may write to, as /tmp is, holding links from
// another user (nobody) to a file of root's beside it and to a folder of
// root's.
void shared_folder_with_link(const std::string& d, uid_t link_owner) {
  ASSERT_EQ(mkdir(in(d, "shared").c_str(), 0777), 0);
  ASSERT_EQ(chmod(in(d, "shared").c_str(), 01777), 0);
  make_file(in(d, "target"), ROOTS_FILE);
  ASSERT_EQ(mkdir(in(d, "real").c_str(), 0700), 0);
  for (const auto& [link, to] :
       {std::pair{"shared/attack", "../target"}, {"shared/folder", "../real"}}) {
    ASSERT_EQ(symlink(to, in(d, link).c_str()), 0);
    ASSERT_EQ(lchown(in(d, link).c_str(), link_owner, link_owner), 0);
  }
}

// Root is the one the attack is on: its writes pass every permission check.
TEST(FileTrust, RootNeverWritesThroughAnotherUsersLinkInASharedFolder) {
  if (geteuid() != 0) {
    std::printf("[  SKIPPED ] a link of another user's needs root to make\n");
    return;
  }
  const std::string image = eeprom_image_format(patterned_image(13, 5));
  // The service menu's bar starts on entry 2: down to "Save data to FILE".
  const std::string save_screen = "\x1b[B\x1b[B\x1b[B\x1b[B\r";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;  // an interactive run when not empty
    uid_t link_owner;
    int status;
  };
  const std::vector<std::string> batch = {"--link=sim", "--sim-state=state.json"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = batch;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Case cases[] = {
      {"--save", with({"2", "--save=shared/attack"}), "", 65534, 2},
      {"--backup", with({"2", "--backup=shared/attack", "--load=image.img"}), "", 65534, 2},
      {"--trace", with({"--trace=shared/attack", "2", "--read=10"}), "", 65534, 2},
      {"--vcd", with({"--vcd=shared/attack", "2", "--read=10"}), "", 65534, 2},
      {"--sim-state",
       {"--link=sim", "--sim-state=shared/attack", "2", "--write=10=77"},
       "",
       65534,
       2},
      // The kernel's own rule may be off: a link among the folders is
      // looked at by the program all the same.
      {"a link among the folders", with({"2", "--save=shared/folder/new.img"}), "", 65534, 2},
      {"the interactive save",
       {"--sim-state=state.json", "2"},
       save_screen + "shared/attack\ne",
       65534,
       0},
      // The rule is the kernel's: root's own link there is followed.
      {"root's own link", with({"2", "--save=shared/attack"}), "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.args = c.args;
    options.input = c.input;
    options.files = {{"state.json", sim_state_serialize(monitor_with(patterned_image(13, 5)))},
                     {"image.img", image}};
    options.prepare = [&](const std::string& d) { shared_folder_with_link(d, c.link_owner); };
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, c.status) << run.errors;
    const std::string target = text_of(in(run.directory, "target"));
    if (c.link_owner == 0) {
      EXPECT_EQ(target, image) << "root's link leads where root said";
      continue;
    }
    EXPECT_EQ(target, ROOTS_FILE) << "the target is untouched";
    EXPECT_FALSE(exists(in(run.directory, ".target.fq36lock"))) << "no lock beside the target";
    EXPECT_FALSE(exists(in(run.directory, "real/new.img")));
    if (c.input.empty()) {
      EXPECT_NE(run.errors.find(NOT_FOLLOWED), std::string::npos) << run.errors;
      EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line";
    } else {
      EXPECT_NE(run.screen.find(" FILE OPEN ERROR !!"), std::string::npos);
    }
  }
}

// A lock file another user made beforehand in a shared folder would hold
// every later run off, root's included: it is refused with a line saying so.
TEST(FileTrust, AnotherUsersLockInASharedFolderIsRefusedWithOneLine) {
  if (geteuid() != 0) {
    std::printf("[  SKIPPED ] a file of another user's needs root to make\n");
    return;
  }
  BinaryOptions options;
  options.with_state_and_trace = false;
  options.args = {"--link=sim", "--sim-state=shared/state.json", "2", "--read=10"};
  options.prepare = [](const std::string& d) {
    ASSERT_EQ(mkdir(in(d, "shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod(in(d, "shared").c_str(), 01777), 0);
    make_file(in(d, "shared/.state.json.fq36lock"), "");
    ASSERT_EQ(chown(in(d, "shared/.state.json.fq36lock").c_str(), 65534, 65534), 0);
  };
  const BinaryRun run = run_binary(options);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.errors,
            "fq36adj: cannot lock shared/state.json: shared/.state.json.fq36lock belongs to "
            "another user in a shared folder; remove it or use another folder\n");
}

// A name's control characters are shown escaped on standard output too, so
// a success line cannot drive the terminal.
TEST(FileTrust, SuccessLinesShowNamesEscaped) {
  BinaryOptions options;
  options.with_state_and_trace = false;
  options.args = {"--link=sim", "--sim-state=state.json", "2", "--save=a\x1b[2Jb"};
  const BinaryRun run = run_binary(options);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.screen, "saved 896 bytes to a\\x1b[2Jb\n");
}

// The kernel's files say they are regular and empty; writing one changes a
// setting of the machine's (/proc/sys), reading one reads no image.
TEST(FileTrust, KernelFilesAreRefusedForEveryRole) {
  const std::string kernel = "/proc/self/comm";
  const std::string refusal = "it is a kernel file (proc), not a regular file";
  const std::vector<std::vector<std::string>> cases = {
      {"--sim-state=state.json", "2", "--save=" + kernel},
      {"--sim-state=state.json", "2", "--backup=" + kernel, "--load=image.img"},
      {"--sim-state=state.json", "--trace=" + kernel, "2", "--read=10"},
      {"--sim-state=state.json", "--vcd=" + kernel, "2", "--read=10"},
      {"--sim-state=" + kernel, "2", "--read=10"},
      {"--sim-state=state.json", "2", "--load=" + kernel},
      {"--sim-state=state.json", "2", "--verify=" + kernel},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[args[0].rfind("--sim-state=state.json", 0) == 0 ? 1 : 0]);
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.args = {"--link=sim"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.files = {{"state.json", "{}"},
                     {"image.img", eeprom_image_format(patterned_image(13, 5))}};
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, 2) << run.errors;
    EXPECT_NE(run.errors.find(refusal), std::string::npos) << run.errors;
  }
}

// A state far larger than the program's own (a long key_presses list) is
// read, saved and read again: what is saved is always under the reader's cap.
TEST(FileTrust, AMegabyteStateIsReadSavedAndReadAgain) {
  std::vector<uint16_t> presses;
  std::string list;
  while (list.size() < 1'040'000) {
    presses.push_back(static_cast<uint16_t>(presses.size() % 251));
    list += (list.empty() ? "" : ",") + std::to_string(presses.back());
  }
  const std::string state = "{\"key_presses\": [" + list + "]}";
  ASSERT_GT(state.size(), 1'000'000u);
  ASSERT_LT(state.size(), SIM_STATE_FILE_LIMIT);
  BinaryOptions options;
  options.with_state_and_trace = false;
  options.args = {"--link=sim", "--sim-state=state.json", "2", "--read=10"};
  options.files = {{"state.json", state}};
  const BinaryRun first = run_binary(options);
  ASSERT_EQ(first.exit_status, 0) << first.errors;
  options.files = {{"state.json", first.file("state.json")}};
  const BinaryRun second = run_binary(options);
  ASSERT_EQ(second.exit_status, 0) << second.errors;
  EXPECT_EQ(second.state["key_presses"].get<std::vector<uint16_t>>(),
            std::vector<uint16_t>(presses.end() - SIM_KEY_PRESSES_KEPT, presses.end()))
      << "the latest presses are kept";
}

// Options that name nothing, or a number with a sign, are refused rather
// than taken as something else.
TEST(FileTrust, AnEmptyNameOrASignedNumberIsRefused) {
  struct Case {
    std::string option;
    std::string error;
  };
  const Case cases[] = {
      {"--sim-state=", "fq36adj: --sim-state needs a file name\n"},
      {"--trace=", "fq36adj: --trace needs a file name\n"},
      {"--vcd=", "fq36adj: --vcd needs a file name\n"},
      {"--timeout=+5", "fq36adj: --timeout takes milliseconds from 1 to 60000\n"},
      {"--timeout= 5", "fq36adj: --timeout takes milliseconds from 1 to 60000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.args = {"--link=sim", c.option, "2", "--read=10"};
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1), c.error);
  }
}

// The kept state lives below the user's home (or XDG_STATE_HOME): a home
// that is not there, or is not a path from the root, is never made.
TEST(FileTrust, AHomeThatIsNotThereIsNeverMade) {
  struct Case {
    const char* what;
    std::string home;        // relative to the run's folder unless it starts with '/'
    std::string state_home;  // empty: unset
    std::vector<std::string> args;
    int status;
    std::string absent;  // in the run's folder afterwards
  };
  const std::vector<std::string> batch = {"--link=sim", "2", "--read=10"};
  const Case cases[] = {
      {"a missing home, batch", "/HOME/nohome", "", batch, 2, "nohome"},
      {"a relative home, batch", "relative", "", batch, 2, "relative"},
      {"a missing state home's parent", "/HOME", "/HOME/missing/state", batch, 2, "missing"},
      // The menus run on a factory-default monitor that is not kept.
      {"a relative home, interactive", "relative", "", {"2"}, 0, "relative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.args = c.args;
    options.input = "e";
    options.sample_data = true;
    std::string directory;
    options.prepare = [&](const std::string& d) { directory = d; };
    options.in_child = [&] {
      auto placed = [&](const std::string& path) {
        return path.rfind("/HOME", 0) == 0 ? directory + path.substr(5) : path;
      };
      setenv("HOME", placed(c.home).c_str(), 1);
      if (c.state_home.empty()) {
        unsetenv("XDG_STATE_HOME");
      } else {
        setenv("XDG_STATE_HOME", placed(c.state_home).c_str(), 1);
      }
    };
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, c.status) << run.errors;
    EXPECT_FALSE(exists(in(run.directory, c.absent)));
    if (c.status) {
      EXPECT_NE(run.errors.find("cannot keep the simulated monitor's state"), std::string::npos)
          << run.errors;
    }
  }
}

}  // namespace
