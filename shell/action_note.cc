// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/action_note.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "console/screen.h"
#include "terminal/console.h"

namespace {

// Builds the wording of status notes and passes them to the console's status row. Store notes
// combine the number of values with the bytes the link gave up on, and file errors are looked up
// in a short table before the system's own text is used.
struct Reason {
  int error_number;
  const char* text;
};

// The usual ones in a technician's words; the rest as the system says them.
constexpr std::array<Reason, 8> REASONS = {{
    {ENOENT, "no such file"},
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {EISDIR, "that is a folder"},
    {ENOTDIR, "a folder in the name is not a folder"},
    {EROFS, "read-only file system"},
    {ENOSPC, "no space left on the disk"},
    {ENAMETOOLONG, "name too long"},
}};

}  // namespace

std::string with_give_ups(std::string text, const EepromFailures& failures) {
  // The two sets are joined before counting, so a byte that failed both to read and to write
  // counts once.
  const size_t lost = (failures.reads | failures.writes).count();
  if (lost > 0) {
    text += "; the link gave up on " + std::to_string(lost) + (lost == 1 ? " byte" : " bytes");
  }
  return text;
}

std::string stored_note(std::string_view where, int values, const EepromFailures& given_up) {
  const int lost = static_cast<int>(given_up.writes.count());
  std::string text(where);
  if (!text.empty()) text += ": ";
  text += "stored ";
  // Lost bytes are taken from a number of values, so the result is held at 0: 7 values with 2 lost
  // give "5 of 7", 3 with 4 lost give "0 of 3".
  if (lost > 0) text += std::to_string(values - lost < 0 ? 0 : values - lost) + " of ";
  text += std::to_string(values) + (values == 1 ? " value" : " values") + " in the EEPROM";
  return with_give_ups(text, given_up);
}

void action_note(const std::string& text) { console_status(text); }

std::string system_reason(int error_number) {
  for (const Reason& reason : REASONS) {
    if (reason.error_number == error_number) return reason.text;
  }
  std::string text = std::strerror(error_number);
  // The cast keeps a negative char from reaching tolower, which is undefined for it.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

void action_note_wait(const std::string& text) {
  // Off a terminal this returns before the wait, so no key of a scripted input is used up.
  if (!console_on_terminal()) return;
  console_status(text);
  wait_any_key();
}
