// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/batch_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "shell/options.h"

namespace {

// The option table names the operations, the bound table gives their work:
// every operation of the one is in the other, once.
TEST(BatchOperations, EveryOperationOptionHasItsWorkBoundOnce) {
  for (const OptionRow& row : option_table()) {
    if (row.kind != OptionKind::operation) continue;
    const auto bound =
        std::count_if(std::begin(BATCH_OPERATIONS), std::end(BATCH_OPERATIONS),
                      [&](const BatchOperation& o) { return o.op == row.operation; });
    EXPECT_EQ(bound, 1) << row.name;
  }
  for (const BatchOperation& operation : BATCH_OPERATIONS) {
    const auto& options = option_table();
    EXPECT_TRUE(std::any_of(options.begin(), options.end(), [&](const OptionRow& row) {
      return row.kind == OptionKind::operation && row.operation == operation.op;
    })) << static_cast<int>(operation.op);
    EXPECT_NE(operation.run, nullptr) << static_cast<int>(operation.op);
  }
}

}  // namespace
