#include "controls/Picker.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

namespace Velmorant {

namespace {

// The entry as it fits the width: whole, or cut at its end with an ellipsis, the words before a
// closing number giving way first.
QString fitted(const QFontMetrics &metrics, const QString &text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    qsizetype start = text.size();
    while (start > 0 && text.at(start - 1).isDigit())
        --start;
    if (start == text.size() || start == 0 || text.at(start - 1) != u' ')
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString number = text.mid(start - 1);
    const int room = width - metrics.horizontalAdvance(number);
    const QString head = metrics.elidedText(text.left(start - 1), Qt::ElideRight, room);
    return head.isEmpty() ? number.mid(1) : head + number;
}

} // namespace

Picker::Picker(QWidget *parent)
    : QComboBox(parent)
{
    // QComboBox takes focus from the wheel itself.
    setFocusPolicy(Qt::StrongFocus);
}

void Picker::wheelEvent(QWheelEvent *event)
{
    // Left unaccepted, the event goes on to the scroll area that holds the picker.
    event->ignore();
}

void Picker::paintEvent(QPaintEvent *event)
{
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    // As QComboBox paints itself, with the shown text made to fit its field.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    QRect field
        = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (!option.currentIcon.isNull())
        field.setLeft(field.left() + option.iconSize.width() + 4);
    // The style draws the label one point in from either side of the field.
    option.currentText = fitted(fontMetrics(), option.currentText, field.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace Velmorant
