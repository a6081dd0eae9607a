// How a read-only SQL view holds long lines: in short blocks that Qt lays out only when they
// show, while the user selects and copies the text as it was given.
#include "controls/SQLView.h"
#include "tests/controls/UserInput.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <memory>

using namespace Velmorant;

namespace {

// Where an edit of a shown text happens.
enum class Place { Start, Middle, End, FirstCut };

struct Edit {
    Place place;
    qsizetype offset; // from the place
    qsizetype removed; // upToEnd, upToFirstCut, or a count
    QString inserted;
};

constexpr qsizetype upToEnd = -1;
constexpr qsizetype upToFirstCut = -2;

} // namespace

Q_DECLARE_METATYPE(Edit)

namespace {

constexpr qsizetype longest = SQLView::longestBlock;

QString repeated(const QString &piece, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    return text;
}

// Rows of dumped values on one line, the way a multi-row INSERT writes them.
QString dumpedRows(qsizetype length)
{
    QString rows = QStringLiteral("INSERT INTO `t` VALUES ");
    for (int row = 1; rows.size() < length; ++row)
        rows += QStringLiteral("(%1, 'row number %1', '\u05E9\u05DC\u05D5\u05DD \u00E9t\u00E9'), ")
                    .arg(row);
    return rows;
}

QString hexValue(qsizetype length)
{
    return QStringLiteral("UPDATE `t` SET `v` = X'")
        + repeated(QStringLiteral("0123456789abcdef"), length)
        + QStringLiteral("' WHERE `id` <=> 1");
}

std::unique_ptr<SQLView> shownView(const QString &sql)
{
    auto view = std::make_unique<SQLView>(14);
    view->resize(620, 210);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        qFatal("the view was never shown");
    view->setSQL(sql);
    QCoreApplication::processEvents();
    return view;
}

// What is wrong with the document of a view showing `text`, or nothing: it holds the text with a
// block break at each line feed and, inside a line, only at places where the wrap may break it
// (any character boundary when the view wraps anywhere); no block is longer than longestBlock,
// and none of a line held in several is shorter than a quarter of it.
QString blocksFault(const SQLView &view, const QString &text)
{
    const QTextDocument *document = view.document();
    const QString blocks = document->toRawText();
    QTextBoundaryFinder places(view.wordWrapMode() == QTextOption::WrapAnywhere
            ? QTextBoundaryFinder::Grapheme
            : QTextBoundaryFinder::Line,
        text);
    qsizetype at = 0;
    bool cutBefore = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QStringView inner = QStringView(blocks).sliced(block.position(), block.length() - 1);
        if (at + inner.size() > text.size() || QStringView(text).sliced(at, inner.size()) != inner)
            return QStringLiteral("the block at %1 differs from the text").arg(at);
        at += inner.size();
        const bool last = !block.next().isValid();
        const bool cut = !last && (at == text.size() || text[at] != u'\n');
        if (cut && at < text.size())
            places.setPosition(at);
        if (cut && (at == text.size() || !places.isAtBoundary()))
            return QStringLiteral("a line is cut where it may not break, at %1").arg(at);
        if (!cut && !last)
            ++at;
        if (inner.size() > longest)
            return QStringLiteral("a block of %1 characters at %2").arg(inner.size()).arg(at);
        if ((cut || cutBefore) && inner.size() < longest / 4)
            return QStringLiteral("a short block of %1 characters at %2").arg(inner.size()).arg(at);
        cutBefore = cut;
    }
    return at == text.size() ? QString() : QStringLiteral("the document ends at %1").arg(at);
}

// The position in the text where the view's first line held in several blocks goes on in its
// second block.
qsizetype firstCut(const SQLView &view, const QString &text)
{
    qsizetype at = 0;
    for (QTextBlock block = view.document()->begin(); block.next().isValid();
         block = block.next()) {
        at += block.length() - 1;
        if (text[at] != u'\n')
            return at;
        ++at;
    }
    return -1;
}

// Characters of the blocks Qt has laid out.
qsizetype laidOut(const SQLView &view)
{
    qsizetype characters = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() > 0)
            characters += block.length();
    }
    return characters;
}

// The position in the document of a view of `text`, which holds it in blocks of lines or pieces.
int documentPosition(const QPlainTextEdit &view, const QString &text, qsizetype at)
{
    qsizetype inText = 0;
    qsizetype inDocument = 0;
    QTextBlock block = view.document()->begin();
    for (; block.next().isValid() && at > inText + block.length() - 1; block = block.next()) {
        inText += block.length() - 1;
        inDocument += block.length();
        if (text[inText] == u'\n')
            ++inText;
    }
    return int(inDocument + at - inText);
}

QPoint pointOf(const QPlainTextEdit &view, const QString &text, qsizetype at)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(documentPosition(view, text, at));
    return view.cursorRect(cursor).center();
}

QString copiedWith(SQLView &view, const std::function<void()> &select)
{
    QApplication::clipboard()->setText(QStringLiteral("before"));
    select();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    return QApplication::clipboard()->text();
}

} // namespace

class SQLViewTest : public QObject {
    Q_OBJECT

private slots:
    void longLinesAreHeldInShortBlocks_data();
    void longLinesAreHeldInShortBlocks();
    void editsKeepTheTextInShortBlocks_data();
    void editsKeepTheTextInShortBlocks();
    void manyEditsKeepTheTextInShortBlocks();
    void onlyWhatShowsIsLaidOut_data();
    void onlyWhatShowsIsLaidOut();
    void copiesGiveTheTextAsGiven_data();
    void copiesGiveTheTextAsGiven();
    void dragsAfterClicksSelectAsInOneBlock_data();
    void dragsAfterClicksSelectAsInOneBlock();
    void keysSelectAcrossCutsAsInOneBlock_data();
    void keysSelectAcrossCutsAsInOneBlock();
};

void SQLViewTest::longLinesAreHeldInShortBlocks_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addRow("a megabyte without a blank") << hexValue(1 << 20);
    QTest::addRow("a megabyte of dumped rows") << dumpedRows(1 << 20);
    // Cuts fall between a letter and its accent or inside a surrogate pair unless kept apart.
    QTest::addRow("accents and pairs without a blank") << QStringLiteral("SELECT '")
            + repeated(QStringLiteral("e\u0301\U0001F600\u05D0"), 100000) + QStringLiteral("'");
    QTest::addRow("several long lines with no-break spaces") << dumpedRows(40000)
            + QStringLiteral("\n\n") + hexValue(30000) + QStringLiteral("\n")
            + repeated(QStringLiteral("a\u00A0b "), 30000) + QStringLiteral("\n-- end");
    QTest::addRow("a short statement") << QStringLiteral("DELETE FROM t\nWHERE id = 1");
}

void SQLViewTest::longLinesAreHeldInShortBlocks()
{
    QFETCH(QString, sql);
    const auto view = shownView(sql);
    QCOMPARE(blocksFault(*view, sql), QString());
    QCOMPARE(view->rawText(), sql);
    QVERIFY(view->document()->blockCount() >= sql.size() / longest);
}

void SQLViewTest::editsKeepTheTextInShortBlocks_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QList<Edit>>("edits");
    const QString run = hexValue(200000);
    const QString rows = dumpedRows(200000);
    QTest::addRow("keys in a long run")
        << run
        << QList<Edit> {{Place::Middle, 0, 0, "b"}, {Place::Middle, 1, 1, ""},
               {Place::End, -20, 0, "c"}, {Place::Start, 30, 0, "d"}};
    QTest::addRow("keys beside a cut")
        << rows
        << QList<Edit> {{Place::FirstCut, 0, 0, "x"}, {Place::FirstCut, -1, 1, ""},
               {Place::FirstCut, 0, 0, " "}, {Place::FirstCut, -1, 0, "yz"},
               {Place::FirstCut, -3, 6, "("}};
    QTest::addRow("most of a block deleted")
        << rows
        << QList<Edit> {{Place::FirstCut, -6000, 5990, ""}, {Place::FirstCut, 1, 3000, ""},
               {Place::FirstCut, -40, 40, ""}};
    QTest::addRow("line feeds into a long line and out again")
        << run
        << QList<Edit> {{Place::Middle, 0, 0, "\n"}, {Place::FirstCut, 5, 0, "\n\n"},
               {Place::FirstCut, -1, 3, ""}, {Place::Start, 0, 0, "\n"}};
    QTest::addRow("a long line made short and long again")
        << rows
        << QList<Edit> {{Place::Start, 6, -1, " 1"}, {Place::End, 0, 0, run},
               {Place::Start, 0, -1, ""}, {Place::Start, 0, 0, rows}};
    // A cut the edit leaves at the start or the end of a line would hold an empty block.
    QTest::addRow("a line feed at a cut")
        << rows << QList<Edit> {{Place::FirstCut, 0, 0, "\n"}, {Place::FirstCut, 0, 4, "\n"}};
    QTest::addRow("a line deleted up to a cut")
        << QStringLiteral("SELECT 1;\n") + rows
        << QList<Edit> {{Place::Start, 10, upToFirstCut, ""},
               {Place::Start, 0, upToFirstCut, "x\n"}, {Place::Start, 0, upToFirstCut, ""}};
    // Blanks that break a long run up, far from where it was cut: then it wraps by words.
    QList<Edit> blanks;
    for (qsizetype at = 21000; at > 9000; at -= 1000)
        blanks.append({Place::Start, at, 0, " "});
    QTest::addRow("blanks break a long run up")
        << rows.left(8000) + repeated(QStringLiteral("a"), 14000) + rows.left(8000) << blanks;
}

void SQLViewTest::editsKeepTheTextInShortBlocks()
{
    QFETCH(QString, sql);
    QFETCH(QList<Edit>, edits);
    const auto view = shownView(sql);
    for (const Edit &edit : edits) {
        const qsizetype base = edit.place == Place::Start ? 0
            : edit.place == Place::Middle                 ? sql.size() / 2
            : edit.place == Place::End                    ? sql.size()
                                                          : firstCut(*view, sql);
        QVERIFY(base != -1);
        const qsizetype at = base + edit.offset;
        const qsizetype end = edit.removed == upToEnd ? sql.size()
            : edit.removed == upToFirstCut            ? firstCut(*view, sql)
                                                      : at + edit.removed;
        QVERIFY(end >= at);
        sql = sql.left(at) + edit.inserted + sql.mid(end);
        view->setSQL(sql);
        QCOMPARE(blocksFault(*view, sql), QString());
        QCOMPARE(view->rawText(), sql);
    }
    QCOMPARE(view->wordWrapMode(),
        SQLView::hasLongUnbrokenRun(sql) ? QTextOption::WrapAnywhere
                                         : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void SQLViewTest::manyEditsKeepTheTextInShortBlocks()
{
    // Edits of every size anywhere in lines of words, runs, accents and pairs.
    const QStringList pieces {"a", " ", "\n", "e\u0301", "\U0001F600", "\u00A0", "', '",
        repeated("7", 3000), dumpedRows(5000), repeated("ab", 9000)};
    QRandomGenerator random(19);
    QString sql = dumpedRows(30000) + QStringLiteral("\n") + hexValue(30000);
    const auto view = shownView(sql);
    for (int step = 0; step < 300; ++step) {
        qsizetype at = random.bounded(int(sql.size()) + 1);
        if (at > 0 && at < sql.size() && sql[at].isLowSurrogate())
            --at;
        qsizetype removed
            = std::min(sql.size() - at, qsizetype(random.bounded(step % 10 ? 40 : 9000)));
        if (at + removed < sql.size() && sql[at + removed].isLowSurrogate())
            ++removed;
        QString inserted;
        for (int count = random.bounded(4); count > 0; --count)
            inserted += pieces[random.bounded(int(pieces.size()))];
        sql = sql.left(at) + inserted + sql.mid(at + removed);
        view->setSQL(sql);
        const QString fault = blocksFault(*view, sql);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(fault)));
    }
    QCOMPARE(view->rawText(), sql);
    QCOMPARE(
        copiedWith(*view, [&] { QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier); }),
        sql);
}

void SQLViewTest::onlyWhatShowsIsLaidOut_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addRow("a megabyte without a blank") << hexValue(1 << 20);
    QTest::addRow("a megabyte of dumped rows") << dumpedRows(1 << 20);
}

void SQLViewTest::onlyWhatShowsIsLaidOut()
{
    QFETCH(QString, sql);
    SQLView view(14);
    view.resize(620, 210);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setSQL(sql);
    view.repaint();
    // The top in view, and the end the scroll bar measures from.
    QVERIFY2(laidOut(view) <= 4 * longest, qPrintable(QString::number(laidOut(view))));

    // The rest follows while the window is idle, till the scroll bar measures the whole text as
    // it does in one block, give or take a screen line at each cut.
    QTRY_COMPARE_WITH_TIMEOUT(laidOut(view), sql.size() + view.document()->blockCount(), 30000);
    QPlainTextEdit whole;
    whole.setFont(view.font());
    whole.setWordWrapMode(view.wordWrapMode());
    whole.resize(view.size());
    whole.setPlainText(sql);
    whole.show();
    QVERIFY(QTest::qWaitForWindowExposed(&whole));
    const int lines = whole.verticalScrollBar()->maximum();
    QVERIFY2(view.verticalScrollBar()->maximum() >= lines
            && view.verticalScrollBar()->maximum() <= lines + view.document()->blockCount(),
        qPrintable(QStringLiteral("%1 lines, %2 in one block")
                       .arg(view.verticalScrollBar()->maximum())
                       .arg(lines)));

    // A key in the middle changes one block; the others keep their layout.
    QSignalSpy changes(view.document(), &QTextDocument::contentsChange);
    const int blocks = view.document()->blockCount();
    sql.insert(sql.size() / 2, u'x');
    view.setSQL(sql);
    QCOMPARE(changes.size(), 1);
    const int position = changes[0][0].toInt();
    QCOMPARE(view.document()->findBlock(position),
        view.document()->findBlock(position + changes[0][2].toInt()));
    QCOMPARE(view.document()->blockCount(), blocks);
    QCOMPARE(laidOut(view), sql.size() + blocks);
    QCOMPARE(view.rawText(), sql);
}

void SQLViewTest::copiesGiveTheTextAsGiven_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("all, with the keys") << "keys";
    QTest::addRow("all, with the menu") << "menu";
    QTest::addRow("a word, with a double click") << "word";
    QTest::addRow("a line, with a triple click") << "line";
}

void SQLViewTest::copiesGiveTheTextAsGiven()
{
    QFETCH(QString, how);
    const QString sql = hexValue(40000) + QStringLiteral(", `w` = 'a\u00A0b'\nWHERE `id` <=> 1");
    const auto view = shownView(sql);
    // The same text in one block, as Qt selects in it.
    QPlainTextEdit whole;
    whole.setFont(view->font());
    whole.setWordWrapMode(QTextOption::WrapAnywhere);
    whole.resize(view->size());
    whole.setPlainText(sql);
    whole.show();
    QVERIFY(QTest::qWaitForWindowExposed(&whole));
    // Inside the run, on the first screen line.
    const QPoint inRun = view->cursorRect(view->document()->find("0123")).center();

    QString expected = sql;
    std::function<void()> select
        = [&] { QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier); };
    if (how == u"menu") {
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        select = [&] {
            QApplication::clipboard()->setText(QStringLiteral("before"));
            UserInput::rightClickAt(view.get(), QPoint(20, 20), [](QMenu *menu) {
                for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
                    if (action->objectName() == u"edit-copy")
                        action->trigger();
                }
            });
        };
    } else if (how == u"word" || how == u"line") {
        const bool line = how == u"line";
        const auto click = [line, inRun](QPlainTextEdit *target) {
            UserInput::doubleClick(target->viewport(), inRun);
            if (line)
                QTest::mouseClick(target->viewport(), Qt::LeftButton, {}, inRun);
        };
        click(&whole);
        const QTextCursor selected = whole.textCursor();
        QVERIFY(selected.hasSelection());
        expected = sql.mid(
            selected.selectionStart(), selected.selectionEnd() - selected.selectionStart());
        select = [click, &view] { click(view.get()); };
        // The view stays where the click was.
        const int top = view->verticalScrollBar()->value();
        click(view.get());
        QCOMPARE(view->verticalScrollBar()->value(), top);
    }
    if (how == u"menu") {
        select();
        QCOMPARE(QApplication::clipboard()->text(), expected);
    } else {
        QCOMPARE(copiedWith(*view, select), expected);
    }
}

void SQLViewTest::dragsAfterClicksSelectAsInOneBlock_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("from"); // the first place of this text in the second block
    // The last place of this text: Qt selects on by words only where the pointer is over a word
    // that shows on one screen line, so the drag after a double click goes from a long run.
    QTest::addColumn<QString>("to");
    const QString words = QStringLiteral("SELECT 1;\n") + dumpedRows(9000)
        + QStringLiteral("\nSELECT 2;\nSELECT 3;");
    const QString run
        = QStringLiteral("SELECT 1;\n") + hexValue(9000) + QStringLiteral("\nSELECT 2;\nSELECT 3;");
    QTest::addRow("words, down") << run << 2 << "9abc"
                                 << "SELECT 2";
    // The word clicked goes on in the blocks after the one clicked.
    QTest::addRow("words, up") << QStringLiteral("SELECT 1;\n") + hexValue(20000) << 2 << "9abc"
                               << "ELECT 1";
    QTest::addRow("lines, down") << words << 3 << "row number"
                                 << "ELECT 3";
    QTest::addRow("lines, up") << words << 3 << "ELECT 3"
                               << "row number";
}

void SQLViewTest::dragsAfterClicksSelectAsInOneBlock()
{
    QFETCH(QString, sql);
    QFETCH(int, clicks);
    QFETCH(QString, from);
    QFETCH(QString, to);
    SQLView view(14);
    QPlainTextEdit whole;
    for (QPlainTextEdit *target : {static_cast<QPlainTextEdit *>(&view), &whole}) {
        target->setFont(view.font());
        target->setWordWrapMode(QTextOption::WrapAnywhere);
        target->resize(1600, 1100);
        target->show();
        QVERIFY(QTest::qWaitForWindowExposed(target));
    }
    view.setSQL(sql);
    whole.setPlainText(sql);
    QCoreApplication::processEvents();
    const qsizetype cut = firstCut(view, sql);
    QVERIFY(cut != -1);
    const qsizetype fromAt = sql.indexOf(from, cut) + 2;
    const qsizetype toAt = sql.lastIndexOf(to) + 2;
    // Both places show in the view as they do in the plain widget.
    QVERIFY(view.viewport()->rect().contains(pointOf(view, sql, toAt)));
    const auto drag = [&](QPlainTextEdit *target) {
        const QPoint start = pointOf(*target, sql, fromAt);
        const QPoint end = pointOf(*target, sql, toAt);
        UserInput::doubleClick(target->viewport(), start);
        if (clicks == 3)
            QTest::mousePress(target->viewport(), Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, end, target->viewport()->mapToGlobal(QPointF(end)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &move);
        QTest::mouseRelease(target->viewport(), Qt::LeftButton, {}, end);
    };
    drag(&whole);
    const QTextCursor selected = whole.textCursor();
    QVERIFY(selected.hasSelection());
    const QString expected
        = sql.mid(selected.selectionStart(), selected.selectionEnd() - selected.selectionStart());
    QCOMPARE(copiedWith(view, [&] { drag(&view); }), expected);
}

void SQLViewTest::keysSelectAcrossCutsAsInOneBlock_data()
{
    QTest::addColumn<qsizetype>("offset"); // from the first cut
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("times");
    QTest::addRow("characters on")
        << qsizetype(-3) << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 7;
    QTest::addRow("characters back")
        << qsizetype(3) << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 7;
    QTest::addRow("words on") << qsizetype(-12) << int(Qt::Key_Right)
                              << (Qt::ShiftModifier | Qt::ControlModifier) << 4;
    QTest::addRow("words back") << qsizetype(12) << int(Qt::Key_Left)
                                << (Qt::ShiftModifier | Qt::ControlModifier) << 4;
}

void SQLViewTest::keysSelectAcrossCutsAsInOneBlock()
{
    QFETCH(qsizetype, offset);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, times);
    const QString sql = dumpedRows(20000);
    const auto view = shownView(sql);
    QPlainTextEdit whole;
    whole.setFont(view->font());
    whole.resize(view->size());
    whole.setPlainText(sql);
    whole.show();
    QVERIFY(QTest::qWaitForWindowExposed(&whole));
    const qsizetype start = firstCut(*view, sql) + offset;
    const auto select = [&](QPlainTextEdit *target) {
        QTextCursor cursor = target->textCursor();
        cursor.setPosition(documentPosition(*target, sql, start));
        target->setTextCursor(cursor);
        for (int time = 0; time < times; ++time)
            QTest::keyClick(target, Qt::Key(key), modifiers);
    };
    select(&whole);
    const QTextCursor selected = whole.textCursor();
    QVERIFY(selected.hasSelection());
    const QString expected
        = sql.mid(selected.selectionStart(), selected.selectionEnd() - selected.selectionStart());
    QCOMPARE(copiedWith(*view, [&] { select(view.get()); }), expected);
}

QTEST_MAIN(SQLViewTest)
#include "tst_sqlview.moc"
