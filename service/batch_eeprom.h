// SPDX-License-Identifier: GPL-2.0-or-later
// What the batch operations on the EEPROM share: reading bytes (--checked
// honoured) under a progress bar, and the one line that says where a pass
// stopped or which bytes differ.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "link/eeprom.h"
#include "shell/batch.h"

using AddressSet = std::bitset<EEPROM_SIZE>;

// An address as the messages name it: three hexadecimal digits.
std::string batch_address(unsigned address);
// The runs of a set, short enough for a message read whole.
std::string batch_runs(const AddressSet& addresses);
// Addresses first .. end - 1 (cut at the EEPROM's end).
AddressSet batch_range(unsigned first, unsigned end);
// "1 byte", "2 bytes".
std::string batch_count(size_t n, const char* what);

// Why a pass over the EEPROM stopped at address: a signal, or the link.
BatchOutcome batch_stopped(const BatchContext& context, const char* doing, unsigned address,
                           const std::string& consequence);
// Stopped by a pending ending signal, with what became of the monitor.
BatchOutcome batch_signalled(int signal, const std::string& consequence);
// A mismatch naming the differing bytes, after what (e.g. "read back: ").
BatchOutcome batch_differ(const AddressSet& differing, const char* what);

// One EEPROM byte; false when the link gave up on it or, with --checked, when
// no two readings agreed. The caller has reset the failure record.
bool batch_read_byte(const BatchContext& context, uint16_t address, uint8_t& value);
// Reads the listed bytes in order under the progress bar (by address), if
// any, until one is not read or a signal comes; returns how many were read.
// Unchecked, they go in runs where the backend runs exchanges itself.
size_t batch_read_listed(const BatchContext& context, std::span<EepromByte> bytes,
                         BatchProgress* progress);
// Reads bytes first .. first + count - 1 into `into`, under a progress bar
// with that label unless it is null (a few bytes need none). Stops at the
// first byte the link gives up on, or at a signal; returns how many were read.
int batch_read_bytes(const BatchContext& context, const char* label, uint16_t first, int count,
                     uint8_t* into);
