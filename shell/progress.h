// SPDX-License-Identifier: GPL-2.0-or-later
// Progress of a long batch operation on a terminal: a bar with the
// percentage and the time elapsed, redrawn in place, ended with a line end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

// Drawn only while a stream is set (the run sets standard error when it is a
// terminal and --quiet is not given).
void batch_progress_to(std::FILE* stream);
class BatchProgress {
 public:
  BatchProgress(const char* what, int total);
  ~BatchProgress();
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;
  void update(int done);

 private:
  void draw(int done);
  const char* what_;
  int total_;
  int shown_percent_ = -1;
  int64_t shown_seconds_ = -1;
  std::chrono::steady_clock::time_point start_;
};
