/*
 * Supplies the connection sheet with its wording, its colours and the decisions that need no
 * widgets. The functions keep no state here, so the sheet can ask again at every refresh.
 */
#include "sheets/ConnectionRules.h"

#include "client/MySQLConnection.h"

#include <limits>

namespace Velmorant::ConnectionRules {

QString title(bool editing)
{
    return editing ? QStringLiteral("Connection settings") : QStringLiteral("New connection");
}

QString subtitle()
{
    return QStringLiteral("Connect directly to a MySQL or MariaDB server.");
}

// The 45 units between the two heights go with the CA row, so a change to the form's other rows
// has to be made in both numbers.
int formHeight(TLSMode mode)
{
    return showsCARow(mode) ? 463 : 418;
}

Help tlsHelp(TLSMode mode)
{
    switch (mode) {
    case TLSMode::Verify:
#ifdef Q_OS_MACOS
        return {QStringLiteral("Uses the Mac's ") + MySQLConnection::defaultCAFile()
                + QStringLiteral(" when no custom CA is selected. Hostname verification is "
                                 "enabled."),
            Tone::Muted};
#else
        return {QStringLiteral("Uses the system's ") + MySQLConnection::defaultCAFile()
                + QStringLiteral(" when no custom CA is selected. Hostname verification is "
                                 "enabled."),
            Tone::Muted};
#endif
    case TLSMode::Require:
        return {QStringLiteral("Encrypts traffic without verifying the server certificate."),
            Tone::Warning};
    case TLSMode::Disabled:
        break;
    }
    return {
        QStringLiteral(
            "Traffic is unencrypted. Choose Verify certificate for a server that supports TLS."),
        Tone::Muted};
}

bool showsCARow(TLSMode mode)
{
    return mode == TLSMode::Verify;
}

QString keyringNote()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Passwords are stored in macOS Keychain.");
#else
    return QStringLiteral("Passwords are stored in the system keyring.");
#endif
}

QString portText(int64_t port)
{
    return QString::number(port);
}

// Reads an optional sign and then digits, and gives up at the first character that does not fit.
// Only 64 bits limit the result, not the range of ports: "70000" gives 70000, "-5" gives -5, "+"
// gives nullopt.
std::optional<int64_t> portFromText(const QString &text)
{
    qsizetype index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == u'+' || text[index] == u'-')) {
        negative = text[index] == u'-';
        ++index;
    }
    if (index == text.size())
        return std::nullopt;
    // Accumulated as a negative number so that the lowest 64-bit value fits too.
    int64_t value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, as signed overflow is undefined. At -922337203685477580 a
        // further 8 passes and gives the lowest value; for a 9 the bound is -922337203685477579,
        // so the number is refused.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart: 9223372036854775808 is refused, but
        // accepted with a minus sign.
        if (value == std::numeric_limits<int64_t>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

QString testReport(const QString &version, const QString &cipher)
{
    return QStringLiteral("Connected · MySQL ") + version + QStringLiteral(" · ")
        + (cipher.isEmpty() ? QStringLiteral("unencrypted TCP") : cipher);
}

bool actionsEnabled(bool testing, bool passwordUnavailable)
{
    return !testing && !passwordUnavailable;
}

QColor errorColour()
{
    return QColor::fromRgbF(1.0f, 0.231f, 0.188f);
}

QColor warningColour()
{
    return QColor::fromRgbF(1.0f, 0.584f, 0.0f);
}

} // namespace Velmorant::ConnectionRules
