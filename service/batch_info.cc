#include "service/batch_info.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "service/information.h"
#include "shell/data_files.h"

namespace {

// The page's text without the blanks that keep its columns.
std::string plain(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The DACs of the information page, in its order, by the names it shows
// (DACs 14 and 15 follow below: their names depend on status byte 2).
struct InfoDac {
  const char* key;  // JSON
  const char* label;
  uint8_t dac;
};

constexpr InfoDac INFO_DACS[] = {
    {"h_drive_b", "H.DRIVE +B", 12},
    {"h_drive_duty", "H.DRIVE DUTY", 7},
    {"h_size", "H.SIZE", 10},
    {"v_size", "V.SIZE", 6},
    {"h_position", "H.POSITION", 5},
    {"v_position", "V.POSITION", 0},
    {"v_pcc", "V.PCC", 2},
    {"v_pcc_balance", "V.PCC BALANCE", 4},
    {"v_pcc_corner", "V.PCC CORNER", 11},
    {"trapezoid", "TRAPEZOID", 3},
    {"parallelogram", "PARALLELOGRAM", 1},
    {"rotation", "ROTATION", 13},
    {"osd_contrast", "OSD CONTRAST", 22},
    {"v_lin_s", "V.LIN(S)", 8},
    {"v_lin_c", "V.LIN(C)", 9},
    {"eht", "EHT", 17},
    {"abl", "ABL", 27},
    {"contrast", "CONTRAST", 18},
    {"brightness", "BRIGHTNESS", 16},
    {"r_sub_contrast", "SUB-CONTRAST R", 19},
    {"g_sub_contrast", "SUB-CONTRAST G", 21},
    {"b_sub_contrast", "SUB-CONTRAST B", 20},
    {"r_low_light", "LOW-LIGHT R", 24},
    {"g_low_light", "LOW-LIGHT G", 26},
    {"b_low_light", "LOW-LIGHT B", 25},
};

constexpr InfoDac CONVERGENCE_DACS[] = {
    {"h_convergence", "H.CONVERGENCE", 14},
    {"v_convergence", "V.CONVERGENCE", 15},
};
constexpr InfoDac MOIRE_DACS[] = {
    {"h_moire", "H.MOIRE", 14},
    {"v_moire", "V.MOIRE", 15},
};
constexpr int MOIRE_ON_BIT[] = {1, 2};  // of status byte 4, for H and V
constexpr size_t DAC_PAIR_PLACE = 17;   // in INFO_DACS: after ABL, as on the page

double one_decimal(float value) { return std::round(static_cast<double>(value) * 10.0) / 10.0; }

}  // namespace

BatchOutcome batch_info(const BatchStep&, BatchContext& context) {
  colour_temp_names_load();
  const InformationReadings r = information_read(true);
  if (r.given_up) {
    return {BATCH_LINK_FAILURE, "link failure on a reading of the information page after " +
                                    std::to_string(context.attempts_per_call()) +
                                    " attempts; nothing was printed"};
  }
  struct Field {
    const char* key;
    const char* label;
    std::string text;
  };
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
  std::vector<InfoDac> dacs(std::begin(INFO_DACS), std::end(INFO_DACS));
  const InformationDacPair pair = information_dac_pair(r.status2);
  if (pair == InformationDacPair::convergence) {
    dacs.insert(dacs.begin() + DAC_PAIR_PLACE, std::begin(CONVERGENCE_DACS),
                std::end(CONVERGENCE_DACS));
  } else if (pair == InformationDacPair::moire) {
    dacs.insert(dacs.begin() + DAC_PAIR_PLACE, std::begin(MOIRE_DACS), std::end(MOIRE_DACS));
  }
  const auto moire_on = [&](const InfoDac& dac) -> const char* {
    if (pair != InformationDacPair::moire || dac.dac < 14 || dac.dac > 15) return nullptr;
    return (r.status4 >> MOIRE_ON_BIT[dac.dac - 14]) & 1 ? "ON" : "OFF";
  };

  if (context.request.json) {
    nlohmann::ordered_json page;
    page["fh"] = {{"khz", one_decimal(information_fh_khz(r.fh_count))},
                  {"count", r.fh_count},
                  {"sync", h_positive ? "+" : "-"}};
    page["fv"] = {{"hz", one_decimal(information_fv_hz(r.fv_count))},
                  {"count", r.fv_count},
                  {"sync", v_positive ? "+" : "-"}};
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const InfoDac& dac : dacs) {
      values[dac.key] = r.dacs[dac.dac];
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
  std::printf("%-15s %.1f kHz, count %x, sync %c\n", "fH", information_fh_khz(r.fh_count),
              r.fh_count, h_positive ? '+' : '-');
  std::printf("%-15s %.1f Hz, count %x, sync %c\n", "fV", information_fv_hz(r.fv_count), r.fv_count,
              v_positive ? '+' : '-');
  for (const InfoDac& dac : dacs) {
    const char* on = moire_on(dac);
    std::printf("%-15s %x%s%s\n", dac.label, r.dacs[dac.dac], on ? " " : "", on ? on : "");
  }
  for (const Field& field : fields) std::printf("%-15s %s\n", field.label, field.text.c_str());
  return {};
}
