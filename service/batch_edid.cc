// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/batch_edid.h"

#include <cstdio>

#include "link/eeprom.h"
#include "service/batch_eeprom.h"
#include "service/ddc_edid.h"
#include "terminal/console.h"

namespace {

// Reads the whole block or says where it stopped. The read ends at the first byte it could not
// get, so the count read is also that byte's offset in the block. The consequence is the caller's
// account of what had been done by then.
BatchOutcome read_edid_block(const BatchContext& context, EdidBlock& block,
                             const std::string& consequence) {
  const int read =
      batch_read_bytes(context, nullptr, EDID_BLOCK_ADDRESS, EDID_BLOCK_SIZE, block.data());
  if (read < EDID_BLOCK_SIZE) {
    return batch_stopped(context, "reading", EDID_BLOCK_ADDRESS + read, consequence);
  }
  return {};
}

}  // namespace

BatchOutcome batch_edid_show(const BatchStep&, BatchContext& context) {
  EdidBlock block{};
  if (BatchOutcome outcome = read_edid_block(context, block, "nothing was printed");
      outcome.status != BATCH_OK) {
    return outcome;
  }
  std::fputs(edid_block_text(block).c_str(), stdout);
  return {};
}

BatchOutcome batch_edid_set(const BatchStep& step, BatchContext& context) {
  const EdidIdentity identity = edid_identity_read();
  // One unread field byte ends the step here, before the store, so a failure at this point leaves
  // the EEPROM untouched.
  for (int i = 0; i < EDID_FIELD_BYTES; ++i) {
    if (identity.unread[i]) {
      return batch_stopped(context, "reading", EDID_SERIAL_ADDRESS + i, "nothing was written");
    }
  }
  const EdidChanges changes{step.serial, step.week, step.year};
  const EdidStoreOutcome stored = edid_identity_store(identity, changes, true);
  // Going up from address 0 finds the lowest failure first. The bytes from the serial number up to
  // it are named as written; when the first field byte itself failed that range is empty and the
  // phrase is left out.
  for (unsigned a = 0; a < EEPROM_SIZE; ++a) {
    if (stored.failures.writes.test(a)) {
      AddressSet done = batch_range(EDID_SERIAL_ADDRESS, a);
      return batch_stopped(context, "writing", a,
                           (done.any() ? "written " + batch_runs(done) + ", " : "") +
                               batch_address(a) + " unknown; the checksum at 37f may be wrong");
    }
    if (stored.failures.reads.test(a)) {
      return batch_stopped(
          context, "reading", a,
          "the fields were written, the checksum at 37f was not (it may be wrong)");
    }
  }
  if (const int signal = console_pending_signal()) {
    return batch_signalled(signal, "; the fields and the checksum were written, not read back");
  }
  EdidBlock block{};
  if (BatchOutcome outcome =
          read_edid_block(context, block, "the fields and the checksum were written");
      outcome.status != BATCH_OK) {
    return outcome;
  }
  // Printed before the comparison, so a mismatch still shows what the monitor now holds.
  std::fputs(edid_block_text(block).c_str(), stdout);
  AddressSet differing;
  for (int i = 0; i < EDID_FIELD_BYTES; ++i) {
    const uint16_t a = EDID_SERIAL_ADDRESS + i;
    // The block starts at EDID_BLOCK_ADDRESS, so an EEPROM address becomes an index by subtracting
    // it.
    if (block[a - EDID_BLOCK_ADDRESS] != stored.values[i]) differing.set(a);
  }
  // The checksum is judged by the sum of the whole block, which must be 0, and a wrong sum is
  // reported at the checksum's address.
  if (edid_block_sum(block) != 0) differing.set(EDID_CHECKSUM_ADDRESS);
  if (differing.any()) return batch_differ(differing, "read back: ");
  return {};
}
