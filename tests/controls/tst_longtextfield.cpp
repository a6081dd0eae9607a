// The field for very long texts takes keys as a line editor does: the same keys given to it and
// to a QLineEdit leave the same text, cursor and selection, wherever they land in a text far
// longer than the stretch it lays out.
#include "controls/LongTextField.h"
#include "tests/controls/UserInput.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <limits>

using namespace Velmorant;

namespace {

// One key as QTest gives it.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

using Keys = QList<Key>;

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
    QString text;
    for (int i = 0; text.size() < 30000; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    text += QString(12000, u'x') + QStringLiteral(" \U0001F600 cafe\u0301 end");
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Keys)

class LongTextFieldTest : public QObject {
    Q_OBJECT
private slots:
    void keysDoWhatALineEditorDoes_data();
    void keysDoWhatALineEditorDoes();
    void clicksPlaceTheCursorAsInALineEditor();
    void typedTextAndPastesReachTheText();
    void clipboardCommandsTakeTheSelection();
};

void LongTextFieldTest::keysDoWhatALineEditorDoes_data()
{
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<Keys>("keys");
    const qsizetype middle = 15003;
    QTest::addRow("type at the end") << qsizetype(-1) << Keys {{Qt::Key_A}, {Qt::Key_B}};
    QTest::addRow("Backspace over an emoji and a combining accent")
        << qsizetype(-1)
        << Keys {{Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left},
               {Qt::Key_Backspace}, {Qt::Key_Backspace}, {Qt::Key_Left}, {Qt::Key_Left},
               {Qt::Key_Backspace}};
    QTest::addRow("Delete takes a whole shown character")
        << qsizetype(-1)
        << Keys {{Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left},
               {Qt::Key_Delete}};
    QTest::addRow("Home then type") << qsizetype(-1) << Keys {{Qt::Key_Home}, {Qt::Key_Z}};
    QTest::addRow("in the middle: words left and right")
        << middle
        << Keys {control(Qt::Key_Right), control(Qt::Key_Right), {Qt::Key_Q}, control(Qt::Key_Left),
               control(Qt::Key_Left), control(Qt::Key_Left), {Qt::Key_Q}};
    QTest::addRow("a word move across a run longer than the stretch")
        << qsizetype(30000)
        << Keys {control(Qt::Key_Right), {Qt::Key_Q}, control(Qt::Key_Left), control(Qt::Key_Left),
               {Qt::Key_Q}};
    QTest::addRow("select to the end and type over it")
        << middle << Keys {shift(Qt::Key_End), {Qt::Key_Y}};
    QTest::addRow("select to the start and delete it")
        << middle << Keys {shift(Qt::Key_Home), {Qt::Key_Backspace}};
    QTest::addRow("select by characters, then Right ends the selection")
        << middle
        << Keys {shift(Qt::Key_Right), shift(Qt::Key_Right), {Qt::Key_Right}, {Qt::Key_W}};
    QTest::addRow("select all and type") << middle << Keys {control(Qt::Key_A), {Qt::Key_V}};
    QTest::addRow("delete words back and forward")
        << middle << Keys {control(Qt::Key_Backspace), control(Qt::Key_Delete)};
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
    QTest::addRow("a cursor move ends a step")
        << middle << Keys {{Qt::Key_A}, {Qt::Key_Left}, {Qt::Key_B}, control(Qt::Key_Z)};
    QTest::addRow("typing over a selection is one step")
        << middle << Keys {shift(Qt::Key_Right), {Qt::Key_X}, {Qt::Key_Y}, control(Qt::Key_Z)};
    QTest::addRow("undo of a deleted word selects it again")
        << middle << Keys {control(Qt::Key_Backspace), control(Qt::Key_Z)};
    QTest::addRow("Left from a selection")
        << middle << Keys {shift(Qt::Key_Left), shift(Qt::Key_Left), {Qt::Key_Left}, {Qt::Key_W}};
}

void LongTextFieldTest::keysDoWhatALineEditorDoes()
{
    QFETCH(qsizetype, start);
    QFETCH(Keys, keys);
    const QString text = longText();
    QLineEdit line;
    line.setMaxLength(std::numeric_limits<int>::max());
    line.setText(text);
    LongTextField field;
    field.setText(text);
    field.resize(300, 30);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    if (start >= 0) {
        line.setCursorPosition(int(start));
        field.setCursorPosition(start);
    }
    for (const Key &key : keys) {
        QTest::keyClick(&line, key.key, key.modifiers);
        QTest::keyClick(&field, key.key, key.modifiers);
    }
    QCOMPARE(field.text().size(), line.text().size());
    QVERIFY(field.text() == line.text());
    QCOMPARE(field.cursorPosition(), qsizetype(line.cursorPosition()));
    QCOMPARE(field.selectedText(), line.selectedText());
}

void LongTextFieldTest::clicksPlaceTheCursorAsInALineEditor()
{
    const QString text = longText();
    QLineEdit line;
    line.setFrame(false);
    line.setMaxLength(std::numeric_limits<int>::max());
    line.setText(text);
    LongTextField field;
    field.setText(text);
    for (QWidget *widget : {static_cast<QWidget *>(&line), static_cast<QWidget *>(&field)}) {
        widget->resize(300, 30);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        QTest::keyClick(widget, Qt::Key_Home);
    }
    for (int x : {3, 40, 41, 150, 297}) {
        QTest::mouseClick(&line, Qt::LeftButton, {}, QPoint(x, 15));
        QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(x, 15));
        QCOMPARE(field.cursorPosition(), qsizetype(line.cursorPosition()));
    }
    QTest::mouseClick(&line, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 15));
    QTest::mouseClick(&field, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 15));
    QCOMPARE(field.selectedText(), line.selectedText());
    QTest::mouseDClick(&line, Qt::LeftButton, {}, QPoint(100, 15));
    QTest::mouseDClick(&field, Qt::LeftButton, {}, QPoint(100, 15));
    QCOMPARE(field.selectedText(), line.selectedText());
}

void LongTextFieldTest::typedTextAndPastesReachTheText()
{
    LongTextField field;
    field.setText(longText());
    field.show();
    field.setCursorPosition(10);
    UserInput::typeText(&field, QStringLiteral("\u00e9\U0001F600"));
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
    QVERIFY(QMetaObject::invokeMethod(&field, "cut"));
    QCOMPARE(field.text(), QString());
    QVERIFY(QMetaObject::invokeMethod(&field, "paste"));
    QVERIFY(field.text() == text);
    QVERIFY(QMetaObject::invokeMethod(&field, "undo"));
    QCOMPARE(field.text(), QString());
}

QTEST_MAIN(LongTextFieldTest)
#include "tst_longtextfield.moc"
