// SPDX-License-Identifier: GPL-2.0-or-later
// The batch operations on the DDC EDID block: decode it, and set the
// serial number, week and year with the checksum, then show the result.
#pragma once

#include "shell/batch.h"

BatchOutcome batch_edid_show(const BatchStep& step, BatchContext& context);
BatchOutcome batch_edid_set(const BatchStep& step, BatchContext& context);
