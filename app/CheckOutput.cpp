/*
 * Prints check results to standard output and makes control characters visible; expect reports a
 * pass through line and a failure through an exception.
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

QString withVisibleControls(const QString &text)
{
    QString visible;
    visible.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || (unit >= 0x7f && unit <= 0x9f))
            visible += QString::asprintf("\\u%04X", unsigned(unit));
        else
            visible += c;
    }
    return visible;
}

void expect(bool holds, const QString &name)
{
    // Nothing is printed here on failure: the name travels in the exception, for whoever catches
    // it to report.
    if (!holds)
        throw AppError(QStringLiteral("FAIL: ") + name);
    line(QStringLiteral("PASS: ") + name);
}

} // namespace Velmorant::CheckOutput
