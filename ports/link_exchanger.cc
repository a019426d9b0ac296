// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/link_exchanger.h"

namespace {
// Not owned: whoever installs an exchanger must replace it before it is destroyed.
LinkExchanger* installed = nullptr;
}  // namespace

void link_exchanger_install(LinkExchanger* exchanger) { installed = exchanger; }
LinkExchanger* link_exchanger() { return installed; }
