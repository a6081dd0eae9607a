#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QWidget>

// The small look helpers that the SQL editor and query builder screens share.
namespace Velmorant::QueryLook {

inline QFont pixelFont(const QWidget *widget, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Sets three roles because widgets draw their text with different ones: a label uses WindowText, a
// button ButtonText and a text field Text.
inline void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::ButtonText, colour);
    colours.setColor(QPalette::Text, colour);
    widget->setPalette(colours);
}

inline void fill(QWidget *widget, const QColor &colour)
{
    // Without auto-fill a plain child widget leaves its background unpainted, and the Window
    // colour set below would not show.
    widget->setAutoFillBackground(true);
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, colour);
    widget->setPalette(colours);
}

// Plain text: names from the server are never read as markup.
inline QLabel *textLabel(const QString &text, int pixels, const QColor &colour, QWidget *parent,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(label, pixels, weight));
    setTextColour(label, colour);
    return label;
}

} // namespace Velmorant::QueryLook
