// SPDX-License-Identifier: GPL-2.0-or-later
// Every test starts from a world of its own, whatever ran before it: a fresh
// idle link (its profile, retries, port operations, wall-clock bound, device
// error and log), no console and no signal pending. The link ends with the
// test and takes what the test installed on it along.
#include <gtest/gtest.h>

#include <memory>

#include "link/running_link.h"
#include "terminal/console.h"

namespace {

class FreshWorld : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    console_install(nullptr);
    // A signal an earlier test raised (a hangup seen on input raises SIGHUP
    // where a handler is installed) is not this test's.
    console_signal_note(0);
    link_ = std::make_unique<Link>();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    link_.reset();
    console_install(nullptr);
  }

  std::unique_ptr<Link> link_;
};

// Registered before main runs the tests.
[[maybe_unused]] const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FreshWorld);
  return true;
}();

}  // namespace
