/*
 * Exercises the SQL editor through its text, keys, clipboard and painted result, with colouring as
 * the main concern. Colours are judged against SQLHighlighter::classify on the whole text, and
 * classify is itself compared with a set of regular expressions. Far-reaching changes are coloured
 * in slices between events, so tests first check the visible range right after a repaint, then let
 * the event loop finish and check the whole text. Random edits use fixed seeds, which makes a
 * failing step repeatable. Further tests cover completion, running the selection, wrapping, line
 * breaks, text binding, read-only mode and right-to-left text.
 */
#include "controls/SQLEditor.h"
#include "controls/SQLHighlighter.h"
#include "tests/controls/DrawnText.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

using namespace Velmorant;

// Registers the enum with Qt's meta type system, through which test tables store their columns.
// The macro specialises a Qt template, so it has to stand outside any namespace and use the
// qualified name.
Q_DECLARE_METATYPE(Velmorant::SQLColour)

namespace {

// The colour the user sees at a document position: the format the highlighter put there, or in a
// line too long for formats the colour the view paints there (the look of which
// longLinesLookAsShortOnes pins).
SQLColour shownColour(const SQLEditor &editor, int position)
{
    const QTextBlock block = editor.textView()->document()->findBlock(position);
    if (SQLHighlighter::paintsColours(block)) {
        // Filled in by colourRun as an output. One character is asked for, so just the returned
        // kind is of interest.
        qsizetype end = 0;
        return editor.highlighter()->colourRun(position, position + 1, end);
    }
    // Format ranges count from the start of their block, not of the document.
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length) {
            const QColor colour = range.format.foreground().color();
            // Formats hold a colour and not a kind, so the kind is found by comparing colours. A
            // range in some other colour is passed over.
            for (SQLColour kind : {SQLColour::Keyword, SQLColour::Quoted, SQLColour::Comment}) {
                if (colour == SQLHighlighter::colour(kind))
                    return kind;
            }
        }
    }
    // Plain text is recognised by the absence of a known colour at this position.
    return SQLColour::Plain;
}

// Every character's shown colour, or those in [from, to), against a fresh colouring of the whole
// text.
QString firstMismatch(const SQLEditor &editor, int from = 0, int to = -1)
{
    const QString text = editor.text();
    const std::vector<SQLColour> expected = SQLHighlighter::classify(text);
    // A negative or overlong end means the end of the text, so the default arguments check
    // everything.
    if (to < 0 || to > text.size())
        to = int(text.size());
    for (int i = from; i < to; ++i) {
        // A line break has no visible character and so no colour to compare.
        if (text.at(i) == u'\n')
            continue;
        // Stops at the first difference. For a text over 200 characters the message quotes 120 of
        // them around the spot: for position 1000, those from 940 to 1059.
        if (shownColour(editor, i) != expected[size_t(i)])
            return QStringLiteral("at %1 in «%2»")
                .arg(i)
                .arg(text.size() > 200 ? text.mid(std::max(0, i - 60), 120) : text);
    }
    // An empty result means that the colours agree, which is why callers compare with QString().
    return {};
}

// The three colouring passes as regular expressions, each over the whole text, a later pass
// winning: the reference the scanner must agree with.
std::vector<SQLColour> referenceColours(const QString &text)
{
    std::vector<SQLColour> colours(size_t(text.size()), SQLColour::Plain);
    // The order of the passes is the rule. In SELECT 'a--b' x, the quote pass colours 7 to 12,
    // then the comment pass takes everything from the hyphens at 9, so only 'a stays quoted.
    // Quotes and block comments need their closing mark to match, so unclosed ones colour nothing.
    // A backslash must be followed by a character on the same line, since the dot does not match a
    // line feed.
    const std::pair<QString, SQLColour> passes[] = {
        {QStringLiteral(
             "(?i)\\b(SELECT|FROM|WHERE|JOIN|LEFT|RIGHT|INNER|OUTER|ON|AND|OR|NOT|NULL|IS|AS|"
             "LIMIT|OFFSET|ORDER|GROUP|BY|HAVING|ASC|DESC|DISTINCT|INSERT|INTO|VALUES|UPDATE|SET|"
             "DELETE|CREATE|ALTER|DROP|TABLE|DATABASE|INDEX|PRIMARY|KEY|REFERENCES|CONSTRAINT|"
             "DEFAULT|AUTO_INCREMENT|IF|EXISTS|SHOW|DESCRIBE|EXPLAIN|START|TRANSACTION|COMMIT|"
             "ROLLBACK|USE|COUNT|SUM|AVG|MIN|MAX|LIKE|IN|CASE|WHEN|THEN|ELSE|END|UNION|ALL|WITH|"
             "TRUNCATE|USER|GRANT|REVOKE)\\b"),
            SQLColour::Keyword},
        {QStringLiteral("'(?:''|\\\\.|[^'\\\\])*'|\"(?:\"\"|\\\\.|[^\"\\\\])*\"|`(?:``|[^`])*`"),
            SQLColour::Quoted},
        {QStringLiteral("(?m)--[^\\n]*|#[^\\n]*|/\\*[\\s\\S]*?\\*/"), SQLColour::Comment},
    };
    for (const auto &[pattern, kind] : passes) {
        const QRegularExpression expression(pattern);
        Q_ASSERT(expression.isValid());
        // Matches do not overlap: the search resumes after each one, so a closing quote cannot
        // open the next text. Where an opening quote finds no partner, the search goes on from the
        // next character.
        auto matches = expression.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            std::fill(colours.begin() + match.capturedStart(),
                colours.begin() + match.capturedEnd(), kind);
        }
    }
    return colours;
}

// The document positions from the first to the last character the view shows.
std::pair<int, int> shownRange(const SQLEditor &editor)
{
    // Works in whole lines of the document: a wrapped line that is partly scrolled out of view is
    // included in full.
    const SQLTextView *view = editor.textView();
    const QRect area = view->viewport()->rect();
    const QTextBlock last = view->cursorForPosition(area.bottomRight()).block();
    // length() also counts the separator that ends the line, and the 1 takes it off again.
    return {view->cursorForPosition(area.topLeft()).block().position(),
        last.position() + last.length() - 1};
}

// What the user sees once the view has painted: nothing that differs from the whole text's
// colours.
QString shownMismatch(SQLEditor &editor)
{
    // repaint() paints at once instead of queuing a paint event. Slices waiting for the event loop
    // get no turn first, so the check sees what painting alone ensures.
    editor.textView()->viewport()->repaint();
    const auto [from, to] = shownRange(editor);
    return firstMismatch(editor, from, to);
}

// A script of a few thousand lines with a quote, a comment and keywords on each.
QString longScript(int lines)
{
    // Each line holds four single quotes, so it ends outside quoted text. One extra quote in front
    // of the script shifts the pairing on every line below, which the slicing tests use to force a
    // recolouring that reaches the end.
    QString text;
    for (int line = 0; line < lines; ++line)
        text += QStringLiteral("SELECT 'it''s', `a``b` FROM t%1 WHERE x = \"y\" /* c */ -- d\n")
                    .arg(line);
    return text;
}

// Builds text from fragments that are mostly quotes, comment marks and keywords, so that a few
// dozen characters already give nested and unclosed cases. Whole pieces are added, so the result
// can pass the requested length by up to five characters, the longest piece having six. A length
// of 0 gives an empty text.
QString randomSql(QRandomGenerator &random, int length)
{
    // The order of the pieces, together with the seed, decides which texts are produced.
    static const QStringList pieces = {
        QStringLiteral("'"),
        QStringLiteral("\""),
        QStringLiteral("`"),
        QStringLiteral("\\"),
        QStringLiteral("-"),
        QStringLiteral("--"),
        QStringLiteral("#"),
        QStringLiteral("/"),
        QStringLiteral("*"),
        QStringLiteral("/*"),
        QStringLiteral("*/"),
        QStringLiteral("\n"),
        QStringLiteral(" "),
        QStringLiteral("a"),
        QStringLiteral("select"),
        QStringLiteral("from"),
        QStringLiteral("in"),
        QStringLiteral("_"),
        QStringLiteral("7"),
        QStringLiteral("''"),
        QStringLiteral("NULL"),
        QStringLiteral("x"),
    };
    QString text;
    while (text.size() < length)
        text += pieces.at(int(random.bounded(pieces.size())));
    return text;
}

} // namespace

// The SQL editor on the offscreen platform: colouring, completion, keys and the binding.
class SQLEditorTest : public QObject {
    Q_OBJECT
private slots:
    void coloursAsThePassesSay_data();
    void coloursAsThePassesSay();
    void scannerAgreesWithTheRegularExpressions();
    void editsRecolourWhatTheyChange();
    void randomEditsKeepTheColoursExact();
    void farRecolouringIsShownFirstAndFinishedInSlices();
    void editsWhileSlicesRunKeepTheColoursExact();
    void completionOffersThePhrases_data();
    void completionOffersThePhrases();
    void completionCommandInsertsTheWord();
    void ctrlReturnHandsTheSelectionOrNothing_data();
    void ctrlReturnHandsTheSelectionOrNothing();
    void ctrlReturnIsTakenBeforeTheWindowShortcut();
    void tabInsertsFourSpaces();
    void typingWritesTheRawText();
    void longUnbrokenRunsWrapAnywhere_data();
    void longUnbrokenRunsWrapAnywhere();
    void shiftReturnBreaksTheLineWithALineFeed();
    void shiftReturnEndsALineComment();
    void bindingReplacesOnlyWhenDifferent();
    void readOnlyEditorShowsButRefusesEdits();
    void bigPastesAndLoadsAreColouredInSlices_data();
    void bigPastesAndLoadsAreColouredInSlices();
    void longLinesLookAsShortOnes_data();
    void longLinesLookAsShortOnes();
    void linesStartingRightToLeftAreLaidOutLeftToRight_data();
    void linesStartingRightToLeftAreLaidOutLeftToRight();
};

void SQLEditorTest::coloursAsThePassesSay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    // Says which appearance of the part is meant, counted from 0.
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<SQLColour>("colour");

    const QString statement = QStringLiteral("select id from people where note = 'x' -- tail");
    QTest::addRow("lower-case select") << statement << "select" << 0 << SQLColour::Keyword;
    QTest::addRow("lower-case from") << statement << "from" << 0 << SQLColour::Keyword;
    QTest::addRow("plain name") << statement << "people" << 0 << SQLColour::Plain;
    QTest::addRow("quoted text") << statement << "'x'" << 0 << SQLColour::Quoted;
    QTest::addRow("line comment") << statement << "-- tail" << 0 << SQLColour::Comment;
    QTest::addRow("word beginning with a keyword")
        << QStringLiteral("SELECT selection, fromage FROM t") << "selection" << 0
        << SQLColour::Plain;
    QTest::addRow("fromage") << QStringLiteral("SELECT selection, fromage FROM t") << "fromage" << 0
                             << SQLColour::Plain;
    // The underscore belongs to the word, so the whole name is matched as one keyword.
    QTest::addRow("auto_increment")
        << QStringLiteral("id INT auto_increment") << "auto_increment" << 0 << SQLColour::Keyword;
    QTest::addRow("numbers stay plain")
        << QStringLiteral("SELECT 42, 3.14") << "42" << 0 << SQLColour::Plain;
    // Comments are applied over quotes, even inside them. The quoted text keeps its colour up to
    // the hyphens, and the next row checks that the rest of the line, closing quote included, is a
    // comment.
    QTest::addRow("hyphens inside quotes: text before")
        << QStringLiteral("SELECT 'a--b' x") << "'a" << 0 << SQLColour::Quoted;
    QTest::addRow("hyphens inside quotes: comment after")
        << QStringLiteral("SELECT 'a--b' x") << "--b' x" << 0 << SQLColour::Comment;
    QTest::addRow("hash inside quotes")
        << QStringLiteral("SELECT 'a#b' x") << "#b' x" << 0 << SQLColour::Comment;
    QTest::addRow("doubled quote")
        << QStringLiteral("SELECT 'it''s' AS t") << "'it''s'" << 0 << SQLColour::Quoted;
    // Without the C++ escapes the text is "a""b\"c". Neither the doubled quote nor the one after
    // the backslash ends it.
    QTest::addRow("double-quoted text")
        << QStringLiteral("SELECT \"a\"\"b\\\"c\"") << "\"a\"\"b\\\"c\"" << 0 << SQLColour::Quoted;
    QTest::addRow("doubled backtick")
        << QStringLiteral("SELECT `we``ird` FROM t") << "`we``ird`" << 0 << SQLColour::Quoted;
    // The quote pass comes after the keyword pass and covers it.
    QTest::addRow("keyword inside quotes")
        << QStringLiteral("SELECT 'from'") << "from" << 0 << SQLColour::Quoted;
    QTest::addRow("comment spanning lines: second line")
        << QStringLiteral("SELECT 1 /* first\nsecond FROM\nthird */ FROM t") << "second FROM" << 0
        << SQLColour::Comment;
    QTest::addRow("comment spanning lines: after it")
        << QStringLiteral("SELECT 1 /* first\nsecond\nthird */ FROM t") << "FROM" << 0
        << SQLColour::Keyword;
    // Quoted text may run over a line break, so the colour of a line can depend on the lines above
    // it.
    QTest::addRow("text spanning lines")
        << QStringLiteral("SELECT 'one\ntwo' FROM t") << "two'" << 0 << SQLColour::Quoted;
    // Without its closing mark the comment does not exist: what follows stays plain, and in the
    // next row a keyword after it keeps its colour.
    QTest::addRow("unclosed block comment")
        << QStringLiteral("SELECT 1 /* never\nclosed") << "closed" << 0 << SQLColour::Plain;
    QTest::addRow("unclosed block comment keeps keywords")
        << QStringLiteral("/* open\nselect 1") << "select" << 0 << SQLColour::Keyword;
    // The same holds for a quote without a partner.
    QTest::addRow("unclosed quote")
        << QStringLiteral("SELECT 'never closed") << "never" << 0 << SQLColour::Plain;
    QTest::addRow("hash comment ends at the line")
        << QStringLiteral("# note\nSELECT 1") << "SELECT" << 0 << SQLColour::Keyword;
}

void SQLEditorTest::coloursAsThePassesSay()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(int, occurrence);
    QFETCH(SQLColour, colour);
    // The editor is not shown here, so the colours of a short text have to be in place as soon as
    // it is constructed.
    SQLEditor editor(text);
    int at = -1;
    // Starting at -1 makes the first search begin at 0, and each further round begins just after
    // the last hit. A missing part leaves -1, which the check below reports as a wrong test row.
    for (int i = 0; i <= occurrence; ++i)
        at = int(text.indexOf(part, at + 1));
    QVERIFY(at >= 0);
    for (int i = at; i < at + part.size(); ++i) {
        if (text.at(i) == u'\n')
            continue;
        QCOMPARE(shownColour(editor, i), colour);
    }
}

void SQLEditorTest::scannerAgreesWithTheRegularExpressions()
{
    // The fixed seed gives the same texts in each run.
    QRandomGenerator random(20261219);
    // Short texts, then longer ones where unclosed quotes and fallbacks stack up.
    for (int round = 0; round < 6000; ++round) {
        // The upper bound is exclusive: the first 3000 texts ask for 1 to 59 characters, the rest
        // for 60 to 239.
        const QString text = randomSql(
            random, round < 3000 ? int(random.bounded(1, 60)) : int(random.bounded(60, 240)));
        const std::vector<SQLColour> expected = referenceColours(text);
        const std::vector<SQLColour> actual = SQLHighlighter::classify(text);
        if (actual != expected) {
            qsizetype at = 0;
            // Needs no end check: both lists hold one colour per character and are known to
            // differ, so the loop meets a difference first.
            while (actual[size_t(at)] == expected[size_t(at)])
                ++at;
            QFAIL(qPrintable(QStringLiteral("«%1» differs at %2").arg(text).arg(at)));
        }
    }
}

void SQLEditorTest::editsRecolourWhatTheyChange()
{
    SQLEditor editor(QStringLiteral("SELECT 1 /* open\nFROM people\nWHERE x"));
    // Edits through a cursor on the document, as typing does, so they pass through the
    // highlighter's incremental path and not through setText.
    QTextCursor cursor(editor.textView()->document());
    const int from = int(editor.text().indexOf(QStringLiteral("FROM")));
    QCOMPARE(shownColour(editor, from), SQLColour::Keyword);

    // Closing the comment at the end colours the lines above it.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" */"));
    QCOMPARE(shownColour(editor, from), SQLColour::Comment);
    QCOMPARE(firstMismatch(editor), QString());

    // A comment runs over quotes; remove it and an opened quote recolours the lines below.
    editor.setText(QStringLiteral("SELECT 1\nFROM people\nWHERE x"));
    // The text was replaced, so a fresh cursor is taken, which stands at position 0.
    cursor = QTextCursor(editor.textView()->document());
    cursor.insertText(QStringLiteral("'"));
    // The inserted quote pushes FROM from 9 to 10. With no partner yet it colours nothing, so FROM
    // is still a keyword.
    const int moved = int(editor.text().indexOf(QStringLiteral("FROM")));
    QCOMPARE(shownColour(editor, moved), SQLColour::Keyword);
    QCOMPARE(firstMismatch(editor), QString());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("'"));
    // The second quote at the very end pairs with the one at the start, and everything between
    // them turns into quoted text.
    QCOMPARE(shownColour(editor, moved), SQLColour::Quoted);
    QCOMPARE(firstMismatch(editor), QString());

    // Removes the closing quote just inserted, since the cursor still stands behind it. The lines
    // above have to fall back to their own colours.
    cursor.deletePreviousChar();
    QCOMPARE(shownColour(editor, moved), SQLColour::Keyword);
    QCOMPARE(firstMismatch(editor), QString());
}

void SQLEditorTest::randomEditsKeepTheColoursExact()
{
    QRandomGenerator random(7);
    SQLEditor editor(randomSql(random, 300));
    QTextDocument *document = editor.textView()->document();
    for (int step = 0; step < 3000; ++step) {
        QTextCursor cursor(document);
        const int length = int(editor.text().size());
        // The position may equal the length, so inserting at the very end is covered.
        const int position = int(random.bounded(length + 1));
        cursor.setPosition(position);
        // About one step in three removes one to five characters, cut off at the end of the text.
        // At the very end there is nothing to remove, so the step inserts instead.
        if (random.bounded(3) == 0 && position < length) {
            cursor.setPosition(
                std::min(length, position + int(random.bounded(1, 6))), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else {
            cursor.insertText(randomSql(random, int(random.bounded(1, 4))));
        }
        // The whole text is compared after each edit with no event loop in between, so recolouring
        // put off until later would fail here. Checking each step also names the edit that broke
        // the colours.
        const QString mismatch = firstMismatch(editor);
        if (!mismatch.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(step).arg(mismatch)));
    }
}

void SQLEditorTest::farRecolouringIsShownFirstAndFinishedInSlices()
{
    SQLEditor editor(longScript(3000));
    editor.resize(700, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    SQLTextView *view = editor.textView();
    SQLHighlighter *highlighter = editor.highlighter();
    view->setFocus();
    // Far outside the first screen, this keyword stands for the lines that have to wait. It is
    // found before the quote is typed, so afterwards this position holds the space in front of
    // FROM, which takes the same quoted colour.
    const int below = int(editor.text().indexOf(QStringLiteral("FROM t2500")));

    // An opening quote at the top turns every quote below inside out.
    QTest::keyClick(view, '\'');
    // Work must be left over at this point, or the test would not show that visible lines are
    // coloured ahead of the rest.
    QVERIFY(highlighter->hasPendingBlocks());
    QCOMPARE(shownMismatch(editor), QString());
    // Confirms that the check above did not already reach the far line.
    QVERIFY(shownRange(editor).second < below);

    // Scrolled while the rest waits: what comes into view is right when it is painted.
    const QPoint middle = editor.rect().center();
    // The event goes to the widget found under the middle of the editor, as a real wheel turn
    // would.
    QWidget *under = editor.childAt(middle);
    QCOMPARE(under, view->viewport());
    // Five notches of 120 units, negative for scrolling down.
    QWheelEvent wheel(under->mapFrom(&editor, middle), editor.mapToGlobal(middle), QPoint(),
        QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
    QVERIFY(shownRange(editor).first > 0);
    QCOMPARE(shownMismatch(editor), QString());
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(shownRange(editor).first > below);
    // Lines are still waiting after the jump to the end, so the next check can pass only if
    // painting colours what it shows out of turn.
    QVERIFY(highlighter->hasPendingBlocks());
    QCOMPARE(shownMismatch(editor), QString());

    // Runs the event loop until the slices are done, for 20 seconds at most. From here on the
    // whole text can be checked, not just the visible part.
    QTRY_VERIFY_WITH_TIMEOUT(!highlighter->hasPendingBlocks(), 20000);
    QCOMPARE(firstMismatch(editor), QString());
    QCOMPARE(shownColour(editor, below), SQLColour::Quoted);

    // The undo recolours as far, the same way.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    // Confirms that the undo took out the opening quote, so the pairing of quotes shifts back all
    // the way down.
    QVERIFY(!editor.text().startsWith(u'\''));
    QVERIFY(highlighter->hasPendingBlocks());
    QCOMPARE(shownMismatch(editor), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!highlighter->hasPendingBlocks(), 20000);
    QCOMPARE(firstMismatch(editor), QString());
    QCOMPARE(shownColour(editor, below), SQLColour::Keyword);
}

void SQLEditorTest::editsWhileSlicesRunKeepTheColoursExact()
{
    // Edits land while earlier recolourings still wait, above, inside and below them.
    QRandomGenerator random(20261219);
    SQLEditor editor(longScript(1500));
    editor.resize(700, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    SQLTextView *view = editor.textView();
    QTextDocument *document = view->document();
    // Records whether any edit left work pending. Without that the test would pass without meeting
    // the case it is meant for, so it is required at the end.
    bool sliced = false;
    for (int step = 1; step <= 60; ++step) {
        QTextCursor cursor(document);
        const int length = int(editor.text().size());
        const int position = int(random.bounded(length + 1));
        cursor.setPosition(position);
        // Typing, and cutting or pasting many lines, which moves what waits below.
        const int size
            = random.bounded(3) ? int(random.bounded(1, 4)) : int(random.bounded(20, 600));
        if (random.bounded(3) == 0 && position < length) {
            cursor.setPosition(std::min(length, position + size), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else {
            cursor.insertText(randomSql(random, size));
        }
        // Sampled right after the edit, before the wait further down can empty the queue.
        sliced = sliced || editor.highlighter()->hasPendingBlocks();
        if (random.bounded(3) == 0)
            QTest::keyClick(view, random.bounded(2) ? Qt::Key_PageDown : Qt::Key_PageUp);
        // The visible part is checked at each step. Every fifteenth step also waits for the slices
        // and compares the whole text, four times in 60 steps. The steps between do not wait, so
        // that edits pile up on unfinished work.
        QString mismatch = shownMismatch(editor);
        if (mismatch.isEmpty() && step % 15 == 0) {
            if (!QTest::qWaitFor([&] { return !editor.highlighter()->hasPendingBlocks(); }, 20000))
                QFAIL("the slices never finish");
            mismatch = firstMismatch(editor);
        }
        if (!mismatch.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(step).arg(mismatch)));
    }
    QVERIFY(sliced);
}

void SQLEditorTest::completionOffersThePhrases_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("partial");
    QTest::addColumn<QStringList>("offered");

    const QStringList words = {QStringLiteral("sessions"), QStringLiteral("Seats"),
        QStringLiteral("name"), QStringLiteral("settings")};
    // Letter case is ignored for matching but not for sorting: capitals come before small letters,
    // which puts SELECT before Seats and Seats before sessions.
    QTest::addRow("se") << words << "se" << QStringList {"SELECT", "Seats", "sessions", "settings"};
    QTest::addRow("upper-case prefix")
        << words << "SE" << QStringList {"SELECT", "Seats", "sessions", "settings"};
    QTest::addRow("phrase with a space") << QStringList() << "inn" << QStringList {"INNER JOIN"};
    // A caller's word that repeats a fixed one is not merged with it, so it is offered twice.
    QTest::addRow("caller word equal to a fixed word")
        << QStringList {"LIMIT"} << "li" << QStringList {"LIMIT", "LIMIT"};
    QTest::addRow("nothing matches") << words << "zz" << QStringList();
    // With nothing typed each word is offered, in the order of QString's own comparison: the 14
    // fixed ones and the caller's one make 15.
    QStringList all = SQLEditor::fixedCompletions() + QStringList {"name"};
    std::sort(all.begin(), all.end());
    QTest::addRow("empty partial word") << QStringList {"name"} << "" << all;
}

void SQLEditorTest::completionOffersThePhrases()
{
    QFETCH(QStringList, words);
    QFETCH(QString, partial);
    QFETCH(QStringList, offered);
    SQLEditor editor;
    editor.setCompletions(words);
    QCOMPARE(editor.completionsFor(partial), offered);
    // Pins the number of fixed words, so adding or dropping one calls for a change here.
    QCOMPARE(SQLEditor::fixedCompletions().size(), 14);
}

void SQLEditorTest::completionCommandInsertsTheWord()
{
    SQLEditor editor;
    editor.setCompletions({QStringLiteral("people")});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    SQLTextView *view = editor.textView();
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("SELECT * FROM peo"));
    // The word left of the cursor starts after the last space, and it is what the completion will
    // replace.
    QCOMPARE(view->partialWord(), QStringLiteral("peo"));
    QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
    QAbstractItemView *popup = view->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    // One row means that the popup lists matches for "peo" and not the whole set of words.
    QCOMPARE(popup->model()->rowCount(), 1);
    QCOMPARE(popup->model()->index(0, 0).data().toString(), QStringLiteral("people"));
    // Return goes to the popup, which has the keyboard while it is open. The chosen word replaces
    // the three typed letters instead of following them, and no line break is added.
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(editor.text(), QStringLiteral("SELECT * FROM people"));
}

void SQLEditorTest::ctrlReturnHandsTheSelectionOrNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("runs");
    // An optional tells no selection, which hands over no value, from a selection that holds some
    // text.
    QTest::addColumn<std::optional<QString>>("handed");

    // The positions below count from here: the first line takes 0 to 9 with its line feed, the
    // second statement 10 to 17, its semicolon 18, and the three spaces 20 to 22. Selection ends
    // are exclusive, so 10 to 18 leaves the semicolon out.
    const QString script = QStringLiteral("SELECT 1;\nSELECT\u00A02;\n   \n");
    QTest::addRow("no selection") << script << 3 << 3 << Qt::KeyboardModifiers(Qt::ControlModifier)
                                  << int(Qt::Key_Return) << 1 << std::optional<QString>();
    // The no-break space must arrive unchanged. QTextDocument's toPlainText would turn it into an
    // ordinary space.
    QTest::addRow("selected statement with its no-break space")
        << script << 10 << 18 << Qt::KeyboardModifiers(Qt::ControlModifier) << int(Qt::Key_Return)
        << 1 << std::optional<QString>(QStringLiteral("SELECT\u00A02"));
    QTest::addRow("selection across lines")
        << script << 0 << 18 << Qt::KeyboardModifiers(Qt::ControlModifier) << int(Qt::Key_Return)
        << 1 << std::optional<QString>(QStringLiteral("SELECT 1;\nSELECT\u00A02"));
    // A blank selection is handed on untrimmed, so judging it is left to the receiver.
    QTest::addRow("spaces only") << script << 20 << 23 << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << int(Qt::Key_Return) << 1
                                 << std::optional<QString>(QStringLiteral("   "));
    QTest::addRow("ctrl+shift+return")
        << script << 3 << 3 << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
        << int(Qt::Key_Return) << 1 << std::optional<QString>();
    // Enter on the keypad is a key of its own in Qt, so accepting Return does not include it.
    QTest::addRow("keypad enter is not run")
        << script << 3 << 3 << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier)
        << int(Qt::Key_Enter) << 0 << std::optional<QString>();
}

void SQLEditorTest::ctrlReturnHandsTheSelectionOrNothing()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, key);
    QFETCH(int, runs);
    QFETCH(std::optional<QString>, handed);

    SQLEditor editor(text);
    std::vector<std::optional<QString>> calls;
    editor.setOnRun([&](std::optional<QString> selected) { calls.push_back(selected); });
    QTextCursor cursor = editor.textView()->textCursor();
    // Sets the anchor first and then moves the position, which selects the text between. Equal
    // values give no selection.
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    editor.textView()->setTextCursor(cursor);
    QTest::keyClick(editor.textView(), Qt::Key(key), modifiers);
    QCOMPARE(int(calls.size()), runs);
    // Rows that expect no run stop here, as the key may then act as ordinary input and change the
    // text.
    if (runs) {
        QCOMPARE(calls[0], handed);
        // The key goes no further: the text is unchanged.
        QCOMPARE(editor.text(), text);
    }
}

void SQLEditorTest::ctrlReturnIsTakenBeforeTheWindowShortcut()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *editor = new SQLEditor(QStringLiteral("SELECT 1"));
    layout->addWidget(editor);
    int menuRuns = 0, editorRuns = 0;
    auto *run = new QAction(QStringLiteral("Run"), &window);
    // The same keys as the editor's own command. Qt first offers such a key to the focused widget
    // as a shortcut override, and the window's action is triggered only if the widget does not
    // claim it.
    run->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(run, &QAction::triggered, &window, [&] { ++menuRuns; });
    window.addAction(run);
    editor->setOnRun([&](std::optional<QString>) { ++editorRuns; });
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    editor->textView()->setFocus();
    // Without focus the editor would not be the one asked first, so the test waits for it.
    QTRY_VERIFY(editor->textView()->hasFocus());
    QTest::keyClick(editor->textView(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(editorRuns, 1);
    QCOMPARE(menuRuns, 0);
}

void SQLEditorTest::tabInsertsFourSpaces()
{
    SQLEditor editor(QStringLiteral("ab"));
    SQLTextView *view = editor.textView();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(1);
    view->setTextCursor(cursor);
    // Inserts spaces and not a tab character: "ab" with the cursor at 1 becomes six characters.
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(editor.text(), QStringLiteral("a    b"));
    cursor.setPosition(0);
    // Selects all six, so the next Tab shows that a selection is replaced by four spaces, not
    // indented.
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(editor.text(), QStringLiteral("    "));
    // Shift with Tab neither removes the indent nor inserts anything.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(editor.text(), QStringLiteral("    "));
    // Alt does not change what Tab inserts: four more spaces make eight.
    QTest::keyClick(view, Qt::Key_Tab, Qt::AltModifier);
    QCOMPARE(editor.text(), QStringLiteral("        "));
    // Undoable like typing.
    QVERIFY(view->document()->isUndoAvailable());
    view->undo();
    QVERIFY(editor.text() != QStringLiteral("        "));

    // Inserting the spaces is the editor's own key handling, so read-only mode has to be respected
    // there as well.
    SQLEditor readOnly(QStringLiteral("ab"), SQLEditor::Editing::ReadOnly);
    QTest::keyClick(readOnly.textView(), Qt::Key_Tab);
    QCOMPARE(readOnly.text(), QStringLiteral("ab"));
}

void SQLEditorTest::typingWritesTheRawText()
{
    SQLEditor editor;
    QStringList written;
    editor.setOnTextChanged([&](const QString &text) { written.append(text); });
    QTest::keyClicks(editor.textView(), QStringLiteral("a\u00A0b"));
    // One write for each character typed, not one for the whole word.
    QCOMPARE(written.size(), 3);
    // The no-break space is written as typed, which a reading through toPlainText would lose.
    QCOMPARE(written.last(), QStringLiteral("a\u00A0b"));
    QTest::keyClick(editor.textView(), Qt::Key_Return);
    QTest::keyClicks(editor.textView(), QStringLiteral("c"));
    // Qt keeps a paragraph break as its own separator character, but the callback receives an
    // ordinary line feed.
    QCOMPARE(written.last(), QStringLiteral("a\u00A0b\nc"));
    QCOMPARE(editor.text(), QStringLiteral("a\u00A0b\nc"));
}

void SQLEditorTest::longUnbrokenRunsWrapAnywhere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<bool>("anywhere");
    // 9600 characters in total but broken by spaces and line feeds, which shows that the length of
    // a run counts and not that of the text.
    const QString words = QStringLiteral("SELECT a, b FROM t WHERE c = 1;\n").repeated(300);
    const QString hex = QStringLiteral("X'") + QString(2001, u'7') + u'\'';
    QTest::addRow("words") << words << false << false;
    // 2000 characters without a break is the longest run still wrapped by words, and the next row
    // has one more.
    QTest::addRow("a run as long as wrapping by words allows")
        << QStringLiteral("SELECT ") + QString(2000, u'7') << false << false;
    QTest::addRow("a longer run") << QStringLiteral("SELECT ") + QString(2001, u'7') << false
                                  << true;
    QTest::addRow("a 1 MB value") << QStringLiteral("INSERT INTO t VALUES (")
            + QString(1 << 20, u'7')
            + u')' << false << true;
    // The long run arrives by pasting after many short words, so the wrapping mode must also be
    // chosen anew on an edit, not just in setText.
    QTest::addRow("a long value pasted amid words") << words + hex << true << true;
    QTest::addRow("words pasted") << words << true << false;
}

void SQLEditorTest::longUnbrokenRunsWrapAnywhere()
{
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(bool, anywhere);
    SQLEditor editor(QStringLiteral("SELECT 1;\n"));
    editor.resize(600, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    SQLTextView *view = editor.textView();
    // The starting mode, checked so that a change seen later is due to the text.
    QCOMPARE(view->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (pasted) {
        QApplication::clipboard()->setText(text);
        view->setFocus();
        // Moves to the end first, so that the pasted text follows the existing line.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor.text(), QStringLiteral("SELECT 1;\n") + text);
    } else {
        editor.setText(text);
    }
    // Word wrapping lays out such a run in time that grows with the square of its length.
    QCOMPARE(view->wordWrapMode(),
        anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The next text of words wraps at word boundaries again.
    editor.setText(QStringLiteral("SELECT 2;"));
    // The mode follows the current text and does not stick after a long run has been there.
    QCOMPARE(view->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void SQLEditorTest::shiftReturnBreaksTheLineWithALineFeed()
{
    SQLEditor editor;
    QString written;
    editor.setOnTextChanged([&](const QString &text) { written = text; });
    std::vector<std::optional<QString>> runs;
    editor.setOnRun([&](std::optional<QString> selected) { runs.push_back(selected); });
    SQLTextView *view = editor.textView();
    QTest::keyClicks(view, QStringLiteral("SELECT 1"));
    // QTextEdit breaks a line on Shift+Return with U+2028 inside the same paragraph. That
    // character must not reach the callback, the text or the run command, all of which are checked
    // for a line feed.
    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view, QStringLiteral("FROM dual"));
    const QString typed = QStringLiteral("SELECT 1\nFROM dual");
    QCOMPARE(written, typed);
    QCOMPARE(editor.text(), typed);
    view->selectAll();
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    // The run command reads the selection by another way than text(), so the conversion is checked
    // there too.
    QCOMPARE(runs, std::vector<std::optional<QString>>({typed}));

    // A bound text that breaks its line the way the view holds it is the same text: the view,
    // its selection included, stays as it is.
    editor.setText(QStringLiteral("SELECT 1\u2028FROM dual"));
    // The selection still covers all 18 characters. Replacing the document would have dropped it.
    QCOMPARE(view->textCursor().selectedText().size(), typed.size());
}

void SQLEditorTest::shiftReturnEndsALineComment()
{
    // The statement after the comment runs, so it must not look commented out.
    SQLEditor editor;
    SQLTextView *view = editor.textView();
    QTest::keyClicks(view, QStringLiteral("-- note"));
    // Both parts may share one paragraph after this key, so the comment has to end at the line
    // break character and not at the end of the paragraph.
    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view, QStringLiteral("SELECT 1"));
    QCOMPARE(editor.text(), QStringLiteral("-- note\nSELECT 1"));
    QCOMPARE(shownColour(editor, 3), SQLColour::Comment);
    // The comment takes 0 to 6 and the line break 7, so 8 is the S of SELECT.
    QCOMPARE(shownColour(editor, 8), SQLColour::Keyword);
    QCOMPARE(firstMismatch(editor), QString());
}

void SQLEditorTest::bindingReplacesOnlyWhenDifferent()
{
    SQLEditor editor(QStringLiteral("SELECT 1;\nSELECT 2;"));
    int writes = 0;
    editor.setOnTextChanged([&](const QString &) { ++writes; });
    QTextCursor cursor = editor.textView()->textCursor();
    // A selection that does not touch either end makes a replaced document easy to notice, as
    // replacing it would reset the cursor.
    cursor.setPosition(3);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    editor.textView()->setTextCursor(cursor);

    // The echo of the editor's own text, also with other line ends, leaves the view alone.
    editor.setText(QStringLiteral("SELECT 1;\nSELECT 2;"));
    editor.setText(QStringLiteral("SELECT 1;\r\nSELECT 2;"));
    QCOMPARE(editor.textView()->textCursor().selectionStart(), 3);
    QCOMPARE(editor.textView()->textCursor().selectionEnd(), 6);

    editor.setText(QStringLiteral("SHOW TABLES"));
    QCOMPARE(editor.text(), QStringLiteral("SHOW TABLES"));
    QCOMPARE(shownColour(editor, 0), SQLColour::Keyword);
    // None of the three setText calls may reach the callback, including the one that did change
    // the text. Otherwise a bound value would be written back in answer to its own update.
    QCOMPARE(writes, 0);
}

void SQLEditorTest::readOnlyEditorShowsButRefusesEdits()
{
    SQLEditor editor(QStringLiteral("SELECT 1"), SQLEditor::Editing::ReadOnly);
    // The accessible name depends on the mode, as a screen reader user cannot tell a preview from
    // an editor by its look.
    QCOMPARE(editor.textView()->accessibleName(), QStringLiteral("Generated SQL preview"));
    QTest::keyClicks(editor.textView(), QStringLiteral("x"));
    QCOMPARE(editor.text(), QStringLiteral("SELECT 1"));
    // Read-only refuses the user's keys, while the program can still replace the text.
    editor.setText(QStringLiteral("SELECT 2"));
    QCOMPARE(editor.text(), QStringLiteral("SELECT 2"));
    SQLEditor editable;
    QCOMPARE(editable.textView()->accessibleName(), QStringLiteral("SQL editor"));
}

void SQLEditorTest::bigPastesAndLoadsAreColouredInSlices_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("pasted") << "paste";
    QTest::addRow("loaded") << "load";
    // The script is passed to the constructor here, a third way in beside pasting and setText.
    QTest::addRow("made with it") << "make";
}

void SQLEditorTest::bigPastesAndLoadsAreColouredInSlices()
{
    // Coloured all at once, a 5 MB script held the window for a quarter of a second: what shows
    // is coloured before it is painted, the rest between events.
    QFETCH(QString, how);
    const QString script = longScript(3000);
    // Held by pointer because the text given to the constructor depends on the row.
    std::unique_ptr<SQLEditor> editor
        = std::make_unique<SQLEditor>(how == u"make" ? script : QStringLiteral("SELECT 1;\n"));
    editor->resize(700, 400);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    SQLTextView *view = editor->textView();
    if (how == u"paste") {
        QApplication::clipboard()->setText(script);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("SELECT 1;\n") + script);
        // Asked right after the key, before the event loop has run. The row that constructs the
        // editor with the script has no such check: waiting for the window has already run events,
        // so its slices may be done.
        QVERIFY(editor->highlighter()->hasPendingBlocks());
    } else if (how == u"load") {
        editor->setText(script);
        QVERIFY(editor->highlighter()->hasPendingBlocks());
    }
    // Comes before the wait, so the visible lines must be right while the rest may still be
    // uncoloured.
    QCOMPARE(shownMismatch(*editor), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!editor->highlighter()->hasPendingBlocks(), 20000);
    QCOMPARE(firstMismatch(*editor), QString());
}

void SQLEditorTest::longLinesLookAsShortOnes_data()
{
    // Text placed before the measured line, in a line of its own.
    QTest::addColumn<QString>("above");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("selected");
    const QString rows
        = QStringLiteral("(1, 'it''s', NULL, `a``b`), /* note */ (2, \"x\", 'y', 3.5) ");
    QTest::addRow("dumped rows") << QString() << rows << false;
    QTest::addRow("selected rows") << QString() << rows << true;
    // The open quote closes at the first quote of the values, so the measured line begins in the
    // quoted colour, INSERT included.
    QTest::addRow("a quote opened in the line above")
        << QStringLiteral("SELECT 'open\n") << rows << false;
    // Selected as well, since the selection has to be drawn correctly where the text changes
    // direction.
    QTest::addRow("right-to-left values")
        << QString()
        << QStringLiteral("(1, '\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD', "
                          "'\u0645\u0631\u062D\u0628\u0627', NULL), ")
        << true;
    QTest::addRow("keywords in a comment opened above")
        << QStringLiteral("/* open\n") << QStringLiteral("select 1 from t where x */ and 2 ")
        << false;
}

void SQLEditorTest::longLinesLookAsShortOnes()
{
    // A line too long for formats is painted in its colours: its first screen line must look
    // exactly as the same text does in a line short enough for formats.
    QFETCH(QString, above);
    QFETCH(QString, row);
    QFETCH(bool, selected);
    QString line = QStringLiteral("INSERT INTO t VALUES ");
    while (line.size() < 400)
        line += row;
    // Kept before the line grows further. Both versions share these 400 or more characters, so
    // their first screen lines hold the same text.
    const QString shortLine = line;
    while (line.size() <= SQLHighlighter::paintedLength)
        line += row;
    // Returns a null image when the window does not appear, the line is not coloured in the
    // expected way, or its colours are wrong, so that the caller does not compare pictures of the
    // wrong case.
    auto firstScreenLine = [&](const QString &text, bool painted) {
        SQLEditor editor(above + text);
        // The same width for text in both, the long one needing the scroll bar.
        editor.textView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        editor.resize(700, 500);
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            return QImage();
        SQLTextView *view = editor.textView();
        // The measured text has no line break, so it is the last block whatever stands above it.
        const QTextBlock block = view->document()->lastBlock();
        if (SQLHighlighter::paintsColours(block) != painted || !firstMismatch(editor).isEmpty())
            return QImage();
        QTextCursor cursor(block);
        if (selected) {
            cursor.setPosition(block.position() + 30);
            cursor.setPosition(block.position() + 60, QTextCursor::KeepAnchor);
        }
        view->setTextCursor(cursor);
        // A focused view shows a blinking caret, which could be in one picture and missing from
        // the other.
        view->clearFocus();
        // The cursor at the start of the block gives the top and height of its first screen line,
        // which is cut out over the full width of the viewport.
        const QRect at = view->cursorRect(QTextCursor(block));
        return view->viewport()->grab().toImage().copy(
            0, at.top(), view->viewport()->width(), at.height());
    };
    const QImage painted = firstScreenLine(line, true);
    const QImage formatted = firstScreenLine(shortLine, false);
    // Two null images would compare equal, so this check is what makes a failed capture count.
    QVERIFY(!painted.isNull() && !formatted.isNull());
    QCOMPARE(painted, formatted);
}

void SQLEditorTest::linesStartingRightToLeftAreLaidOutLeftToRight_data()
{
    // In each row punctuation comes first and the first letter with a direction of its own is
    // Hebrew or Arabic, which would make an automatic layout run from right to left.
    QTest::addColumn<QString>("line");
    QTest::addRow("a row of values") << QStringLiteral("('\u05E9\u05DC\u05D5\u05DD', 5),");
    QTest::addRow("an Arabic value") << QStringLiteral("('\u0645\u0631\u062D\u0628\u0627', 5),");
    QTest::addRow("a comment") << QStringLiteral("-- \u05E9\u05DC\u05D5\u05DD: note");
    QTest::addRow("a quoted name") << QStringLiteral("`\u05E9\u05DD` INT NULL,");
}

void SQLEditorTest::linesStartingRightToLeftAreLaidOutLeftToRight()
{
    // Laid out by its first strong character, the row would read ",(5 ,'...')".
    QFETCH(QString, line);
    for (SQLEditor::Editing editing :
        {SQLEditor::Editing::Editable, SQLEditor::Editing::ReadOnly}) {
        SQLEditor editor(QStringLiteral("INSERT INTO t VALUES\n"), editing);
        editor.resize(600, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Appends through setText, which also works in the read-only editor. The last character's
        // index lies in the added line, so that line is the one examined.
        editor.setText(editor.text() + line);
        QVERIFY(DrawnTextTest::drawnLeftToRight(*editor.textView(), int(editor.text().size()) - 1));
        // Typed, too.
        SQLTextView *view = editor.textView();
        // The read-only editor refuses typed text, so this half applies to the editable one.
        if (editing == SQLEditor::Editing::Editable) {
            // Starts from an empty text, so the line grows one character at a time, with the
            // direction still undecided until the first Hebrew or Arabic letter. Each character is
            // sent as the event's text with an unknown key code, as those letters have no key code
            // that the editor needs.
            editor.setText(QString());
            for (const QChar character : line)
                QTest::sendKeyEvent(
                    QTest::Click, view, Qt::Key_unknown, QString(character), Qt::NoModifier);
            QCOMPARE(editor.text(), line);
            QVERIFY(DrawnTextTest::drawnLeftToRight(*view, 0));
        }
    }
}

// Starts a QApplication and runs the slots. The moc output has to follow the class, as the class
// is defined in this source file.
QTEST_MAIN(SQLEditorTest)
#include "tst_sqleditor.moc"
