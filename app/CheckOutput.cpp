/*
 * Prints check results to standard output as flushed UTF-8 lines, and turns a check that does not
 * hold into a thrown AppError.
 */
#include "app/CheckOutput.h"

#include "core/AppError.h"

#include <QByteArray>

#include <cstdio>

namespace Velmorant::CheckOutput {

void line(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void expect(bool holds, const QString &name)
{
    if (!holds)
        throw AppError(QStringLiteral("FAIL: ") + name);
    line(QStringLiteral("PASS: ") + name);
}

} // namespace Velmorant::CheckOutput
