// SPDX-License-Identifier: GPL-2.0-or-later
// Every row of the link backend table opens with the command line's defaults
// and is complete: all four port operations, or none beside exchanges of its
// own. A backend that is neither is refused at start with an internal error
// naming it.
#include <gtest/gtest.h>

#include <set>

#include "link/running_link.h"
#include "ports/link_backend.h"
#include "tests/support/fake_bridge.h"

namespace {

// Clears one of the four operations.
void drop(PortOps& ops, int which) {
  switch (which) {
    case 0:
      ops.port_out = nullptr;
      break;
    case 1:
      ops.port_in = nullptr;
      break;
    case 2:
      ops.interrupts_disable = nullptr;
      break;
    default:
      ops.interrupts_enable = nullptr;
      break;
  }
}

// A table row's backend with one operation missing, as a half-built backend
// would be; with dropped_op -1, all it has and a claim to be the other kind.
const LinkBackendRow* wrapped_row = nullptr;
int dropped_op = 0;

class Incomplete : public LinkBackend {
 public:
  explicit Incomplete(std::unique_ptr<LinkBackend> inner) : inner_(std::move(inner)) {}
  PortOps port_ops() override {
    PortOps ops = inner_->port_ops();
    if (dropped_op >= 0) drop(ops, dropped_op);
    return ops;
  }
  bool exchanges_itself() const override { return dropped_op < 0 && !inner_->exchanges_itself(); }
  bool attach(uint16_t control, uint16_t status, std::string& error) override {
    return inner_->attach(control, status, error);
  }
  std::string describe() const override { return inner_->describe(); }
  bool finish(std::string& error) override { return inner_->finish(error); }

 private:
  std::unique_ptr<LinkBackend> inner_;
};

std::unique_ptr<LinkBackend> open_incomplete(const LinkOptions& options, std::string& error) {
  auto inner = wrapped_row->open(options, error);
  if (!inner) return nullptr;
  return std::make_unique<Incomplete>(std::move(inner));
}

// The command line's defaults; the bridge has no default device. The
// simulated monitor must not read or write the kept state of whoever runs the tests.
LinkOptions options_for(const LinkBackendRow& row) {
  LinkOptions options;
  options.sim_fresh = true;
  if (row.name == "bridge") options.device = "ttyUSB-fake";
  return options;
}

TEST(LinkBackends, EveryRowOpensWithAllFourOperations) {
  std::set<std::string_view> names;
  for (const LinkBackendRow& row : link_backends()) {
    EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
    EXPECT_EQ(link_backend_named(row.name), &row);
    FakeBridgeSys sys;   // a bridge board answers on the device
    sys.as_sudo_root();  // the ioport row needs root for its ports
    FakeSysInstalled installed(sys);
    std::string error;
    auto backend = link_backend_start(row, options_for(row), error);
    ASSERT_TRUE(backend) << row.name << ": " << error;
    // All four, or none from a backend whose exchanges are its own.
    const PortOps ops = backend->port_ops();
    const bool none =
        !ops.port_out && !ops.port_in && !ops.interrupts_disable && !ops.interrupts_enable;
    EXPECT_TRUE(backend->exchanges_itself() ? none : ports_complete(ops)) << row.name;
    EXPECT_FALSE(backend->describe().empty()) << row.name;
    EXPECT_TRUE(backend->finish(error)) << row.name << ": " << error;
    ports_uninstall();
  }
  EXPECT_EQ(link_backend_named("serial"), nullptr);
}

TEST(LinkBackends, ABackendMissingAnOperationIsRefusedAtStart) {
  for (const LinkBackendRow& row : link_backends()) {
    for (int op = 0; op < 4; ++op) {
      FakeBridgeSys sys;
      sys.as_sudo_root();
      FakeSysInstalled installed(sys);
      wrapped_row = &row;
      dropped_op = op;
      const LinkBackendRow incomplete{row.name, row.help, open_incomplete};
      std::string error;
      EXPECT_FALSE(link_backend_start(incomplete, options_for(row), error)) << row.name << op;
      EXPECT_EQ(error, "internal error: the " + std::string(row.name) +
                           " link backend lacks one of the four port operations");
    }
  }
  wrapped_row = nullptr;
}

// Port operations beside exchanges of its own, or exchanges of its own
// claimed without them, are as incomplete as a missing operation.
TEST(LinkBackends, ABackendOfTheOtherKindThanItSaysIsRefusedAtStart) {
  for (const LinkBackendRow& row : link_backends()) {
    FakeBridgeSys sys;
    sys.as_sudo_root();
    FakeSysInstalled installed(sys);
    wrapped_row = &row;
    dropped_op = -1;
    const LinkBackendRow mislabelled{row.name, row.help, open_incomplete};
    std::string error;
    EXPECT_FALSE(link_backend_start(mislabelled, options_for(row), error)) << row.name;
    EXPECT_EQ(error, "internal error: the " + std::string(row.name) +
                         " link backend lacks one of the four port operations");
  }
  wrapped_row = nullptr;
}

// A backend started on the running link and ended before it (as a test's
// does) takes its operations and its exchanges off the link with it: the
// link's next exchange never reaches a backend that is gone.
TEST(LinkBackends, ABackendEndedBeforeItsLinkLeavesNothingOfItsOwnInstalled) {
  for (const LinkBackendRow& row : link_backends()) {
    FakeBridgeSys sys;
    sys.as_sudo_root();
    FakeSysInstalled installed(sys);
    std::string error;
    auto backend = link_backend_start(row, options_for(row), error);
    ASSERT_TRUE(backend) << row.name << ": " << error;
    const LinkExchanger* const gone = backend.get();
    EXPECT_TRUE(backend->finish(error)) << row.name << ": " << error;
    backend.reset();
    EXPECT_NE(&link_current().exchanger(), gone) << row.name;
    EXPECT_FALSE(ports_complete(ports_installed())) << row.name;
  }
}

}  // namespace
