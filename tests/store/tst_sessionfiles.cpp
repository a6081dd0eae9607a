/*
 * Drives a ServerSession through CSV export, saved queries, script import and database backup, and
 * checks the exact bytes, offered names, statuses and errors that result. No real file panel
 * opens: a test sets its answer beforehand, the session calls back into it, and the request is
 * recorded for later checks. Each test function or data row gets a new folder and new panels,
 * while one server database and one administrator connection last for the whole run. Tests that
 * plant a result or a script need no connection, which is why they expect the status
 * "Disconnected". Backup runs on after its call returns, so those tests wait until the session is
 * no longer busy before they look at the disk.
 */
#include "core/CSV.h"
#include "session/ServerSession.h"
#include "tests/session/SessionEngineAccess.h"
#include "tests/harness/WaitingPipe.h"
#include "tests/session/SessionTestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Velmorant;
using namespace Velmorant::StoreFixture;

namespace {

// Sets nothing but the name, which is what the expected CSV headers are built from. The bytes are
// read as UTF-8.
Field column(const char *name)
{
    Field field;
    field.name = QString::fromUtf8(name);
    return field;
}

// Puts a result into the active tab, as a finished run would.
void showInActiveTab(ServerSession &session, const QueryResult &result)
{
    // Works on a copy and hands it back through setTab(), the same way a test edits a tab's text.
    // The result is stored both in the list and as the current one, and index 0 points at that
    // sole list entry, so the three agree.
    QueryTab tab = session.tabs().at(size_t(session.tabIndex()));
    tab.results = {result};
    tab.result = result;
    tab.resultIndex = 0;
    session.setTab(session.tabIndex(), tab);
    session.setMode(WorkspaceMode::Query);
}

// Connecting goes on after connect() returns, so this turns the event loop until the session is
// idle and only then asks whether it is connected. The second wait lets work that starts once the
// connection stands come to its end, so that the caller begins with an idle session.
void connectAndWait(ServerSession &session)
{
    session.connect();
    QTRY_VERIFY_WITH_TIMEOUT(!session.busy(), 20000);
    QVERIFY2(session.connected(), qPrintable(session.error().value_or(session.status())));
    QTRY_VERIFY_WITH_TIMEOUT(!session.busy(), 20000);
}

// Runs one of the actions that write a chosen file whole: "csv", "query" or "backup".
void writeWith(ServerSession &session, const QString &action)
{
    // CSV export and saving a query are done when their calls return, so the wait below passes at
    // once for them; backup is what needs it. An action other than "csv" or "query" runs the
    // backup.
    if (action == u"csv")
        session.exportCSV();
    else if (action == u"query")
        session.saveQuery();
    else
        session.backup();
    QTRY_VERIFY_WITH_TIMEOUT(!session.busy(), 30000);
}

QStringList partialFiles(const QString &folder)
{
    // The pattern is a file wildcard, not a regular expression. The names begin with a dot, so
    // without QDir::Hidden the list would be empty even with a partial file left behind, and the
    // checks for leftovers would prove nothing.
    return QDir(folder).entryList({QStringLiteral(".*.partial")}, QDir::Files | QDir::Hidden);
}

} // namespace

// The private slots are the tests, and Qt Test runs them in the order declared here. A slot whose
// name ends in _data supplies rows for the slot of the same name, which then runs once for each
// row, with init() and cleanup() around every run.
class SessionFilesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void csvHoldsExactBytes();
    void csvOfResultWithoutColumnsOpensNoPanel();
    void csvWithHeaderOnly();
    void csvWriteFailureKeepsStatus();
    void csvOffersSelectedTableWithoutSlash();
    void declinedPanelsChangeNothing();
    void importOpensScriptForReview();
    void importSizeLimit_data();
    void importSizeLimit();
    void importLooksNoFurtherThanTheLimit();
    void importRefusesInvalidUtf8_data();
    void importRefusesInvalidUtf8();
    void importReportsUnreadableFile();
    void importRefusesANamedPipe();
    void saveQueryRenamesTab();
    void saveQueryKeepsTabOnFailure();
    void saveQueryUsesTabOfPanelOpening();
    void executeReviewedOpensTab();
    void backupNeedsDatabaseAndConnection();
    void backupWritesAndReplaces();
    void backupFailureKeepsExistingFile();
    void backupKilledMidwayKeepsExistingFile();
    void backupKeepsReplacedFilesMode_data();
    void backupKeepsReplacedFilesMode();
    void fullDiskGivesTheSystemsReason_data();
    void fullDiskGivesTheSystemsReason();
    void wholeFileWritesReplaceTheName_data();
    void wholeFileWritesReplaceTheName();

private:
    QString path(const QString &name) const { return m_dir->path() + u'/' + name; }
    // Replaces the answer of the panels object that the session already shares, so a test can call
    // this again halfway through and the next panel gets the new answer. An empty answer stands
    // for a declined panel. The answer is captured by value and so outlives the caller's variable.
    void answerSave(std::optional<QString> answer)
    {
        m_panels->save = [this, answer](const UserQuestions::SaveRequest &request) {
            m_offered.append(request.suggestedName);
            m_lastSave = request;
            return answer;
        };
    }
    // An open request has no suggested name to record, so a fixed marker is added instead. That
    // way m_offered counts both kinds of panel.
    void answerOpen(std::optional<QString> answer)
    {
        m_panels->open = [this, answer](const UserQuestions::OpenRequest &) {
            m_offered.append(QStringLiteral("(open)"));
            return answer;
        };
    }
    // The test answers the panels; passwords come from the keyring.
    SessionServices panels() const { return {m_panels, {}}; }

    // Held by pointer so that init() can put a new folder in its place; destroying the old one
    // removes it with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // One entry for each answered panel, in the order they opened. An empty list is the proof that
    // no panel was shown.
    QStringList m_offered;
    // Filled when a save panel is answered, and not reset by init(), so read it only after
    // m_offered has shown that a panel opened in the same test.
    UserQuestions::SaveRequest m_lastSave;
    std::shared_ptr<SessionTest::ScriptedQuestions> m_panels;
    QString m_database;
    // A connection apart from those of the sessions under test. It can drop a database or kill a
    // session's connection while that session is at work.
    std::unique_ptr<Admin> m_admin;
};

void SessionFilesTest::initTestCase()
{
    // The client library is set up before the first connection of the run is made.
    MySQLConnection::initializeLibrary();
    m_admin = std::make_unique<Admin>();
    m_database = uniqueName(QStringLiteral("velmorant_files_"));
    m_admin->query(QStringLiteral("CREATE DATABASE `%1`").arg(m_database));
    m_admin->query(QStringLiteral("CREATE TABLE `%1`.`orders` (id INT PRIMARY KEY, note TEXT)")
                       .arg(m_database));
    // Other tests count on these two rows: the CSV of this table must read "1","first" and then
    // "2",\N, so the NULL in the second row matters. Change them only together with
    // csvOffersSelectedTableWithoutSlash().
    m_admin->query(
        QStringLiteral("INSERT INTO `%1`.`orders` VALUES (1, 'first'), (2, NULL)").arg(m_database));
    // A legal table name that cannot be used as a file name, for the check that the slash is
    // replaced.
    m_admin->query(QStringLiteral("CREATE TABLE `%1`.`a/b` (id INT PRIMARY KEY)").arg(m_database));
    // Gives the backup a view beside the tables; backupWritesAndReplaces() expects a progress
    // status for it.
    m_admin->query(
        QStringLiteral("CREATE VIEW `%1`.`order_notes` AS SELECT note FROM `%1`.`orders`")
            .arg(m_database));
}

void SessionFilesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_offered.clear();
    m_panels = std::make_shared<SessionTest::ScriptedQuestions>();
}

void SessionFilesTest::cleanup()
{
    // Some tests leave a callback in the panels that refers to their own local variables. Dropping
    // the panels here means that no later test can reach it.
    m_panels.reset();
    m_dir.reset();
}

void SessionFilesTest::cleanupTestCase()
{
    m_admin->query(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_database));
}

void SessionFilesTest::csvHoldsExactBytes()
{
    auto session = ServerSession::create(serverProfile(), panels());
    QueryResult result;
    result.fields = {column("id"), column("say \"hi\""), column("notes")};
    // The cells cover what CSV could confuse. NULL is written as a bare \N, empty text as "" and
    // the literal text \N as "\N" in quotes, so the three can still be told apart in the file. The
    // other cells hold a comma, quotes, both kinds of line break and a letter outside ASCII.
    result.rows = {
        {u"1"_qs, std::nullopt, u""_qs},
        {u"2"_qs, u"a,b"_qs, u"line one\nline \"two\"\r\n"_qs},
        {u"\\N"_qs, u"café"_qs, std::nullopt},
    };
    showInActiveTab(*session, result);
    const QString target = path(QStringLiteral("out.csv"));
    // The target exists already, so the comparison below also shows that nothing of the old
    // content remains.
    QVERIFY(writeBytes(target, "old content that is longer than nothing"));
    answerSave(target);
    session->exportCSV();

    QCOMPARE(m_offered, QStringList {u"query-results.csv"_qs});
    // Only comma-separated text may be chosen, and a typed name without one gets ".csv".
    QCOMPARE(m_lastSave.nameFilters, QStringList {u"Comma-separated values (*.csv)"_qs});
    QCOMPARE(m_lastSave.defaultSuffix, u"csv"_qs);
    // Quotes inside a field are doubled, so say "hi" becomes "say ""hi""". Records end in CR LF,
    // while line breaks inside a cell are kept as they were: the lone LF after "line one" stays a
    // lone LF. The é is written as its two UTF-8 bytes.
    const QByteArray expected = "\"id\",\"say \"\"hi\"\"\",\"notes\"\r\n"
                                "\"1\",\\N,\"\"\r\n"
                                "\"2\",\"a,b\",\"line one\nline \"\"two\"\"\r\n\"\r\n"
                                "\"\\N\",\"caf\xC3\xA9\",\\N\r\n";
    QCOMPARE(fileBytes(target), expected);
    QCOMPARE(session->status(), u"Exported 3 displayed rows"_qs);
    QVERIFY(!session->error());
}

void SessionFilesTest::csvOfResultWithoutColumnsOpensNoPanel()
{
    // A statement that returns no columns leaves only a message and nothing to export. The panel
    // is still given an answer, so that if one did open, both the recorded name and the file would
    // show it.
    auto session = ServerSession::create(serverProfile(), panels());
    QueryResult result;
    result.message = QStringLiteral("0 rows affected");
    showInActiveTab(*session, result);
    answerSave(path(QStringLiteral("never.csv")));
    session->exportCSV();
    QVERIFY(m_offered.isEmpty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("never.csv"))));
    QCOMPARE(session->status(), u"Disconnected"_qs);
}

void SessionFilesTest::csvWithHeaderOnly()
{
    auto session = ServerSession::create(serverProfile(), panels());
    QueryResult result;
    // Columns, not rows, decide whether there is something to export: with two columns and no rows
    // the file holds the header line, and the status counts 0 rows.
    result.fields = {column("a"), column("b")};
    showInActiveTab(*session, result);
    answerSave(path(QStringLiteral("empty.csv")));
    session->exportCSV();
    QCOMPARE(fileBytes(path(QStringLiteral("empty.csv"))), QByteArray("\"a\",\"b\"\r\n"));
    QCOMPARE(session->status(), u"Exported 0 displayed rows"_qs);
}

void SessionFilesTest::csvWriteFailureKeepsStatus()
{
    auto session = ServerSession::create(serverProfile(), panels());
    QueryResult result;
    result.fields = {column("a")};
    showInActiveTab(*session, result);
    // The folder in this path does not exist, so the panel is answered but the write fails. The
    // session must then give an error and keep its earlier status instead of reporting an export.
    answerSave(path(QStringLiteral("missing-folder/out.csv")));
    session->exportCSV();
    QVERIFY(session->error());
    QVERIFY(!session->error()->isEmpty());
    QCOMPARE(session->status(), u"Disconnected"_qs);
}

void SessionFilesTest::csvOffersSelectedTableWithoutSlash()
{
    auto session = ServerSession::create(serverProfile(m_database), panels());
    connectAndWait(*session);
    // The order matters: "a/b" comes last and is still the selected table when the export below
    // asks for a name.
    for (const QString &table : {u"orders"_qs, u"a/b"_qs}) {
        session->selectTable(table, m_database);
        QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
        QCOMPARE(session->selectedTable(), table);
    }
    // The offered name follows the selected table also when the editor's result is shown.
    QueryResult result;
    result.fields = {column("x")};
    showInActiveTab(*session, result);
    // Declining is enough here, since only the offered name is checked: "a/b" becomes "a_b.csv".
    answerSave(std::nullopt);
    session->exportCSV();
    QCOMPARE(m_offered, QStringList {u"a_b.csv"_qs});
    QVERIFY(!m_offered.front().contains(u'/'));

    // Selecting a table leaves the editor's result and goes back to the data view, so this export
    // holds the rows of the table and not the planted column "x".
    session->selectTable(QStringLiteral("orders"), m_database);
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
    QCOMPARE(session->mode(), WorkspaceMode::Data);
    const QString target = path(QStringLiteral("orders.csv"));
    answerSave(target);
    session->exportCSV();
    QCOMPARE(m_offered.last(), u"orders.csv"_qs);
    QCOMPARE(fileBytes(target), QByteArray("\"id\",\"note\"\r\n\"1\",\"first\"\r\n\"2\",\\N\r\n"));
    QCOMPARE(session->status(), u"Exported 2 displayed rows"_qs);
}

void SessionFilesTest::declinedPanelsChangeNothing()
{
    auto session = ServerSession::create(serverProfile(), panels());
    QueryResult result;
    result.fields = {column("a")};
    showInActiveTab(*session, result);
    // Both the copy of the tabs and the signal spy are taken after the result is planted, so they
    // see only what the declined panels cause.
    const std::vector<QueryTab> tabs = session->tabs();
    QSignalSpy changed(session.get(), &ServerSession::changed);
    answerSave(std::nullopt);
    answerOpen(std::nullopt);
    session->exportCSV();
    session->saveQuery();
    session->importSQL();
    // Two save panels and one open panel were shown, so each action did reach its question before
    // it stopped.
    QCOMPARE(m_offered.size(), 3);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(session->tabs(), tabs);
    QVERIFY(!session->error());
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void SessionFilesTest::importOpensScriptForReview()
{
    auto session = ServerSession::create(serverProfile(), panels());
    const QString script = path(QStringLiteral("restore.v2.sql"));
    // The ï takes two bytes in UTF-8, so comparing the bytes further down also shows that the text
    // was decoded and kept without loss.
    const QByteArray text = "DROP TABLE t;\n-- naïve comment\nCREATE TABLE t (id INT);\n";
    QVERIFY(writeBytes(script, text));
    answerOpen(script);
    session->importSQL();
    QCOMPARE(session->tabs().size(), size_t(2));
    const QueryTab &tab = session->tabs().back();
    // The tab takes the whole file name, inner dot and suffix included. Saving a query differs:
    // there "report.sql" gives the title "report".
    QCOMPARE(tab.title, u"restore.v2.sql"_qs);
    QCOMPARE(tab.sql.toUtf8(), text);
    // The script is only loaded: the tab counts as unchanged and has no result, and nothing runs
    // until the user starts it.
    QVERIFY(!tab.dirty);
    QVERIFY(!tab.result);
    QCOMPARE(session->activeTab(), tab.id);
    QCOMPARE(session->mode(), WorkspaceMode::Query);
    QCOMPARE(session->status(), u"Script loaded for review. Run to import."_qs);
    QVERIFY(!session->error());
    QVERIFY(!session->busy());
}

void SessionFilesTest::importSizeLimit_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("opens");
    // The limit itself is still accepted; the next row goes over it by a single byte.
    QTest::addRow("exactly 20,000,000 bytes") << QByteArray(20'000'000, 'x') << true;
    QTest::addRow("one byte more") << QByteArray(20'000'001, 'x') << false;
    // The byte-order mark is no part of the text that the limit counts.
    const QByteArray mark("\xEF\xBB\xBF");
    QTest::addRow("20,000,000 bytes after a byte-order mark")
        << mark + QByteArray(20'000'000, 'x') << true;
    QTest::addRow("one byte more after a byte-order mark")
        << mark + QByteArray(20'000'001, 'x') << false;
    // Bytes count, not characters: ten million and one two-byte letters.
    QByteArray wide;
    // Gives 10,000,001 letters but 20,000,002 bytes. A limit that counted characters would let
    // this through.
    for (int n = 0; n < 10'000'001; ++n)
        wide += "\xC3\xA9";
    QTest::addRow("two-byte letters over the limit") << wide << false;
}

void SessionFilesTest::importSizeLimit()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, opens);
    auto session = ServerSession::create(serverProfile(), panels());
    const QString script = path(QStringLiteral("big.sql"));
    QVERIFY(writeBytes(script, content));
    answerOpen(script);
    session->importSQL();
    if (opens) {
        QCOMPARE(session->tabs().size(), size_t(2));
        // Each 'x' is one byte and one character, so the size is the same in both. In the row with
        // a byte-order mark this also shows that the mark did not end up in the tab's text.
        QCOMPARE(session->tabs().back().sql.size(), 20'000'000);
        QVERIFY(!session->error());
    } else {
        QCOMPARE(session->tabs().size(), size_t(1));
        QCOMPARE(session->error(),
            std::optional<QString>(u"Use a command-line import for scripts larger than 20 MB."_qs));
        QCOMPARE(session->status(), u"Disconnected"_qs);
    }
}

void SessionFilesTest::importLooksNoFurtherThanTheLimit()
{
    // 400 MB, sparse, with a byte that is no UTF-8 at its very end: only a file read to the end
    // would see it and report the encoding instead of the size.
    auto session = ServerSession::create(serverProfile(), panels());
    const QString script = path(QStringLiteral("huge.sql"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Growing the file by resizing fills it with zero bytes, which are valid UTF-8. The byte put
    // at the end is therefore the only one that could cause an encoding error.
    QVERIFY(file.resize(400'000'000));
    QVERIFY(file.seek(400'000'000 - 1));
    QVERIFY(file.putChar('\xFF'));
    file.close();
    answerOpen(script);
    session->importSQL();
    QCOMPARE(session->tabs().size(), size_t(1));
    QCOMPARE(session->error(),
        std::optional<QString>(u"Use a command-line import for scripts larger than 20 MB."_qs));
}

void SessionFilesTest::importRefusesInvalidUtf8_data()
{
    QTest::addColumn<QByteArray>("content");
    // In UTF-8 the byte E9 announces two more bytes of the same letter, but a quote follows, so
    // the text cannot be decoded.
    QTest::addRow("Latin-1 letter") << QByteArray("SELECT 'caf\xE9';\n");
    // A file cut off inside a letter must not open with the letter silently dropped.
    QTest::addRow("ends inside a two-byte letter") << QByteArray("SELECT 'caf\xC3");
    // E2 82 are the first two bytes of a three-byte letter such as €, and the file ends before the
    // third.
    QTest::addRow("ends inside a three-byte letter") << QByteArray("SELECT '\xE2\x82");
}

void SessionFilesTest::importRefusesInvalidUtf8()
{
    QFETCH(QByteArray, content);
    auto session = ServerSession::create(serverProfile(), panels());
    const QString script = path(QStringLiteral("latin1.sql"));
    QVERIFY(writeBytes(script, content));
    answerOpen(script);
    session->importSQL();
    QCOMPARE(session->tabs().size(), size_t(1));
    QVERIFY(session->error());
    QVERIFY2(session->error()->contains(u"latin1.sql"), qPrintable(*session->error()));
    QCOMPARE(session->status(), u"Disconnected"_qs);
}

void SessionFilesTest::importReportsUnreadableFile()
{
    auto session = ServerSession::create(serverProfile(), panels());
    // Nothing creates this file, as if it had been removed between choosing and reading it. No tab
    // may open for it.
    answerOpen(path(QStringLiteral("gone.sql")));
    session->importSQL();
    QCOMPARE(session->tabs().size(), size_t(1));
    QVERIFY(session->error());
    QVERIFY(!session->error()->isEmpty());
}

void SessionFilesTest::importRefusesANamedPipe()
{
    // Opened, the pipe would hand over its script at once; refused, nothing ever reads it.
    auto session = ServerSession::create(serverProfile(), panels());
    const QString script = path(QStringLiteral("pipe.sql"));
    // The pipe has to exist before the import starts, and the object stays alive until the test
    // ends.
    const TestSupport::WaitingPipe pipe(script, "SELECT 1;\n");
    QVERIFY(pipe.made());
    answerOpen(script);
    session->importSQL();
    QCOMPARE(session->tabs().size(), size_t(1));
    QCOMPARE(session->error(), std::optional<QString>(u"“pipe.sql” is not a regular file."_qs));
    QCOMPARE(session->status(), u"Disconnected"_qs);
}

void SessionFilesTest::saveQueryRenamesTab()
{
    auto session = ServerSession::create(serverProfile(), panels());
    QueryTab tab = session->tabs().front();
    tab.sql = QStringLiteral("SELECT 'Grüße';");
    tab.dirty = true;
    session->setTab(0, tab);
    const QString target = path(QStringLiteral("report.sql"));
    answerSave(target);
    session->saveQuery();
    // The offered name is the tab's title with ".sql" added. Unlike the CSV export, this panel
    // sets no name filter and no default suffix.
    QCOMPARE(m_offered, QStringList {u"Query 1.sql"_qs});
    QVERIFY(m_lastSave.nameFilters.isEmpty());
    QVERIFY(m_lastSave.defaultSuffix.isEmpty());
    QCOMPARE(fileBytes(target), tab.sql.toUtf8());
    // After the write the tab is named after the chosen file without its suffix and no longer
    // counts as changed.
    QCOMPARE(session->tabs().front().title, u"report"_qs);
    QVERIFY(!session->tabs().front().dirty);
    QCOMPARE(session->status(), u"Query saved"_qs);

    // A title from a file name must not offer a path into another folder.
    tab = session->tabs().front();
    tab.title = QStringLiteral("../etc/passwd");
    // Each slash turns into an underscore while the dots stay, so "../etc/passwd" is offered as
    // ".._etc_passwd.sql", a plain name within the folder.
    session->setTab(0, tab);
    answerSave(std::nullopt);
    session->saveQuery();
    QCOMPARE(m_offered.last(), u".._etc_passwd.sql"_qs);
}

void SessionFilesTest::saveQueryKeepsTabOnFailure()
{
    auto session = ServerSession::create(serverProfile(), panels());
    QueryTab tab = session->tabs().front();
    tab.dirty = true;
    session->setTab(0, tab);
    // The write fails because the folders are missing. Title and changed mark may follow only a
    // successful write, otherwise the user would take unsaved text for saved.
    answerSave(path(QStringLiteral("no/such/folder/report.sql")));
    session->saveQuery();
    QVERIFY(session->error());
    QCOMPARE(session->tabs().front().title, u"Query 1"_qs);
    QVERIFY(session->tabs().front().dirty);
    QCOMPARE(session->status(), u"Disconnected"_qs);
}

void SessionFilesTest::saveQueryUsesTabOfPanelOpening()
{
    auto session = ServerSession::create(serverProfile(), panels());
    const QUuid first = session->tabs().front().id;
    session->newTab(QStringLiteral("SELECT 'second';"));
    // Makes the first tab the active one again, so that the save starts from it while a second tab
    // exists.
    session->setActiveTab(first);
    const QString target = path(QStringLiteral("first.sql"));
    // While the panel is open the user (or a queued completion) switches tabs.
    m_panels->save = [&](const UserQuestions::SaveRequest &request) -> std::optional<QString> {
        // The name is recorded before the switch. After it the second tab is active, yet the file
        // must get the first tab's text, and only the first tab may be renamed.
        m_offered.append(request.suggestedName);
        session->setActiveTab(session->tabs().back().id);
        return target;
    };
    session->saveQuery();
    QCOMPARE(m_offered, QStringList {u"Query 1.sql"_qs});
    QCOMPARE(fileBytes(target), session->tabs().front().sql.toUtf8());
    QCOMPARE(session->tabs().front().title, u"first"_qs);
    QCOMPARE(session->tabs().back().title, u"Query 2"_qs);
}

void SessionFilesTest::executeReviewedOpensTab()
{
    auto session = ServerSession::create(serverProfile(), panels());
    // Starts from another view so that the change to the query view can be seen.
    session->setMode(WorkspaceMode::Structure);
    // In spite of its name the call only opens a tab with the statement: the session is not
    // connected and does not become busy. Without a title of its own the tab is called "SQL
    // change".
    session->executeReviewed(QStringLiteral("DROP TABLE `shop`.`orders`"));
    QCOMPARE(session->tabs().size(), size_t(2));
    QCOMPARE(session->tabs().back().title, u"SQL change"_qs);
    QCOMPARE(session->tabs().back().sql, u"DROP TABLE `shop`.`orders`"_qs);
    QCOMPARE(session->activeTab(), session->tabs().back().id);
    QCOMPARE(session->mode(), WorkspaceMode::Query);
    QVERIFY(!session->busy());
    session->executeReviewed(QStringLiteral("TRUNCATE t"), QStringLiteral("Truncate t"));
    QCOMPARE(session->tabs().back().title, u"Truncate t"_qs);
}

void SessionFilesTest::backupNeedsDatabaseAndConnection()
{
    answerSave(path(QStringLiteral("x.sql")));
    auto noDatabase = ServerSession::create(serverProfile(), panels());
    // Neither a database nor a connection is there, and the missing database is what gets
    // reported, so that check comes first.
    noDatabase->backup();
    QCOMPARE(noDatabase->error(), std::optional<QString>(u"Select a database first."_qs));

    auto disconnected = ServerSession::create(serverProfile(m_database), panels());
    disconnected->backup();
    QCOMPARE(disconnected->error(), std::optional<QString>(u"Connect to this server first."_qs));
    QCOMPARE(disconnected->status(), u"Disconnected"_qs);

    auto busy = ServerSession::create(serverProfile(m_database), panels());
    connectAndWait(*busy);
    // Keeps the connection occupied for about a second. The first function does the work on the
    // connection and the second takes the result, which is not needed here.
    SessionEngineAccess::perform(
        *busy, QStringLiteral("Waiting…"),
        [](MySQLConnection &connection) {
            return connection.query(QStringLiteral("SELECT SLEEP(1)"));
        },
        [](QueryResult) {});
    QVERIFY(busy->busy());
    // While other work runs, the request is dropped without a panel, and the status of the running
    // work stays.
    busy->backup();
    QCOMPARE(busy->status(), u"Waiting…"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(!busy->busy(), 20000);

    // A panel answer was ready all along, so the empty list shows that all three refusals came
    // before any question was asked.
    QVERIFY(m_offered.isEmpty());
    QVERIFY(QDir(m_dir->path()).isEmpty());

    // A declined panel starts no export.
    answerSave(std::nullopt);
    QSignalSpy busyChanged(busy.get(), &ServerSession::busyChanged);
    busy->backup();
    QCOMPARE(m_offered.size(), 1);
    QCOMPARE(busyChanged.size(), 0);
    QCOMPARE(busy->status(), u"Ready"_qs);
    QVERIFY(QDir(m_dir->path()).isEmpty());

    // Work that starts while the panel is open (a click elsewhere, a queued refresh) leaves the
    // chosen export refused in words, not dropped.
    m_panels->save = [&busy, this](const UserQuestions::SaveRequest &) {
        // Runs inside the panel's answer, after backup() found the session idle. It therefore has
        // to look again once the panel closes, and here it must report an error and write no file.
        busy->run(QStringLiteral("SELECT SLEEP(1)"));
        return std::optional<QString>(path(QStringLiteral("late.sql")));
    };
    busy->backup();
    QVERIFY(busy->busy());
    QCOMPARE(busy->error(),
        std::optional<QString>(
            u"Wait for this connection's current operation to finish, then try again."_qs));
    QTRY_VERIFY_WITH_TIMEOUT(!busy->busy(), 20000);
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void SessionFilesTest::backupWritesAndReplaces()
{
    auto session = ServerSession::create(serverProfile(m_database), panels());
    connectAndWait(*session);
    const QString target = path(QStringLiteral("shop.sql"));
    QVERIFY(writeBytes(target, "an older export\n"));
    answerSave(target);
    QStringList statuses;
    // Reads the status at every change, because the progress texts replace one another and only
    // the last could be seen afterwards.
    connect(session.get(), &ServerSession::statusChanged, this,
        [&] { statuses.append(session->status()); });
    session->backup();
    QCOMPARE(m_offered, QStringList {m_database + u"-export.sql"_qs});
    QVERIFY(m_lastSave.nameFilters.isEmpty());
    QVERIFY(m_lastSave.defaultSuffix.isEmpty());
    QVERIFY(session->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 30000);
    QVERIFY2(!session->error(), qPrintable(session->error().value_or(QString())));
    QCOMPARE(session->status(), u"Schema and data exported to shop.sql"_qs);
    QCOMPARE(statuses.first(), u"Exporting schema and data…"_qs);
    QVERIFY2(statuses.contains(u"Exporting orders…"_qs), qPrintable(statuses.join(u" | ")));
    QVERIFY(statuses.contains(u"Exporting order_notes…"_qs));
    // The session goes back to "Ready" when the work ends, and only then is the message naming the
    // file set, so "Ready" is the last but one.
    QCOMPARE(statuses.at(statuses.size() - 2), u"Ready"_qs);

    const QByteArray script = fileBytes(target);
    QVERIFY(script.startsWith("-- Velmorant export"));
    QVERIFY(script.contains("INSERT INTO `orders`"));
    // The closing line marks a complete export, which is why other tests look for it too.
    QVERIFY(script.endsWith("-- Export complete.\n"));
    QVERIFY(partialFiles(m_dir->path()).isEmpty());
    QCOMPARE(filesBelow(m_dir->path()), QStringList {u"shop.sql"_qs});
}

void SessionFilesTest::backupFailureKeepsExistingFile()
{
    // The current database goes away after connecting: the export fails when it lists the tables.
    const QString gone = uniqueName(QStringLiteral("velmorant_gone_"));
    m_admin->query(QStringLiteral("CREATE DATABASE `%1`").arg(gone));
    auto session = ServerSession::create(serverProfile(gone), panels());
    connectAndWait(*session);
    // The drop has to come after connecting: without the database beforehand, the session could
    // not have connected to it.
    m_admin->query(QStringLiteral("DROP DATABASE `%1`").arg(gone));
    const QString target = path(QStringLiteral("keep.sql"));
    const QByteArray original = "-- the export that worked last week\n";
    QVERIFY(writeBytes(target, original));
    answerSave(target);
    session->backup();
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 30000);
    QVERIFY(session->error());
    QCOMPARE(session->status(), u"Exporting schema and data… failed"_qs);
    QCOMPARE(fileBytes(target), original);
    QCOMPARE(filesBelow(m_dir->path()), QStringList {u"keep.sql"_qs});
    QVERIFY(partialFiles(m_dir->path()).isEmpty());

    // No folder for the temporary file: the writer cannot start.
    auto connected = ServerSession::create(serverProfile(m_database), panels());
    connectAndWait(*connected);
    answerSave(path(QStringLiteral("gone/keep.sql")));
    connected->backup();
    QTRY_VERIFY_WITH_TIMEOUT(!connected->busy(), 30000);
    // The export never gets as far as writing, so this is a fixed text. Nothing may be left behind
    // from the attempt, and the file of the first half is still the only one.
    QCOMPARE(connected->error(), std::optional<QString>(u"Cannot create the backup file."_qs));
    QCOMPARE(filesBelow(m_dir->path()), QStringList {u"keep.sql"_qs});
}

void SessionFilesTest::backupKilledMidwayKeepsExistingFile()
{
    const QString database = uniqueName(QStringLiteral("velmorant_big_"));
    m_admin->query(QStringLiteral("CREATE DATABASE `%1`").arg(database));
    // Two tables of 300,000 rows with 200 letters each, about 60 MB of text apiece. The kill comes
    // as the first one starts, and the second would still need the connection, so the export
    // cannot finish ahead of it.
    for (const char *table : {"a_big", "b_big"}) {
        m_admin->query(QStringLiteral("CREATE TABLE `%1`.`%2` (id INT PRIMARY KEY, payload TEXT)")
                           .arg(database, QString::fromLatin1(table)));
        // The seq_1_to_300000 table is supplied by MariaDB's sequence engine, so the rows are made
        // on the server by a single statement.
        m_admin->query(QStringLiteral(
            "INSERT INTO `%1`.`%2` SELECT seq, REPEAT('x', 200) FROM `%1`.seq_1_to_300000")
                           .arg(database, QString::fromLatin1(table)));
    }

    auto session = ServerSession::create(serverProfile(database), panels());
    connectAndWait(*session);
    const QString target = path(QStringLiteral("big.sql"));
    const QByteArray original = "-- keep me byte for byte\r\n\x01\x02";
    QVERIFY(writeBytes(target, original));
    answerSave(target);
    bool killed = false;
    QStringList partialDuringExport;
    QByteArray targetDuringExport;
    connect(session.get(), &ServerSession::statusChanged, this, [&] {
        // The flag lets the kill happen once, even if a status for this table comes again.
        if (!killed && session->status().startsWith(u"Exporting a_big")) {
            killed = true;
            // Both observations are taken before the kill, while the export is under way, and are
            // compared after it has ended.
            partialDuringExport = partialFiles(m_dir->path());
            targetDuringExport = fileBytes(target);
            m_admin->query(QStringLiteral("KILL CONNECTION %1").arg(session->connectionID()));
        }
    });
    session->backup();
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 60000);
    // Dropped before the checks below, since a failed check leaves the function at once and the
    // large database would stay on the server.
    m_admin->query(QStringLiteral("DROP DATABASE `%1`").arg(database));
    QVERIFY(killed);
    // While the script is written it goes to a hidden file beside the target, which is untouched.
    QCOMPARE(partialDuringExport.size(), 1);
    // The name is a dot, a UUID in capitals with groups of 8, 4, 4, 4 and 12 hexadecimal digits,
    // and ".partial".
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^\\.[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.partial$"))
                 .match(partialDuringExport.front())
                 .hasMatch(),
        qPrintable(partialDuringExport.front()));
    QCOMPARE(targetDuringExport, original);
    QVERIFY2(session->error(), qPrintable(session->status()));
    // The connection went with the kill.
    QVERIFY(!session->connected());
    QCOMPARE(session->status(), u"Disconnected"_qs);
    QCOMPARE(fileBytes(target), original);
    QVERIFY(partialFiles(m_dir->path()).isEmpty());
    QCOMPARE(filesBelow(m_dir->path()), QStringList {u"big.sql"_qs});
}

void SessionFilesTest::backupKeepsReplacedFilesMode_data()
{
    // The mode of the file that the export replaces; -1 for none.
    QTest::addColumn<int>("existing");
    QTest::addColumn<unsigned>("mode");
    // Without a file to replace, the export must choose 0600 by itself; with one, it takes over
    // the mode of that file.
    QTest::addRow("a new file is the owner's only") << -1 << 0600u;
    QTest::addRow("an owner-only file stays so") << 0600 << 0600u;
    QTest::addRow("a shared file stays shared") << 0640 << 0640u;
}

void SessionFilesTest::backupKeepsReplacedFilesMode()
{
    QFETCH(int, existing);
    QFETCH(unsigned, mode);
    // The common mask, under which a file made without care is readable by everyone.
    const mode_t previousMask = ::umask(022);
    auto session = ServerSession::create(serverProfile(m_database), panels());
    connectAndWait(*session);
    const QString target = path(QStringLiteral("dump.sql"));
    if (existing >= 0) {
        QVERIFY(writeBytes(target, "an older export\n"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(existing)), 0);
    }
    answerSave(target);
    session->backup();
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 30000);
    ::umask(previousMask);
    QVERIFY2(!session->error(), qPrintable(session->error().value_or(QString())));
    QVERIFY(fileBytes(target).endsWith("-- Export complete.\n"));
    QCOMPARE(posixMode(target), mode);
}

void SessionFilesTest::fullDiskGivesTheSystemsReason_data()
{
    QTest::addColumn<QString>("action");
    QTest::addRow("CSV export") << "csv";
    QTest::addRow("saved query") << "query";
    QTest::addRow("database export") << "backup";
}

void SessionFilesTest::fullDiskGivesTheSystemsReason()
{
    QFETCH(QString, action);
    // More than the limit in every case: 300 rows of 100 letters, as a result and as a table.
    const QString table = uniqueName(QStringLiteral("wide_"));
    // The table is what gives the backup enough to write; the CSV and the query get their content
    // from the tab below.
    m_admin->query(QStringLiteral("CREATE TABLE `%1`.`%2` (id INT PRIMARY KEY, v TEXT)")
                       .arg(m_database, table));
    m_admin->query(
        QStringLiteral("INSERT INTO `%1`.`%2` SELECT seq, REPEAT('v', 100) FROM `%1`.seq_1_to_300")
            .arg(m_database, table));
    auto session = ServerSession::create(serverProfile(m_database), panels());
    connectAndWait(*session);
    const QString target = path(QStringLiteral("out.txt"));
    const QByteArray original = "what was there before\n";
    QVERIFY(writeBytes(target, original));
    answerSave(target);
    QueryResult result;
    result.fields = {column("v")};
    result.rows = QList<Row>(300, Row {Cell(QString(100, u'v'))});
    showInActiveTab(*session, result);
    // Fetched only after the result was planted: an older copy of the tab would put back a tab
    // without that result. The text is 12 bytes repeated 1000 times, 12,000 bytes in all.
    QueryTab tab = session->tabs().front();
    tab.sql = QStringLiteral("SELECT 'v';\n").repeated(1000);
    session->setTab(0, tab);
    {
        // Confined to this block, so that setting up the files before and reading them back
        // afterwards are not affected by it.
        FullDisk full;
        writeWith(*session, action);
    }
    m_admin->query(QStringLiteral("DROP TABLE `%1`.`%2`").arg(m_database, table));
    // All three actions must give the same reason from the system, keep the old file whole and
    // leave no partial file beside it.
    QCOMPARE(session->error(), std::optional<QString>(FullDisk::reason()));
    QCOMPARE(fileBytes(target), original);
    QCOMPARE(filesBelow(m_dir->path()), QStringList {u"out.txt"_qs});
}

void SessionFilesTest::wholeFileWritesReplaceTheName_data()
{
    QTest::addColumn<QString>("action");
    // What the chosen name holds before: "nothing", "a file" of mode 0640 or "a link" that
    // another user planted there, pointing at a file of theirs of mode 0644.
    QTest::addColumn<QString>("before");
    QTest::addColumn<unsigned>("mode");
    for (const char *action : {"csv", "query", "backup"}) {
        // A link counts like a new name: the expected mode is 0600, not the 0644 of the file it
        // points at. Only a regular file passes its mode on.
        QTest::addRow("%s, new file", action) << action << "nothing" << 0600u;
        QTest::addRow("%s over a file", action) << action << "a file" << 0640u;
        QTest::addRow("%s over a planted link", action) << action << "a link" << 0600u;
    }
}

void SessionFilesTest::wholeFileWritesReplaceTheName()
{
    QFETCH(QString, action);
    QFETCH(QString, before);
    QFETCH(unsigned, mode);
    // A shared folder like /tmp: everyone may add names, only their owners may remove them.
    const QString shared = path(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    // The leading 1 is the sticky bit, which gives the folder the rule described above; 777 lets
    // everyone write to it.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = path(QStringLiteral("victim.txt"));
    const QByteArray victimBytes = "someone else's file\n";
    QVERIFY(writeBytes(victim, victimBytes));
    QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 0644), 0);
    const QString target = shared + QStringLiteral("/out.txt");
    if (before == u"a file") {
        QVERIFY(writeBytes(target, "an older copy\n"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    } else if (before == u"a link") {
        // Creates the link under the target's name, pointing at the other file. A writer that
        // opened the target and wrote to it would follow the link and overwrite that file.
        QVERIFY(QFile::link(victim, target));
    }

    const mode_t previousMask = ::umask(022);
    auto session = ServerSession::create(serverProfile(m_database), panels());
    connectAndWait(*session);
    QueryResult result;
    // The result and the query text are both set whatever the action, so one setup serves all
    // three and only the chosen one is written.
    result.fields = {column("v")};
    result.rows = {Row {Cell(u"exported"_qs)}};
    showInActiveTab(*session, result);
    QueryTab tab = session->tabs().front();
    tab.sql = QStringLiteral("SELECT 'saved';\n");
    session->setTab(0, tab);
    answerSave(target);
    writeWith(*session, action);
    ::umask(previousMask);

    QVERIFY2(!session->error(), qPrintable(session->error().value_or(QString())));
    // Neither the content nor the mode of the other file may change, and this is checked in every
    // row, not just those with the link.
    QCOMPARE(fileBytes(victim), victimBytes);
    QCOMPARE(posixMode(victim), 0644u);
    const QFileInfo written(target);
    // The finished file takes the place of the name itself, so where the link was there is now a
    // regular file.
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    const QByteArray bytes = fileBytes(target);
    if (action == u"csv")
        QCOMPARE(bytes, QByteArray("\"v\"\r\n\"exported\"\r\n"));
    else if (action == u"query")
        QCOMPARE(bytes, QByteArray("SELECT 'saved';\n"));
    else
        QVERIFY(bytes.endsWith("-- Export complete.\n"));
    QCOMPARE(posixMode(target), mode);
    QVERIFY(partialFiles(shared).isEmpty());
}

// Runs the tests with a QCoreApplication, which gives the waits an event loop without needing a
// display.
QTEST_GUILESS_MAIN(SessionFilesTest)
#include "tst_sessionfiles.moc"
