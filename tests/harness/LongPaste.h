#pragma once

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QWidget>

// Pastes a text of `length` characters, longer than QLineEdit's default limit of 32,767, over
// the field's text with Ctrl+V into the focused field, as a user does; gives the length the field
// then holds.
inline qsizetype lengthAfterLongPaste(QLineEdit *edit, qsizetype length)
{
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text += QChar(char16_t(u'a' + i % 26));
    QApplication::clipboard()->setText(text);
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    return edit->text().size();
}

// The same for every enabled line edit under `root` but those under `skip` (a field tested on
// its own), by object name; a combo box's edit counts under the combo box's name.
inline QMap<QString, qsizetype> lengthsAfterLongPaste(
    QWidget *root, qsizetype length, const QWidget *skip = nullptr)
{
    QMap<QString, qsizetype> lengths;
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        if (!edit->isEnabled() || edit->isReadOnly() || (skip && skip->isAncestorOf(edit)))
            continue;
        QString name = edit->objectName();
        if (name.isEmpty() && edit->parentWidget())
            name = edit->parentWidget()->objectName();
        lengths.insert(name, lengthAfterLongPaste(edit, length));
    }
    return lengths;
}
