#include "app/CommandLine.h"

#include <QByteArray>

#include <charconv>

namespace Velmorant::CommandLine {

namespace {

// The element right after the first exact match of the flag, if both exist.
std::optional<QString> valueAfter(const QStringList &arguments, const QString &flag)
{
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(index + 1);
}

} // namespace

std::optional<int64_t> decimalInteger(const QString &text)
{
    qsizetype start = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype index = start; index < text.size(); ++index) {
        // QChar::isDigit would also take digits of other scripts.
        const char16_t character = text.at(index).unicode();
        if (character < u'0' || character > u'9')
            return std::nullopt;
    }

    // from_chars takes a minus sign but no plus sign; the minus keeps INT64_MIN in range.
    const QByteArray digits = text.mid(text.startsWith(u'+') ? 1 : 0).toLatin1();
    int64_t value = 0;
    const auto [end, error]
        = std::from_chars(digits.constData(), digits.constData() + digits.size(), value, 10);
    if (error != std::errc() || end != digits.constData() + digits.size())
        return std::nullopt;
    return value;
}

Decision decide(const QStringList &arguments)
{
    Decision decision;
    if (arguments.contains(QStringLiteral("--self-test"))) {
        decision.mode = Mode::UnitChecks;
        return decision;
    }

    if (const auto portText = valueAfter(arguments, QStringLiteral("--integration-test"))) {
        if (const auto port = decimalInteger(*portText)) {
            decision.mode = Mode::IntegrationChecks;
            decision.port = *port;
            decision.caFile = valueAfter(arguments, QStringLiteral("--ca"));
            return decision;
        }
    }

    if (const auto folder = valueAfter(arguments, QStringLiteral("--make-icon"))) {
        decision.mode = Mode::MakeIcon;
        decision.iconFolder = *folder;
        return decision;
    }

    return decision;
}

} // namespace Velmorant::CommandLine
