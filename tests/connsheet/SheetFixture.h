#pragma once

#include "sheets/ConnectionSheet.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>

// Shared helpers of the connection sheet tests: finding the sheet's controls by name and typing
// into them as a user would.
namespace Velmorant::SheetFixture {

template <typename T> T *control(QWidget *sheet, const char *name)
{
    T *found = sheet->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("The sheet has no control named %s", name);
    return found;
}

// Replaces the field's text by typing, one key at a time.
inline void retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

inline void retype(QWidget *sheet, const char *name, const QString &text)
{
    retype(control<QLineEdit>(sheet, name), text);
}

// The colour a label draws its text in.
inline QColor textColour(QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

} // namespace Velmorant::SheetFixture
