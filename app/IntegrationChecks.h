#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Velmorant {

// End-to-end checks of the MySQL client against a disposable server on 127.0.0.1 at the port
// (root, empty password). A CA file adds the two certificate checks. Everything the run makes
// is removed again on every way out.
void runIntegrationChecks(int64_t port, const std::optional<QString> &caFile);

} // namespace Velmorant
