// SPDX-License-Identifier: GPL-2.0-or-later
// What the program does to the files it is pointed at, through the built
// binary in a scratch folder: only regular files are written or read, links
// are followed, modes kept, replacements whole; nothing blocks on a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "service/eeprom_image_format.h"
#include "sim/sim_state.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

const std::string OLD = "old text\n";

std::string in(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

void make_file(const std::string& path, const std::string& text, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void make_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);  // the socket file stays
}

// "fifo", "socket", "directory", "char device", "link -> T", "missing", or
// "file 0644 <text>" for a regular file.
std::string describe(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "missing";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
  switch (info.st_mode & S_IFMT) {
    case S_IFIFO:
      return "fifo";
    case S_IFSOCK:
      return "socket";
    case S_IFDIR:
      return "directory";
    case S_IFCHR:
      return "char device";
    case S_IFLNK:
      return "link -> " + fs::read_symlink(path).string();
    case S_IFREG: {
      std::ifstream file(path, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(file), {}};
      return std::string("file ") + mode + (info.st_nlink > 1 ? " linked " : " ") + text;
    }
  }
  return "other";
}

const std::string SAVED = eeprom_image_format(patterned_image(13, 5));

struct SaveCase {
  const char* what;
  std::function<void(const std::string&)> prepare;  // makes "out" (and more) in the folder
  int status;
  std::vector<std::pair<std::string, std::string>> afterwards;  // name, describe()
  std::string error;                                            // on standard error
  bool needs_root = false;
  std::vector<std::string> extra = {};  // after --save=out
};

TEST(FileSafety, ASaveWritesOnlyRegularFilesAndKeepsWhatStandsAtTheName) {
  const mode_t mask = umask(0);
  umask(mask);
  char usual[8];
  std::snprintf(usual, sizeof usual, "%04o", 0666 & ~mask);
  const std::vector<SaveCase> cases = {
      {"a free name",
       [](const std::string&) {},
       0,
       {{"out", std::string("file ") + usual + " " + SAVED}},
       ""},
      {"a device node",
       [](const std::string& d) {
         ASSERT_EQ(mknod(in(d, "out").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
       },
       2,
       {{"out", "char device"}},
       "fq36adj: --save=out: cannot write out: it is a character device, not a regular file\n",
       true},
      {"a FIFO",
       [](const std::string& d) { ASSERT_EQ(mkfifo(in(d, "out").c_str(), 0644), 0); },
       2,
       {{"out", "fifo"}},
       "fq36adj: --save=out: cannot write out: it is a FIFO, not a regular file\n"},
      {"a socket",
       [](const std::string& d) { make_socket(in(d, "out")); },
       2,
       {{"out", "socket"}},
       "fq36adj: --save=out: cannot write out: it is a socket, not a regular file\n"},
      {"a directory",
       [](const std::string& d) { ASSERT_EQ(mkdir(in(d, "out").c_str(), 0755), 0); },
       2,
       {{"out", "directory"}},
       "fq36adj: --save=out: cannot write out: it is a directory, not a regular file\n"},
      {"a link to a file in another folder",
       [](const std::string& d) {
         ASSERT_EQ(mkdir(in(d, "keep").c_str(), 0755), 0);
         make_file(in(d, "keep/target.img"), OLD, 0640);
         ASSERT_EQ(symlink("keep/target.img", in(d, "out").c_str()), 0);
       },
       0,
       {{"out", "link -> keep/target.img"}, {"keep/target.img", "file 0640 " + SAVED}},
       ""},
      {"a dangling link",
       [](const std::string& d) { ASSERT_EQ(symlink("nowhere.img", in(d, "out").c_str()), 0); },
       2,
       {{"out", "link -> nowhere.img"}, {"nowhere.img", "missing"}},
       "fq36adj: --save=out: cannot write out: it is a symbolic link to a missing file\n"},
      {"a read-only file",
       [](const std::string& d) { make_file(in(d, "out"), OLD, 0444); },
       2,
       {{"out", "file 0444 " + OLD}},
       "fq36adj: --save=out: cannot write out: it is read-only, so it is kept\n"},
      {"a private file",
       [](const std::string& d) { make_file(in(d, "out"), OLD, 0600); },
       0,
       {{"out", "file 0600 " + SAVED}},
       ""},
      {"a file with a second hard link",
       [](const std::string& d) {
         make_file(in(d, "out"), OLD, 0644);
         ASSERT_EQ(link(in(d, "out").c_str(), in(d, "other-name").c_str()), 0);
       },
       2,
       {{"out", "file 0644 linked " + OLD}, {"other-name", "file 0644 linked " + OLD}},
       "fq36adj: --save=out: cannot write out: it has 2 hard links, which a replacement would "
       "split, so it is kept\n"},
      {"a read-only file, forced",
       [](const std::string& d) { make_file(in(d, "out"), OLD, 0444); },
       0,
       {{"out", "file 0444 " + SAVED}},
       "",
       false,
       {"--force"}},
      {"a file with a second hard link, forced: the link is split",
       [](const std::string& d) {
         make_file(in(d, "out"), OLD, 0644);
         ASSERT_EQ(link(in(d, "out").c_str(), in(d, "other-name").c_str()), 0);
       },
       0,
       {{"out", "file 0644 " + SAVED}, {"other-name", "file 0644 " + OLD}},
       "",
       false,
       {"--force"}},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) {
      std::printf("[  SKIPPED ] %s: mknod needs root\n", c.what);
      continue;
    }
    BinaryOptions options;
    options.args = {"2", "--save=out"};
    options.args.insert(options.args.end(), c.extra.begin(), c.extra.end());
    options.state =
        nlohmann::json::parse(sim_state_serialize(monitor_with(patterned_image(13, 5))));
    options.prepare = c.prepare;
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, c.status) << run.errors;
    EXPECT_EQ(run.errors, c.error);
    for (const auto& [name, expected] : c.afterwards) {
      EXPECT_EQ(describe(in(run.directory, name)), expected) << name;
    }
    // No temporary is left behind, whatever became of the save.
    for (const auto& entry : fs::recursive_directory_iterator(run.directory)) {
      EXPECT_EQ(entry.path().filename().string().find(".fq36tmp."), std::string::npos)
          << entry.path();
    }
  }
}

// Two options on one file, by any of its names, where a write would lose the
// other's data: refused before anything happens.
TEST(FileSafety, OneFileHasOneRole) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;  // the first line of standard error
  };
  const std::string clash =
      " name one file, and one would overwrite the other: give each its "
      "own file";
  const std::vector<Case> cases = {
      {{"--sim-state=state.json", "2", "--save=./state.json"},
       2,
       "fq36adj: --sim-state=state.json and --save=./state.json" + clash},
      {{"--sim-state=state.json", "2", "--backup=keep/../state.json", "--load=image.img"},
       2,
       "fq36adj: --sim-state=state.json and --backup=keep/../state.json" + clash},
      {{"--sim-state=link.json", "--trace=state.json", "2", "--dump"},
       2,
       "fq36adj: --sim-state=link.json and --trace=state.json" + clash},
      {{"--trace=image.img", "2", "--save=image.img"},
       2,
       "fq36adj: --trace=image.img and --save=image.img" + clash},
      {{"2", "--backup=new.img", "--load=image.img", "--save=new.img"},
       2,
       "fq36adj: --backup=new.img and --save=new.img" + clash},
      {{"--sim-state=menuptr.usp", "2"},
       2,
       "fq36adj: --sim-state=menuptr.usp and the menus' menuptr.usp" + clash},
      // A save over the lock would let a second program take the state.
      {{"--sim-state=state.json", "2", "--save=.state.json.fq36lock"},
       2,
       "fq36adj: the lock of --sim-state=state.json and --save=.state.json.fq36lock" + clash},
      // A recording empties its file at the start: a load from it reads nothing.
      {{"--vcd=image.img", "2", "--load=./image.img"},
       2,
       "fq36adj: --vcd=image.img and --load=./image.img" + clash},
      {{"--sim-state=state.json", "--vcd=link.json", "2", "--read=10"},
       2,
       "fq36adj: --sim-state=state.json and --vcd=link.json" + clash},
      // The link log appended to an image being read; a recording or the
      // log over a data file of the working folder.
      {{"--link=sim", "--trace=image.img", "2", "--load=image.img"},
       2,
       "fq36adj: --trace=image.img and --load=image.img" + clash},
      {{"--link=sim", "--trace=image.img", "2", "--verify=./image.img"},
       2,
       "fq36adj: --trace=image.img and --verify=./image.img" + clash},
      {{"--link=sim", "--vcd=color.dat", "2", "--read=10"},
       2,
       "fq36adj: --vcd=color.dat and the data file color.dat" + clash},
      {{"--link=sim", "--trace=color.dat", "2", "--read=10"},
       2,
       "fq36adj: --trace=color.dat and the data file color.dat" + clash},
      // The state kept for the user is the run's state as much as a named one.
      {{"--link=sim", "2", "--save=state/fq36adj/monitor.json"},
       2,
       "fq36adj: the monitor's kept state and --save=state/fq36adj/monitor.json" + clash},
      {{"--link=sim", "--trace=state/fq36adj/monitor.json", "2", "--read=10"},
       2,
       "fq36adj: the monitor's kept state and --trace=state/fq36adj/monitor.json" + clash},
      {{"--link=sim", "2", "--save=state/fq36adj/.monitor.json.fq36lock"},
       2,
       "fq36adj: the lock of the monitor's kept state and "
       "--save=state/fq36adj/.monitor.json.fq36lock" +
           clash},
      // Two saves: the later one is meant to win. A load reads, never clashes.
      {{"--sim-state=state.json", "2", "--save=a.img", "--save=./a.img", "--verify=a.img"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.args = c.args;
    const std::string state = sim_state_serialize(monitor_with(patterned_image(13, 5)));
    options.files = {{"state.json", state}, {"image.img", SAVED}};
    // The state kept for the user, where the run's XDG_STATE_HOME puts it.
    const std::string kept = "state/fq36adj/monitor.json";
    options.prepare = [&](const std::string& d) {
      ASSERT_EQ(mkdir(in(d, "keep").c_str(), 0755), 0);
      ASSERT_EQ(symlink("state.json", in(d, "link.json").c_str()), 0);
      ASSERT_EQ(mkdir(in(d, "state").c_str(), 0700), 0);
      ASSERT_EQ(mkdir(in(d, "state/fq36adj").c_str(), 0700), 0);
      make_file(in(d, kept), state, 0600);
    };
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, c.status) << run.errors;
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + (c.error.empty() ? 0 : 1)),
              c.error + (c.error.empty() ? "" : "\n"));
    if (c.status) {
      EXPECT_EQ(run.file("state.json"), state) << "nothing happened";
      EXPECT_EQ(run.file("image.img"), SAVED);
      EXPECT_EQ(run.file(kept), state);
    }
  }
}

// The image screens refuse at once what they may not open: a FIFO or a
// directory (never waited on), and the run's own state file (a save there
// would be undone by the state's save at the end).
TEST(FileSafety, TheImageScreensRefuseWhatTheyMayNotOpen) {
  // The service menu's bar starts on entry 2: up to "Load data from FILE",
  // down to "Save data to FILE".
  const std::string load = "\x1b[A\r";
  const std::string save = "\x1b[B\x1b[B\x1b[B\x1b[B\r";
  const std::string save_prompt = "EEPROM -> FILE NAME";
  const std::string load_prompt = "FILE -> EEPROM FILE NAME";
  struct Case {
    const char* what;
    std::string keys;
    const std::string& prompt;
  };
  const Case cases[] = {
      {"a save over the state file", save + "./state.json\n", save_prompt},
      {"a save over a FIFO", save + "pipe\n", save_prompt},
      {"a load from a FIFO", load + "pipe\n", load_prompt},
      {"a load from a directory", load + "folder\n", load_prompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryOptions options;
    options.args = {"2"};
    options.state =
        nlohmann::json::parse(sim_state_serialize(monitor_with(patterned_image(13, 5))));
    options.prepare = [](const std::string& d) {
      ASSERT_EQ(mkfifo(in(d, "pipe").c_str(), 0644), 0);
      ASSERT_EQ(mkdir(in(d, "folder").c_str(), 0755), 0);
    };
    options.input = c.keys + "e";
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_NE(run.screen.find(c.prompt), std::string::npos);
    EXPECT_NE(run.screen.find(" FILE OPEN ERROR !!"), std::string::npos);
    EXPECT_EQ(run.state["eeprom"][0], patterned_image(13, 5)[0]) << "still the state";
    EXPECT_EQ(describe(in(run.directory, "pipe")), "fifo");
  }
}

// Loads, verifies, the state and the link log: a FIFO or a device is refused
// at once (a reader that opened it would wait for a writer for ever), and
// the state's size is capped.
TEST(FileSafety, ReadsAndTheLogTakeOnlyRegularFilesAndNeverWait) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const std::string&)> prepare;
    std::string error;
  };
  const auto fifo = [](const char* name) {
    return [name](const std::string& d) { ASSERT_EQ(mkfifo(in(d, name).c_str(), 0644), 0); };
  };
  const std::vector<Case> cases = {
      {"a load from a FIFO",
       {"2", "--load=pipe"},
       fifo("pipe"),
       "fq36adj: --load=pipe: cannot read pipe: it is a FIFO, not a regular file; nothing was "
       "written\n"},
      {"a verify against a directory",
       {"2", "--verify=folder"},
       [](const std::string& d) { ASSERT_EQ(mkdir(in(d, "folder").c_str(), 0755), 0); },
       "fq36adj: --verify=folder: cannot read folder: it is a directory, not a regular file; "
       "nothing was compared\n"},
      {"a state file that is a FIFO",
       {"2", "--sim-state=pipe", "--read=10"},
       fifo("pipe"),
       "fq36adj: cannot read state file pipe: it is a FIFO, not a regular file\n"},
      {"a state file of more than 1 MiB",
       {"2", "--sim-state=big.json", "--read=10"},
       [](const std::string& d) { make_file(in(d, "big.json"), std::string(2 << 20, ' '), 0644); },
       "fq36adj: cannot read state file big.json: it holds more than 1048576 bytes\n"},
      // Refused before the run, not after it did its work.
      {"a read-only state file",
       {"2", "--sim-state=kept.json", "--write=10=77"},
       [](const std::string& d) { make_file(in(d, "kept.json"), "{}", 0444); },
       "fq36adj: cannot write state file kept.json: it is read-only, so it is kept\n"},
      {"a state file with a second hard link",
       {"2", "--sim-state=kept.json", "--write=10=77"},
       [](const std::string& d) {
         make_file(in(d, "kept.json"), "{}", 0644);
         ASSERT_EQ(link(in(d, "kept.json").c_str(), in(d, "other.json").c_str()), 0);
       },
       "fq36adj: cannot write state file kept.json: it has 2 hard links, which a replacement "
       "would split, so it is kept\n"},
      {"a lock file that is a FIFO",
       {"2", "--sim-state=state.json", "--read=10"},
       fifo(".state.json.fq36lock"),
       "fq36adj: cannot lock state.json: .state.json.fq36lock is a FIFO, not a regular file\n"},
      // A name is quoted escaped: the message stays one line and cannot
      // drive the terminal.
      {"a name with a line end and an escape",
       {"2", "--load=no\nfile\x1b[2J"},
       [](const std::string&) {},
       "fq36adj: --load=no\\nfile\\x1b[2J: cannot read no\\nfile\\x1b[2J: No such file or "
       "directory; nothing was written\n"},
      {"a link log that is a FIFO",
       {"2", "--trace=pipe", "--read=10"},
       fifo("pipe"),
       "fq36adj: cannot open trace file pipe: it is a FIFO, not a regular file\n"},
      {"a read-only link log",
       {"2", "--trace=kept.log", "--read=10"},
       [](const std::string& d) { make_file(in(d, "kept.log"), OLD, 0444); },
       "fq36adj: cannot open trace file kept.log: it is read-only, so it is kept\n"},
      {"a recording that is a FIFO",
       {"2", "--vcd=pipe", "--read=10"},
       fifo("pipe"),
       "fq36adj: cannot write pipe: it is a FIFO, not a regular file\n"},
      {"a recording over a read-only file",
       {"2", "--vcd=kept.vcd", "--read=10"},
       [](const std::string& d) { make_file(in(d, "kept.vcd"), OLD, 0444); },
       "fq36adj: cannot write kept.vcd: it is read-only, so it is kept\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryOptions options;
    options.args = c.args;
    options.with_state_and_trace = false;
    options.prepare = c.prepare;
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, 2) << run.errors;
    EXPECT_EQ(run.errors, c.error);
    EXPECT_EQ(run.screen, "") << "nothing was done";
  }
}

}  // namespace

namespace {

// A full disk two ways: a small tmpfs filled to the last page (root, where
// mounts are allowed), and a file size limit, under which every write past
// the limit fails (anywhere).
enum class FullDisk { tmpfs, size_limit };

constexpr rlim_t SIZE_LIMIT = 1024;

// Fills the folder's file system up.
void fill(const std::string& folder) {
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

TEST(FileSafety, AFullDiskFailsEachWriteAndKeepsTheOldFile) {
  const SimState monitor = monitor_with(patterned_image(13, 5));
  const std::string old_state = sim_state_serialize(monitor_with(patterned_image(7, 3)));
  const std::string old_image = eeprom_image_format(patterned_image(7, 3));
  const std::string old_trace = "> 56 02 58\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;  // the files are in full/
    const char* file;               // the one that must stay as it was
    std::string old_text;
    std::string error;  // in standard error
    std::string input = {};
  };
  const std::vector<Case> cases = {
      {"the state",
       {"--sim-state=full/state.json", "2", "--write=10=77"},
       "state.json",
       old_state,
       "fq36adj: cannot write state file full/state.json: "},
      {"the state of an interactive run",
       {"--sim-state=full/state.json", "2"},
       "state.json",
       old_state,
       "fq36adj: cannot write state file full/state.json: ",
       "e"},
      {"an image",
       {"2", "--save=full/image.img"},
       "image.img",
       old_image,
       "fq36adj: --save=full/image.img: cannot write full/image.img: "},
      {"the link log",
       {"--trace=full/trace.log", "2", "--dump"},
       "trace.log",
       old_trace,
       "fq36adj: trace file full/trace.log cut short: "},
      {"the recording",
       {"--vcd=full/rec.vcd", "2", "--dump"},
       "rec.vcd",
       "",
       "fq36adj: recording full/rec.vcd cut short: "},
  };
  for (const FullDisk disk : {FullDisk::tmpfs, FullDisk::size_limit}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (disk == FullDisk::tmpfs ? " on tmpfs" : " limited"));
      BinaryOptions options;
      options.with_state_and_trace = false;
      options.args = c.args;
      options.input = c.input;
      bool mounted = false;
      options.prepare = [&](const std::string& d) {
        const std::string full = in(d, "full");
        ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
        if (disk == FullDisk::tmpfs) {
          mounted = geteuid() == 0 && mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") == 0;
          if (!mounted) return;
        }
        make_file(in(full, c.file), c.old_text, 0644);
        if (disk == FullDisk::tmpfs) fill(full);
      };
      if (disk == FullDisk::size_limit) {
        options.in_child = [] {
          const rlimit limit{SIZE_LIMIT, SIZE_LIMIT};
          setrlimit(RLIMIT_FSIZE, &limit);
        };
      }
      std::string path;
      const BinaryRun run = run_binary(options);
      if (disk == FullDisk::tmpfs && !mounted) {
        std::printf("[  SKIPPED ] %s: no tmpfs can be mounted here\n", c.what);
        continue;
      }
      const std::string kept = describe(in(run.directory, std::string("full/") + c.file));
      if (mounted) umount(in(run.directory, "full").c_str());
      EXPECT_NE(run.exit_status, 0) << run.errors;
      EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
      if (std::string(c.file) == "trace.log" || std::string(c.file) == "rec.vcd") {
        EXPECT_EQ(kept.rfind("file 0644 " + c.old_text, 0), 0u) << "the log so far stays";
      } else {
        EXPECT_EQ(kept, "file 0644 " + c.old_text);
      }
    }
  }
}

// Two programs on one state file, started together: each write is in the
// final state, or its program was refused with a non-zero status.
TEST(FileSafety, TwoProgramsOnOneStateLoseNoWriteSilently) {
  TempDirectory dir;
  const std::string state = dir.path() + "/state.json";
  make_file(state, sim_state_serialize(monitor_with(patterned_image(13, 5))), 0644);
  int refusals = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string writes[2] = {"--write=10=" + std::to_string(round % 9 + 1) + "1",
                                   "--write=20=" + std::to_string(round % 9 + 1) + "2"};
    BinaryRun runs[2];
    std::thread second([&] {
      BinaryOptions options;
      options.with_state_and_trace = false;
      options.args = {"--sim-state=" + state, "2", writes[1]};
      runs[1] = run_binary(options);
    });
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.args = {"--sim-state=" + state, "2", writes[0]};
    runs[0] = run_binary(options);
    second.join();
    std::ifstream file(state);
    SimState final_state = sim_factory_default();
    std::string error;
    ASSERT_TRUE(sim_state_parse({std::istreambuf_iterator<char>(file), {}}, final_state, error))
        << error;
    const uint16_t addresses[2] = {0x10, 0x20};
    for (int i = 0; i < 2; ++i) {
      const unsigned value = std::stoul(writes[i].substr(writes[i].rfind('=') + 1), nullptr, 16);
      if (runs[i].exit_status == 0) {
        EXPECT_EQ(final_state.eeprom[addresses[i]], value) << writes[i] << " lost";
      } else {
        ++refusals;
        EXPECT_EQ(runs[i].errors.rfind("fq36adj: simulated monitor in use by ", 0), 0u)
            << runs[i].errors;
      }
    }
  }
  std::printf("%d of 40 runs found the state in use\n", refusals);
  EXPECT_EQ(dir.listing(), ".state.json.fq36lock\nstate.json\n");
}

// Files of another user, for a run as nobody: the lock file stays after a
// run with its maker's owner and mode, and a second user who may replace the
// state may still lock it; in a shared (sticky) folder only a file's owner
// may replace it, so a state there is refused before the run.
TEST(FileSafety, AnotherUsersFilesAreUsedWhereTheyMayBeAndRefusedAtOnceWhereNot) {
  if (geteuid() != 0) {
    std::printf("[  SKIPPED ] another user's files need root\n");
    return;
  }
  // The build may stand in a folder only its owner may enter.
  const pid_t probe = fork();
  if (probe == 0) {
    _exit(setgid(65534) == 0 && setuid(65534) == 0 && access(FQ36ADJ_BINARY, X_OK) == 0 ? 0 : 1);
  }
  int probe_status = 0;
  waitpid(probe, &probe_status, 0);
  if (!WIFEXITED(probe_status) || WEXITSTATUS(probe_status) != 0) {
    std::printf("[  SKIPPED ] nobody may not run %s from where it stands\n", FQ36ADJ_BINARY);
    return;
  }
  struct Case {
    const char* what;
    std::string state;  // its folder made, sticky when "shared/"
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"another user's lock file", "state.json", 0, ""},
      {"another user's state in a shared folder", "shared/state.json", 2,
       "fq36adj: cannot write state file shared/state.json: it belongs to another user in a "
       "shared folder, where only its owner may replace it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.args = {"--sim-state=" + c.state, "2", "--write=10=77"};
    options.prepare = [&](const std::string& d) {
      ASSERT_EQ(chmod(d.c_str(), 0777), 0);
      ASSERT_EQ(mkdir(in(d, "shared").c_str(), 0777), 0);
      ASSERT_EQ(chmod(in(d, "shared").c_str(), 01777), 0);
      make_file(in(d, c.state), "{}", 0666);
      const size_t slash = c.state.rfind('/') + 1;
      make_file(in(d, c.state.substr(0, slash) + "." + c.state.substr(slash) + ".fq36lock"), "",
                0644);
    };
    options.in_child = [] {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    };
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, c.status) << run.errors;
    EXPECT_EQ(run.errors, c.error);
    const bool saved = run.file(c.state).find("\"eeprom\"") != std::string::npos;
    EXPECT_EQ(saved, c.status == 0);
    EXPECT_EQ(run.screen.empty(), c.status != 0) << "refused before anything was done";
  }
}

}  // namespace

namespace {

// Standard output that cannot take the result: a full device, a pipe whose
// reader is gone (SIGPIPE ignored, as under many supervisors, or handled as
// the program's other ending signals are).
TEST(FileSafety, AResultThatDidNotReachStandardOutputIsAFailure) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void()> in_child;
    int status;
    std::string error;
  };
  // A full device of the run's own, made in its scratch folder (root only):
  // the machine's own nodes are never touched.
  const bool root = geteuid() == 0;
  const auto to_full = [] {
    if (mknod("full", S_IFCHR | 0600, makedev(1, 7)) != 0) return;
    const int fd = open("full", O_WRONLY);
    unlink("full");
    if (fd >= 0) dup2(fd, STDOUT_FILENO);
  };
  const auto to_closed_pipe = [] {
    int ends[2];
    if (pipe(ends) != 0) return;
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
  };
  const std::vector<Case> cases = {
      {"--info --json on a full device",
       {"2", "--info", "--json"},
       to_full,
       2,
       "fq36adj: cannot write standard output: No space left on device\n"},
      {"--help on a full device",
       {"--help"},
       to_full,
       2,
       "fq36adj: cannot write standard output: No space left on device\n"},
      {"--dump into a closed pipe, SIGPIPE ignored",
       {"2", "--dump"},
       [&] {
         signal(SIGPIPE, SIG_IGN);
         to_closed_pipe();
       },
       2,
       "fq36adj: cannot write standard output: Broken pipe\n"},
      {"--dump into a closed pipe",
       {"2", "--dump"},
       to_closed_pipe,
       2,
       "fq36adj: cannot write standard output: Broken pipe\n"},
      // The first file opened must not take its number and the result.
      {"--read with standard output closed",
       {"2", "--read=10", "--vcd=lines.vcd"},
       [] { close(STDOUT_FILENO); },
       2,
       "fq36adj: cannot write standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string_view(c.what).ends_with("full device") && !root) {
      std::printf("skipped without root (no device node of its own): %s\n", c.what);
      continue;
    }
    BinaryOptions options;
    options.args = c.args;
    options.in_child = c.in_child;
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, c.status) << run.errors;
    EXPECT_EQ(run.errors, c.error);
    EXPECT_EQ(run.trace.find("010: "), std::string::npos) << "a result in the link log";
    EXPECT_EQ(run.file("lines.vcd").find("010: "), std::string::npos) << "in the recording";
  }
}

}  // namespace
