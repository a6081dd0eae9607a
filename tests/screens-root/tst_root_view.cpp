/*
 * Exercises the main window's root view against a real store that has loaded three profiles from a
 * temporary folder. A test acts on one side, through mouse, keys, row menus, accessibility or
 * direct store calls, and checks the other: the store's selection, sessions and flags, or the
 * view's rows, detail, sheet and alert. Store and view are built anew before each test and torn
 * down view first, so tests share nothing but the folder. Rows, search results and the detail view
 * are mostly checked straight after the action, while sheets and alerts are waited for through the
 * event loop.
 */
#include "RootFixture.h"

#include "screens/ConnectionsSidebar.h"
#include "screens/DialogQuestions.h"
#include "screens/DatabaseNavigator.h"
#include "screens/RootView.h"
#include "screens/SessionView.h"
#include "screens/WelcomeView.h"
#include "controls/SmallLabel.h"
#include "session/AppStore.h"
#include "sheets/ConnectionSheet.h"

#include <QAction>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Velmorant;

// Qt Test runs the private slots in the order declared here. initTestCase() runs once, init() and
// cleanup() run around each test and each of its data rows, and a slot ending in _data fills the
// table for its namesake. Helpers stay outside the slots section, or they would run as tests.
class RootViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsFollowTheStoredProfiles();
    void noProfilesShowsTheWelcomeScreen();
    void searchFiltersByNameAndHost_data();
    void searchFiltersByNameAndHost();
    void hiddenSelectionStaysSelected();
    void clickingARowCreatesItsSessionOnce();
    void readOnlyProfileShowsTheLock();
    void longNamesEndInAnEllipsis();
    void busyRowShowsTheIndicatorAndDisablesItems();
    void storeErrorAlertClearsTheError();
    void duplicateOpensTheSheetWithACopy();
    void editOpensTheSheetWithTheProfile();
    void welcomeShowsItsFixedTexts();
    void sidebarFooterNamesThisDesktop();
    void welcomeButtonOpensASheetForANewProfile();
    void sidebarPlusButtonOpensASheetForANewProfile();
    void detailFollowsTheActiveSession();
    void tabAndArrowsReachTheRows();
    void rowMenuOpensFromTheKeyboard_data();
    void rowMenuOpensFromTheKeyboard();
    void rowsAreAccessibleByName();

private:
    QStringList shownNames() const;
    QAction *menuItem(QMenu *menu, const QString &text) const;
    ConnectionSheet *waitForSheet() const;
    // Takes an index into m_profiles, not a position in the sidebar, so face(2) is Reporting even
    // while the search hides Staging. The row is dereferenced unchecked, so its profile must have
    // one.
    QWidget *face(int profile) const
    {
        return m_root->sidebar()->row(m_profiles[size_t(profile)].id)->button();
    }
    // Tab from the search field until a row's face has the keyboard.
    void tabToTheRows();

    // Lives as long as the test object, so the folder is the same for the whole run; init() writes
    // the profiles again before a new store reads them.
    QTemporaryDir m_folder;
    // The profiles as written to disk, in sidebar order. Tests find rows by these ids and compare
    // the store and the sheets with these values.
    std::vector<ConnectionProfile> m_profiles;
    // The stores' questions; what the test does not answer, the dialogs do.
    SessionServices asking() const { return {m_questions, SessionTest::emptyPasswords()}; }

    // Created before the store, which receives it through asking().
    std::shared_ptr<SessionTest::ScriptedQuestions> m_questions;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<RootView> m_root;
};

void RootViewTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
}

// Runs before each data row as well, so a search typed for one row cannot leak into the next.
void RootViewTest::init()
{
    m_profiles = {
        RootFixture::profile("Prod", "db.internal", 3307),
        RootFixture::profile("Staging", "localhost"),
        RootFixture::profile("Reporting", "10.1.2.3"),
    };
    // User and database contain "local" on purpose, and so does Staging's host "localhost". A
    // search that looked at users or databases would find Reporting too, and the "LOCAL" row of
    // the search test would fail.
    m_profiles[2].user = QStringLiteral("localreader");
    m_profiles[2].database = QStringLiteral("localstats");
    m_profiles[1].readOnly = true;
    RootFixture::writeProfiles(m_folder.path(), m_profiles);
    m_questions = std::make_shared<SessionTest::ScriptedQuestions>();
    m_questions->dialogs = std::make_shared<DialogQuestions>();
    m_store = std::make_unique<AppStore>(m_folder.path(), asking());
    // Stops here if the profiles did not load, since the tests index rows and profiles without
    // checking. The cast gives both sides the one type QCOMPARE needs.
    QCOMPARE(m_store->profiles().size(), size_t(3));
    m_root = std::make_unique<RootView>(m_store.get());
    m_root->resize(1200, 800);
    m_root->show();
    // Mouse clicks and isVisible() checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
}

void RootViewTest::cleanup()
{
    // The view was built on a raw pointer to the store, so it goes before the store does.
    m_root.reset();
    m_store.reset();
    m_questions.reset();
    // Deferred deletions of the views go before the next test's store exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Names come in the order of rows(), so comparing with a list checks the order as well as which
// rows are shown.
QStringList RootViewTest::shownNames() const
{
    QStringList names;
    for (ConnectionRow *row : m_root->sidebar()->rows())
        names.append(row->profile().name);
    return names;
}

// Compares the whole text, ellipsis character included, and gives the first match or null. The
// action belongs to the menu and dies with it.
QAction *RootViewTest::menuItem(QMenu *menu, const QString &text) const
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Null means that no sheet appeared before qWaitFor's time ran out. The failure is returned
// because QVERIFY leaves with a bare return, which a function with a result cannot use; callers
// verify the pointer themselves.
ConnectionSheet *RootViewTest::waitForSheet() const
{
    if (!QTest::qWaitFor([&] { return m_root->connectionSheet() != nullptr; }))
        return nullptr;
    return m_root->connectionSheet();
}

// Before a row is clicked it has no session, hence no chevron, busy indicator or navigator.
void RootViewTest::rowsFollowTheStoredProfiles()
{
    QCOMPARE(shownNames(), (QStringList {"Prod", "Staging", "Reporting"}));
    ConnectionRow *prod = m_root->sidebar()->rows().front();
    QCOMPARE(prod->findChild<QLabel *>("profileName")->text(), QStringLiteral("Prod"));
    QCOMPARE(
        prod->findChild<QLabel *>("profileEndpoint")->text(), QStringLiteral("db.internal:3307"));
    QVERIFY(!prod->findChild<QWidget *>("chevron")->isVisible());
    QVERIFY(!prod->findChild<QWidget *>("busyIndicator")->isVisible());
    QVERIFY(!prod->navigator());
}

// The welcome screen stands in two cases: profiles without an active session, as init() leaves
// them, and no profiles at all, which takes a second store on an empty folder. The local view is
// declared after its store and so is destroyed before it.
void RootViewTest::noProfilesShowsTheWelcomeScreen()
{
    QVERIFY(qobject_cast<WelcomeView *>(m_root->detail()));
    QTemporaryDir empty;
    AppStore store(empty.path(), asking());
    RootView root(&store);
    root.show();
    QVERIFY(root.sidebar()->rows().empty());
    QVERIFY(qobject_cast<WelcomeView *>(root.detail()));
    QVERIFY(root.detail()->isVisible());
}

void RootViewTest::searchFiltersByNameAndHost_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    // An empty string sends no keys, so this row checks the untouched list.
    QTest::addRow("empty search shows all in order")
        << "" << QStringList {"Prod", "Staging", "Reporting"};
    // Matching ignores case: "LOCAL" finds Staging by its host "localhost". Reporting has "local"
    // in its user and database and must stay out.
    QTest::addRow("host in capitals") << "LOCAL" << QStringList {"Staging"};
    QTest::addRow("name in part") << "port" << QStringList {"Reporting"};
    QTest::addRow("user and database are not searched") << "stats" << QStringList();
    // The space is not trimmed away. No name or host here contains one, so no row is left.
    QTest::addRow("a single space") << " " << QStringList();
    QTest::addRow("host digits") << "10.1" << QStringList {"Reporting"};
}

void RootViewTest::searchFiltersByNameAndHost()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    auto *field = m_root->findChild<QLineEdit *>("connectionSearch");
    QVERIFY(field);
    QCOMPARE(field->placeholderText(), QStringLiteral("Find a connection…"));
    // The filter takes effect while the keys are handled; the checks below do not wait.
    QTest::keyClicks(field, typed);
    QCOMPARE(m_root->sidebar()->search(), typed);
    QCOMPARE(shownNames(), shown);
}

// Filtering changes which rows are listed, not the selection. With Prod hidden by "Staging", the
// store still has it selected and the detail is the very same widget, so an open session is not
// rebuilt by a search.
void RootViewTest::hiddenSelectionStaysSelected()
{
    ConnectionRow *prod = m_root->sidebar()->row(m_profiles[0].id);
    QTest::mouseClick(prod->findChild<QWidget *>("connectionButton"), Qt::LeftButton);
    QCOMPARE(m_store->selected(), std::optional<QUuid>(m_profiles[0].id));
    QWidget *detail = m_root->detail();
    QVERIFY(qobject_cast<SessionView *>(detail));
    QTest::keyClicks(m_root->findChild<QLineEdit *>("connectionSearch"), "Staging");
    QCOMPARE(shownNames(), QStringList {"Staging"});
    QCOMPARE(m_store->selected(), std::optional<QUuid>(m_profiles[0].id));
    QCOMPARE(m_root->detail(), detail);
}

void RootViewTest::clickingARowCreatesItsSessionOnce()
{
    ConnectionRow *row = m_root->sidebar()->row(m_profiles[1].id);
    QVERIFY(m_store->sessions().empty());
    // A click anywhere on the row's face counts, empty parts included.
    QWidget *face = row->findChild<QWidget *>("connectionButton");
    // A point 60 pixels in from the right edge at half height, away from the name at the other
    // end.
    const QPoint inside(face->width() - 60, face->height() / 2);
    // Like a button, the row acts when the mouse comes up over it, not when it goes down.
    QTest::mousePress(face, Qt::LeftButton, {}, inside);
    // Nothing may happen on the press alone; the session comes with the release.
    QVERIFY(m_store->sessions().empty());
    QTest::mouseRelease(face, Qt::LeftButton, {}, inside);
    QCOMPARE(m_store->selected(), std::optional<QUuid>(m_profiles[1].id));
    QCOMPARE(m_store->sessions().size(), size_t(1));
    // Kept to compare by address after the second click: the same session must come back, not an
    // equal new one.
    ServerSession *session = m_store->active();
    QVERIFY(session);
    // Clicking a row makes its session but does not connect it.
    QVERIFY(!session->connected());
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    QWidget *detail = m_root->detail();
    QVERIFY(qobject_cast<SessionView *>(detail));
    QVERIFY(row->findChild<QWidget *>("chevron")->isVisible());
    QVERIFY(!row->findChild<QWidget *>("serverIcon")->property("connected").toBool());

    QTest::mouseClick(face, Qt::LeftButton);
    QCOMPARE(m_store->sessions().size(), size_t(1));
    QCOMPARE(m_store->active(), session);
    QCOMPARE(m_root->detail(), detail);
    // Disconnected: no navigator.
    QVERIFY(!row->navigator());
}

void RootViewTest::readOnlyProfileShowsTheLock()
{
    QVERIFY(m_root->sidebar()
                ->row(m_profiles[1].id)
                ->findChild<QWidget *>("readOnlyLock")
                ->isVisible());
    QVERIFY(!m_root->sidebar()
                 ->row(m_profiles[0].id)
                 ->findChild<QWidget *>("readOnlyLock")
                 ->isVisible());
}

// Uses its own store with one read-only profile, so that a long name, the lock and the chevron
// compete for the width of a single row.
void RootViewTest::longNamesEndInAnEllipsis()
{
    QTemporaryDir folder;
    ConnectionProfile wide = RootFixture::profile(
        "Reporting replica with a name far too long for the sidebar", "reporting.db.example");
    wide.readOnly = true;
    RootFixture::writeProfiles(folder.path(), {wide});
    AppStore store(folder.path(), asking());
    RootView root(&store);
    root.resize(1200, 700);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    ConnectionRow *row = root.sidebar()->row(wide.id);
    // The chevron shows once the row has a session, so the row is clicked before its layout is
    // measured.
    row->click();
    auto *list = root.sidebar()->findChild<QScrollArea *>("connectionList");
    QTRY_VERIFY(row->findChild<QWidget *>("chevron")->isVisible());
    // The row keeps to the sidebar: the lock and the chevron stay in sight.
    QVERIFY(row->width() <= list->viewport()->width());
    for (const char *part : {"readOnlyLock", "chevron"}) {
        QWidget *shown = row->findChild<QWidget *>(part);
        // Maps the part's right edge into the viewport's coordinates. In a viewport 260 wide, an
        // edge at 250 passes and one at 270 fails, with the part's name in the message.
        QVERIFY2(shown->mapTo(list->viewport(), QPoint(shown->width(), 0)).x()
                <= list->viewport()->width(),
            part);
    }
    // The label's text stays the full name; shortening it for display must not change what text()
    // returns.
    QCOMPARE(row->findChild<QLabel *>("profileName")->text(), wide.name);
}

// Follows one session through idle, connecting and failed, and checks the row, its menu and the
// store's refusal to remove a busy connection on the way.
void RootViewTest::busyRowShowsTheIndicatorAndDisablesItems()
{
    RootFixture::SilentServer silent;
    // A copy with Prod's id but another address. The session is made from this copy, while the id
    // still leads to Prod's row in the sidebar.
    ConnectionProfile target = m_profiles[0];
    target.host = QStringLiteral("127.0.0.1");
    target.port = silent.port();
    // The store's profile points at the silent port; its session hangs while connecting.
    m_store->setSelected(target.id);
    ServerSession *session = m_store->session(target);
    ConnectionRow *row = m_root->sidebar()->row(target.id);
    {
        // Made without a parent, so the unique_ptr owns the menu. A second menu is built after
        // connect() to read the items in the busy state.
        std::unique_ptr<QMenu> menu(row->makeMenu(nullptr));
        QVERIFY(menuItem(menu.get(), "Connect")->isEnabled());
        QVERIFY(!menuItem(menu.get(), "Disconnect")->isEnabled());
        QVERIFY(menuItem(menu.get(), "Edit connection…")->isEnabled());
    }
    session->connect();
    // Busy must be set by the time connect() returns. The silent server then keeps it so for the
    // checks that follow.
    QVERIFY(session->busy());
    QVERIFY(row->findChild<QWidget *>("busyIndicator")->isVisible());
    QVERIFY(!row->findChild<QWidget *>("chevron")->isVisible());

    std::unique_ptr<QMenu> menu(row->makeMenu(nullptr));
    // Separators are noted as "-", so the comparison covers the grouping of the items too.
    QStringList items;
    for (QAction *action : menu->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items,
        (QStringList {"Connect", "Disconnect", "-", "Edit connection…", "Duplicate connection", "-",
            "Remove connection…"}));
    QVERIFY(!menuItem(menu.get(), "Connect")->isEnabled());
    QVERIFY(!menuItem(menu.get(), "Disconnect")->isEnabled());
    QVERIFY(!menuItem(menu.get(), "Edit connection…")->isEnabled());
    // Duplicating leaves the running session alone, so it stays enabled. Removing is enabled as
    // well, and it is the store that turns it down.
    QVERIFY(menuItem(menu.get(), "Duplicate connection")->isEnabled());
    QVERIFY(menuItem(menu.get(), "Remove connection…")->isEnabled());

    // Removal is refused by the store, and the refusal shows in the alert.
    RootFixture::Confirmations confirmations(*m_questions, {true});
    menuItem(menu.get(), "Remove connection…")->trigger();
    // A "yes" was ready, yet no question was asked: the refusal comes before the confirmation.
    QVERIFY(confirmations.titles.isEmpty());
    QCOMPARE(m_store->profiles().size(), size_t(3));
    QTRY_VERIFY(m_root->errorAlert());
    QCOMPARE(m_root->errorAlert()->text(),
        QStringLiteral("Wait for this connection's current operation to finish."));
    QCOMPARE(m_root->errorAlert()->windowTitle(), QStringLiteral("Velmorant"));
    m_root->errorAlert()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!m_root->errorAlert());
    // Dismissing the alert also clears the store's error.
    QCOMPARE(m_store->error(), std::nullopt);

    // Closing the server ends the wait that kept the session busy. The failure may take longer to
    // arrive than the default timeout allows, hence the 20 seconds.
    silent.close();
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
    QVERIFY(!row->findChild<QWidget *>("busyIndicator")->isVisible());
    QVERIFY(row->findChild<QWidget *>("chevron")->isVisible());
    // The failed connection is the session's own error, not the store's.
    QCOMPARE(session->status(), QStringLiteral("Connection failed"));
    QVERIFY(!m_store->error());
}

// Covers both ways of dismissing the alert, reject() and the OK button; either must clear the
// store's error. The second error also shows that an alert can appear again after an earlier one
// was closed.
void RootViewTest::storeErrorAlertClearsTheError()
{
    m_store->setError(QStringLiteral("Could not write connections.json"));
    QTRY_VERIFY(m_root->errorAlert());
    QMessageBox *alert = m_root->errorAlert();
    QCOMPARE(alert->text(), QStringLiteral("Could not write connections.json"));
    // Closed otherwise than by its button.
    alert->reject();
    QTRY_VERIFY(!m_root->errorAlert());
    QCOMPARE(m_store->error(), std::nullopt);
    m_store->setError(QStringLiteral("A later failure"));
    QTRY_VERIFY(m_root->errorAlert());
    QCOMPARE(m_root->errorAlert()->text(), QStringLiteral("A later failure"));
    m_root->errorAlert()->button(QMessageBox::Ok)->click();
    QTRY_COMPARE(m_store->error(), std::nullopt);
}

// The copy takes over host and port but gets a new id, the name with " copy" added and an empty
// password. It exists in the sheet alone: after cancel() the store still holds three profiles.
void RootViewTest::duplicateOpensTheSheetWithACopy()
{
    ConnectionRow *row = m_root->sidebar()->row(m_profiles[0].id);
    std::unique_ptr<QMenu> menu(row->makeMenu(nullptr));
    menuItem(menu.get(), "Duplicate connection")->trigger();
    // The store's flag is set at once by the menu item; the sheet follows it later, so it is
    // waited for.
    QVERIFY(m_store->showConnection());
    ConnectionSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isVisible());
    QCOMPARE(sheet->profile().name, QStringLiteral("Prod copy"));
    QVERIFY(sheet->profile().id != m_profiles[0].id);
    QCOMPARE(sheet->profile().host, m_profiles[0].host);
    QCOMPARE(sheet->profile().port, m_profiles[0].port);
    QCOMPARE(sheet->password(), QString());
    sheet->cancel();
    QTRY_VERIFY(!m_root->connectionSheet());
    QVERIFY(!m_store->showConnection());
    QCOMPARE(m_store->profiles().size(), size_t(3));
}

// Reporting is used because its user and database are set, so comparing whole profiles also checks
// that those fields reach the sheet.
void RootViewTest::editOpensTheSheetWithTheProfile()
{
    ConnectionRow *row = m_root->sidebar()->row(m_profiles[2].id);
    std::unique_ptr<QMenu> menu(row->makeMenu(nullptr));
    menuItem(menu.get(), "Edit connection…")->trigger();
    QCOMPARE(m_store->editingProfile(), std::optional<ConnectionProfile>(m_profiles[2]));
    ConnectionSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->profile(), m_profiles[2]);
    // Escape cancels, and the flag follows.
    sheet->reject();
    QTRY_VERIFY(!m_root->connectionSheet());
    QVERIFY(!m_store->showConnection());
}

void RootViewTest::welcomeShowsItsFixedTexts()
{
    auto *welcome = qobject_cast<WelcomeView *>(m_root->detail());
    QVERIFY(welcome);
    QStringList labels;
    // The labels are compared as one list, so their order in the widget tree counts too. Small
    // labels are asked for caption() instead of text(), and labels without text are left out.
    for (QLabel *label : welcome->findChildren<QLabel *>()) {
        if (auto *caption = qobject_cast<SmallLabel *>(label))
            labels.append(caption->caption());
        else if (!label->text().isEmpty())
            labels.append(label->text());
    }
    // Built from the key sequence because its native text differs by platform, for example
    // "Ctrl+N" on Linux and a symbol with N on macOS.
    const QString hint = QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText);
    QCOMPARE(labels,
        (QStringList {"WORKSPACE", "MYSQL · MARIADB", "Every server. One workspace.", hint,
            "Multiple servers", "Separate, persistent sessions", "Visual query builder",
            "Joins, filters & generated SQL", "Tables and query results", "Edit in place",
            "Keyring credentials", "·", "TLS connections", "·", "No cloud account"}));
    QCOMPARE(welcome->findChild<QWidget *>("headline")->accessibleName(),
        QStringLiteral("A clearer view of\nyour databases."));
    // The introduction's text is read through its accessible name. Its height hint is two font
    // heights plus 7: with a font height of 20, 2 * 20 + 7 = 47.
    QWidget *intro = welcome->findChild<QWidget *>("introduction");
    QCOMPARE(intro->accessibleName(),
        QStringLiteral("Connect to your MySQL servers, shape your queries,\nand manage your "
                       "data—all in a native desktop app."));
    // Its two lines stand 7 points further apart than the font's own line height.
    QCOMPARE(intro->sizeHint().height(), 2 * intro->fontMetrics().height() + 7);
}

void RootViewTest::sidebarFooterNamesThisDesktop()
{
    auto *note = m_root->sidebar()->findChild<QLabel *>("nativeNote");
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("Native on your desktop"));
}

void RootViewTest::welcomeButtonOpensASheetForANewProfile()
{
    // Left over from an earlier edit.
    m_store->setEditingProfile(m_profiles[0]);
    auto *welcome = qobject_cast<WelcomeView *>(m_root->detail());
    QVERIFY(welcome);
    auto *button = welcome->findChild<QPushButton *>("newConnectionButton");
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("New connection"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The button must clear the leftover profile, or the sheet would open to edit Prod instead of
    // starting a new connection.
    QCOMPARE(m_store->editingProfile(), std::nullopt);
    QVERIFY(m_store->showConnection());
    ConnectionSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    ConnectionProfile fresh = sheet->profile();
    // Both profiles get the same id, so the comparison turns on the remaining fields, which must
    // hold their defaults.
    fresh.id = ConnectionProfile().id;
    ConnectionProfile defaults;
    defaults.id = fresh.id;
    QCOMPARE(fresh, defaults);
    sheet->cancel();
    QTRY_VERIFY(!m_store->showConnection());
}

void RootViewTest::sidebarPlusButtonOpensASheetForANewProfile()
{
    m_store->setEditingProfile(m_profiles[1]);
    // The welcome screen has a button of the same object name. Searching the sidebar for a
    // QToolButton picks out this one.
    auto *plus = m_root->sidebar()->findChild<QToolButton *>("newConnectionButton");
    QVERIFY(plus);
    QCOMPARE(plus->toolTip(), QStringLiteral("New connection"));
    QTest::mouseClick(plus, Qt::LeftButton);
    QCOMPARE(m_store->editingProfile(), std::nullopt);
    ConnectionSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->profile().name, QString());
    // Setting the flag back closes the sheet.
    m_store->setShowConnection(false);
    QTRY_VERIFY(!m_root->connectionSheet());
}

// The detail needs both a selection and a session for it. The view switches during the store calls
// themselves, so nothing here waits.
void RootViewTest::detailFollowsTheActiveSession()
{
    m_store->setSelected(m_profiles[0].id);
    // Selected, but no session: still the welcome screen.
    QVERIFY(qobject_cast<WelcomeView *>(m_root->detail()));
    m_store->session(m_profiles[0]);
    QCOMPARE(qobject_cast<SessionView *>(m_root->detail())->session(), m_store->active());
    QWidget *first = m_root->detail();
    // Creates Reporting's session while Prod is selected; the selection below is what completes
    // the switch to another view.
    m_store->session(m_profiles[2]);
    m_store->setSelected(m_profiles[2].id);
    QVERIFY(m_root->detail() != first);
    m_store->setSelected(std::nullopt);
    QVERIFY(qobject_cast<WelcomeView *>(m_root->detail()));
}

QTEST_MAIN(RootViewTest)
void RootViewTest::tabToTheRows()
{
    // Keyboard focus needs an active window. A failed check here leaves this helper alone and not
    // the calling test, so callers look at QTest::currentTestFailed() before going on.
    QApplication::setActiveWindow(m_root.get());
    QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    auto *search = m_root->findChild<QLineEdit *>("connectionSearch");
    search->setFocus(Qt::ShortcutFocusReason);
    QTRY_VERIFY(search->hasFocus());
    // The search field, "+", then the list: one stop for all the rows.
    QTest::keyClick(search, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("newConnectionButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("connectionButton"));
}

// Moves the focus, then activates, then leaves and re-enters the list. The steps build on one
// another: the later session counts and the row that Shift+Tab returns to depend on the earlier
// keys.
void RootViewTest::tabAndArrowsReachTheRows()
{
    // With nothing selected, Tab lands on the first row.
    tabToTheRows();
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(QApplication::focusWidget(), face(0));
    // The arrows move between the rows, and no further than the last.
    QTest::keyClick(face(0), Qt::Key_Down);
    QVERIFY(face(1)->hasFocus());
    QTest::keyClick(face(1), Qt::Key_Down);
    QTest::keyClick(face(2), Qt::Key_Down);
    QVERIFY(face(2)->hasFocus());
    QTest::keyClick(face(2), Qt::Key_Up);
    QVERIFY(face(1)->hasFocus());
    // Moving the focus with the arrows opens no session; that takes Return, Space or a click.
    QVERIFY(m_store->sessions().empty());

    // Return does what a click does.
    QTest::keyClick(face(1), Qt::Key_Return);
    QCOMPARE(m_store->selected(), std::optional<QUuid>(m_profiles[1].id));
    QCOMPARE(m_store->sessions().size(), size_t(1));
    QVERIFY(qobject_cast<SessionView *>(m_root->detail()));
    // Space on another row too.
    QTest::keyClick(face(1), Qt::Key_Up);
    QTest::keyClick(face(0), Qt::Key_Space);
    QCOMPARE(m_store->selected(), std::optional<QUuid>(m_profiles[0].id));
    // Staging's session from the Return key is kept beside Prod's new one.
    QCOMPARE(m_store->sessions().size(), size_t(2));

    // Tab leaves the list at once, and Shift+Tab comes back to the row it left.
    QTest::keyClick(face(0), Qt::Key_Tab);
    QWidget *after = QApplication::focusWidget();
    QVERIFY(after);
    // The next Tab stop must lie outside the list, so none of the three faces may have the focus.
    for (int profile = 0; profile < 3; ++profile)
        QVERIFY(after != face(profile));
    QTest::keyClick(after, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), face(0));

    // A row the search hides is skipped by the arrows.
    QTest::keyClicks(m_root->findChild<QLineEdit *>("connectionSearch"), "r");
    // "r" occurs in "Prod" and "Reporting" but in neither "Staging" nor its host "localhost", so
    // the middle row is the hidden one.
    QCOMPARE(shownNames(), (QStringList {"Prod", "Reporting"}));
    // Typing went to the search field, so the focus is put back on Prod by hand. Down must then
    // reach Reporting, two profiles further on.
    face(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(face(0), Qt::Key_Down);
    QVERIFY(face(2)->hasFocus());
}

void RootViewTest::rowMenuOpensFromTheKeyboard_data()
{
    // Key and modifiers travel as plain ints and are cast back to their Qt types where the key is
    // sent.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addRow("the menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::addRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void RootViewTest::rowMenuOpensFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    tabToTheRows();
    QVERIFY(!QTest::currentTestFailed());
    // Goes to the second row, so that a menu wrongly tied to the first would show up in the
    // profile compared at the end.
    QTest::keyClick(face(0), Qt::Key_Down);
    QVERIFY(face(1)->hasFocus());
    QTest::keyClick(face(1), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The popup is looked up right after the key click returns, so the menu has to open without
    // blocking the key event.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("connectionMenu"));
    // The row's own menu, below its face.
    const QRect row(face(1)->mapToGlobal(QPoint(0, 0)), face(1)->size());
    // QRect::bottom() is top + height - 1, so the added 1 allows the pixel just under the face. A
    // face at 100 with height 40 has bottom 139, and the menu may start from 100 to 140.
    QVERIFY(menu->pos().y() >= row.top() && menu->pos().y() <= row.bottom() + 1);
    // "Edit connection…" chosen with the keys opens the sheet with this row's profile.
    QAction *edit = menuItem(menu, "Edit connection…");
    // Steps until the wanted item is active instead of counting key presses, so the items above it
    // may change without breaking the test.
    while (menu->activeAction() != edit)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ConnectionSheet *sheet = waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->profile(), m_profiles[1]);
    sheet->reject();
    QTRY_VERIFY(!m_root->connectionSheet());
}

// The accessible name is the profile's name alone. The endpoint starts the description, where
// "read-only" is added for Staging.
void RootViewTest::rowsAreAccessibleByName()
{
    for (int profile = 0; profile < 3; ++profile) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(face(profile));
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), m_profiles[size_t(profile)].name);
        QVERIFY(accessible->text(QAccessible::Description)
                    .startsWith(m_profiles[size_t(profile)].endpoint()));
        QVERIFY(accessible->state().focusable);
    }
    QVERIFY(QAccessible::queryAccessibleInterface(face(1))
                ->text(QAccessible::Description)
                .contains(QStringLiteral("read-only")));
    // Pressed by an assistive tool, a row acts as when clicked.
    QAccessibleInterface *prod = QAccessible::queryAccessibleInterface(face(0));
    QVERIFY(prod->actionInterface());
    prod->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Polls for the selection, so a press carried out after doAction() has returned passes too.
    QTRY_COMPARE(m_store->selected(), std::optional<QUuid>(m_profiles[0].id));
}

#include "tst_root_view.moc"
