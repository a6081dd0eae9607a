#pragma once

#include <QByteArray>
#include <QString>

namespace Velmorant::ByteText {

// Text made from bytes that need not be UTF-8, such as command-line arguments and file names.
// Well-formed UTF-8 becomes its characters; every other byte becomes the lone surrogate
// U+DC80 to U+DCFF, which well-formed text never holds, so that toBytes gives it back unchanged.
QString fromBytes(const QByteArray &bytes);

// The bytes of text made by fromBytes, or the UTF-8 of any other text.
QByteArray toBytes(const QString &text);

} // namespace Velmorant::ByteText
