// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/batch_eeprom.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "link/link.h"
#include "service/eeprom_checked.h"
#include "service/give_up_report.h"
#include "terminal/console.h"

namespace {

// Enough runs for any message a script or a technician reads whole.
constexpr int MESSAGE_RUNS = 8;

}  // namespace

// Pads with zeros to at least three digits: 5 becomes 005.
std::string batch_address(unsigned address) {
  char text[8];
  std::snprintf(text, sizeof text, "%03x", address);
  return text;
}

std::string batch_runs(const AddressSet& addresses) {
  return address_runs(addresses, MESSAGE_RUNS);
}

AddressSet batch_range(unsigned first, unsigned end) {
  AddressSet set;
  // The second bound matters because bitset::set throws past its size. A first at or beyond end
  // gives an empty set, which callers use to leave a phrase out; 3 and 6 give 3, 4 and 5.
  for (unsigned a = first; a < end && a < EEPROM_SIZE; ++a) set.set(a);
  return set;
}

std::string batch_count(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

BatchOutcome batch_signalled(int signal, const std::string& consequence) {
  // The status follows the shell's convention: SIGINT, signal 2, gives 130. The consequence is
  // appended as it is, so the caller supplies its own separator.
  return {128 + signal, "stopped by signal " + std::to_string(signal) + consequence};
}

BatchOutcome batch_stopped(const BatchContext& context, const char* doing, unsigned address,
                           const std::string& consequence) {
  // A pass cut short by a signal returns a short count just as a link failure does, so the pending
  // signal is looked at first.
  if (const int signal = console_pending_signal()) {
    return batch_signalled(signal, " at " + batch_address(address) + "; " + consequence);
  }
  return {BATCH_LINK_FAILURE, std::string("link failure ") + doing + " " + batch_address(address) +
                                  " " + link_give_up_reason(context.attempts_per_call()) + "; " +
                                  consequence};
}

BatchOutcome batch_differ(const AddressSet& differing, const char* what) {
  return {BATCH_MISMATCH, std::string(what) + batch_count(differing.count(), "byte") +
                              (differing.count() == 1 ? " differs: " : " differ: ") +
                              batch_runs(differing)};
}

// On false the value is left as it was, with or without --checked.
bool batch_read_byte(const BatchContext& context, uint16_t address, uint8_t& value) {
  if (context.request.checked) {
    const std::optional<uint8_t> agreed = eeprom_read_checked(address);
    if (agreed) value = *agreed;
    return agreed.has_value();
  }
  const EepromRead read = eeprom_read_result(address, 0xFF);
  if (read.result.given_up()) return false;
  value = static_cast<uint8_t>(read.value);
  return true;
}

size_t batch_read_listed(const BatchContext& context, std::span<EepromByte> bytes,
                         BatchProgress* progress) {
  size_t done = 0;
  // Called with the index of the byte about to be read, so the bar moves and a signal is noticed
  // before that exchange, not after it.
  auto proceed = [&](size_t n) {
    if (progress) progress->update(bytes[n].address);
    return !console_pending_signal();
  };
  if (!context.request.checked) {
    // Either way done counts bytes from the front of the list, so bytes[done] is the first one not
    // read; callers name it in their messages.
    done = eeprom_read_bytes(bytes, proceed);
  } else {
    while (done < bytes.size() && proceed(done) &&
           batch_read_byte(context, bytes[done].address, bytes[done].value)) {
      ++done;
    }
  }
  // The updates above name the byte being read, so the bar reaches its end only with this one past
  // the last. Testing done keeps back() off an empty list.
  if (progress && done == bytes.size() && done) progress->update(bytes.back().address + 1);
  return done;
}

int batch_read_bytes(const BatchContext& context, const char* label, uint16_t first, int count,
                     uint8_t* into) {
  std::optional<BatchProgress> progress;
  if (label) progress.emplace(label, first + count);
  std::vector<EepromByte> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i].address = static_cast<uint16_t>(first + i);
  const int read =
      static_cast<int>(batch_read_listed(context, bytes, progress ? &*progress : nullptr));
  // Only the bytes read are copied; the rest of the caller's buffer keeps its contents.
  for (int i = 0; i < read; ++i) into[i] = bytes[i].value;
  return read;
}
