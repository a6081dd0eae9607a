#pragma once

#include "core/TLSMode.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace Velmorant::ConnectionRules {

// The texts and rules of the connection sheet, kept apart from its widgets.

QString title(bool editing);
QString subtitle();
// The form is taller while the CA row is shown.
int formHeight(TLSMode mode);

enum class Tone { Muted, Warning };
struct Help {
    QString text;
    Tone tone = Tone::Muted;
    friend bool operator==(const Help &, const Help &) = default;
};
// The help line under the TLS picker.
Help tlsHelp(TLSMode mode);
// Whether the CA file row belongs to the form.
bool showsCARow(TLSMode mode);
QString keyringNote();

// The port as the field shows it, and the port read back from typed text: plain decimal digits
// with an optional sign; anything else (letters, blanks, grouping, fractions, an empty field, a
// number beyond 64 bits) is not a number and leaves the port as it was.
QString portText(int64_t port);
std::optional<int64_t> portFromText(const QString &text);

// What a successful test reports.
QString testReport(const QString &version, const QString &cipher);
// "Test connection" and "Save connection" share one rule.
bool actionsEnabled(bool testing, bool passwordUnavailable);

// The platform's red and orange, as the light appearance draws them.
QColor errorColour();
QColor warningColour();

} // namespace Velmorant::ConnectionRules
