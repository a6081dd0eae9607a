// The field for very long texts takes keys as a line editor does: the same keys given to it and
// to a QLineEdit leave the same text, cursor and selection, wherever they land in a text far
// longer than the stretch it lays out.
#include "controls/LongTextField.h"
#include "tests/controls/UserInput.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <limits>

using namespace Velmorant;

namespace {

// One key as QTest gives it.
struct Key {
    // QTest works out the text a key types from the key and its modifiers, so a plain Key_A enters
    // a small "a". A row can leave the modifiers out for a plain key.
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

using Keys = QList<Key>;

// Shift with a movement key moves the cursor and leaves the other end of the selection where it
// was.
Key shift(Qt::Key key)
{
    return {key, Qt::ShiftModifier};
}

Key control(Qt::Key key)
{
    return {key, Qt::ControlModifier};
}

// 30,000 characters of words, a run of 12,000 without a break, an emoji and an accent written as
// a combining mark.
QString longText()
{
    // The loop adds whole words, so the words end at 30,003, not at 30,000: "word0 " to "word9 "
    // take 6 characters each, two-digit words 7, three-digit words 8, and "word1000 " to "word3456
    // " take 9. The positions in the rows below count on this.
    QString text;
    for (int i = 0; text.size() < 30000; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    // The run covers 30,003 to 42,002. The tail adds 13 UTF-16 units, since the emoji takes two
    // and the accent one of its own, so the whole text is 42,016 long.
    text += QString(12000, u'x') + QStringLiteral(" \U0001F600 cafe\u0301 end");
    return text;
}

} // namespace

// Lets a list of keys be a test column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Keys)

class LongTextFieldTest : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs a slot with the one of the same name ending in _data, and runs the test once for
    // each row added there. Both names must change together, or the test loses its rows.
    void keysDoWhatALineEditorDoes_data();
    void keysDoWhatALineEditorDoes();
    void clicksPlaceTheCursorAsInALineEditor_data();
    void clicksPlaceTheCursorAsInALineEditor();
    void typedCharactersAreTakenAsByALineEditor_data();
    void typedCharactersAreTakenAsByALineEditor();
    void focusFromTheKeyboardTakesTheText();
    void typedTextAndPastesReachTheText();
    void clipboardCommandsTakeTheSelection();
    void screenReaderReadsItAsALineEditor_data();
    void screenReaderReadsItAsALineEditor();
    void screenReaderEditsAsALineEditor_data();
    void screenReaderEditsAsALineEditor();
};

void LongTextFieldTest::keysDoWhatALineEditorDoes_data()
{
    // -1 leaves the cursor where setText puts it, at the end of the text.
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<Keys>("keys");
    // Three characters into "word1790", which starts at 15,000: the cursor stands between "wor"
    // and "d1790", so word moves and word deletes begin inside a word.
    const qsizetype middle = 15003;
    QTest::addRow("type at the end") << qsizetype(-1) << Keys {{Qt::Key_A}, {Qt::Key_B}};
    // Left steps by shown characters: four steps from the end pass " end" and stop at 42,012,
    // right behind the accent. The line editor decides how much each Backspace takes from there.
    QTest::addRow("Backspace over an emoji and a combining accent")
        << qsizetype(-1)
        << Keys {{Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left},
               {Qt::Key_Backspace}, {Qt::Key_Backspace}, {Qt::Key_Left}, {Qt::Key_Left},
               {Qt::Key_Backspace}};
    // The fifth Left passes the letter and its accent in one step, from 42,012 to 42,010. One
    // Delete there takes both units and leaves 42,014.
    QTest::addRow("Delete takes a whole shown character")
        << qsizetype(-1)
        << Keys {{Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left},
               {Qt::Key_Delete}};
    QTest::addRow("Home then type") << qsizetype(-1) << Keys {{Qt::Key_Home}, {Qt::Key_Z}};
    // Ctrl+Right goes from 15,003 to 15,009 and 15,018, where the first "q" goes in. Three times
    // Ctrl+Left then stops at 15,018, 15,009 and 15,000, so the second "q" lands before
    // "word1790".
    QTest::addRow("in the middle: words left and right")
        << middle
        << Keys {control(Qt::Key_Right), control(Qt::Key_Right), {Qt::Key_Q}, control(Qt::Key_Left),
               control(Qt::Key_Left), control(Qt::Key_Left), {Qt::Key_Q}};
    // 30,000 lies inside "word3456", the last word before the run. Ctrl+Right stops at 30,003,
    // where the x's begin, and the "q" typed there becomes part of the run; two moves back reach
    // 29,994, the start of "word3456".
    QTest::addRow("a word move across a run longer than the stretch")
        << qsizetype(30000)
        << Keys {control(Qt::Key_Right), {Qt::Key_Q}, control(Qt::Key_Left), control(Qt::Key_Left),
               {Qt::Key_Q}};
    // The selection covers 27,013 characters, from 15,003 to 42,016, and one "y" takes their
    // place: 15,004 are left.
    QTest::addRow("select to the end and type over it")
        << middle << Keys {shift(Qt::Key_End), {Qt::Key_Y}};
    // The first 15,003 characters go at once, so the field has to show text it had not laid out
    // before.
    QTest::addRow("select to the start and delete it")
        << middle << Keys {shift(Qt::Key_Home), {Qt::Key_Backspace}};
    QTest::addRow("select by characters, then Right ends the selection")
        << middle
        << Keys {shift(Qt::Key_Right), shift(Qt::Key_Right), {Qt::Key_Right}, {Qt::Key_W}};
    QTest::addRow("select all and type") << middle << Keys {control(Qt::Key_A), {Qt::Key_V}};
    // Backspace takes "wor" and Delete takes "d1790 ", so the two together remove one word with
    // its space, nine characters.
    QTest::addRow("delete words back and forward")
        << middle << Keys {control(Qt::Key_Backspace), control(Qt::Key_Delete)};
    // How many of the three letters one undo takes back is not written here; the line editor's own
    // steps are the measure for this row and the undo rows below.
    QTest::addRow("undo and redo a typed word")
        << middle
        << Keys {{Qt::Key_A}, {Qt::Key_B}, {Qt::Key_C}, control(Qt::Key_Z),
               {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}};
    QTest::addRow("undo a run of Backspace at the end")
        << qsizetype(-1) << Keys {{Qt::Key_Backspace}, {Qt::Key_Backspace}, control(Qt::Key_Z)};
    QTest::addRow("undo a run of Delete")
        << middle << Keys {{Qt::Key_Delete}, {Qt::Key_Delete}, control(Qt::Key_Z)};
    QTest::addRow("typing, then Backspace, are two steps")
        << middle << Keys {{Qt::Key_A}, {Qt::Key_B}, {Qt::Key_Backspace}, control(Qt::Key_Z)};
    // If both letters were one step, Ctrl+Z would take back the "a" along with the "b".
    QTest::addRow("a cursor move ends a step")
        << middle << Keys {{Qt::Key_A}, {Qt::Key_Left}, {Qt::Key_B}, control(Qt::Key_Z)};
    // The character replaced and the letters typed over it have to come back together, or an undo
    // would stop at a text the user never saw as finished.
    QTest::addRow("typing over a selection is one step")
        << middle << Keys {shift(Qt::Key_Right), {Qt::Key_X}, {Qt::Key_Y}, control(Qt::Key_Z)};
    // Here the selection matters as much as the text: the restored "wor" is compared through
    // selectedText at the end of the test.
    QTest::addRow("undo of a deleted word selects it again")
        << middle << Keys {control(Qt::Key_Backspace), control(Qt::Key_Z)};
    QTest::addRow("Left from a selection")
        << middle << Keys {shift(Qt::Key_Left), shift(Qt::Key_Left), {Qt::Key_Left}, {Qt::Key_W}};
}

// Both widgets start with the same text and cursor and get the same keys. The expected values come
// from the line editor, so a new row needs keys and a start, but no result.
void LongTextFieldTest::keysDoWhatALineEditorDoes()
{
    QFETCH(qsizetype, start);
    QFETCH(Keys, keys);
    const QString text = longText();
    QLineEdit line;
    // A line editor holds 32,767 characters by default and would cut the 42,016 given here, so the
    // limit has to be raised before setText.
    line.setMaxLength(std::numeric_limits<int>::max());
    line.setText(text);
    LongTextField field;
    field.setText(text);
    field.resize(300, 30);
    field.show();
    // The field is shown and exposed first, so that the keys meet it laid out at its real width.
    // The line editor stays hidden: QTest hands key events straight to the widget.
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    if (start >= 0) {
        line.setCursorPosition(int(start));
        field.setCursorPosition(start);
    }
    // The state is compared once, after the last key; a difference that a later key evens out goes
    // unseen.
    for (const Key &key : keys) {
        QTest::keyClick(&line, key.key, key.modifiers);
        QTest::keyClick(&field, key.key, key.modifiers);
    }
    // The sizes go first because a failure then prints two numbers. The texts are compared with
    // QVERIFY, which does not print them.
    QCOMPARE(field.text().size(), line.text().size());
    QVERIFY(field.text() == line.text());
    QCOMPARE(field.cursorPosition(), qsizetype(line.cursorPosition()));
    QCOMPARE(field.selectedText(), line.selectedText());
}

void LongTextFieldTest::clicksPlaceTheCursorAsInALineEditor_data()
{
    // A frame moves the text inwards, so the same pixel can fall on another character.
    QTest::addColumn<bool>("frame");
    QTest::addRow("in a cell") << false;
    QTest::addRow("in a form, framed") << true;
}

void LongTextFieldTest::clicksPlaceTheCursorAsInALineEditor()
{
    QFETCH(bool, frame);
    const QString text = longText();
    QLineEdit line;
    line.setFrame(frame);
    line.setMaxLength(std::numeric_limits<int>::max());
    line.setText(text);
    LongTextField field;
    field.setFrame(frame);
    field.setText(text);
    // Each widget is exposed before it gets a key or a click, since a click is turned into a
    // position by the layout at the widget's real size.
    for (QWidget *widget : {static_cast<QWidget *>(&line), static_cast<QWidget *>(&field)}) {
        widget->resize(300, 30);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        // Brings both to the start of the text, so the clicks below fall on the same stretch in
        // each.
        QTest::keyClick(widget, Qt::Key_Home);
    }
    // 3 and 297 lie close to the two ends of the 300 pixels, and 40 and 41 are neighbours, where a
    // difference of one pixel in the layout could show.
    for (int x : {3, 40, 41, 150, 297}) {
        QTest::mouseClick(&line, Qt::LeftButton, {}, QPoint(x, 15));
        QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(x, 15));
        QCOMPARE(field.cursorPosition(), qsizetype(line.cursorPosition()));
    }
    // The selection runs from the cursor left by the last click, at 297, back to 60.
    QTest::mouseClick(&line, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 15));
    QTest::mouseClick(&field, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 15));
    QCOMPARE(field.selectedText(), line.selectedText());
    // The time a third click is allowed is made long enough for any machine.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(60000);
    // The interval belongs to the whole application. A failed QCOMPARE returns from the function
    // at once, so the guard is what puts the old value back in that case too.
    const auto restore
        = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
    QTest::mouseDClick(&line, Qt::LeftButton, {}, QPoint(100, 15));
    QTest::mouseDClick(&field, Qt::LeftButton, {}, QPoint(100, 15));
    QCOMPARE(field.selectedText(), line.selectedText());
    // A third click soon after takes the whole text.
    QTest::mouseClick(&line, Qt::LeftButton, {}, QPoint(101, 15));
    // One pixel beside the double click, as a hand may move: the third click need not hit the very
    // same point.
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(101, 15));
    QCOMPARE(field.selectedText().size(), line.selectedText().size());
    QCOMPARE(field.cursorPosition(), qsizetype(line.cursorPosition()));
}

void LongTextFieldTest::typedCharactersAreTakenAsByALineEditor_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addRow("zero-width non-joiner") << QStringLiteral("\u200C");
    QTest::addRow("zero-width joiner") << QStringLiteral("\u200D");
    QTest::addRow("right-to-left mark") << QStringLiteral("\u200F");
    QTest::addRow("private use") << QStringLiteral("\uE000");
    QTest::addRow("no-break space") << QStringLiteral("\u00A0");
    QTest::addRow("an emoji") << QStringLiteral("\U0001F600");
    QTest::addRow("a control character") << QStringLiteral("\u0001");
    QTest::addRow("a tab") << QStringLiteral("\t");
}

// What keyboards type, formatting marks included, goes into the text as into a line editor's.
void LongTextFieldTest::typedCharactersAreTakenAsByALineEditor()
{
    QFETCH(QString, typed);
    QLineEdit line(QStringLiteral("ab"));
    // Between the two letters, so the result shows both whether the character was taken and where
    // it went: a no-break space gives "a", the space, "b", while a refused character leaves "ab".
    // This comes after setText, which moves the cursor to the end.
    line.setCursorPosition(1);
    LongTextField field;
    field.setText(QStringLiteral("ab"));
    field.setCursorPosition(1);
    UserInput::typeText(&line, typed);
    UserInput::typeText(&field, typed);
    QCOMPARE(field.text(), line.text());
}

// Reached with Tab, the whole text is selected, so that typing replaces it; the selection goes
// when the focus moves on. As in a line editor beside it.
void LongTextFieldTest::focusFromTheKeyboardTakesTheText()
{
    // Tab follows the order in which the children are created: before, line, field, after. Moving
    // a declaration changes what the test does.
    QWidget window;
    QLineEdit before(&window);
    QLineEdit line(QStringLiteral("line text"), &window);
    LongTextField field(&window);
    field.setText(QStringLiteral("field text"));
    QLineEdit after(&window);
    before.move(0, 0);
    line.move(0, 30);
    field.setGeometry(0, 60, 200, 24);
    after.move(0, 90);
    window.show();
    QApplication::setActiveWindow(&window);
    // Without an active window no widget has the focus, and the checks of focusWidget would fail.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before.setFocus();
    QTest::keyClick(&before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &line);
    QCOMPARE(line.selectedText(), line.text());
    QTest::keyClick(&line, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &field);
    QCOMPARE(field.selectedText(), field.text());
    QTest::keyClick(&field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &after);
    QCOMPARE(line.selectedText(), QString());
    QCOMPARE(field.selectedText(), QString());
    // Losing the selection leaves the cursor at the end, where selecting the whole text had put
    // it.
    QCOMPARE(field.cursorPosition(), field.text().size());
    // Back with Shift+Tab, the same.
    QTest::keyClick(&after, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), &field);
    QCOMPARE(field.selectedText(), field.text());
    // A letter typed right after the focus arrives replaces all ten characters, which proves the
    // selection is real and not merely drawn.
    QTest::keyClick(&field, Qt::Key_N);
    QCOMPARE(field.text(), QStringLiteral("n"));
}

void LongTextFieldTest::typedTextAndPastesReachTheText()
{
    LongTextField field;
    field.setText(longText());
    field.show();
    field.setCursorPosition(10);
    UserInput::typeText(&field, QStringLiteral("\u00e9\U0001F600"));
    // Three UTF-16 units, one for the accented letter and two for the emoji. The paste therefore
    // starts at 13 and, being 11 long, leaves the cursor at 24.
    QCOMPARE(field.text().mid(10, 3), QStringLiteral("\u00e9\U0001F600"));
    QApplication::clipboard()->setText(QStringLiteral("pasted\nline"));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    // Kept as pasted: line breaks only show as spaces.
    QCOMPARE(field.text().mid(13, 11), QStringLiteral("pasted\nline"));
    QCOMPARE(field.cursorPosition(), qsizetype(24));
}

void LongTextFieldTest::clipboardCommandsTakeTheSelection()
{
    const QString text = longText();
    LongTextField field;
    field.setText(text);
    field.show();
    field.selectAll();
    // The Edit menu reaches these as slots of the focused field.
    QVERIFY(QMetaObject::invokeMethod(&field, "copy"));
    QCOMPARE(QApplication::clipboard()->text().size(), text.size());
    // Copy must have left the selection standing, since cut takes the same one.
    QVERIFY(QMetaObject::invokeMethod(&field, "cut"));
    QCOMPARE(field.text(), QString());
    QVERIFY(QMetaObject::invokeMethod(&field, "paste"));
    QVERIFY(field.text() == text);
    QVERIFY(QMetaObject::invokeMethod(&field, "undo"));
    // One undo takes back the paste alone and stops at the empty text that cut had left.
    QCOMPARE(field.text(), QString());
}

namespace {

// The field and a line edit holding the same text with the same name, and their accessible
// interfaces.
struct Readers {
    QLineEdit line;
    LongTextField field;
    // The accessible interfaces belong to Qt and go with their widgets: don't delete them, and
    // don't use them after this struct is gone.
    QAccessibleInterface *lineReader = nullptr;
    QAccessibleInterface *fieldReader = nullptr;

    Readers(const QString &text, int width)
    {
        line.setMaxLength(std::numeric_limits<int>::max());
        line.setText(text);
        field.setFrame(true);
        field.setText(text);
        for (QWidget *widget : {static_cast<QWidget *>(&line), static_cast<QWidget *>(&field)}) {
            widget->setAccessibleName(QStringLiteral("Value"));
            widget->resize(width, 30);
            widget->show();
        }
        line.setPlaceholderText(QStringLiteral("Default (optional)"));
        field.setPlaceholderText(QStringLiteral("Default (optional)"));
        lineReader = QAccessible::queryAccessibleInterface(&line);
        fieldReader = QAccessible::queryAccessibleInterface(&field);
    }

    // Hands each key to both widgets before the next, so that they stay in step.
    void press(const Keys &keys)
    {
        for (const Key &key : keys) {
            QTest::keyClick(&line, key.key, key.modifiers);
            QTest::keyClick(&field, key.key, key.modifiers);
        }
    }
};

} // namespace

void LongTextFieldTest::screenReaderReadsItAsALineEditor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<Keys>("keys");
    QTest::addRow("cursor in a long text") << longText() << qsizetype(15003) << Keys {};
    QTest::addRow("a selection") << longText() << qsizetype(15003)
                                 << Keys {shift(Qt::Key_Left), shift(Qt::Key_Left)};
    // Selecting all puts the cursor at the end, 42,016, which is the row that asks for text around
    // the end of the value.
    QTest::addRow("all selected") << longText() << qsizetype(0) << Keys {control(Qt::Key_A)};
    QTest::addRow("empty, with its title") << QString() << qsizetype(0) << Keys {};
}

// A screen reader finds the field as it finds a line edit in its place: an editable text with
// its name, value, cursor, selection and words.
void LongTextFieldTest::screenReaderReadsItAsALineEditor()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(Keys, keys);
    Readers readers(text, 300);
    QVERIFY(QTest::qWaitForWindowExposed(&readers.field));
    readers.line.setCursorPosition(int(start));
    readers.field.setCursorPosition(start);
    readers.press(keys);
    readers.field.setFocus();
    QAccessibleInterface *line = readers.lineReader;
    QAccessibleInterface *field = readers.fieldReader;
    QVERIFY(line && field);
    QCOMPARE(field->role(), line->role());
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->state().editable, line->state().editable);
    QCOMPARE(field->state().selectableText, line->state().selectableText);
    QCOMPARE(field->state().focusable, true);
    // Whether the window really gets the focus is up to the platform, so the state is compared
    // with the widget's own answer and not with true.
    QCOMPARE(field->state().focused, readers.field.hasFocus());
    // On a failure only the number of the kind is printed, not a value of 42,016 characters.
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
        QVERIFY2(field->text(kind) == line->text(kind), qPrintable(QString::number(kind)));

    QAccessibleTextInterface *lineText = line->textInterface();
    QAccessibleTextInterface *fieldText = field->textInterface();
    QVERIFY(lineText && fieldText);
    QCOMPARE(fieldText->characterCount(), lineText->characterCount());
    QCOMPARE(fieldText->cursorPosition(), lineText->cursorPosition());
    QCOMPARE(fieldText->selectionCount(), lineText->selectionCount());
    int lineFrom = -1, lineTo = -1, fieldFrom = -1, fieldTo = -1;
    lineText->selection(0, &lineFrom, &lineTo);
    fieldText->selection(0, &fieldFrom, &fieldTo);
    QCOMPARE(fieldFrom, lineFrom);
    QCOMPARE(fieldTo, lineTo);
    const int cursor = lineText->cursorPosition();
    // The range may reach outside the text: from 42,011 to 42,021 with everything selected, and
    // from -5 to 5 in an empty field. Both readers have to answer it alike.
    QCOMPARE(fieldText->text(cursor - 5, cursor + 5), lineText->text(cursor - 5, cursor + 5));
    // (Asked at the very end of a text, Qt's own reading of a line edit never comes back.)
    const int inside = std::min(cursor, lineText->characterCount() - 1);
    for (QAccessible::TextBoundaryType boundary :
        {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
        // An empty text has a count of 0, so inside is -1 and there is no character to ask about.
        if (inside < 0)
            break;
        int lineStart = -1, lineEnd = -1, fieldStart = -1, fieldEnd = -1;
        QCOMPARE(fieldText->textAtOffset(inside, boundary, &fieldStart, &fieldEnd),
            lineText->textAtOffset(inside, boundary, &lineStart, &lineEnd));
        QCOMPARE(fieldStart, lineStart);
        QCOMPARE(fieldEnd, lineEnd);
    }
    // The character before the cursor is drawn where the reader says, on the field.
    if (cursor > 0) {
        // The character before the cursor, because at the end of the text none follows it. Its
        // rectangle is in screen coordinates, hence mapToGlobal for the field, and its centre has
        // to lead back to the same offset.
        const QRect character = fieldText->characterRect(cursor - 1);
        QVERIFY(!character.isEmpty());
        const QRect shown(readers.field.mapToGlobal(QPoint()), readers.field.size());
        QVERIFY(shown.contains(character.center()));
        QCOMPARE(fieldText->offsetAtPoint(character.center()), cursor - 1);
    }
}

void LongTextFieldTest::screenReaderEditsAsALineEditor_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addRow("insert") << "insert";
    QTest::addRow("delete") << "delete";
    QTest::addRow("replace") << "replace";
    QTest::addRow("set the value") << "value";
    QTest::addRow("select") << "select";
}

// Edits and selections a screen reader asks for land as in a line edit, and typing goes on from
// them; an edit is undone as the user's own.
void LongTextFieldTest::screenReaderEditsAsALineEditor()
{
    QFETCH(QString, edit);
    const QString text = longText();
    Readers readers(text, 300);
    // One function serves both readers, so they can't be given different edits. It returns false
    // when a reader offers no editing or no text interface.
    const auto apply = [&edit](QAccessibleInterface *reader) {
        QAccessibleEditableTextInterface *editable = reader->editableTextInterface();
        QAccessibleTextInterface *shown = reader->textInterface();
        if (!editable || !shown)
            return false;
        // The positions lie far apart on purpose: the deletion takes 28,900 characters, and the
        // replacement reaches from 5 into the run of x's, turning 30,995 characters into a single
        // one.
        if (edit == u"insert")
            editable->insertText(20000, QStringLiteral("in\nserted"));
        else if (edit == u"delete")
            editable->deleteText(100, 29000);
        else if (edit == u"replace")
            editable->replaceText(5, 31000, QStringLiteral("\u00A0"));
        else if (edit == u"value")
            reader->setText(QAccessible::Value, QStringLiteral("new"));
        else
            shown->setSelection(0, 40, 20040);
        return true;
    };
    QVERIFY(apply(readers.lineReader));
    QVERIFY(apply(readers.fieldReader));
    QCOMPARE(readers.field.text().size(), readers.line.text().size());
    QVERIFY(readers.field.text() == readers.line.text());
    QCOMPARE(readers.field.selectedText(), readers.line.selectedText());
    QTest::keyClick(&readers.field, Qt::Key_Z, Qt::ControlModifier);
    // An edit gets a second Ctrl+Z, so it may be undone in one step or in two. A mere selection
    // gets one, which has to leave the text alone. In no row may undo go back past the text set at
    // the start.
    if (edit != u"select")
        QTest::keyClick(&readers.field, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(readers.field.text() == text);
}

QTEST_MAIN(LongTextFieldTest)
#include "tst_longtextfield.moc"
