// SPDX-License-Identifier: GPL-2.0-or-later
// The operations of batch mode, each with its work, for the shell. The work
// lives with what it does: whole images, single bytes, the EDID block, the
// information readings.
#pragma once

#include "service/batch_cells.h"
#include "service/batch_edid.h"
#include "service/batch_image.h"
#include "service/batch_info.h"
#include "service/batch_journal.h"
#include "shell/batch.h"

inline constexpr BatchOperation BATCH_OPERATIONS[] = {
    {BatchOp::save, batch_save},           {BatchOp::load, batch_load},
    {BatchOp::verify, batch_verify},       {BatchOp::dump, batch_dump},
    {BatchOp::read, batch_read},           {BatchOp::write, batch_write},
    {BatchOp::edid_show, batch_edid_show}, {BatchOp::edid_set, batch_edid_set},
    {BatchOp::info, batch_info},           {BatchOp::diff, batch_diff},
    {BatchOp::undo, batch_undo},           {BatchOp::restore, batch_restore},
    {BatchOp::extract, batch_extract},
};
