// SPDX-License-Identifier: GPL-2.0-or-later
// Each test starts from a world of its own: what one test left pending is
// not there for the next. The two run in this order unless shuffled; either
// way the second must find nothing.
#include <gtest/gtest.h>

#include <csignal>

#include "terminal/console.h"

namespace {

// As a run of the program in this process leaves it (its handlers in), and
// a signal then taken with no console waiting: a hung-up terminal's test
// raises SIGHUP so.
TEST(FreshWorld, ASignalTakenInOneTest) {
  console_signals_install();
  std::raise(SIGUSR2);
  EXPECT_EQ(console_pending_signal(), SIGUSR2);
}

TEST(FreshWorld, IsNotPendingInTheNext) { EXPECT_EQ(console_pending_signal(), 0); }

}  // namespace
