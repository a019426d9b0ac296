// Placeholder until start-up lands.
#include "shell/startup.h"

#include "console/screen.h"
#include "link/link.h"

void pc_type_select() {
  pc_type = static_cast<int16_t>(pc_type - 1);
  link_set_profile(port_profile_for(pc_type));
}

bool chassis_check() {
  uint16_t value = 0;
  monitor_read(0x56, 2, value);
  return value == CHASSIS_ID;
}

void chassis_refuse() {}
