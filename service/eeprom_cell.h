// SPDX-License-Identifier: GPL-2.0-or-later
// Direct access to the monitor's EEPROM from the full main menu: read one
// byte, write one byte, and show all 896 bytes a page of 256 at a time.
#pragma once

void eeprom_cell_read();
void eeprom_cell_write();
void eeprom_dump_all();
