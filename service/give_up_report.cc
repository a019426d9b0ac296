// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/give_up_report.h"

#include <cstdio>

#include "terminal/console.h"

// Turns the sets of EEPROM addresses the link failed on into console lines, reads before writes.
// One ascending scan folds each set into runs of neighbouring addresses, and the result tells the
// caller whether anything was printed.
std::string address_runs(const std::bitset<EEPROM_SIZE>& addresses, int max_runs) {
  std::string text;
  int runs = 0;
  char run[16];
  for (int a = 0; a < EEPROM_SIZE; ++a) {
    if (!addresses.test(a)) continue;
    int last = a;
    while (last + 1 < EEPROM_SIZE && addresses.test(last + 1)) ++last;
    // Tested only once a further run is found, so exactly max_runs runs end without the dots.
    if (runs == max_runs) {
      text += " ...";
      break;
    }
    if (last == a) {
      std::snprintf(run, sizeof run, "%s%03x", runs ? " " : "", a);
    } else {
      std::snprintf(run, sizeof run, "%s%03x-%03x", runs ? " " : "", a, last);
    }
    text += run;
    ++runs;
    // The loop's ++a then steps past the run.
    a = last;
  }
  return text;
}

namespace {

void report_line(const std::bitset<EEPROM_SIZE>& addresses, const char* what) {
  const size_t count = addresses.count();
  console_printf(" LINK GIVEN UP !! %zu BYTE%s NOT %s: %s\n", count, count == 1 ? "" : "S", what,
                 address_runs(addresses).c_str());
}

}  // namespace

bool give_up_report(const EepromFailures& failures) {
  if (failures.reads.any()) report_line(failures.reads, "READ");
  if (failures.writes.any()) report_line(failures.writes, "WRITTEN");
  return failures.any();
}
