#pragma once

// Pointer and keyboard input as the window system delivers it, for tests that drive controls
// the way a user does.
#include "controls/NativeGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <memory>

namespace Velmorant::UserInput {

// The centre of a widget in the coordinates of its window.
inline QPoint centreOf(const QWidget *widget)
{
    return widget->mapTo(widget->window(), widget->rect().center());
}

// Turns the wheel by some notches (negative: towards the user) at a point of a window. The
// event goes to the widget under the pointer and, as a real one does, travels on to the widgets
// around it while none accepts it.
inline void turnWheel(QWidget *window, QPoint at, int notches)
{
    QWidget *target = window->childAt(at);
    if (!target)
        target = window;
    const QPointF local = target->mapFrom(window, at);
    QWheelEvent event(local, window->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

// The user's double-click as the window system delivers it: press, release, press, double-click,
// release.
inline void doubleClick(QWidget *widget, QPoint at)
{
    const QPointF local(at), global(widget->mapToGlobal(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
             QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons
            = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// A double-click on a cell of a grid, which opens its editor where the cell is editable.
inline void doubleClickCell(NativeGrid *grid, int row, int column)
{
    QAbstractItemView *table = grid->table();
    doubleClick(table->viewport(), table->visualRect(grid->model()->index(row, column)).center());
}

// Types a text key by key, as a keyboard layout or an input method delivers it: one key event
// per character, carrying the character's text (QTest's own typing knows ASCII only).
inline void typeText(QWidget *widget, const QString &text)
{
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text.at(at).isHighSurrogate() ? 2 : 1;
        const QString character = text.mid(at, length);
        const char16_t code = character.front().unicode();
        const Qt::Key key = code < 0x80 && QChar(code).isLetterOrNumber()
            ? Qt::Key(QChar(code).toUpper().unicode())
            : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, character, Qt::NoModifier);
        at += length;
    }
}

// Picks the entry at `index` of a combo box on a shown window as a user does: a click on the
// box's arrow opens its pop-up, a click on the entry in the pop-up's list picks it and closes the
// pop-up. True when the box then shows that entry.
[[nodiscard]] inline bool pickEntry(QComboBox *box, int index)
{
    // A box just added shows once its window has laid it out; a user waits for it too.
    if (!QTest::qWaitFor([box] { return box->isVisible(); }, 5000) || !box->isEnabled() || index < 0
        || index >= box->count())
        return false;
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.subControls = QStyle::SC_All;
    const QPoint arrow
        = box->style()
              ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box)
              .center();
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow);
    QAbstractItemView *list = box->view();
    if (!list->isVisible())
        return false;
    const QModelIndex entry = box->model()->index(index, box->modelColumn(), box->rootModelIndex());
    list->scrollTo(entry);
    QWidget *entries = list->viewport();
    const QPoint at = list->visualRect(entry).center();
    // The pointer travels to the entry first, as a hand does: until it has gone some way from
    // where the box was pressed, the pop-up takes a release for the end of a press-and-drag.
    const QPoint pressed = entries->mapFromGlobal(box->mapToGlobal(arrow));
    const QRect area = entries->rect();
    QPoint away = area.topLeft();
    for (const QPoint corner : {area.topRight(), area.bottomLeft(), area.bottomRight()}) {
        if ((corner - pressed).manhattanLength() > (away - pressed).manhattanLength())
            away = corner;
    }
    QTest::mouseMove(entries, away);
    QTest::mouseMove(entries, at);
    QTest::mouseClick(entries, Qt::LeftButton, {}, at);
    return !list->isVisible() && box->currentIndex() == index;
}

// A click on a cell of a grid.
inline void clickCell(NativeGrid *grid, int row, int column = 0)
{
    QAbstractItemView *table = grid->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
        table->visualRect(grid->model()->index(row, column)).center());
}

// A right-click at a point of a view's viewport. `look` sees the menu it opened, or none, and
// the menu is closed again; a menu run in a loop of its own is looked at and closed in that loop.
inline void rightClickAt(
    QAbstractScrollArea *view, QPoint at, const std::function<void(QMenu *)> &look)
{
    auto looked = std::make_shared<bool>(false);
    QTimer::singleShot(0, view, [look, looked] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        look(menu);
        if (menu)
            menu->close();
        *looked = true;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    if (!QTest::qWaitFor([&looked] { return *looked; }, 30000))
        qFatal("the menu of a right-click was never looked at");
}

// A right-click on a cell of a grid; the menu it opens is closed again. Answers the texts of the
// menu's entries, none when no menu opened.
inline QStringList rightClickCell(NativeGrid *grid, int row, int column = 0)
{
    QAbstractItemView *table = grid->table();
    QStringList entries;
    rightClickAt(table, table->visualRect(grid->model()->index(row, column)).center(),
        [&entries](QMenu *menu) {
            for (QAction *action : menu ? menu->actions() : QList<QAction *>())
                entries.append(action->text());
        });
    return entries;
}

// Pastes a text of `length` characters, longer than QLineEdit's default limit of 32,767, over
// the field's text with Ctrl+V into the focused field, as a user does; gives the length the field
// then holds. The field is a line edit or a long-text field.
template <typename Field> qsizetype lengthAfterLongPaste(Field *field, qsizetype length)
{
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text += QChar(char16_t(u'a' + i % 26));
    QApplication::clipboard()->setText(text);
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    return field->text().size();
}

// The same for every enabled text field under `root` but those under `skip` (a field tested on
// its own), by object name; a combo box's edit counts under the combo box's name.
inline QMap<QString, qsizetype> lengthsAfterLongPaste(
    QWidget *root, qsizetype length, const QWidget *skip = nullptr)
{
    QMap<QString, qsizetype> lengths;
    const auto name = [](const QWidget *field) {
        QString name = field->objectName();
        if (name.isEmpty() && field->parentWidget())
            name = field->parentWidget()->objectName();
        return name;
    };
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        if (!edit->isEnabled() || edit->isReadOnly() || (skip && skip->isAncestorOf(edit)))
            continue;
        lengths.insert(name(edit), lengthAfterLongPaste(edit, length));
    }
    for (LongTextField *field : root->findChildren<LongTextField *>()) {
        if (field->isEnabled() && !(skip && skip->isAncestorOf(field)))
            lengths.insert(name(field), lengthAfterLongPaste(field, length));
    }
    return lengths;
}

} // namespace Velmorant::UserInput
