#pragma once

#include <QCollator>
#include <QString>

namespace Velmorant {

// The Finder's order of names: locale-aware and case-insensitive, with runs of digits compared by
// their value. Qt's collator is used for the text between digit runs only: its numeric mode has
// no effect in this Qt build.
class NameOrder {
public:
    NameOrder();

    // Negative, zero or positive as a goes before, with or after b.
    int compare(const QString &a, const QString &b) const;

private:
    QCollator m_collator;
};

} // namespace Velmorant
