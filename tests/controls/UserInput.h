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

namespace Velmorant::UserInput {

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
