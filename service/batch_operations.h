// SPDX-License-Identifier: GPL-2.0-or-later
// The operations of batch mode, bound for the shell in BatchOp order. Each
// lives with what it does: whole images, single bytes, the EDID block, the
// information readings.
#pragma once

#include "service/batch_cells.h"
#include "service/batch_edid.h"
#include "service/batch_image.h"
#include "service/batch_info.h"
#include "service/batch_journal.h"
#include "shell/batch.h"

// In BatchOp order.
inline constexpr BatchOperations BATCH_OPERATIONS = {
    batch_save,  batch_load,      batch_verify,   batch_dump, batch_read,
    batch_write, batch_edid_show, batch_edid_set, batch_info, batch_diff,
    batch_undo,  batch_restore,   batch_extract,
};
