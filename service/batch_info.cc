// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/batch_info.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "link/link.h"
#include "service/information.h"
#include "shell/data_files.h"

namespace {

// The page's text without the blanks that keep its columns.
std::string plain(std::string_view text) {
  // A blank is copied only after a non-blank, so leading blanks go and inner runs shrink to one: "
  // A   B  " becomes "A B ", and the loop after this one drops the last blank.
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Widening to double before scaling keeps the float's stray digits out of the JSON: 31.47 becomes
// 314.7, rounds to 315 and is stored as 31.5.
double one_decimal(float value) { return std::round(static_cast<double>(value) * 10.0) / 10.0; }

}  // namespace

BatchOutcome batch_info(const BatchStep&, BatchContext& context) {
  colour_temp_names_load();
  const InformationReadings r = information_read(true);
  // One reading given up fails the whole page before any output, so a script never has to handle a
  // partial one.
  if (r.given_up) {
    return {BATCH_LINK_FAILURE, "link failure on a reading of the information page " +
                                    link_give_up_reason(context.attempts_per_call()) +
                                    "; nothing was printed"};
  }
  struct Field {
    const char* key;
    const char* label;
    std::string text;
  };
  // Bit 0 is the horizontal polarity and bit 1 the vertical: a sync_status of 1 gives H + and V -.
  const bool h_positive = r.sync_status & 1;
  const bool v_positive = r.sync_status & 2;
  const Field fields[] = {
      {"color", "COLOR", plain(information_colour_name(r.status0))},
      {"video_level", "VIDEO LEVEL", plain(information_video_level(r.status4))},
      {"clamp_pulse", "Clamp pulse", plain(information_clamp_pulse(r.sync_status))},
      {"dpms", "DPMS", plain(information_power_state(r.power_state))},
      {"signal", "Signal", plain(information_timing(r.timing_number))},
      {"input", "Input", plain(information_connector(r.status4))},
      {"sync_type", "Sync type", plain(information_sync_type(r.sync_status))},
      {"lock_out", "LOCK OUT", plain(information_lock_out(r.status4))},
      {"lock", "Lock", plain(information_lock(r.status4))},
      {"language", "LANGUAGE", plain(information_language(r.status0))},
  };
  const std::vector<InformationDac> dacs = information_dacs_shown(r.status2);
  // Null means the DAC has no on/off state to show, so callers use the result both as the test and
  // as the text.
  const auto moire_on = [&](const InformationDac& dac) -> const char* {
    if (information_dac_pair(r.status2) != InformationDacPair::moire) return nullptr;
    for (const InformationDac& moire : INFORMATION_MOIRE_DACS) {
      if (dac.dac == moire.dac) return information_moire_on(r.status4, dac.dac) ? "ON" : "OFF";
    }
    return nullptr;
  };

  if (context.request.json) {
    // The ordered variant keeps keys in the order they are assigned; the plain json type would
    // sort them by name.
    nlohmann::ordered_json page;
    page["fh"] = {{"khz", one_decimal(information_fh_khz(r.fh_count))},
                  {"count", r.fh_count},
                  {"sync", h_positive ? "+" : "-"}};
    page["fv"] = {{"hz", one_decimal(information_fv_hz(r.fv_count))},
                  {"count", r.fv_count},
                  {"sync", v_positive ? "+" : "-"}};
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const InformationDac& dac : dacs) {
      values[dac.key] = r.dacs[dac.dac];
      // The second letter tells ON from OFF, which turns the text into a JSON boolean under the
      // DAC's key plus "_on".
      if (const char* on = moire_on(dac)) values[std::string(dac.key) + "_on"] = on[1] == 'N';
    }
    page["dacs"] = values;
    for (const Field& field : fields) page[field.key] = field.text;
    page["timing_number"] = r.timing_number;
    page["status"] = {{"0", r.status0}, {"2", r.status2}, {"4", r.status4}};
    page["power_state"] = r.power_state;
    page["sync_status"] = r.sync_status;
    std::printf("%s\n", page.dump(2).c_str());
    return {};
  }
  // The text form prints counts and DAC values in hex, while the JSON holds the same numbers in
  // decimal: a count of 255 is ff here.
  std::printf("%-15s %.1f kHz, count %x, sync %c\n", "fH", information_fh_khz(r.fh_count),
              r.fh_count, h_positive ? '+' : '-');
  std::printf("%-15s %.1f Hz, count %x, sync %c\n", "fV", information_fv_hz(r.fv_count), r.fv_count,
              v_positive ? '+' : '-');
  for (const InformationDac& dac : dacs) {
    const char* on = moire_on(dac);
    std::printf("%-15s %x%s%s\n", dac.label, r.dacs[dac.dac], on ? " " : "", on ? on : "");
  }
  for (const Field& field : fields) std::printf("%-15s %s\n", field.label, field.text.c_str());
  return {};
}
