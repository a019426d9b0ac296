// SPDX-License-Identifier: GPL-2.0-or-later
// The batch operation --info: the information page's readings, decoded, as
// aligned text or (with --json) as one JSON object.
#pragma once

#include "shell/batch.h"

BatchOutcome batch_info(const BatchStep& step, BatchContext& context);
