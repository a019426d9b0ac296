// The information page: input frequencies and sync, the adjustment DACs and
// the decoded monitor status, read afresh for every page.
#pragma once

inline constexpr double FH_COUNT_NUMERATOR = 256000.0;   // kHz times the horizontal count
inline constexpr double FV_COUNT_NUMERATOR = 1000000.0;  // Hz times the vertical count

// Main-menu entry: pages until a line other than Enter alone.
void information_loop();
// Reads the monitor and prints one page.
void information_show();
