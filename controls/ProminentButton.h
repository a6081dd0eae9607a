#pragma once

#include <QString>

class QPushButton;

namespace Velmorant {

// Gives a bar's or a sheet's main action its accent fill. Disabled, the button turns to the
// platform's grey fill with faint text and symbol: a pale accent would look livelier than the
// enabled button beside it.
void makeProminent(QPushButton *button, int cornerRadius, const QString &padding);

// The same, with a white symbol before the title that fades with the text when disabled.
void makeProminent(
    QPushButton *button, int cornerRadius, const QString &padding, const QString &symbol);

} // namespace Velmorant
