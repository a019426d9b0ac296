// SPDX-License-Identifier: GPL-2.0-or-later
#include "geometry/vsr_menu.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "console/screen.h"
#include "link/commands.h"
#include "link/dac_rows.h"
#include "link/link.h"
#include "shell/action_note.h"
#include "shell/data_files.h"
#include "shell/screen_help.h"
#include "shell/sub_menu.h"
#include "terminal/console.h"

MenuRecord vsr_menu = {
    0,
    2,
    "<< FQ36 ADJUST PROGRAM VSR MENU  >>   ( e:exit )    <Ver0.28>",
    {"INTP[0]      ", "INTP[3]      "},
    {},
};

MenuRecord intp_menu = {
    0,
    5,
    "<< FQ36 ADJUST PROGRAM INTP MENU >> ( e:exit , q:quit ) <Ver0.28>",
    {"H.DRIVE  +B ", "H.DRIVE DUTY", "H.SIZE      ", "V.PCC       ", "V.PCC CORNER"},
    {},
};

namespace {

constexpr int ESC = 0x1B;

struct Counts {
  uint16_t fh;
  uint16_t fv;
  bool fh_given_up = false;  // the count is what the link left, no reading
  bool fv_given_up = false;
};

Counts read_counts() {
  uint16_t fh = 0;
  uint16_t fv = 0;
  const bool fh_given_up = monitor_read(FH_COUNT_READ, 0, fh) != 0;
  const bool fv_given_up = monitor_read(FV_COUNT_READ, 0, fv) != 0;
  return {static_cast<uint16_t>(fh & COUNT_MASK), static_cast<uint16_t>(fv & COUNT_MASK),
          fh_given_up, fv_given_up};
}

float frequency(float numerator, uint16_t count) {
  return count == 0 ? 0.0f : numerator / static_cast<float>(count);
}

enum class Window { inside, horizontal, vertical };

struct Measured {
  Window window;
  float fh;
  float fv;
  Counts counts;
};

// The bounds are inclusive; horizontal is tested before vertical.
Measured window_measure(int16_t row) {
  const Counts counts = read_counts();
  const float fh = frequency(FH_COUNT_NUMERATOR, counts.fh);
  const float fv = frequency(FV_COUNT_NUMERATOR, counts.fv);
  Window window = Window::inside;
  if (fh > vsr_ref_fh[row] * TIMING_TOL_HIGH || fh < vsr_ref_fh[row] * TIMING_TOL_LOW) {
    window = Window::horizontal;
  } else if (fv > vsr_ref_fv[row] * TIMING_TOL_HIGH || fv < vsr_ref_fv[row] * TIMING_TOL_LOW) {
    window = Window::vertical;
  }
  return {window, fh, fv, counts};
}

Window window_test(int16_t row) { return window_measure(row).window; }

// "fH 45.10 kHz measured, 31.47 kHz expected (28.64 to 34.62)": what the
// technician needs to set the generator right.
std::string sync_error_note(const char* name, float measured, float expected, const char* unit,
                            bool given_up) {
  if (given_up) return std::string(name) + " not measured: the link gave up";
  char text[120];
  std::snprintf(text, sizeof text, "%s %.2f %s measured, %.2f %s expected (%.2f to %.2f)", name,
                static_cast<double>(measured), unit, static_cast<double>(expected), unit,
                static_cast<double>(expected * TIMING_TOL_LOW),
                static_cast<double>(expected * TIMING_TOL_HIGH));
  return text;
}

uint16_t upper_limit(const IntpParam& param) { return param.width == 10 ? 0x3FF : 0xFF; }

// The geometry fields in the order they are interpolated, with the field's
// largest value.
struct RowField {
  int16_t field;
  float top;
};
constexpr std::array<RowField, 5> INTERPOLATED = {{
    {VSR_H_SIZE, 1023.0f},
    {VSR_H_DRIVE_B, 255.0f},
    {VSR_H_DRIVE_DUTY, 255.0f},
    {VSR_V_PCC, 255.0f},
    {VSR_V_PCC_CORNER, 255.0f},
}};

}  // namespace

bool vsr_timing_prompt(int16_t row) {
  screen_help_show(HelpScreen::vsr_timing);
  console_printf("fH=(%8.2fkHz)  fV=(%4.1fHz) \n", static_cast<double>(vsr_ref_fh[row]),
                 static_cast<double>(vsr_ref_fv[row]));
  console_write("Please input 'THIS' timing . Then HIT RETURN key !!");
  wait_return();
  const Measured measured = window_measure(row);
  if (measured.window != Window::inside) screen_help_show(HelpScreen::vsr_sync_error);
  switch (measured.window) {
    case Window::horizontal:
      console_write("<< WARNING !! >>  Horiz. sync Error !! \n");
      action_note(
          sync_error_note("fH", measured.fh, vsr_ref_fh[row], "kHz", measured.counts.fh_given_up));
      wait_return();
      return false;
    case Window::vertical:
      console_write("<< WARNING !! >>  Vert. sync Error !! \n");
      action_note(
          sync_error_note("fV", measured.fv, vsr_ref_fv[row], "Hz", measured.counts.fv_given_up));
      wait_return();
      return false;
    case Window::inside:
      break;
  }
  return true;
}

bool vsr_timing_matches(int16_t row) { return window_test(row) == Window::inside; }

bool vsr_interpolate(EepromFailures* given_up) {
  const uint16_t count0 = preset_read(0, 0, 0xFFFF) & COUNT_MASK;
  const uint16_t count3 = preset_read(3, 0, 0xFFFF) & COUNT_MASK;
  // A row never saved (count 0) or two rows of one timing give no line to
  // interpolate on: rows 1 and 2 keep what they hold.
  if (count0 == 0 || count3 == 0) return false;
  const float fh0 = FH_COUNT_NUMERATOR / static_cast<float>(count0);
  const float fh3 = FH_COUNT_NUMERATOR / static_cast<float>(count3);
  const float d = fh3 - fh0;
  if (d == 0.0f) return false;

  for (const RowField& f : INTERPOLATED) {
    const uint16_t g0 = preset_read_field(0, f.field);
    const uint16_t g3 = preset_read_field(3, f.field);
    const int16_t delta = static_cast<int16_t>(g3 - g0);
    for (int16_t k = 1; k <= 2; ++k) {
      float g = (vsr_ref_fh[k] - fh0) / d * static_cast<float>(delta) + static_cast<float>(g0);
      // Outside the field's range (a reference outside fH0..fH3) it is clamped, not wrapped.
      if (!(g > 0.0f)) g = 0.0f;
      if (g > f.top) g = f.top;
      const EepromResult written = preset_write(k, f.field, static_cast<uint16_t>(std::trunc(g)));
      if (given_up) *given_up += written;
    }
  }
  return true;
}

void intp_adjust(int16_t row) {
  clear_screen();
  if (!vsr_timing_prompt(row)) return;
  clear_screen();
  // Saved with the row: the counts of the opening, not those of the re-test.
  const Counts opening = read_counts();
  dac_rows_load(intp_params, intp_menu.values);
  attr_reset();
  cursor_show();
  goto_xy(5, 20);
  console_write("All data will be written in EEPROM when you hit 'e' key !");

  screen_help_show(HelpScreen::intp);
  int key = menu_show(intp_menu, 1);
  bool edited = false;
  for (;;) {
    if (edited) key = menu_select(intp_menu);
    key &= 0xFF;
    if (key == 'q' || key == 'Q') return;
    if (key == 'e' || key == 'E') break;
    // ESC leaves without saving here (the NON-VSR and preset screens edit on it).
    if (key == ESC) return;
    const IntpParam& param = intp_params[intp_menu.cursor];
    for (;;) {
      key = read_key();
      // ESC always ends the edit loop; before any edit it then leaves the screen.
      if (key == ESC) break;
      // The first carriage return after the menu opened is an edit key that changes nothing.
      if (key == 0x0D && edited) break;
      edited = true;
      attr_highlight();
      // A fresh DAC reading, not the menu value, is what the key steps.
      uint16_t x = 0;
      monitor_read(DAC_READ, static_cast<uint16_t>(param.dac), x);
      const uint16_t top = upper_limit(param);
      // Unsigned here, and the step itself stops at the limit: no limit check follows.
      if (key == KEY_UP || key == KEY_RIGHT) x = x >= top ? top : static_cast<uint16_t>(x + 1);
      if (key == KEY_DOWN || key == KEY_LEFT) x = x < 1 ? 0 : static_cast<uint16_t>(x - 1);
      if (key == 'D' || key == 'd') x = x < 16 ? 0 : static_cast<uint16_t>(x - 16);
      if (key == 'I' || key == 'i') x = x > top - 16 ? top : static_cast<uint16_t>(x + 16);
      monitor_write(DAC_WRITE, static_cast<uint16_t>(param.dac), x);
      intp_menu.values[intp_menu.cursor] = static_cast<int16_t>(x);
      menu_redraw_item(intp_menu);
    }
  }

  if (!vsr_timing_matches(row)) {
    action_note("INTP[" + std::to_string(row) + "] not stored: the input is no longer its timing");
    console_write("<< WARNING !! >>   It's not VSR timing !! \n");
    screen_help_show(HelpScreen::warning_wait);
    wait_return();
    return;
  }
  EepromFailures given_up;
  given_up += preset_write(row, VSR_FH_COUNT, opening.fh);
  given_up += preset_write(row, VSR_FV_COUNT, opening.fv);
  for (size_t i = 0; i < intp_params.size(); ++i) {
    given_up += preset_write(row, intp_params[i].field, static_cast<uint16_t>(intp_menu.values[i]));
  }
  EepromFailures worked_out;
  const bool interpolated = vsr_interpolate(&worked_out);
  // Each part says whether all of it was written, shorter when the count of
  // give-ups must fit too.
  const bool lost = given_up.any() || worked_out.any();
  std::string note = "INTP[" + std::to_string(row) + "] stored";
  if (given_up.writes.any()) {
    note += " in part";
  } else if (!lost) {
    note += " in the EEPROM with its timing";
  }
  if (interpolated) {
    note += worked_out.writes.any() ? ", INTP[1] and INTP[2] worked out in part"
                                    : ", INTP[1] and INTP[2] worked out";
  } else {
    note += "; INTP[1] and INTP[2] not changed";
  }
  given_up += worked_out;
  action_note(with_give_ups(note, given_up));
  if (!interpolated) {
    console_write("<< WARNING !! >>   INTP[1] and INTP[2] are not changed !! \n");
    console_write("   Save INTP[0] and INTP[3] with two different timings.  Hit RETURN key.\n");
    screen_help_show(HelpScreen::warning_wait);
    wait_return();
  }
}

void vsr_menu_run() {
  // Unlike the OTHER and EEPROM menus, ESC leaves this one.
  for (;;) {
    const int item = sub_menu_choose(vsr_menu, HelpScreen::vsr_menu, SubMenuLeave::e_or_escape);
    if (item < 0) return;
    if (item == 0) intp_adjust(0);
    if (item == 1) intp_adjust(3);
  }
}
