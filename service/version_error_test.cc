// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/version_error.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"
#include "tests/support/text.h"

namespace {

// The tests set the simulated monitor's identification word and compare the page drawn from it,
// down to the key prompt. One table of words and pages serves both the direct calls and the runs
// through the service menu. Two further cases cover a read that was given up and input that ends
// at the key wait.
const std::string KEY_PROMPT = "\x1b[5;46mHit any key\x1b[m > ";
using term_key::DOWN;

// The low byte is ten times the version and the high byte holds the flags: 0x811C gives 0x1C = 28,
// shown as 2.8, and 0x81, which sets the first and the last flag. The key prompt is not part of
// shown; the tests append it.
struct Case {
  uint16_t id_word;
  const char* shown;
};

// An identification word and the page it gives, flags in bit order.
const Case FLAG_CASES[] = {
    {0x001C, "ID DATA = 1ch      Version No. 2.8\nerr code = 0h\n\n"},
    {0x811C,
     "ID DATA = 811ch      Version No. 2.8\nerr code = 81h\n\n"
     "   fh out of range (under)\n"
     "   No V.Flyback pulse\n"},
    {0x7E00,
     "ID DATA = 7e00h      Version No. 0.0\nerr code = 7eh\n\n"
     "   fh out of range ( over)\n"
     "   fv out of range (under)\n"
     "   fv out of range ( over)\n"
     "   fv is very high frequency\n"
     "   No H.Flyback pulse\n"
     "   Power on EEPROM check error\n"},
    {0x00FF, "ID DATA = ffh      Version No. 25.5\nerr code = 0h\n\n"},
};

// A single space answers the key wait, so the returned screen is the whole page and ends with the
// prompt.
std::string shown_for(uint16_t id_word) {
  SimState state = sim_factory_default();
  state.id_word = id_word;
  ScreenSession session(state);
  EXPECT_TRUE(session.run(" ", version_error_show));
  return session.screen();
}

TEST(VersionErrorShow, FlagsInBitOrder) {
  for (const auto& c : FLAG_CASES) {
    EXPECT_EQ(shown_for(c.id_word), c.shown + KEY_PROMPT) << c.id_word;
  }
}

// A given-up read leaves ffff in the word, so the page shows 255 / 10 = 25.5 as the version and
// all eight messages. The page is searched for within the screen rather than compared with all of
// it.
TEST(VersionErrorShow, GivenUpReadShowsEveryFlag) {
  SimState state = sim_factory_default();
  state.faults.fail_on = {{0x56, 0, 10}};
  ScreenSession session(state);
  EXPECT_TRUE(session.run("c ", version_error_show));  // give up, then the key
  const std::string& screen = session.screen();
  EXPECT_NE(screen.find("ID DATA = ffffh      Version No. 25.5\nerr code = ffh\n\n"
                        "   fh out of range (under)\n"
                        "   fh out of range ( over)\n"
                        "   fv out of range (under)\n"
                        "   fv out of range ( over)\n"
                        "   fv is very high frequency\n"
                        "   No H.Flyback pulse\n"
                        "   Power on EEPROM check error\n"
                        "   No V.Flyback pulse\n" +
                        KEY_PROMPT),
            std::string::npos);
}

TEST(VersionErrorShow, EndOfInputAtTheKeyWaitEndsQuietly) {
  ScreenSession session;
  EXPECT_FALSE(session.run("", version_error_show));
}

// The first two table rows are enough here: one without flags and one with two.
TEST(VersionErrorBinary, ServiceMenuEntry9) {
  // Two rows through the binary show the wiring; the rest is the page above.
  for (const auto& c : std::span(FLAG_CASES).first(2)) {
    BinaryOptions options;
    options.args = {"2"};
    options.state = {{"id_word", c.id_word}};
    options.input = repeat(DOWN, 7) + "\r" + "x" + "e";  // entry 9, any key, leave
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    // The clear must come right before the page. It is the menu's part, since the pages compared
    // in the direct calls hold no clear.
    EXPECT_NE(run.screen.find(std::string("\x1b[2J") + c.shown + KEY_PROMPT), std::string::npos)
        << c.id_word;
    // Version and flags must come from one reading of the word, not from two that could differ.
    EXPECT_EQ(trace_lines(run.trace, "R 56 00").size(), 1u);
  }
}

}  // namespace
