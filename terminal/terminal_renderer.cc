// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

// libtinfo's lookups, declared here: its header's capability macros (lines,
// columns, clear_screen, ...) would take over ordinary names.
extern "C" {
int setupterm(const char* term, int fd, int* error);
char* tigetstr(const char* name);
int tigetnum(const char* name);
int tigetflag(const char* name);
char* tiparm(const char* pattern, ...);
struct term;
term* set_curterm(term* terminal);
int del_curterm(term* terminal);
}

namespace {

// terminfo gives delays as "$<5>" inside a sequence; terminals of today
// need none, and the bytes would otherwise be sent as text.
std::string without_padding(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

std::string string_capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return without_padding(value);
}

std::string formatted(const std::string& pattern, int a, int b = 0) {
  if (pattern.empty()) return {};
  const char* text = tiparm(pattern.c_str(), a, b);
  return text ? without_padding(text) : std::string();
}

// What a character that the terminal's character set lacks is shown as.
char ascii_for(char32_t c) {
  switch (c) {
    case U'\u2191':
      return '^';
    case U'\u2193':
      return 'v';
    case U'\u2190':
      return '<';
    case U'\u2192':
      return '>';
    case U'\u2500':
      return '-';
    case U'\u2502':
      return '|';
    case U'\u250C':
    case U'\u2510':
    case U'\u2514':
    case U'\u2518':
      return '+';
    default:
      return '?';
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

const Cell BLANK{};

// A character as the terminal can take it.
void append_character(std::string& out, char32_t c, bool utf8) {
  if (c >= 0x20 && c < 0x7F) {
    out.push_back(static_cast<char>(c));
  } else if (c >= 0xA0 && utf8) {
    append_utf8(out, c);
  } else {
    out.push_back(ascii_for(c));
  }
}

}  // namespace

bool terminal_capabilities_load(const char* term, int fd, TerminalCapabilities& caps,
                                std::string& why) {
  int error = 0;
  // The entry setupterm reads becomes libtinfo's current one; it is dropped
  // once its capabilities are copied out, the one before put back.
  struct term* const before = set_curterm(nullptr);
  set_curterm(before);
  if (setupterm(term, fd, &error) != 0) {
    const char* name = term ? term : std::getenv("TERM");
    why = name && *name
              ? "the terminal type '" + std::string(name) + "' is not in the terminfo database"
              : "TERM is not set";
    return false;
  }
  caps.clear = string_capability("clear");
  caps.cup = string_capability("cup");
  caps.cr = string_capability("cr");
  caps.cud1 = string_capability("cud1");
  caps.civis = string_capability("civis");
  caps.cnorm = string_capability("cnorm");
  caps.sgr0 = string_capability("sgr0");
  caps.bold = string_capability("bold");
  caps.rev = string_capability("rev");
  caps.smso = string_capability("smso");
  caps.smul = string_capability("smul");
  caps.blink = string_capability("blink");
  caps.invis = string_capability("invis");
  caps.setaf = string_capability("setaf");
  caps.setab = string_capability("setab");
  caps.smcup = string_capability("smcup");
  caps.rmcup = string_capability("rmcup");
  caps.bel = string_capability("bel");
  caps.colors = std::max(0, tigetnum("colors"));
  caps.auto_margin = tigetflag("am") > 0;
  caps.wrap_deferred = tigetflag("xenl") > 0;
  caps.utf8 = locale_charset_utf8();
  del_curterm(set_curterm(before));
  return true;
}

std::string text_for_charset(std::string_view utf8_text, bool utf8) {
  if (utf8) return std::string(utf8_text);
  std::string out;
  for (size_t i = 0; i < utf8_text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8_text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t code = c & (0x3F >> extra);
    for (; extra > 0 && i + 1 < utf8_text.size(); --extra) {
      code = code << 6 | (static_cast<unsigned char>(utf8_text[++i]) & 0x3F);
    }
    append_character(out, code, false);
  }
  return out;
}

TerminalRenderer::TerminalRenderer(TerminalCapabilities caps) : caps_(std::move(caps)) {
  addressable_ = !caps_.clear.empty() && !caps_.cup.empty();
  // Without a way back to normal, no attribute may be switched on.
  if (caps_.sgr0.empty()) return;
  auto first = [](std::initializer_list<const std::string*> choices) {
    for (const std::string* s : choices) {
      if (!s->empty()) return *s;
    }
    return std::string();
  };
  attribute_on_[0] = caps_.bold;
  attribute_on_[1] = first({&caps_.smul, &caps_.bold, &caps_.rev});
  // A terminal without blink shows the highlight bold, or as it can.
  attribute_on_[2] = first({&caps_.blink, &caps_.bold, &caps_.smul, &caps_.rev});
  attribute_on_[3] = first({&caps_.rev, &caps_.smso, &caps_.bold});
  attribute_on_[4] = caps_.invis;
}

void TerminalRenderer::resize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  known_ = false;
}

std::string TerminalRenderer::leave() const {
  if (!addressable_) return caps_.sgr0;
  std::string out = caps_.sgr0 + caps_.cnorm;
  if (!caps_.rmcup.empty()) return out + caps_.rmcup;
  // No alternate screen: the shell goes on below what was drawn.
  out += formatted(caps_.cup, std::max(0, rows_ - 1), 0);
  return out + "\r\n";
}

bool TerminalRenderer::writable(int row, int column) const {
  if (row >= rows_ || column >= columns_) return false;
  // Where writing the last cell would scroll the whole screen, it stays blank.
  return !(row == rows_ - 1 && column == columns_ - 1 && caps_.auto_margin && !caps_.wrap_deferred);
}

void TerminalRenderer::move_to(std::string& out, int row, int column) {
  if (row == row_ && column == column_) return;
  std::string best = formatted(caps_.cup, row, column);
  if (row_ >= 0 && column_ >= 0) {
    std::string other;
    if (row == row_ && column == 0 && !caps_.cr.empty()) {
      other = caps_.cr;
    } else if (row == row_ + 1 && column == 0 && !caps_.cr.empty() && !caps_.cud1.empty()) {
      other = caps_.cr + caps_.cud1;
    } else if (row == row_ && column > column_ && look_known_ &&
               static_cast<size_t>(column - column_) < best.size()) {
      // A short step right: the cells between are written again as they stand.
      bool same = true;
      for (int c = column_; c < column && same; ++c) {
        const Cell& cell = shown_[row][c];
        same = Look{cell.attr, cell.fg, cell.bg} == look_ && cell.ch < 0x80;
      }
      if (same) {
        for (int c = column_; c < column; ++c)
          other.push_back(static_cast<char>(shown_[row][c].ch));
      }
    }
    if (!other.empty() && other.size() < best.size()) best = other;
  }
  out += best;
  row_ = row;
  column_ = column;
}

void TerminalRenderer::set_look(std::string& out, const Look& look) {
  if (look_known_ && look == look_) return;
  const bool colours = caps_.colors >= 8 && !caps_.setaf.empty() && !caps_.setab.empty();
  const bool adding = look_known_ && (look.attr & look_.attr) == look_.attr &&
                      (look.fg == look_.fg || look.fg != 0) &&
                      (look.bg == look_.bg || look.bg != 0);
  Look from = look_;
  if (!adding) {
    out += caps_.sgr0;
    from = Look{};
  }
  for (int bit = 0; bit < 5; ++bit) {
    if ((look.attr & (1 << bit)) && !(from.attr & (1 << bit))) out += attribute_on_[bit];
  }
  if (colours && look.fg != from.fg && look.fg != 0) out += formatted(caps_.setaf, look.fg - 1);
  if (colours && look.bg != from.bg && look.bg != 0) out += formatted(caps_.setab, look.bg - 1);
  look_ = look;
  look_known_ = true;
}

void TerminalRenderer::put_cell(std::string& out, const Cell& cell) {
  append_character(out, cell.ch, caps_.utf8);
  if (++column_ >= columns_) row_ = column_ = -1;  // the terminal's own wrap: not relied on
}

std::string TerminalRenderer::draw(const Frame& frame) {
  if (!addressable_) return draw_plain(frame);
  std::string out;
  if (!frame.cursor_visible && cursor_shown_ != 0 && !caps_.civis.empty()) {
    out += caps_.civis;
    cursor_shown_ = 0;
  }
  if (!known_) {
    out += caps_.sgr0;
    out += caps_.clear;
    look_ = Look{};
    look_known_ = true;
    shown_.assign(shown_.size(), DosRow{});
    row_ = column_ = 0;
    known_ = true;
  }
  if (shown_.size() < frame.rows.size()) shown_.resize(frame.rows.size());
  for (int r = 0; r < static_cast<int>(shown_.size()); ++r) {
    const bool in_frame = r < static_cast<int>(frame.rows.size());
    for (int c = 0; c < DOS_COLUMNS; ++c) {
      const Cell& want = in_frame ? frame.rows[r][c] : BLANK;
      Cell& have = shown_[r][c];
      if (want == have || !writable(r, c)) continue;
      move_to(out, r, c);
      set_look(out, Look{want.attr, want.fg, want.bg});
      put_cell(out, want);
      have = want;
    }
  }
  if (frame.bells > 0) out += caps_.bel.empty() ? std::string("\a") : caps_.bel;
  const bool on_screen = frame.cursor_row < rows_ && frame.cursor_column < columns_;
  if ((frame.cursor_visible || caps_.civis.empty()) && on_screen) {
    move_to(out, frame.cursor_row, frame.cursor_column);
  }
  if (frame.cursor_visible && cursor_shown_ != 1) {
    out += caps_.cnorm;
    cursor_shown_ = 1;
  }
  return out;
}

std::string TerminalRenderer::notice(std::string_view text) {
  std::string out = caps_.sgr0 + caps_.cnorm + caps_.clear;
  for (int row = 0; row < rows_ && !text.empty(); ++row) {
    const size_t end = text.find('\n');
    if (row > 0) out += "\r\n";
    out.append(text.substr(0, std::min(end, static_cast<size_t>(std::max(0, columns_ - 1)))));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  known_ = false;
  look_known_ = false;
  row_ = column_ = -1;
  cursor_shown_ = 1;
  return out;
}

std::string TerminalRenderer::text_line(const DosRow& row) const {
  std::string line;
  for (const Cell& cell : row) append_character(line, cell.ch, caps_.utf8);
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\r\n";
}

// The screen's text, whole, each time it has changed: for a terminal that
// cannot place its cursor.
std::string TerminalRenderer::draw_plain(const Frame& frame) {
  std::string out;
  if (!known_ || shown_ != frame.rows) {
    // A line left open for the answer's echo is ended first.
    if (line_open_) out += "\r\n";
    line_open_ = false;
    int last = static_cast<int>(frame.rows.size()) - 1;
    auto blank = [](const DosRow& row) {
      return std::all_of(row.begin(), row.end(), [](const Cell& c) { return c.ch == U' '; });
    };
    while (last >= 0 && blank(frame.rows[last])) --last;
    for (int r = 0; r <= last; ++r) {
      std::string line;
      // Without attributes a highlighted run (a menu's bar) is shown between
      // '>' and '<' where blanks stand around it.
      const DosRow& row = frame.rows[r];
      auto marked = [](const Cell& cell) {
        return (cell.attr & (ATTR_REVERSE | ATTR_BLINK | ATTR_UNDERLINE)) != 0;
      };
      // A run is closed only where it was opened: one that begins with its
      // text ("Hit any key") keeps the blank after it.
      bool open = false;
      for (int c = 0; c < DOS_COLUMNS; ++c) {
        const bool opens = marked(row[c]) && (c == 0 || !marked(row[c - 1])) && row[c].ch == U' ';
        const bool closes = c > 0 && !marked(row[c]) && marked(row[c - 1]) && open;
        if (!marked(row[c])) open = false;
        if (opens) open = true;
        if (row[c].ch == U' ' && (opens || closes)) {
          line.push_back(opens ? '>' : '<');
        } else {
          append_character(line, row[c].ch, caps_.utf8);
        }
      }
      line.erase(line.find_last_not_of(' ') + 1);
      // The cursor on the last row (a question, "Hit any key"): the text ends
      // where it stands, so what the terminal echoes follows on that line.
      if (r == last && frame.cursor_row == r &&
          line.size() <= static_cast<size_t>(frame.cursor_column)) {
        line.resize(static_cast<size_t>(frame.cursor_column), ' ');
        out += line;
        line_open_ = true;
      } else {
        out += line + "\r\n";
      }
    }
    shown_ = frame.rows;
    known_ = true;
  }
  if (frame.bells > 0) out += caps_.bel.empty() ? std::string("\a") : caps_.bel;
  return out;
}
