// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/give_up_report.h"

#include <gtest/gtest.h>

namespace {

// Checks how sets of addresses are written as text; set_of builds each set from pairs of first and
// last address, both included, so a pair of equal numbers is a single address.
std::bitset<EEPROM_SIZE> set_of(std::initializer_list<std::pair<int, int>> runs) {
  std::bitset<EEPROM_SIZE> set;
  for (auto [first, last] : runs) {
    for (int a = first; a <= last; ++a) set.set(a);
  }
  return set;
}

TEST(AddressRuns, NamesRunsAndSingleAddresses) {
  EXPECT_EQ(address_runs(set_of({})), "");
  EXPECT_EQ(address_runs(set_of({{0x100, 0x109}})), "100-109");
  EXPECT_EQ(address_runs(set_of({{0x000, 0x000}, {0x0a0, 0x0a1}, {0x37f, 0x37f}})),
            "000 0a0-0a1 37f");
  EXPECT_EQ(address_runs(set_of({{0, 0x37f}})), "000-37f");
}

// With every second address set, no two join into a run, so the limit of 3 is reached at once.
TEST(AddressRuns, CutsAfterTheLimit) {
  std::bitset<EEPROM_SIZE> every_other;
  for (int a = 0; a < EEPROM_SIZE; a += 2) every_other.set(a);
  EXPECT_EQ(address_runs(every_other, 3), "000 002 004 ...");
}

}  // namespace
