#pragma once

#include <QColor>
#include <QLinearGradient>

namespace Velmorant {

// The shared grey-and-teal colours of every window, sidebar and panel.
// Each value is made once, on first use, and shared for the life of the process.
class Palette {
public:
    Palette() = delete;

    static const QColor &background();
    static const QColor &panel();
    static const QColor &sidebar();
    static const QColor &line();
    static const QColor &accent();
    static const QColor &muted();
    // From the top edge (0, 0) to the bottom edge (0, 1) in object-bounding coordinates.
    static const QLinearGradient &silverHeader();
};

// The light system colours that the controls draw with, fixed so that the look does not depend
// on the desktop's theme.
class SystemColor {
public:
    SystemColor() = delete;

    static const QColor &label();
    static const QColor &secondaryLabel();
    static const QColor &tertiaryLabel();
    static const QColor &separator();
    static const QColor &textBackground();
    static const QColor &alternateRow();
    static const QColor &teal();
};

} // namespace Velmorant
