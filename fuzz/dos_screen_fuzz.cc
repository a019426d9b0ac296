// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary console bytes, in pieces of arbitrary sizes, to the DOS
// screen model and draws each state with the terminal renderer; and feeds
// the same bytes as keys to the line editor. The cursor must stay on the
// screen, a second draw of the same state must send nothing, and an answer
// must stay printable and within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/dos_screen.h"
#include "terminal/line_editor.h"
#include "terminal/terminal_renderer.h"

namespace {

TerminalCapabilities xterm() {
  TerminalCapabilities caps;
  std::string why;
  if (!terminal_capabilities_load("xterm", -1, caps, why)) std::abort();
  return caps;
}

Frame frame_of(DosScreen& screen) {
  Frame frame;
  for (int r = 0; r < DOS_ROWS; ++r) frame.rows.push_back(screen.row(r));
  frame.cursor_row = screen.cursor_row();
  frame.cursor_column = screen.cursor_column();
  frame.cursor_visible = screen.cursor_visible();
  frame.bells = screen.take_bells();
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TerminalCapabilities caps = xterm();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DosScreen screen;
  TerminalRenderer renderer(caps);
  for (size_t at = 0; at < bytes.size();) {
    const size_t piece = 1 + static_cast<uint8_t>(bytes[at]) % 7;
    screen.feed(bytes.substr(at, piece));
    at += piece;
    if (screen.cursor_row() < 0 || screen.cursor_row() >= DOS_ROWS || screen.cursor_column() < 0 ||
        screen.cursor_column() >= DOS_COLUMNS) {
      std::abort();
    }
    renderer.draw(frame_of(screen));
    if (!renderer.draw(frame_of(screen)).empty()) std::abort();
  }

  LineEditor editor(15, nullptr);
  for (size_t i = 0; i < size; ++i) {
    const bool extended = data[i] == 0 && i + 1 < size;
    editor.key(extended ? data[++i] : data[i], extended);
    const std::string& text = editor.text();
    if (text.size() > 15 || editor.cursor() > text.size()) std::abort();
    // Typed text is UTF-8 as the terminal sent it: any byte but a control code.
    for (const unsigned char c : text) {
      if (c < 0x20 || c == 0x7F) std::abort();
    }
  }
  return 0;
}
