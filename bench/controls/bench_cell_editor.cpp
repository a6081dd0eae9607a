// Editing a 1 MB cell of the results grid: how long the GUI thread is held when the editor opens
// on a double-click and for each key, measured by a 1 ms heartbeat from the step until it has
// been painted. A plain QLineEdit holding the same text and taking the same keys is the
// reference. Texts: 1 MB without a blank, 1 MB of words, and 1 MB pasted into a short cell.

#include "bench/Heartbeat.h"
#include "controls/NativeGrid.h"
#include "tests/controls/UserInput.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace Velmorant;
using namespace Velmorant::Bench;

namespace {

// Counted in characters, 1,048,576 of them; a QString takes two bytes of memory for each.
constexpr qsizetype megabyte = 1 << 20;

QString oneMegabyte(bool words)
{
    QString text;
    text.reserve(megabyte);
    // With words, every seventh character is a blank in place of its letter, so the text runs
    // "abcdef hijklm opqrst" and so on; without, the alphabet simply repeats.
    for (qsizetype i = 0; i < megabyte; ++i)
        text += words && i % 7 == 6 ? QChar(u' ') : QChar(char16_t(u'a' + i % 26));
    return text;
}

// One row whose long value sits in column 1, the cell that grid() double-clicks. The fields name
// their table and mark id as the key, like a result read from a real table.
QueryResult resultWith(const QString &value)
{
    QueryResult result;
    for (const char *name : {"id", "body"}) {
        Field field;
        field.name = QString::fromLatin1(name);
        field.database = QStringLiteral("bench");
        field.table = QStringLiteral("notes");
        field.originalName = field.name;
        field.primary = field.name == QStringLiteral("id");
        result.fields.push_back(field);
    }
    result.rows = {Row {QStringLiteral("1"), value}};
    return result;
}

using Keys = std::vector<std::pair<const char *, std::function<void(QWidget *)>>>;

// Captures by value because the returned function outlives this call, and takes the widget only
// when pressed, since the editors do not exist yet when the list is made.
auto key(Qt::Key code, Qt::KeyboardModifiers modifiers = {})
{
    return [code, modifiers](QWidget *editor) { QTest::keyClick(editor, code, modifiers); };
}

// The keys a user gives the open editor, in order.
Keys keys()
{
    // Each key works on the cursor and text the one before left. Backspace takes back the x typed
    // at the end, but the one typed at the start has no such partner, so the text should end up
    // different from the value, which main() tests.
    return {
        {"End", key(Qt::Key_End)},
        {"type at the end", key(Qt::Key_X)},
        {"Backspace at the end", key(Qt::Key_Backspace)},
        {"Home", key(Qt::Key_Home)},
        {"type at the start", key(Qt::Key_X)},
        {"Ctrl+Right", key(Qt::Key_Right, Qt::ControlModifier)},
        {"Delete", key(Qt::Key_Delete)},
        {"Shift+End", key(Qt::Key_End, Qt::ShiftModifier)},
        {"type over the selection", key(Qt::Key_Y)},
        {"Ctrl+Z", key(Qt::Key_Z, Qt::ControlModifier)},
    };
}

// The keys after a megabyte on the clipboard replaces a short cell's text.
Keys pasteKeys()
{
    // The four undos take back the four edits in reverse order, the paste last, so the text must
    // be "short" again; main() tests this.
    return {
        {"Ctrl+V (1 MB)", key(Qt::Key_V, Qt::ControlModifier)},
        {"type at the end", key(Qt::Key_X)},
        {"Backspace at the end", key(Qt::Key_Backspace)},
        {"Home", key(Qt::Key_Home)},
        {"type at the start", key(Qt::Key_X)},
        {"Ctrl+Z (typed at the start)", key(Qt::Key_Z, Qt::ControlModifier)},
        {"Ctrl+Z (Backspace)", key(Qt::Key_Z, Qt::ControlModifier)},
        {"Ctrl+Z (typed at the end)", key(Qt::Key_Z, Qt::ControlModifier)},
        {"Ctrl+Z (the paste)", key(Qt::Key_Z, Qt::ControlModifier)},
    };
}

// The entry keys[i] belongs to the i-th key of the list that was played; print() relies on that
// when it pairs names and times.
struct Figures {
    double open = 0;
    std::vector<double> keys;
    // What the keys left: the same in both editors.
    QString text;
};

Figures grid(Heartbeat &heartbeat, const QString &value, const Keys &keys)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new NativeGrid(&window);
    layout->addWidget(grid);
    grid->setResult(resultWith(value));
    grid->setEditable(true);
    window.resize(1280, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard input needs an active window, so the run stops here rather than time keys under
    // other conditions.
    if (!QTest::qWaitForWindowActive(&window))
        throw std::runtime_error("the window was not shown");
    Figures figures;
    // Looked up anew at each use, because the cell editor appears only after the double-click;
    // until then this gives null, which the condition below tests first.
    const auto editor = [grid] { return grid->table()->viewport()->findChild<GridCell *>(); };
    figures.open = heartbeat.hold([&] { UserInput::doubleClickCell(grid, 0, 1); },
        [&] { return editor() && editor()->isVisible(); });
    // The condition is true at once, as the key has been handled when press returns; hold() still
    // keeps the event loop going for 100 ms and so catches the painting.
    for (const auto &[name, press] : keys)
        figures.keys.push_back(heartbeat.hold([&] { press(editor()); }, [] { return true; }));
    figures.text = editor()->text();
    return figures;
}

Figures lineEdit(Heartbeat &heartbeat, const QString &value, const Keys &keys)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    window.resize(1280, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window))
        throw std::runtime_error("the window was not shown");
    QLineEdit *edit = nullptr;
    Figures figures;
    // The line edit is made inside the timed step, so its creation, layout and first text count as
    // opening, as they do for the grid's editor.
    figures.open = heartbeat.hold(
        [&] {
            edit = new QLineEdit(&window);
            // QLineEdit's default limit of 32767 characters would cut the megabyte short.
            edit->setMaxLength(std::numeric_limits<int>::max());
            layout->addWidget(edit);
            edit->setText(value);
            // With everything selected, the Ctrl+V of pasteKeys() replaces "short" instead of
            // being added to it.
            edit->selectAll();
            edit->show();
            edit->setFocus();
        },
        [&] { return edit && edit->isVisible(); });
    for (const auto &[name, press] : keys)
        figures.keys.push_back(heartbeat.hold([&] { press(edit); }, [] { return true; }));
    figures.text = edit->text();
    return figures;
}

// Both figures must come from the same key list as names, since one index reads all three.
void print(const char *text, const Keys &names, const Figures &cell, const Figures &plain)
{
    std::printf("%s\n  %-28s %9s %12s\n", text, "step", "grid cell", "QLineEdit");
    std::printf("  %-28s %7.1f ms %9.1f ms\n", "open the editor", cell.open, plain.open);
    for (size_t i = 0; i < names.size(); ++i)
        std::printf("  %-28s %7.1f ms %9.1f ms\n", names[i].first, cell.keys[i], plain.keys[i]);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    try {
        // Made after the QApplication, whose event loop drives its timer. One is enough for all
        // runs, because hold() clears the longest gap at each step.
        Heartbeat heartbeat;
        for (bool words : {false, true}) {
            const QString value = oneMegabyte(words);
            const Figures cell = grid(heartbeat, value, keys());
            const Figures plain = lineEdit(heartbeat, value, keys());
            // Equal texts show that both editors did the same work; a text unlike the value shows
            // that the keys arrived at all. Without this, keys that went nowhere would be printed
            // as very fast ones.
            if (cell.text != plain.text || cell.text == value)
                throw std::runtime_error("the editors did not end with the same text");
            print(words ? "1 MB of words" : "1 MB without a blank", keys(), cell, plain);
        }
        // Set once for both editors, since pasting leaves the clipboard as it is.
        QApplication::clipboard()->setText(oneMegabyte(true));
        const Figures cell = grid(heartbeat, QStringLiteral("short"), pasteKeys());
        const Figures plain = lineEdit(heartbeat, QStringLiteral("short"), pasteKeys());
        if (cell.text != plain.text || cell.text != QStringLiteral("short"))
            throw std::runtime_error("the editors did not end with the same text");
        print("1 MB of words pasted into a short cell", pasteKeys(), cell, plain);
    } catch (const std::exception &failure) {
        // Also reached by a window that did not become active and by a step that hold() gave up
        // after 120 seconds; tables already printed stay on standard output.
        std::fprintf(stderr, "failed: %s\n", failure.what());
        return 1;
    }
    return 0;
}
