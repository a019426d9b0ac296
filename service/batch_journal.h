// SPDX-License-Identifier: GPL-2.0-or-later
// The batch operations on the journal: undo a session, restore the monitor's
// first-seen copy (both written like a load: progress, read-back, the same
// exit statuses), and save an image the journal keeps as an image file.
#pragma once

#include "shell/batch.h"

BatchOutcome batch_undo(const BatchStep& step, BatchContext& context);
BatchOutcome batch_restore(const BatchStep& step, BatchContext& context);
BatchOutcome batch_extract(const BatchStep& step, BatchContext& context);
