#pragma once

#include <QAccessible>
#include <QLabel>

namespace Velmorant::DrawnTextTest {

// The text a label shows, as Qt hands it to assistive tools: markup that the label renders is
// gone from it, so "<b>x</b>" read as rich text comes back as "x".
inline QString shownText(QLabel &label)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&label);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace Velmorant::DrawnTextTest
