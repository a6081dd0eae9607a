#include "RootFixture.h"

#include "client/MySQLConnection.h"
#include "screens/ConnectionsSidebar.h"
#include "screens/DatabaseNavigator.h"
#include "screens/RootView.h"
#include "session/AppStore.h"
#include "tests/controls/UserInput.h"
#include "tests/harness/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Velmorant;

// The navigator against the test server: two databases of this run's own, one with a table and a
// view, one without tables, reached through the sidebar of a connected profile.
class NavigatorServerTest : public QObject {
    Q_OBJECT
private slots:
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
    void expandingWhileBusyLoadsNothing();
    void collapsingDoesNotAnnounce();
    void filteredAwayDatabaseIsNotAnnouncedAgain();
    void openingScrollsTheSidebarToTheDatabase();
    void disconnectingRemovesTheNavigator();
    void connectOnAnotherRowSelectsIt();
    void fieldsKeepALongPaste();

private:
    ConnectionProfile serverProfile() const;
    QWidget *row(const QString &database) const;
    QPushButton *tableButton(const QString &database, const QString &table) const;
    void expand(const QString &database);

    QString m_shop;
    QString m_empty;
    QString m_never;
    std::unique_ptr<MySQLThreadScope> m_scope;
    std::unique_ptr<MySQLConnection> m_admin;

    QTemporaryDir m_folder;
    ConnectionProfile m_profile;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<RootView> m_root;
    ServerSession *m_session = nullptr;
    DatabaseNavigator *m_navigator = nullptr;
    QStringList m_opened;
};

ConnectionProfile NavigatorServerTest::serverProfile() const
{
    ConnectionProfile profile
        = RootFixture::profile("Test server", "127.0.0.1", TestEnvironment::port());
    profile.id = m_profile.id;
    return profile;
}

void NavigatorServerTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    ServerSession::setPasswordLoader([](const QUuid &) { return QString(); });
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    m_shop = "nav_" + tag + "_shop";
    m_empty = "nav_" + tag + "_empty";
    m_never = "nav_" + tag + "_never";
    m_profile = RootFixture::profile("Test server", "127.0.0.1", TestEnvironment::port());
    m_scope = std::make_unique<MySQLThreadScope>();
    m_admin = std::make_unique<MySQLConnection>(m_profile);
    m_admin->connect(QString());
    for (const QString &database : {m_shop, m_empty, m_never})
        m_admin->query("CREATE DATABASE `" + database + "`");
    m_admin->query("CREATE TABLE `" + m_shop + "`.`Customers` (id INT PRIMARY KEY, name TEXT)");
    m_admin->query("INSERT INTO `" + m_shop + "`.`Customers` VALUES (1, 'Ada'), (2, 'Grace')");
    m_admin->query("CREATE TABLE `" + m_shop + "`.`orders` (id INT PRIMARY KEY)");
    m_admin->query(
        "CREATE VIEW `" + m_shop + "`.`order_view` AS SELECT id FROM `" + m_shop + "`.`orders`");
    m_admin->query("CREATE TABLE `" + m_never + "`.`hidden_customers` (id INT)");
}

void NavigatorServerTest::cleanupTestCase()
{
    for (const QString &database : {m_shop, m_empty, m_never})
        m_admin->query("DROP DATABASE IF EXISTS `" + database + "`");
    m_admin.reset();
    m_scope.reset();
}

void NavigatorServerTest::init()
{
    RootFixture::writeProfiles(
        m_folder.path(), {RootFixture::profile("Other", "db.example"), serverProfile()});
    m_store = std::make_unique<AppStore>(m_folder.path());
    m_root = std::make_unique<RootView>(m_store.get());
    m_root->resize(1200, 700);
    m_root->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    m_store->connect(m_store->profiles()[1]);
    m_session = m_store->active();
    QVERIFY(m_session);
    QTRY_VERIFY_WITH_TIMEOUT(m_session->connected() && !m_session->busy(), 20000);
    QVERIFY(m_session->databases().contains(m_shop));
    ConnectionRow *connectionRow = m_root->sidebar()->row(m_profile.id);
    m_navigator = connectionRow->navigator();
    QVERIFY(m_navigator);
    m_opened.clear();
}

void NavigatorServerTest::cleanup()
{
    m_root.reset();
    m_store.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_session = nullptr;
    m_navigator = nullptr;
}

QWidget *NavigatorServerTest::row(const QString &database) const
{
    return m_navigator->databaseRow(database);
}

QPushButton *NavigatorServerTest::tableButton(const QString &database, const QString &table) const
{
    QWidget *databaseRow = row(database);
    if (!databaseRow)
        return nullptr;
    for (auto *button : databaseRow->findChildren<QPushButton *>("tableButton")) {
        if (button->property("table").toString() == table)
            return button;
    }
    return nullptr;
}

void NavigatorServerTest::expand(const QString &database)
{
    QVERIFY(row(database));
    auto *disclosure = row(database)->findChild<QToolButton *>("disclosure");
    QVERIFY(disclosure);
    QVERIFY(!disclosure->property("expanded").toBool());
    QTest::mouseClick(disclosure, Qt::LeftButton);
}

void NavigatorServerTest::connectedSelectedRowShowsTheNavigator()
{
    // Only the selected, connected row holds a navigator.
    QVERIFY(!m_root->sidebar()->row(m_store->profiles()[0].id)->navigator());
    QCOMPARE(m_navigator->session(), m_session);
    auto *filter = m_navigator->findChild<QLineEdit *>("navigatorFilter");
    QCOMPARE(filter->placeholderText(), QStringLiteral("Filter databases & tables"));
    // Every database of the session, in its order, collapsed.
    QStringList shown;
    for (QWidget *child : m_navigator->findChildren<QWidget *>()) {
        if (child->objectName().startsWith("database-") && child->isVisible())
            shown.append(child->property("database").toString());
    }
    QCOMPARE(shown, m_session->databases());
    QCOMPARE(row(m_shop)->objectName(),
        "database-" + m_profile.id.toString(QUuid::WithoutBraces).toUpper() + "-" + m_shop);
    QVERIFY(!row(m_shop)->findChild<QWidget *>("tablesBox"));
    QVERIFY(m_navigator->expanded().isEmpty());
}

void NavigatorServerTest::expandingLoadsTablesAndAnnouncesTwice()
{
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    const QString before = m_session->database();
    expand(m_shop);
    QVERIFY(m_navigator->expanded().contains(m_shop));
    QCOMPARE(m_navigator->lastOpened(), m_shop);
    // Told once at once (one turn later), and again when the tables arrive.
    QTRY_VERIFY(m_session->tables().contains(m_shop));
    QTRY_COMPARE(m_opened, (QStringList {m_shop, m_shop}));
    QCOMPARE(m_session->database(), before);
    QVERIFY(tableButton(m_shop, "Customers"));
    QVERIFY(tableButton(m_shop, "orders"));
    QCOMPARE(
        tableButton(m_shop, "order_view")->property("symbol").toString(), QStringLiteral("eye"));
    QCOMPARE(
        tableButton(m_shop, "orders")->property("symbol").toString(), QStringLiteral("tablecells"));
    QVERIFY(!row(m_shop)->findChild<QLabel *>("noTables"));

    // Expanding it again after a collapse loads nothing more.
    m_navigator->setExpanded(m_shop, false);
    m_opened.clear();
    const auto loads = m_session->status();
    expand(m_shop);
    QVERIFY(!m_session->busy());
    QCOMPARE(m_session->status(), loads);
    QTRY_COMPARE(m_opened, QStringList {m_shop});
}

void NavigatorServerTest::emptyDatabaseSaysNoTables()
{
    expand(m_empty);
    QTRY_VERIFY(m_session->tables().contains(m_empty) && !m_session->busy());
    auto *none = row(m_empty)->findChild<QLabel *>("noTables");
    QVERIFY(none);
    QCOMPARE(none->text(), QStringLiteral("No tables"));
    // Not loaded yet: an expanded box without the text.
    m_session->setMode(WorkspaceMode::Query);
    QVERIFY(!m_session->tables().contains(m_never));
}

void NavigatorServerTest::filterFindsLoadedTablesOnly()
{
    expand(m_shop);
    QTRY_VERIFY(m_session->tables().contains(m_shop) && !m_session->busy());
    auto *filter = m_navigator->findChild<QLineEdit *>("navigatorFilter");
    QApplication::setActiveWindow(m_root.get());
    filter->setFocus();
    QTRY_VERIFY(filter->hasFocus());
    // A table name in other letter case: its database with only the matching tables.
    QTest::keyClicks(filter, "CUSTOMER");
    QCOMPARE(m_navigator->search(), QStringLiteral("CUSTOMER"));
    QVERIFY(row(m_shop));
    QVERIFY(tableButton(m_shop, "Customers"));
    QVERIFY(!tableButton(m_shop, "orders"));
    // m_never has a matching table, but its list was never loaded.
    QVERIFY(!row(m_never));
    QVERIFY(!row(m_empty));
    // Part of a database name: all its loaded tables.
    filter->clear();
    QTest::keyClicks(filter, m_shop.right(8).toUpper());
    QVERIFY(row(m_shop));
    QVERIFY(tableButton(m_shop, "orders"));
    QVERIFY(tableButton(m_shop, "Customers"));
    QVERIFY(!row(m_empty));
    // No match: only the filter row remains, with no text of its own.
    filter->clear();
    QTest::keyClicks(filter, "zz-no-such-name");
    QVERIFY(!row(m_shop));
    QVERIFY(m_navigator->findChildren<QLabel *>("noTables").isEmpty());
    // Rebuilding the rows never took the focus from the field.
    QVERIFY(filter->hasFocus());
}

void NavigatorServerTest::clickingTheLabelMakesTheDatabaseCurrent()
{
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    auto *label = row(m_shop)->findChild<QPushButton *>("databaseButton");
    QCOMPARE(label->text(), m_shop);
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(m_navigator->expanded().contains(m_shop));
    QTRY_COMPARE(m_session->database(), m_shop);
    QTRY_VERIFY(m_session->tables().contains(m_shop) && !m_session->busy());
    QVERIFY(m_opened.contains(m_shop));
    // The current database is drawn semibold; a second click keeps it expanded.
    label = row(m_shop)->findChild<QPushButton *>("databaseButton");
    QVERIFY(label->font().weight() >= QFont::DemiBold);
    QVERIFY(row(m_empty)->findChild<QPushButton *>("databaseButton")->font().weight()
        < QFont::DemiBold);
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(m_navigator->expanded().contains(m_shop));
    QTRY_VERIFY(!m_session->busy());
    QVERIFY(row(m_shop)->findChild<QToolButton *>("disclosure")->property("expanded").toBool());
}

void NavigatorServerTest::clickingATableOpensItsData()
{
    expand(m_shop);
    QTRY_VERIFY(tableButton(m_shop, "Customers") && !m_session->busy());
    QTest::mouseClick(tableButton(m_shop, "Customers"), Qt::LeftButton);
    QTRY_COMPARE(m_session->selectedTable(), QStringLiteral("Customers"));
    QTRY_VERIFY(!m_session->busy());
    QCOMPARE(m_session->database(), m_shop);
    QCOMPARE(m_session->mode(), WorkspaceMode::Data);
    QCOMPARE(m_session->tableResult().rows.size(), size_t(2));
}

void NavigatorServerTest::contextMenuOpensASelectInANewTab()
{
    expand(m_shop);
    QTRY_VERIFY(tableButton(m_shop, "orders") && !m_session->busy());
    QPushButton *button = tableButton(m_shop, "orders");
    const size_t tabsBefore = m_session->tabs().size();
    emit button->customContextMenuRequested(QPoint(5, 5));
    // The menu is open without holding up the event loop.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList items;
    for (QAction *action : menu->actions())
        items.append(action->text());
    QCOMPARE(items, (QStringList {"Open data", "SELECT in new tab", "Copy qualified name"}));
    QAction *select = menu->actions().at(1);
    menu->setActiveAction(select);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(m_session->tabs().size(), tabsBefore + 1);
    const QueryTab &tab = m_session->tabs().back();
    QCOMPARE(tab.title, QStringLiteral("orders"));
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
    QTRY_VERIFY(tableButton(m_shop, "orders") && !m_session->busy());
    emit tableButton(m_shop, "orders")->customContextMenuRequested(QPoint(5, 5));
    QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // The connection ends while the menu is open: the row drops its navigator.
    m_session->disconnect();
    QTRY_VERIFY(menu.isNull());
    QVERIFY(!m_root->sidebar()->row(m_profile.id)->navigator());
}

void NavigatorServerTest::copyQualifiedNamePutsTheNameOnTheClipboard()
{
    QGuiApplication::clipboard()->setText("something else");
    m_navigator->copyQualifiedName(m_shop, "Customers");
    QCOMPARE(QGuiApplication::clipboard()->text(), "`" + m_shop + "`.`Customers`");
}

void NavigatorServerTest::expandingWhileBusyLoadsNothing()
{
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    m_session->run(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE SLEEP(1) = 0 "
                       "AND TABLE_NAME = 'x'"));
    QVERIFY(m_session->busy());
    expand(m_never);
    QVERIFY(m_navigator->expanded().contains(m_never));
    QTRY_VERIFY_WITH_TIMEOUT(!m_session->busy(), 20000);
    QTest::qWait(50);
    QVERIFY(!m_session->tables().contains(m_never));
    QCOMPARE(m_opened, QStringList {m_never});
    // Expanded but not loaded: an empty box, no "No tables".
    QVERIFY(row(m_never)->findChild<QWidget *>("tablesBox"));
    QVERIFY(!row(m_never)->findChild<QLabel *>("noTables"));
}

void NavigatorServerTest::collapsingDoesNotAnnounce()
{
    expand(m_empty);
    QTRY_VERIFY(m_session->tables().contains(m_empty) && !m_session->busy());
    QTest::qWait(20);
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    QTest::mouseClick(row(m_empty)->findChild<QToolButton *>("disclosure"), Qt::LeftButton);
    QVERIFY(!m_navigator->expanded().contains(m_empty));
    QCOMPARE(m_navigator->lastOpened(), m_empty);
    // The tables of another database arriving do not announce the one opened last either.
    m_session->loadTables(m_shop);
    QTRY_VERIFY(m_session->tables().contains(m_shop) && !m_session->busy());
    QTest::qWait(20);
    QVERIFY(m_opened.isEmpty());
}

void NavigatorServerTest::filteredAwayDatabaseIsNotAnnouncedAgain()
{
    m_navigator->setOnOpen([this](const QString &database) { m_opened.append(database); });
    expand(m_shop);
    QVERIFY(m_session->busy());
    // Filtered away before its tables arrive: no row is there to watch them.
    QTest::keyClicks(m_navigator->findChild<QLineEdit *>("navigatorFilter"), "zz-no-such-name");
    QVERIFY(!row(m_shop));
    QTRY_VERIFY(m_session->tables().contains(m_shop) && !m_session->busy());
    QTest::qWait(20);
    QCOMPARE(m_opened, QStringList {m_shop});
}

void NavigatorServerTest::openingScrollsTheSidebarToTheDatabase()
{
    // A short window, so that the list scrolls.
    m_root->resize(1200, 320);
    QTest::qWait(20);
    auto *scroll = m_root->sidebar()->findChild<QScrollArea *>("connectionList");
    QScrollBar *bar = scroll->verticalScrollBar();
    const QString last = m_shop;
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    expand(last);
    QTRY_VERIFY(!m_session->busy());
    const int top = row(last)->mapTo(scroll->widget(), QPoint(0, 0)).y();
    QTRY_COMPARE(bar->value(), std::min(top, bar->maximum()));
    QVERIFY(bar->value() > 0);
}

void NavigatorServerTest::disconnectingRemovesTheNavigator()
{
    ConnectionRow *connectionRow = m_root->sidebar()->row(m_profile.id);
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
    QVERIFY(!connectionRow->navigator());
    // Connecting again through the row's menu brings a fresh navigator, collapsed.
    menu.reset(connectionRow->makeMenu(nullptr));
    for (QAction *action : menu->actions()) {
        if (action->text() == "Connect")
            action->trigger();
    }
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
    QCOMPARE(m_store->selected(), std::optional<QUuid>(m_profile.id));
    QVERIFY(m_session->busy());
    QTRY_VERIFY_WITH_TIMEOUT(m_session->connected() && !m_session->busy(), 20000);
    QVERIFY(server->navigator());
    QVERIFY(!other->navigator());
    QCOMPARE(m_store->sessions().size(), size_t(2));
}

void NavigatorServerTest::fieldsKeepALongPaste()
{
    const qsizetype length = 40000;
    QCOMPARE(UserInput::lengthAfterLongPaste(
                 m_navigator->findChild<QLineEdit *>("navigatorFilter"), length),
        length);
    QCOMPARE(
        UserInput::lengthAfterLongPaste(m_root->findChild<QLineEdit *>("connectionSearch"), length),
        length);
    QCOMPARE(m_root->sidebar()->search().size(), length);
}

QTEST_MAIN(NavigatorServerTest)
#include "tst_navigator_server.moc"
