#pragma once

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

namespace Velmorant::DrawnTextTest {

// The text a label shows, as Qt hands it to assistive tools: markup that the label renders is
// gone from it, so "<b>x</b>" read as rich text comes back as "x".
inline QString shownText(QLabel &label)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&label);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Whether a view draws the line of the block that holds `position` from left to right: its first
// character stands left of its last. A line laid out right to left reads mirrored, its first
// character at the right edge.
inline bool drawnLeftToRight(const QPlainTextEdit &view, int position)
{
    const QTextBlock block = view.document()->findBlock(position);
    // Asking for the block's extent lays it out, as painting it would.
    view.document()->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(0);
    const int last = block.length() - 2;
    return line.isValid() && last > 0
        && line.lineNumber() == block.layout()->lineForTextPosition(last).lineNumber()
        && line.cursorToX(0) < line.cursorToX(last);
}

} // namespace Velmorant::DrawnTextTest
