#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace Velmorant {

// Canonically equivalent texts are equal (a composed é and e with a combining accent); letter
// case still counts. For names and texts typed by the user; cell values compare exactly.
inline bool sameText(const QString &left, const QString &right)
{
    return left == right
        || left.normalized(QString::NormalizationForm_C)
        == right.normalized(QString::NormalizationForm_C);
}

// Orders by Unicode code points after canonical composition, so upper-case ASCII sorts first.
inline bool codePointsLess(const QString &left, const QString &right)
{
    const QList<uint> a = left.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> b = right.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// The code point that starts at `at`, and in `length` how many UTF-16 units it takes: two for a
// surrogate pair, else one (a lone surrogate stands for itself).
inline char32_t codePointAt(QStringView text, qsizetype at, qsizetype &length)
{
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(c, text[at + 1]);
    }
    length = 1;
    return c.unicode();
}

} // namespace Velmorant
