// SPDX-License-Identifier: GPL-2.0-or-later
// Frames: the DOS screen model with the status row, the key line and the F1 panel, drawn as
// differences.
#include "terminal/terminal_console_impl.h"

namespace terminal_console_impl {

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // The program is ending: a signal broke the wait on a terminal that
    // does not take output, and the rest is given up after a short bound.
    if (console_pending_signal()) {
      if (!output_stalled &&
          !platform_write_within(fd, bytes.data() + done, bytes.size() - done, ENDING_WRITE_MS)) {
        output_stalled = 1;
      }
      return;
    }
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, -1);
      continue;
    }
    return;
  }
}

size_t text_columns(std::string_view text) {
  size_t n = 0;
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

void put_text(DosRow& row, int column, std::string_view text, const Cell& look) {
  for (size_t i = 0; i < text.size() && column < DOS_COLUMNS;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    char32_t c = lead;
    size_t length = 1;
    if (lead >= 0xF0) {
      c = lead & 0x07, length = 4;
    } else if (lead >= 0xE0) {
      c = lead & 0x0F, length = 3;
    } else if (lead >= 0xC0) {
      c = lead & 0x1F, length = 2;
    }
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (c < 0x20) c = U' ';
    row[column++] = Cell{c, look.attr, look.fg, look.bg};
  }
}

void TerminalConsole::flush() {
  if (!screen_) {
    if (out_.empty()) return;
    write_all(out_fd_, out_);
    out_.clear();
    return;
  }
  // A flush on the way out must not take the screen over again.
  if (given_back_) return;
  take_events();
  std::string out;
  if (!hooks.entered && hooks.out_fd == out_fd_) {
    out = renderer_->enter();
    renderer_->invalidate();
    notice_shown_ = false;
    hooks.entered = 1;
  }
  if (too_small_) {
    if (!notice_shown_) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "fq36adj needs a terminal of 80x25 or more (this one is %dx%d): enlarge it\n"
                    "or press Ctrl-C to leave the program",
                    columns_, rows_);
      out += renderer_->notice(text);
      notice_shown_ = true;
    }
  } else {
    // Printed as plain text, a screen's keys stand as a line before it, once
    // each time they change (a wait's keys, the screen's again).
    if (plain() && terminal_ && help_ != keys_printed_) {
      keys_printed_ = help_;
      if (help_ && !help_->keys.empty()) {
        DosRow row{};
        put_text(row, 0, "keys: " + std::string(help_->keys), Cell{});
        out += renderer_->end_line() + renderer_->text_line(row);
      }
    }
    out += renderer_->draw(compose());
  }
  if (out.empty()) return;
  ++draws_since_wait_;
  write_all(out_fd_, out);
}

void TerminalConsole::print_note(std::string_view text) {
  if (given_back_) return;
  flush();
  DosRow row{};
  put_text(row, 0, "-- " + std::string(text), Cell{});
  write_all(out_fd_, renderer_->end_line() + renderer_->text_line(row));
}

void TerminalConsole::wipe_side_rows() {
  if (!interactive_ || given_back_ || !hooks.entered || hooks.out_fd != out_fd_) return;
  if (renderer_->alternate_screen() || too_small_) return;
  status_.clear();
  status_over_ = false;
  help_ = nullptr;
  help_open_ = false;
  write_all(out_fd_, renderer_->draw(compose()));
}

Frame TerminalConsole::compose() {
  Frame frame;
  const int rows = interactive_ ? std::min(rows_, DOS_ROWS + 2) : DOS_ROWS;
  frame.rows.assign(static_cast<size_t>(std::max(rows, DOS_ROWS)), DosRow{});
  for (int r = 0; r < DOS_ROWS; ++r) frame.rows[r] = model_.row(r);
  frame.cursor_row = model_.cursor_row();
  frame.cursor_column = model_.cursor_column();
  // A typed answer always shows where it is typed.
  frame.cursor_visible = (model_.cursor_visible() && draws_since_wait_ == 0) || editing_;
  frame.bells = model_.take_bells();
  if (!interactive_) return frame;
  Cell bar{};
  bar.attr = ATTR_REVERSE;
  if (!status_.empty() && rows_ > STATUS_ROW) {
    put_text(frame.rows[STATUS_ROW], 0, status_, bar);
  } else if (status_over_) {
    frame.rows[DOS_ROWS - 1].fill(bar);
    put_text(frame.rows[DOS_ROWS - 1], 0, status_, bar);
  }
  if (help_ && !help_->keys.empty() && rows_ > KEY_LINE_ROW) {
    put_text(frame.rows[KEY_LINE_ROW], 0, help_->keys, Cell{});
    // Where the panel has something to tell, the line says how to open it.
    if (!help_->text.empty()) {
      put_text(frame.rows[KEY_LINE_ROW], static_cast<int>(text_columns(help_->keys)), F1_HINT,
               Cell{});
    }
  }
  if (help_open_) draw_help(frame);
  return frame;
}

// The F1 panel: the screen's help text in a box in the middle of the DOS
// screen, the key line at its foot.
void TerminalConsole::draw_help(Frame& frame) {
  std::vector<std::string_view> lines;
  std::string_view text = help_->text;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (!help_->keys.empty()) {
    if (!lines.empty()) lines.push_back({});
    lines.push_back(help_->keys);
  }
  lines.push_back({});
  lines.push_back("(any key: back to the screen)");
  const int inner = DOS_COLUMNS - 6;
  const int height = std::min<int>(static_cast<int>(lines.size()), DOS_ROWS - 2);
  const int top = (DOS_ROWS - height - 2) / 2;
  const int left = 2;
  const Cell plain{};
  auto border = [&](int row, const char* corner_left, const char* corner_right) {
    std::string line = corner_left;
    for (int i = 0; i < inner + 2; ++i) line += "\u2500";
    put_text(frame.rows[row], left, line + corner_right, plain);
  };
  border(top, "\u250C", "\u2510");
  for (int i = 0; i < height; ++i) {
    DosRow& row = frame.rows[top + 1 + i];
    for (int c = left; c < left + inner + 4; ++c) row[c] = plain;
    put_text(row, left, "\u2502", plain);
    put_text(row, left + 2, lines[i].substr(0, inner), plain);
    put_text(row, left + inner + 3, "\u2502", plain);
  }
  border(top + height + 1, "\u2514", "\u2518");
  frame.cursor_visible = false;
}

}  // namespace terminal_console_impl
