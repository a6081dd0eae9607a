#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QRectF;

namespace Velmorant {

// The platform symbols that the screens name, drawn for this project and bundled as SVG
// resources, so that the look does not depend on an installed icon theme.
namespace Symbols {

QStringList bundledNames();
bool isBundled(const QString &name);

// A scalable icon of the symbol, drawn in `colour` or, when none is given, in the application
// palette's button text colour of the mode (so disabled icons grey out). Null for an unknown name.
QIcon icon(const QString &name, std::optional<QColor> colour = std::nullopt);
// The same in `colour`, and in `disabledColour` while its control is disabled.
QIcon icon(const QString &name, const QColor &colour, const QColor &disabledColour);

// Draws the symbol centred in `bounds`, keeping its square shape; false for an unknown name.
bool paint(const QString &name, QPainter &painter, const QRectF &bounds, const QColor &colour);

// A short readable stand-in for a symbol that cannot be drawn.
QString fallbackText(const QString &name);

} // namespace Symbols

} // namespace Velmorant
