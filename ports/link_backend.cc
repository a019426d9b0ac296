// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/link_backend.h"

#include "link/running_link.h"

// Looks backends up in the table and puts them on the running link. link_backend_start opens a
// row's backend, and link_backend_install compares its port operations with what it says of its
// exchanges before the link is changed. The link does not own the backend, so destroying one takes
// it off the link.
LinkBackend::~LinkBackend() { link_current().uninstall(*this); }

const LinkBackendRow* link_backend_named(std::string_view name) {
  for (const LinkBackendRow& row : link_backends()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::string link_backend_names(bool mark_default) {
  const std::span<const LinkBackendRow> rows = link_backends();
  std::string names;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Four rows give "sim, tty, ioport or bridge": only the last name is joined by "or".
    if (i > 0) names += i + 1 == rows.size() ? " or " : ", ";
    names += rows[i].name;
    if (i == 0 && mark_default) names += " (" + std::string(rows[i].help) + ", default)";
  }
  return names;
}

bool link_backend_install(LinkBackend& backend) {
  const PortOps ops = backend.port_ops();
  const bool none =
      !ops.port_out && !ops.port_in && !ops.interrupts_disable && !ops.interrupts_enable;
  // Its own exchanges need no port operations; any other needs all four.
  if (!(backend.exchanges_itself() ? none : ports_complete(ops))) return false;
  link_current().install(backend, ops);
  return true;
}

std::unique_ptr<LinkBackend> link_backend_start(const LinkBackendRow& row,
                                                const LinkOptions& options, std::string& error) {
  std::unique_ptr<LinkBackend> backend = row.open(options, error);
  if (!backend) return nullptr;
  if (!link_backend_install(*backend)) {
    error = "internal error: the " + std::string(row.name) +
            " link backend lacks one of the four port operations";
    // Returning here destroys the opened backend.
    return nullptr;
  }
  return backend;
}
