// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/link_backend.h"

LinkBackend::~LinkBackend() = default;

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
    if (i > 0) names += i + 1 == rows.size() ? " or " : ", ";
    names += rows[i].name;
    if (i == 0 && mark_default) names += " (" + std::string(rows[i].help) + ", default)";
  }
  return names;
}

std::unique_ptr<LinkBackend> link_backend_start(const LinkBackendRow& row,
                                                const LinkOptions& options, std::string& error) {
  std::unique_ptr<LinkBackend> backend = row.open(options, error);
  if (!backend) return nullptr;
  if (!ports_install(backend->port_ops())) {
    error = "internal error: the " + std::string(row.name) +
            " link backend lacks one of the four port operations";
    return nullptr;
  }
  link_exchanger_install(backend->exchanger());
  return backend;
}
