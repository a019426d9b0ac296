// SPDX-License-Identifier: GPL-2.0-or-later
// What each screen tells a technician about its keys on a terminal: the key
// line under the DOS screen and the F1 panel, one row per screen in one table
// (screen_help.cc), so that the same words serve the screens and --help.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "terminal/console.h"

enum class HelpScreen : uint8_t {
  pc_type,
  pc_type_countdown,
  chassis_refused,
  data_files_missing,
  retry_prompt,
  main_menu,
  vsr_menu,
  vsr_timing,
  vsr_sync_error,
  intp,
  other_menu,
  non_vsr,
  preset_timing,
  preset,
  preset_another,
  clear_user,
  eeprom_menu,
  option_flags,
  video_menu1,
  video_menu1_questions,
  video_menu2,
  special_adjust,
  video_level,
  colour_tracking_sure,
  colour_tracking,
  information,
  version_error,
  frequency_watch,
  load_file,
  save_file,
  verify_file,
  cell_read,
  cell_write,
  dump,
  special_service,
  dac_change,
  key_move,
  raw_command,
  raw_read,
  ddc_edid,
  warning_wait,
  key_wait,
};

struct ScreenHelpRow {
  HelpScreen screen;
  std::string_view name;  // for --help: "main menu", "NON-VSR"
  ScreenHelp help;
};

const ScreenHelp& screen_help(HelpScreen screen);
// Every screen's row, in the order of the enum (for the manual page).
std::span<const ScreenHelpRow> screen_help_rows();
// Makes the screen's row the current one (console_screen_help); a screen
// calls it as it draws itself, so coming back from another screen sets it again.
void screen_help_show(HelpScreen screen);

// The KEYS part of --help: the key line of every screen, one line each.
void screen_help_usage(std::FILE* out);
