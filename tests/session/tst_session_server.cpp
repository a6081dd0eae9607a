// A session driven through its operations against the test server; the statements it sends are
// read back from the server's general log.
#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/Keychain.h"
#include "core/SQL.h"
#include "session/ServerSession.h"
#include "tests/session/SessionEngineAccess.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/session/SessionTestSupport.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>

// The tls column of lostConnectionDisconnects_data carries this enum, and QtTest stores column
// values by their meta type. The macro has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(Velmorant::TLSMode)

using namespace Velmorant;
using namespace Velmorant::SessionTest;
using Velmorant::TestSupport::runQueuedSteps;

// One admin connection and one scratch database serve the whole run, while each case opens its own
// session. The usual pattern is to note how many statements the log holds for the session, act,
// settle, and compare what sentSince returns. A case that changes a shared table other than items
// has to put it back itself.
class SessionServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void connectListsDatabasesInServerOrder();
    void connectWithDefaultDatabaseLoadsItsTables();
    void connectWithPasswordFromCredentialStore();
    void failedConnectKeepsFormerLists();
    void performWritesStateInOrder();
    void performWhileBusyIsDropped();
    void failingTaskReportsLabel();
    void tablesSortLikeFileNames();
    void chooseDatabaseResetsBuilder();
    void refreshCatalogueFollowsTheServer_data();
    void refreshCatalogueFollowsTheServer();
    void openTableResetsViewAndOrdersFirstPage();
    void browseStatements_data();
    void browseStatements();
    void pagesFollowOneOrder();
    void pagesShowEveryRowOnce_data();
    void pagesShowEveryRowOnce();
    void pagesWithoutAKeyShowEveryRowOnce_data();
    void pagesWithoutAKeyShowEveryRowOnce();
    void pageBeyondRangeIsRefused();
    void statusUsesFullStopUnderGermanLocale();
    void inspectPanes();
    void builderColumnsAskOnce();
    void editCellInDataModeRereadsPage();
    void editCellOfChangedRowIsRefused();
    void editCellInEditorPatchesTab();
    void deleteRemovesExactlyTheSelectedRow();
    void deleteAsksNothingWhenPerformWouldDrop();
    void readOnlyRefusalSendsNothing();
    void fileWritesOnTheServerHostAreChanges_data();
    void fileWritesOnTheServerHostAreChanges();
    void reviewQuestionAndSnapshots();
    void failingSecondStatementStopsRun();
    void statementsThatMoveTheConnectionMoveTheSession_data();
    void statementsThatMoveTheConnectionMoveTheSession();
    void successfulRunFillsTabAndHistory();
    void secretsStayOutOfHistory_data();
    void secretsStayOutOfHistory();
    void closedTabDropsResults();
    void usersListsAccounts();
    void showCreateOpensDefinition();
    void lostConnectionDisconnects_data();
    void lostConnectionDisconnects();
    void failureOnALiveConnectionKeepsItConnected();
    void reconnectTellsWhatWentAway_data();
    void reconnectTellsWhatWentAway();
    void statementOverThePacketDisconnects();

private:
    std::shared_ptr<ServerSession> open(const QString &database = QString(), bool readOnly = false);
    QStringList sentSince(ServerSession &session, qsizetype from);
    QStringList sentBeforeMarker(ServerSession &session, qsizetype from);

    // The scratch database works through this connection, so the admin is declared first and
    // outlives it.
    std::unique_ptr<Admin> m_admin;
    std::unique_ptr<ScratchDatabase> m_db;
    // The services of the sessions a test makes.
    SessionServices testServices() const { return services(m_confirm, m_passwords.loader()); }

    // Made anew for each case and row; tests set its answer, or a step to run while the question
    // is open, before they act.
    std::shared_ptr<ConfirmRecorder> m_confirm;
    // Hands out the loader that sessions ask for a password. A test can change the answer after a
    // session exists, which is how failedConnectKeepsFormerLists makes a second connect fail.
    Passwords m_passwords;
    // Filled by sessions from open(), the one place that installs the callback; a session made
    // directly with create or connectedSession leaves no entries here.
    std::vector<QueryLog> m_history;
};

// Returns a session that is already connected, with the tables of a given default database loaded.
// Cases that watch the signals of the connect itself, or need a profile set up differently, build
// the session on their own.
std::shared_ptr<ServerSession> SessionServerTest::open(const QString &database, bool readOnly)
{
    ConnectionProfile profile = rootProfile(database);
    profile.readOnly = readOnly;
    std::shared_ptr<ServerSession> session = connectedSession(profile, testServices());
    // The callback captures this object, which outlives the sessions held as locals of the test
    // functions.
    session->setOnHistory([this](const QueryLog &log) { m_history.push_back(log); });
    return session;
}

// Reads the log by the session's current server thread id, so a count taken before a reconnect
// cannot be used after it: the new connection has another id and its list starts again.
QStringList SessionServerTest::sentSince(ServerSession &session, qsizetype from)
{
    return m_admin->statementsOf(session.connectionID()).mid(from);
}

// What the session sent since `from` before a marker statement run after everything it had
// queued: the one connection runs its work in order, so a refused action that sent anything
// anyway shows here, however late.
QStringList SessionServerTest::sentBeforeMarker(ServerSession &session, qsizetype from)
{
    // A plain SELECT passes a read-only profile and raises no question, so the marker can follow a
    // refusal of either kind without changing the recorder's counts.
    const QString marker = QStringLiteral("SELECT 'marker'");
    // The checking macros of QtTest return without a value and so cannot be used in this function.
    // A failure comes back as a list with a telling entry, which then differs from the expected
    // list and is printed by the caller's comparison.
    if (!runQueuedSteps())
        return {QStringLiteral("<queued steps never ran>")};
    session.run(marker);
    if (!settle(session))
        return {QStringLiteral("<the marker never ended>")};
    const QStringList sent = sentSince(session, from);
    // The marker is matched as a whole statement and cut off with whatever follows it. If a
    // refused action had sent one statement, the list would be that statement alone; if nothing
    // was sent, the list is empty.
    const qsizetype at = sent.indexOf(marker);
    return at < 0 ? sent + QStringList {QStringLiteral("<no marker>")} : sent.mid(0, at);
}

// Builds the fixtures used by the whole run. The tables differ in their keys on purpose: an
// ordinary key, a key in another order than the columns, none, a unique one on a NOT NULL column,
// and a nullable unique one. browseStatements_data spells out the ordering that each of them leads
// to.
void SessionServerTest::initTestCase()
{
    // Comes before the first connection, the admin's included: the set-up of the client library is
    // not thread-safe, and sessions connect on worker threads.
    MySQLConnection::initializeLibrary();
    m_admin = std::make_unique<Admin>();
    // Has to be on before a session connects, since some cases count a session's statements from
    // its very first one.
    m_admin->enableGeneralLog();
    m_db = std::make_unique<ScratchDatabase>(*m_admin);
    const QString db = m_db->name();
    m_admin->run("CREATE TABLE " + m_db->table("items")
        + " (id INT PRIMARY KEY, name VARCHAR(40), payload BLOB, note TEXT)");
    // The key is (a, b) although b is the first column. Code that took the key columns in the
    // order of the table would produce `b`, `a` and fail in browseStatements.
    m_admin->run(
        "CREATE TABLE " + m_db->table("pair") + " (b INT, a INT, v INT, PRIMARY KEY (a, b))");
    m_admin->run("CREATE TABLE " + m_db->table("nokey") + " (v INT)");
    m_admin->run("CREATE TABLE " + m_db->table("unique_key") + " (v INT, u INT NOT NULL UNIQUE)");
    m_admin->run("CREATE TABLE " + m_db->table("blobs") + " (x BLOB, y LONGBLOB)");
    m_admin->run("CREATE TABLE " + m_db->table("loose") + " (v INT, t VARCHAR(5), b VARBINARY(4))");
    m_admin->run("CREATE TABLE " + m_db->table("nullable_unique") + " (u INT NULL UNIQUE, v INT)");
    m_admin->run("CREATE TABLE " + m_db->table("parent") + " (id INT PRIMARY KEY)");
    m_admin->run("CREATE TABLE " + m_db->table("child")
        + " (id INT PRIMARY KEY, parent_id INT, label VARCHAR(10), "
          "FOREIGN KEY (parent_id) REFERENCES parent (id))");
    // Nine tables and this view make ten entries, the number that
    // connectWithDefaultDatabaseLoadsItsTables expects. A fixture added here changes that number.
    m_admin->run(
        "CREATE VIEW " + m_db->table("names") + " AS SELECT id, name FROM " + m_db->table("items"));
    m_admin->run("INSERT INTO " + m_db->table("pair") + " VALUES (1, 2, 3)");
}

// The database goes first because its clean-up still needs the admin connection.
void SessionServerTest::cleanupTestCase()
{
    m_db.reset();
    m_admin.reset();
}

// QtTest runs this before each row of a data-driven case as well, so a row may delete or rename
// items without affecting the next.
void SessionServerTest::init()
{
    m_confirm = std::make_shared<ConfirmRecorder>();
    // Drops a password answer installed by an earlier case, which would otherwise keep later
    // connects from succeeding.
    m_passwords = Passwords();
    m_history.clear();
    // Every case starts from the same 250 rows.
    m_admin->run("DELETE FROM " + m_db->table("items"));
    // The seq_1_to_250 name is served by MariaDB's sequence engine and needs no table of its own.
    // Row 1 becomes (1, 'row1', 'abc', 'odd'), row 2 (2, 'row2', 'abc', NULL); the edit and delete
    // cases count on these values.
    m_admin->run("INSERT INTO " + m_db->table("items")
        + " (id, name, payload, note) SELECT seq, CONCAT('row', seq), 'abc', "
          "IF(seq % 2, 'odd', NULL) FROM "
        + m_db->table("seq_1_to_250"));
}

void SessionServerTest::cleanup()
{
    m_confirm.reset();
}

void SessionServerTest::connectListsDatabasesInServerOrder()
{
    // Built with create instead of open(), so that the slot is attached before the connect and
    // sees its first status.
    auto session = ServerSession::create(rootProfile(), testServices());
    QStringList statuses;
    QObject::connect(session.get(), &ServerSession::statusChanged, session.get(),
        [&] { statuses << session->status(); });
    session->connect();
    // The session is busy as soon as connect returns, before the server has answered; the lines up
    // to settle therefore check the state in between.
    QCOMPARE(session->busy(), true);
    QCOMPARE(session->status(),
        "Connecting to 127.0.0.1:" + QString::number(TestEnvironment::port())
            + QStringLiteral("…"));
    QVERIFY(settle(*session));
    QVERIFY(session->connected());
    QVERIFY(session->version().contains(QStringLiteral("MariaDB")));
    QCOMPARE(session->status(), QStringLiteral("Connected · MySQL ") + session->version());
    QCOMPARE(session->cipher(), QString());
    QVERIFY(session->connectionID() != 0);
    // No default database: no table load follows.
    QCOMPARE(statuses.size(), 2);

    // Other test programs create and drop databases meanwhile: compare the names both lists hold.
    QStringList server;
    // Reads the same list over the admin's connection, as the reference for the order. A database
    // name is not NULL, so the first cell can be read directly.
    for (const Row &row : m_admin->run(QStringLiteral("SHOW DATABASES")).rows)
        server << *row.front();
    QStringList listed = session->databases();
    // Each list loses the names that the other lacks, and the rest has to agree in order too. With
    // a, b, mysql on one side and a, mysql, x on the other, both end as a, mysql.
    listed.removeIf([&](const QString &name) { return !server.contains(name); });
    server.removeIf([&](const QString &name) { return !listed.contains(name); });
    QCOMPARE(listed, server);
    QVERIFY(listed.contains(QStringLiteral("mysql")));
    QVERIFY(session->databases().contains(m_db->name()));
    QCOMPARE(session->error(), std::nullopt);
}

void SessionServerTest::connectWithDefaultDatabaseLoadsItsTables()
{
    auto session = ServerSession::create(rootProfile(m_db->name()), testServices());
    QStringList statuses;
    QObject::connect(session.get(), &ServerSession::statusChanged, session.get(),
        [&] { statuses << session->status(); });
    session->connect();
    QVERIFY(settle(*session));
    QVERIFY(session->connected());
    // The four are the connecting text, the connected text, the loading text and "Ready". The
    // tables are loaded as a separate operation after the connect has reported, which is why the
    // connected text shows up in between.
    QCOMPARE(statuses.size(), 4);
    QVERIFY(statuses[1].startsWith(QStringLiteral("Connected · MySQL ")));
    QCOMPARE(statuses[2], "Loading " + m_db->name() + QStringLiteral("…"));
    QCOMPARE(statuses[3], QStringLiteral("Ready"));
    QVERIFY(session->tables().contains(m_db->name()));
    QCOMPARE(session->tables().value(m_db->name()).size(), size_t(10));
}

// Uses the real credential store end to end: the password is saved under the profile's id, and the
// session finds it through Keychain::load by that id.
void SessionServerTest::connectWithPasswordFromCredentialStore()
{
    const QString user = uniqueName(QStringLiteral("vt_user"));
    // Letters outside ASCII, a quote and a backslash in one password: it has to survive the
    // literal sent by the admin, the store and the login without being changed by quoting or by a
    // character set.
    const QString password = QStringLiteral("pä'ss\\wörd");
    m_admin->run("CREATE USER " + SQL::value(user) + "@'localhost' IDENTIFIED BY "
        + m_admin->literal(password));
    m_admin->run("CREATE USER " + SQL::value(user) + "@'127.0.0.1' IDENTIFIED BY "
        + m_admin->literal(password));
    ConnectionProfile profile = rootProfile();
    profile.user = user;
    Keychain::save(password, profile.id);

    // The credential store's own reading.
    auto session = ServerSession::create(profile, services(m_confirm, &Keychain::load));
    session->connect();
    QVERIFY(settle(*session));
    // The error is copied and the password and both accounts are removed before the checks below,
    // because a failing comparison leaves the function at once and would leave them behind.
    const std::optional<QString> error = session->error();
    Keychain::remove(profile.id);
    m_admin->run("DROP USER " + SQL::value(user) + "@'localhost'");
    m_admin->run("DROP USER " + SQL::value(user) + "@'127.0.0.1'");
    QCOMPARE(error, std::nullopt);
    QVERIFY(session->connected());
    // Asks the server which account holds the session's connection. This goes through the admin,
    // so the answer does not rest on what the session reports about itself.
    const Cell who = m_admin->scalar(
        QStringLiteral("SELECT USER FROM information_schema.PROCESSLIST WHERE ID = %1")
            .arg(session->connectionID()));
    QCOMPARE(who, Cell(user));
}

// A failed connect differs from a lost connection: the lists of databases and tables stay, while
// lostConnectionDisconnects expects them emptied. Both leave the session unable to run work.
void SessionServerTest::failedConnectKeepsFormerLists()
{
    auto session = open(m_db->name());
    const QStringList databases = session->databases();
    QVERIFY(!session->tables().isEmpty());
    // The open session asks the same loader again on its next connect, so changing the answer is
    // enough to have the server reject the login.
    m_passwords.answer([](const QUuid &) { return QStringLiteral("wrong"); });
    session->connect();
    QVERIFY(settle(*session));
    QCOMPARE(session->connected(), false);
    QCOMPARE(session->status(), QStringLiteral("Connection failed"));
    // 1045 is the server's code for a denied login, so the failure came from the server and not
    // from the network or the password loader.
    QVERIFY2(session->error()->startsWith(QStringLiteral("MySQL 1045: ")),
        qPrintable(*session->error()));
    QCOMPARE(session->databases(), databases);
    QVERIFY(!session->tables().isEmpty());
    // The failed connect released the connection: work now fails as disconnected.
    session->run(QStringLiteral("SELECT 1"));
    QCOMPARE(
        session->error(), std::optional<QString>(QStringLiteral("Connect to this server first.")));
}

void SessionServerTest::performWritesStateInOrder()
{
    auto session = open();
    // Gives perform something to clear; the "error=none" entry below then shows a real removal.
    session->setError(QStringLiteral("old"));
    QStringList writes;
    // The slots note the value at the time of each signal, so the list records both the order of
    // the writes and that each was stored before it was announced.
    QObject::connect(session.get(), &ServerSession::busyChanged, session.get(),
        [&] { writes << QStringLiteral("busy=%1").arg(session->busy()); });
    QObject::connect(session.get(), &ServerSession::statusChanged, session.get(),
        [&] { writes << "status=" + session->status(); });
    QObject::connect(session.get(), &ServerSession::errorChanged, session.get(),
        [&] { writes << "error=" + session->error().value_or("none"); });
    int doneValue = 0;
    // The task receives the connection, and what it returns becomes the argument of the second
    // callback: 41 + 1 is computed by the server and arrives as 42 in doneValue.
    SessionEngineAccess::perform(
        *session, QStringLiteral("Counting…"),
        [](MySQLConnection &connection) {
            return connection.query(QStringLiteral("SELECT 41 + 1")).rows.front().front()->toInt();
        },
        [&](int value) {
            writes << QStringLiteral("done");
            doneValue = value;
        });
    // Checked right after the call: these three writes happen inside perform, so the caller sees a
    // busy session with the new label as soon as it returns.
    QCOMPARE(writes, QStringList({"busy=1", "status=Counting…", "error=none"}));
    QVERIFY(settle(*session));
    // The session is free and "Ready" before the done callback runs. That order lets the callback
    // start a further operation, which would be dropped while busy, and lets a status it sets
    // stay.
    QCOMPARE(writes,
        QStringList(
            {"busy=1", "status=Counting…", "error=none", "busy=0", "status=Ready", "done"}));
    QCOMPARE(doneValue, 42);
}

// There is no queue of waiting operations: what is asked for while one runs is forgotten, without
// an error and without a signal. The sleep of half a second keeps the first one running while the
// other calls are made.
void SessionServerTest::performWhileBusyIsDropped()
{
    auto session = open();
    int firstDone = 0;
    int secondDone = 0;
    SessionEngineAccess::perform(
        *session, QStringLiteral("Sleeping…"),
        [](MySQLConnection &connection) { connection.query(QStringLiteral("SELECT SLEEP(0.5)")); },
        [&] { ++firstDone; });
    const QString status = session->status();
    const uint64_t threadId = session->connectionID();
    // Attached after the first perform, whose own announcements would otherwise count; the 0 below
    // then covers the five calls made while busy.
    QSignalSpy changed(session.get(), &ServerSession::changed);
    SessionEngineAccess::perform(
        *session, QStringLiteral("Second…"), [](MySQLConnection &) { return 1; },
        [&](int) { ++secondDone; });
    // Connecting and disconnecting are ignored while busy too.
    session->connect();
    session->disconnect();
    session->chooseDatabase(QStringLiteral("mysql"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(session->status(), status);
    QVERIFY(session->connected());
    QVERIFY(settle(*session));
    QCOMPARE(firstDone, 1);
    QCOMPARE(secondDone, 0);
    // The same thread id means that neither the connect nor the disconnect took effect, even with
    // a delay.
    QCOMPARE(session->connectionID(), threadId);
    QCOMPARE(session->database(), QString());
    // Accepted again once the first ended. It runs after anything queued before it, so what was
    // dropped would have shown by its end.
    SessionEngineAccess::perform(
        *session, QStringLiteral("Third…"), [](MySQLConnection &) { return 1; },
        [&](int) { ++secondDone; });
    QVERIFY(settle(*session));
    QCOMPARE(secondDone, 1);
    QCOMPARE(firstDone, 1);
    QCOMPARE(session->connectionID(), threadId);
    QCOMPARE(session->database(), QString());
}

// The status of a failed operation is its label followed by " failed", and the error carries the
// server's number and text. The done callback does not run, so code placed there can rely on a
// result.
void SessionServerTest::failingTaskReportsLabel()
{
    auto session = open();
    bool doneRan = false;
    SessionEngineAccess::perform(
        *session, QStringLiteral("Loading nowhere…"),
        [](MySQLConnection &connection) {
            return connection.query(QStringLiteral("SELECT * FROM no_such_db.no_such_table"));
        },
        [&](QueryResult) { doneRan = true; });
    QVERIFY(settle(*session));
    QVERIFY(!doneRan);
    QCOMPARE(session->status(), QStringLiteral("Loading nowhere… failed"));
    QVERIFY2(session->error()->startsWith(QStringLiteral("MySQL 1146: ")),
        qPrintable(*session->error()));
    // An error about a missing table comes from a working connection, so it does not end it.
    QVERIFY(session->connected());
}

void SessionServerTest::tablesSortLikeFileNames()
{
    ScratchDatabase sorted(*m_admin, QStringLiteral("vt_sorted"));
    // Created out of order, with one name in upper case. A plain comparison of characters would
    // give T1, t10, t2, t3.
    for (const char *name : {"t10", "t2", "T1"})
        m_admin->run("CREATE TABLE " + sorted.table(QString::fromLatin1(name)) + " (v INT)");
    m_admin->run("CREATE VIEW " + sorted.table("t3") + " AS SELECT 1 AS v");
    auto session = open();
    session->loadTables(sorted.name());
    QCOMPARE(session->status(), "Loading " + sorted.name() + QStringLiteral("…"));
    QVERIFY(settle(*session));
    QCOMPARE(session->status(), QStringLiteral("Ready"));
    const std::vector<TableInfo> list = session->tables().value(sorted.name());
    QStringList names;
    for (const TableInfo &info : list)
        names << info.name + u'/' + info.kind;
    // Numbers inside names compare by value, so t10 comes after t3, and the view stands among the
    // tables by name instead of in a group of its own.
    QCOMPARE(names, QStringList({"T1/BASE TABLE", "t2/BASE TABLE", "t3/VIEW", "t10/BASE TABLE"}));
    // The tables and their kinds come from this one statement, with the name quoted as an
    // identifier.
    QCOMPARE(m_admin->statementsOf(session->connectionID()).last(),
        "SHOW FULL TABLES FROM `" + sorted.name() + u'`');
}

void SessionServerTest::chooseDatabaseResetsBuilder()
{
    auto session = open();
    // A builder left over from another database, with a table and a limit unlike the default,
    // makes the reset visible: afterwards the table is empty, the limit is 500 again, and the new
    // database is filled in.
    BuilderSpec spec;
    spec.table = QStringLiteral("old");
    spec.limit = 7;
    session->setBuilder(spec);
    session->chooseDatabase(m_db->name());
    QCOMPARE(session->status(), QStringLiteral("Selecting database…"));
    QVERIFY(settle(*session));
    QCOMPARE(session->database(), m_db->name());
    QCOMPARE(session->selectedTable(), QString());
    QCOMPARE(session->builder().database, m_db->name());
    QCOMPARE(session->builder().table, QString());
    QCOMPARE(session->builder().limit, 500);
    QVERIFY(session->tables().contains(m_db->name()));
    QCOMPARE(session->tableInfo(), std::nullopt);
}

// The columns say whether the session has a current database, what is dropped behind its back, and
// whether database and open table should still be there after the refresh.
void SessionServerTest::refreshCatalogueFollowsTheServer_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<bool>("databaseKept");
    QTest::addColumn<bool>("tableKept");
    QTest::addRow("no current database: the list alone") << false << "" << false << false;
    QTest::addRow("current database: the list and its tables") << true << "" << true << true;
    QTest::addRow("open table dropped outside: none is open") << true << "table" << true << false;
    QTest::addRow("current database dropped outside: let go")
        << true << "database" << false << false;
}

// Others change the server between the opening of the table and the refresh, and the session has
// to end up with what the server then holds. Losing the table or the database this way counts as
// news, not as a failure: the error stays empty.
void SessionServerTest::refreshCatalogueFollowsTheServer()
{
    QFETCH(bool, current);
    QFETCH(QString, dropped);
    QFETCH(bool, databaseKept);
    QFETCH(bool, tableKept);
    ScratchDatabase shop(*m_admin, QStringLiteral("vt_refresh"));
    m_admin->run("CREATE TABLE " + shop.table("open") + " (v INT)");
    auto session = open();
    if (current) {
        session->selectTable(QStringLiteral("open"), shop.name());
        QVERIFY(settle(*session));
        QCOMPARE(session->database(), shop.name());
    }
    // What others did meanwhile.
    ScratchDatabase added(*m_admin, QStringLiteral("vt_added"));
    // Made after the session has read its tables, so the name can appear in the list below only if
    // the refresh read them again.
    m_admin->run("CREATE TABLE " + shop.table("later") + " (v INT)");
    if (dropped == "table")
        m_admin->run("DROP TABLE " + shop.table("open"));
    if (dropped == "database")
        m_admin->run("DROP DATABASE " + SQL::identifier(shop.name()));

    // Only the length of this list is used: what the session sends from here on belongs to the
    // refresh.
    const QStringList sent = sentSince(*session, 0);
    session->refreshCatalogue();
    QCOMPARE(session->status(),
        current ? "Loading " + shop.name() + QStringLiteral("…")
                : QStringLiteral("Refreshing databases…"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::optional<QString>());
    // The databases are read first, and the tables only if the current database is still among
    // them. After a drop the second statement is left out, which avoids an error for a database
    // that is gone.
    QStringList expected {QStringLiteral("SHOW DATABASES")};
    if (databaseKept)
        expected.append("SHOW FULL TABLES FROM `" + shop.name() + u'`');
    QCOMPARE(sentSince(*session, sent.size()), expected);
    QVERIFY(session->databases().contains(added.name()));
    QCOMPARE(session->databases().contains(shop.name()), dropped != "database");
    QCOMPARE(session->database(), databaseKept ? shop.name() : QString());
    QCOMPARE(session->selectedTable(), tableKept ? QStringLiteral("open") : QString());
    // The checks below look at the tables of the current database, which the first row does not
    // have.
    if (!current)
        return;
    QCOMPARE(session->tables().contains(shop.name()), databaseKept);
    QStringList names;
    for (const TableInfo &info : session->tables().value(shop.name()))
        names.append(info.name);
    QStringList listed;
    // "later" sorts before "open"; when the table was dropped, "later" alone remains, and when the
    // database went, the list is empty.
    if (databaseKept)
        listed = tableKept ? QStringList {"later", "open"} : QStringList {"later"};
    QCOMPARE(names, listed);
}

// Sets the view of a former table to unusual values and shows what opening a table does to them:
// page, page size, filter, sort column and selection start over. The descending flag stays true,
// which has no effect while no sort column is set.
void SessionServerTest::openTableResetsViewAndOrdersFirstPage()
{
    auto session = open();
    session->setPageSize(1000);
    session->setPage(4);
    session->setFilter(QStringLiteral("row"));
    session->setSortColumn(QStringLiteral("name"));
    session->setSortDescending(true);
    session->setSelectedRow(3);
    const qsizetype sentBefore = m_admin->statementsOf(session->connectionID()).size();
    session->selectTable(QStringLiteral("items"), m_db->name());
    QCOMPARE(session->status(), QStringLiteral("Opening items…"));
    // Opening while another operation runs does nothing at all.
    QSignalSpy changed(session.get(), &ServerSession::changed);
    // The second table is refused before any part of the view is reset. Otherwise the session
    // could show "pair" as selected with the rows of "items".
    session->selectTable(QStringLiteral("pair"), m_db->name());
    QCOMPARE(changed.count(), 0);
    QVERIFY(settle(*session));

    QCOMPARE(session->database(), m_db->name());
    QCOMPARE(session->selectedTable(), QStringLiteral("items"));
    QCOMPARE(session->columns().size(), size_t(4));
    QCOMPARE(session->tableResult().rows.size(), size_t(200));
    QCOMPARE(session->page(), 0);
    QCOMPARE(session->pageSize(), 200);
    QCOMPARE(session->filter(), QString());
    QCOMPARE(session->sortColumn(), QString());
    QCOMPARE(session->sortDescending(), true);
    QCOMPARE(session->selectedRow(), -1);
    QCOMPARE(session->mode(), WorkspaceMode::Data);
    QCOMPARE(session->builder().table, QStringLiteral("items"));
    QCOMPARE(session->builder().database, m_db->name());
    // Opening a table also fills the query builder's store of columns, under the pair of database
    // and table, so the builder does not have to ask for them again.
    QCOMPARE(session->builderColumns().value({m_db->name(), QStringLiteral("items")}),
        session->columns());
    QVERIFY(QRegularExpression(QStringLiteral("^200 rows · \\d+\\.\\d{3}s$"))
                .match(session->status())
                .hasMatch());

    const QStringList sent = sentSince(*session, sentBefore);
    QCOMPARE(sent.size(), 5);
    // A change of the default database through the client library is a command and not a USE
    // statement, and the log holds just the name for it.
    QCOMPARE(sent[0], m_db->name());
    QCOMPARE(sent[1], "SHOW FULL COLUMNS FROM " + m_db->table("items"));
    // Each column's line, which an edit of the column works from.
    QCOMPARE(sent[2], "SHOW CREATE TABLE " + m_db->table("items"));
    for (const ColumnInfo &column : session->columns())
        QVERIFY2(column.definition.value_or(QString()).startsWith(SQL::identifier(column.name)),
            qPrintable(column.name));
    // The key is read once at opening and used to order the pages. Its columns come from the index
    // because their order there can differ from the order in the table.
    QCOMPARE(sent[3], "SHOW INDEX FROM " + m_db->table("items") + " WHERE Key_name = 'PRIMARY'");
    // The first page carries the order of every later page.
    QCOMPARE(sent[4], "SELECT * FROM " + m_db->table("items") + " ORDER BY `id` LIMIT 200");
}

// Each row gives the view's settings and the exact text that has to follow SELECT * FROM and the
// table. The tail is compared literally, so a change in how the statement is built has to be
// repeated here.
void SessionServerTest::browseStatements_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("sortColumn");
    QTest::addColumn<bool>("descending");
    // The page counts from 0 here and from 1 in the status: page 3 with 100 rows is OFFSET 3 × 100
    // = 300 and reads "page 4".
    QTest::addColumn<qint64>("page");
    QTest::addColumn<qint64>("pageSize");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("pageText");

    QTest::addRow("default order by the key")
        << "items"
        << ""
        << "" << false << qint64(0) << qint64(200) << " ORDER BY `id` LIMIT 200 OFFSET 0"
        << "page 1";
    // The filter looks for the text in each column that is not a BLOB, as a cast to CHAR so that
    // numbers match too. The payload column is missing from the condition for that reason.
    QTest::addRow("filter skips blob columns")
        << "items"
        << "row1"
        << "" << false << qint64(0) << qint64(200)
        << " WHERE CAST(`id` AS CHAR) LIKE '%row1%' OR CAST(`name` AS CHAR) LIKE '%row1%' OR "
           "CAST(`note` AS CHAR) LIKE '%row1%' ORDER BY `id` LIMIT 200 OFFSET 0"
        << "page 1";
    // With no column left to search, the filter is dropped and the rows are shown unfiltered. An
    // empty condition after WHERE would be a syntax error.
    QTest::addRow("only blob columns: no WHERE")
        << "blobs"
        << "x"
        << "" << false << qint64(0) << qint64(200)
        << " ORDER BY MD5(`x`), MD5(`y`) LIMIT 200 OFFSET 0"
        << "page 1";
    // A filter holding an apostrophe is sent as a hexadecimal literal with its character set
    // named, percent signs included, so no quoting of the text is needed.
    QTest::addRow("apostrophe goes hex")
        << "nokey"
        << "o'k"
        << "" << false << qint64(0) << qint64(200)
        << " WHERE CAST(`v` AS CHAR) LIKE _utf8mb4 X'256f276b25' ORDER BY `v` LIMIT "
           "200 OFFSET 0"
        << "page 1";
    // Equal sort values are ordered by the key, so that every page cuts the same sequence.
    QTest::addRow("descending sort, page 3 of 100")
        << "items"
        << ""
        << "name" << true << qint64(3) << qint64(100)
        << " ORDER BY `name` DESC, `id` LIMIT 100 OFFSET 300"
        << "page 4";
    QTest::addRow("ascending sort") << "items"
                                    << ""
                                    << "name" << false << qint64(0) << qint64(500)
                                    << " ORDER BY `name` ASC, `id` LIMIT 500 OFFSET 0"
                                    << "page 1";
    // The key is (a, b) but b comes first among the columns.
    QTest::addRow("every key column in key order")
        << "pair"
        << ""
        << "" << false << qint64(2) << qint64(200) << " ORDER BY `a`, `b` LIMIT 200 OFFSET 400"
        << "page 3";
    // Key columns come after the sort column and carry no direction, so they stay ascending under
    // a descending sort.
    QTest::addRow("sort column, then the key") << "pair"
                                               << ""
                                               << "v" << true << qint64(0) << qint64(200)
                                               << " ORDER BY `v` DESC, `a`, `b` LIMIT 200 OFFSET 0"
                                               << "page 1";
    QTest::addRow("a key column sorted by is not repeated")
        << "pair"
        << ""
        << "b" << false << qint64(0) << qint64(200) << " ORDER BY `b` ASC, `a` LIMIT 200 OFFSET 0"
        << "page 1";
    // Without a key, every column orders the rows; texts and bytes by their digests, which
    // tell apart values that compare equal.
    QTest::addRow("no key: every column")
        << "nokey"
        << ""
        << "" << false << qint64(1) << qint64(1000) << " ORDER BY `v` LIMIT 1000 OFFSET 1000"
        << "page 2";
    QTest::addRow("no key: the sort column alone")
        << "nokey"
        << ""
        << "v" << false << qint64(0) << qint64(200) << " ORDER BY `v` ASC LIMIT 200 OFFSET 0"
        << "page 1";
    // An INT that is sorted by is not repeated, as in the row before. The text column t is, as
    // MD5(`t`), because texts that the collation takes for equal would otherwise have no fixed
    // order among themselves.
    QTest::addRow("no key: the sort column, then every column, texts and bytes by digest")
        << "loose"
        << ""
        << "t" << true << qint64(0) << qint64(200)
        << " ORDER BY `t` DESC, `v`, MD5(`t`), MD5(`b`) LIMIT 200 OFFSET 0"
        << "page 1";
    QTest::addRow("a view has no key") << "names"
                                       << ""
                                       << "" << false << qint64(0) << qint64(200)
                                       << " ORDER BY `id`, MD5(`name`) LIMIT 200 OFFSET 0"
                                       << "page 1";
    // A nullable unique column may hold NULL in many rows, so it cannot tell them apart. The view
    // is ordered as if there were no key: the sort column, then the remaining column.
    QTest::addRow("a nullable unique key is no key")
        << "nullable_unique"
        << ""
        << "v" << false << qint64(0) << qint64(200) << " ORDER BY `v` ASC, `u` LIMIT 200 OFFSET 0"
        << "page 1";
    // Without a PRIMARY index the server names a unique key of NOT NULL columns as the key.
    QTest::addRow("unique key standing in for the primary key")
        << "unique_key"
        << ""
        << "" << false << qint64(0) << qint64(200) << " ORDER BY `u` LIMIT 200 OFFSET 0"
        << "page 1";
}

// Opens the table, changes the view through the setters and lets one browse turn them into a
// statement. The setters store values and announce them; it is browse that reads the rows.
void SessionServerTest::browseStatements()
{
    QFETCH(QString, table);
    QFETCH(QString, filter);
    QFETCH(QString, sortColumn);
    QFETCH(bool, descending);
    QFETCH(qint64, page);
    QFETCH(qint64, pageSize);
    QFETCH(QString, tail);
    QFETCH(QString, pageText);

    auto session = open();
    session->selectTable(table, m_db->name());
    QVERIFY(settle(*session));
    session->setFilter(filter);
    session->setSortColumn(sortColumn);
    session->setSortDescending(descending);
    // The page is set before the page size, and both still hold in browse. If setPageSize went
    // back to the first page, the row with page 3 of 100 would see OFFSET 0.
    session->setPage(page);
    session->setPageSize(pageSize);
    session->setSelectedRow(0);
    const qsizetype sentBefore = m_admin->statementsOf(session->connectionID()).size();
    session->browse();
    QCOMPARE(session->status(), QStringLiteral("Loading rows…"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    // Exactly one statement is expected: the columns and the key known from opening the table are
    // used again.
    QCOMPARE(
        sentSince(*session, sentBefore), QStringList("SELECT * FROM " + m_db->table(table) + tail));
    // Row 0 was selected before. The rows are replaced by the reading, so a kept index could point
    // at a different row.
    QCOMPARE(session->selectedRow(), -1);
    const QString expected = QStringLiteral("^\\d+ rows · ") + pageText + " · \\d+\\.\\d{3}s$";
    QVERIFY2(QRegularExpression(expected).match(session->status()).hasMatch(),
        qPrintable(session->status()));
}

void SessionServerTest::pagesFollowOneOrder()
{
    // Stored out of key order, so an unordered read would come back in another order.
    const QString table = m_db->table("shuffled");
    // The index on v holds the key as well and so covers the whole table. As v is 1000 - seq, a
    // read along that index would start with id 300, which makes an unordered read stand out.
    m_admin->run("CREATE TABLE " + table + " (id INT PRIMARY KEY, v INT, KEY (v)) ENGINE=InnoDB");
    m_admin->run(
        "INSERT INTO " + table + " SELECT seq, 1000 - seq FROM " + m_db->table("seq_1_to_300"));
    auto session = open();
    session->selectTable(QStringLiteral("shuffled"), m_db->name());
    QVERIFY(settle(*session));
    QStringList seen;
    for (const Row &row : session->tableResult().rows)
        seen << *row.front();
    // Opening the table has given the first 200 rows; page 1 starts at offset 200 and brings the
    // other 100.
    session->setPage(1);
    session->browse();
    QVERIFY(settle(*session));
    for (const Row &row : session->tableResult().rows)
        seen << *row.front();
    // Dropped before the comparisons, since a failing one would leave the function and the table
    // would stay in the shared database.
    m_admin->run("DROP TABLE " + table);
    QCOMPARE(seen.size(), 300);
    // The ids from 1 to 300 without a gap or a repeat show that both pages were cut from the same
    // sequence.
    for (int index = 0; index < 300; ++index)
        QCOMPARE(seen[index], QString::number(index + 1));
}

void SessionServerTest::pagesShowEveryRowOnce_data()
{
    QTest::addColumn<QString>("sortColumn");
    QTest::addColumn<bool>("descending");
    QTest::addRow("sorted by a column of few values") << "grp" << false;
    QTest::addRow("sorted down by a column of few values") << "grp" << true;
    // The key is (b, a) while a comes first among the columns.
    QTest::addRow("default order of a two-column key") << "" << false;
}

// Sorting by grp leaves 200 rows with equal values, twice the size of a page, so a page ends in
// the middle of a tie. Without a further order the server may arrange such rows differently for
// each page and show one twice and another not at all.
void SessionServerTest::pagesShowEveryRowOnce()
{
    QFETCH(QString, sortColumn);
    QFETCH(bool, descending);
    const QString table = m_db->table("ties");
    m_admin->run("CREATE TABLE " + table
        + " (a INT, b INT, grp INT, note VARCHAR(20), PRIMARY KEY (b, a)) ENGINE=InnoDB");
    // The pair of seq % 4 and seq DIV 4 is unique, so it can be the key, and the note made from
    // seq names each row.
    m_admin->run("INSERT INTO " + table
        + " SELECT seq % 4, seq DIV 4, seq % 3, CONCAT('n', seq) FROM "
        + m_db->table("seq_1_to_600"));
    auto session = open();
    session->selectTable(QStringLiteral("ties"), m_db->name());
    QVERIFY(settle(*session));
    session->setSortColumn(sortColumn);
    session->setSortDescending(descending);
    session->setPageSize(100);
    QSet<QString> seen;
    for (qint64 page = 0; page < 6; ++page) {
        session->setPage(page);
        session->browse();
        QVERIFY(settle(*session));
        QVERIFY2(!session->error(), qPrintable(session->error().value_or(QString())));
        // Column 3 is the note. The set drops repeats: six pages of at most 100 rows can reach 600
        // different notes only if no row comes twice.
        for (const Row &row : session->tableResult().rows)
            seen.insert(*row[3]);
    }
    m_admin->run("DROP TABLE " + table);
    QCOMPARE(seen.size(), 600);
}

void SessionServerTest::pagesWithoutAKeyShowEveryRowOnce_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("descending");
    // The wide view's digests, one per column, would outgrow the server's sort buffer.
    for (const char *shape : {"view of a keyed table", "table with duplicate rows",
             "view of 1,500 columns over a table with duplicate rows",
             "table whose only unique key is nullable"}) {
        // Both directions are run for each shape because the direction applies to the sort column
        // while the columns that break ties keep their own.
        QTest::addRow("%s, ascending", shape) << QString::fromLatin1(shape) << false;
        QTest::addRow("%s, descending", shape) << QString::fromLatin1(shape) << true;
    }
}

// 1,000 rows sorted by a column of three values, in pages of 100: together the pages hold every
// row exactly as often as the table does.
void SessionServerTest::pagesWithoutAKeyShowEveryRowOnce()
{
    QFETCH(QString, shape);
    QFETCH(bool, descending);
    const QString shown = m_db->table("unkeyed");
    const QString base = m_db->table("unkeyed_base");
    const QString numbers = m_db->table("seq_1_to_1000");
    // The name `unkeyed` stands for a view in some shapes and for a table in others, so both kinds
    // are dropped, the view before the table it reads. The first call clears leftovers; IF EXISTS
    // lets it run when there are none.
    const auto drop = [&] {
        m_admin->run("DROP VIEW IF EXISTS " + shown);
        m_admin->run("DROP TABLE IF EXISTS " + shown + ", " + base);
    };
    drop();
    // The checks in the loop below leave the function when they fail; the guard drops the fixtures
    // in that case too.
    const auto dropAtEnd = qScopeGuard(drop);
    // The wording of the row picks the fixture: "keyed", "duplicate" and "1,500" are searched for
    // in the text. A shape that is renamed has to keep its word, or it falls through to the
    // nullable key.
    if (shape.contains(u"keyed")) {
        m_admin->run("CREATE TABLE " + base + " (id INT PRIMARY KEY, grp INT, note VARCHAR(20))");
        m_admin->run(
            "INSERT INTO " + base + " SELECT seq, seq % 3, CONCAT('n', seq) FROM " + numbers);
        // The base table has a key, but a view reports none, so the session has to order by the
        // columns as it would for a table without a key.
        m_admin->run("CREATE VIEW " + shown + " AS SELECT grp, note, id FROM " + base);
    } else if (shape.contains(u"duplicate")) {
        // Four rows to a group: two alike, and two more alike that differ from the first two
        // only in letter case, which the collation compares equal. The wide view shows the
        // same rows with the text repeated, and NULL in place of every other copy in some.
        const QString table = shape.contains(u"1,500") ? base : shown;
        m_admin->run("CREATE TABLE " + table
            + " (grp INT, note VARCHAR(20) COLLATE utf8mb4_general_ci) ENGINE=InnoDB");
        // For seq 4 to 7 this gives grp 1 with the texts n1, n1, N1, N1. The two spellings compare
        // equal under the collation and are still different rows, so a repeated or missing one can
        // be told.
        m_admin->run("INSERT INTO " + table
            + " SELECT (seq DIV 4) % 3, CONCAT(IF(seq % 4 < 2, 'n', 'N'), seq DIV 4) FROM "
            + numbers);
        if (table == base) {
            QString columns = QStringLiteral("grp, note");
            // The copies run from 2 to 1499, which makes 1498 columns and 1500 together with grp
            // and note. Odd copies are NULL for the rows of group 1, even ones repeat the note.
            for (int copy = 2; copy < 1500; ++copy) {
                columns += copy % 2 == 0
                    ? QStringLiteral(", note AS n%1").arg(copy)
                    : QStringLiteral(", IF(grp = 1, NULL, note) AS n%1").arg(copy);
            }
            m_admin->run("CREATE VIEW " + shown + " AS SELECT " + columns + " FROM " + base);
        }
    } else {
        m_admin->run("CREATE TABLE " + shown
            + " (u INT NULL UNIQUE, grp INT, note VARCHAR(20)) ENGINE=InnoDB");
        // Every odd seq has NULL in the unique column, so 500 of the 1,000 rows cannot be told
        // apart by it.
        m_admin->run("INSERT INTO " + shown
            + " SELECT IF(seq % 2 = 0, seq, NULL), seq % 3, CONCAT('n', seq DIV 2) FROM "
            + numbers);
    }
    // Turns rows into texts that can be sorted and compared. The equals sign in front of a value
    // keeps the text NULL apart from a missing value, and an empty text shows as a lone sign.
    const auto texts = [](const QueryResult &result) {
        QStringList rows;
        for (const Row &row : result.rows) {
            QStringList cells;
            for (const Cell &cell : row)
                cells.append(cell ? u'=' + *cell : QStringLiteral("NULL"));
            rows.append(cells.join(u'|'));
        }
        return rows;
    };

    auto session = open();
    session->selectTable(QStringLiteral("unkeyed"), m_db->name());
    QVERIFY(settle(*session));
    session->setSortColumn(QStringLiteral("grp"));
    session->setSortDescending(descending);
    session->setPageSize(100);
    QStringList seen;
    for (qint64 page = 0; page < 10; ++page) {
        session->setPage(page);
        session->browse();
        QVERIFY(settle(*session));
        QVERIFY2(!session->error(), qPrintable(session->error().value_or(QString())));
        seen += texts(session->tableResult());
    }
    QStringList stored = texts(m_admin->run("SELECT * FROM " + shown));
    // Confirms that the fixture holds the 1,000 rows that ten pages of 100 assume; with more, the
    // loop would stop too early.
    QCOMPARE(m_admin->run("SELECT COUNT(*) FROM " + shown).rows[0][0], Cell(u"1000"_qs));
    QCOMPARE(seen.size(), stored.size());
    // The admin reads the rows without an order, so both lists are sorted first. Lists, unlike a
    // set, keep the duplicates, and each row has to occur as often as in the table.
    seen.sort();
    stored.sort();
    QCOMPARE(seen, stored);
}

// The page is about 9.2 × 10^16 and the page size 200, so the product of about 1.8 × 10^19 passes
// the largest signed 64-bit value of about 9.2 × 10^18. The refusal comes before perform: the
// session does not become busy and the rows shown before stay.
void SessionServerTest::pageBeyondRangeIsRefused()
{
    auto session = open();
    session->selectTable(QStringLiteral("items"), m_db->name());
    QVERIFY(settle(*session));
    const QueryResult shown = session->tableResult();
    const qsizetype sentBefore = m_admin->statementsOf(session->connectionID()).size();
    // The offset page × pageSize would not fit 64 bits.
    session->setPage(std::numeric_limits<qint64>::max() / 100);
    session->browse();
    QCOMPARE(session->busy(), false);
    QCOMPARE(session->error(),
        std::optional<QString>(QStringLiteral("That page lies beyond the end of any table.")));
    QCOMPARE(session->tableResult(), shown);
    // Looks at the log past a marker, because a statement sent in spite of the refusal might
    // arrive after the checks above.
    QCOMPARE(sentBeforeMarker(*session, sentBefore), QStringList());
}

void SessionServerTest::statusUsesFullStopUnderGermanLocale()
{
    // Copied into a string, since the text that setlocale returns may be overwritten by the next
    // call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    QVERIFY2(std::setlocale(LC_ALL, "de_DE.UTF-8"), "locale de_DE.UTF-8 is missing");
    // Records how the C library prints one half under this locale. The check on it is made further
    // down, after the locale has been put back.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.3f", 0.5);
    const QString printed = QString::fromLatin1(probe);

    auto session = open();
    session->selectTable(QStringLiteral("items"), m_db->name());
    QVERIFY(settle(*session));
    const QString opened = session->status();
    session->browse();
    QVERIFY(settle(*session));
    const QString browsed = session->status();
    session->run(QStringLiteral("SELECT 1; SELECT 2"));
    QVERIFY(settle(*session));
    const QString ran = session->status();
    // The locale belongs to the whole process. The three texts are compared after it is restored,
    // so that a mismatch does not leave the following cases under the German one.
    std::setlocale(LC_ALL, previous.c_str());

    // The C library really writes a decimal comma here, or this case proves nothing.
    QCOMPARE(printed, QStringLiteral("0,500"));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^200 rows · \\d+\\.\\d{3}s$")).match(opened).hasMatch(),
        qPrintable(opened));
    QVERIFY2(QRegularExpression(QStringLiteral("^200 rows · page 1 · \\d+\\.\\d{3}s$"))
                 .match(browsed)
                 .hasMatch(),
        qPrintable(browsed));
    // Two statements ran, but the status counts the rows of the last result, which is one.
    QVERIFY2(QRegularExpression(QStringLiteral("^1 rows · \\d+\\.\\d{3}s$")).match(ran).hasMatch(),
        qPrintable(ran));
}

// Structure, Indexes and Relations share the metadata result, and each reading replaces the one
// before. The pane switches at once, while the rows follow when the operation has ended.
void SessionServerTest::inspectPanes()
{
    auto session = open();
    session->selectTable(QStringLiteral("child"), m_db->name());
    QVERIFY(settle(*session));
    const qsizetype sentBefore = m_admin->statementsOf(session->connectionID()).size();

    session->inspect(WorkspaceMode::Structure);
    QCOMPARE(session->mode(), WorkspaceMode::Structure);
    QCOMPARE(session->status(), QStringLiteral("Inspecting child…"));
    QVERIFY(settle(*session));
    QCOMPARE(session->metadata().rows.size(), size_t(3));
    QCOMPARE(session->status(), QStringLiteral("Ready"));

    session->inspect(WorkspaceMode::Indexes);
    QVERIFY(settle(*session));
    // The primary key gives one row, and the foreign key needs an index of its own on parent_id,
    // which the server adds; hence at least two.
    QVERIFY(session->metadata().rows.size() >= 2);

    session->inspect(WorkspaceMode::Relations);
    QVERIFY(settle(*session));
    QCOMPARE(session->metadata().rows.size(), size_t(1));
    // Cells 0 and 3 follow the column list of the query checked below: the column's name and the
    // referenced table.
    QCOMPARE(session->metadata().rows.front()[0], Cell(QStringLiteral("parent_id")));
    QCOMPARE(session->metadata().rows.front()[3], Cell(QStringLiteral("parent")));

    // Other modes only switch the pane.
    session->inspect(WorkspaceMode::Data);
    QCOMPARE(session->mode(), WorkspaceMode::Data);
    QCOMPARE(session->busy(), false);

    // Three statements for four calls: switching to the Data pane reads nothing.
    const QStringList sent = sentSince(*session, sentBefore);
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent[0], "SHOW FULL COLUMNS FROM " + m_db->table("child"));
    QCOMPARE(sent[1], "SHOW INDEX FROM " + m_db->table("child"));
    // Database and table are compared as text values here and so are quoted as strings, not as
    // identifiers. The last condition leaves out the primary key, which this catalogue table lists
    // as well.
    QCOMPARE(sent[2],
        "SELECT COLUMN_NAME, CONSTRAINT_NAME, REFERENCED_TABLE_SCHEMA, "
        "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM "
        "information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = '"
            + m_db->name() + "' AND TABLE_NAME = 'child' AND REFERENCED_TABLE_NAME IS NOT NULL");
}

// The columns are kept by database and table for the life of one connection. A second request is
// answered from there, and a disconnect empties the store, so a changed table is read afresh
// afterwards.
void SessionServerTest::builderColumnsAskOnce()
{
    auto session = open();
    session->chooseDatabase(m_db->name());
    QVERIFY(settle(*session));
    session->loadBuilderColumns(QStringLiteral("pair"));
    QCOMPARE(session->status(), QStringLiteral("Loading query-builder columns…"));
    QVERIFY(settle(*session));
    const std::vector<ColumnInfo> columns
        = session->builderColumns().value({m_db->name(), QStringLiteral("pair")});
    QCOMPARE(columns.size(), size_t(3));
    // Column b comes first, as in the table; the columns are not rearranged by the key.
    QCOMPARE(columns[0].name, QStringLiteral("b"));
    const qsizetype sentBefore = m_admin->statementsOf(session->connectionID()).size();
    session->loadBuilderColumns(QStringLiteral("pair"));
    QCOMPARE(session->busy(), false);
    QCOMPARE(sentBeforeMarker(*session, sentBefore), QStringList());

    // A new connection learns the columns afresh: the table may have changed meanwhile.
    session->disconnect();
    // Checked both after the disconnect and after the connect: neither a kept entry nor an
    // automatic reload may hide that the next request asks the server.
    QVERIFY(session->builderColumns().isEmpty());
    m_admin->run("ALTER TABLE " + m_db->table("pair") + " ADD COLUMN w INT");
    session->connect();
    QVERIFY(settle(*session));
    QVERIFY(session->builderColumns().isEmpty());
    session->loadBuilderColumns(QStringLiteral("pair"));
    QVERIFY(settle(*session));
    QCOMPARE(
        session->builderColumns().value({m_db->name(), QStringLiteral("pair")}).size(), size_t(4));
    // Puts the shared table back to three columns, the number checked at the start of this case.
    m_admin->run("ALTER TABLE " + m_db->table("pair") + " DROP COLUMN w");
}

// Follows one edit from the grid to the server and back: the statement, the value stored, and the
// page read again so that the grid shows what the server holds.
void SessionServerTest::editCellInDataModeRereadsPage()
{
    auto session = open();
    session->selectTable(QStringLiteral("items"), m_db->name());
    QVERIFY(settle(*session));
    const qsizetype sentBefore = m_admin->statementsOf(session->connectionID()).size();
    // Column 1 of row 4 is the name of id 5.
    session->editCell(4, 1, QStringLiteral("renamed"));
    QCOMPARE(session->status(), QStringLiteral("Saving cell…"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(m_admin->scalar("SELECT name FROM " + m_db->table("items") + " WHERE id = 5"),
        Cell(QStringLiteral("renamed")));
    QCOMPARE(session->tableResult().rows[4][1], Cell(QStringLiteral("renamed")));
    const QStringList sent = sentSince(*session, sentBefore);
    QCOMPARE(sent.size(), 3);
    // The condition carries the key and the value shown when the edit began. If the name has
    // changed meanwhile, no row matches and nothing is overwritten. The <=> operator also finds a
    // shown NULL, which = would not.
    QCOMPARE(sent[1],
        "UPDATE " + m_db->table("items")
            + " SET `name` = 'renamed' WHERE `id` <=> '5' AND `name` <=> 'row5' LIMIT 1");
    QCOMPARE(
        sent[2], "SELECT * FROM " + m_db->table("items") + " ORDER BY `id` LIMIT 200 OFFSET 0");

    // Setting NULL, then leaving indexes outside the result alone.
    session->editCell(0, 3, std::nullopt);
    // The note of id 1 is 'odd' from init, so NULL is a real change and not a repetition of the
    // value that was there.
    QVERIFY(settle(*session));
    QCOMPARE(m_admin->scalar("SELECT note FROM " + m_db->table("items") + " WHERE id = 1"), Cell());
    QSignalSpy changed(session.get(), &ServerSession::changed);
    // The page has rows 0 to 199 and columns 0 to 3. The three calls go one past the last row, one
    // past the last column and one before the first row, and none of them announces a change.
    session->editCell(200, 1, QStringLiteral("x"));
    session->editCell(0, 4, QStringLiteral("x"));
    session->editCell(-1, 0, QStringLiteral("x"));
    QCOMPARE(changed.count(), 0);
}

void SessionServerTest::editCellOfChangedRowIsRefused()
{
    auto session = open();
    session->selectTable(QStringLiteral("items"), m_db->name());
    QVERIFY(settle(*session));
    // Changes the row behind the session's back, while the grid still shows row2 for it.
    m_admin->run("UPDATE " + m_db->table("items") + " SET name = 'elsewhere' WHERE id = 2");
    const QueryResult shown = session->tableResult();
    // Row 1 is id 2. The update looks for the shown name row2, which the server no longer has, so
    // the edit is refused and the other session's value stays.
    session->editCell(1, 1, QStringLiteral("mine"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(),
        std::optional<QString>(QStringLiteral("The row was changed or deleted by another "
                                              "session. Refresh before editing it again.")));
    QCOMPARE(session->status(), QStringLiteral("Saving cell… failed"));
    // The failed edit leaves the page as it was, with the outdated value: reading it again is left
    // to the user, as the message says.
    QCOMPARE(session->tableResult(), shown);
    QCOMPARE(m_admin->scalar("SELECT name FROM " + m_db->table("items") + " WHERE id = 2"),
        Cell(QStringLiteral("elsewhere")));
}

// A result in the editor is not read again after an edit, since that would mean running the user's
// statement once more. The saved value is written into the shown rows instead.
void SessionServerTest::editCellInEditorPatchesTab()
{
    auto session = open();
    session->run("SELECT id, name, name AS again, CONCAT(name, '!') AS derived FROM "
        + m_db->table("items") + " WHERE id <= 3 ORDER BY id");
    QVERIFY(settle(*session));
    QCOMPARE(session->mode(), WorkspaceMode::Query);
    const QUuid tabId = session->activeTab();
    session->editCell(1, 1, QStringLiteral("patched"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(session->status(),
        QStringLiteral("Cell saved · rerun the query to refresh derived values"));
    const QueryTab &tab = session->tabs()[size_t(session->tabIndex())];
    QCOMPARE(tab.id, tabId);
    const Row &row = tab.result->rows[1];
    // Columns 1 and 2 both come from the table's name column, so both take the new value. The
    // computed column still shows row2! from the time of the run, which is what the status text
    // points out.
    QCOMPARE(row[1], Cell(QStringLiteral("patched")));
    QCOMPARE(row[2], Cell(QStringLiteral("patched")));
    QCOMPARE(row[3], Cell(QStringLiteral("row2!")));
    // The tab holds the shown result and also its entry in the list of results. Both have to be
    // patched, or switching between results would bring the old value back.
    QCOMPARE(tab.results[size_t(tab.resultIndex)], *tab.result);
    QCOMPARE(m_admin->scalar("SELECT name FROM " + m_db->table("items") + " WHERE id = 2"),
        Cell(QStringLiteral("patched")));

    // A computed column is refused by the client before any write.
    session->editCell(1, 3, QStringLiteral("x"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(),
        std::optional<QString>(
            QStringLiteral("Calculated columns and binary values are read-only.")));
}

void SessionServerTest::deleteRemovesExactlyTheSelectedRow()
{
    auto session = open();
    session->selectTable(QStringLiteral("items"), m_db->name());
    QVERIFY(settle(*session));
    // Row 6 of the first page is id 7, as the page is ordered by id from 1.
    session->setSelectedRow(6);

    // Declined: nothing is sent.
    m_confirm->answer = false;
    session->deleteSelectedRow();
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Delete this row?"));
    QCOMPARE(m_confirm->lastDetail,
        "This permanently deletes one row from " + session->profile().name + " / " + m_db->name()
            + " / items.");
    QCOMPARE(m_confirm->lastButtonOrSQL, QStringLiteral("Delete row"));
    QCOMPARE(session->busy(), false);

    // The dialog's event loop may deliver work that moves the selection; the row asked about
    // is the one deleted.
    m_confirm->answer = true;
    // Moves the selection to id 1 while the question is open. The checks below find id 7 gone, so
    // the row has to be fixed before the question is asked.
    m_confirm->whileAsking = [&] { session->setSelectedRow(0); };
    session->deleteSelectedRow();
    QCOMPARE(session->status(), QStringLiteral("Deleting row…"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(m_admin->scalar("SELECT COUNT(*) FROM " + m_db->table("items")), Cell("249"));
    QCOMPARE(m_admin->scalar("SELECT COUNT(*) FROM " + m_db->table("items") + " WHERE id = 7"),
        Cell("0"));
    QCOMPARE(session->selectedRow(), -1);
    // Index 6 now holds id 8: the page was read again after the deletion and the later rows moved
    // up by one. The selection was cleared, as it would point at a row nobody chose.
    QCOMPARE(session->tableResult().rows[6][0], Cell(QStringLiteral("8")));

    // Outside the data mode nothing is asked.
    session->setSelectedRow(0);
    session->setMode(WorkspaceMode::Query);
    session->deleteSelectedRow();
    QCOMPARE(m_confirm->asked, 2);
}

// The user should not confirm a deletion that cannot start. A busy session returns without a word,
// a disconnected one sets its usual error, and in both cases the recorder is not asked.
void SessionServerTest::deleteAsksNothingWhenPerformWouldDrop()
{
    auto session = open();
    session->selectTable(QStringLiteral("items"), m_db->name());
    QVERIFY(settle(*session));
    session->setSelectedRow(0);
    SessionEngineAccess::perform(
        *session, QStringLiteral("Sleeping…"),
        [](MySQLConnection &connection) { connection.query(QStringLiteral("SELECT SLEEP(0.3)")); },
        [] {});
    session->deleteSelectedRow();
    QCOMPARE(m_confirm->asked, 0);
    QVERIFY(settle(*session));

    session->disconnect();
    // Sets the Data pane, since outside it the call returns before it looks at the connection. The
    // rows and the selected row outlive the disconnect, so the missing connection is what stops
    // the deletion.
    session->setMode(WorkspaceMode::Data);
    session->deleteSelectedRow();
    QCOMPARE(m_confirm->asked, 0);
    QCOMPARE(
        session->error(), std::optional<QString>(QStringLiteral("Connect to this server first.")));
    // The table still has the 250 rows from init, so neither attempt deleted anything later on.
    QCOMPARE(m_admin->scalar("SELECT COUNT(*) FROM " + m_db->table("items")), Cell("250"));
}

// The script is judged as a whole before its first statement is sent. A check made statement by
// statement would have let the SELECT in front reach the server.
void SessionServerTest::readOnlyRefusalSendsNothing()
{
    auto session = open(QString(), true);
    qsizetype sentBefore = m_admin->statementsOf(session->connectionID()).size();
    session->run("SELECT 1; DELETE FROM " + m_db->table("items"));
    QCOMPARE(session->error(),
        std::optional<QString>(QStringLiteral("This connection is read-only. SELECT, SHOW, "
                                              "DESCRIBE, and EXPLAIN are allowed.")));
    QCOMPARE(session->busy(), false);
    QCOMPARE(m_confirm->asked, 0);
    QCOMPARE(sentBeforeMarker(*session, sentBefore), QStringList());
    // Counted anew, because the marker itself is in the log now and would appear in the next
    // comparison.
    sentBefore = m_admin->statementsOf(session->connectionID()).size();

    // Read-only statements run without a question.
    session->run(QStringLiteral("SELECT 1; SHOW TABLES FROM mysql"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(m_confirm->asked, 0);
    QCOMPARE(sentSince(*session, sentBefore), QStringList({"SELECT 1", "SHOW TABLES FROM mysql"}));
}

void SessionServerTest::fileWritesOnTheServerHostAreChanges_data()
{
    // %1 is the table, %2 the file the server writes.
    QTest::addColumn<QString>("statement");
    QTest::addRow("into outfile") << u"SELECT name FROM %1 INTO OUTFILE '%2'"_qs;
    QTest::addRow("into dumpfile") << u"SELECT payload FROM %1 LIMIT 1 INTO DUMPFILE '%2'"_qs;
    // The server runs the text inside such a comment, so the check for changes has to look into it
    // as well. Treated as a plain comment, the statement would pass for a harmless SELECT.
    QTest::addRow("in an executable comment") << u"SELECT name FROM %1 /*!INTO OUTFILE '%2' */"_qs;
}

void SessionServerTest::fileWritesOnTheServerHostAreChanges()
{
    QFETCH(QString, statement);
    // The test server runs on this host, as this user.
    QTemporaryDir folder;
    // The folder is new and the file does not exist yet. That matters to the server too, which
    // refuses to write into a file that is already there.
    const QString path = folder.filePath(QStringLiteral("written"));
    const QString sql = statement.arg(m_db->table("items"), path);

    // The server's READ ONLY transaction would let it write: the profile refuses it first.
    auto readOnly = open(QString(), true);
    const qsizetype readOnlySent = m_admin->statementsOf(readOnly->connectionID()).size();
    readOnly->run(sql);
    QCOMPARE(readOnly->error(),
        std::optional<QString>(QStringLiteral("This connection is read-only. SELECT, SHOW, "
                                              "DESCRIBE, and EXPLAIN are allowed.")));
    QVERIFY(settle(*readOnly));
    // Nothing reached the server and nobody was asked: on a read-only profile a file write is
    // refused outright, like a DELETE.
    QCOMPARE(sentSince(*readOnly, readOnlySent), QStringList());
    QCOMPARE(m_confirm->asked, 0);

    auto session = open();
    const qsizetype sent = m_admin->statementsOf(session->connectionID()).size();
    // On a profile that may write, the same SELECT raises the question for changes. Declined, it
    // leaves neither a statement in the log nor a file.
    m_confirm->answer = false;
    session->run(sql);
    QCOMPARE(m_confirm->asked, 1);
    QVERIFY(settle(*session));
    QCOMPARE(sentSince(*session, sent), QStringList());
    QVERIFY(!QFile::exists(path));

    m_confirm->answer = true;
    session->run(sql);
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    // An executable comment may hold a USE, so the session reads where the connection is after.
    QStringList expected {sql};
    if (sql.contains(u"/*!"))
        expected.append(QStringLiteral("SELECT DATABASE()"));
    QCOMPARE(sentSince(*session, sent), expected);
    QVERIFY(QFile::exists(path));
}

// First declines the question and finds nothing sent, then accepts it while the session changes
// underneath. The run has to keep the tab and the database from the time it was asked for.
void SessionServerTest::reviewQuestionAndSnapshots()
{
    auto session = open(m_db->name());
    // The tables are named with their database, so the script works the same after the session has
    // moved to another one.
    const QString script = "UPDATE " + m_db->table("items") + " SET name = 'u' WHERE id = 1;\n"
        + "SELECT name FROM " + m_db->table("items") + " WHERE id = 1";
    const qsizetype sentBefore = m_admin->statementsOf(session->connectionID()).size();
    m_confirm->answer = false;
    session->run(script);
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Run SQL that may change data?"));
    QCOMPARE(m_confirm->lastDetail,
        QStringLiteral("Review the SQL and the target server before running it. DDL "
                       "statements such as ALTER and DROP can commit immediately."));
    QCOMPARE(m_confirm->lastButtonOrSQL, script);
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(session->busy(), false);
    QCOMPARE(sentSince(*session, sentBefore), QStringList());

    // A database change finishes while the question is open, and the user opens another tab;
    // the results and the history keep what held when the run started.
    const QUuid origin = session->activeTab();
    m_confirm->answer = true;
    // The settle has to come first: it ends the change of database that is still running, and
    // without it perform would drop the run as busy. The check inside the function leaves only
    // this function when it fails.
    m_confirm->whileAsking = [&] {
        QVERIFY(settle(*session));
        session->newTab(QStringLiteral("SELECT 'other'"));
    };
    // Starts the change and leaves it unfinished, so that run is called on a busy session and the
    // question opens while the change is under way.
    session->chooseDatabase(QStringLiteral("mysql"));
    session->run(script);
    QCOMPARE(session->database(), QStringLiteral("mysql"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    const auto tab = std::find_if(session->tabs().begin(), session->tabs().end(),
        [&](const QueryTab &each) { return each.id == origin; });
    // Both results belong to the tab that was active when run was called, although another tab has
    // become active since.
    QCOMPARE(tab->results.size(), size_t(2));
    QCOMPARE(tab->result->rows.front().front(), Cell(QStringLiteral("u")));
    QVERIFY(!session->tabs().back().result);
    QCOMPARE(m_history.size(), size_t(1));
    // The history names the database that was current at the start of the run, while the session
    // itself has moved on to mysql.
    QCOMPARE(m_history.front().database, m_db->name());
}

void SessionServerTest::failingSecondStatementStopsRun()
{
    auto session = open();
    // Fills the tab with a result first, so that the comparison with the copy can show whether the
    // failing run touches it.
    session->run(QStringLiteral("SELECT 'before'"));
    QVERIFY(settle(*session));
    const QueryTab before = session->tabs().front();
    m_history.clear();
    const qsizetype sentBefore = m_admin->statementsOf(session->connectionID()).size();

    // The second statement is misspelt and fails on the server. The label counts three statements
    // because the script is split before anything is sent.
    session->run(QStringLiteral("SELECT 1; SELEC 2; SELECT 3"));
    QCOMPARE(session->status(), QStringLiteral("Running 3 statement(s)…"));
    QVERIFY(settle(*session));
    const QString error = session->error().value_or(QString());
    QVERIFY2(
        error.startsWith(QStringLiteral("Statement 2 failed: MySQL 1064: ")), qPrintable(error));
    QVERIFY(error.endsWith(QStringLiteral("\nEarlier statements may already have committed.")));
    QCOMPARE(session->status(), QStringLiteral("Running 3 statement(s)… failed"));
    QCOMPARE(session->tabs().front(), before);
    QVERIFY(m_history.empty());
    // The third statement is not sent after the failure. The first has been executed, but its
    // result is not shown and the run is not entered in the history.
    QCOMPARE(sentSince(*session, sentBefore), QStringList({"SELECT 1", "SELEC 2"}));
}

// The names in braces are replaced by the quoted names of two databases made for the row. The last
// column says where the connection should be afterwards: in the other database, in none, or still
// in the first.
void SessionServerTest::statementsThatMoveTheConnectionMoveTheSession_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("lands");
    QTest::addRow("USE") << "USE {other}" << false << "other";
    QTest::addRow("USE, then a failing statement")
        << "USE {other}; SELECT * FROM no_such_table" << true << "other";
    QTest::addRow("USE in a comment the server runs")
        << "/*!40101 USE {other} */" << false << "other";
    QTest::addRow("DROP of the current database") << "DROP DATABASE {current}" << false << "none";
    QTest::addRow("a USE that fails") << "USE no_such_database_here" << true << "current";
}

// Statements typed by the user can change the connection's database without chooseDatabase. The
// session has to follow, or its sidebar and its later statements would refer to a place where the
// connection no longer is.
void SessionServerTest::statementsThatMoveTheConnectionMoveTheSession()
{
    QFETCH(QString, script);
    QFETCH(bool, fails);
    QFETCH(QString, lands);
    ScratchDatabase current(*m_admin, QStringLiteral("vt_current"));
    ScratchDatabase other(*m_admin, QStringLiteral("vt_other"));
    m_admin->run("CREATE TABLE " + current.table("t") + " (v INT)");
    auto session = open();
    session->selectTable(QStringLiteral("t"), current.name());
    QVERIFY(settle(*session));
    session->run(QString(script)
                     .replace(QStringLiteral("{current}"), SQL::identifier(current.name()))
                     .replace(QStringLiteral("{other}"), SQL::identifier(other.name())));
    QVERIFY(settle(*session));
    // One row moves and then fails: the USE took effect before the error, so the session has to
    // follow the connection even when the run as a whole fails.
    QCOMPARE(session->error().has_value(), fails);
    const QString expected = lands == "other" ? other.name()
        : lands == "current"                  ? current.name()
                                              : QString();
    QCOMPARE(session->database(), expected);
    QCOMPARE(session->builder().database, lands == "current" ? current.name() : expected);
    // A move closes the open table, since it belongs to the former database. A USE that fails
    // moves nothing, and the table stays open.
    QCOMPARE(session->selectedTable(), lands == "current" ? QStringLiteral("t") : QString());

    // Asks the connection itself and compares the answer with the session's. Without a current
    // database the server returns NULL, hence the empty cell.
    session->run(QStringLiteral("SELECT DATABASE()"));
    QVERIFY(settle(*session));
    QCOMPARE(session->tabs().front().result->rows.front().front(),
        expected.isEmpty() ? Cell() : Cell(expected));
}

void SessionServerTest::successfulRunFillsTabAndHistory()
{
    auto session = open(m_db->name());
    // Leaves the editor first, so that the switch back to it can be credited to the run.
    session->setMode(WorkspaceMode::Data);
    // A selection runs, not the tab's whole text.
    session->run("SELECT 1 AS one; SELECT id FROM " + m_db->table("items") + " WHERE id <= 3");
    QCOMPARE(session->status(), QStringLiteral("Running 2 statement(s)…"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    const QueryTab &tab = session->tabs().front();
    QCOMPARE(tab.results.size(), size_t(2));
    // Of several results the last is shown: index 1 of two, and the tab's result equals that
    // entry.
    QCOMPARE(tab.resultIndex, 1);
    QCOMPARE(*tab.result, tab.results[1]);
    QCOMPARE(tab.result->rows.size(), size_t(3));
    QCOMPARE(session->mode(), WorkspaceMode::Query);
    QVERIFY2(QRegularExpression(QStringLiteral("^3 rows · \\d+\\.\\d{3}s$"))
                 .match(session->status())
                 .hasMatch(),
        qPrintable(session->status()));
    // Running a selection does not replace the text of the tab.
    QVERIFY(tab.sql.startsWith(QStringLiteral("-- Choose a database")));

    QCOMPARE(m_history.size(), size_t(1));
    const QueryLog &log = m_history.front();
    QCOMPARE(log.connection, session->profile().name);
    QCOMPARE(log.database, m_db->name());
    QCOMPARE(log.sql, "SELECT 1 AS one; SELECT id FROM " + m_db->table("items") + " WHERE id <= 3");
    // The entry stands for the whole script: its rows are those of the last result, 3 and not 1 +
    // 3, while its time is the sum over both statements.
    QCOMPARE(log.rows, 3);
    QCOMPARE(log.elapsed, tab.results[0].elapsed + tab.results[1].elapsed);
    QCOMPARE(log.error, std::nullopt);
    QVERIFY(qAbs(log.date.secsTo(QDateTime::currentDateTimeUtc())) < 60);

    // Without an argument the active tab's whole text runs.
    session->run();
    QVERIFY(settle(*session));
    // The new run replaces the list of results; two from the run before have become one.
    QCOMPARE(session->tabs().front().results.size(), size_t(1));
    QCOMPARE(session->tabs().front().result->fields.front().name, QStringLiteral("server_version"));
}

// The words are looked for anywhere in the text and in any letter case, so a string or a label is
// enough to keep a script out. "ident" alone is not one of the words.
void SessionServerTest::secretsStayOutOfHistory_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("recorded");
    QTest::addRow("identified in lower case") << "SELECT 'identified' AS x" << false;
    QTest::addRow("password as a label") << "SELECT 1 AS PassWord" << false;
    QTest::addRow("plain select") << "SELECT 'ident' AS x" << true;
}

// Leaving a script out concerns the history alone: it still runs, fills the tab and switches to
// the editor like any other.
void SessionServerTest::secretsStayOutOfHistory()
{
    QFETCH(QString, sql);
    QFETCH(bool, recorded);
    auto session = open();
    session->run(sql);
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(session->tabs().front().results.size(), size_t(1));
    QCOMPARE(session->mode(), WorkspaceMode::Query);
    QCOMPARE(m_history.size(), size_t(recorded ? 1 : 0));
}

// The tab that started the run is closed while the server still sleeps. The results then have
// nowhere to go: they are dropped without an error, no other tab receives them, the pane stays,
// and the history gets no entry.
void SessionServerTest::closedTabDropsResults()
{
    auto session = open();
    session->newTab(QStringLiteral("SELECT SLEEP(0.5)"));
    const QUuid target = session->activeTab();
    session->run();
    session->setMode(WorkspaceMode::Server);
    session->closeTab(target);
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    // The text set by perform remains, as the row count is written only along with a tab's
    // results.
    QCOMPARE(session->status(), QStringLiteral("Ready"));
    QCOMPARE(session->mode(), WorkspaceMode::Server);
    QCOMPARE(session->tabs().size(), size_t(1));
    QVERIFY(!session->tabs().front().result);
    QVERIFY(m_history.empty());
}

void SessionServerTest::usersListsAccounts()
{
    const QString user = uniqueName(QStringLiteral("vt_locked"));
    // A locked account gives a row with Y in the last column, next to root's N, so both values of
    // that column are seen.
    m_admin->run("CREATE USER " + SQL::value(user) + "@'localhost' IDENTIFIED BY 'x' ACCOUNT LOCK");
    auto session = open();
    session->users();
    QCOMPARE(session->mode(), WorkspaceMode::Users);
    QCOMPARE(session->status(), QStringLiteral("Reading users…"));
    QVERIFY(settle(*session));
    // Dropped before the comparisons, so that a failing one does not leave the account on the
    // server.
    m_admin->run("DROP USER " + SQL::value(user) + "@'localhost'");
    QCOMPARE(session->error(), std::nullopt);
    // A reference to the session's metadata. It is read to the end before serverInfo below puts
    // another result in its place.
    const QueryResult &accounts = session->metadata();
    QCOMPARE(accounts.columnNames(), QStringList({"User", "Host", "plugin", "account_locked"}));
    QStringList rows;
    for (const Row &row : accounts.rows) {
        QStringList cells;
        for (const Cell &cell : row)
            cells << cell.value_or(QStringLiteral("NULL"));
        rows << cells.join(u'|');
    }
    QVERIFY2(
        rows.contains(user + "|localhost|mysql_native_password|Y"), qPrintable(rows.join(u'\n')));
    QVERIFY(rows.contains(QStringLiteral("root|127.0.0.1||N")));

    session->serverInfo();
    QCOMPARE(session->mode(), WorkspaceMode::Server);
    QVERIFY(settle(*session));
    // The list of server variables is long and differs between servers, so the case checks for a
    // rough size and the column names instead of single values.
    QVERIFY(session->metadata().rows.size() > 100);
    QCOMPARE(session->metadata().columnNames(), QStringList({"Variable_name", "Value"}));
}

// Plain and encrypted connections are tried apart because the client library can report a cut
// connection with different codes for them.
void SessionServerTest::lostConnectionDisconnects_data()
{
    QTest::addColumn<TLSMode>("tls");
    QTest::addRow("plain") << TLSMode::Disabled;
    QTest::addRow("encrypted") << TLSMode::Require;
}

// The admin kills the connection while the session is idle, and the session learns of it from its
// next statement. It then has to turn that failure into a full disconnect: lists emptied, status
// changed, the error kept for the user.
void SessionServerTest::lostConnectionDisconnects()
{
    QFETCH(TLSMode, tls);
    ConnectionProfile profile = rootProfile(m_db->name());
    profile.tls = tls;
    auto session = connectedSession(profile, testServices());
    QVERIFY(settle(*session));
    QCOMPARE(session->cipher().isEmpty(), tls == TLSMode::Disabled);
    QVERIFY(!session->tables().isEmpty());
    m_admin->run(QStringLiteral("KILL CONNECTION %1").arg(session->connectionID()));

    QSignalSpy connectedChanged(session.get(), &ServerSession::connectedChanged);
    session->run(QStringLiteral("SELECT 1"));
    QVERIFY(settle(*session));
    QCOMPARE(session->connected(), false);
    // The end of the connection is announced once, not once for the failed statement and again for
    // the clean-up.
    QCOMPARE(connectedChanged.count(), 1);
    QVERIFY(session->databases().isEmpty());
    QVERIFY(session->tables().isEmpty());
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    const QString error = session->error().value_or(QString());
    // Three client codes are accepted: server gone, connection lost during a query, and a TLS
    // error. Which one appears depends on the moment and the transport at which the cut is
    // noticed.
    QVERIFY2(QRegularExpression(QStringLiteral("^Statement 1 failed: MySQL (2006|2013|2026): "))
                 .match(error)
                 .hasMatch(),
        qPrintable(error));

    // Nothing is sent on the dead connection any more, and Connect starts afresh at once.
    session->run(QStringLiteral("SELECT 1"));
    QCOMPARE(
        session->error(), std::optional<QString>(QStringLiteral("Connect to this server first.")));
    session->connect();
    QVERIFY(settle(*session));
    QVERIFY2(session->connected(), qPrintable(session->error().value_or(QString())));
    // The new connection uses the profile's TLS setting again and does not fall back to a plain
    // one.
    QCOMPARE(session->cipher().isEmpty(), tls == TLSMode::Disabled);
    session->run(QStringLiteral("SELECT 2"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(session->tabs().front().result->rows.front().front(), Cell(QStringLiteral("2")));
}

// The counterpart to the lost connection: an error that the server reports in answer to a
// statement leaves the connection usable, and the next statement runs on it without a new connect.
void SessionServerTest::failureOnALiveConnectionKeepsItConnected()
{
    auto session = open(m_db->name());
    QVERIFY(settle(*session));
    session->run(QStringLiteral("SELECT * FROM no_such_table"));
    QVERIFY(settle(*session));
    QVERIFY(session->error()->contains(QStringLiteral("MySQL 1146: ")));
    QCOMPARE(session->connected(), true);
    QCOMPARE(session->status(), QStringLiteral("Running 1 statement(s)… failed"));
    session->run(QStringLiteral("SELECT 3"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
}

void SessionServerTest::reconnectTellsWhatWentAway_data()
{
    QTest::addColumn<bool>("dropDatabase");
    QTest::addRow("the table") << false;
    QTest::addRow("the database") << true;
}

// A connection that comes back after its database or table went away lets them go with the
// server's own words, for names that need quoting too.
void SessionServerTest::reconnectTellsWhatWentAway()
{
    // After a reconnect the session goes back to its former database and table. Either may be gone
    // by then, and the connect still has to succeed, with the loss told as an error.
    QFETCH(bool, dropDatabase);
    // A backquote, an apostrophe and a letter outside ASCII in one name catch both a missing quote
    // in the statements and a changed name in the message.
    ScratchDatabase gone(*m_admin, QStringLiteral("vt_gone`'é"));
    const QString table = QStringLiteral("t`'ü");
    m_admin->run("CREATE TABLE " + gone.table(table) + " (id INT PRIMARY KEY)");
    m_admin->run("INSERT INTO " + gone.table(table) + " VALUES (1)");
    auto session = open();
    session->selectTable(table, gone.name());
    QVERIFY(settle(*session));
    QCOMPARE(session->selectedTable(), table);
    QCOMPARE(session->tableResult().rows.size(), 1);
    // The session is disconnected before the drop, so it cannot notice the loss until it connects
    // again; until then it still holds the names to go back to.
    session->disconnect();
    m_admin->run(dropDatabase ? "DROP DATABASE " + SQL::identifier(gone.name())
                              : "DROP TABLE " + gone.table(table));

    session->connect();
    QVERIFY(settle(*session));
    QVERIFY(session->connected());
    QCOMPARE(session->error(),
        std::optional<QString>(dropDatabase
                ? "The database " + gone.name()
                    + " is not selected any more: MySQL 1049: Unknown "
                      "database '"
                    + gone.name() + "'"
                : "The table " + table + " is no longer in " + gone.name() + ", so it is closed."));
    // A missing table leaves the database selected, a missing database takes the table with it. In
    // both rows the columns and rows of the table are emptied too, so no grid remains for
    // something that is gone.
    QCOMPARE(session->database(), dropDatabase ? QString() : gone.name());
    QCOMPARE(session->selectedTable(), QString());
    QVERIFY(session->columns().empty());
    QVERIFY(session->tableResult().rows.isEmpty());
}

void SessionServerTest::statementOverThePacketDisconnects()
{
    auto session = open(m_db->name());
    QVERIFY(settle(*session));
    // A NULL answer would become 0 here and fail the check below, instead of making the statement
    // too short to provoke the error.
    const qint64 packet
        = m_admin->scalar(QStringLiteral("SELECT @@max_allowed_packet")).value_or("0").toLongLong();
    // The upper bound keeps the text built below, which has as many letters as the limit has
    // bytes, at a size that the test can hold and send.
    QVERIFY(packet > 0 && packet < 64 * 1024 * 1024);
    // The server answers 1153 and closes the connection behind it.
    session->run(QStringLiteral("SELECT '") + QString(packet, u'a') + QStringLiteral("'"));
    // Sending a statement of this size takes longer than the others, so the wait gets its own
    // limit.
    QVERIFY(settle(*session, 60000));
    const QString error = session->error().value_or(QString());
    QVERIFY2(
        error.startsWith(QStringLiteral("Statement 1 failed: MySQL 1153: ")), qPrintable(error));
    // The error has a server code and not a client one, and still the connection is over. Its kind
    // alone does not tell that; lostConnectionDisconnects and this case together cover both
    // sources.
    QCOMPARE(session->connected(), false);
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    session->connect();
    QVERIFY(settle(*session));
    session->run(QStringLiteral("SELECT 4"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
}

// The definition opens as text in a new active tab and is not run. A view is used, so the
// statement has to work for more than base tables, and the text ends with a semicolon that makes
// it ready to run.
void SessionServerTest::showCreateOpensDefinition()
{
    auto session = open(m_db->name());
    session->selectTable(QStringLiteral("names"), m_db->name());
    QVERIFY(settle(*session));
    // The kind comes from the list of tables that was loaded with the default database.
    QCOMPARE(session->tableInfo()->kind, QStringLiteral("VIEW"));
    session->showCreate();
    QCOMPARE(session->status(), QStringLiteral("Reading table definition…"));
    QVERIFY(settle(*session));
    QCOMPARE(session->tabs().size(), size_t(2));
    const QueryTab &tab = session->tabs().back();
    QCOMPARE(tab.title, QStringLiteral("names · DDL"));
    QVERIFY(tab.sql.startsWith(QStringLiteral("CREATE ")));
    QVERIFY(tab.sql.contains(QStringLiteral("VIEW `names`")));
    QVERIFY(tab.sql.endsWith(u';'));
    QCOMPARE(session->activeTab(), tab.id);
    QCOMPARE(session->mode(), WorkspaceMode::Query);
}

// As each case waits on a running event loop but shows no window, a QCoreApplication is enough
// here.
QTEST_GUILESS_MAIN(SessionServerTest)
#include "tst_session_server.moc"
