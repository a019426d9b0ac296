// SPDX-License-Identifier: GPL-2.0-or-later
// The batch operations on single EEPROM bytes: print one, and write one and
// read it back, saying what the byte held when the link gives up.
#pragma once

#include "shell/batch.h"

BatchOutcome batch_read(const BatchStep& step, BatchContext& context);
BatchOutcome batch_write(const BatchStep& step, BatchContext& context);
