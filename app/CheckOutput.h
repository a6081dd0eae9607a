#pragma once

#include <QString>

namespace Velmorant::CheckOutput {

// Writes the text and a line feed to standard output at once, so a later crash or failure
// never swallows the lines of checks that passed.
void line(const QString &text);

// The text with every control character (C0, DEL, C1) written as a visible escape, a backslash,
// "u" and four upper-case hexadecimal digits (ESC is \u001B), so that a message holding a text from
// outside, such as a server's error, cannot drive the terminal. Every other character stays as it
// is.
QString withVisibleControls(const QString &text);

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
