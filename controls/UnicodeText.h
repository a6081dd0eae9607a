#pragma once

#include <QString>

namespace Velmorant {

// Canonically equivalent texts are equal (a composed é and e with a combining accent); letter
// case still counts.
inline bool sameText(const QString &left, const QString &right)
{
    return left == right
        || left.normalized(QString::NormalizationForm_C)
        == right.normalized(QString::NormalizationForm_C);
}

} // namespace Velmorant
