/*
 * Orders two names by walking both in step, one run of digits or non-digits at a time, until a
 * pair of runs differs. Two digit runs compare by value; any other pair goes to the collator that
 * the constructor sets up.
 */
#include "core/NameOrder.h"

#include <QLocale>
#include <QStringView>

namespace Velmorant {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype runEnd(const QString &text, qsizetype from, bool digits)
{
    // The caller passes the kind of the character at from, so the run holds at least one character
    // and compare() moves forward on each pass.
    while (from < text.size() && isDigit(text[from]) == digits)
        ++from;
    return from;
}

// Equal values in different spellings ("07" and "7") compare equal.
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.sliced(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.sliced(1);
    // Without leading zeros the longer run is the larger number, so 10 follows 9 and no length of
    // digits can overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

NameOrder::NameOrder()
{
    // Qt compares the C locale code point by code point; a real collation reads better.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    m_collator = QCollator(locale);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int NameOrder::compare(const QString &a, const QString &b) const
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = isDigit(a[i]);
        const bool digitB = isDigit(b[j]);
        const qsizetype endA = runEnd(a, i, digitA);
        const qsizetype endB = runEnd(b, j, digitB);
        int order = 0;
        if (digitA && digitB)
            order = compareNumbers(
                QStringView(a).sliced(i, endA - i), QStringView(b).sliced(j, endB - j));
        else
            order = m_collator.compare(
                QStringView(a).sliced(i, endA - i), QStringView(b).sliced(j, endB - j));
        if (order != 0)
            return order;
        i = endA;
        j = endB;
    }
    // All paired runs were equal: the name with text left goes after, so "a" against "a1" gives 0
    // - 1 = -1.
    return (i < a.size()) - (j < b.size());
}

} // namespace Velmorant
