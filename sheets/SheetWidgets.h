#pragma once

#include "controls/LongTextField.h"
#include "controls/Palette.h"
#include "controls/TextField.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <QWidget>

// Small helpers shared by the sheets and their forms.
namespace Velmorant::SheetWidgets {

inline QFont sized(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

inline void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette colours = widget->palette();
    if (colours.color(QPalette::WindowText) == colour)
        return;
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::Text, colour);
    widget->setPalette(colours);
}

inline QLabel *note(const QString &text, int pixels, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Also used for texts from the server (column types): never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(sized(parent->font(), pixels));
    label->setWordWrap(true);
    setTextColour(label, colour);
    return label;
}

// A rounded field whose title shows as its placeholder and its accessible name.
inline QLineEdit *titledField(const QString &objectName, const QString &title, QWidget *parent)
{
    auto *edit = new TextField(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(title);
    edit->setAccessibleName(title);
    return edit;
}

// The look every sheet shares: a fixed width on the panel colour, tinted with the accent, in the
// 15 px system font.
inline void applySheetLook(QWidget *sheet, int width)
{
    QPalette colours = sheet->palette();
    colours.setColor(QPalette::Window, Palette::panel());
    colours.setColor(QPalette::Highlight, Palette::accent());
    colours.setColor(QPalette::Link, Palette::accent());
    sheet->setPalette(colours);
    sheet->setAutoFillBackground(true);
    sheet->setFont(sized(sheet->font(), 15));
    sheet->setFixedWidth(width);
}

// A field for a value the user types or pastes, titled as titledField's: it stays quick and
// whole at any length.
inline LongTextField *valueField(const QString &objectName, const QString &title, QWidget *parent)
{
    auto *field = new LongTextField(parent);
    field->setFrame(true);
    field->setObjectName(objectName);
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    return field;
}

// Compare before setting, so that typing, the cursor and undo survive a refresh.
inline void setShownText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

inline void setShownText(LongTextField *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

inline void setShownText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace Velmorant::SheetWidgets
