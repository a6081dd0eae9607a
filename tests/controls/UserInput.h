#pragma once

// Pointer input as the window system delivers it, for tests that drive controls the way a user
// does.
#include "controls/NativeGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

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

// A click on a cell of a grid.
inline void clickCell(NativeGrid *grid, int row, int column = 0)
{
    QAbstractItemView *table = grid->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
        table->visualRect(grid->model()->index(row, column)).center());
}

// A right-click on a cell of a grid; the menu it opens is closed again. Answers the texts of the
// menu's entries, none when no menu opened.
inline QStringList rightClickCell(NativeGrid *grid, int row, int column = 0)
{
    QAbstractItemView *table = grid->table();
    QStringList entries;
    QTimer::singleShot(50, grid, [&entries] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                entries.append(action->text());
            menu->close();
        }
    });
    const QPoint at = table->visualRect(grid->model()->index(row, column)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    QTest::qWait(120);
    return entries;
}

} // namespace Velmorant::UserInput
