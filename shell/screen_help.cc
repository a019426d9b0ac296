// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/screen_help.h"

#include <array>
#include <string>

#include "journal/journal_run.h"
#include "terminal/terminal_renderer.h"

namespace {

using enum HelpScreen;

// One row per screen, in the order of the enum. The key line is what a
// technician needs at a glance; the text says what the screen does and what
// is stored when. Kept short: the panel is 74 columns wide.
constexpr std::array<ScreenHelpRow, 42> SCREEN_HELP = {{
    {pc_type,
     "PC type",
     {"1 2 3 then Enter  choose the PC the cable is on",
      "Which PC the monitor's cable is on: 1 NEC PC-9801, 2 IBM PC on COM1,\n"
      "3 IBM PC on COM2. Type the number, then Enter.\n"
      "With ADJPC set, its type is proposed for ten seconds and then taken,\n"
      "over a PCTYPE given too; a key first lets you choose, or keeps PCTYPE\n"
      "when it is given. PCTYPE alone answers at once."}},
    {pc_type_countdown,
     "PC type proposed",
     {"any key  choose the PC type  (or wait: the one shown is taken)",
      "ADJPC proposes the PC type shown; when the count reaches 0 it is taken.\n"
      "A key stops the count and asks for the type (or keeps PCTYPE when it\n"
      "is given)."}},
    {chassis_refused,
     "refused monitor",
     {"Enter  end the program",
      "The monitor did not report an FQ36 chassis, so nothing more is sent to\n"
      "it. When it did not answer at all, suspect the cable, the port and the\n"
      "PC type first: fq36adj --probe tests them."}},
    {data_files_missing,
     "data files",
     {"any key  on to the main menu",
      "A data file named above is not in the folder the program was started\n"
      "in. Start it where the shipped vsrintp.dat, EHT_LMT.dat and color.dat\n"
      "are; the screens that read a missing file work without its values."}},
    {retry_prompt,
     "no answer",
     {"Enter  try 10 more times  c  give up",
      "The monitor did not answer ten tries. Enter tries ten more; c gives\n"
      "up: the screen goes on without that reading or writing, and at start\n"
      "the monitor is refused. Check the cable, the port and the PC type\n"
      "first: fq36adj --probe tests them."}},
    {main_menu,
     "main menu",
     {"\u2191\u2193\u2190\u2192 item  Enter open  e leave  q a w open too",
      "The main menu: every adjustment and service screen starts here.\n"
      "Arrows move the bar, Left and Right change column, Enter opens.\n"
      "q and w open the entry under the bar too, and so does a (in the full\n"
      "menu a first moves to entry 11). PageDown arrives as Q and F7 as A.\n"
      "e or Esc leaves the program. Nothing is stored by this menu itself."
      "\nEvery write is journaled: fq36adj --history lists it, --undo=N undoes it."}},
    {vsr_menu,
     "VSR menu",
     {"\u2191\u2193 item  Enter adjust the row  e back",
      "VSR adjustment: INTP[0] and INTP[3] are the geometry of the lowest and\n"
      "highest reference timing of vsrintp.dat; INTP[1] and INTP[2] are\n"
      "worked out from them whenever one of the two is stored.\n"
      "Feed the monitor the reference timing first: the screen checks it."}},
    {vsr_timing,
     "VSR timing",
     {"Enter  the timing is on the input",
      "Set the signal generator to the timing shown, then press Enter.\n"
      "The monitor's measured fH and fV must lie within -9 % and +10 % of it,\n"
      "or a sync error is shown and nothing can be adjusted."}},
    {vsr_sync_error,
     "VSR sync error",
     {"Enter  back to the VSR menu",
      "The monitor's measured fH or fV lies outside -9 % to +10 % of the\n"
      "timing shown: nothing can be adjusted. Set the generator to that timing\n"
      "and open the row again."}},
    {intp,
     "INTP",
     {"\u2191\u2193 item  Enter edit  \u2191\u2193 I/D change  Enter back  e store  q quit",
      "Adjusts one VSR row while its reference timing is on the input.\n"
      "Enter on an item edits it: arrows step by 1, I and D by 16; each step\n"
      "goes to the monitor at once. While editing only Enter goes back:\n"
      "Backspace steps down as Left does, Esc, q and e only send the value\n"
      "again. The first Enter after opening changes nothing; the next returns\n"
      "to the list. e stores the row in the EEPROM (the timing is checked\n"
      "again) and works out INTP[1] and INTP[2]. q or Esc leaves without\n"
      "storing, but the monitor keeps the edited values until it is switched\n"
      "off."}},
    {other_menu,
     "OTHER menu",
     {"\u2191\u2193 item  Enter open  e back",
      "The video settings and the NON-VSR geometry. Enter opens the item;\n"
      "e goes back to the main menu."}},
    {non_vsr,
     "NON-VSR",
     {"\u2191\u2193 item  Enter edit  \u2191\u2193 I/D change  Enter back  e store  q quit",
      "Geometry that does not follow the timing (position, size, EHT...).\n"
      "Enter on an item edits it: arrows step by 1, I and D by 16, at once on\n"
      "the monitor. While editing only Enter goes back: Backspace steps down\n"
      "as Left does, Esc, q and e only send the value again. The first Enter\n"
      "after opening changes nothing; the next returns to the list.\n"
      "e stores every item but those marked * in the EEPROM. q leaves without\n"
      "storing, but the monitor keeps the values set until it is switched\n"
      "off, and the next e here stores them with the rest."
      "\nEvery write is journaled: fq36adj --history lists it, --undo=N undoes it."}},
    {preset_timing,
     "PRESET timing",
     {"Enter  the preset timing is on the input",
      "Feed the monitor one of its eight factory preset timings, then press\n"
      "Enter. Another timing is refused: only presets 0 to 7 can be adjusted."}},
    {preset,
     "PRESET",
     {"\u2191\u2193 item  Enter edit  \u2191\u2193 I/D change  Enter back  e store  q quit",
      "The geometry of the factory preset timing on the input.\n"
      "Enter edits an item: arrows step by 1, I and D by 16. While editing\n"
      "only Enter goes back: Backspace steps down as Left does, other keys\n"
      "(Esc, q, e) only send the value again. The first Enter after opening\n"
      "changes nothing; the next returns to the list. e stores the preset in\n"
      "the monitor (the timing must not have changed). q leaves without\n"
      "storing, but the monitor shows the values set until it is switched off."}},
    {preset_another,
     "another PRESET",
     {"y Enter  adjust another timing  n Enter  back",
      "y: feed the monitor another factory preset timing and adjust it too;\n"
      "n: back to the main menu. What was stored stays stored."}},
    {clear_user,
     "Clear User preset",
     {"y Enter  erase  n Enter  keep",
      "Erases every user preset the monitor has learned, and puts the\n"
      "markers of an empty user area back. The factory presets stay."}},
    {eeprom_menu,
     "EEPROM menu",
     {"\u2191\u2193 item  Enter open  e back",
      "SET FLAG opens the option flags kept in the monitor's status bytes."}},
    {option_flags,
     "option flags",
     {"0-9 A-I Enter  choose a flag, then its setting  e Enter  back",
      "Each option flag with its setting. Type the flag's letter and Enter,\n"
      "then the setting's number and Enter: it is written to the monitor at\n"
      "once. An answer that is not a flag or a setting changes nothing."}},
    {video_menu1,
     "VIDEO MENU1",
     {"\u2191\u2193 item  Enter edit  \u2191\u2193 I/D  Enter back  e store  a MENU2  q quit",
      "Video levels of the present colour temperature. Enter edits an item:\n"
      "arrows step by 1, I and D by 16, Backspace as Left; only Enter goes\n"
      "back (the first after opening changes nothing, the next returns).\n"
      "e stores, then offers to work out the other colour\n"
      "temperatures from color.dat; a adjusts them by hand (VIDEO MENU2);\n"
      "q leaves and puts the monitor's values back."}},
    {video_menu1_questions,
     "MENU1 questions",
     {"y Enter  yes  other Enter  no",
      "The values of VIDEO MENU1 are stored. y to the first question works out\n"
      "the other colour temperatures from color.dat; y to the second copies\n"
      "the low-light DACs into the LOW-LIGHT2 bytes of the EEPROM."}},
    {video_menu2,
     "VIDEO MENU2",
     {"\u2191\u2193 item  Enter edit  \u2191\u2193 I/D change  Enter back  e store  q quit",
      "The video levels of every colour temperature, by hand. Enter edits an\n"
      "item (the monitor shows its colour temperature): arrows, I and D step\n"
      "it, Backspace as Left; only Enter goes back (the first after opening\n"
      "changes nothing, the next returns). e stores all in the EEPROM;\n"
      "q leaves and puts the monitor's values back."}},
    {special_adjust,
     "SPECIAL ADJUST",
     {"1-9 Enter  open  e Enter  back", "Special adjustments: type the number of one and Enter."}},
    {video_level,
     "VIDEO LEVEL",
     {"Enter  level set  \u2191\u2193 change  Enter done",
      "Set the generator's video level to 1.0 Vpp and press Enter; then\n"
      "adjust the ratio with the arrows until the contrast matches, and\n"
      "Enter. Each step is written to the EEPROM at once."}},
    {colour_tracking_sure,
     "TRACKING question",
     {"y Enter  adjust  n Enter  back",
      "Low light is adjusted at the highest brightness. n goes back; any other\n"
      "answer sets the monitor so and opens the three low-light values."}},
    {colour_tracking,
     "COLOR TRACKING",
     {"\u2191\u2193 item  Enter edit  \u2191\u2193 change  Enter back  e store  q quit",
      "Low light at the highest brightness. Enter edits an item: arrows step\n"
      "it, Backspace as Left; the first Enter changes nothing, the next (or\n"
      "Esc) returns. e stores the three values in the EEPROM; q leaves\n"
      "without storing, but the monitor keeps the values until switched off."}},
    {information,
     "Information",
     {"Enter  read again  other key, Enter  back",
      "What the monitor reports now: timing, sync, status and settings.\n"
      "Enter alone reads again; any other key and Enter goes back."}},
    {version_error,
     "Version & Error",
     {"any key  back", "The controller's firmware version and the errors it has flagged."}},
    {frequency_watch,
     "fH fV watch",
     {"g  go on counting  other key  back (the tallies are lost)",
      "The input counts, read over and over: each row tallies how often a\n"
      "count was seen, the reference (first) count in the middle row.\n"
      "Counting never pauses. g shows the key prompt and counting goes on;\n"
      "any other key goes back to the main menu at once, and the tallies\n"
      "start from nothing the next time."}},
    {load_file,
     "Load",
     {"name Enter  load  Enter  the name shown  q Enter  back  63 at most",
      "Writes an EEPROM image file to the monitor (not the EHT byte 0a0 from\n"
      "the service menu). Enter alone takes the name in brackets. A name\n"
      "has up to 63 characters. A file shorter than the EEPROM leaves the\n"
      "rest of it as it was."
      "\nEvery write is journaled: fq36adj --history lists it, --undo=N undoes it."}},
    {save_file,
     "Save",
     {"name Enter  save  Enter  the name shown  q Enter  back  63 at most",
      "Saves the whole EEPROM to an image file. Enter alone takes the name in\n"
      "brackets; a name has up to 63 characters. A file is replaced only when\n"
      "every byte was read."}},
    {verify_file,
     "Verify",
     {"name Enter  verify  Enter  the name shown  q Enter  back  63 at most",
      "Compares the EEPROM with an image file; each differing byte is listed.\n"
      "Enter alone takes the name in brackets; a name has up to 63 characters."}},
    {cell_read,
     "Read EEPROM",
     {"address Enter  read  Enter  back",
      "Shows one EEPROM byte: type its address in hexadecimal (0 to 37f)."}},
    {cell_write,
     "Write EEPROM",
     {"address Enter  new value Enter  write  Enter  back",
      "Writes one EEPROM byte: type its address, then the new value, both in\n"
      "hexadecimal. It is written at once; Enter alone leaves. Addresses 380\n"
      "and above lie past the EEPROM: nothing is written there."}},
    {dump, "EEPROM dump", {"any key  next page", "The whole EEPROM, 256 bytes a page."}},
    {special_service,
     "SPECIAL SERVICE",
     {"1 2 Enter  open  e Enter  back",
      "1 changes DACs directly (not stored), 2 presses the monitor's front keys."}},
    {dac_change,
     "DAC CHANGE",
     {"\u2191\u2193 item  Enter edit  \u2191\u2193 I/D change  Enter back  e back",
      "Sets DACs directly; the monitor shows the change at once, but nothing\n"
      "is stored. Enter edits: arrows, I and D step the value, Backspace as\n"
      "Left, other keys only resend it; the first Enter resends the value,\n"
      "the next returns to the list."}},
    {key_move,
     "KEY MOVE",
     {"Esc [1]  \u2191\u2193 [Up][Down]  Enter [2]  e end",
      "Presses the monitor's front-panel keys: Esc is key 1, Enter key 2,\n"
      "the arrows are Up and Down. e ends."}},
    {raw_command,
     "raw command",
     {"hex Enter  command, parameter, value  ff Enter  leave",
      "Sends one link command as typed: command, parameter and value in\n"
      "hexadecimal; commands below 40 write, the others read.\n"
      "Enter alone keeps the previous number. Command ff leaves."}},
    {raw_read,
     "raw read",
     {"Enter  next command",
      "The monitor's answer to the read command is shown; Enter asks for the\n"
      "next command."}},
    {ddc_edid,
     "DDC EDID",
     {"number Enter  change  Enter  keep",
      "The monitor's DDC identity: serial number, week and year. Type a new\n"
      "value and Enter, or Enter alone to keep it. The fields and the EDID\n"
      "checksum are written after the last answer. Only the low bits of a\n"
      "number are kept: a serial of 32 bits, a week of 8, years 1990 to 2245."
      "\nEvery write is journaled: fq36adj --history lists it, --undo=N undoes it."}},
    {warning_wait,
     "warning",
     {"Enter  go on",
      "The screen waits until you have read its warning: Enter goes on; the\n"
      "keys of the screen behind it do nothing until then."}},
    {key_wait,
     "Hit any key",
     {"any key  go on", "The screen waits until you have read it: any key goes on."}},
}};

// Width of the name column in --help, counted after the one space that starts each line. It is one
// more than the longest name lines_fit_the_panel lets through, so a gap of at least one space
// stands between a name and its keys: "TRACKING question" has 17 characters and gets exactly one.
constexpr size_t NAME_COLUMNS = 18;

// screen_help and screen_help_show index the table with the enum's value and never look at the
// row's own screen field, so a row out of place would show another screen's keys. With main_menu
// (5) and vsr_menu (6) swapped, the row at index 5 holds 6 and the result is false. The loop walks
// the table, not the enum: a new enumerator at the end needs its row and a larger array size in
// the same change.
constexpr bool rows_in_enum_order() {
  for (size_t i = 0; i < SCREEN_HELP.size(); ++i) {
    // This also finds a row left out. The array has a fixed size, so a missing initialiser leaves
    // a zeroed row at the end whose screen is 0, pc_type, and 0 differs from that row's index.
    if (static_cast<size_t>(SCREEN_HELP[i].screen) != i) return false;
  }
  return true;
}
// Worked out while compiling, so a misplaced row stops the build and the lookups need no check of
// their own at run time.
static_assert(rows_in_enum_order(), "one row per screen, in the enum's order");

// The panel cuts its lines at 74 bytes, and an arrow takes three; --help
// gives a name 17 columns.
constexpr bool lines_fit_the_panel() {
  // The lengths tested here are bytes, not columns. For plain ASCII the two agree; a line with
  // arrows uses up its 74 sooner than its width on the screen suggests.
  for (const ScreenHelpRow& row : SCREEN_HELP) {
    // screen_help_usage pads names to NAME_COLUMNS with resize, which would cut a longer name
    // short; 17 also keeps the space before the keys.
    if (row.name.size() > NAME_COLUMNS - 1) return false;
    // The INTP key line is 63 columns wide, but its four arrows add two bytes each, which makes 71
    // and passes. The limit serves --help too: a key line set under its name starts after five
    // spaces, and 5 + 74 is the 79 columns allowed there.
    if (row.help.keys.size() > 74) return false;
    std::string_view text = row.help.text;
    // Takes one line off the front of the text each time round. A text that is empty, or that ends
    // in a line end, leaves nothing to measure and the loop stops here.
    while (!text.empty()) {
      const size_t end = text.find('\n');
      // When no line end is left, end is npos and substr yields all that remains, so the last line
      // is measured too. The journal sentence that closes several texts is 73 bytes long and
      // passes, but only because its literal begins with a line end: adjacent literals are joined
      // as they stand, and without it the sentence would run on from the line before and fail
      // here.
      if (text.substr(0, end).size() > 74) return false;
      // Must come before the step below: npos + 1 wraps round to 0, so remove_prefix would remove
      // nothing and the same last line would be measured again without end.
      if (end == std::string_view::npos) break;
      // The + 1 skips the line end itself. Left in front, it would be found at once as an empty
      // line, and the text would never grow shorter.
      text.remove_prefix(end + 1);
    }
  }
  return true;
}
static_assert(lines_fit_the_panel(), "every line of the F1 panel fits its 74 bytes");

}  // namespace

// The reference points into the constant table, which lasts as long as the program, so callers may
// keep its address: run_interactive hands such addresses on for the key wait and the retry prompt.
// The index is not checked against the table's size; the argument must be one of the enumerators
// that has a row.
const ScreenHelp& screen_help(HelpScreen screen) {
  return SCREEN_HELP[static_cast<size_t>(screen)].help;
}

// Does two things that belong together when a screen opens: it sets the help for the console and
// the origin for the journal. Code that only needs the words, such as the set-up of the key wait
// in run_interactive, uses screen_help, which leaves the origin alone.
void screen_help_show(HelpScreen screen) {
  // Passes the address of the table's own entry, not of a copy, so it stays valid after this
  // function returns.
  console_screen_help(&screen_help(screen));
  // The screen opened is what the journal names as the writes' origin.
  journal_origin(std::string(SCREEN_HELP[static_cast<size_t>(screen)].name));
}

// A view of the table itself, read-only and without a copy; it stays valid for the whole run.
std::span<const ScreenHelpRow> screen_help_rows() { return SCREEN_HELP; }

// Prints the rows in table order, which is the enum's order. A row takes one line when name and
// keys fit side by side, otherwise two. parse_options calls it straight after the option help,
// before any configuration file is read, so it must not depend on settings from one.
void screen_help_usage(std::FILE* out) {
  // Asked once, ahead of the loop, since the answer is the same for every row; it goes to
  // text_for_charset with each key line.
  const bool utf8 = locale_charset_utf8();
  // The line end in front leaves a blank line after whatever text came before, here the option
  // help.
  std::fputs("\nKeys on each screen (on a terminal F1 tells more):\n", out);
  for (const ScreenHelpRow& row : SCREEN_HELP) {
    // A copy, because the name is padded or replaced below while the table is constant. Names are
    // plain ASCII, so their bytes count as columns.
    std::string line(row.name);
    // A key line too long to share an 80-column row with its name goes
    // under it, indented less.
    size_t columns = 0;
    // Counts characters, not bytes: in UTF-8 every byte after a character's first has 10 as its
    // top two bits, and the comparison adds 0 for those. An up arrow is E2 86 91: E2 adds 1, 86
    // and 91 add nothing. The table's own text is counted, so the layout does not change with the
    // locale.
    for (unsigned char c : row.help.keys) columns += (c & 0xC0) != 0x80;
    // The 1 is the space that starts the line. The VSR menu's keys take 37 columns: 1 + 18 + 37 is
    // 56, so they share the name's line. INTP's take 63, which makes 82, and they go below. The
    // widest key line that still shares has 60 columns.
    if (1 + NAME_COLUMNS + columns > 79) {
      std::fprintf(out, " %s\n", line.c_str());
      // The name is already printed, so only the indent is left for the print below: these four
      // spaces and the one in its format set the keys five columns in.
      line = "    ";
    } else {
      // Fills up with spaces so that the keys of all sharing rows begin in the same column: "VSR
      // menu" has 8 characters and gets 10 spaces.
      line.resize(NAME_COLUMNS, ' ');
    }
    // Both layouts end here, with line holding either the padded name or the bare indent. Only the
    // keys go through text_for_charset, as the names hold no character outside ASCII.
    std::fprintf(out, " %s%s\n", line.c_str(), text_for_charset(row.help.keys, utf8).c_str());
  }
}
