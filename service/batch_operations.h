// The operations of batch mode: EEPROM image save, load and verify, the
// dump, single bytes, the EDID block, the information readings and the
// comparison of two image files. They share the screens' file format,
// writes and readings, and stop at the first exchange the link gives up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "service/ddc_edid.h"
#include "shell/batch.h"

BatchOutcome batch_save(const BatchStep& step, BatchContext& context);
BatchOutcome batch_load(const BatchStep& step, BatchContext& context);
BatchOutcome batch_verify(const BatchStep& step, BatchContext& context);
BatchOutcome batch_dump(const BatchStep& step, BatchContext& context);
BatchOutcome batch_read(const BatchStep& step, BatchContext& context);
BatchOutcome batch_write(const BatchStep& step, BatchContext& context);
BatchOutcome batch_edid_show(const BatchStep& step, BatchContext& context);
BatchOutcome batch_edid_set(const BatchStep& step, BatchContext& context);
BatchOutcome batch_info(const BatchStep& step, BatchContext& context);
BatchOutcome batch_diff(const BatchStep& step, BatchContext& context);

// In BatchOp order.
inline constexpr BatchOperations BATCH_OPERATIONS = {
    batch_save,  batch_load,      batch_verify,   batch_dump, batch_read,
    batch_write, batch_edid_show, batch_edid_set, batch_info, batch_diff,
};

// The decoded EDID block as --edid-show prints it: header, manufacturer,
// product code, serial number, week and year, version, checksum.
std::string edid_block_text(const std::array<uint8_t, EDID_BLOCK_SIZE>& block);
