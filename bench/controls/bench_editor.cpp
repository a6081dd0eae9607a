#include "controls/SQLEditor.h"
#include "controls/SQLHighlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

using namespace Velmorant;

namespace {

QString script(qsizetype bytes)
{
    QString text;
    text.reserve(bytes + 200);
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("-- statement %1\n").arg(i);
        text += QStringLiteral("SELECT id, name, 'it''s a text' AS note, `odd``name` FROM people\n"
                               "WHERE score > %1 AND note LIKE \"%%x%%\" /* a comment\n"
                               "over two lines */ ORDER BY id LIMIT 50;\n")
                    .arg(i);
    }
    return text;
}

void typing(SQLEditor &editor, const char *where, int position, QChar character)
{
    QTextCursor cursor = editor.textView()->textCursor();
    cursor.setPosition(position);
    editor.textView()->setTextCursor(cursor);
    std::vector<double> keys;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(editor.textView(), character.toLatin1());
        editor.textView()->viewport()->repaint();
        keys.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(keys.begin(), keys.end());
    std::printf("  typing '%c' %s: median %.2f ms, worst %.2f ms per key (with repaint)\n",
        character.toLatin1(), where, keys[keys.size() / 2], keys.back());
}

double millisecondsOf(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A key that recolours the rest of the script: how long the key itself holds the window, then
// the longest pass of the event loop while the slices finish, and how long they take in all.
void recolouring(SQLEditor &editor, const char *what, const std::function<void()> &key)
{
    const double held = millisecondsOf([&] {
        key();
        editor.textView()->viewport()->repaint();
    });
    double longest = 0;
    const double all = millisecondsOf([&] {
        while (editor.highlighter()->hasPendingBlocks())
            longest = std::max(longest, millisecondsOf([] { QCoreApplication::processEvents(); }));
    });
    std::printf("  %s: %.1f ms for the key (with repaint); the rest in slices of at most %.1f ms, "
                "%.0f ms in all\n",
        what, held, longest, all);
}

} // namespace

// Loads a 5 MB script and times keystrokes at its end, middle and top, each with the binding's
// write of the whole text and a repaint, then a quote typed at the top and its undo.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString text = script(5 << 20);
    SQLEditor editor;
    QString bound;
    editor.setOnTextChanged([&](const QString &value) { bound = value; });
    editor.resize(1000, 700);
    editor.show();
    app.processEvents();

    QElapsedTimer timer;
    timer.start();
    editor.setText(text);
    app.processEvents();
    std::printf("script of %lld characters, %d lines\n", qlonglong(text.size()),
        editor.textView()->document()->blockCount());
    std::printf("  load and highlight: %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);

    typing(editor, "at the end", int(editor.text().size()), u'x');
    typing(editor, "in the middle", int(editor.text().size() / 2), u'x');
    typing(editor, "at the top", 0, u'x');
    // An opening quote recolours everything after it: the worst case of a keystroke.
    QTextCursor cursor = editor.textView()->textCursor();
    cursor.setPosition(0);
    editor.textView()->setTextCursor(cursor);
    recolouring(
        editor, "a quote typed at the top", [&] { QTest::keyClick(editor.textView(), '\''); });
    recolouring(editor, "its undo",
        [&] { QTest::keyClick(editor.textView(), Qt::Key_Z, Qt::ControlModifier); });
    return bound.size() > 0 ? 0 : 1;
}
