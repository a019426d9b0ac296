// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's habits and the configuration file through the built
// binary: a value as the next word, abbreviations, the short options, a
// batch run that must name its monitor, and the settings a bench keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/temp_directory.h"
#include "tests/support/text.h"

namespace {

constexpr const char* NO_LINK =
    "fq36adj: no link given: name the monitor with --link=tty, --link=bridge or --link=ioport "
    "(and --device), or the simulated one with --link=sim\n";
constexpr const char* UNKNOWN_KEY =
    "/.config/fq36adj/config:2: unknown setting 'speed' (the settings are link, device, "
    "timeout, journal, pc-type, retries)\n";

// A dump's first row: the run reached the simulated monitor.
constexpr const char* DUMP_HEAD = "   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";

struct Case {
  const char* what;
  std::vector<std::string> args;
  // Files written under the run's home before it starts: name, text.
  std::vector<std::pair<std::string, std::string>> files;
  int status;
  const char* out_starts;  // standard output begins with it
  const char* error;       // in the one line on standard error; "": none is written
};

void write_under(const std::string& directory, const std::string& name, const std::string& text) {
  std::string path = directory;
  for (size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    mkdir((directory + "/" + name.substr(0, slash)).c_str(), 0700);
  }
  std::ofstream(path + "/" + name) << text;
}

TEST(CommandLineHabits, ThroughTheBinary) {
  const std::string user_config = ".config/fq36adj/config";
  const Case cases[] = {
      {"a value as the next word", {"--link", "sim", "--dump", "2"}, {}, 0, DUMP_HEAD, ""},
      {"abbreviations", {"--li=sim", "--du", "--pc", "2"}, {}, 0, DUMP_HEAD, ""},
      {"-h", {"-h"}, {}, 0, "Usage: fq36adj [options] [PCTYPE]\n", ""},
      {"-V", {"-V"}, {}, 0, "fq36adj " FQ36ADJ_PROJECT_VERSION, ""},
      {"an ambiguous abbreviation",
       {"--link=sim", "--re=1"},
       {},
       2,
       "",
       "fq36adj: option '--re' is ambiguous; possibilities: '--read' '--restore' '--retries'\n"},
      {"after --, a word is PCTYPE",
       {"--link=sim", "--dump", "--", "-h"},
       {},
       2,
       "",
       "fq36adj: the PC type is 1 (NEC PC-9801), 2 (IBM PC, COM1) or 3 (IBM PC, COM2), not '-h'\n"},
      {"a batch run without a link", {"--dump", "2"}, {}, 2, "", NO_LINK},
      {"the simulated monitor named by its state",
       {"--sim-state=s.json", "--dump", "2"},
       {},
       0,
       DUMP_HEAD,
       ""},
      {"a comparison needs no link",
       {"--diff=a.img,b.img"},
       {},
       2,
       "",
       "fq36adj: --diff=a.img,b.img: cannot read a.img: No such file or directory; nothing was "
       "compared\n"},
      {"the user's file names the link",
       {"--dump", "2"},
       {{user_config, "link = sim\n"}},
       0,
       DUMP_HEAD,
       ""},
      {"XDG_CONFIG_HOME's file",
       {"--dump", "2"},
       {{"$XDG/fq36adj/config", "# the bench's monitor\n\n  link=sim  \n"}},
       0,
       DUMP_HEAD,
       ""},
      {"--config's file and its PC type",
       {"--config=bench.conf", "--dump"},
       {{"bench.conf", "link = sim\npc-type = 2\n"}},
       0,
       DUMP_HEAD,
       ""},
      {"--no-config",
       {"--no-config", "--dump", "2"},
       {{user_config, "link = sim\n"}},
       2,
       "",
       NO_LINK},
      {"--config names the only file",
       {"--config=none.conf", "--dump", "2"},
       {{user_config, "link = sim\n"}},
       2,
       "",
       "none.conf: No such file or directory\n"},
      {"the command line over the file",
       {"--link=sim", "--dump", "2"},
       {{user_config, "link = tty\ndevice = /nonexistent/ttyQ9\n"}},
       0,
       DUMP_HEAD,
       ""},
      {"an unknown key",
       {"--dump", "2"},
       {{user_config, "link = sim\nspeed = 9600\n"}},
       2,
       "",
       UNKNOWN_KEY},
      {"a bad value",
       {"--config=bench.conf", "--dump", "2"},
       {{"bench.conf", "link = sim\n\ntimeout = 0\n"}},
       2,
       "",
       "fq36adj: bench.conf:3: --timeout takes milliseconds from 1 to 60000\n"},
      {"a line without =",
       {"--config=bench.conf", "--dump", "2"},
       {{"bench.conf", "link sim\n"}},
       2,
       "",
       "fq36adj: bench.conf:1: not a 'key = value' line\n"},
  };
  // $XDG/ stands for a folder that XDG_CONFIG_HOME names; other files go
  // into the run's folder, which is its home.
  const TempDirectory xdg;
  for (const Case& c : cases) {
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.link_named = false;
    options.args = c.args;
    options.env["XDG_CONFIG_HOME"] = "";
    for (const auto& [name, text] : c.files) {
      if (!name.starts_with("$XDG/")) continue;
      options.env["XDG_CONFIG_HOME"] = xdg.path();
      write_under(xdg.path(), name.substr(5), text);
    }
    options.prepare = [&](const std::string& directory) {
      for (const auto& [name, text] : c.files) {
        if (!name.starts_with("$XDG/")) write_under(directory, name, text);
      }
    };
    const BinaryRun got = run_binary(options);
    EXPECT_EQ(got.exit_status, c.status) << c.what << "\n" << got.errors;
    EXPECT_TRUE(got.screen.starts_with(c.out_starts)) << c.what << "\n" << got.screen;
    // The error's line, without the pointer to --help a usage error adds.
    const std::string error = got.errors.substr(0, got.errors.find("Try 'fq36adj --help'"));
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.what;
    } else {
      EXPECT_TRUE(error.starts_with("fq36adj: ") && error.ends_with(c.error) &&
                  occurrences(error, "\n") == 1)
          << c.what << "\n"
          << got.errors;
    }
  }
}

// --help's keys part in the locale's character set, as the screens draw
// them: the arrows themselves in UTF-8, ASCII stand-ins in the C locale.
TEST(CommandLineHabits, HelpFollowsTheLocalesCharacterSet) {
  const struct {
    const char* locale;
    const char* arrows;
  } cases[] = {{"C", " ^v item "}, {"C.UTF-8", " \u2191\u2193 item "}, {"POSIX", " ^v item "}};
  for (const auto& c : cases) {
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.args = {"--help"};
    options.env = {{"LC_ALL", c.locale}};
    const BinaryRun got = run_binary(options);
    EXPECT_EQ(got.exit_status, 0) << c.locale;
    EXPECT_TRUE(contains(got.screen, c.arrows)) << c.locale << "\n" << got.screen;
    const bool ascii = std::all_of(got.screen.begin(), got.screen.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    EXPECT_EQ(ascii, std::string_view(c.locale) != "C.UTF-8") << c.locale;
  }
}

}  // namespace
