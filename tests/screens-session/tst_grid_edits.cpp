// Cell edits made in the session view's grids, by clicks and keys against the test server: every
// value lands on the record it was typed into, checked by what the server holds.
#include "controls/NativeGrid.h"
#include "screens/DialogQuestions.h"
#include "screens/QueryWorkspace.h"
#include "screens/SessionView.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"
#include "tests/controls/UserInput.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/session/SessionTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmorant;
using namespace Velmorant::SessionTest;

namespace {

// Drives a shown session view with synthetic clicks and keys against a test server, then reads the
// stored bytes through a separate admin connection to see which record an edit reached. The admin
// connection and scratch database last for the whole run, while the items table, store, session
// and view are rebuilt around each test. The edit tests open a grid, type through typeIntoCell,
// then commit, move on or have the rows replaced before storedHex checks the outcome. With 450
// rows there is a second page, so row 3 can change from id 4 to id 204.
constexpr int tableRows = 450;

// What replaces the rows under an open editor.
enum class RowChange { NextPage, RefreshAfterOutsideDelete, HeaderOfTheEditedColumn };

// How the user goes on from one edited cell to the next.
enum class NextCell { TabInTheRow, DoubleClickAnotherRow };

} // namespace

// The macro specialises a Qt template, so it stands at global scope after the anonymous namespace
// closes. QTest's data columns carry these enums by their metatype.
Q_DECLARE_METATYPE(RowChange)
Q_DECLARE_METATYPE(NextCell)

class GridEditsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these four slots by name. The first pair runs once around the whole class;
    // init and cleanup run around every data row, so one row's edits never reach the next.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openEditEndsOnItsRecordWhenRowsChange_data();
    void openEditEndsOnItsRecordWhenRowsChange();
    void rerunWhileEditingWritesTheEditedRecord();
    void canonicallyEquivalentTextIsSaved_data();
    void canonicallyEquivalentTextIsSaved();
    void nextEditorOutlastsTheSavedRows_data();
    void nextEditorOutlastsTheSavedRows();
    void menuActsOnTheRowItWasOpenedOn_data();
    void menuActsOnTheRowItWasOpenedOn();
    void savedCellCopiesAfterTheReRead();

private:
    void showView();
    void openItems();
    NativeGrid *dataGrid() const;
    // Double-clicks the cell, replaces its text by typing and leaves the editor open.
    QWidget *typeIntoCell(NativeGrid *grid, int row, int column, const QString &text);
    QString storedHex(const QString &table, const QString &column, int id);

    // Members are destroyed in reverse order, so the declaration order matters: view before store,
    // store before its folder, and the scratch database before the admin connection it was built
    // on.
    std::unique_ptr<Admin> m_admin;
    std::unique_ptr<ScratchDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<AppStore> m_store;
    // Obtained from the store and never deleted here. Null means that no session has been set up,
    // which cleanup tests before it touches the pointer.
    ServerSession *m_session = nullptr;
    std::unique_ptr<SessionView> m_view;
};

void GridEditsTest::initTestCase()
{
    m_admin = std::make_unique<Admin>();
    m_db = std::make_unique<ScratchDatabase>(*m_admin, QStringLiteral("vt_gridedit"));
}

void GridEditsTest::cleanupTestCase()
{
    // The scratch database was constructed with a reference to the admin connection, so it has to
    // go first.
    m_db.reset();
    m_admin.reset();
}

void GridEditsTest::init()
{
    // The scratch database outlives a single test, so the table of the previous one is still
    // there, perhaps with an extra note column. Dropping it gives every test the same two columns
    // and rows.
    m_admin->run(QStringLiteral("DROP TABLE IF EXISTS ") + m_db->table(QStringLiteral("items")));
    // HEX returns bytes in the column's character set. With utf8mb4 they can be compared directly
    // with the UTF-8 form of the typed text, accents included.
    m_admin->run(QStringLiteral("CREATE TABLE ") + m_db->table(QStringLiteral("items"))
        + QStringLiteral(" (id INT PRIMARY KEY, name VARCHAR(40)) DEFAULT CHARSET utf8mb4"));
    QStringList values;
    // Names are padded to three digits, so id 4 becomes 'item 004' and sorting by name gives the
    // same order as sorting by id. The header case relies on this to find 'item 001' first.
    for (int id = 1; id <= tableRows; ++id)
        values.append(QStringLiteral("(%1, 'item %2')").arg(id).arg(id, 3, 10, QLatin1Char('0')));
    m_admin->run(QStringLiteral("INSERT INTO ") + m_db->table(QStringLiteral("items"))
        + QStringLiteral(" VALUES ") + values.join(u','));
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_store = std::make_unique<AppStore>(
        m_folder->path(), services(std::make_shared<DialogQuestions>()));
    showView();
}

void GridEditsTest::cleanup()
{
    // Work still running in the session has to end before the view and the store are taken away
    // from under it.
    if (m_session)
        QVERIFY(settle(*m_session));
    // The view was built on plain pointers to the store and the session, so it is destroyed before
    // either of them.
    m_view.reset();
    m_store.reset();
    m_session = nullptr;
    m_folder.reset();
}

// Builds the window first and connects afterwards, so the view is already active when the
// session's results begin to arrive. It returns with a connected session, or fails with the
// session's own error text.
void GridEditsTest::showView()
{
    const ConnectionProfile profile = rootProfile();
    m_session = m_store->session(profile);
    m_store->setSelected(profile.id);
    m_view = std::make_unique<SessionView>(m_store.get(), m_session);
    // The window's one Ctrl+Return, as the menu bar's "Run Query" binds it.
    auto *runQuery = new QAction(QStringLiteral("Run Query"), m_view.get());
    runQuery->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    runQuery->setShortcutContext(Qt::WindowShortcut);
    // The view is the context object, so the connection ends with it. The lambda reads m_session
    // when triggered, not when connected.
    connect(runQuery, &QAction::triggered, m_view.get(), [this] { m_session->run(std::nullopt); });
    m_view->addAction(runQuery);
    m_view->resize(1180, 760);
    m_view->show();
    // Both QApplication::focusWidget and a shortcut with window context depend on an active
    // window. Without this wait, later key presses could find no receiver.
    QApplication::setActiveWindow(m_view.get());
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    m_session->connect();
    QVERIFY(settle(*m_session));
    QVERIFY2(m_session->connected(), qPrintable(m_session->error().value_or(QString())));
}

// Leaves the items table loaded in data mode with no work outstanding, so callers can use row
// numbers and cell positions at once.
void GridEditsTest::openItems()
{
    m_session->selectTable(QStringLiteral("items"), m_db->name());
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->mode(), WorkspaceMode::Data);
    // The page-size watcher looks once the writes are done.
    QVERIFY(TestSupport::runQueuedSteps());
    // The queued step may have started another load, so the session is settled a second time.
    // Otherwise a test could open an editor on rows that are about to be replaced.
    QVERIFY(settle(*m_session));
}

NativeGrid *GridEditsTest::dataGrid() const
{
    // Looked up by object name because query workspaces have a NativeGrid too, and a search by
    // type alone would not tell them apart.
    return m_view->findChild<NativeGrid *>(QStringLiteral("dataGrid"));
}

QWidget *GridEditsTest::typeIntoCell(NativeGrid *grid, int row, int column, const QString &text)
{
    UserInput::doubleClickCell(grid, row, column);
    // An open editor is a GridCell under the table's viewport. The tests use the same lookup later
    // to prove that an editor is still open or has gone.
    auto *cell = grid->table()->viewport()->findChild<GridCell *>();
    if (!cell)
        return nullptr;
    // Selecting everything first makes the typed text replace the old value instead of being
    // inserted into it.
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    UserInput::typeText(cell, text);
    return cell;
}

// Reads the value past the view and the session, as hexadecimal, so neither collation nor text
// decoding can hide a difference: 'bob' comes back as 626F62. A missing result becomes "(none)",
// which cannot be mistaken for hex digits.
QString GridEditsTest::storedHex(const QString &table, const QString &column, int id)
{
    return m_admin
        ->scalar(QStringLiteral("SELECT HEX(%1) FROM %2 WHERE id = %3")
                     .arg(SQL::identifier(column), m_db->table(table))
                     .arg(id))
        .value_or(QStringLiteral("(none)"));
}

void GridEditsTest::openEditEndsOnItsRecordWhenRowsChange_data()
{
    QTest::addColumn<RowChange>("change");
    // Row 3 holds id 4; the same row of the next page holds id 204, and after id 2 is deleted
    // elsewhere, id 5.
    QTest::addColumn<int>("wrongId");
    QTest::addRow("next page, then Return") << RowChange::NextPage << 204;
    QTest::addRow("refresh after another client deleted a row, then Return")
        << RowChange::RefreshAfterOutsideDelete << 5;
    // Sorting moves many rows at once, so there is no single neighbour to watch. Id 0 does not
    // exist in the table and switches that comparison off.
    QTest::addRow("header of the column being edited") << RowChange::HeaderOfTheEditedColumn << 0;
}

// Opens an editor on id 4, replaces the rows below it in one of three ways, then presses Return as
// a user would. The typed text must be on id 4, and the record that took over row 3 must be
// unchanged.
void GridEditsTest::openEditEndsOnItsRecordWhenRowsChange()
{
    QFETCH(RowChange, change);
    QFETCH(int, wrongId);
    openItems();
    NativeGrid *grid = dataGrid();
    const QString typed = QStringLiteral("typed into four");
    QWidget *cell = typeIntoCell(grid, 3, 1, typed);
    QVERIFY(cell);
    // Taken before the rows change, so the later comparison shows whether the edit reached the
    // record that moved into row 3.
    const QString wrongBefore
        = wrongId ? storedHex(QStringLiteral("items"), QStringLiteral("name"), wrongId) : QString();

    switch (change) {
    case RowChange::NextPage:
        // The paging buttons take no focus: the editor keeps it while the page changes.
        QTest::mouseClick(
            m_view->findChild<QAbstractButton *>(QStringLiteral("nextPageButton")), Qt::LeftButton);
        break;
    case RowChange::RefreshAfterOutsideDelete:
        // The row is deleted before the refresh is clicked, so the reload is certain to find ids
        // 1, 3, 4, 5 and to shift id 5 into row 3.
        m_admin->run(QStringLiteral("DELETE FROM ") + m_db->table(QStringLiteral("items"))
            + QStringLiteral(" WHERE id = 2"));
        QTest::mouseClick(
            m_view->findChild<QAbstractButton *>(QStringLiteral("refreshTableButton")),
            Qt::LeftButton);
        break;
    case RowChange::HeaderOfTheEditedColumn: {
        QHeaderView *header = grid->table()->horizontalHeader();
        // Ten pixels in from the section's left edge keeps the click off the border, where a
        // header would start resizing. The event goes to the viewport because that is the widget
        // that receives a header's mouse input.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
        break;
    }
    }
    // Checking for idle alone could be satisfied while the grid has no rows, so both conditions
    // are required.
    QTRY_VERIFY_WITH_TIMEOUT(!m_session->busy() && !grid->result().rows.empty(), 15000);
    QVERIFY(settle(*m_session));
    // The key goes to whatever holds focus now, which may no longer be the editor. If the edit has
    // already ended, this extra Return must not write anything elsewhere.
    if (QWidget *focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_Return);
    QVERIFY(settle(*m_session));

    QCOMPARE(m_session->error(), std::optional<QString>());
    // MySQL's HEX gives capital letters and toHex gives small ones, hence the conversion.
    QCOMPARE(storedHex(QStringLiteral("items"), QStringLiteral("name"), 4),
        QString::fromLatin1(typed.toUtf8().toHex().toUpper()));
    if (wrongId)
        QCOMPARE(storedHex(QStringLiteral("items"), QStringLiteral("name"), wrongId), wrongBefore);
    // No editor is left over rows it was not opened on.
    QVERIFY(!grid->table()->viewport()->findChild<GridCell *>());
    if (change == RowChange::HeaderOfTheEditedColumn) {
        QCOMPARE(m_session->sortColumn(), QStringLiteral("name"));
        // The edited name "typed into four" sorts after every "item ..." value, so id 1 leads in
        // ascending order. The comparison is retried because the sorted rows may arrive late.
        QTRY_COMPARE(grid->result().rows.front()[1], Cell(QStringLiteral("item 001")));
    }
}

// The rerun turns the rows alice, bob into aaron, then the edited name, then bob, so row 0 passes
// from id 1 to id 3 while its editor is open. The edit must follow id 1.
void GridEditsTest::rerunWhileEditingWritesTheEditedRecord()
{
    // Created without a DROP because this test has no data rows and runs once per scratch
    // database. Adding data rows would make the second CREATE fail.
    m_admin->run(QStringLiteral("CREATE TABLE ") + m_db->table(QStringLiteral("people"))
        + QStringLiteral(" (id INT PRIMARY KEY, name VARCHAR(40))"));
    m_admin->run(QStringLiteral("INSERT INTO ") + m_db->table(QStringLiteral("people"))
        + QStringLiteral(" VALUES (1, 'alice'), (2, 'bob')"));
    m_session->chooseDatabase(m_db->name());
    QVERIFY(settle(*m_session));
    m_session->newTab(QStringLiteral("SELECT id, name FROM people ORDER BY name"));
    m_session->run(std::nullopt);
    QVERIFY(settle(*m_session));
    auto *workspace = m_view->findChild<QueryWorkspace *>();
    QVERIFY(workspace && workspace->isVisible());
    NativeGrid *grid = workspace->grid();
    QCOMPARE(grid->result().rows.front()[1], Cell(QStringLiteral("alice")));

    // Another client adds a row that sorts first: the run again puts it where alice was.
    m_admin->run(QStringLiteral("INSERT INTO ") + m_db->table(QStringLiteral("people"))
        + QStringLiteral(" VALUES (3, 'aaron')"));
    QWidget *cell = typeIntoCell(grid, 0, 1, QStringLiteral("alicia"));
    QVERIFY(cell);
    // Ctrl+Return is pressed inside the editor, so it has to run the query and still keep the
    // unfinished edit.
    QTest::keyClick(cell, Qt::Key_Return, Qt::ControlModifier);
    // The old result had two rows. Waiting for three proves that the rerun's rows have arrived and
    // that the check is not looking at the earlier ones.
    QTRY_VERIFY_WITH_TIMEOUT(grid->result().rows.size() == 3, 15000);
    QVERIFY(settle(*m_session));
    if (QWidget *focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_Return);
    QVERIFY(settle(*m_session));

    QCOMPARE(m_session->error(), std::optional<QString>());
    // These are the bytes of "alicia". The two checks after it show that aaron, who took over row
    // 0, and bob kept their names.
    QCOMPARE(storedHex(QStringLiteral("people"), QStringLiteral("name"), 1),
        QStringLiteral("616C69636961"));
    QCOMPARE(storedHex(QStringLiteral("people"), QStringLiteral("name"), 3),
        QStringLiteral("6161726F6E"));
    QCOMPARE(
        storedHex(QStringLiteral("people"), QStringLiteral("name"), 2), QStringLiteral("626F62"));
    QVERIFY(!grid->table()->viewport()->findChild<GridCell *>());
}

// Each pair looks the same but differs in code points. Composed "café" is stored as 636166C3A9 and
// the typed form as 63616665CC81, so an edit wrongly taken as unchanged would leave the first
// value behind.
void GridEditsTest::canonicallyEquivalentTextIsSaved_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("hex");
    QTest::addRow("composed accent to a combining one") << QStringLiteral(
        "caf\u00e9") << QStringLiteral("cafe\u0301") << QStringLiteral("63616665CC81");
    QTest::addRow("angstrom sign to the letter")
        << QStringLiteral("\u212B") << QStringLiteral("\u00C5") << QStringLiteral("C385");
}

void GridEditsTest::canonicallyEquivalentTextIsSaved()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, hex);
    // Written before the table is opened, so the first load already shows this spelling.
    m_admin->run(QStringLiteral("UPDATE %1 SET name = %2 WHERE id = 1")
                     .arg(m_db->table(QStringLiteral("items")), m_admin->literal(stored)));
    openItems();
    NativeGrid *grid = dataGrid();
    QCOMPARE(grid->result().rows.front()[1], Cell(stored));
    QWidget *cell = typeIntoCell(grid, 0, 1, typed);
    QVERIFY(cell);
    QTest::keyClick(cell, Qt::Key_Return);
    // Waits for a sign that the save has begun or already finished. Settling straight after the
    // key press could succeed before any work had started.
    QTRY_VERIFY(m_session->busy() || grid->result().rows.front()[1] != Cell(stored));
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());
    QCOMPARE(storedHex(QStringLiteral("items"), QStringLiteral("name"), 1), hex);
}

void GridEditsTest::nextEditorOutlastsTheSavedRows_data()
{
    QTest::addColumn<bool>("queryTab");
    QTest::addColumn<NextCell>("next");
    // The row the second edit is made in, and its id.
    QTest::addColumn<int>("secondRow");
    QTest::addRow("data grid, Tab to the next column") << false << NextCell::TabInTheRow << 3;
    QTest::addRow("data grid, double-click another row")
        << false << NextCell::DoubleClickAnotherRow << 5;
    QTest::addRow("query tab, Tab to the next column") << true << NextCell::TabInTheRow << 3;
    QTest::addRow("query tab, double-click another row")
        << true << NextCell::DoubleClickAnotherRow << 5;
}

void GridEditsTest::nextEditorOutlastsTheSavedRows()
{
    QFETCH(bool, queryTab);
    QFETCH(NextCell, next);
    QFETCH(int, secondRow);
    // The second edit needs another column beside name. It is added before the rows are read, and
    // init's fresh table lets the next data row add it again.
    m_admin->run(QStringLiteral("ALTER TABLE ") + m_db->table(QStringLiteral("items"))
        + QStringLiteral(" ADD COLUMN note VARCHAR(40)"));
    NativeGrid *grid = nullptr;
    if (queryTab) {
        m_session->chooseDatabase(m_db->name());
        QVERIFY(settle(*m_session));
        // Ordering by id puts id n + 1 in row n, as in the data grid, and twenty rows are enough
        // for both edited rows.
        m_session->newTab(QStringLiteral("SELECT id, name, note FROM items ORDER BY id LIMIT 20"));
        m_session->run(std::nullopt);
        QVERIFY(settle(*m_session));
        auto *workspace = m_view->findChild<QueryWorkspace *>();
        QVERIFY(workspace && workspace->isVisible());
        grid = workspace->grid();
    } else {
        openItems();
        grid = dataGrid();
    }
    QWidget *cell = typeIntoCell(grid, 3, 1, QStringLiteral("first"));
    QVERIFY(cell);
    // Either way the second editor is on column 2, the note. Tab stays in row 3, while the
    // double-click goes to row 5.
    if (next == NextCell::TabInTheRow)
        QTest::keyClick(cell, Qt::Key_Tab);
    else
        UserInput::doubleClickCell(grid, secondRow, 2);
    // The first value is saved and shown again, read back or patched in, while the second
    // editor is open.
    QTRY_COMPARE_WITH_TIMEOUT(grid->result().rows[3][1], Cell(QStringLiteral("first")), 15000);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());

    // The user types on into the editor they opened.
    auto *second = grid->table()->viewport()->findChild<GridCell *>();
    // Existing is not enough: the editor must also still have focus, or the user's next keys would
    // go somewhere else.
    QVERIFY2(second && second->hasFocus(), "the second cell's editor was closed");
    UserInput::typeText(second, QStringLiteral("second"));
    QTest::keyClick(second, Qt::Key_Return);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());
    QCOMPARE(storedHex(QStringLiteral("items"), QStringLiteral("name"), 4),
        QStringLiteral("6669727374"));
    // Row numbers start at 0 and ids at 1, so row 5 is checked as id 6.
    QCOMPARE(storedHex(QStringLiteral("items"), QStringLiteral("note"), secondRow + 1),
        QStringLiteral("7365636F6E64"));
}

void GridEditsTest::menuActsOnTheRowItWasOpenedOn_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("copied");
    QTest::addRow("copy cell") << QStringLiteral("Copy cell") << QStringLiteral("item 004");
    QTest::addRow("copy row") << QStringLiteral("Copy row as CSV")
                              << QStringLiteral("\"4\",\"item 004\"\r\n");
}

void GridEditsTest::menuActsOnTheRowItWasOpenedOn()
{
    QFETCH(QString, entry);
    QFETCH(QString, copied);
    openItems();
    NativeGrid *grid = dataGrid();
    // Another client deletes id 2; the user refreshes and, before the rows are back, opens the
    // menu of the row showing id 4. While busy, the menu offers no edit, only copies.
    m_admin->run(QStringLiteral("DELETE FROM ") + m_db->table(QStringLiteral("items"))
        + QStringLiteral(" WHERE id = 2"));
    QTest::mouseClick(
        m_view->findChild<QAbstractButton *>(QStringLiteral("refreshTableButton")), Qt::LeftButton);
    // The rest of the test needs the old rows on screen, so the refresh must not have finished
    // yet.
    QVERIFY(m_session->busy());
    QAbstractItemView *table = grid->table();
    // visualRect gives viewport coordinates, which suit the event's local position. The global
    // position is mapped from the same point so that both name the same cell.
    const QPoint at = table->visualRect(grid->model()->index(3, 1)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &click);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // The rows come back while the menu is open: id 5 now sits where id 4 was.
    QTRY_COMPARE_WITH_TIMEOUT(grid->result().rows[3][0], Cell(QStringLiteral("5")), 15000);
    QVERIFY(settle(*m_session));

    // A known marker replaces what an earlier test may have copied, so a menu entry that does
    // nothing cannot pass.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Walks down the menu by keyboard, testing before each press. The limit of eight ends the loop
    // if the entry is absent, and the check after it then fails.
    for (int presses = 0; presses < 8; ++presses) {
        if (menu->activeAction() && menu->activeAction()->text() == entry)
            break;
        QTest::keyClick(menu, Qt::Key_Down);
    }
    QVERIFY(menu->activeAction() && menu->activeAction()->text() == entry);
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

// The full variant supplies a QApplication, which widgets, focus and popup menus need. It requires
// only the class declaration above, so a member function can still be defined after it.
QTEST_MAIN(GridEditsTest)
void GridEditsTest::savedCellCopiesAfterTheReRead()
{
    // The re-read after a save unselects the row; the cell stays current, drawn so, and copies.
    openItems();
    NativeGrid *grid = dataGrid();
    QWidget *cell = typeIntoCell(grid, 2, 1, QStringLiteral("renamed"));
    QVERIFY(cell);
    QTest::keyClick(cell, Qt::Key_Return);
    // Polls the server until the save has landed on id 3, the record in row 2.
    QTRY_COMPARE(storedHex(QStringLiteral("items"), QStringLiteral("name"), 3),
        QString::fromLatin1(QByteArray("renamed").toHex().toUpper()));
    QVERIFY(settle(*m_session));
    QVERIFY(TestSupport::runQueuedSteps());
    QCOMPARE(grid->result().rows[2][1], Cell(QStringLiteral("renamed")));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Sent to the table itself, with no new click, so the copy depends on the current cell that
    // survived the re-read.
    QTest::keyClick(grid->table(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("renamed"));
}

#include "tst_grid_edits.moc"
