// SPDX-License-Identifier: GPL-2.0-or-later
#include "geometry/eeprom_menu.h"

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "shell/action_note.h"
#include "shell/data_files.h"
#include "shell/screen_help.h"
#include "shell/sub_menu.h"
#include "terminal/console.h"

// Shows the monitor's option flags, which lie packed as bit fields in five status bytes, and
// changes one at a time over the link. One table drives everything: it tells where the field lies,
// how its value is shown and which answers are accepted. Each pass reads all the bytes, lists the
// options, takes an option and a setting, and writes back the whole byte with one field replaced.
// The next pass then reads the bytes afresh, so the list shows what the monitor reports and not
// what was sent.
MenuRecord eeprom_menu = {
    0, 1, "<< FQ36 ADJUST PROGRAM  EEPROM MENU >>  ( e:exit )  <Ver0.28>", {"SET FLAG"}, {},
};

namespace {

// Option bytes in the table run from 0 to 4 and index the arrays of this size unchecked.
constexpr int STATUS_BYTES = 5;

// An option: the key that chooses it, where its bits lie, the text of each
// value (nullptr: nothing is written) and the settings it accepts, "0" up to
// "0" + settings - 1. Option 0 shows the colour-temperature names instead.
struct OptionFlag {
  char key;
  const char* label;
  int16_t byte;
  int16_t low_bit;
  int16_t bits;
  // Indexed by the raw field value, so eight entries cover the widest field, 3 bits. Entries not
  // listed are nullptr: a Language field of 6 writes nothing after its label.
  std::array<const char*, 8> values;
  // For the colour option this is a printf format taking five names; the other questions are
  // written as they stand.
  const char* question;
  // Must not exceed what the field's bits can hold, or a setting would spill into the neighbouring
  // option.
  int16_t settings;
  bool colour_names;
};

// The polarity differs between options: here a clear bit means On, in OFF_ON a clear bit means
// Off. Each question's 0 and 1 must follow the same order as its texts.
constexpr std::array<const char*, 8> ON_OFF = {"On      \n", "Off     \n"};
constexpr std::array<const char*, 8> OFF_ON = {"Off     \n", "On      \n"};

// No option may use the key E, because the screen takes that letter as exit before it looks here.
constexpr std::array<OptionFlag, 18> OPTION_FLAGS = {{
    {'0',
     "Color                      [0]:",
     0,
     4,
     3,
     {},
     "Color ( 0:%s  1:%s  2:%s  3:%s  4:%s ) \n",
     5,
     true},
    {'1',
     "Language                   [1]:",
     0,
     0,
     3,
     {"DEU     \n", "FRA     \n", "ENG     \n", "ITA     \n", "ESP     \n"},
     "Language ( 0:DEU 1:FRA 2:ENG 3:ITA 4:ESP ) \n",
     5,
     false},
    {'2', "OEM LOGO display           [2]:", 1, 7, 1, OFF_ON, "OEM LOGO display ( 0:OFF  1:ON ) \n",
     2, false},
    {'3', "RESOLUTION display         [3]:", 1, 6, 1, OFF_ON,
     "RESOLUTION display ( 0:OFF  1:ON ) \n", 2, false},
    {'4', "Signal select function     [4]:", 2, 7, 1, ON_OFF,
     "Signal select function ( 0:ON  1:OFF ) \n", 2, false},
    {'5', "Convergence function   \t   [5]:", 2, 4, 1, ON_OFF,
     "Convergence function ( 0:ON  1:OFF ) \n", 2, false},
    {'6', "Moire function             [6]:", 2, 3, 1, ON_OFF, "Moire function ( 0:ON  1:OFF ) \n",
     2, false},
    {'7', "Language function          [7]:", 2, 2, 1, ON_OFF,
     "Language function ( 0:ON  1:OFF ) \n", 2, false},
    {'8', "Video level function   \t   [8]:", 2, 1, 1, ON_OFF,
     "Video level function ( 0:ON  1:OFF ) \n", 2, false},
    {'9', "Raster rotation function   [9]:", 2, 0, 1, ON_OFF,
     "Raster rotation function ( 0:ON  1:OFF ) \n", 2, false},
    {'A', "Degauss function           [A]:", 3, 4, 1, ON_OFF, "Degauss function ( 0:On 1:Off ) \n",
     2, false},
    {'B', "DPMS function              [B]:", 3, 2, 1, ON_OFF, "DPMS function ( 0:ON  1:OFF ) \n", 2,
     false},
    {'C', "Memory                     [C]:", 3, 1, 1, ON_OFF, "Memory ( 0:ON  1:OFF ) \n", 2,
     false},
    {'D', "Signal auto select function[D]:", 3, 0, 1, ON_OFF,
     "Signal auto select function ( 0:ON  1:OFF ) \n", 2, false},
    {'F', "Key lock out function      [F]:", 4, 5, 1, OFF_ON,
     "Key lock out function ( 0:OFF  1:ON ) \n", 2, false},
    {'G',
     "Key lock out state         [G]:",
     4,
     4,
     1,
     {"Unlock  \n", "Lock    \n"},
     "Key lock out state ( 0:UNLOCK  1:LOCK ) \n",
     2,
     false},
    {'H',
     "Signal                     [H]:",
     4,
     3,
     1,
     {"BNC     \n", "D-SUB   \n"},
     "Signal ( 0:BNC 1:D-SUB ) \n",
     2,
     false},
    {'I',
     "Video level                [I]:",
     4,
     0,
     1,
     {"0.7Vpp  \n", "1.0Vpp  \n"},
     "Video level ( 0:0.7Vpp  1:1.0Vpp ) \n",
     2,
     false},
}};

// The option of a typed key, letters in either case; nullptr for no option.
const OptionFlag* option_of(char answer) {
  // The table holds capitals only, so small letters are raised first; digits and other characters
  // pass unchanged.
  const char key =
      (answer >= 'a' && answer <= 'z') ? static_cast<char>(answer - 'a' + 'A') : answer;
  for (const OptionFlag& option : OPTION_FLAGS) {
    if (option.key == key) return &option;
  }
  return nullptr;
}

// The field's bits in place within its byte: Color, 3 bits from bit 4, gives 7 << 4 = 0x70.
uint8_t option_mask(const OptionFlag& option) {
  return static_cast<uint8_t>(((1u << option.bits) - 1) << option.low_bit);
}

}  // namespace

void option_flags_screen() {
  for (;;) {
    // Every pass starts from what the monitor reports now.
    clear_screen();
    screen_help_show(HelpScreen::option_flags);
    std::array<uint8_t, STATUS_BYTES> status{};
    std::array<bool, STATUS_BYTES> given_up{};
    for (int i = 0; i < STATUS_BYTES; ++i) {
      uint16_t value = 0;
      // A read given up is only remembered here, so the remaining bytes are still read and their
      // options stay changeable.
      given_up[i] = monitor_read(STATUS_READ, static_cast<uint16_t>(i), value) != 0;
      status[i] = static_cast<uint8_t>(value);
    }
    for (const OptionFlag& option : OPTION_FLAGS) {
      console_write(option.label);
      const int value = (status[option.byte] & option_mask(option)) >> option.low_bit;
      if (option.colour_names) {
        // The field can hold values up to 7, so the bound keeps the lookup inside the table of
        // names.
        if (value < COLOUR_TEMP_COUNT) console_printf("%s\n", colour_temp_names[value]);
      } else if (option.values[value]) {
        console_write(option.values[value]);
      }
    }
    console_write("\n");
    console_write("Which data do you want to change( 0 - I , e:exit ) ? -> ");
    const char answer = read_answer();
    if (answer == 'e' || answer == 'E') return;
    const OptionFlag* option = option_of(answer);
    if (!option) {
      // The note of an earlier change must not stand for this answer.
      action_note("");
      continue;
    }

    if (option->colour_names) {
      console_printf(option->question, colour_temp_names[0], colour_temp_names[1],
                     colour_temp_names[2], colour_temp_names[3], colour_temp_names[4]);
    } else {
      console_write(option->question);
    }
    console_write("select -> ");
    const char setting = read_answer();
    // An empty answer arrives as '\n', which is below '0' and so is refused here too. With 5
    // settings, '0' to '4' pass, which keeps the subtraction below within the field.
    if (setting < '0' || setting >= '0' + option->settings) {
      action_note("option " + std::string(1, answer) + " not changed: " +
                  (setting == '\n' ? std::string("no setting given")
                                   : std::string(1, setting) + " is not one of its settings"));
      continue;
    }

    // A byte whose read was given up holds 0xFF, not the monitor's options:
    // writing it back would switch every other option of that byte on.
    if (given_up[option->byte]) {
      console_printf(
          "\n<< WARNING !! >>   Status byte %d could not be read: not changed !! "
          "Hit RETURN key.\n",
          option->byte);
      action_note("");
      screen_help_show(HelpScreen::warning_wait);
      // The next pass clears the screen, so without this wait the warning would vanish unread.
      wait_return();
      continue;
    }
    // The other options of the byte keep the values read at the start of this pass. Setting Color
    // to 3 when byte 0 is 0x92 keeps 0x82 and writes 0x82 | 0x30 = 0xB2.
    const uint8_t kept = status[option->byte] & static_cast<uint8_t>(~option_mask(*option));
    const uint8_t next = kept | static_cast<uint8_t>((setting - '0') << option->low_bit);
    if (monitor_write(STATUS_WRITE, static_cast<uint16_t>(option->byte), next) == 0) {
      action_note("option " + std::string(1, answer) + " set to " + std::string(1, setting) +
                  " in status byte " + std::to_string(option->byte));
    } else {
      action_note("option " + std::string(1, answer) + " not set: the link gave up");
    }
  }
}

// Loops until e or E is answered at the option prompt. Refusals and write results are left as an
// action note, since the screen is cleared at the start of the next pass.
void eeprom_menu_screen() {
  // "q", ESC and carriage return all open the item.
  for (;;) {
    const int item = sub_menu_choose(eeprom_menu, HelpScreen::eeprom_menu, SubMenuLeave::e_only);
    // A negative result means the menu was left; after the option screen returns, the loop shows
    // this menu again.
    if (item < 0) return;
    if (item == 0) option_flags_screen();
  }
}
