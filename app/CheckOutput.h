#pragma once

#include <QString>

namespace Velmorant::CheckOutput {

// Writes the text and a line feed to standard output at once, so a later crash or failure
// never swallows the lines of checks that passed.
void line(const QString &text);

// "PASS: " and the name when the expectation holds; otherwise throws AppError "FAIL: " and the
// name, which ends the run.
void expect(bool holds, const QString &name);

// For checks that expect a failure: any thrown error counts, whatever its message.
template <typename Operation> bool fails(Operation &&operation)
{
    try {
        operation();
    } catch (...) {
        return true;
    }
    return false;
}

} // namespace Velmorant::CheckOutput
