#pragma once

namespace Velmorant {

// The offline checks of the core logic: one "PASS: " line per check on standard output and a
// closing count; throws AppError "FAIL: " and the check's name at the first failed check.
void runUnitChecks();

} // namespace Velmorant
