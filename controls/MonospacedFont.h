#pragma once

#include <QFont>

namespace Velmorant {

// The font of every monospaced text: fontconfig's answer for "monospace" when it really has a
// fixed pitch, else an installed family that has. Under some locales fontconfig answers with a
// proportional font that covers the locale's script, and indentation then collapses.
QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace Velmorant
