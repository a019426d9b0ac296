/*
 * Checks two parts of batch mode that need no monitor: which PC type a run settles on, and what
 * the progress bar draws. The PC type cases call batch_pc_type with the ADJPC environment variable
 * set or removed for each. The bar cases let a bar live and end in an inner scope and read a
 * temporary file back as text. The stream given to batch_progress_to stays in use until the next
 * call, so it is set to null before the file is closed.
 */
#include "shell/batch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(BatchPcType, TheOptionThenTheArgumentThenAdjpc) {
  struct Case {
    std::optional<PcType> option;  // --pc-type
    std::optional<PcType> argument;
    const char* adjpc;
    std::optional<PcType> expected;  // nothing: refused
  };
  using enum PcType;
  constexpr std::optional<PcType> NONE;
  const Case cases[] = {
      {pc9801, com2, "DOSV2", pc9801}, {NONE, com2, "PC98", com2},  {NONE, NONE, "PC98", pc9801},
      {NONE, NONE, "DOSV", com1},      {NONE, NONE, "DOSV1", com1}, {NONE, NONE, "DOSV2", com2},
      {NONE, NONE, "pc98", NONE},      {NONE, NONE, "", NONE},      {NONE, NONE, nullptr, NONE},
  };
  for (const Case& c : cases) {
    // The environment outlives a case, so each one sets or removes the variable itself.
    if (c.adjpc) {
      setenv("ADJPC", c.adjpc, 1);
    } else {
      unsetenv("ADJPC");
    }
    std::string error;
    BatchRequest request;
    request.pc_type = c.option;
    const auto type = batch_pc_type(request, c.argument, error);
    if (!c.expected) {
      EXPECT_FALSE(type.has_value()) << (c.adjpc ? c.adjpc : "(none)");
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_EQ(type, c.expected) << (c.adjpc ? c.adjpc : "(none)");
    }
  }
  unsetenv("ADJPC");
}

std::string drawn(std::FILE* stream) {
  std::fflush(stream);
  // A stream open for both directions needs a repositioning between writing and reading; this also
  // starts the text at its first byte.
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  return text;
}

TEST(BatchProgress, ABarWithPercentageRedrawnInPlaceAndEndedWithALineEnd) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  batch_progress_to(stream);
  {
    BatchProgress progress("save", 896);
    for (int done = 1; done <= 896; ++done) progress.update(done);
  }
  batch_progress_to(nullptr);
  const std::string text = drawn(stream);
  std::fclose(stream);
  EXPECT_EQ(text.rfind("\rsave      [................................]   0%  0:", 0), 0u) << text;
  EXPECT_NE(text.find("\rsave      [################................]  50%  0:"),
            std::string::npos);
  const size_t last = text.rfind('\r');
  ASSERT_NE(last, std::string::npos);
  // The 54 characters end at the colon of the time, as the seconds after it depend on how fast the
  // test runs.
  EXPECT_EQ(text.substr(last, 54), "\rsave      [################################] 100%  0:");
  EXPECT_EQ(text.back(), '\n');
  // One redraw per percent (and per second of the clock), not one per byte.
  size_t redraws = 0;
  for (char c : text) redraws += c == '\r';
  // The values 0% to 100% need 101 redraws; the upper bound leaves room for those of the clock,
  // yet stays far below the 896 updates.
  EXPECT_GE(redraws, 101u);
  EXPECT_LT(redraws, 200u);
}

TEST(BatchProgress, NothingIsDrawnWithoutAStream) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  batch_progress_to(nullptr);
  {
    BatchProgress progress("load", 10);
    progress.update(10);
  }
  EXPECT_EQ(drawn(stream), "");
  std::fclose(stream);
}

}  // namespace
