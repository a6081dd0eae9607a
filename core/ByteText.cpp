/*
 * Carries arbitrary bytes through a QString and back by giving each byte outside well-formed UTF-8
 * a code unit of its own. Both directions work alike: start marks the beginning of a run not yet
 * copied and index moves ahead, and the run is converted in one piece when an escape or the end is
 * reached. The two must agree on escapeBase and on the escaped range 0x80 to 0xFF.
 */
#include "core/ByteText.h"

namespace Velmorant::ByteText {

namespace {

// Added to the byte: 0xE9 becomes U+DCE9. Bytes below 0x80 are well-formed by themselves and so
// are not escaped.
constexpr char16_t escapeBase = 0xDC00;

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0 when there is none.
qsizetype sequenceLength(const unsigned char *bytes, qsizetype available)
{
    const unsigned char lead = bytes[0];
    qsizetype length = 0;
    char32_t minimum = 0;
    char32_t value = 0;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms; leads above 0xF4
    // would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (length > available)
        return 0;
    // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 shifted by six with
    // 0x29 added gives 0xE9.
    for (qsizetype index = 1; index < length; ++index) {
        if ((bytes[index] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (bytes[index] & 0x3F);
    }
    // Overlong forms, encoded surrogates and values beyond Unicode are not well-formed.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString fromBytes(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    QString text;
    text.reserve(bytes.size());
    qsizetype start = 0;
    qsizetype index = 0;
    while (index < bytes.size()) {
        const qsizetype length = sequenceLength(data + index, bytes.size() - index);
        if (length > 0) {
            index += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + start, index - start);
        // Only one byte is escaped before the scan tries again at the next, so a cut-off E2 82
        // becomes U+DCE2 U+DC82.
        text += QChar(char16_t(escapeBase + data[index]));
        start = ++index;
    }
    text += QString::fromUtf8(bytes.constData() + start, index - start);
    return text;
}

QByteArray toBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    qsizetype index = 0;
    while (index < text.size()) {
        const char16_t unit = text.at(index).unicode();
        // A proper pair is passed over whole. U+1F480 is D83D DC80, and its second half would
        // otherwise be taken for the escaped byte 0x80.
        if (QChar::isHighSurrogate(unit) && index + 1 < text.size()
            && QChar::isLowSurrogate(text.at(index + 1).unicode())) {
            index += 2;
            continue;
        }
        if (unit < escapeBase + 0x80 || unit > escapeBase + 0xFF) {
            ++index;
            continue;
        }
        bytes += QStringView(text).mid(start, index - start).toUtf8();
        bytes += char(unit - escapeBase);
        start = ++index;
    }
    bytes += QStringView(text).mid(start, index - start).toUtf8();
    return bytes;
}

} // namespace Velmorant::ByteText
