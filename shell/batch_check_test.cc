// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/batch_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/options.h"

namespace {

// The cases go through command_line_read, so the options must also parse and the refusal must
// reach the caller.
TEST(BatchCheck, CombinationsThatCannotBe) {
  struct Case {
    std::vector<std::string_view> args;
    const char* says;  // nullptr: fine
  };
  // The last case spells one file in two ways; its names match after normalising, whether or not
  // the file exists.
  const Case cases[] = {
      {{}, nullptr},
      {{"--load=a", "--all", "--backup=b", "2"}, nullptr},
      {{"--quiet"},
       "--quiet needs a batch operation (--save, --load, --verify, --dump, --read, --write, "
       "--edid-show, --edid-set, --info or --diff)"},
      {{"--dump", "--json", "2"}, "--json applies to --info only"},
      {{"--dump", "--backup=b", "2"}, "--backup applies to --load only"},
      {{"--dump", "--pc-type=2", "2"}, nullptr},
      {{"--dump", "--pc-type=2", "1"}, "--pc-type=2 and PCTYPE 1 disagree"},
      {{"--dump", "2", "--probe"}, "--probe cannot be combined with batch operations"},
      {{"--dump", "2", "--full-menu"}, "--full-menu is for the menus"},
      {{"--load=dir/../a.img", "--backup=a.img", "2"}, "--backup=a.img would overwrite"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    const bool fine = command_line_read(c.args, line, error);
    if (!c.says) {
      EXPECT_TRUE(fine);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_FALSE(fine);
      // Searching backwards from position 0 can match only at the start, so says is a prefix: the
      // --full-menu case leaves out the advice about --all that follows in the message.
      EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
  }
}

}  // namespace
