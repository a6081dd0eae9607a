/*
 * Fills the grid from a result made in memory and times five things in turn: the first load, the
 * first paint, a reload with the rows moved, a vertical scroll and a horizontal one. The window is
 * shown and its events handled before the first timer starts, so that creating it is left out of
 * the figures. Paints go through repaint(), which draws before it returns, where update() would
 * only queue the work. Both scrolls run on the reloaded rows.
 */
#include "controls/NativeGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Velmorant;

// Loads a 10,000 by 50 result into the grid and scrolls it from top to bottom, painting every step.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    constexpr int rows = 10000, columns = 50;
    QueryResult result;
    for (int c = 0; c < columns; ++c) {
        Field field;
        field.name = QStringLiteral("column_%1").arg(c);
        field.database = QStringLiteral("bench");
        field.table = QStringLiteral("wide");
        field.originalName = field.name;
        field.primary = c == 0;
        result.fields.push_back(field);
    }
    result.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // Tested first, so NULL wins over the other two kinds, even in the primary column: row
            // 0 has it in columns 0, 7, 14, row 1 in columns 6, 13, 20.
            if ((r + c) % 7 == 0)
                row.emplace_back(std::nullopt);
            else if (c % 3 == 0)
                row.emplace_back(QString::number(r * 31 + c));
            else
                row.emplace_back(QStringLiteral("value %1 of row %2").arg(c).arg(r));
        }
        result.rows.push_back(std::move(row));
    }

    NativeGrid grid;
    grid.resize(1280, 800);
    grid.setEditable(true);
    grid.show();
    app.processEvents();

    QElapsedTimer timer;
    timer.start();
    grid.setResult(result);
    const double resetMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    grid.table()->viewport()->repaint();
    const double firstPaintMs = double(timer.nsecsElapsed()) / 1e6;

    // A new page of the same columns: rows reloaded, columns kept.
    QueryResult next = result;
    next.id = QUuid::createUuid();
    // Moves the first row to the end, so every position gets another row's values while the row
    // count stays the same.
    std::rotate(next.rows.begin(), next.rows.begin() + 1, next.rows.end());
    timer.restart();
    grid.setResult(next);
    const double reloadMs = double(timer.nsecsElapsed()) / 1e6;

    auto scroll = [&](QScrollBar *bar, int step) {
        std::vector<double> frames;
        QElapsedTimer whole;
        whole.start();
        // A bar with maximum 0 still gives one frame, so the list indexed below is not empty.
        for (int value = 0; value <= bar->maximum(); value += step) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(value);
            grid.table()->viewport()->repaint();
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        }
        // Ascending order turns positions into percentiles: of 200 frames, index 100 is the median
        // and index 198 the 99th.
        std::sort(frames.begin(), frames.end());
        std::printf("  %zu frames in %.1f ms: median %.2f ms, 99th %.2f ms, worst %.2f ms\n",
            frames.size(), double(whole.nsecsElapsed()) / 1e6, frames[frames.size() / 2],
            frames[frames.size() * 99 / 100], frames.back());
    };

    std::printf("grid %d rows x %d columns, window 1280x800 (offscreen)\n", rows, columns);
    std::printf("  model reset + column build: %.1f ms, first paint %.1f ms, row reload %.1f ms\n",
        resetMs, firstPaintMs, reloadMs);
    std::printf("vertical scroll, top to bottom, 3 rows per step:\n");
    scroll(grid.table()->verticalScrollBar(), 99);
    std::printf("horizontal scroll, left to right, 120 px per step:\n");
    // Back to the top, as the vertical pass left the grid near its last rows.
    grid.table()->verticalScrollBar()->setValue(0);
    scroll(grid.table()->horizontalScrollBar(), 120);
    return 0;
}
