/*
 * Holds the results grid to what its user sees and what its caller is told, by driving the real
 * widget with clicks, keys and menus. Before each test a new grid gets the same small result and
 * is made editable; its three callbacks write into lists, from which the tests read what was
 * edited, selected or sorted. Cells are edited in a GridCell below the table's viewport, and the
 * new text comes back through the edit callback with its row and field index. Where an editor
 * closes and no edit may follow, queued steps are run first, then the list is checked.
 */
#include "controls/NativeGrid.h"
#include "controls/Palette.h"
#include "tests/controls/UserInput.h"
#include "tests/harness/QueuedSteps.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Velmorant;

// Lets a whole Field be a test column, as the rows for column titles need.
Q_DECLARE_METATYPE(Velmorant::Field)

namespace {

// One call of the edit callback, without the result it was given. No value stands for SQL NULL,
// while a value holding an empty string is the empty text; a test has to keep the two apart.
struct Edit {
    qint64 row;
    qint64 column;
    std::optional<QString> value;
};

// Names a database, a table and an original column. The tests expect cells of such a field to take
// edits, as long as the grid is editable.
Field editableField(const QString &name)
{
    Field field;
    field.name = name;
    field.database = QStringLiteral("shop");
    field.table = QStringLiteral("people");
    field.originalName = name;
    return field;
}

// With no table or database behind it, the field is expected to refuse edits even in an editable
// grid.
Field calculatedField(const QString &name)
{
    Field field;
    field.name = name;
    return field;
}

// id (primary), name, note, score (calculated); three rows with NULL and the empty text.
QueryResult peopleResult()
{
    QueryResult result;
    Field id = editableField(QStringLiteral("id"));
    id.primary = true;
    result.fields = {id, editableField(QStringLiteral("name")),
        editableField(QStringLiteral("note")), calculatedField(QStringLiteral("score"))};
    // The tests address these cells by position: row 0 has the NULL note, row 1 the empty name and
    // the note with a comma. Changing a value or the order here breaks tests far below.
    result.rows = {
        {QStringLiteral("1"), QStringLiteral("Ada"), std::nullopt, QStringLiteral("10")},
        {QStringLiteral("2"), QStringLiteral(""), QStringLiteral("likes, commas"), std::nullopt},
        {QStringLiteral("3"), QStringLiteral("Grace"), QStringLiteral("x"), QStringLiteral("7")},
    };
    return result;
}

} // namespace

using UserInput::doubleClick;

// Drives the grid as the user does, on the offscreen platform.
class NativeGridTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs init before every test and cleanup after it, and before and after every data row
    // as well, so no test sees the edits or the selection of another.
    void init();
    void cleanup();

    void editingACellCallsOnEdit();
    void doubleClickStartsAnEdit();
    void escapeCancelsAnEdit();
    void typedTextIsComparedWithTheResultValue();
    void unchangedEditSendsNothing_data();
    void unchangedEditSendsNothing();
    void canonicallyEquivalentTextIsAnEdit_data();
    void canonicallyEquivalentTextIsAnEdit();
    void clearingACellCommitsTheEmptyText();
    void longTextIsNeverCut();
    void pastedTextIsKeptWhole_data();
    void pastedTextIsKeptWhole();
    void cellEditorReadsToAScreenReader_data();
    void cellEditorReadsToAScreenReader();
    void noEditWhereNotEditable_data();
    void noEditWhereNotEditable();
    void editAfterMovingAColumnAddressesItsField();
    void setToNullSendsNull();
    void setToNullOnlyWhereEditable_data();
    void setToNullOnlyWhereEditable();
    void nullAndEmptyTextLookDifferent();
    void nullAndTheTextNullDifferInAHighlightedRow();
    void lineBreaksShowAsReturnSigns_data();
    void lineBreaksShowAsReturnSigns();
    void copyCellPutsTheValue();
    void copyRowPutsTheCsvLine();
    void headerClickAsksToSort();
    void headerClickAfterMoveNamesThatField();
    void columnTitlesWidthsAndToolTips_data();
    void columnTitlesWidthsAndToolTips();
    void selectedRowDrivesTheSelection();
    void selectionChangesAreReported();
    void removedSelectedRowIsClearedNotMoved();
    void arrowKeysGoOnFromTheChosenRow();
    void callerEchoKeepsTheUsersPick();
    void rightClickSelectsAndMenuOnlyInsideTheResult();
    void menuKeysOpenTheCurrentCellsMenu_data();
    void menuKeysOpenTheCurrentCellsMenu();
    void menuKeysInAnOpenEditorOpenItsOwnMenu_data();
    void menuKeysInAnOpenEditorOpenItsOwnMenu();
    void sameResultCausesNoReload();
    void sameColumnsKeepWidthsAndOrder();
    void otherColumnsRebuild();
    void otherColumnsDropTheSelection();
    void editableChangeReloadsTheCells();
    void emptyResultShowsAnEmptyTable();

private:
    // The column is the index of the field in the result. It stays the same when the user moves
    // columns on screen.
    QModelIndex cellIndex(int row, int column) const { return m_grid->model()->index(row, column); }
    // Returns null when no editor opened, so callers check it first.
    GridCell *openEditor(int row, int column);

    // Has no parent widget, so cleanup has to delete it.
    NativeGrid *m_grid = nullptr;
    std::vector<Edit> m_edits;
    // The rows reported by the selection callback, in order; -1 means that no row is selected.
    std::vector<qint64> m_selections;
    QStringList m_sorts;
};

void NativeGridTest::init()
{
    // All tests run on one object of this class, so the lists would otherwise carry over from the
    // test before.
    m_edits.clear();
    m_selections.clear();
    m_sorts.clear();
    m_grid = new NativeGrid;
    m_grid->resize(900, 400);
    m_grid->setOnEdit(
        [this](const QueryResult &, qint64 row, qint64 column, std::optional<QString> value) {
            m_edits.push_back({row, column, value});
        });
    // Connected before the result is set. Tests that compare the whole list, and expect {2} after
    // one click on row 2, rely on this set-up reporting no selection.
    m_grid->setOnSelect([this](qint64 row) { m_selections.push_back(row); });
    m_grid->setOnSort([this](const QString &name) { m_sorts.append(name); });
    m_grid->setResult(peopleResult());
    m_grid->setEditable(true);
    m_grid->show();
    // Cell rectangles, clicks and grabbed images all need the table laid out at its final size.
    QVERIFY(QTest::qWaitForWindowExposed(m_grid));
}

void NativeGridTest::cleanup()
{
    // QTest calls this after a failed test too, so a check that returns early does not leave the
    // grid behind.
    delete m_grid;
    m_grid = nullptr;
}

// Opens the editor from code, without a mouse. It returns the first GridCell found below the
// viewport, so it is meant to be called while no other editor is open.
GridCell *NativeGridTest::openEditor(int row, int column)
{
    m_grid->table()->setFocus();
    m_grid->table()->edit(cellIndex(row, column));
    return m_grid->table()->viewport()->findChild<GridCell *>();
}

void NativeGridTest::editingACellCallsOnEdit()
{
    GridCell *cell = openEditor(0, 1);
    QVERIFY(cell);
    QCOMPARE(cell->text(), QStringLiteral("Ada"));
    // The whole text is selected on opening, so the keys below replace "Ada" and don't add to it.
    QCOMPARE(cell->selectedText(), QStringLiteral("Ada"));
    QTest::keyClicks(cell, QStringLiteral("Lovelace"));
    QTest::keyClick(cell, Qt::Key_Return);
    // The call need not have come by the time keyClick returns; QTRY_COMPARE keeps the event loop
    // running until it does.
    QTRY_COMPARE(m_edits.size(), size_t(1));
    QCOMPARE(m_edits[0].row, 0);
    QCOMPARE(m_edits[0].column, 1);
    QCOMPARE(m_edits[0].value, std::optional<QString>(QStringLiteral("Lovelace")));
    // The typed text stays shown until the caller hands a new result.
    QCOMPARE(cellIndex(0, 1).data().toString(), QStringLiteral("Lovelace"));
    // The typed text is kept beside the result, which still holds what the caller handed in.
    QCOMPARE(m_grid->result().rows[0][1], std::optional<QString>(QStringLiteral("Ada")));
}

void NativeGridTest::doubleClickStartsAnEdit()
{
    QWidget *viewport = m_grid->table()->viewport();
    const QRect rect = m_grid->table()->visualRect(cellIndex(2, 2));
    doubleClick(viewport, rect.center());
    GridCell *cell = viewport->findChild<GridCell *>();
    QVERIFY(cell);
    // The editor knows its own cell and the value it began with; both are checked, since the edit
    // is later reported from them and not from the mouse.
    QCOMPARE(cell->rowIndex, 2);
    QCOMPARE(cell->columnIndex, 2);
    QCOMPARE(cell->original, QStringLiteral("x"));
}

void NativeGridTest::escapeCancelsAnEdit()
{
    GridCell *cell = openEditor(2, 1);
    QVERIFY(cell);
    QTest::keyClicks(cell, QStringLiteral("Hopper"));
    QTest::keyClick(cell, Qt::Key_Escape);
    // Nothing can be waited for when no call is expected. Checked at once, the list could be empty
    // only because a queued call had not run yet.
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(m_edits.empty());
    QCOMPARE(cellIndex(2, 1).data().toString(), QStringLiteral("Grace"));
    QVERIFY(!m_grid->table()->viewport()->findChild<GridCell *>());
}

void NativeGridTest::typedTextIsComparedWithTheResultValue()
{
    // The caller has not answered the first edit with a new result (it failed, say).
    GridCell *cell = openEditor(0, 1);
    QVERIFY(cell);
    // Three visits to one cell follow. The text shown in the editor and the value compared against
    // come from different places: the first from the last typed text, the second from the result.
    cell->setText(QStringLiteral("Lovelace"));
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE(m_edits.size(), size_t(1));

    // Opened again, the cell shows the typed text; left so, it differs from the value shown by
    // the result and is sent again.
    cell = openEditor(0, 1);
    QVERIFY(cell);
    QCOMPARE(cell->text(), QStringLiteral("Lovelace"));
    // The proof of the two sources: the editor shows "Lovelace" while its original is still "Ada".
    // Compared with the shown text, the second Return would count as no change.
    QCOMPARE(cell->original, QStringLiteral("Ada"));
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE(m_edits.size(), size_t(2));
    QCOMPARE(m_edits[1].value, std::optional<QString>(QStringLiteral("Lovelace")));

    // Typing the result's own value back sends nothing.
    cell = openEditor(0, 1);
    QVERIFY(cell);
    cell->setText(QStringLiteral("Ada"));
    QTest::keyClick(cell, Qt::Key_Return);
    QVERIFY(TestSupport::runQueuedSteps());
    QCOMPARE(m_edits.size(), size_t(2));
    // With the result's value typed back, the kept text is gone and the cell reads "Ada" again.
    QCOMPARE(cellIndex(0, 1).data().toString(), QStringLiteral("Ada"));
}

void NativeGridTest::unchangedEditSendsNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addRow("text left as it was") << 0 << 1 << QStringLiteral("Ada");
    // The cell shows the word NULL for a missing value. Leaving that word must not turn the NULL
    // into a text of four letters.
    QTest::addRow("NULL cell still reading NULL") << 0 << 2 << QStringLiteral("NULL");
    // Row 1's name is the empty text, not NULL, and stays so.
    QTest::addRow("empty text left empty") << 1 << 1 << QString();
}

void NativeGridTest::unchangedEditSendsNothing()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, typed);
    GridCell *cell = openEditor(row, column);
    QVERIFY(cell);
    cell->setText(typed);
    QTest::keyClick(cell, Qt::Key_Return);
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(m_edits.empty());
}

void NativeGridTest::canonicallyEquivalentTextIsAnEdit_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("typed");
    // The two texts look alike on screen but differ in their characters: one accented letter
    // against a letter and a combining mark. A comparison that treats them as equal would drop the
    // user's edit.
    QTest::addRow("composed accent to a combining one")
        << QStringLiteral("Ren\u00E9e") << QStringLiteral("Rene\u0301e");
    QTest::addRow("angstrom sign to the letter")
        << QStringLiteral("\u212B") << QStringLiteral("\u00C5");
}

void NativeGridTest::canonicallyEquivalentTextIsAnEdit()
{
    QFETCH(QString, value);
    QFETCH(QString, typed);
    QueryResult result = peopleResult();
    result.rows[2][1] = value;
    m_grid->setResult(result);
    GridCell *cell = openEditor(2, 1);
    QVERIFY(cell);
    // Typed over the selected old value, so the editor holds exactly this text.
    UserInput::typeText(cell, typed);
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE(m_edits.size(), size_t(1));
    // The value has to arrive as typed, not brought into one of its equivalent forms.
    QCOMPARE(m_edits[0].value, std::optional<QString>(typed));
}

void NativeGridTest::clearingACellCommitsTheEmptyText()
{
    GridCell *cell = openEditor(0, 1);
    QVERIFY(cell);
    // One Backspace is enough, because the text is selected when the editor opens.
    QTest::keyClick(cell, Qt::Key_Backspace);
    QCOMPARE(cell->text(), QString());
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE(m_edits.size(), size_t(1));
    // The text must be there and be empty: a missing value would write NULL. This check also has
    // to come before the value is read on the next line.
    QVERIFY(m_edits[0].value.has_value());
    QCOMPARE(*m_edits[0].value, QString());
}

void NativeGridTest::longTextIsNeverCut()
{
    QueryResult result = peopleResult();
    // 40,003 characters, more than the 32,767 a QLineEdit takes by default. An editor that cut the
    // text would send the loss back to the server.
    const QString longText = QString(40000, u'a') + QStringLiteral("end");
    result.rows[1][2] = longText;
    m_grid->setResult(result);

    GridCell *cell = openEditor(1, 2);
    QVERIFY(cell);
    QCOMPARE(cell->text().size(), longText.size());
    // Leaving it untouched writes nothing back.
    QTest::keyClick(cell, Qt::Key_Return);
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(m_edits.empty());

    cell = openEditor(1, 2);
    QVERIFY(cell);
    // End drops the selection first; without it the "!" would replace the whole text and not
    // follow it.
    QTest::keyClick(cell, Qt::Key_End);
    QTest::keyClick(cell, Qt::Key_Exclam);
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE(m_edits.size(), size_t(1));
    QCOMPARE(m_edits[0].value, std::optional<QString>(longText + u'!'));
}

void NativeGridTest::pastedTextIsKeptWhole_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addRow("line breaks and a no-break space")
        << QStringLiteral("first\r\nsecond\nthird\u00A0end");
    // 1,048,576 digits with a line break and "end" after them, 1,048,580 characters in all.
    QTest::addRow("a megabyte") << QString(1 << 20, u'7') + QStringLiteral("\nend");
}

// A paste over a short cell's text goes to the server as pasted, and undo takes it back.
void NativeGridTest::pastedTextIsKeptWhole()
{
    QFETCH(QString, pasted);
    QApplication::clipboard()->setText(pasted);
    GridCell *cell = openEditor(0, 1);
    QVERIFY(cell);
    QTest::keyClick(cell, Qt::Key_V, Qt::ControlModifier);
    // The paste replaced the selected "Ada". One undo brings that back and one redo restores the
    // paste, so the value sent has also been through the undo history.
    QTest::keyClick(cell, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cell->text(), QStringLiteral("Ada"));
    QTest::keyClick(cell, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE(m_edits.size(), size_t(1));
    // QVERIFY, so that a failure does not print a megabyte. A missing value is unequal to any text
    // and fails here too.
    QVERIFY(m_edits[0].value == pasted);
}

void NativeGridTest::cellEditorReadsToAScreenReader_data()
{
    QTest::addColumn<QString>("value");
    QTest::addRow("a short value") << QStringLiteral("Ada");
    // 40,004 characters, so the long row is read through an editor that has to hold far more than
    // a usual line.
    QTest::addRow("a long value") << QString(40000, u'a') + QStringLiteral(" end");
}

// The open editor reads as an editable text holding the cell's value, all of it selected.
void NativeGridTest::cellEditorReadsToAScreenReader()
{
    QFETCH(QString, value);
    QueryResult result = peopleResult();
    result.rows[1][1] = value;
    m_grid->setResult(result);
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid));
    UserInput::doubleClickCell(m_grid, 1, 1);
    // Taken from the focus, which is what a screen reader follows; the second check makes sure it
    // is a widget inside the table and not the table itself.
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && m_grid->table()->viewport()->isAncestorOf(editor));
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(editor);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::EditableText);
    QVERIFY(reader->state().editable);
    QVERIFY(reader->text(QAccessible::Value) == value);
    QAccessibleTextInterface *text = reader->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), int(value.size()));
    int from = -1, to = -1;
    text->selection(0, &from, &to);
    QCOMPARE(from, 0);
    QCOMPARE(to, int(value.size()));
    // Home without Shift ends the selection. The reader asked before the key has to answer with
    // the new state, so it may not keep a copy of the old one.
    QTest::keyClick(editor, Qt::Key_Home);
    QCOMPARE(text->cursorPosition(), 0);
    QCOMPARE(text->selectionCount(), 0);
}

void NativeGridTest::noEditWhereNotEditable_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("column");
    // Two reasons to refuse, each tested alone: here the field could be edited but the grid is
    // read-only, in the next row it is the other way round.
    QTest::addRow("read-only grid") << false << 1;
    QTest::addRow("calculated column") << true << 3;
}

void NativeGridTest::noEditWhereNotEditable()
{
    QFETCH(bool, editable);
    QFETCH(int, column);
    m_grid->setEditable(editable);
    const QRect rect = m_grid->table()->visualRect(cellIndex(0, column));
    doubleClick(m_grid->table()->viewport(), rect.center());
    QVERIFY(!m_grid->table()->viewport()->findChild<GridCell *>());
}

void NativeGridTest::editAfterMovingAColumnAddressesItsField()
{
    QHeaderView *header = m_grid->table()->horizontalHeader();
    // moveSection counts places on screen, while 2 is the index of a field, so visualIndex has to
    // translate. For an unmoved header the two are equal.
    header->moveSection(header->visualIndex(2), 0);
    QCOMPARE(header->logicalIndexAt(5), 2);
    // Double-click the first column on screen: the note field.
    const QRect rect = m_grid->table()->visualRect(cellIndex(2, 2));
    // Makes sure the click below really falls on the first column on screen, at the left edge.
    QVERIFY(rect.left() < 10);
    doubleClick(m_grid->table()->viewport(), rect.center());
    GridCell *cell = m_grid->table()->viewport()->findChild<GridCell *>();
    QVERIFY(cell);
    cell->setText(QStringLiteral("moved"));
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE(m_edits.size(), size_t(1));
    QCOMPARE(m_edits[0].row, 2);
    // Still 2, the index of the field in the result, although the column now stands first.
    QCOMPARE(m_edits[0].column, 2);

    std::unique_ptr<QMenu> menu(m_grid->menu(2, 2));
    QVERIFY(menu);
    // The first item is "Copy cell". It copies "x", the value in the result, although "moved" has
    // just been typed into this cell.
    menu->actions().first()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("x"));
}

// Compares the whole text exactly and returns null when no action has it.
static QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void NativeGridTest::setToNullSendsNull()
{
    // The menu belongs to the caller, hence the unique_ptr. It is used here without being shown.
    std::unique_ptr<QMenu> menu(m_grid->menu(2, 1));
    QVERIFY(menu);
    QAction *setNull = findAction(menu.get(), QStringLiteral("Set to NULL"));
    QVERIFY(setNull);
    setNull->trigger();
    // No waiting: choosing the item calls back before trigger returns.
    QCOMPARE(m_edits.size(), size_t(1));
    QCOMPARE(m_edits[0].row, 2);
    QCOMPARE(m_edits[0].column, 1);
    QVERIFY(!m_edits[0].value.has_value());
}

void NativeGridTest::setToNullOnlyWhereEditable_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("items");
    const QStringList copies = {QStringLiteral("Copy cell"), QStringLiteral("Copy row as CSV")};
    QTest::addRow("editable field")
        << true << 1 << (copies + QStringList {QString(), "Set to NULL"});
    QTest::addRow("read-only grid") << false << 1 << copies;
    QTest::addRow("calculated field") << true << 3 << copies;
}

void NativeGridTest::setToNullOnlyWhereEditable()
{
    QFETCH(bool, editable);
    QFETCH(int, column);
    QFETCH(QStringList, items);
    m_grid->setEditable(editable);
    std::unique_ptr<QMenu> menu(m_grid->menu(0, column));
    QVERIFY(menu);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QString() : action->text());
    QCOMPARE(texts, items);
    // The result has rows 0 to 2 and fields 0 to 3, so 3 and 4 are the first indexes past the end
    // and -1 lies before the start. There is no menu for a cell outside the result.
    QVERIFY(!m_grid->menu(3, 0));
    QVERIFY(!m_grid->menu(0, 4));
    QVERIFY(!m_grid->menu(-1, 0));
    QVERIFY(!m_grid->menu(0, -1));
}

void NativeGridTest::nullAndEmptyTextLookDifferent()
{
    const QModelIndex null = cellIndex(0, 2), empty = cellIndex(1, 1);
    QCOMPARE(null.data().toString(), QStringLiteral("NULL"));
    QCOMPARE(empty.data().toString(), QString());
    QCOMPARE(null.data(Qt::ToolTipRole).toString(), QStringLiteral("SQL NULL"));
    QCOMPARE(empty.data(Qt::ToolTipRole).toString(), QString());
    QCOMPARE(null.data(Qt::ForegroundRole).value<QColor>(), SystemColor::tertiaryLabel());
    QCOMPARE(empty.data(Qt::ForegroundRole).value<QColor>(), SystemColor::label());
    // Rows are counted from one for a screen reader, so index 0 reads as row 1.
    QCOMPARE(null.data(Qt::AccessibleTextRole).toString(), QStringLiteral("note, row 1"));

    // On screen: the NULL cell holds grey text, the empty cell nothing but its background.
    m_grid->table()->clearSelection();
    const QImage image = m_grid->table()->viewport()->grab().toImage();
    // Counts the pixels that differ from the cell's top left corner, which is taken as the
    // background. The three pixels cut off on each side keep grid lines out of the count.
    auto inkIn = [&](const QModelIndex &index) {
        const QRect rect = m_grid->table()->visualRect(index).adjusted(3, 3, -3, -3);
        const QRgb background = image.pixel(rect.topLeft());
        int ink = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                ink += image.pixel(x, y) != background;
        return ink;
    };
    QVERIFY(inkIn(null) > 20);
    QCOMPARE(inkIn(empty), 0);
    // Grey, not the near-black of a present value such as the text "Ada".
    const QRect rect = m_grid->table()->visualRect(null);
    // 0 is black and 255 is white. Text drawn in a strong colour has pixels close to 0 somewhere,
    // so the darkest pixel tells grey from near-black however thin the letters are.
    int darkest = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left() + 3; x < rect.right() - 3; ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    QVERIFY2(darkest > 110, qPrintable(QString::number(darkest)));
}

void NativeGridTest::lineBreaksShowAsReturnSigns_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("looksLike");
    QTest::addRow("line feed") << QStringLiteral("ab\ncd") << QStringLiteral("ab\u21B5cd");
    // CR LF is one line break and shows one sign, while two line feeds, further down, show two.
    QTest::addRow("CR LF") << QStringLiteral("ab\r\ncd") << QStringLiteral("ab\u21B5cd");
    QTest::addRow("CR") << QStringLiteral("ab\rcd") << QStringLiteral("ab\u21B5cd");
    QTest::addRow("line separator") << QStringLiteral("ab\u2028cd") << QStringLiteral("ab\u21B5cd");
    QTest::addRow("two line feeds") << QStringLiteral("a\n\nb") << QStringLiteral("a\u21B5\u21B5b");
    // 3,004 characters are expected to look like their first 2,000. The check at the end of the
    // test still wants all of them for editing.
    QTest::addRow("cut for display")
        << QString(3000, u'w') + QStringLiteral("tail") << QString(2000, u'w');
}

void NativeGridTest::lineBreaksShowAsReturnSigns()
{
    QFETCH(QString, value);
    QFETCH(QString, looksLike);
    // Rows 0 and 2 share their background; each holds one of the two texts.
    QueryResult result;
    result.fields = {editableField(QStringLiteral("note"))};
    result.rows = {{value}, {QStringLiteral("-")}, {looksLike}};
    m_grid->setResult(result);
    m_grid->table()->clearSelection();
    const QImage image = m_grid->table()->viewport()->grab().toImage();
    // The cells are compared pixel by pixel as they are painted, so the signs may be put in while
    // drawing without the model's own text changing.
    auto cellImage
        = [&](int row) { return image.copy(m_grid->table()->visualRect(cellIndex(row, 0))); };
    QVERIFY(cellImage(0) != cellImage(1));
    QCOMPARE(cellImage(0), cellImage(2));
    // Editing and copying use the whole value.
    QCOMPARE(cellIndex(0, 0).data(Qt::EditRole).toString(), value);
}

void NativeGridTest::copyCellPutsTheValue()
{
    std::unique_ptr<QMenu> menu(m_grid->menu(0, 2));
    findAction(menu.get(), QStringLiteral("Copy cell"))->trigger();
    // On the clipboard a NULL becomes the word, while the empty text in the next check stays
    // empty.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("NULL"));
    menu.reset(m_grid->menu(1, 1));
    findAction(menu.get(), QStringLiteral("Copy cell"))->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

void NativeGridTest::copyRowPutsTheCsvLine()
{
    QueryResult result;
    result.fields = {editableField(QStringLiteral("name")), editableField(QStringLiteral("notes"))};
    result.rows = {{QStringLiteral("first"), QStringLiteral("x")},
        {QStringLiteral("one, \"two\""), std::nullopt}};
    m_grid->setResult(result);
    std::unique_ptr<QMenu> menu(m_grid->menu(1, 0));
    findAction(menu.get(), QStringLiteral("Copy row as CSV"))->trigger();
    // The value with a comma and quotes is put in quotes and its own quotes are doubled, the NULL
    // becomes \N without quotes, and the line ends in CR LF. Only the chosen row is copied,
    // without the titles.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\"one, \"\"two\"\"\",\\N\r\n"));
}

void NativeGridTest::headerClickAsksToSort()
{
    QHeaderView *header = m_grid->table()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
    QCOMPARE(m_sorts, QStringList {QStringLiteral("name")});
    // The grid itself does not reorder anything.
    QCOMPARE(cellIndex(0, 1).data().toString(), QStringLiteral("Ada"));
    QVERIFY(!header->isSortIndicatorShown());

    // An empty function takes the callback away. A click then does nothing, and the list keeps its
    // one entry.
    m_grid->setOnSort({});
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
    QCOMPARE(m_sorts.size(), 1);
}

void NativeGridTest::headerClickAfterMoveNamesThatField()
{
    QHeaderView *header = m_grid->table()->horizontalHeader();
    // Field 3 now stands first, so a click 20 pixels from the left has to name "score" and not
    // "id", the field that stood there before.
    header->moveSection(header->visualIndex(3), 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(20, header->height() / 2));
    QCOMPARE(m_sorts, QStringList {QStringLiteral("score")});
}

void NativeGridTest::columnTitlesWidthsAndToolTips_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("toolTip");

    // The widths below fit 8 pixels for each character of the title plus 45, kept between 140 and
    // 300: 12 characters give 141, 31 give 293, and 32 would give 301 and stop at 300. Shorter
    // titles get 140.
    Field id = editableField(QStringLiteral("id"));
    id.primary = true;
    id.table = QStringLiteral("people");
    QTest::addRow("primary key id")
        << id << QStringLiteral("\u26BF id") << 140 << QStringLiteral("shop.people.id");
    Field name = editableField(QStringLiteral("name"));
    QTest::addRow("editable field")
        << name << QStringLiteral("name") << 140 << QStringLiteral("shop.people.name");
    Field noDatabase = name;
    noDatabase.database.clear();
    QTest::addRow("no database name")
        << noDatabase << QStringLiteral("name") << 140 << QStringLiteral(".people.name");
    // Without a table there is no path to show, so the tool tip says what kind of column it is.
    QTest::addRow("calculated") << calculatedField(QStringLiteral("COUNT(*)"))
                                << QStringLiteral("COUNT(*)") << 140
                                << QStringLiteral("Calculated or metadata column");
    // The same names as above and only the binary flag added, which is enough to lose the path in
    // the tool tip.
    Field binary = name;
    binary.binary = true;
    QTest::addRow("binary field") << binary << QStringLiteral("name") << 140
                                  << QStringLiteral("Calculated or metadata column");
    QTest::addRow("12 characters") << calculatedField(QString(12, u'a')) << QString(12, u'a') << 141
                                   << QStringLiteral("Calculated or metadata column");
    QTest::addRow("31 characters") << calculatedField(QString(31, u'b')) << QString(31, u'b') << 293
                                   << QStringLiteral("Calculated or metadata column");
    QTest::addRow("32 characters") << calculatedField(QString(32, u'c')) << QString(32, u'c') << 300
                                   << QStringLiteral("Calculated or metadata column");
    // Combining marks count with their letter: 12 user-perceived characters.
    const QString marked = QString(11, u'd') + QStringLiteral("e\u0301");
    QTest::addRow("user-perceived characters") << calculatedField(marked) << marked << 141
                                               << QStringLiteral("Calculated or metadata column");
}

void NativeGridTest::columnTitlesWidthsAndToolTips()
{
    QFETCH(Field, field);
    QFETCH(QString, title);
    QFETCH(int, width);
    QFETCH(QString, toolTip);
    QueryResult result;
    result.fields = {field};
    m_grid->setResult(result);
    ResultsModel *model = m_grid->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), title);
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), toolTip);
    QCOMPARE(m_grid->table()->horizontalHeader()->sectionSize(0), width);
}

void NativeGridTest::nullAndTheTextNullDifferInAHighlightedRow()
{
    QueryResult result;
    result.fields
        = {editableField(QStringLiteral("absent")), editableField(QStringLiteral("word"))};
    // The first cell is a real NULL, the second holds the four letters.
    result.rows = {{std::nullopt, QStringLiteral("NULL")}};
    m_grid->setResult(result);
    ResultsTable *table = m_grid->table();
    UserInput::clickCell(m_grid, 0);
    QCOMPARE(m_grid->tableSelectedRow(), 0);

    // Both cells of the highlighted row read "NULL"; the text is drawn at full strength, SQL NULL
    // fainter, yet lighter than the highlight behind it.
    const QImage image = table->viewport()->grab().toImage();
    // Finds the lightest grey in the cell, which is the text, since text on the dark highlight is
    // lighter than its background. One pixel on each side is left out for the grid lines.
    auto brightest = [&](int column) {
        const QRect rect = table->visualRect(cellIndex(0, column)).adjusted(1, 1, -1, -1);
        int light = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                light = std::max(light, qGray(image.pixel(x, y)));
        return light;
    };
    const int null = brightest(0), text = brightest(1);
    // The three levels have to lie in order, highlight, NULL, text, with more than 40 of 255
    // between neighbours, so that all can be told apart.
    QVERIFY2(null + 40 < text, qPrintable(QStringLiteral("%1 vs %2").arg(null).arg(text)));
    QVERIFY2(null > qGray(Palette::accent().rgb()) + 40, qPrintable(QString::number(null)));
}

void NativeGridTest::selectedRowDrivesTheSelection()
{
    m_grid->setSelectedRow(1);
    QCOMPARE(m_grid->tableSelectedRow(), 1);
    // There are three rows, so 5 names none of them; the selection stays at row 1 and is not
    // cleared.
    m_grid->setSelectedRow(5);
    QCOMPARE(m_grid->tableSelectedRow(), 1);
    // The caller's "no row" clears the drawn selection, and that is reported.
    m_grid->setSelectedRow(-1);
    QCOMPARE(m_grid->tableSelectedRow(), -1);
    QVERIFY(!m_grid->table()->selectionModel()->hasSelection());
    QCOMPARE(m_selections.back(), -1);
    // A new result alone leaves the user's own choice as it is.
    m_grid->table()->selectRow(2);
    m_grid->setResult(m_grid->result());
    QCOMPARE(m_grid->tableSelectedRow(), 2);

    QueryResult noRows = peopleResult();
    // A new id marks this as another result, as a query run again would give.
    noRows.id = QUuid::createUuid();
    noRows.rows.clear();
    m_grid->setSelectedRow(0);
    m_grid->setResult(noRows);
    QCOMPARE(m_grid->tableSelectedRow(), -1);
    // With no rows left the selection can't stand, and the caller hears of it.
    QCOMPARE(m_selections.back(), -1);
}

void NativeGridTest::selectionChangesAreReported()
{
    const QRect rect = m_grid->table()->visualRect(cellIndex(2, 0));
    QTest::mouseClick(m_grid->table()->viewport(), Qt::LeftButton, {}, rect.center());
    // The whole list is compared, so one click must be reported exactly once.
    QCOMPARE(m_selections, std::vector<qint64> {2});
    QTest::keyClick(m_grid->table(), Qt::Key_Up);
    QCOMPARE(m_selections.back(), 1);
    m_grid->setSelectedRow(0);
    // A row chosen by the caller goes through the same callback as one chosen by the user. A
    // caller that answers each report with setSelectedRow therefore has to stop when the row is
    // the one it already has.
    QCOMPARE(m_selections.back(), 0);
}

void NativeGridTest::removedSelectedRowIsClearedNotMoved()
{
    // The user clicked the last row; the caller then asked for the first.
    QTest::mouseClick(m_grid->table()->viewport(), Qt::LeftButton, {},
        m_grid->table()->visualRect(cellIndex(2, 0)).center());
    m_grid->setSelectedRow(0);
    QCOMPARE(m_grid->tableSelectedRow(), 0);
    QueryResult shorter = peopleResult();
    shorter.id = QUuid::createUuid();
    shorter.rows.pop_back();
    m_grid->setResult(shorter);
    // Row 2 was clicked earlier and is gone from the new rows, but row 0 was chosen last and still
    // exists, so it stays selected.
    QCOMPARE(m_grid->tableSelectedRow(), 0);
    QCOMPARE(m_selections.back(), 0);

    // A row the user selected that the new rows no longer hold is cleared, and that is
    // reported.
    m_grid->setSelectedRow(-1);
    m_grid->table()->selectRow(1);
    QCOMPARE(m_selections.back(), 1);
    shorter.id = QUuid::createUuid();
    // Down from two rows to one: the selected index 1 no longer exists. The selection is cleared
    // and does not slip to the row that is left.
    shorter.rows.pop_back();
    m_selections.clear();
    m_grid->setResult(shorter);
    QCOMPARE(m_grid->tableSelectedRow(), -1);
    QCOMPARE(m_selections, std::vector<qint64> {-1});
}

void NativeGridTest::arrowKeysGoOnFromTheChosenRow()
{
    QueryResult result = peopleResult();
    // 37 more rows make 40, more than fit into the grid's height of 400, so there is something to
    // scroll.
    for (int k = 4; k <= 40; ++k)
        result.rows.push_back(
            {QString::number(k), QStringLiteral("n"), QStringLiteral("x"), QStringLiteral("1")});
    m_grid->setResult(result);
    ResultsTable *table = m_grid->table();
    table->setFocus();
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, {}, table->visualRect(cellIndex(0, 0)).center());
    QCOMPARE(m_grid->tableSelectedRow(), 0);

    // Chosen by the caller: the selection moves, the view does not scroll to it.
    const int scrolled = table->verticalScrollBar()->value();
    m_grid->setSelectedRow(30);
    QCOMPARE(table->verticalScrollBar()->value(), scrolled);
    QTest::keyClick(table, Qt::Key_Down);
    // Arrow keys start from the table's current cell, not from the selection. Had setSelectedRow
    // moved only the selection, Down would have gone from row 0 to row 1.
    QCOMPARE(m_grid->tableSelectedRow(), 31);

    // Chosen by a right-click.
    table->scrollToTop();
    UserInput::rightClickCell(m_grid, 2, 1);
    QCOMPARE(m_grid->tableSelectedRow(), 2);
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(m_grid->tableSelectedRow(), 3);
}

void NativeGridTest::callerEchoKeepsTheUsersPick()
{
    // Wired as the screens wire it: the caller stores each reported row and answers with a
    // refresh in the order result, editability, selection.
    qint64 stored = -1;
    std::vector<qint64> reported;
    // Takes the place of the callback from init, so m_selections stays empty in this test.
    m_grid->setOnSelect([&](qint64 row) {
        reported.push_back(row);
        // Ends the round trip: setSelectedRow below may report the same row again, and without
        // this check the two would go on calling each other.
        if (stored == row)
            return;
        stored = row;
        m_grid->setResult(m_grid->result());
        m_grid->setEditable(true);
        m_grid->setSelectedRow(stored);
    });
    ResultsTable *table = m_grid->table();
    table->setFocus();
    UserInput::clickCell(m_grid, 2);
    UserInput::clickCell(m_grid, 0);
    QTest::keyClick(table, Qt::Key_Down);
    // The list of item texts is empty when no menu opened; value(0) then gives an empty string and
    // the comparison fails cleanly.
    QCOMPARE(UserInput::rightClickCell(m_grid, 2).value(0), QStringLiteral("Copy cell"));
    // One report for each action: two clicks, the arrow from row 0 to row 1, and the right-click.
    // A refresh that dropped the selection for a moment would add a -1 or a repeated row here.
    QCOMPARE(reported, std::vector<qint64>({2, 0, 1, 2}));
    QCOMPARE(stored, 2);
    QCOMPARE(m_grid->tableSelectedRow(), 2);
}

void NativeGridTest::rightClickSelectsAndMenuOnlyInsideTheResult()
{
    ResultsTable *table = m_grid->table();
    QStringList shown;
    std::vector<qint64> selectionsWhenShown;
    auto rightClick = [&](QPoint at) {
        shown.clear();
        // The function passed in is called while the menu is up, or with null when none came.
        UserInput::rightClickAt(table, at, [&](QMenu *menu) {
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                shown.append(action->text());
            // Copied while the menu is still open, which shows that the row was selected before
            // the menu appeared and not after it closed.
            selectionsWhenShown = m_selections;
        });
    };

    rightClick(table->visualRect(cellIndex(1, 2)).center());
    QCOMPARE(m_grid->tableSelectedRow(), 1);
    QCOMPARE(selectionsWhenShown, std::vector<qint64> {1});
    QCOMPARE(shown.first(), QStringLiteral("Copy cell"));

    // Below the last row: no menu, the selection stays.
    rightClick(QPoint(20, table->visualRect(cellIndex(2, 0)).bottom() + 40));
    QVERIFY(shown.isEmpty());
    QCOMPARE(m_grid->tableSelectedRow(), 1);

    // On a row, right of the last column: the row is selected, no menu.
    const QRect last = table->visualRect(cellIndex(0, 3));
    // The columns must leave room on the right, or the next click would land on a cell and test
    // nothing.
    QVERIFY(last.right() + 40 < table->viewport()->width());
    rightClick(QPoint(last.right() + 30, last.center().y()));
    QVERIFY(shown.isEmpty());
    QCOMPARE(m_grid->tableSelectedRow(), 0);
}

void NativeGridTest::menuKeysOpenTheCurrentCellsMenu_data()
{
    QTest::addColumn<bool>("shiftF10");
    // The two ways in are kept as one flag, and the editor's test further down takes the same
    // rows.
    QTest::addRow("Shift+F10") << true;
    // The Menu key as the X server's platform hands it on: a context menu event for the focus
    // widget, at the current cell.
    QTest::addRow("Menu key") << false;
}

void NativeGridTest::menuKeysOpenTheCurrentCellsMenu()
{
    QFETCH(bool, shiftF10);
    QueryResult result = peopleResult();
    for (int k = 4; k <= 60; ++k)
        result.rows.push_back(
            {QString::number(k), QStringLiteral("n"), QStringLiteral("x"), QStringLiteral("1")});
    m_grid->setResult(result);
    ResultsTable *table = m_grid->table();
    table->setFocus();
    UserInput::clickCell(m_grid, 0, 1);
    // The current cell is row 40's name, scrolled into view by the arrows.
    for (int presses = 0; presses < 40; ++presses)
        QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Right);
    // Makes sure the keys have reached the third column of row 40, whose "x" differs from the "n"
    // beside it: the copied text then tells which cell the menu was for.
    QCOMPARE(table->currentIndex(), cellIndex(40, 2));
    QVERIFY(table->verticalScrollBar()->value() > 0);

    // Shared with the timer's function, so the string lives on even if the test returns before the
    // timer fires.
    auto looked = std::make_shared<QString>();
    // Set up before the key is pressed, because an open menu may hold the call until it closes.
    // The timer runs inside the menu's own event loop, chooses an item and closes it.
    QTimer::singleShot(0, table, [looked] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            *looked = QStringLiteral("no menu");
            return;
        }
        findAction(menu, QStringLiteral("Copy cell"))->trigger();
        menu->close();
        *looked = QStringLiteral("looked");
    });
    // Puts a known text there, so that an "x" left from an earlier test can't pass for this one's.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    if (shiftF10) {
        QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
    } else {
        // The table's answer for the input cursor is the current cell, which is where a platform
        // would place the event.
        const QPoint at = table->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, table->mapToGlobal(at));
        QApplication::sendEvent(table, &event);
    }
    QTRY_VERIFY(!looked->isEmpty());
    QCOMPARE(*looked, QStringLiteral("looked"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("x"));
    QCOMPARE(m_grid->tableSelectedRow(), 40);
}

void NativeGridTest::menuKeysInAnOpenEditorOpenItsOwnMenu_data()
{
    menuKeysOpenTheCurrentCellsMenu_data();
}

// The editor's menu, not the cell's: the cell's "Set to NULL" would race the typed text.
void NativeGridTest::menuKeysInAnOpenEditorOpenItsOwnMenu()
{
    QFETCH(bool, shiftF10);
    GridCell *cell = openEditor(0, 1);
    QVERIFY(cell);
    QTest::keyClicks(cell, QStringLiteral("Lovelace"));
    if (shiftF10) {
        QTest::keyClick(cell, Qt::Key_F10, Qt::ShiftModifier);
    } else {
        const QPoint at = cell->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, cell->mapToGlobal(at));
        QApplication::sendEvent(cell, &event);
    }
    QTRY_VERIFY(QApplication::activePopupWidget());
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // "gridMenu" is the name of the menu for cells; any other popup with "Select All" in it is the
    // editor's own.
    QCOMPARE_NE(menu->objectName(), QStringLiteral("gridMenu"));
    QVERIFY(findAction(menu, QStringLiteral("Select All")));
    menu->close();
    // The same editor is still open: losing the focus to its menu must neither commit nor discard
    // the typed text, which Return then sends as usual.
    QCOMPARE(m_grid->table()->viewport()->findChild<GridCell *>(), cell);
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE(m_edits.size(), size_t(1));
    QCOMPARE(m_edits[0].value, std::optional<QString>(QStringLiteral("Lovelace")));
}

void NativeGridTest::sameResultCausesNoReload()
{
    QSignalSpy resets(m_grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(m_grid->model(), &QAbstractItemModel::dataChanged);
    GridCell *cell = openEditor(0, 1);
    QVERIFY(cell);
    QTest::keyClicks(cell, QStringLiteral("half-typed"));
    // A copy, handed back as a caller does that refreshes with what it already shows.
    QueryResult same = m_grid->result();
    m_grid->setResult(same);
    m_grid->setEditable(true);
    // No row is selected, so this asks for what is already so and may not disturb the editor
    // either.
    m_grid->setSelectedRow(-1);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(changes.size(), 0);
    // The open editor and the user's typing are left alone.
    QCOMPARE(m_grid->table()->viewport()->findChild<GridCell *>(), cell);
    QCOMPARE(cell->text(), QStringLiteral("half-typed"));
}

void NativeGridTest::sameColumnsKeepWidthsAndOrder()
{
    QHeaderView *header = m_grid->table()->horizontalHeader();
    header->resizeSection(1, 222);
    header->moveSection(header->visualIndex(3), 0);
    QSignalSpy resets(m_grid->model(), &QAbstractItemModel::modelReset);

    QueryResult next = peopleResult();
    // Another result with other rows but the same fields. The columns alone decide whether widths
    // and order are kept.
    next.id = QUuid::createUuid();
    next.rows.pop_back();
    next.rows[0][1] = QStringLiteral("Changed");
    m_grid->setResult(next);
    // A reset would make the header forget the width of 222 and the moved column, so changed rows
    // have to reach the view in a gentler way.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(header->sectionSize(1), 222);
    QCOMPARE(header->visualIndex(3), 0);
    QCOMPARE(m_grid->model()->rowCount(), 2);
    QCOMPARE(cellIndex(0, 1).data().toString(), QStringLiteral("Changed"));
}

void NativeGridTest::otherColumnsRebuild()
{
    QHeaderView *header = m_grid->table()->horizontalHeader();
    header->resizeSection(1, 222);
    header->moveSection(header->visualIndex(3), 0);
    QueryResult other = peopleResult();
    other.id = QUuid::createUuid();
    // One renamed field is enough to make the columns others: the width goes back to 140 and field
    // 3 back to its own place.
    other.fields[1].name = QStringLiteral("full_name");
    m_grid->setResult(other);
    QCOMPARE(header->sectionSize(1), 140);
    QCOMPARE(header->visualIndex(3), 3);
    QCOMPARE(m_grid->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("full_name"));
}

void NativeGridTest::otherColumnsDropTheSelection()
{
    // The caller chose row 2 of one result, then shows another with other columns.
    m_grid->setSelectedRow(2);
    QCOMPARE(m_grid->tableSelectedRow(), 2);
    QueryResult other = peopleResult();
    other.id = QUuid::createUuid();
    other.fields[1].name = QStringLiteral("full_name");
    m_selections.clear();
    m_grid->setResult(other);
    QCOMPARE(m_grid->tableSelectedRow(), -1);
    // A single -1: the old row is reported as gone once, and row 2 is not carried over, although
    // the new result has a row 2 as well.
    QCOMPARE(m_selections, std::vector<qint64> {-1});

    // A selection the user made is dropped as well, and nothing else is reported.
    m_grid->table()->selectRow(1);
    other.id = QUuid::createUuid();
    other.fields[2].name = QStringLiteral("mail");
    m_selections.clear();
    m_grid->setResult(other);
    QCOMPARE(m_grid->tableSelectedRow(), -1);
    QCOMPARE(m_selections, std::vector<qint64> {-1});

    // The row asked for afterwards is an index into the new result.
    m_grid->setSelectedRow(0);
    QCOMPARE(m_grid->tableSelectedRow(), 0);
}

void NativeGridTest::editableChangeReloadsTheCells()
{
    QVERIFY(cellIndex(0, 1).flags() & Qt::ItemIsEditable);
    QSignalSpy changes(m_grid->model(), &QAbstractItemModel::dataChanged);
    m_grid->setEditable(false);
    // One signal for the whole change, not one for each cell. The view needs it, since the flags
    // have changed while the values have not.
    QCOMPARE(changes.size(), 1);
    QVERIFY(!(cellIndex(0, 1).flags() & Qt::ItemIsEditable));
    // A read-only cell can still be selected, so its row can still be copied.
    QVERIFY(cellIndex(0, 1).flags() & Qt::ItemIsSelectable);
}

void NativeGridTest::emptyResultShowsAnEmptyTable()
{
    m_grid->table()->selectRow(1);
    // No fields and no rows, as before the first query. The row selected above has to go with
    // them, and cell 0, 0 has no menu any more.
    m_grid->setResult(QueryResult());
    QCOMPARE(m_grid->model()->rowCount(), 0);
    QCOMPARE(m_grid->model()->columnCount(), 0);
    QCOMPARE(m_grid->tableSelectedRow(), -1);
    QVERIFY(!m_grid->menu(0, 0));
}

QTEST_MAIN(NativeGridTest)
#include "tst_nativegrid.moc"
