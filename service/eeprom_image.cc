// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/eeprom_image.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "console/screen.h"
#include "files/text_files.h"
#include "journal/journal_run.h"
#include "link/eeprom.h"
#include "service/eeprom_image_format.h"
#include "service/give_up_report.h"
#include "shell/action_note.h"
#include "shell/data_files.h"
#include "shell/file_roles.h"
#include "shell/main_menu.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

namespace {

constexpr const char* SAVE_PROMPT = "EEPROM -> FILE NAME (q or Q escape) [%s] : ";
constexpr const char* LOAD_PROMPT = "FILE -> EEPROM FILE NAME  (q or Q escape)[%s] : ";
constexpr const char* VERIFY_PROMPT = "FILE vs EEPROM VERIFY  FILE NAME  (q or Q escape) [%s] : ";

// Room for any name up to IMAGE_NAME_MAX with blanks around it; a longer
// line is cut, and its first word then still shows as too long.
constexpr size_t NAME_LINE_SIZE = 256;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first word of a line: leading blanks skipped, up to the next blank.
std::string first_word(const char* line) {
  const char* p = line;
  while (*p != '\n' && *p != '\0' && is_blank(*p)) ++p;
  std::string word;
  while (*p != '\n' && *p != '\0' && !is_blank(*p)) word += *p++;
  return word;
}

// "verify: all 896 bytes match img.txt", or how many differ or went unread.
std::string verify_note(int count, int differing, const std::string& name,
                        const EepromFailures& failures) {
  const int unread = static_cast<int>(failures.reads.count());
  std::string text = "verify: ";
  if (differing == 0 && unread == 0 && count == EEPROM_SIZE) {
    text += "all " + std::to_string(count) + " bytes match " + name;
  } else {
    text +=
        std::to_string(differing) + " of " + std::to_string(count) + " bytes differ from " + name;
    if (unread) text += ", " + std::to_string(unread) + " not compared (the link gave up)";
    if (count < EEPROM_SIZE) text += ", the file holds only " + std::to_string(count);
  }
  return text;
}

void echo_field(uint16_t address, uint16_t value) {
  if (address % 16 == 0) console_printf("\n%3x|", address);
  console_printf(" %2x", value);
}

// The file text, or a refusal on screen (and a key wait) when it cannot be
// read or is not an image; nothing has touched the monitor by then.
bool parse_chosen(ImageFile& chosen, ImageSeparators separators, ImageParse& parse,
                  const char* consequence) {
  std::string text;
  std::string error;
  const bool read = eeprom_image_read_text(chosen.file, text, error);
  chosen.close();
  if (read) {
    parse = eeprom_image_parse(text, separators);
    if (parse.ok) return true;
    error = parse.error;
  }
  console_printf(" FILE ERROR !! %s: %s\n", chosen.name.c_str(), error.c_str());
  console_printf(" %s\n", consequence);
  action_note("refused " + chosen.name + ": " + error);
  wait_any_key();
  return false;
}

}  // namespace

void ImageFile::close() {
  if (file) std::fclose(file);
  file = nullptr;
}

std::string image_name_memo_read() {
  std::FILE* memo = data_file_open(IMAGE_NAME_MEMO);
  if (!memo) return {};
  std::string word = image_name_memo_parse(memo);
  std::fclose(memo);
  return word;
}

std::string image_name_memo_parse(std::FILE* memo) {
  std::string word;
  int c;
  while ((c = std::fgetc(memo)) != EOF && std::isspace(c)) {
  }
  for (; c != EOF && !std::isspace(c); c = std::fgetc(memo)) {
    word += static_cast<char>(c);
    if (word.size() > IMAGE_NAME_MAX) break;
  }
  // A longer name was never written by this tool; cut, it would name another file.
  if (word.size() > IMAGE_NAME_MAX) return {};
  return word;
}

std::optional<std::string> image_name_choose(const char* line, const std::string& remembered) {
  if (line[0] == 'q' || line[0] == 'Q') return std::nullopt;
  // Enter alone, or blanks only, takes the remembered name.
  std::string name = first_word(line);
  if (name.empty()) name = remembered;
  return name;
}

void image_name_memo_write(const std::string& name) {
  // Replaced whole, so a crash never leaves the memo empty; a failure keeps the old one.
  std::string error;
  file_replace(IMAGE_NAME_MEMO, name, error);
}

bool choose_image_file(const char* prompt, ImageOpen mode, ImageFile& chosen) {
  const std::string remembered = image_name_memo_read();
  console_printf(prompt, remembered.c_str());
  char line[NAME_LINE_SIZE];
  // One limit: a terminal's editor stops at the longest name taken.
  console_line_field(IMAGE_NAME_MAX);
  input_line(line);
  const std::optional<std::string> name = image_name_choose(line, remembered);
  if (!name) return false;
  chosen.name = *name;
  bool opened = false;
  if (chosen.name.empty()) {
    chosen.refusal = "no file name";
  } else if (chosen.name.size() > IMAGE_NAME_MAX) {
    chosen.refusal = "the name is longer than " + std::to_string(IMAGE_NAME_MAX) + " characters";
  } else if (mode == ImageOpen::read) {
    chosen.file = regular_file_open(chosen.name, IMAGE_FILE_LIMIT, chosen.refusal);
    opened = chosen.file != nullptr;
  } else if (const std::string role = file_role_of(chosen.name); !role.empty()) {
    chosen.refusal = "it is the file of " + role;
  } else {
    opened = chosen.replacement.create(chosen.name, chosen.refusal);
  }
  if (!opened) {
    console_write(" FILE OPEN ERROR !!\n");
    // The menu's redraw would wipe the message at once: on a terminal it
    // stays, with the reason, until a key.
    action_note_wait("FILE OPEN ERROR: " + chosen.refusal);
    return false;
  }
  return true;
}

void eeprom_save_file() {
  screen_help_show(HelpScreen::save_file);
  ImageFile chosen;
  if (!choose_image_file(SAVE_PROMPT, ImageOpen::write, chosen)) return;
  console_write(IMAGE_SCREEN_HEADER);
  console_write(IMAGE_SCREEN_RULE);
  EepromFailures given_up;
  EepromImage image{};
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
    const EepromRead read = eeprom_read_result(a, 0xFF);
    given_up += read.result;
    image[a] = static_cast<uint8_t>(read.value);
    echo_field(a, image[a]);
  }
  // A byte the link gave up on would be saved as ff: the image is not the
  // monitor's, so it must not replace a good file.
  if (given_up.any()) {
    chosen.replacement.abandon();
    console_write("\n");
    give_up_report(given_up);
    console_printf(" FILE NOT SAVED: %s IS AS IT WAS\n", chosen.name.c_str());
    action_note(with_give_ups(chosen.name + " not saved", given_up));
    wait_any_key();
    return;
  }
  std::string error;
  if (!chosen.replacement.commit(eeprom_image_format(image), error,
                                 journal_keeper(chosen.replacement.target()))) {
    console_printf("\n FILE WRITE ERROR !! %s\n", error.c_str());
    console_printf(" FILE NOT SAVED: %s IS AS IT WAS\n", chosen.name.c_str());
    action_note(chosen.name + " not saved: " + error);
    wait_any_key();
    return;
  }
  image_name_memo_write(chosen.name);
  action_note("saved " + std::to_string(EEPROM_SIZE) + " bytes to " + chosen.name);
}

void eeprom_load_file() {
  screen_help_show(HelpScreen::load_file);
  ImageFile chosen;
  if (!choose_image_file(LOAD_PROMPT, ImageOpen::read, chosen)) return;
  ImageParse parse;
  if (!parse_chosen(chosen, ImageSeparators::load, parse, "NOTHING WAS WRITTEN TO THE EEPROM"))
    return;
  console_write(IMAGE_SCREEN_HEADER);
  console_write(IMAGE_SCREEN_RULE);
  EepromFailures given_up;
  for (uint16_t a = 0; a < parse.count; ++a) {
    const bool spared = menu_mode != 0 && a == IMAGE_SPARED_ADDRESS;
    if (!spared) given_up += eeprom_write(a, 0xFF, parse.values[a]);
    echo_field(a, parse.values[a]);  // the spared byte is echoed all the same
  }
  image_name_memo_write(chosen.name);
  const bool short_file = parse.count < EEPROM_SIZE;
  const bool spared = menu_mode != 0 && parse.count > IMAGE_SPARED_ADDRESS;
  // Counted as written: a byte the link gave up on is not loaded.
  const size_t to_write = parse.count - (spared ? 1 : 0);
  const size_t lost = given_up.writes.count();
  std::string done = "loaded " + std::to_string(to_write - lost) +
                     (lost > 0 ? " of " + std::to_string(to_write) : std::string()) +
                     " bytes from " + chosen.name;
  if (!short_file && lost > 0) {
    if (spared) done += " (0a0 kept)";  // the row is short: the give-ups must fit
  } else if (!short_file) {
    done += " into the EEPROM";
    if (spared) done += " (0a0, the EHT setting, kept)";
  } else {
    // The rest keeps the monitor's own bytes: part the file, part the unit.
    char rest[80];
    std::snprintf(rest, sizeof rest, "%s; %03x-37f unchanged: the EEPROM mixes two states",
                  spared ? " (0a0 kept)" : "", parse.count);
    done += rest;
  }
  action_note(with_give_ups(done, given_up));
  if (!short_file && !given_up.any()) return;
  console_write("\n");
  if (short_file) {
    console_printf(" FILE HOLDS ONLY %d OF 896 BYTES: %03x-37f NOT WRITTEN !!\n", parse.count,
                   parse.count);
  }
  give_up_report(given_up);
  wait_any_key();
}

void eeprom_verify_file() {
  screen_help_show(HelpScreen::verify_file);
  ImageFile chosen;
  if (!choose_image_file(VERIFY_PROMPT, ImageOpen::read, chosen)) return;
  ImageParse parse;
  if (!parse_chosen(chosen, ImageSeparators::verify, parse, "NOTHING WAS COMPARED")) return;
  console_write(" NOW CHECKING !!\n");
  EepromFailures given_up;
  int differing = 0;
  for (uint16_t a = 0; a < parse.count; ++a) {
    console_printf("\r%2x", a);
    const uint16_t f = parse.values[a];
    const EepromRead read = eeprom_read_result(a, 0xFF);
    const uint16_t e = read.value;
    given_up += read.result;
    // A byte the link gave up on is not the monitor's: it is reported below.
    if (read.result.given_up()) continue;
    if (e != f) {
      console_printf("\rAD: %3x  FILE: %4x    EEPROM: %4x\n", a, f, e);
      ++differing;
    }
  }
  action_note(verify_note(parse.count, differing, chosen.name, given_up));
  console_write("\r");
  if (parse.count < EEPROM_SIZE) {
    console_printf(" FILE HOLDS ONLY %d OF 896 BYTES: %03x-37f NOT CHECKED !!\n", parse.count,
                   parse.count);
  }
  if (give_up_report(given_up)) console_write(" THOSE BYTES WERE NOT COMPARED\n");
  wait_any_key();
  image_name_memo_write(chosen.name);
}
