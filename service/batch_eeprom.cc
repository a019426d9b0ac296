#include "service/batch_eeprom.h"

#include <cstdio>
#include <optional>

#include "link/link.h"
#include "platform/console.h"
#include "service/eeprom_checked.h"
#include "service/give_up_report.h"

namespace {

// Enough runs for any message a script or a technician reads whole.
constexpr int MESSAGE_RUNS = 8;

}  // namespace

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
  for (unsigned a = first; a < end && a < EEPROM_SIZE; ++a) set.set(a);
  return set;
}

std::string batch_count(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

BatchOutcome batch_signalled(int signal, const std::string& consequence) {
  return {128 + signal, "stopped by signal " + std::to_string(signal) + consequence};
}

BatchOutcome batch_stopped(const BatchContext& context, const char* doing, unsigned address,
                           const std::string& consequence) {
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

bool batch_read_byte(const BatchContext& context, uint16_t address, uint8_t& value) {
  if (context.request.checked) {
    const std::optional<uint8_t> agreed = eeprom_read_checked(address);
    if (agreed) value = *agreed;
    return agreed.has_value();
  }
  const uint16_t read = eeprom_read(address, 0xFF);
  if (eeprom_failures().reads.test(address)) return false;
  value = static_cast<uint8_t>(read);
  return true;
}

int batch_read_bytes(const BatchContext& context, const char* label, uint16_t first, int count,
                     uint8_t* into) {
  eeprom_failures_reset();
  std::optional<BatchProgress> progress;
  if (label) progress.emplace(label, count);
  for (int i = 0; i < count; ++i) {
    if (console_pending_signal()) return i;
    if (!batch_read_byte(context, static_cast<uint16_t>(first + i), into[i])) return i;
    if (progress) progress->update(i + 1);
  }
  return count;
}
