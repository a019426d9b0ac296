// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Reads back everything written so far. The flush and rewind are required between writing and
// reading on one stream, and they leave the position at the end again.
std::string drawn(std::FILE* stream) {
  std::fflush(stream);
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
  // Only after the inner block: the destructor writes the closing line end, and it does so only
  // while the stream is still set.
  batch_progress_to(nullptr);
  const std::string text = drawn(stream);
  std::fclose(stream);
  EXPECT_EQ(text.rfind("\rsave      [................................]   0%  0:", 0), 0u) << text;
  EXPECT_NE(text.find("\rsave      [################................]  50%  0:"),
            std::string::npos);
  const size_t last = text.rfind('\r');
  ASSERT_NE(last, std::string::npos);
  // The 54 characters stop just after the colon, leaving out the seconds, which depend on how fast
  // the test runs.
  EXPECT_EQ(text.substr(last, 54), "\rsave      [################################] 100%  0:");
  EXPECT_EQ(text.back(), '\n');
  // One redraw per percent (and per second of the clock), not one per byte.
  size_t redraws = 0;
  for (char c : text) redraws += c == '\r';
  // Percentages 0 to 100 make at least 101 redraws; the upper bound leaves room for extra ones
  // when the second changes.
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
