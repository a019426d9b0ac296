// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/options.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Feeds option texts to option_read and command_line_read, then checks what lands in the
// CommandLine and what a refusal says. The first tests use fixed arguments: accepted ones are
// folded into one BatchRequest, while refused ones each start from a fresh line. The later tests
// walk option_table() instead, so a new row is covered without a new test, provided sample_args
// has a value for it. That helper puts the row's own option first, and the tests rely on that
// position.
BatchRequest parsed(std::initializer_list<const char*> args) {
  CommandLine line;
  for (const char* arg : args) {
    std::string error;
    EXPECT_TRUE(option_read(arg, line, error)) << arg << ": " << error;
  }
  return line.batch;
}

TEST(OptionRead, StoresTheOperationsInTheOrderGiven) {
  const BatchRequest request =
      parsed({"--diff=a.img,b.img", "--read=0x37F", "--write=1a=Ff",
              "--edid-set=year=2007,serial=4294967295", "--save=x y.img", "--dump"});
  // An assertion that ends the test, since the checks below index steps up to 5.
  ASSERT_EQ(request.steps.size(), 6u);
  EXPECT_EQ(request.steps[0].op, BatchOp::diff);
  EXPECT_EQ(request.steps[0].file, "a.img");
  EXPECT_EQ(request.steps[0].other_file, "b.img");
  // Addresses and byte values are read as hexadecimal, with or without 0x and in either letter
  // case: 1a gives 0x1A and Ff gives 255.
  EXPECT_EQ(request.steps[1].address, 0x37F);
  EXPECT_EQ(request.steps[2].address, 0x1A);
  EXPECT_EQ(request.steps[2].value, 0xFF);
  // The EDID fields are decimal instead, and 4294967295 is the largest serial that fits 32 bits.
  EXPECT_EQ(request.steps[3].year, 2007u);
  EXPECT_EQ(request.steps[3].serial, 0xFFFFFFFFu);
  // A field that was not named stays empty, which keeps it apart from one given as 0.
  EXPECT_FALSE(request.steps[3].week.has_value());
  EXPECT_EQ(request.steps[4].file, "x y.img");
  EXPECT_EQ(request.steps[4].option, "--save=x y.img");
  EXPECT_EQ(request.steps[5].op, BatchOp::dump);
  EXPECT_TRUE(request.needs_monitor());
  EXPECT_FALSE(parsed({"--diff=a,b"}).needs_monitor());
}

TEST(OptionRead, ModifiersAndTheirDefaults) {
  // Checked on an untouched request, because the arguments below replace the 2 with 0.
  EXPECT_EQ(BatchRequest{}.retries, 2);
  const BatchRequest request = parsed(
      {"--pc-type=3", "--retries=0", "--all", "--no-verify", "--backup=b", "--json", "--quiet"});
  EXPECT_EQ(request.pc_type, PcType::com2);
  EXPECT_EQ(request.retries, 0);
  EXPECT_TRUE(request.all && request.no_verify && request.json && request.quiet);
  EXPECT_EQ(request.backup, "b");
  // Modifiers alone ask for no work, so a request without an operation is not active.
  EXPECT_FALSE(request.active());
  EXPECT_EQ(request.modifiers.size(), 7u);
}

TEST(OptionRead, RefusesBadValuesAndLeavesOthersAlone) {
  // Many of these sit one step past a limit: 380 follows the accepted 37F, 100 follows ff, and
  // 4294967296 no longer fits 32 bits. An EDID stores its year as a byte counted from 1990, so
  // 2245 is the last one and 2246 is refused.
  for (const char* arg : {"--read",
                          "--read=",
                          "--read=380",
                          "--read=0x",
                          "--read=12345",
                          "--read=g",
                          "--write=1",
                          "--write=1=",
                          "--write=1=100",
                          "--write==1",
                          "--edid-set",
                          "--edid-set=",
                          "--edid-set=week=",
                          "--edid-set=week=-1",
                          "--edid-set=year=2246",
                          "--edid-set=serial=1x",
                          "--edid-set=serial=4294967296",
                          "--edid-set=week=1,",
                          "--edid-set=week=1,week=2",
                          "--edid-set=Week=1",
                          "--diff=a",
                          "--diff=a,",
                          "--diff=,b",
                          "--diff=a,b,c",
                          "--save",
                          "--save=",
                          "--info=json",
                          "--dump=1",
                          "--pc-type=0",
                          "--pc-type=4",
                          "--pc-type",
                          "--retries=1001",
                          "--retries=x",
                          "--all=yes",
                          "--backup="}) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(option_read(arg, line, error)) << arg;
    EXPECT_FALSE(error.empty()) << arg;
    // Comparing the whole line catches half-stored values: week=1,week=2 is good up to its second
    // field, yet must leave no trace of the first.
    EXPECT_EQ(line, CommandLine{}) << arg << ": left as it was";
  }
  // A name's beginning or a longer word is no option.
  for (const char* arg : {"--saved=x", "--dumpall", "--dum", "--save-as=x", "--"}) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(option_read(arg, line, error)) << arg;
    EXPECT_EQ(error, "unrecognised option '" + std::string(arg) + "'");
  }
}

// A value each row takes, and for a modifier the operation it goes with.
std::vector<std::string_view> sample_args(const OptionRow& row) {
  // The views point at string literals, which live as long as the program.
  static const std::map<std::string_view, std::string_view> VALUES = {
      {"--link", "tty"},           {"--device", "ttyQ0"},  {"--timeout", "250"},
      {"--sim-state", "s.json"},   {"--trace", "t.log"},   {"--save", "a.img"},
      {"--vcd", "l.vcd"},          {"--load", "a.img"},    {"--verify", "a.img"},
      {"--read", "37f"},           {"--write", "10=ff"},   {"--edid-set", "week=3"},
      {"--diff", "a.img,b.img"},   {"--pc-type", "3"},     {"--backup", "b.img"},
      {"--retries", "0"},          {"--config", "c.conf"}, {"--journal", "j.db"},
      {"--history", "FQX-0036-1"}, {"--undo", "3"},        {"--restore", "first-seen"},
      {"--extract", "3,a.img"},
  };
  auto arg_of = [&](const OptionRow& r) {
    // A deque's push_back leaves its existing elements where they are, whereas a growing vector
    // would move them and break views of short strings. It is static because the views are used
    // after this function returns.
    static std::deque<std::string> kept;  // the views below point into it
    if (r.arg == OptionArg::none) return std::string_view(r.name);
    const auto value = VALUES.find(r.name);
    EXPECT_NE(value, VALUES.end()) << r.name << " needs a sample value here";
    // The expectation above does not stop the function, so the end iterator must be kept from
    // being dereferenced below.
    if (value == VALUES.end()) return std::string_view(r.name);
    kept.push_back(std::string(r.name) + "=" + std::string(value->second));
    return std::string_view(kept.back());
  };
  std::vector<std::string_view> args = {arg_of(row)};
  if (row.kind == OptionKind::modifier) {
    // A modifier is given an operation to act on, and --dump serves where the row names none.
    args.push_back(row.operation ? arg_of(option_of_operation(*row.operation)) : "--dump");
  }
  return args;
}

TEST(OptionTable, EveryRowIsInTheHelpAndParses) {
  const std::string help = option_help();
  const OptionRow& positional = option_pc_type_argument();
  EXPECT_NE(help.find("\n  " + std::string(positional.name) + " "), std::string::npos);
  for (const OptionRow& row : option_table()) {
    SCOPED_TRACE(std::string(row.name));
    std::string label(row.name);
    if (!row.argument.empty()) label += "=" + std::string(row.argument);
    // The line break and indent before the label and the space after it make this match a whole
    // label, not the start of a longer one.
    const size_t at = help.find("\n  " + label + " ");
    ASSERT_NE(at, std::string::npos);
    // The search starts one past at, which is itself a line break and would be found again.
    const size_t end = help.find('\n', at + 1);
    EXPECT_TRUE(help.substr(at, end - at).ends_with(" " + option_help_line(row)));
    EXPECT_LE(end - at - 1, 79u);

    const std::vector<std::string_view> args = sample_args(row);
    CommandLine line;
    std::string error;
    ASSERT_TRUE(command_line_read(args, line, error)) << error;
    // The row did something: the line differs from its companions' alone.
    CommandLine without;
    // Without its first argument the list is empty for an operation and holds just the companion
    // operation for a modifier. A row that parsed but stored nothing would make both lines equal.
    ASSERT_TRUE(command_line_read(std::span(args).subspan(1), without, error)) << error;
    EXPECT_NE(line, without);
    if (row.kind == OptionKind::operation) {
      ASSERT_EQ(line.batch.steps.size(), 1u);
      EXPECT_EQ(line.batch.steps[0].op, row.operation);
      EXPECT_EQ(line.batch.steps[0].option, args[0]);
    }
  }
}

TEST(OptionTable, AValueExactlyWhereTheRowTakesOne) {
  for (const OptionRow& row : option_table()) {
    const std::string name(row.name);
    CommandLine line;
    std::string error;
    if (row.arg == OptionArg::none) {
      EXPECT_FALSE(option_read(name + "=1", line, error));
      EXPECT_EQ(error, name + " takes no value");
    } else {
      EXPECT_FALSE(option_read(name, line, error));
      EXPECT_EQ(error, name + " needs a value (see --help)");
    }
  }
}

}  // namespace
