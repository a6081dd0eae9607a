/*
 * Drives the main window through its menu entries, shortcuts, close button path and quit decision,
 * then reads the effect back from the store, the sessions, the clipboard and the window itself.
 * Each test gets a delegate of its own from init(), launched on an emptied profile list, and
 * cleanup() takes it down again; the temporary data folder is what carries over between tests.
 * Tests usually select a session with activeSession(), find an entry with action(), trigger it and
 * compare state. Questions go through a scripted object whose handlers a test replaces, so that no
 * real dialog has to be answered. No MySQL server is needed: profiles on port 1 are not connected,
 * and a listening socket that never greets keeps a session busy.
 */
#include "RootFixture.h"

#include "controls/NativeGrid.h"
#include "controls/Palette.h"

#include "screens/AppDelegate.h"
#include "screens/DialogQuestions.h"
#include "screens/RootView.h"
#include "session/AppStore.h"
#include "sheets/ConnectionSheet.h"
#include "tests/controls/UserInput.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Velmorant;

namespace {

// "Toggle Full Screen"'s key: the platform's own, F11 where the platform has none.
QKeySequence fullScreenKey()
{
    // A QKeySequence made from a standard key takes the platform's first binding and is empty when
    // there is none, so the test can expect the same fallback on each platform.
    const QKeySequence platform(QKeySequence::FullScreen);
    return platform.isEmpty() ? QKeySequence(Qt::Key_F11) : platform;
}

} // namespace

// Receives the URLs that QDesktopServices would hand to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so the size tells how often the desktop was asked and an empty
    // list that it was not.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name through the meta-object, so it has to stay an
    // invokable slot called "open", matching the string given to setUrlHandler().
    void open(const QUrl &url) { opened.append(url); }
};

// Qt Test runs each private slot as a test, except the reserved initTestCase, init and cleanup and
// the _data slots, which supply rows to the test of the same name. init and cleanup also run
// around each data row, so rows share no delegate.
class AppMenusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuBarHasTheItemsInOrder();
    void editMenuHasFiveItemsAndNoRedo();
    void copyTakesTheChosenGridCell_data();
    void copyTakesTheChosenGridCell();
    void sessionItemsDoNothingWithoutASelection();
    void newConnectionClearsTheEditedProfile();
    void newQueryTabAddsATabToTheActiveSession();
    void shortcutFiresTheMenuItem();
    void runQueryReachesTheActiveSession();
    void runQueryWhileBusyIsRefused();
    void fileItemsAskTheActiveSession();
    void queryBuilderSetsOnlyTheMode();
    void quitDecision_data();
    void quitDecision();
    void quitDeclinedKeepsRunning();
    void quittingDoesNotWaitForARunningStatement();
    void closingTheWindowAsksAboutUnsavedTabs();
    void aboutPanelNamesTheApplication();
    void fullScreenToggles();
    void windowIsSetUp();
    void windowFitsTheScreen();
    void guideOpensTheBundledDocument();
    void missingGuideDoesNothing();

private:
    // Returns null when the menu has no such entry. Most callers use the result straight away, so
    // titles have to match exactly, including the single "…" character.
    QAction *action(const QString &menu, const QString &item) const;
    // Creates a session that is selected but not connected.
    ServerSession *activeSession(const QString &name);

    // Declared ahead of the delegate, so on destruction the folder is removed after the delegate
    // that works in it is gone.
    QTemporaryDir m_data;
    // What the test does not answer, the dialogs do.
    std::shared_ptr<SessionTest::ScriptedQuestions> m_questions;
    // Rebuilt for each test. A test may reset it early to observe the teardown, since resetting it
    // again in cleanup() does nothing.
    std::unique_ptr<AppDelegate> m_delegate;
};

void AppMenusTest::initTestCase()
{
    QVERIFY(m_data.isValid());
    // The environment has to point into the temporary folder before the first delegate exists, or
    // the program would start with the user's own saved connections.
    qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (m_data.path() + "/cache").toUtf8());
}

void AppMenusTest::init()
{
    // The folder outlives a single test, so profiles saved by an earlier one would be loaded at
    // the next launch. The result is ignored because the file is often not there.
    QFile::remove(m_data.path() + "/Velmorant/connections.json");
    // A new object per test, because the handlers installed on it capture local variables of the
    // test by reference and must not be reached from the next one.
    m_questions = std::make_shared<SessionTest::ScriptedQuestions>();
    m_questions->dialogs = std::make_shared<DialogQuestions>();
    m_delegate = std::make_unique<AppDelegate>(
        SessionServices {m_questions, SessionTest::emptyPasswords()});
    m_delegate->applicationDidFinishLaunching();
    // Several tests read geometry, focus or painted pixels, which mean little before the window
    // system has shown the window.
    QVERIFY(QTest::qWaitForWindowExposed(m_delegate->window()));
}

void AppMenusTest::cleanup()
{
    m_delegate.reset();
    m_questions.reset();
}

QAction *AppMenusTest::action(const QString &menuTitle, const QString &item) const
{
    // Looks one level deep: the entries directly in each top menu, with no search of submenus.
    for (QAction *top : m_delegate->window()->menuBar()->actions()) {
        // An action in a menu bar need not own a menu, so that is tested before the title is read.
        if (!top->menu() || top->menu()->title() != menuTitle)
            continue;
        for (QAction *entry : top->menu()->actions()) {
            if (entry->text() == item)
                return entry;
        }
    }
    return nullptr;
}

ServerSession *AppMenusTest::activeSession(const QString &name)
{
    AppStore *store = m_delegate->store();
    // The same profile object serves both calls below, because its id is what ties the selection
    // to the session. Port 1 is just a filler: nothing connects here.
    const ConnectionProfile profile = RootFixture::profile(name, QStringLiteral("127.0.0.1"), 1);
    ServerSession *session = store->session(profile);
    store->setSelected(profile.id);
    return session;
}

void AppMenusTest::menuBarHasTheItemsInOrder()
{
    // An empty title stands for a separator, and a default key for an entry without a shortcut.
    struct Item {
        QString title;
        QKeySequence key;
    };
    const QList<QPair<QString, QList<Item>>> expected = {
        {"Velmorant",
            {{"About Velmorant", {}}, {"", {}},
                {"Hide Velmorant", QKeySequence(Qt::CTRL | Qt::Key_H)}, {"", {}},
                {"Quit Velmorant", QKeySequence(Qt::CTRL | Qt::Key_Q)}}},
        {"File",
            {{"New Connection…", QKeySequence(Qt::CTRL | Qt::Key_N)},
                {"New Query Tab", QKeySequence(Qt::CTRL | Qt::Key_T)},
                {"Open SQL Script…", QKeySequence(Qt::CTRL | Qt::Key_O)},
                {"Save Query…", QKeySequence(Qt::CTRL | Qt::Key_S)}}},
        {"Edit",
            {{"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
                {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
                {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
                {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
                {"Select All", QKeySequence(Qt::CTRL | Qt::Key_A)}}},
        {"Query",
            {{"Run Query", QKeySequence(Qt::CTRL | Qt::Key_Return)},
                {"Query Builder", QKeySequence(Qt::CTRL | Qt::Key_B)}}},
        {"View", {{"Toggle Full Screen", fullScreenKey()}}},
        {"Help", {{"Velmorant Guide", QKeySequence(Qt::CTRL | Qt::Key_Question)}}},
    };
    const QList<QAction *> tops = m_delegate->window()->menuBar()->actions();
    // A failed comparison returns from the test, so checking the sizes first keeps the indexing
    // below within both lists.
    QCOMPARE(tops.size(), expected.size());
    for (qsizetype menu = 0; menu < tops.size(); ++menu) {
        QVERIFY(tops[menu]->menu());
        QCOMPARE(tops[menu]->menu()->title(), expected[menu].first);
        const QList<QAction *> items = tops[menu]->menu()->actions();
        QCOMPARE(items.size(), expected[menu].second.size());
        for (qsizetype index = 0; index < items.size(); ++index) {
            const Item &want = expected[menu].second[index];
            // For a separator nothing else is compared; text, shortcut and enabled state count for
            // real entries.
            if (want.title.isEmpty()) {
                QVERIFY(items[index]->isSeparator());
                continue;
            }
            QCOMPARE(items[index]->text(), want.title);
            QCOMPARE(items[index]->shortcut(), want.key);
            // Entries stay enabled even though no session is selected here. Triggering a disabled
            // action would do nothing, so sessionItemsDoNothingWithoutASelection relies on this to
            // reach the handlers at all.
            QVERIFY(items[index]->isEnabled());
        }
    }
}

void AppMenusTest::editMenuHasFiveItemsAndNoRedo()
{
    // Here the null result is the expected one: it shows that the entry is absent.
    QVERIFY(!action("Edit", "Redo"));
    // The text commands reach the field that has the focus.
    auto *field = new QLineEdit(m_delegate->window());
    // setText() also clears the field's undo history, so after the cut a single Undo has exactly
    // one step to take back and must restore "hello world".
    field->setText("hello world");
    field->show();
    field->setFocus();
    QApplication::setActiveWindow(m_delegate->window());
    // Activation and focus arrive through events, so this is retried. The menu commands act on the
    // focused widget, and triggering them earlier could miss the field.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    action("Edit", "Select All")->trigger();
    QCOMPARE(field->selectedText(), QStringLiteral("hello world"));
    action("Edit", "Cut")->trigger();
    QCOMPARE(field->text(), QString());
    action("Edit", "Undo")->trigger();
    QCOMPARE(field->text(), QStringLiteral("hello world"));
    // The window owns the field, so it would otherwise stay behind and could take part in the
    // focus changes of the combo box below.
    delete field;

    auto *combo = new QComboBox(m_delegate->window());
    // In an editable combo box the box itself holds the focus on behalf of the line edit inside
    // it, so a command that only recognises a focused QLineEdit would miss this case.
    combo->setEditable(true);
    combo->setEditText("from a list");
    combo->show();
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    action("Edit", "Select All")->trigger();
    action("Edit", "Copy")->trigger();
    // One comparison covers both commands: without the selection there would be nothing, or only a
    // part, to copy.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("from a list"));
    delete combo;
}

void AppMenusTest::sessionItemsDoNothingWithoutASelection()
{
    bool panelAsked = false;
    // Both file panels are replaced, because an unanswered request would fall through to the real
    // dialogs and block the run.
    m_questions->open = [&](const UserQuestions::OpenRequest &) {
        panelAsked = true;
        return std::optional<QString>();
    };
    m_questions->save = [&](const UserQuestions::SaveRequest &) {
        panelAsked = true;
        return std::optional<QString>();
    };
    AppStore *store = m_delegate->store();
    // A session exists, but nothing is selected: nothing is active.
    ServerSession *session
        = store->session(RootFixture::profile("Idle", QStringLiteral("127.0.0.1"), 1));
    // A copy, not a reference, so the later comparison sees any tab that was added, edited or
    // renamed in between.
    const auto tabs = session->tabs();
    for (const char *item : {"New Query Tab", "Open SQL Script…", "Save Query…"})
        action("File", item)->trigger();
    action("Query", "Run Query")->trigger();
    action("Query", "Query Builder")->trigger();
    QVERIFY(!panelAsked);
    QCOMPARE(session->tabs(), tabs);
    // Query is the mode a session starts in, so this shows that the Query Builder entry did not
    // switch the idle session.
    QCOMPARE(session->mode(), WorkspaceMode::Query);
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    QVERIFY(!store->showConnection());
    QVERIFY(!store->error());
    QVERIFY(!QApplication::activeModalWidget());
}

void AppMenusTest::newConnectionClearsTheEditedProfile()
{
    AppStore *store = m_delegate->store();
    // Leaves a profile behind as if one had been edited before; otherwise the store would have
    // nothing to clear and the check would pass by itself.
    store->setEditingProfile(RootFixture::profile("Earlier", "db.example"));
    action("File", "New Connection…")->trigger();
    QVERIFY(store->showConnection());
    QCOMPARE(store->editingProfile(), std::nullopt);
    // The root view presents the sheet for a new profile.
    QTRY_VERIFY(m_delegate->rootView()->connectionSheet());
    // An empty name shows that the sheet was opened with a new profile and not with "Earlier".
    QCOMPARE(m_delegate->rootView()->connectionSheet()->profile().name, QString());
    // Cancelling has to travel back to the store as well: the flag that opened the sheet must turn
    // false, not just the sheet disappear.
    m_delegate->rootView()->connectionSheet()->cancel();
    QTRY_VERIFY(!store->showConnection());
}

void AppMenusTest::newQueryTabAddsATabToTheActiveSession()
{
    ServerSession *session = activeSession("Active");
    // Moves away from the mode a new session starts in, so that the return to Query below is the
    // work of the menu entry.
    session->setMode(WorkspaceMode::Server);
    action("File", "New Query Tab")->trigger();
    // A session starts with one tab, so the new one is the second and takes the number 2 in its
    // title.
    QCOMPARE(session->tabs().size(), size_t(2));
    QCOMPARE(session->tabs().back().title, QStringLiteral("Query 2"));
    QCOMPARE(session->tabs().back().sql, QString());
    QCOMPARE(session->activeTab(), session->tabs().back().id);
    QCOMPARE(session->mode(), WorkspaceMode::Query);
}

void AppMenusTest::copyTakesTheChosenGridCell_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("copied");
    // 3000 letters, a line break and 11 more characters make 3012, so a copy that was shortened or
    // cut at the first line would not match. The cell in the test is built from the same
    // expression.
    const QString longValue = QString(3000, u'v') + QStringLiteral("\nsecond line");
    // Three cells, each copied by key and by menu, give six rows.
    for (bool byKey : {true, false}) {
        const char *how = byKey ? "Ctrl+C" : "Edit, Copy";
        QTest::addRow("%s: a text", how) << byKey << 0 << QStringLiteral("Ada");
        // The cell holds no value at all, yet the clipboard is expected to get the word NULL.
        QTest::addRow("%s: NULL", how) << byKey << 1 << QStringLiteral("NULL");
        QTest::addRow("%s: a long value with a line break, whole", how) << byKey << 2 << longValue;
    }
}

void AppMenusTest::copyTakesTheChosenGridCell()
{
    QFETCH(bool, byKey);
    QFETCH(int, column);
    QFETCH(QString, copied);
    QueryResult result;
    for (const char *name : {"name", "note", "body"}) {
        Field field;
        field.name = QString::fromLatin1(name);
        result.fields.push_back(field);
    }
    // The first row is a decoy. The test clicks row 1, so a copy that took the first row would
    // yield "Lin" and not "Ada".
    result.rows = {Row {QStringLiteral("Lin"), QStringLiteral("first"), QStringLiteral("x")},
        Row {QStringLiteral("Ada"), std::nullopt,
            QString(3000, u'v') + QStringLiteral("\nsecond line")}};
    auto *grid = new NativeGrid(m_delegate->window());
    grid->setResult(result);
    grid->resize(600, 200);
    grid->show();
    QApplication::setActiveWindow(m_delegate->window());
    QVERIFY(QTest::qWaitForWindowActive(m_delegate->window()));
    // The click both chooses the cell and moves the focus to the table inside the grid, which the
    // Edit entry needs in order to find its target.
    UserInput::clickCell(grid, 1, column);
    QTRY_COMPARE(QApplication::focusWidget(), grid->table());
    // Overwrites what the previous data row copied. Without it, "Ada" left over from the Ctrl+C
    // row would let the menu row pass even if its copy did nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    if (byKey)
        QTest::keyClick(grid->table(), Qt::Key_C, Qt::ControlModifier);
    else
        action("Edit", "Copy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    delete grid;
}

void AppMenusTest::shortcutFiresTheMenuItem()
{
    ServerSession *session = activeSession("Keys");
    QMainWindow *window = m_delegate->window();
    // Qt matches a window's shortcuts only while that window is active, so without this the keys
    // below would reach the window and trigger nothing.
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(session->tabs().size(), size_t(2));
    QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(session->mode(), WorkspaceMode::Builder);
}

void AppMenusTest::runQueryReachesTheActiveSession()
{
    ServerSession *session = activeSession("Runner");
    QueryTab empty = session->tabs().front();
    // Not blank, but only spaces and a comment: a check for an empty string alone would let it
    // through.
    empty.sql = QStringLiteral("  -- nothing to run\n");
    // Tabs are copied out, changed and written back by index; the copy keeps the other fields of
    // the tab as they were.
    session->setTab(0, empty);
    action("Query", "Run Query")->trigger();
    // The fallback "none" makes a missing error show up as readable text in the failure message.
    // The session is disconnected here too, so this message also shows that the statement is
    // checked before the connection.
    QCOMPARE(session->error().value_or("none"), QStringLiteral("Enter a SQL statement first."));
    QueryTab tab = session->tabs().front();
    tab.sql = QStringLiteral("SELECT 1");
    session->setTab(0, tab);
    action("Query", "Run Query")->trigger();
    // With something to run, the next check answers instead, and its message replaces the earlier
    // one.
    QCOMPARE(session->error().value_or("none"), QStringLiteral("Connect to this server first."));
}

void AppMenusTest::runQueryWhileBusyIsRefused()
{
    // A port that takes the connection and never greets: the session stays busy connecting.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(silent >= 0);
    // The zeroed port lets the kernel pick a free one, which getsockname() reads back after the
    // bind.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(silent, reinterpret_cast<sockaddr *>(&address), length) == 0);
    // The kernel completes the handshake for a listening socket without accept(), so the client
    // gets connected and then waits for a first packet.
    QVERIFY(::listen(silent, 1) == 0);
    QVERIFY(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    AppStore *store = m_delegate->store();
    const ConnectionProfile profile = RootFixture::profile(
        QStringLiteral("Busy"), QStringLiteral("127.0.0.1"), ntohs(address.sin_port));
    ServerSession *session = store->session(profile);
    store->setSelected(profile.id);
    QueryTab tab = session->tabs().front();
    // A real statement, so that the refusal below can come only from the busy state and not from
    // the check for an empty statement.
    tab.sql = QStringLiteral("SELECT 1");
    session->setTab(0, tab);
    session->connect();
    // The session has to be busy as soon as connect() returns, with no event loop turn in between.
    QVERIFY(session->busy());

    QMainWindow *window = m_delegate->window();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(session->error().value_or("none"),
        QStringLiteral("Wait for this connection's current operation to finish, then try again."));
    // Closing the port ends the attempt.
    ::close(silent);
    // Waits for the attempt to end so that cleanup() does not tear down a session still at work.
    // The limit is generous because it only matters on failure.
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
}

void AppMenusTest::fileItemsAskTheActiveSession()
{
    // Selecting the session is enough; both entries are expected to work without a connection.
    activeSession("Files");
    QStringList asked;
    m_questions->open = [&](const UserQuestions::OpenRequest &) {
        asked.append("open");
        return std::optional<QString>();
    };
    m_questions->save = [&](const UserQuestions::SaveRequest &request) {
        // Recording the suggested name ties the request to the active tab: the title "Query 1"
        // becomes "Query 1.sql".
        asked.append("save " + request.suggestedName);
        return std::optional<QString>();
    };
    action("File", "Open SQL Script…")->trigger();
    action("File", "Save Query…")->trigger();
    QCOMPARE(asked, (QStringList {"open", "save Query 1.sql"}));
}

void AppMenusTest::queryBuilderSetsOnlyTheMode()
{
    ServerSession *session = activeSession("Builder");
    // Copies of the state before the trigger, so that the comparisons below show the mode as the
    // one thing that changed.
    const auto tabs = session->tabs();
    const auto status = session->status();
    const QString builderDatabase = session->builder().database;
    action("Query", "Query Builder")->trigger();
    QCOMPARE(session->mode(), WorkspaceMode::Builder);
    QCOMPARE(session->tabs(), tabs);
    QCOMPARE(session->status(), status);
    QCOMPARE(session->builder().database, builderDatabase);
    QCOMPARE(session->database(), QString());
    QCOMPARE(session->error(), std::nullopt);
    QVERIFY(!session->busy());
}

void AppMenusTest::quitDecision_data()
{
    // busy and dirty are numbers of sessions to set up, answers are handed out in order, and
    // questions are the titles expected to have been asked.
    QTest::addColumn<int>("busy");
    QTest::addColumn<int>("dirty");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("quits");
    const QString running = "Quit while a query is running?";
    const QString unsaved = "Quit with unsaved query tabs?";
    QTest::addRow("nothing to ask") << 0 << 0 << QList<bool>() << QStringList() << true;
    QTest::addRow("busy and unsaved: both, running first")
        << 1 << 1 << QList<bool> {true, true} << QStringList {running, unsaved} << true;
    // Only one answer is supplied although an unsaved tab exists too: after a refusal the second
    // title must not appear.
    QTest::addRow("declining the first asks no more")
        << 1 << 1 << QList<bool> {false} << QStringList {running} << false;
    // Asking per session would show up twice over: a second title would be recorded, and with the
    // answers used up it would be declined, turning the result to false.
    QTest::addRow("two busy sessions ask once")
        << 2 << 0 << QList<bool> {true} << QStringList {running} << true;
    QTest::addRow("two unsaved tabs ask once")
        << 0 << 2 << QList<bool> {true} << QStringList {unsaved} << true;
    QTest::addRow("declining unsaved tabs cancels")
        << 0 << 1 << QList<bool> {false} << QStringList {unsaved} << false;
}

void AppMenusTest::quitDecision()
{
    QFETCH(int, busy);
    QFETCH(int, dirty);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, questions);
    QFETCH(bool, quits);

    AppStore *store = m_delegate->store();
    RootFixture::SilentServer silent;
    for (int index = 0; index < busy; ++index) {
        ServerSession *session = store->session(
            RootFixture::profile("Busy " + QString::number(index), "127.0.0.1", silent.port()));
        session->connect();
        // A session that was not busy would leave the running question out, so the setup is
        // checked before the decision.
        QVERIFY(session->busy());
    }
    for (int index = 0; index < dirty; ++index) {
        // Each in a session of its own; a later one behind a clean tab.
        ServerSession *session = store->session(
            RootFixture::profile("Edited " + QString::number(index), "127.0.0.1", 1));
        // With two sessions, the second gets the tabs clean, edited, and index 1 is marked. A
        // check that looked just at each session's first tab would miss it.
        if (index > 0)
            session->newTab("SELECT 2");
        QueryTab tab = session->tabs().back();
        tab.dirty = true;
        session->setTab(qsizetype(session->tabs().size()) - 1, tab);
    }
    // Installed after the setup, so the recorded titles come from the quit decision alone.
    RootFixture::Confirmations confirmations(
        *m_questions, std::deque<bool>(answers.begin(), answers.end()));
    // Asks for the decision directly, without the quit that would follow it, so the sessions can
    // still be examined afterwards.
    QCOMPARE(m_delegate->applicationShouldTerminate(), quits);
    QCOMPARE(confirmations.titles, questions);
    // The running question comes first and the unsaved one last. When a single question was asked,
    // both positions are the same entry and its title decides which block applies.
    if (!questions.isEmpty() && questions.first().startsWith("Quit while")) {
        QCOMPARE(confirmations.details.first(),
            QStringLiteral("Closing the app closes its sessions. A statement already sent to "
                           "MySQL may continue on the server."));
        QCOMPARE(confirmations.buttons.first(), QStringLiteral("Quit"));
    }
    if (!questions.isEmpty() && questions.last().startsWith("Quit with")) {
        QCOMPARE(confirmations.details.last(),
            QStringLiteral("Save query files before quitting if you want to keep these edits."));
        QCOMPARE(confirmations.buttons.last(), QStringLiteral("Quit without saving"));
    }
    // The sessions keep their state either way.
    for (const auto &[id, session] : store->sessions())
        QCOMPARE(session->busy(), session->profile().name.startsWith("Busy"));
    // Resets the waiting connections so that the busy sessions can finish before the delegate is
    // taken down.
    silent.close();
    for (const auto &[id, session] : store->sessions())
        QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
}

void AppMenusTest::quitDeclinedKeepsRunning()
{
    ServerSession *session = activeSession("Unsaved");
    QueryTab tab = session->tabs().front();
    tab.dirty = true;
    session->setTab(0, tab);
    RootFixture::Confirmations confirmations(*m_questions, {false});
    bool ended = false;
    connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { ended = true; });
    action("Velmorant", "Quit Velmorant")->trigger();
    QCOMPARE(confirmations.titles, QStringList {"Quit with unsaved query tabs?"});
    // Gives a quit that was merely posted the chance to take effect before the checks.
    QCoreApplication::processEvents();
    QVERIFY(!ended);
    QVERIFY(m_delegate->window()->isVisible());
    QVERIFY(session->tabs().front().dirty);
}

void AppMenusTest::quittingDoesNotWaitForARunningStatement()
{
    RootFixture::SilentServer silent;
    // The session outlives the delegate for a while and then deletes itself from view; the
    // QPointer turns null at that moment, where a plain pointer would dangle.
    QPointer<ServerSession> session
        = m_delegate->store()->session(RootFixture::profile("Hanging", "127.0.0.1", silent.port()));
    session->connect();
    QVERIFY(session->busy());
    QElapsedTimer timer;
    timer.start();
    // Ends the delegate while the connect still hangs. The silent server stays open across the
    // measurement, since closing it first would release the connect and hide a wait.
    m_delegate.reset();
    // The connect waits for a greeting that never comes; ending the delegate does not.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    silent.close();
    // The session goes once its work has ended.
    QTRY_VERIFY_WITH_TIMEOUT(session.isNull(), 20000);
}

void AppMenusTest::closingTheWindowAsksAboutUnsavedTabs()
{
    ServerSession *session = activeSession("Closing");
    QueryTab tab = session->tabs().front();
    tab.dirty = true;
    session->setTab(0, tab);
    {
        // The block limits the handler's life. The destructor clears the handler, so a first
        // object still alive when the second is installed would later remove the second one's.
        RootFixture::Confirmations confirmations(*m_questions, {false});
        // close() returns false when the window refuses the close event, which is how a declined
        // question becomes visible here.
        QVERIFY(!m_delegate->window()->close());
        QCOMPARE(confirmations.titles, QStringList {"Quit with unsaved query tabs?"});
        QVERIFY(m_delegate->window()->isVisible());
    }
    {
        RootFixture::Confirmations confirmations(*m_questions, {true});
        // The refusal left the tab unsaved, so the same question is asked again and this time
        // accepted.
        QVERIFY(m_delegate->window()->close());
        QCOMPARE(confirmations.titles, QStringList {"Quit with unsaved query tabs?"});
        QVERIFY(!m_delegate->window()->isVisible());
    }
    // The window is kept after closing.
    QVERIFY(m_delegate->window());
}

void AppMenusTest::aboutPanelNamesTheApplication()
{
    action("Velmorant", "About Velmorant")->trigger();
    QMessageBox *panel = m_delegate->aboutPanel();
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->windowModality(), Qt::NonModal);
    QCOMPARE(panel->text(), QStringLiteral("Velmorant"));
    QVERIFY(panel->informativeText().startsWith(QStringLiteral("Version 1.0\n")));
    // The version line contributes one line break; three or more in total mean at least three
    // further breaks' worth of text is not required, but at least two after it.
    QVERIFY(panel->informativeText().count(u'\n') >= 3);
    // A second request shows the same panel.
    action("Velmorant", "About Velmorant")->trigger();
    QCOMPARE(m_delegate->aboutPanel(), panel);
    panel->close();
}

void AppMenusTest::fullScreenToggles()
{
    QMainWindow *window = m_delegate->window();
    QVERIFY(!window->isFullScreen());
    action("View", "Toggle Full Screen")->trigger();
    // The window system applies a state change in its own time, so each change is waited for
    // before the next request.
    QTRY_VERIFY(window->isFullScreen());
    action("View", "Toggle Full Screen")->trigger();
    QTRY_VERIFY(!window->isFullScreen());

    // The platform's own key does it, or F11 where the platform has none (X11, KDE); Meta+Ctrl+F
    // belongs to the desktop here.
    const QKeySequence key = action("View", "Toggle Full Screen")->shortcut();
    // An empty sequence would make the key presses below meaningless, so this is ruled out first.
    QVERIFY(!key.isEmpty());
    QCOMPARE(key, fullScreenKey());
    QVERIFY(key != QKeySequence(Qt::META | Qt::CTRL | Qt::Key_F));
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keySequence(window, key);
    QTRY_VERIFY(window->isFullScreen());
    QTest::keySequence(window, key);
    QTRY_VERIFY(!window->isFullScreen());

    // Hiding is expected to minimize the window, not to make it invisible, so that the user can
    // bring it back.
    action("Velmorant", "Hide Velmorant")->trigger();
    QTRY_VERIFY(window->isMinimized());
}

void AppMenusTest::windowIsSetUp()
{
    QMainWindow *window = m_delegate->window();
    // 1080 by 680 where the screen holds it (windowFitsTheScreen checks the rest).
    const QRect visible = window->screen()->availableGeometry();
    // The limits leave 120 units beyond 1080 by 680 in each direction, for the frame and desktop
    // panels.
    if (visible.width() >= 1200 && visible.height() >= 800)
        QCOMPARE(window->minimumSize(), QSize(1080, 680));
    // The root view is the content: beneath a 24-point band for the transparent title bar on
    // macOS, at the top edge under the system's title bar and the menu bar elsewhere.
    RootView *root = m_delegate->rootView();
    QVERIFY(root);
    QVERIFY(window->centralWidget()->isAncestorOf(root));
#ifdef Q_OS_MACOS
    const int band = 24;
#else
    const int band = 0;
#endif
    QCOMPARE(root->mapTo(window->centralWidget(), QPoint(0, 0)), QPoint(0, band));
    QCOMPARE(root->font().pixelSize(), 15);
    // Right below the menu bar the root view's own background shows.
    const QImage picture = window->grab().toImage();
    // 20 in from the right edge and 2 down: inside the 24-point band where there is one, and
    // already on the root view where there is none. The expected colour follows the same
    // distinction.
    const QPoint top = window->centralWidget()->mapTo(window, QPoint(root->width() - 20, 2));
    const QColor expectedTop
        = band ? window->palette().color(QPalette::Window) : Palette::background();
    // The picture is in device pixels while the point is in logical ones, so at a ratio of 1.5 the
    // point (1060, 2) is read at (1590, 3). Comparing rgb() leaves transparency out.
    QCOMPARE(picture.pixelColor(top * picture.devicePixelRatio()).rgb(), expectedTop.rgb());
    const QPoint inside = root->mapTo(window, QPoint(root->width() - 20, 10));
    QCOMPARE(
        picture.pixelColor(inside * picture.devicePixelRatio()).rgb(), Palette::background().rgb());
    const QSizeF expected
        = AppDelegate::contentSize(QRectF(QGuiApplication::primaryScreen()->availableGeometry()));
    // The wanted size gives way to the minimum: if the computed width is below the minimum width,
    // the window has the minimum.
    QCOMPARE(window->width(), std::max(window->minimumWidth(), qRound(expected.width())));
    QCOMPARE(window->height(), std::max(window->minimumHeight(), qRound(expected.height())));
}

void AppMenusTest::windowFitsTheScreen()
{
    // On a screen too small for 1080 by 680 (the offscreen one is 800 wide; the X server run
    // has 1600 by 1000 at 150 %), the least size still lets the whole window, frame, menu bar
    // and status bar, show on the screen.
    QMainWindow *window = m_delegate->window();
    const QRect visible = window->screen()->availableGeometry();
    // The 40 allows for a frame around the window. A screen 800 wide passes, as 800 is less than
    // 1120.
    QVERIFY2(visible.width() < 1080 + 40 || visible.height() < 680 + 40,
        "the screen holds 1080 by 680: nothing to check");
    QTRY_VERIFY(window->isVisible());
    // The difference is the sum of both sides of the frame, and it is known only once the window
    // is shown, hence the wait before it.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    QVERIFY(window->minimumWidth() + frame.width() <= visible.width());
    QVERIFY(window->minimumHeight() + frame.height() <= visible.height());
    // No smaller than it must be.
    QVERIFY(window->minimumWidth() == 1080
        || window->minimumWidth() + frame.width() >= visible.width() - 1);
    // Together with the upper bound above this pins the value. On a screen 600 high with no frame,
    // the minimum has to be 599 or 600; the one unit of slack allows for rounding.
    QVERIFY(window->minimumHeight() == 680
        || window->minimumHeight() + frame.height() >= visible.height() - 1);
    // Retried because the window system may still be moving the window; the message carries the
    // last frame seen as x,y and size.
    QTRY_VERIFY2(visible.contains(window->frameGeometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(window->frameGeometry().x())
                       .arg(window->frameGeometry().y())
                       .arg(window->frameGeometry().width())
                       .arg(window->frameGeometry().height())));
    QWidget *content = window->centralWidget();
    QVERIFY(visible.contains(window->menuBar()->mapToGlobal(QPoint(0, 0))));
    // bottomRight() of a QRect is the last point inside it, so a window that ends exactly at the
    // screen's edge still passes.
    QVERIFY(visible.contains(content->mapToGlobal(content->rect().bottomRight())));
}

void AppMenusTest::guideOpensTheBundledDocument()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    action("Help", "Velmorant Guide")->trigger();
    // Unregistered before the checks, because a failed check returns at once and would leave a
    // handler pointing at a recorder that no longer exists.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(recorder.opened.size(), 1);
    const QUrl url = recorder.opened.first();
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.fileName(), QStringLiteral("Guide.md"));
    // The guide is compiled into the program, where other applications cannot read it, so the URL
    // must name a real file on disk with the same bytes.
    QFile opened(url.toLocalFile());
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QFile bundled(":/velmorant/Guide.md");
    QVERIFY(bundled.open(QIODevice::ReadOnly));
    const QByteArray text = bundled.readAll();
    // Makes sure the comparison below is about the guide's text and not two empty files.
    QVERIFY(text.startsWith("# Velmorant Guide"));
    QCOMPARE(opened.readAll(), text);
}

void AppMenusTest::missingGuideDoesNothing()
{
    // Replaces the path on this test's delegate only; the next test starts with a new one.
    m_delegate->setGuideResource(":/velmorant/NoSuchGuide.md");
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    action("Help", "Velmorant Guide")->trigger();
    QDesktopServices::unsetUrlHandler("file");
    // A guide that cannot be read has to be passed over quietly: no URL, no dialog and no error in
    // the store.
    QVERIFY(recorder.opened.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!m_delegate->store()->error());
}

// Supplies main() with an application object and runs the slots. The include after it brings in
// the meta-object code for the Q_OBJECT classes defined in this source, so it has to follow them.
QTEST_MAIN(AppMenusTest)
#include "tst_app_menus.moc"
