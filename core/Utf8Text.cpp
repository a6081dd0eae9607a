#include "core/Utf8Text.h"

#include <algorithm>

namespace Velmorant {

Utf8Text Utf8Text::fromUtf8(QByteArray bytes)
{
    Utf8Text text;
    text.m_bytes = std::move(bytes);
    return text;
}

QString Utf8Text::left(qsizetype length) const
{
    if (length <= 0)
        return QString();
    // A UTF-16 code unit takes at most three bytes (a pair of them four).
    qsizetype end = std::min(m_bytes.size(), length * 3);
    // Back to the first byte of a character, so that none is cut.
    if (end < m_bytes.size()) {
        while (end > 0 && (uchar(m_bytes.at(end)) & 0xC0) == 0x80)
            --end;
    }
    return QString::fromUtf8(m_bytes.constData(), end).left(length);
}

} // namespace Velmorant
