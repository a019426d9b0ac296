// SPDX-License-Identifier: GPL-2.0-or-later
// The batch operations on whole EEPROM images: save, load (with its backup
// and read-back), verify, dump, and the comparison of two image files. A
// pass the link gives up says which addresses it did and did not reach.
#pragma once

#include "shell/batch.h"

BatchOutcome batch_save(const BatchStep& step, BatchContext& context);
BatchOutcome batch_load(const BatchStep& step, BatchContext& context);
BatchOutcome batch_verify(const BatchStep& step, BatchContext& context);
BatchOutcome batch_dump(const BatchStep& step, BatchContext& context);
BatchOutcome batch_diff(const BatchStep& step, BatchContext& context);
