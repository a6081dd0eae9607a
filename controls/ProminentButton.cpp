/*
 * Styles a push button as the main action through one style sheet that covers its normal, pressed
 * and disabled looks; the overload with a symbol runs the plain one first and then adds an icon.
 */
#include "controls/ProminentButton.h"

#include "controls/Palette.h"
#include "controls/Symbols.h"

#include <QPushButton>

namespace Velmorant {

namespace {

const QColor &disabledFill()
{
    static const QColor colour = QColor::fromRgbF(0, 0, 0, 0.07f);
    return colour;
}

} // namespace

void makeProminent(QPushButton *button, int cornerRadius, const QString &padding)
{
    const QColor &accent = Palette::accent();
    // The disabled colours are written with their alpha, as a plain name() would make them solid
    // black: tertiaryLabel at 0.26 becomes "#42000000".
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                       "border-radius: %2px; padding: %3; }"
                       " QPushButton:pressed { background: %4; }"
                       " QPushButton:disabled { color: %5; background: %6; }")
            .arg(accent.name(), QString::number(cornerRadius), padding, accent.darker(120).name(),
                SystemColor::tertiaryLabel().name(QColor::HexArgb),
                disabledFill().name(QColor::HexArgb)));
}

void makeProminent(
    QPushButton *button, int cornerRadius, const QString &padding, const QString &symbol)
{
    makeProminent(button, cornerRadius, padding);
    button->setIcon(Symbols::icon(symbol, Qt::white, SystemColor::tertiaryLabel()));
}

} // namespace Velmorant
