// Session behaviour that needs no server: initial state, tabs, the checks before a run and the
// refusals of a disconnected session.
#include "core/AppError.h"
#include "session/ServerSession.h"
#include "session/WorkspaceMode.h"
#include "tests/session/SessionEngineAccess.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/session/SessionTestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace Velmorant;
using namespace Velmorant::SessionTest;
using Velmorant::TestSupport::runQueuedSteps;

namespace {

// Builds a fresh profile on each call, so a case may change its copy freely. The database name
// "shop" is what initialState expects from session->database(), although nothing was selected on a
// server. The readOnly argument serves the one case that checks the read-only refusal.
ConnectionProfile offlineProfile(bool readOnly = false)
{
    ConnectionProfile profile;
    profile.name = QStringLiteral("offline");
    profile.host = QStringLiteral("127.0.0.1");
    // Nothing in this file may reach a server; port 1 refuses if something tried.
    profile.port = 1;
    profile.user = QStringLiteral("nobody");
    profile.database = QStringLiteral("shop");
    profile.readOnly = readOnly;
    return profile;
}

} // namespace

// A data-driven case gets its own init and cleanup for each row, so the counts in the confirm
// recorder start anew there too. The sessions are locals of the cases, and the recorder is the
// only object shared between a case and its session.
class SessionLocalTest : public QObject {
    Q_OBJECT

private slots:
    // Without a new recorder here, the questions counted in one case would add up in the next, and
    // checks such as asked == 0 would depend on the order of the cases.
    void init() { m_confirm = std::make_shared<ConfirmRecorder>(); }
    void cleanup() { m_confirm.reset(); }

    void workspaceModeTitles_data();
    void workspaceModeTitles();
    void workspaceModeFromTitleIsExact();

    void initialState();
    void queueLabelIsUpperCaseId();
    void performWhileDisconnected();
    void passwordFailureStopsConnect();
    void disconnectKeepsTabsAndResults();
    void computedStateFallbacks();
    void databaseNamesKeepTheServersOrder();

    void newTabNumbersAndActivates();
    void closeActiveMiddleTabActivatesFirst();
    void closeLastTabDoesNothing();
    void closeDirtyTabAsks();

    void runChecksBeforeServer_data();
    void runChecksBeforeServer();
    void readOnlyRefusesWholeScriptWithoutAsking();
    void catalogueCallsWithoutTable();
    void paneSwitchesBeforePerformRefuses();
    void setterSignalsFollowTheStore();

private:
    // Passed to services(), so a question of the session lands here. A case sets answer before the
    // call and reads asked and the last texts after it.
    std::shared_ptr<ConfirmRecorder> m_confirm;
};

void SessionLocalTest::workspaceModeTitles_data()
{
    // The index is the title's place in the list below and is also used as the place in
    // WorkspaceModes::allCases, so the order of the list is checked as well: "SQL editor" stands
    // at 4 and has to be the title of allCases[4].
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    const QStringList titles = {"Data", "Structure", "Indexes", "Relations", "SQL editor",
        "Query builder", "Server", "Users", "History"};
    // The title goes through "%s" because addRow takes a printf-style format as its first
    // argument.
    for (int index = 0; index < titles.size(); ++index)
        QTest::addRow("%s", qPrintable(titles[index])) << index << titles[index];
}

// Checks both directions for one mode: the mode at the index gives the title, and the title gives
// that same mode back. A mode inserted into allCases needs its title at the same place in the data
// list, or the rows after it fail.
void SessionLocalTest::workspaceModeTitles()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    const WorkspaceMode mode = WorkspaceModes::allCases[size_t(index)];
    QCOMPARE(WorkspaceModes::rawValue(mode), title);
    QCOMPARE(WorkspaceModes::fromRawValue(title), std::optional<WorkspaceMode>(mode));
}

void SessionLocalTest::workspaceModeFromTitleIsExact()
{
    QCOMPARE(WorkspaceModes::fromRawValue(QStringLiteral("SQL editor")),
        std::optional<WorkspaceMode>(WorkspaceMode::Query));
    // One wrong letter case, one trailing space and a null string: none of them is folded, trimmed
    // or replaced by a default mode, the answer is an empty optional.
    QCOMPARE(WorkspaceModes::fromRawValue(QStringLiteral("sql editor")), std::nullopt);
    QCOMPARE(WorkspaceModes::fromRawValue(QStringLiteral("SQL editor ")), std::nullopt);
    QCOMPARE(WorkspaceModes::fromRawValue(QString()), std::nullopt);
}

void SessionLocalTest::initialState()
{
    const ConnectionProfile profile = offlineProfile();
    auto session = ServerSession::create(profile, services(m_confirm));
    QCOMPARE(session->id(), profile.id);
    QCOMPARE(session->profile(), profile);
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    QCOMPARE(session->mode(), WorkspaceMode::Query);
    QCOMPARE(session->connected(), false);
    QCOMPARE(session->busy(), false);
    QCOMPARE(session->database(), QStringLiteral("shop"));
    QCOMPARE(session->selectedTable(), QString());
    QCOMPARE(session->pageSize(), 200);
    QCOMPARE(session->page(), 0);
    QCOMPARE(session->selectedRow(), -1);
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(session->connectionID(), 0u);
    QVERIFY(session->databases().isEmpty());
    QVERIFY(session->tables().isEmpty());
    QCOMPARE(session->builder().limit, 500);
    QVERIFY(session->builder().table.isEmpty());

    // A new session already owns one tab, and that tab is the active one, so front() is valid here
    // without a check.
    QCOMPARE(session->tabs().size(), size_t(1));
    const QueryTab &tab = session->tabs().front();
    QCOMPARE(tab.title, QStringLiteral("Query 1"));
    QCOMPARE(tab.sql,
        QStringLiteral("-- Choose a database from the sidebar, then run a query.\n"
                       "SELECT VERSION() AS server_version;"));
    QCOMPARE(tab.sql.toUtf8().size(), 92);
    QVERIFY(!tab.result);
    QVERIFY(tab.results.empty());
    QCOMPARE(tab.resultIndex, 0);
    QVERIFY(!tab.dirty);
    QCOMPARE(session->activeTab(), tab.id);
    QCOMPARE(session->tabIndex(), 0);
}

void SessionLocalTest::queueLabelIsUpperCaseId()
{
    ConnectionProfile profile = offlineProfile();
    // A fixed id lets the expected label be written out. It has to be set before create, which
    // takes the profile. The label drops the braces and turns the letters to upper case.
    profile.id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}"));
    auto session = ServerSession::create(profile, services(m_confirm));
    QCOMPARE(
        session->queueLabel(), QStringLiteral("Velmorant.0A1B2C3D-4E5F-6789-ABCD-EF0123456789"));
}

// The refusal has to come from perform itself: it sets the error, while neither callback runs and
// busy is not touched even for a moment, which the spy's count of 0 shows. The callbacks hold
// references to locals, so the case settles the session before it ends.
void SessionLocalTest::performWhileDisconnected()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    bool taskRan = false;
    bool doneRan = false;
    QSignalSpy busy(session.get(), &ServerSession::busyChanged);
    SessionEngineAccess::perform(
        *session, QStringLiteral("Working…"),
        [&](MySQLConnection &) {
            taskRan = true;
            return 1;
        },
        [&](int) { doneRan = true; });
    // Lets queued deliveries run before the checks, so that a late change of the state would be
    // seen here.
    QVERIFY(runQueuedSteps());
    QCOMPARE(
        session->error(), std::optional<QString>(QStringLiteral("Connect to this server first.")));
    QCOMPARE(session->busy(), false);
    QCOMPARE(busy.count(), 0);
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    // A connect runs on the worker after anything queued there before it, and reports after
    // whatever that reported.
    session->connect();
    // The connect to the closed port fails, yet it serves as a barrier: had the task been queued,
    // it would have run before the connect and taskRan would now be true.
    QVERIFY(settle(*session));
    QVERIFY(!session->connected());
    QVERIFY(!taskRan);
    QVERIFY(!doneRan);
}

// The checks follow connect directly, with no wait between, so the password has to be read inside
// the call and before anything is marked busy. The thrown text becomes the error unchanged, and
// the status has its own wording.
void SessionLocalTest::passwordFailureStopsConnect()
{
    auto session
        = ServerSession::create(offlineProfile(), services(m_confirm, [](const QUuid &) -> QString {
              throw AppError(QStringLiteral("Secret store locked (2)"));
          }));
    QSignalSpy busy(session.get(), &ServerSession::busyChanged);
    session->connect();
    QCOMPARE(session->error(), std::optional<QString>(QStringLiteral("Secret store locked (2)")));
    QCOMPARE(session->status(), QStringLiteral("Password access failed"));
    QCOMPARE(session->busy(), false);
    QCOMPARE(busy.count(), 0);
    // A connect that went on without a password would report later and replace the status, so the
    // status is checked once more after the queued steps.
    QVERIFY(runQueuedSteps());
    QCOMPARE(session->status(), QStringLiteral("Password access failed"));
}

// Disconnecting empties the lists that came from a server but keeps what the user has in hand:
// both tabs, the shown metadata and an error set earlier. The call is made on a session that was
// not connected, so it also shows that this is allowed.
void SessionLocalTest::disconnectKeepsTabsAndResults()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    session->newTab(QStringLiteral("SELECT 2"));
    QueryResult shown;
    shown.message = QStringLiteral("1 rows");
    session->setMetadata(shown);
    session->setError(QStringLiteral("earlier failure"));
    session->disconnect();
    QCOMPARE(session->connected(), false);
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    QVERIFY(session->databases().isEmpty());
    QVERIFY(session->tables().isEmpty());
    QCOMPARE(session->tabs().size(), size_t(2));
    QCOMPARE(session->metadata(), shown);
    QCOMPARE(session->error(), std::optional<QString>(QStringLiteral("earlier failure")));
}

void SessionLocalTest::computedStateFallbacks()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    // A random id belongs to no tab. The index then falls back to 0 instead of -1, which keeps
    // tabs()[tabIndex()] a valid access.
    session->setActiveTab(QUuid::createUuid());
    QCOMPARE(session->tabIndex(), 0);

    // In the editor a tab without a result shows the empty result.
    QCOMPARE(session->currentResult().fields.size(), size_t(0));
    QCOMPARE(session->currentResult().rows.size(), size_t(0));

    QueryResult listing;
    listing.message = QStringLiteral("listing");
    session->setMetadata(listing);
    // These four panes share the metadata result. The message "listing" tells it apart from the
    // empty result shown in the editor above, so a pane that fell back to another source would
    // fail.
    for (WorkspaceMode mode : {WorkspaceMode::Builder, WorkspaceMode::History,
             WorkspaceMode::Structure, WorkspaceMode::Server}) {
        session->setMode(mode);
        QCOMPARE(session->currentResult(), listing);
    }
    session->setMode(WorkspaceMode::Data);
    QCOMPARE(session->currentResult(), session->tableResult());

    // No tables loaded for the current database: no table info.
    QCOMPARE(session->tableInfo(), std::nullopt);
}

// The number in a default title is the count of tabs including the new one, not a running number.
// Opening a tab also makes it active and switches the pane from Data to the editor.
void SessionLocalTest::newTabNumbersAndActivates()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    session->setMode(WorkspaceMode::Data);
    session->newTab();
    QCOMPARE(session->tabs().size(), size_t(2));
    // A reference into the session's own list of tabs. It is last used before the next newTab,
    // which may move the elements.
    const QueryTab &added = session->tabs().back();
    QCOMPARE(added.title, QStringLiteral("Query 2"));
    QCOMPARE(added.sql, QString());
    QCOMPARE(session->activeTab(), added.id);
    QCOMPARE(session->tabIndex(), 1);
    QCOMPARE(session->mode(), WorkspaceMode::Query);

    session->newTab(QStringLiteral("SELECT 1"), QStringLiteral("mine"));
    QCOMPARE(session->tabs().back().title, QStringLiteral("mine"));
    QCOMPARE(session->tabs().back().sql, QStringLiteral("SELECT 1"));

    // Closing the second tab activates the first; the next title counts the tabs again.
    session->closeTab(session->tabs()[1].id);
    QCOMPARE(session->tabs().size(), size_t(2));
    // "mine" was opened last and is still active, so this closes it and leaves one tab. The next
    // default title is then 1 + 1, "Query 2" again, although a tab of that name existed before.
    session->closeTab(session->activeTab());
    QCOMPARE(session->activeTab(), session->tabs().front().id);
    session->newTab();
    QCOMPARE(session->tabs().back().title, QStringLiteral("Query 2"));
    // A tab opened with text handed to newTab does not count as changed, so closing it raised no
    // question.
    QCOMPARE(m_confirm->asked, 0);
}

void SessionLocalTest::closeActiveMiddleTabActivatesFirst()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    session->newTab();
    session->newTab();
    // The ids are copied out first, because closing a tab shifts the places of the ones behind it.
    const QUuid first = session->tabs()[0].id;
    const QUuid middle = session->tabs()[1].id;
    const QUuid last = session->tabs()[2].id;
    session->setActiveTab(middle);
    // A pane other than the editor shows that closing a tab leaves the mode alone, unlike opening
    // one.
    session->setMode(WorkspaceMode::Server);
    session->closeTab(middle);
    QCOMPARE(session->tabs().size(), size_t(2));
    QCOMPARE(session->activeTab(), first);
    QCOMPARE(session->mode(), WorkspaceMode::Server);

    // Closing an inactive tab leaves the active one.
    session->setActiveTab(last);
    session->closeTab(first);
    QCOMPARE(session->activeTab(), last);

    // An unknown id removes nothing.
    session->newTab();
    // A second tab was opened just before because a lone tab cannot be closed at all; with one tab
    // this call would prove nothing about unknown ids.
    session->closeTab(QUuid::createUuid());
    QCOMPARE(session->tabs().size(), size_t(2));
}

// The tab is marked as changed on purpose: with asked at 0, the check for the last tab has to come
// before the question about unsaved text.
void SessionLocalTest::closeLastTabDoesNothing()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    QueryTab tab = session->tabs().front();
    tab.dirty = true;
    session->setTab(0, tab);
    session->closeTab(tab.id);
    QCOMPARE(session->tabs().size(), size_t(1));
    QCOMPARE(m_confirm->asked, 0);
}

void SessionLocalTest::closeDirtyTabAsks()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    session->newTab(QStringLiteral("SELECT 1"));
    QueryTab tab = session->tabs().back();
    tab.dirty = true;
    // setTab replaces the whole tab at an index, so the case changes a copy and hands it back. The
    // tab is the second one, since a lone tab would be kept without a question.
    session->setTab(1, tab);

    // Declining keeps the tab, accepting removes it. The count goes on from 1 to 2 because a
    // declined question is not remembered as an answer.
    m_confirm->answer = false;
    session->closeTab(tab.id);
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Close an unsaved query?"));
    QCOMPARE(m_confirm->lastDetail,
        QStringLiteral("Save this query to a SQL file before closing if you want to keep it."));
    QCOMPARE(m_confirm->lastButtonOrSQL, QStringLiteral("Close without saving"));
    QCOMPARE(session->tabs().size(), size_t(2));

    m_confirm->answer = true;
    session->closeTab(tab.id);
    QCOMPARE(m_confirm->asked, 2);
    QCOMPARE(session->tabs().size(), size_t(1));
    QCOMPARE(session->activeTab(), session->tabs().front().id);
}

void SessionLocalTest::runChecksBeforeServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("error");
    QTest::addRow("only whitespace and comments")
        << "  -- nothing here\n/* still nothing */\n\t" << 0 << "Enter a SQL statement first.";
    QTest::addRow("empty text") << "" << 0 << "Enter a SQL statement first.";
    QTest::addRow("unterminated quote")
        << "SELECT 'open" << 0
        << "The SQL contains an unterminated string, identifier, or comment.";
    // Read-only statements need no question; the disconnected session then refuses.
    QTest::addRow("select on a disconnected session")
        << "SELECT 1; SHOW TABLES" << 0 << "Connect to this server first.";
    // The question comes before perform's refusal.
    QTest::addRow("update asks first")
        << "UPDATE t SET a = 1" << 1 << "Connect to this server first.";
}

// Walks the checks of run in their order: text without a statement, text that cannot be split, the
// question for a change, and last the missing connection. The first that fails sets the error;
// status and busy stay as they were. The UPDATE row reaches the last check because the recorder
// agrees unless told otherwise.
void SessionLocalTest::runChecksBeforeServer()
{
    QFETCH(QString, text);
    QFETCH(int, questions);
    QFETCH(QString, error);
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    session->run(text);
    QCOMPARE(session->error(), std::optional<QString>(error));
    QCOMPARE(m_confirm->asked, questions);
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    QCOMPARE(session->busy(), false);
}

// The SELECT in front does not get through on its own: one DELETE refuses the script as a whole.
// The refusal also comes before the question, so the user is not asked about something that cannot
// run.
void SessionLocalTest::readOnlyRefusesWholeScriptWithoutAsking()
{
    auto session = ServerSession::create(offlineProfile(true), services(m_confirm));
    session->run(QStringLiteral("SELECT 1; DELETE FROM t"));
    QCOMPARE(session->error(),
        std::optional<QString>(QStringLiteral("This connection is read-only. SELECT, SHOW, "
                                              "DESCRIBE, and EXPLAIN are allowed.")));
    QCOMPARE(m_confirm->asked, 0);

    // The active tab's text is what runs without an argument.
    QueryTab tab = session->tabs().front();
    tab.sql = QStringLiteral("DROP TABLE t");
    session->setTab(0, tab);
    // Clears the first refusal, so that the error checked below has to come from the second run.
    session->setError(std::nullopt);
    session->run();
    QVERIFY(session->error()->startsWith(QStringLiteral("This connection is read-only.")));
}

// With no table open, these calls are quiet: they set no error and ask nothing, although the
// session is disconnected too. The missing table, name or cell is therefore noticed before the
// connection is.
void SessionLocalTest::catalogueCallsWithoutTable()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    QSignalSpy changed(session.get(), &ServerSession::changed);
    session->browse();
    session->inspect(WorkspaceMode::Structure);
    session->loadBuilderColumns(QString());
    // Out of range in the (empty) shown result.
    session->editCell(0, 0, QStringLiteral("x"));
    session->setMode(WorkspaceMode::Data);
    // setMode has announced a change itself; clearing the spy leaves the count to
    // deleteSelectedRow. The Data mode is set so that the missing selection is what stops the
    // call, not the pane.
    changed.clear();
    session->deleteSelectedRow();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(session->mode(), WorkspaceMode::Data);
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(m_confirm->asked, 0);
}

void SessionLocalTest::paneSwitchesBeforePerformRefuses()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    session->users();
    QCOMPARE(session->mode(), WorkspaceMode::Users);
    QCOMPARE(
        session->error(), std::optional<QString>(QStringLiteral("Connect to this server first.")));
    // Without this the second comparison would also pass on the error left by users().
    session->setError(std::nullopt);
    session->serverInfo();
    QCOMPARE(session->mode(), WorkspaceMode::Server);
    QCOMPARE(
        session->error(), std::optional<QString>(QStringLiteral("Connect to this server first.")));
}

// The slots read the session at the moment of the signal, so "page=3" shows that the value is
// stored before it is announced. The specific signal comes first, the general one after it.
void SessionLocalTest::setterSignalsFollowTheStore()
{
    auto session = ServerSession::create(offlineProfile(), services(m_confirm));
    QStringList seen;
    QObject::connect(session.get(), &ServerSession::pageChanged, session.get(),
        [&] { seen << QStringLiteral("page=%1").arg(session->page()); });
    QObject::connect(session.get(), &ServerSession::changed, session.get(),
        [&] { seen << QStringLiteral("changed"); });
    session->setPage(3);
    // An equal value is announced as well.
    session->setPage(3);
    QCOMPARE(seen, QStringList({"page=3", "changed", "page=3", "changed"}));
}

void SessionLocalTest::databaseNamesKeepTheServersOrder()
{
    QueryResult result;
    // Takes the first cell of each row in the order received, without sorting. Of the five rows,
    // the one with NULL and the one without cells are skipped, "extra" in a second column is
    // ignored, and the empty string is kept as a name, which leaves three.
    result.rows = {Row {QStringLiteral("zeta")}, Row {std::nullopt}, Row {},
        Row {QStringLiteral("alpha"), QStringLiteral("extra")}, Row {QString()}};
    QCOMPARE(ServerSession::databaseNames(result),
        QStringList({QStringLiteral("zeta"), QStringLiteral("alpha"), QString()}));
    QCOMPARE(ServerSession::databaseNames(QueryResult()), QStringList());
}

// The guiless main runs the cases under a QCoreApplication, which gives the queued steps an event
// loop without needing a display.
QTEST_GUILESS_MAIN(SessionLocalTest)
#include "tst_session_local.moc"
