// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/pc_type.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "link/running_link.h"

namespace {

// Runs pc_type_unattended through a table of options, arguments and ADJPC values, setting the real
// environment variable before each call.
TEST(PcTypeUnattended, TheOptionThenTheArgumentThenAdjpc) {
  struct Case {
    std::optional<PcType> option;  // --pc-type
    std::optional<PcType> argument;
    const char* adjpc;
    std::optional<PcType> expected;  // nothing: refused
  };
  using enum PcType;
  constexpr std::optional<PcType> NONE;
  // The first rows give the sources conflicting values, so the result shows which one won.
  const Case cases[] = {
      {pc9801, com2, "DOSV2", pc9801}, {NONE, com2, "PC98", com2},  {NONE, NONE, "PC98", pc9801},
      {NONE, NONE, "DOSV", com1},      {NONE, NONE, "DOSV1", com1}, {NONE, NONE, "DOSV2", com2},
      {NONE, NONE, "pc98", NONE},      {NONE, NONE, "", NONE},      {NONE, NONE, nullptr, NONE},
  };
  for (const Case& c : cases) {
    // nullptr means the variable is unset, which differs from set but empty; both must be refused.
    if (c.adjpc) {
      setenv("ADJPC", c.adjpc, 1);
    } else {
      unsetenv("ADJPC");
    }
    std::string error;
    const auto type = pc_type_unattended(c.option, c.argument, error);
    if (!c.expected) {
      EXPECT_FALSE(type.has_value()) << (c.adjpc ? c.adjpc : "(none)");
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_EQ(type, c.expected) << (c.adjpc ? c.adjpc : "(none)");
    }
  }
  // The environment belongs to the whole process, so the last case's setting must not reach later
  // tests.
  unsetenv("ADJPC");
}

// The settled type is the running link's port profile, one fact: a fresh link
// (each test's, an inner one) speaks COM1 and says so, and the link around
// it keeps its own.
TEST(PcTypeSettled, IsTheRunningLinksProfile) {
  for (PcType type : {PcType::pc9801, PcType::com1, PcType::com2}) {
    SCOPED_TRACE(static_cast<int>(type));
    pc_type_settle(type);
    EXPECT_EQ(pc_type_settled(), type);
    {
      Link inner;
      EXPECT_EQ(pc_type_settled(), PcType::com1);
    }
    EXPECT_EQ(pc_type_settled(), type);
    EXPECT_EQ(link_profile().status_port, port_profile_for(type).status_port);
  }
}

}  // namespace
