// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/progress.h"

#include "terminal/console.h"

namespace {
// While this is null nothing is drawn: the constructor, update and the destructor each test it
// before they write.
std::FILE* progress_stream = nullptr;
}  // namespace

void batch_progress_to(std::FILE* stream) { progress_stream = stream; }

// A total of zero or less counts as 1, because draw divides by it.
BatchProgress::BatchProgress(const char* what, int total)
    : what_(what), total_(total > 0 ? total : 1), start_(std::chrono::steady_clock::now()) {
  if (progress_stream) draw(0);
}

BatchProgress::~BatchProgress() {
  if (!progress_stream || console_pending_signal()) return;
  std::fputc('\n', progress_stream);
  std::fflush(progress_stream);
}

void BatchProgress::update(int done) {
  if (progress_stream) draw(done);
}

void BatchProgress::draw(int done) {
  // Ending: a terminal that stopped taking output must not hold the end off.
  if (console_pending_signal()) return;
  constexpr int BAR_WIDTH = 32;
  // The product is a long long, so a large done cannot overflow int before the division, which
  // rounds down: 1 of 3 gives 33.
  const int percent = static_cast<int>(100LL * done / total_);
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
          .count();
  // Redrawn only when something visible changes: one write per percent.
  if (percent == shown_percent_ && seconds == shown_seconds_) return;
  // Both fields start at -1, which lets the constructor's draw(0) past the test above.
  shown_percent_ = percent;
  shown_seconds_ = seconds;
  char bar[BAR_WIDTH + 1];
  // Rounded down as well: 448 of 896 fills 16 of the 32 cells.
  const int filled = static_cast<int>(static_cast<int64_t>(BAR_WIDTH) * done / total_);
  for (int i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
  bar[BAR_WIDTH] = '\0';
  std::fprintf(progress_stream, "\r%-9s [%s] %3d%%  %lld:%02lld", what_, bar, percent,
               static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
  std::fflush(progress_stream);
}
