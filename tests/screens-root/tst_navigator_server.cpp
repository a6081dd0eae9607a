/*
 * Checks the database navigator inside a whole window connected to a MySQL server, comparing what
 * the tree draws with what the session holds and what the server has. The databases are made once
 * for the run through a separate admin connection and shared by the tests, so a test that adds to
 * them takes its additions away again. For each test a new store and window are built and
 * connected; the helpers reach the navigator through pointers set at that point. Loading goes on
 * while the event loop runs, so a typical test clicks or types, waits until the session is idle,
 * and only then looks at the rows.
 */
#include "RootFixture.h"

#include "client/MySQLConnection.h"
#include "screens/ConnectionsSidebar.h"
#include "controls/Palette.h"
#include "screens/DatabaseNavigator.h"
#include "screens/DialogQuestions.h"
#include "screens/NavigatorModel.h"
#include "screens/NavigatorTree.h"
#include "screens/RootView.h"
#include "session/AppStore.h"
#include "tests/controls/UserInput.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/harness/TestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmorant;

// The navigator against the test server: databases of this run's own, one with tables and a
// view, one without tables, one never loaded, one whose name holds "&", reached through the
// sidebar of a connected profile, and driven by clicks on its tree.
class NavigatorServerTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase and cleanupTestCase once around the whole run, but init and
    // cleanup around each test function and around each data row of one.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void connectedSelectedRowShowsTheNavigator();
    void expandingLoadsTablesAndAnnouncesTwice();
    void emptyDatabaseSaysNoTables();
    void filterFindsLoadedTablesOnly();
    void clickingTheLabelMakesTheDatabaseCurrent();
    void clickingATableOpensItsData();
    void contextMenuOpensASelectInANewTab();
    void navigatorGoingAwayTakesItsOpenMenu();
    void copyQualifiedNamePutsTheNameOnTheClipboard();
    void namesShowAsWrittenAndBindNoKey();
    void expandingWhileBusyLoadsOnceTheSessionIsFree();
    void collapsingDoesNotAnnounce();
    void filteredAwayDatabaseIsNotAnnouncedAgain();
    void openingScrollsTheSidebarToTheDatabase();
    void refreshListsDatabasesCreatedOutside();
    void refreshLetsGoOfWhatWasDroppedOutside();
    void disconnectingRemovesTheNavigator();
    void connectOnAnotherRowSelectsIt();
    void fieldsKeepALongPaste();
    void keyboardDrivesTheTree();
    void menuKeysOpenTheTableMenu_data();
    void menuKeysOpenTheTableMenu();
    void rowsAreAccessibleByName();
    void tabGoesFromTheRowIntoTheNavigator();
    void wheelOverTheTreeScrollsTheSidebar();

private:
    ConnectionProfile serverProfile() const;
    // Both accessors go through m_navigator, which belongs to the connected row. Once a test
    // disconnects or selects another row that navigator is gone, so such tests ask the
    // ConnectionRow for its navigator instead.
    NavigatorModel *model() const { return m_navigator->model(); }
    NavigatorTree *tree() const { return m_navigator->tree(); }
    // The texts of the listed databases, or of the rows below one, in the model's order.
    QStringList listed(const QModelIndex &parent = {}) const;
    QStringList listedTables(const QString &database) const;
    QModelIndex table(const QString &database, const QString &name) const;
    // A row is drawn when the tree gives it a rectangle; a table below a collapsed database has
    // none.
    bool drawn(const QModelIndex &index) const { return !tree()->rowRect(index).isNull(); }
    void click(const QRect &area);
    void expand(const QString &database);
    void clickLabel(const QString &database);
    void clickTable(const QString &database, const QString &name);
    QMenu *openMenu(const QString &database, const QString &name);
    void refresh();
    // Gives the tree the keyboard the way a user does: Tab from the filter.
    void tabIntoTheTree();
    // Moves the current row with Down or Up until it stands on the row.
    void arrowTo(const QModelIndex &index);

    QString m_shop;
    QString m_empty;
    QString m_never;
    QString m_ampersand;
    // Prefix of each database this run creates. cleanupTestCase finds them by it, so a test that
    // makes a database of its own has to start the name with it.
    QString m_tag;
    // Made before m_admin and released after it. Members are destroyed in reverse order, so the
    // declaration order keeps this even when cleanupTestCase does not get to run.
    std::unique_ptr<MySQLThreadScope> m_scope;
    // A connection beside the session's. What is changed through it happens outside the
    // application, which learns of it only by loading again.
    std::unique_ptr<MySQLConnection> m_admin;

    QTemporaryDir m_folder;
    ConnectionProfile m_profile;
    // Declared before m_root, which holds a plain pointer to it, so that the window is destroyed
    // first.
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<RootView> m_root;
    // Neither this nor m_navigator is owned here: the session comes from m_store and the navigator
    // from a row of m_root, and cleanup sets both to null after those are gone.
    ServerSession *m_session = nullptr;
    DatabaseNavigator *m_navigator = nullptr;
    // The databases the navigator announced as opened, in order and with repeats, because several
    // tests count the announcements. It fills only in tests that set the callback with setOnOpen.
    QStringList m_opened;
};

ConnectionProfile NavigatorServerTest::serverProfile() const
{
    ConnectionProfile profile
        = RootFixture::profile("Test server", "127.0.0.1", TestEnvironment::port());
    // The tests look up the server's row by m_profile.id, so the profile written for each test has
    // to carry that same id.
    profile.id = m_profile.id;
    return profile;
}

void NavigatorServerTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Id128 gives 32 hex digits without braces or hyphens, of which ten are kept. The tag is thus
    // 14 characters long, and m_shop, with its five for "_shop", 19.
    m_tag = "nav_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    m_shop = m_tag + "_shop";
    m_empty = m_tag + "_empty";
    m_never = m_tag + "_never";
    m_ampersand = m_tag + "_r&d";
    m_profile = RootFixture::profile("Test server", "127.0.0.1", TestEnvironment::port());
    m_scope = std::make_unique<MySQLThreadScope>();
    m_admin = std::make_unique<MySQLConnection>(m_profile);
    m_admin->connect(QString());
    // The names stand in backticks because "&" is an operator in SQL and could not be part of a
    // bare identifier.
    for (const QString &database : {m_shop, m_empty, m_never, m_ampersand})
        m_admin->query("CREATE DATABASE `" + database + "`");
    // Other tests rely on these contents: the two rows are counted when the table is opened, and
    // the capital C lets the filter show that it ignores letter case.
    m_admin->query("CREATE TABLE `" + m_shop + "`.`Customers` (id INT PRIMARY KEY, name TEXT)");
    m_admin->query("INSERT INTO `" + m_shop + "`.`Customers` VALUES (1, 'Ada'), (2, 'Grace')");
    m_admin->query("CREATE TABLE `" + m_shop + "`.`orders` (id INT PRIMARY KEY)");
    // Comes after `orders`, which the view selects from; MySQL refuses a view on a table that does
    // not exist.
    m_admin->query(
        "CREATE VIEW `" + m_shop + "`.`order_view` AS SELECT id FROM `" + m_shop + "`.`orders`");
    m_admin->query("CREATE TABLE `" + m_shop + "`.`a&b` (id INT)");
    // Matches the filter text "CUSTOMER" on purpose: the filter test shows that this table is not
    // found as long as its database has not been loaded.
    m_admin->query("CREATE TABLE `" + m_never + "`.`hidden_customers` (id INT)");
}

void NavigatorServerTest::cleanupTestCase()
{
    // Searching by prefix instead of going through the four names also catches databases that
    // single tests create, which stay behind when a failed check ends such a test early. The one
    // cell of a row is the name, which is never NULL, so it is dereferenced without a check.
    for (const Row &row : m_admin->query("SHOW DATABASES LIKE '" + m_tag + "%'").rows)
        m_admin->query("DROP DATABASE `" + *row.front() + "`");
    m_admin.reset();
    m_scope.reset();
}

void NavigatorServerTest::init()
{
    // Written before the store is built on the folder. The order fixes the indices that the tests
    // use: profiles()[0] is "Other", profiles()[1] the test server.
    RootFixture::writeProfiles(
        m_folder.path(), {RootFixture::profile("Other", "db.example"), serverProfile()});
    // The application's own dialogs; root's password is empty.
    m_store = std::make_unique<AppStore>(m_folder.path(),
        SessionServices {std::make_shared<DialogQuestions>(), SessionTest::emptyPasswords()});
    m_root = std::make_unique<RootView>(m_store.get());
    m_root->resize(1200, 700);
    m_root->show();
    // The helpers click at positions taken from the tree's layout, so the window has to be on
    // screen before any of them is used.
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    m_store->connect(m_store->profiles()[1]);
    // The session exists as soon as connecting has begun; the wait below is for the connection
    // itself and for the work that follows it, after which the database list can be read.
    m_session = m_store->active();
    QVERIFY(m_session);
    QTRY_VERIFY_WITH_TIMEOUT(m_session->connected() && !m_session->busy(), 20000);
    QVERIFY(m_session->databases().contains(m_shop));
    ConnectionRow *connectionRow = m_root->sidebar()->row(m_profile.id);
    m_navigator = connectionRow->navigator();
    QVERIFY(m_navigator);
    // Every change of the rows is checked against the rules of item models as it happens.
    new QAbstractItemModelTester(
        model(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_navigator);
    // One test object serves all test functions, so announcements recorded by the previous one
    // would otherwise be counted again.
    m_opened.clear();
}

void NavigatorServerTest::cleanup()
{
    // The window goes before the store it points to.
    m_root.reset();
    m_store.reset();
    // Objects handed to deleteLater are deleted only when their event is delivered. Delivering it
    // here keeps leftovers of this window from living on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_session = nullptr;
    m_navigator = nullptr;
}

// Reads the model and asks nothing of the tree, so a text in the list does not mean that its row
// is drawn; drawn() answers that. An invalid parent stands for the top level, which holds the
// databases.
QStringList NavigatorServerTest::listed(const QModelIndex &parent) const
{
    QStringList texts;
    for (int row = 0; row < model()->rowCount(parent); ++row)
        texts.append(model()->index(row, 0, parent).data().toString());
    return texts;
}

// The database has to be listed itself. For one that is filtered away databaseIndex is invalid,
// and the result would be the databases instead of tables.
QStringList NavigatorServerTest::listedTables(const QString &database) const
{
    return listed(model()->databaseIndex(database));
}

// The index is invalid until the database's tables have been loaded, which is why tests wait on
// isValid() before they click a table.
QModelIndex NavigatorServerTest::table(const QString &database, const QString &name) const
{
    return model()->tableIndex(database, name);
}

void NavigatorServerTest::click(const QRect &area)
{
    // A row that is not drawn has a null area, and a click at its centre would land somewhere
    // unrelated. A failure here leaves only this helper; the calling test runs on unless it asks
    // QTest::currentTestFailed().
    QVERIFY(!area.isNull());
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, area.center());
}

void NavigatorServerTest::expand(const QString &database)
{
    // The disclosure control toggles, so on a database that is already open the click would close
    // it.
    QVERIFY(!m_navigator->expanded().contains(database));
    click(tree()->disclosureRect(model()->databaseIndex(database)));
}

// Unlike the disclosure control, which only opens or closes the box, the label also makes the
// database the session's current one.
void NavigatorServerTest::clickLabel(const QString &database)
{
    const QModelIndex index = model()->databaseIndex(database);
    const QRect header = tree()->rowRect(index);
    QVERIFY(!header.isNull());
    // On the name, past the disclosure control and the symbol.
    const int x = tree()->disclosureRect(index).right() + 40;
    // In a narrow sidebar 40 pixels past the control could lie outside the row, and the click
    // would miss the name.
    QVERIFY(x < header.right());
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(x, header.center().y()));
}

// The database has to be open, since only then do its tables have a rectangle to click.
void NavigatorServerTest::clickTable(const QString &database, const QString &name)
{
    click(tree()->rowRect(table(database, name)));
}

// Returns null when the row is not drawn or no menu came up, so callers check the result. The
// popup can be read right after sendEvent because opening it does not wait for a choice; a menu
// with a loop of its own would hold the test here.
QMenu *NavigatorServerTest::openMenu(const QString &database, const QString &name)
{
    const QRect area = tree()->rowRect(table(database, name));
    if (area.isNull())
        return nullptr;
    // Sent by hand because QTest's mouse clicks do not bring a context menu event with them. The
    // event needs the same point twice, in the viewport's coordinates and in those of the screen.
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, area.center(), tree()->viewport()->mapToGlobal(area.center()));
    QApplication::sendEvent(tree()->viewport(), &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

void NavigatorServerTest::tabIntoTheTree()
{
    // hasFocus() is true only in the active window, so without this the waits below would run out.
    QApplication::setActiveWindow(m_root.get());
    QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    auto *filter = m_navigator->findChild<QLineEdit *>("navigatorFilter");
    filter->setFocus(Qt::ShortcutFocusReason);
    QTRY_VERIFY(filter->hasFocus());
    QTest::keyClick(filter, Qt::Key_Tab);
    QTRY_VERIFY(tree()->hasFocus());
    // Arrow keys and Return act on the current row, so the tree has to pick one when it gets the
    // focus.
    QVERIFY(tree()->currentIndex().isValid());
}

// Chooses the direction anew before each press by comparing the drawn positions, which works
// across databases and the tables between them alike. The target has to be drawn. The limit of 200
// presses turns a row that cannot be reached into a failed comparison instead of an endless loop.
void NavigatorServerTest::arrowTo(const QModelIndex &index)
{
    QVERIFY(index.isValid());
    for (int press = 0; press < 200 && tree()->currentIndex() != index; ++press) {
        const QRect current = tree()->rowRect(tree()->currentIndex());
        QTest::keyClick(
            tree(), current.top() < tree()->rowRect(index).top() ? Qt::Key_Down : Qt::Key_Up);
    }
    QCOMPARE(tree()->currentIndex(), QModelIndex(index));
}

void NavigatorServerTest::keyboardDrivesTheTree()
{
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    // Tab from the filter lands on the tree, on its first row.
    tabIntoTheTree();
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(tree()->currentIndex(), model()->index(0, 0));

    // Right opens a database and loads its tables; Right again goes down into them.
    arrowTo(model()->databaseIndex(m_shop));
    QTest::keyClick(tree(), Qt::Key_Right);
    QVERIFY(m_navigator->expanded().contains(m_shop));
    // Waits for the session to be idle as well as for the table, so that the keys that follow do
    // not meet a load still under way.
    QTRY_VERIFY(table(m_shop, "orders").isValid() && !m_session->busy());
    QTRY_VERIFY(m_opened.contains(m_shop));
    QVERIFY(drawn(table(m_shop, "Customers")));
    QTest::keyClick(tree(), Qt::Key_Right);
    QCOMPARE(tree()->currentIndex().parent(), model()->databaseIndex(m_shop));
    QCOMPARE(tree()->currentIndex().row(), 0);

    // Return opens the current table's data, as a click does; Space does the same.
    arrowTo(table(m_shop, "Customers"));
    QTest::keyClick(tree(), Qt::Key_Return);
    // The table's name is awaited before the idle session: right after the key press the session
    // could still be idle, and waiting for that alone could end before the load began.
    QTRY_COMPARE(m_session->selectedTable(), QStringLiteral("Customers"));
    QTRY_VERIFY(!m_session->busy());
    QCOMPARE(m_session->database(), m_shop);
    QCOMPARE(m_session->mode(), WorkspaceMode::Data);
    arrowTo(table(m_shop, "orders"));
    QTest::keyClick(tree(), Qt::Key_Space);
    QTRY_COMPARE(m_session->selectedTable(), QStringLiteral("orders"));
    QTRY_VERIFY(!m_session->busy());

    // Left goes up to the database, and from there closes it.
    QTest::keyClick(tree(), Qt::Key_Left);
    // Left on a table only moves the current row; it takes the second press, on the database, to
    // close the box.
    QCOMPARE(tree()->currentIndex(), model()->databaseIndex(m_shop));
    QTest::keyClick(tree(), Qt::Key_Left);
    QVERIFY(!m_navigator->expanded().contains(m_shop));
    QVERIFY(!drawn(table(m_shop, "orders")));

    // Return on a database does what a click on its label does.
    arrowTo(model()->databaseIndex(m_empty));
    QTest::keyClick(tree(), Qt::Key_Return);
    QVERIFY(m_navigator->expanded().contains(m_empty));
    QTRY_COMPARE(m_session->database(), m_empty);
    QTRY_VERIFY(!m_session->busy());
    // The tree still has the keyboard; Tab goes on past it.
    QVERIFY(tree()->hasFocus());
    QTest::keyClick(tree(), Qt::Key_Tab);
    QVERIFY(!tree()->hasFocus());
}

// Key and modifiers travel as plain ints and are cast back in the test. Each row gets its own init
// and cleanup, so the second also starts with every database collapsed.
void NavigatorServerTest::menuKeysOpenTheTableMenu_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addRow("the menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::addRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void NavigatorServerTest::menuKeysOpenTheTableMenu()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    expand(m_shop);
    QTRY_VERIFY(table(m_shop, "orders").isValid() && !m_session->busy());
    tabIntoTheTree();
    QVERIFY(!QTest::currentTestFailed());
    // On a database the keys open nothing.
    arrowTo(model()->databaseIndex(m_shop));
    QTest::keyClick(tree(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!QApplication::activePopupWidget());

    arrowTo(table(m_shop, "orders"));
    // Counted after the attempt on the database row, so that the comparison at the end covers only
    // the table's menu.
    const size_t tabsBefore = m_session->tabs().size();
    QTest::keyClick(tree(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("tableMenu"));
    // Next to the row it is for.
    const QRect row = tree()->rowRect(table(m_shop, "orders"));
    const QPoint rowAt = tree()->viewport()->mapToGlobal(row.bottomLeft());
    // The menu may start up to one row height above or below the row's bottom edge. With a row 24
    // pixels high whose bottom is at 400 on the screen, a top from 376 to 424 passes.
    QVERIFY(std::abs(menu->pos().y() - rowAt.y()) <= row.height());
    // Chosen with the keys too.
    QTest::keyClick(menu, Qt::Key_Down);
    // The first Down lands on "Open data" and this one on the second item, which holds only if the
    // menu opens with no item chosen.
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("SELECT in new tab"));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(m_session->tabs().size(), tabsBefore + 1);
    QCOMPARE(m_session->tabs().back().title, QStringLiteral("orders"));
}

void NavigatorServerTest::rowsAreAccessibleByName()
{
    expand(m_shop);
    QTRY_VERIFY(table(m_shop, "orders").isValid() && !m_session->busy());
    // A second open database, without tables, brings the "No tables" row into the comparison.
    expand(m_empty);
    QTRY_VERIFY(m_session->tables().contains(m_empty) && !m_session->busy());
    // Every row that is drawn, named as it is shown, in order.
    QStringList shown;
    // Builds the expected names the way the tree lays out its rows: each database, followed at
    // once by its children if it is open. A position in this list is therefore also the number of
    // the drawn row.
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex database = model()->index(row, 0);
        shown.append(database.data().toString());
        if (m_navigator->expanded().contains(database.data().toString()))
            shown.append(listed(database));
    }
    // The interface is kept in Qt's own cache and must not be deleted here.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(tree());
    QVERIFY(accessible);
    QStringList named;
    for (int child = 0; child < accessible->childCount(); ++child) {
        QAccessibleInterface *row = accessible->child(child);
        QVERIFY(row);
        // Header cells are reported as children next to the rows but name no database or table.
        if (row->role() == QAccessible::ColumnHeader || row->role() == QAccessible::RowHeader)
            continue;
        named.append(row->text(QAccessible::Name));
    }
    QCOMPARE(named, shown);
    QVERIFY(named.contains("No tables"));
    QVERIFY(named.contains("order_view"));
    // What the symbol shows is told too.
    QAccessibleTableInterface *table = accessible->tableInterface();
    QVERIFY(table);
    // With the drawn rows "a", "shop", "Customers", "order_view", for example, the position is 3,
    // and cellAt(3, 0) is the view's cell.
    const int viewRow = int(shown.indexOf("order_view"));
    QCOMPARE(table->cellAt(viewRow, 0)->text(QAccessible::Description), QStringLiteral("View"));
    QCOMPARE(table->cellAt(int(shown.indexOf("orders")), 0)->text(QAccessible::Description),
        QStringLiteral("Table"));
    QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Description), QStringLiteral("Database"));
}

void NavigatorServerTest::tabGoesFromTheRowIntoTheNavigator()
{
    // Focus changes take effect at once in an active window, which lets the steps below compare
    // focusWidget() without waiting.
    QApplication::setActiveWindow(m_root.get());
    QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    QWidget *row = m_root->sidebar()->row(m_profile.id)->button();
    row->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(row->hasFocus());
    QTest::keyClick(row, Qt::Key_Tab);
    auto *filter = m_navigator->findChild<QLineEdit *>("navigatorFilter");
    QCOMPARE(QApplication::focusWidget(), filter);
    QTest::keyClick(filter, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tree());
    // And back.
    QTest::keyClick(tree(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), filter);
    QTest::keyClick(filter, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), row);
}

void NavigatorServerTest::wheelOverTheTreeScrollsTheSidebar()
{
    // So low a window makes the connection list longer than its area, which gives the scroll bar a
    // range.
    m_root->resize(1200, 320);
    auto *scroll = m_root->sidebar()->findChild<QScrollArea *>("connectionList");
    QScrollBar *bar = scroll->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Starting in the middle leaves room to scroll both down and up.
    bar->setValue(bar->maximum() / 2);
    // Over a row of the tree, which shows all its rows and never scrolls itself.
    const QModelIndex row = model()->index(1, 0);
    QWidget *rows = tree()->viewport();
    const QPoint at = rows->mapTo(m_root.get(), tree()->rowRect(row).center());
    // Makes sure that the wheel meets the tree's own viewport. Over another part of the sidebar
    // the list would scroll too, and the test would show nothing about the tree.
    QCOMPARE(m_root->childAt(at), rows);
    const int before = bar->value();
    UserInput::turnWheel(m_root.get(), at, -1);
    const int after = bar->value();
    QVERIFY(after > before);
    // The first turn moved the rows, so the row's place in the window is worked out again.
    UserInput::turnWheel(m_root.get(), rows->mapTo(m_root.get(), tree()->rowRect(row).center()), 1);
    QVERIFY(bar->value() < after);
}

// Returns when the reload has finished without an error, so callers can look at the lists
// directly. It needs an idle session to begin with, as the busy check would otherwise be met by
// other work.
void NavigatorServerTest::refresh()
{
    auto *button = m_root->findChild<QAbstractButton *>("refreshNavigatorButton");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // The reload has to start within the click; otherwise the wait for an idle session could end
    // before anything was read.
    QVERIFY(m_session->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!m_session->busy(), 20000);
    QCOMPARE(m_session->error(), std::optional<QString>());
}

void NavigatorServerTest::connectedSelectedRowShowsTheNavigator()
{
    // Only the selected, connected row holds a navigator.
    QVERIFY(!m_root->sidebar()->row(m_store->profiles()[0].id)->navigator());
    QCOMPARE(m_navigator->session(), m_session);
    auto *filter = m_navigator->findChild<QLineEdit *>("navigatorFilter");
    QCOMPARE(filter->placeholderText(), QStringLiteral("Filter databases & tables"));
    // Every database of the session, in its order, collapsed.
    QCOMPARE(listed(), m_session->databases());
    // No database is current after connecting, so each has the plain symbol and the secondary
    // colour.
    for (const QString &database : m_session->databases()) {
        const QModelIndex index = model()->databaseIndex(database);
        QVERIFY(drawn(index));
        // While a database is collapsed its rectangle is just its own row.
        QCOMPARE(tree()->databaseRect(index), tree()->rowRect(index));
        QCOMPARE(index.data(NavigatorModel::SymbolRole).toString(), "cylinder.split.1x2");
        QVERIFY(!index.data(NavigatorModel::CurrentRole).toBool());
        QCOMPARE(index.data(Qt::ForegroundRole).value<QColor>(), SystemColor::secondaryLabel());
    }
    // Only the profile's id is put in upper case; the database name keeps its letters as they are.
    QCOMPARE(model()->databaseIndex(m_shop).data(NavigatorModel::IdentifierRole).toString(),
        "database-" + m_profile.id.toString(QUuid::WithoutBraces).toUpper() + "-" + m_shop);
    QVERIFY(m_navigator->expanded().isEmpty());
}

void NavigatorServerTest::expandingLoadsTablesAndAnnouncesTwice()
{
    // Set before the click, or the first of the two announcements could be missed.
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    const QString before = m_session->database();
    expand(m_shop);
    QVERIFY(m_navigator->expanded().contains(m_shop));
    QCOMPARE(m_navigator->lastOpened(), m_shop);
    // Told once at once (one turn later), and again when the tables arrive.
    QTRY_VERIFY(m_session->tables().contains(m_shop));
    QTRY_COMPARE(m_opened, (QStringList {m_shop, m_shop}));
    // Opening with the disclosure control leaves the session's current database alone.
    QCOMPARE(m_session->database(), before);
    // The tables in the order of the loaded list, each drawn in the open box.
    QStringList loaded;
    for (const TableInfo &info : m_session->tables()[m_shop])
        loaded.append(info.name);
    QCOMPARE(listedTables(m_shop), loaded);
    // The order was compared above with the session's list, so here only the names matter,
    // whatever order the server returns them in.
    QCOMPARE(QSet<QString>(loaded.begin(), loaded.end()),
        (QSet<QString> {"a&b", "Customers", "order_view", "orders"}));
    for (const QString &name : loaded)
        QVERIFY(drawn(table(m_shop, name)));
    QCOMPARE(table(m_shop, "order_view").data(NavigatorModel::SymbolRole).toString(), "eye");
    QCOMPARE(table(m_shop, "orders").data(NavigatorModel::SymbolRole).toString(), "tablecells");
    QVERIFY(!listedTables(m_shop).contains("No tables"));

    // Collapsed, its tables are no longer drawn; expanding it again loads nothing more.
    click(tree()->disclosureRect(model()->databaseIndex(m_shop)));
    QVERIFY(!m_navigator->expanded().contains(m_shop));
    QVERIFY(!drawn(table(m_shop, "orders")));
    m_opened.clear();
    // A load would change the status text, so the same text after expanding again, together with
    // an idle session, shows that the list already held was used.
    const auto loads = m_session->status();
    expand(m_shop);
    QVERIFY(!m_session->busy());
    QCOMPARE(m_session->status(), loads);
    QVERIFY(drawn(table(m_shop, "orders")));
    // One announcement this time: no tables arrive that could bring the second.
    QTRY_COMPARE(m_opened, QStringList {m_shop});
}

void NavigatorServerTest::emptyDatabaseSaysNoTables()
{
    expand(m_empty);
    // The session's map has an entry for each loaded database, even one with an empty list. That
    // entry is what tells "No tables" from a database that has not been loaded.
    QTRY_VERIFY(m_session->tables().contains(m_empty) && !m_session->busy());
    QCOMPARE(listedTables(m_empty), QStringList {"No tables"});
    const QModelIndex none = model()->index(0, 0, model()->databaseIndex(m_empty));
    QCOMPARE(none.data(NavigatorModel::KindRole).value<NavigatorModel::Kind>(),
        NavigatorModel::Kind::NoTables);
    QCOMPARE(none.data(Qt::ForegroundRole).value<QColor>(), Palette::muted());
    QVERIFY(drawn(none));
    // Never loaded: nothing below it, not even the text.
    QVERIFY(!m_session->tables().contains(m_never));
    QVERIFY(listedTables(m_never).isEmpty());
}

void NavigatorServerTest::filterFindsLoadedTablesOnly()
{
    // Loaded first, because the filter looks only at table lists the session already has.
    expand(m_shop);
    QTRY_VERIFY(m_session->tables().contains(m_shop) && !m_session->busy());
    auto *filter = m_navigator->findChild<QLineEdit *>("navigatorFilter");
    QApplication::setActiveWindow(m_root.get());
    filter->setFocus();
    QTRY_VERIFY(filter->hasFocus());
    QSignalSpy resets(model(), &QAbstractItemModel::modelReset);
    // A table name in other letter case: its database with only the matching tables.
    QTest::keyClicks(filter, "CUSTOMER");
    QCOMPARE(m_navigator->search(), QStringLiteral("CUSTOMER"));
    // m_never has a matching table, but its list was never loaded.
    QCOMPARE(listed(), QStringList {m_shop});
    QCOMPARE(listedTables(m_shop), QStringList {"Customers"});
    QVERIFY(drawn(table(m_shop, "Customers")));
    // Part of a database name: all its loaded tables.
    filter->clear();
    // The last 8 characters are three hex digits of the tag and "_shop", so a tag ending in 3af
    // gives "3AF_SHOP". No other database of this run ends like that.
    QTest::keyClicks(filter, m_shop.right(8).toUpper());
    QCOMPARE(listed(), QStringList {m_shop});
    // All four show although none of their names contains the text: Customers, orders, order_view
    // and a&b.
    QCOMPARE(listedTables(m_shop).size(), 4);
    QVERIFY(drawn(table(m_shop, "orders")));
    // No match: only the filter row remains, with no text of its own.
    filter->clear();
    QTest::keyClicks(filter, "zz-no-such-name");
    QVERIFY(listed().isEmpty());
    // The tree is as high as its rows, so with none left it takes up no space.
    QCOMPARE(tree()->sizeHint().height(), 0);
    // The rows were filtered in place, and the field kept the focus.
    QCOMPARE(resets.size(), 0);
    QVERIFY(filter->hasFocus());
}

void NavigatorServerTest::clickingTheLabelMakesTheDatabaseCurrent()
{
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    QCOMPARE(model()->databaseIndex(m_shop).data().toString(), m_shop);
    clickLabel(m_shop);
    // The box opens within the click, while the change of database has to be waited for.
    QVERIFY(m_navigator->expanded().contains(m_shop));
    QTRY_COMPARE(m_session->database(), m_shop);
    QTRY_VERIFY(m_session->tables().contains(m_shop) && !m_session->busy());
    QVERIFY(m_opened.contains(m_shop));
    // The current database is drawn semibold in the accent colour; a second click keeps it open.
    const QModelIndex shop = model()->databaseIndex(m_shop);
    QVERIFY(shop.data(NavigatorModel::CurrentRole).toBool());
    QCOMPARE(shop.data(Qt::ForegroundRole).value<QColor>(), Palette::accent());
    QVERIFY(!model()->databaseIndex(m_empty).data(NavigatorModel::CurrentRole).toBool());
    clickLabel(m_shop);
    QVERIFY(m_navigator->expanded().contains(m_shop));
    QTRY_VERIFY(!m_session->busy());
    // Looked at again once the session is idle, since the load that the click started must not
    // close the box either.
    QVERIFY(m_navigator->expanded().contains(m_shop));
    QVERIFY(drawn(table(m_shop, "orders")));
}

void NavigatorServerTest::clickingATableOpensItsData()
{
    expand(m_shop);
    QTRY_VERIFY(table(m_shop, "Customers").isValid() && !m_session->busy());
    // Watches the model so that the second click can be shown to change existing rows instead of
    // replacing them.
    QSignalSpy changedRows(model(), &QAbstractItemModel::dataChanged);
    QSignalSpy removed(model(), &QAbstractItemModel::rowsRemoved);
    clickTable(m_shop, "Customers");
    QTRY_COMPARE(m_session->selectedTable(), QStringLiteral("Customers"));
    QTRY_VERIFY(!m_session->busy());
    QCOMPARE(m_session->database(), m_shop);
    QCOMPARE(m_session->mode(), WorkspaceMode::Data);
    QCOMPARE(m_session->tableResult().rows.size(), size_t(2));
    // Kept across the next click and read again afterwards. A plain QModelIndex stays valid only
    // as long as the rows are not listed anew, which the empty list of removals at the end
    // confirms.
    const QModelIndex customers = table(m_shop, "Customers");
    QVERIFY(customers.data(NavigatorModel::CurrentRole).toBool());
    QCOMPARE(customers.data(Qt::ForegroundRole).value<QColor>(), Palette::accent());

    // Another table: the two rows change in place, nothing is listed anew.
    changedRows.clear();
    clickTable(m_shop, "orders");
    QTRY_COMPARE(m_session->selectedTable(), QStringLiteral("orders"));
    QTRY_VERIFY(!m_session->busy());
    QVERIFY(!customers.data(NavigatorModel::CurrentRole).toBool());
    QVERIFY(table(m_shop, "orders").data(NavigatorModel::CurrentRole).toBool());
    QSet<QString> touched;
    // The first argument of dataChanged is the top left index of the change. The expected names
    // are the table that was current and the one that becomes so.
    for (const QList<QVariant> &change : changedRows)
        touched.insert(change.at(0).value<QModelIndex>().data().toString());
    QCOMPARE(touched, (QSet<QString> {"Customers", "orders"}));
    QCOMPARE(removed.size(), 0);
}

void NavigatorServerTest::contextMenuOpensASelectInANewTab()
{
    expand(m_shop);
    QTRY_VERIFY(table(m_shop, "orders").isValid() && !m_session->busy());
    const size_t tabsBefore = m_session->tabs().size();
    // The menu is open without holding up the event loop.
    QMenu *menu = openMenu(m_shop, "orders");
    QVERIFY(menu);
    QStringList items;
    for (QAction *action : menu->actions())
        items.append(action->text());
    QCOMPARE(items, (QStringList {"Open data", "SELECT in new tab", "Copy qualified name"}));
    // The second item, whose text was compared just above.
    QAction *select = menu->actions().at(1);
    menu->setActiveAction(select);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(m_session->tabs().size(), tabsBefore + 1);
    const QueryTab &tab = m_session->tabs().back();
    QCOMPARE(tab.title, QStringLiteral("orders"));
    // Both names are in backticks, so the statement also works for names such as a&b, and it does
    // not depend on the current database.
    QCOMPARE(tab.sql, "SELECT * FROM `" + m_shop + "`.`orders`\nLIMIT 500;");
    QCOMPARE(m_session->activeTab(), tab.id);
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
    // Nothing ran.
    QVERIFY(!m_session->busy());
    QVERIFY(!tab.result);
}

void NavigatorServerTest::navigatorGoingAwayTakesItsOpenMenu()
{
    expand(m_shop);
    QTRY_VERIFY(table(m_shop, "orders").isValid() && !m_session->busy());
    // A QPointer turns null when the menu is deleted, so the end of the menu can be watched
    // without touching a deleted object.
    QPointer<QMenu> menu = openMenu(m_shop, "orders");
    QVERIFY(menu);
    // The connection ends while the menu is open: the row drops its navigator.
    m_session->disconnect();
    QTRY_VERIFY(menu.isNull());
    // Asks the row, because m_navigator points to the navigator that has just gone.
    QVERIFY(!m_root->sidebar()->row(m_profile.id)->navigator());
}

void NavigatorServerTest::copyQualifiedNamePutsTheNameOnTheClipboard()
{
    expand(m_shop);
    QTRY_VERIFY(table(m_shop, "Customers").isValid() && !m_session->busy());
    // Other text goes in first, so that a name left on the clipboard from earlier cannot satisfy
    // the comparison.
    QGuiApplication::clipboard()->setText("something else");
    QMenu *menu = openMenu(m_shop, "Customers");
    QVERIFY(menu);
    menu->setActiveAction(menu->actions().at(2));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(QGuiApplication::clipboard()->text(), "`" + m_shop + "`.`Customers`");
}

void NavigatorServerTest::namesShowAsWrittenAndBindNoKey()
{
    QVERIFY(listed().contains(m_ampersand));
    expand(m_shop);
    QTRY_VERIFY(table(m_shop, "a&b").isValid() && !m_session->busy());
    QVERIFY(drawn(table(m_shop, "a&b")));
    // Alt and the letter after "&" opens nothing: a name is no mnemonic.
    QApplication::setActiveWindow(m_root.get());
    auto *filter = m_navigator->findChild<QLineEdit *>("navigatorFilter");
    filter->setFocus();
    QTRY_VERIFY(filter->hasFocus());
    // In a button or menu text "a&b" would make B a mnemonic, and Alt+B would open the table.
    QTest::keyClick(filter, Qt::Key_B, Qt::AltModifier);
    // Lets anything the key press may have queued run first; without this the checks could pass
    // too early.
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(!m_session->busy());
    QCOMPARE(m_session->selectedTable(), QString());
    // A click opens it under its own name.
    clickTable(m_shop, "a&b");
    QTRY_COMPARE(m_session->selectedTable(), QStringLiteral("a&b"));
    QTRY_VERIFY(!m_session->busy());
    QCOMPARE(m_session->error(), std::optional<QString>());
}

void NavigatorServerTest::expandingWhileBusyLoadsOnceTheSessionIsFree()
{
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    // SLEEP returns 0 after waiting a second, so the condition keeps the query running long enough
    // to expand a database in the meantime.
    m_session->run(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE SLEEP(1) = 0 "
                       "AND TABLE_NAME = 'x'"));
    QVERIFY(m_session->busy());
    expand(m_never);
    QVERIFY(m_navigator->expanded().contains(m_never));
    // Nothing can load while the query runs: an empty box, no "No tables".
    QVERIFY(listedTables(m_never).isEmpty());
    // The expansion is announced even though nothing has been loaded yet.
    QTRY_COMPARE(m_opened, QStringList {m_never});
    // Once the session is free the tables come, and the host is told again.
    QTRY_VERIFY_WITH_TIMEOUT(m_session->tables().contains(m_never), 20000);
    QTRY_VERIFY(!m_session->busy());
    QCOMPARE(listedTables(m_never), QStringList {"hidden_customers"});
    QVERIFY(drawn(table(m_never, "hidden_customers")));
    // The second entry comes with the tables, as it does when the session was free from the start.
    QTRY_COMPARE(m_opened, (QStringList {m_never, m_never}));
}

void NavigatorServerTest::collapsingDoesNotAnnounce()
{
    expand(m_empty);
    QTRY_VERIFY(m_session->tables().contains(m_empty) && !m_session->busy());
    // The expansion's own announcements are queued; they go before the recording starts.
    QVERIFY(TestSupport::runQueuedSteps());
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    click(tree()->disclosureRect(model()->databaseIndex(m_empty)));
    QVERIFY(!m_navigator->expanded().contains(m_empty));
    // Collapsing does not clear the database opened last, so an arrival of tables could be taken
    // for news about it; the next step rules that out.
    QCOMPARE(m_navigator->lastOpened(), m_empty);
    // The tables of another database arriving do not announce the one opened last either.
    m_session->loadTables(m_shop);
    QTRY_VERIFY(m_session->tables().contains(m_shop) && !m_session->busy());
    // Announcements are queued, so an empty list means something only after the queue has run.
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(m_opened.isEmpty());
}

void NavigatorServerTest::filteredAwayDatabaseIsNotAnnouncedAgain()
{
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    expand(m_shop);
    // The tables must still be on their way, or the filter below would come too late for the case
    // under test.
    QVERIFY(m_session->busy());
    // Filtered away before its tables arrive: no row is there to watch them.
    QTest::keyClicks(m_navigator->findChild<QLineEdit *>("navigatorFilter"), "zz-no-such-name");
    QVERIFY(!model()->databaseIndex(m_shop).isValid());
    QTRY_VERIFY(m_session->tables().contains(m_shop) && !m_session->busy());
    QVERIFY(TestSupport::runQueuedSteps());
    // Only the announcement of the expansion itself; the one that goes with the arriving tables
    // stays out.
    QCOMPARE(m_opened, QStringList {m_shop});
}

void NavigatorServerTest::openingScrollsTheSidebarToTheDatabase()
{
    // A short window, so that the list scrolls.
    m_root->resize(1200, 320);
    auto *scroll = m_root->sidebar()->findChild<QScrollArea *>("connectionList");
    QScrollBar *bar = scroll->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Starts at the top, so the position reached later comes from opening the database.
    QCOMPARE(bar->value(), 0);
    expand(m_shop);
    QTRY_VERIFY(!m_session->busy());
    const QRect row = tree()->databaseRect(model()->databaseIndex(m_shop));
    // The database's top edge within the scrolled content is the position that puts it at the top
    // of the visible area. The bar cannot go past its maximum: a top of 180 with a maximum of 400
    // gives 180, a top of 500 gives 400.
    const int top = tree()->viewport()->mapTo(scroll->widget(), row.topLeft()).y();
    QTRY_COMPARE(bar->value(), std::min(top, bar->maximum()));
    // Without this a database at the very top would pass with no scrolling at all.
    QVERIFY(bar->value() > 0);
}

void NavigatorServerTest::refreshListsDatabasesCreatedOutside()
{
    const QString added = m_tag + "_added";
    QVERIFY(!listed().contains(added));
    // Without a current database the list is read again all the same.
    QCOMPARE(m_session->database(), QString());
    m_admin->query("CREATE DATABASE `" + added + "`");
    refresh();
    QVERIFY(m_session->databases().contains(added));
    QCOMPARE(listed(), m_session->databases());

    // With one, its tables come along and it stays current.
    clickLabel(m_shop);
    QTRY_VERIFY(m_session->database() == m_shop && !m_session->busy());
    // One refresh has to take in both changes, a table added to the current database and another
    // database gone.
    m_admin->query("CREATE TABLE `" + m_shop + "`.`added_later` (id INT)");
    m_admin->query("DROP DATABASE `" + added + "`");
    refresh();
    QCOMPARE(m_session->database(), m_shop);
    QVERIFY(!listed().contains(added));
    QVERIFY(listedTables(m_shop).contains("added_later"));
    QVERIFY(drawn(table(m_shop, "added_later")));
    // m_shop serves the other tests too, and some of them compare its exact set of four tables.
    m_admin->query("DROP TABLE `" + m_shop + "`.`added_later`");
}

void NavigatorServerTest::refreshLetsGoOfWhatWasDroppedOutside()
{
    // A database of its own, as the test ends by dropping it and the others still need theirs.
    const QString doomed = m_tag + "_doomed";
    m_admin->query("CREATE DATABASE `" + doomed + "`");
    m_admin->query("CREATE TABLE `" + doomed + "`.`kept` (id INT)");
    m_admin->query("CREATE TABLE `" + doomed + "`.`gone` (id INT)");
    refresh();
    // By its label, not the disclosure control: the database has to be current for the refresh to
    // read its tables again.
    clickLabel(doomed);
    QTRY_VERIFY(m_session->tables().contains(doomed) && !m_session->busy());
    clickTable(doomed, "gone");
    QTRY_VERIFY(m_session->selectedTable() == "gone" && !m_session->busy());

    // The open table goes: the database stays current, nothing is open.
    m_admin->query("DROP TABLE `" + doomed + "`.`gone`");
    refresh();
    QCOMPARE(m_session->database(), doomed);
    QCOMPARE(m_session->selectedTable(), QString());
    QCOMPARE(listedTables(doomed), QStringList {"kept"});

    // The current database goes: no longer listed, no longer current.
    clickTable(doomed, "kept");
    QTRY_VERIFY(m_session->selectedTable() == "kept" && !m_session->busy());
    m_admin->query("DROP DATABASE `" + doomed + "`");
    refresh();
    QVERIFY(!m_session->databases().contains(doomed));
    QVERIFY(!m_session->tables().contains(doomed));
    QCOMPARE(m_session->database(), QString());
    QCOMPARE(m_session->selectedTable(), QString());
    QCOMPARE(listed(), m_session->databases());
}

void NavigatorServerTest::disconnectingRemovesTheNavigator()
{
    ConnectionRow *connectionRow = m_root->sidebar()->row(m_profile.id);
    // Made without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<QMenu> menu(connectionRow->makeMenu(nullptr));
    QAction *disconnect = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == "Disconnect")
            disconnect = action;
        if (action->text() == "Connect")
            QVERIFY(!action->isEnabled());
    }
    QVERIFY(disconnect && disconnect->isEnabled());
    disconnect->trigger();
    QVERIFY(!m_session->connected());
    // The navigator goes within the same call, so there is nothing to wait for, and m_navigator
    // must not be used from here on.
    QVERIFY(!connectionRow->navigator());
    // Connecting again through the row's menu brings a fresh navigator, collapsed.
    menu.reset(connectionRow->makeMenu(nullptr));
    for (QAction *action : menu->actions()) {
        if (action->text() == "Connect")
            action->trigger();
    }
    // The same session object connects again, which is why m_session can still be used.
    QTRY_VERIFY_WITH_TIMEOUT(m_session->connected() && !m_session->busy(), 20000);
    QVERIFY(connectionRow->navigator());
    QVERIFY(connectionRow->navigator()->expanded().isEmpty());
}

void NavigatorServerTest::connectOnAnotherRowSelectsIt()
{
    // Another row selected: the connected session's navigator goes away.
    ConnectionRow *other = m_root->sidebar()->row(m_store->profiles()[0].id);
    ConnectionRow *server = m_root->sidebar()->row(m_profile.id);
    other->click();
    QCOMPARE(m_store->selected(), std::optional<QUuid>(m_store->profiles()[0].id));
    QVERIFY(!server->navigator());
    // Selecting another row only takes the navigator away; the connection behind it stays open.
    QVERIFY(m_session->connected());
    m_session->disconnect();
    // "Connect" on the unselected server row selects it and connects it.
    std::unique_ptr<QMenu> menu(server->makeMenu(nullptr));
    for (QAction *action : menu->actions()) {
        if (action->text() == "Connect") {
            QVERIFY(action->isEnabled());
            action->trigger();
        }
    }
    // Selection and the start of connecting happen within the trigger, before the event loop runs
    // again.
    QCOMPARE(m_store->selected(), std::optional<QUuid>(m_profile.id));
    QVERIFY(m_session->busy());
    QTRY_VERIFY_WITH_TIMEOUT(m_session->connected() && !m_session->busy(), 20000);
    QVERIFY(server->navigator());
    QVERIFY(!other->navigator());
    // One session for each of the two profiles: connecting the server again used the one it had.
    QCOMPARE(m_store->sessions().size(), size_t(2));
}

void NavigatorServerTest::fieldsKeepALongPaste()
{
    // More than the 32767 characters a QLineEdit takes by default, so the fields pass only if
    // their limit has been raised.
    const qsizetype length = 40000;
    QCOMPARE(UserInput::lengthAfterLongPaste(
                 m_navigator->findChild<QLineEdit *>("navigatorFilter"), length),
        length);
    QCOMPARE(
        UserInput::lengthAfterLongPaste(m_root->findChild<QLineEdit *>("connectionSearch"), length),
        length);
    // The sidebar has to receive the whole text too, not just the field that shows it.
    QCOMPARE(m_root->sidebar()->search().size(), length);
}

QTEST_MAIN(NavigatorServerTest)
#include "tst_navigator_server.moc"
