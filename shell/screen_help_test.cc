// SPDX-License-Identifier: GPL-2.0-or-later
// Every screen's help fits where the terminal draws it: the key line in one
// row beside the DOS screen, the F1 panel's lines inside its 74 columns.
#include "shell/screen_help.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Display columns of UTF-8 text: every character one column (arrows included).
size_t columns(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(ScreenHelp, EveryScreenHasAKeyLineAndATextThatFit) {
  for (int i = 0; i <= static_cast<int>(HelpScreen::ddc_edid); ++i) {
    const ScreenHelp& help = screen_help(static_cast<HelpScreen>(i));
    EXPECT_FALSE(help.keys.empty()) << i;
    EXPECT_FALSE(help.text.empty()) << i;
    EXPECT_LE(columns(help.keys), 74u) << help.keys;
    std::string_view text = help.text;
    for (size_t end; !text.empty(); text.remove_prefix(end == text.npos ? text.size() : end + 1)) {
      end = text.find('\n');
      EXPECT_LE(columns(text.substr(0, end)), 74u) << text.substr(0, end);
    }
  }
}

// A terminal follows each key line with "  F1 help": both share one 80-column row.
TEST(ScreenHelp, EveryKeyLineLeavesRoomForF1) {
  for (int i = 0; i <= static_cast<int>(HelpScreen::key_wait); ++i) {
    const ScreenHelp& help = screen_help(static_cast<HelpScreen>(i));
    EXPECT_FALSE(help.text.empty()) << help.keys << ": F1 would open nothing";
    EXPECT_LE(columns(help.keys) + columns("  F1 help"), 80u) << help.keys;
  }
}

// --help's keys part reads on an 80-column terminal, each name apart from its keys.
TEST(ScreenHelp, TheKeysPartOfHelpFitsEightyColumns) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  screen_help_usage(out);
  std::fclose(out);
  std::string_view all(text, size);
  for (size_t end; !all.empty(); all.remove_prefix(end == all.npos ? all.size() : end + 1)) {
    end = all.find('\n');
    const std::string_view line = all.substr(0, end);
    EXPECT_LE(columns(line), 79u) << line;
    // The name's column ends in a blank: a long name never runs into its keys.
    if (line.size() > 18 && line[0] == ' ' && line[1] != ' ') {
      EXPECT_EQ(line[18], ' ') << line;
    }
  }
  std::free(text);
}

}  // namespace
