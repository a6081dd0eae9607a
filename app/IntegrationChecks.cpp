/*
 * Runs a fixed series of checks against a live MySQL server, working in a database and an account
 * made for the run. runIntegrationChecks builds the profile, starts the signal watch and calls
 * runChecks, whose steps build on each other's data and therefore depend on their order. A failed
 * check or query leaves by exception, and the CleanUp object removes what was made. On a stop
 * signal the watch's thread kills the run's connection through breakOff, the run stops with an
 * exception, CleanUp continues on a fresh connection, and endIfSignalled then ends the process.
 */
#include "app/IntegrationChecks.h"

#include "app/CheckOutput.h"
#include "app/SignalWatch.h"
#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/ConnectionProfile.h"
#include "core/QueryResult.h"
#include "core/SQL.h"
#include "core/SQLScript.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

namespace Velmorant {

namespace {

using CheckOutput::fails;

// Shared by the exception that stops the run and the line endIfSignalled prints, so both read the
// same.
QString interruptedMessage()
{
    return QStringLiteral("The integration checks were interrupted.");
}

// After a stop signal the run ends at its next step; the clean-up runs on the way out.
void stopIfSignalled()
{
    if (SignalWatch::caught() != 0)
        throw AppError(interruptedMessage());
}

// The signal is looked at before the result. Once breakOff has killed the connection, fails()
// would take the lost connection for the rejection it expects, and other checks would be reported
// as FAIL; either way the interruption is reported instead.
void expect(bool holds, const QString &name)
{
    stopIfSignalled();
    CheckOutput::expect(holds, name);
}

// On the watch's thread: ends the run's connection from a fresh one, so that a statement the run
// waits for fails at once instead of when it is done, and nothing more is made on it.
void breakOff(const ConnectionProfile &profile, uint64_t runConnection)
{
    // The id is still 0 while the run has not connected, so there is nothing to kill; runChecks
    // looks for the signal itself right after storing the id.
    if (runConnection == 0)
        return;
    // Declared before the connection, so it ends after the connection has been destroyed.
    MySQLThreadScope thread;
    try {
        MySQLConnection killer(profile);
        killer.connect(QString());
        // KILL CONNECTION ends the whole session, not just its current statement, so later queries
        // on it fail too. If this attempt fails, the error is dropped and the run still stops at
        // its next stopIfSignalled.
        killer.query(QStringLiteral("KILL CONNECTION ") + QString::number(runConnection));
    } catch (...) {
    }
}

// Once the clean-up has run: a stop signal ends the process by that signal, with one line that
// says why.
void endIfSignalled()
{
    if (SignalWatch::caught() == 0)
        return;
    const QByteArray line = interruptedMessage().toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    SignalWatch::endBySignal();
}

// A read-back that is shorter than the check expects fails the check instead of reading past it.
bool cellIs(const QueryResult &result, size_t row, size_t column, const Cell &expected)
{
    // Both indexes count from 0. An expected std::nullopt stands for SQL NULL and differs from an
    // empty string.
    return row < size_t(result.rows.size()) && column < size_t(result.rows[row].size())
        && result.rows[row][column] == expected;
}

// A row without cells makes the whole result nullopt, which equals no expected list, so the
// comparing check fails. No rows at all give an empty list, not nullopt.
std::optional<std::vector<Cell>> firstCells(const QueryResult &result)
{
    std::vector<Cell> cells;
    for (const Row &row : result.rows) {
        if (row.empty())
            return std::nullopt;
        cells.push_back(row.front());
    }
    return cells;
}

QString readUtf8File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Could not read \"%1\": %2").arg(path, file.errorString()));
    // readAll has no failure result of its own, so the file's error state is the only way to tell
    // a broken read from a short file.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Could not read \"%1\": %2").arg(path, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError has a meaning only after
    // this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw AppError(QStringLiteral("\"%1\" is not UTF-8 text.").arg(path));
    return text;
}

// Removes what the run made, in reverse order of making, on every way out; each step ignores
// its own failure so that the later ones still run. A step that fails on the run's connection
// gets one more try on a fresh one, made with the profile as it was at the start: the run's
// connection may be gone, and what it made must not stay on the server.
class CleanUp {
public:
    CleanUp(MySQLConnection &connection, ConnectionProfile profile)
        : m_connection(connection)
        , m_profile(std::move(profile))
    {
    }
    // A copy would run the same removals a second time from its own destructor.
    CleanUp(const CleanUp &) = delete;
    CleanUp &operator=(const CleanUp &) = delete;

    // Only members that have been set lead to a step, so a run that stops early removes just what
    // it had got to. The account goes first and the main database last.
    ~CleanUp()
    {
        if (account)
            run(QStringLiteral("DROP USER ") + SQL::value(*account)
                + QStringLiteral("@'localhost'"));
        if (restoreDatabase)
            run(QStringLiteral("DROP DATABASE IF EXISTS ") + SQL::identifier(*restoreDatabase));
        if (exportFile)
            QFile::remove(*exportFile);
        if (database)
            run(QStringLiteral("DROP DATABASE ") + SQL::identifier(*database));
    }

    // runChecks fills these in as it goes. A name set before the attempt covers a creation that
    // fails half-way; the main database is set only after its CREATE has succeeded.
    std::optional<QString> database;
    std::optional<QString> exportFile;
    std::optional<QString> restoreDatabase;
    std::optional<QString> account;

private:
    // The destructor may run while an exception is already on its way out, and a second one
    // escaping would terminate the process, so everything is caught here. Each step tries the
    // run's connection first, even after an earlier one had to move to the fresh connection.
    void run(const QString &statement) noexcept
    {
        try {
            m_connection.query(statement);
            return;
        } catch (...) {
        }
        try {
            // Connected once at most: when that fails, the later steps fail at once.
            if (!m_fresh) {
                m_fresh = std::make_unique<MySQLConnection>(m_profile);
                m_fresh->connect(QString());
            }
            m_fresh->query(statement);
        } catch (...) {
        }
    }

    MySQLConnection &m_connection;
    ConnectionProfile m_profile;
    std::unique_ptr<MySQLConnection> m_fresh;
};

// Gives 32 hexadecimal digits without hyphens.
QString compactUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(u'-');
}

// The checks on the run's connection C; every way out runs the due clean-up steps.
void runChecks(ConnectionProfile profile, const std::optional<QString> &caFile,
    std::atomic<uint64_t> &runConnection)
{
    // The profile is a copy of its own because the TLS checks at the end change its host, mode and
    // CA path.
    MySQLConnection connection(profile);
    connection.connect(QString());
    // Publishing the id comes before the check that follows: a signal that arrived while the id
    // was 0 killed nothing and is noticed there, and a later one finds the id. Nothing has been
    // made on the server yet, so leaving here needs no clean-up.
    runConnection.store(connection.connectionID());
    stopIfSignalled();
    // Declared after the connection and so destroyed before it, while the reference it holds is
    // still valid.
    CleanUp cleanUp(connection, profile);

    expect(connection.cipher().isEmpty(),
        QStringLiteral("explicitly disabled TLS uses a local plaintext connection"));

    // The name has 15 + 32 = 47 characters, and 55 with the "_restore" added later, which stays
    // within MySQL's limit of 64 for a database name.
    const QString database = QStringLiteral("velmorant_test_") + compactUuid().toLower();
    connection.query(QStringLiteral("CREATE DATABASE ") + SQL::identifier(database)
        + QStringLiteral(" CHARACTER SET utf8mb4"));
    cleanUp.database = database;
    connection.use(database);

    // The apostrophe tests quoting; the emoji takes four bytes in UTF-8, which is why the database
    // is created with utf8mb4.
    const QString title = QStringLiteral("Shop's broom ") + QString::fromUcs4(U"\U0001F9F9");
    connection.query(QStringLiteral(
        "CREATE TABLE departments (id INT PRIMARY KEY, name VARCHAR(200)) ENGINE=InnoDB"));
    connection.query(QStringLiteral(
        "CREATE TABLE items (id INT PRIMARY KEY, department_id INT, title VARCHAR(255), qty INT, "
        "notes TEXT NULL, payload VARBINARY(20)) ENGINE=InnoDB"));
    connection.query(QStringLiteral("INSERT INTO departments VALUES (1,'Books')"));
    connection.query(QStringLiteral("INSERT INTO items VALUES (1,1,") + SQL::value(title)
        + QStringLiteral(",5,NULL,X'00FF')"));

    const QueryResult first = connection.query(QStringLiteral("SELECT * FROM items"));
    expect(first.rows.size() == 1 && cellIs(first, 0, 2, title),
        QStringLiteral("real MySQL query preserves Unicode and apostrophes"));
    expect(cellIs(first, 0, 4, std::nullopt) && cellIs(first, 0, 5, QStringLiteral("0x00FF")),
        QStringLiteral("real MySQL preserves NULL and binary values"));
    // SELECT * returns the columns in table order, so index 2 is title.
    expect(first.fields.size() > 2 && first.fields[2].database == database
            && first.fields[2].table == QStringLiteral("items")
            && first.fields[2].originalName == QStringLiteral("title"),
        QStringLiteral("query metadata identifies underlying source columns"));

    const QString newTitle = QStringLiteral("New 'title' \\ path");
    connection.updateCell(first, 0, 2, newTitle);
    expect(cellIs(connection.query(QStringLiteral("SELECT title FROM items")), 0, 0, newTitle),
        QStringLiteral("standard table cell edits persist correctly"));
    // first is const and still holds the title from before the last edit, while the row now holds
    // newTitle. That difference is what makes this update stale.
    expect(fails([&] { connection.updateCell(first, 0, 2, QStringLiteral("Should fail")); }),
        QStringLiteral("stale cell updates are rejected"));

    // The statement renames both columns, so the edit can only work if key and target are found by
    // their original names.
    const QueryResult aliased = connection.query(
        QStringLiteral("SELECT id AS item_key, title AS display_title FROM items"));
    connection.updateCell(aliased, 0, 1, QStringLiteral("Alias updated"));
    expect(cellIs(connection.query(QStringLiteral("SELECT title FROM items")), 0, 0,
               QStringLiteral("Alias updated")),
        QStringLiteral("aliased query-result cells are editable"));

    // The result carries the primary keys of both tables. Column 3 is departments.name, so the
    // edit has to use dept_key and leave items alone.
    const QueryResult joined = connection.query(QStringLiteral(
        "SELECT items.id AS item_id, items.title, departments.id AS dept_key, departments.name AS "
        "department FROM items LEFT JOIN departments ON items.department_id=departments.id"));
    connection.updateCell(joined, 0, 3, QStringLiteral("Magic"));
    expect(cellIs(connection.query(QStringLiteral("SELECT name FROM departments")), 0, 0,
               QStringLiteral("Magic")),
        QStringLiteral("joined query-result edits target the correct table"));

    const QueryResult withoutKey = connection.query(QStringLiteral("SELECT title FROM items"));
    expect(fails([&] { connection.updateCell(withoutKey, 0, 0, QStringLiteral("No")); }),
        QStringLiteral("query-result edits without the primary key are rejected"));
    // The key is present this time, so the refusal has to come from the computed column, which has
    // no source column to write to.
    const QueryResult calculated
        = connection.query(QStringLiteral("SELECT id, UPPER(title) AS calculated FROM items"));
    expect(fails([&] { connection.updateCell(calculated, 0, 1, QStringLiteral("No")); }),
        QStringLiteral("calculated query-result columns cannot be edited"));

    // Both rows share a = 1. A result with only a and value cannot tell them apart, and an update
    // by a alone would hit two rows.
    connection.query(QStringLiteral(
        "CREATE TABLE composite (a INT, b INT, value VARCHAR(100), PRIMARY KEY(a,b))"));
    connection.query(QStringLiteral("INSERT INTO composite VALUES (1,1,'first'),(1,2,'second')"));
    const QueryResult partialKey
        = connection.query(QStringLiteral("SELECT a,value FROM composite"));
    expect(fails([&] { connection.updateCell(partialKey, 0, 1, QStringLiteral("No")); }),
        QStringLiteral("real composite primary-key edits require every key column"));
    const QueryResult second
        = connection.query(QStringLiteral("SELECT * FROM composite WHERE b=2"));
    connection.updateCell(second, 0, 2, QStringLiteral("changed"));
    // Both rows are read back, so a change that spilled over to the first one would show.
    expect(firstCells(connection.query(QStringLiteral("SELECT value FROM composite ORDER BY b")))
            == std::vector<Cell> {QStringLiteral("first"), QStringLiteral("changed")},
        QStringLiteral("composite primary keys update exactly one row"));

    connection.query(QStringLiteral(
        "CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(100), manager_id INT NULL)"));
    connection.query(
        QStringLiteral("INSERT INTO people VALUES (1,'Manager',NULL),(2,'Employee',1)"));
    // The only row pairs worker 2 with boss 1, and both sides come from the same table. Column 3
    // is the boss's name, so the edit must land on id 1; taking the worker's key would rename
    // Employee instead.
    const QueryResult selfJoin = connection.query(QStringLiteral(
        "SELECT worker.id,worker.name,boss.id,boss.name FROM people worker JOIN people boss ON "
        "worker.manager_id=boss.id"));
    connection.updateCell(selfJoin, 0, 3, QStringLiteral("Boss updated"));
    expect(firstCells(connection.query(QStringLiteral("SELECT name FROM people ORDER BY id")))
            == std::vector<Cell> {QStringLiteral("Boss updated"), QStringLiteral("Employee")},
        QStringLiteral("self-join result edits distinguish table aliases correctly"));

    // notes starts as NULL, becomes an empty string and then NULL again. The second edit starts
    // from afterEmpty, because beforeEmpty no longer matches the row.
    const QueryResult beforeEmpty = connection.query(QStringLiteral("SELECT * FROM items"));
    connection.updateCell(beforeEmpty, 0, 4, QString());
    const QueryResult afterEmpty = connection.query(QStringLiteral("SELECT * FROM items"));
    expect(cellIs(afterEmpty, 0, 4, QString()),
        QStringLiteral("empty strings remain distinct from NULL after editing"));
    connection.updateCell(afterEmpty, 0, 4, std::nullopt);
    expect(cellIs(connection.query(QStringLiteral("SELECT notes FROM items")), 0, 0, std::nullopt),
        QStringLiteral("Set to NULL persists SQL NULL"));

    // composite has two rows, so a cap of 1 must cut one off. MySQL accepts no new query on a
    // connection while rows of the last result are unread, so the SELECT 42 that follows shows
    // that the rest was drained.
    const QueryResult capped = connection.query(QStringLiteral("SELECT * FROM composite"), 1);
    expect(capped.truncated && capped.rows.size() == 1,
        QStringLiteral("result display caps drain safely without losing connection sync"));
    expect(cellIs(connection.query(QStringLiteral("SELECT 42")), 0, 0, QStringLiteral("42")),
        QStringLiteral("connection remains usable after a truncated result"));

    {
        // Opened while the run's connection is still in use, and selects the database for itself,
        // since the current database belongs to a session.
        MySQLConnection other(profile);
        other.connect(QString());
        other.use(database);
        const QueryResult count = other.query(QStringLiteral("SELECT COUNT(*) FROM items"));
        expect(cellIs(count, 0, 0, QStringLiteral("1")),
            QStringLiteral("independent server sessions can query concurrently"));
        other.close();
    }

    connection.query(QStringLiteral("CREATE VIEW item_names AS SELECT id,title FROM items"));
    const QString exportFile
        = QDir(QDir::tempPath())
              .filePath(QStringLiteral("velmorant-")
                  + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                  + QStringLiteral(".sql"));
    // Set before the export starts, so that a file left half-written by a failure is removed as
    // well.
    cleanUp.exportFile = exportFile;
    connection.backup(database, exportFile, [](const QString &) {});
    const QString script = readUtf8File(exportFile);
    expect(script.contains(QStringLiteral("CREATE TABLE"))
            && script.contains(QStringLiteral("INSERT INTO"))
            && script.contains(QStringLiteral("VIEW"))
            && script.contains(QStringLiteral("Export complete")),
        QStringLiteral("schema/data export contains tables, rows, and views"));
    expect(!SQL::statements(script).isEmpty(),
        QStringLiteral("exported SQL can be parsed for import"));

    // Named before the replay creates it. The matching clean-up step uses IF EXISTS because the
    // replay may fail before its CREATE DATABASE.
    const QString restore = database + QStringLiteral("_restore");
    cleanUp.restoreDatabase = restore;
    // The quoted name moves the CREATE DATABASE and USE lines and the view's qualified names.
    QString replay = script;
    // Without this replacement the script would run against the database it was exported from, and
    // the comparison below would prove nothing.
    replay.replace(SQL::identifier(database), SQL::identifier(restore));
    for (const QString &statement : SQL::statements(replay))
        connection.query(statement);
    // Both queries name their database in full, so they do not depend on which one the replay left
    // selected. items has a single row by now, so the two results can be compared without an ORDER
    // BY.
    const QString columns = QStringLiteral("SELECT title,qty,notes,payload FROM ");
    const QueryResult restored
        = connection.query(columns + SQL::qualified(restore, QStringLiteral("items")));
    const QueryResult original
        = connection.query(columns + SQL::qualified(database, QStringLiteral("items")));
    expect(restored.rows == original.rows,
        QStringLiteral("exported SQL restores table data without losing values"));
    expect(cellIs(connection.query(QStringLiteral("SELECT COUNT(*) FROM ")
                      + SQL::qualified(restore, QStringLiteral("item_names"))),
               0, 0, QStringLiteral("1")),
        QStringLiteral("exported views restore successfully"));

    // The replayed USE switched the connection to the restored copy; the remaining statements name
    // their tables without a database and need the original one.
    connection.use(database);
    const QString defaultWord = QStringLiteral("o'clock");
    connection.query(
        QStringLiteral("CREATE TABLE defaults_check (id INT PRIMARY KEY AUTO_INCREMENT, "
                       "label VARCHAR(100) DEFAULT ")
        + SQL::defaultLiteral(defaultWord) + u')');
    // With no columns given, the server fills label from the stored default, so the read-back
    // shows how the literal was understood.
    connection.query(QStringLiteral("INSERT INTO defaults_check () VALUES ()"));
    expect(cellIs(connection.query(QStringLiteral("SELECT label FROM defaults_check")), 0, 0,
               defaultWord),
        QStringLiteral("table designer defaults preserve apostrophes"));

    const QString account = QStringLiteral("qv_") + compactUuid().left(8).toLower();
    // Fresh for every run, with the apostrophe and the backslash the check is about.
    const QString password = compactUuid().left(12) + u'\'' + compactUuid().left(12) + u'\\';
    // Due before the attempt: a creation that fails half-way must not leave the account behind.
    cleanUp.account = account;
    connection.createUser(account, QStringLiteral("localhost"), password);
    {
        // A copy, so that the later connections made from profile still log in as root.
        ConnectionProfile accountProfile = profile;
        accountProfile.user = account;
        MySQLConnection login(accountProfile);
        login.connect(password);
        expect(login.isOpen(),
            QStringLiteral(
                "native user creation and authentication handle quotes and backslashes"));
        login.close();
    }

    // The table holds two rows here and the target is the one with b = 1, so exactly one must
    // remain.
    const QueryResult target
        = connection.query(QStringLiteral("SELECT * FROM composite WHERE b=1"));
    connection.deleteRow(target, 0, database, QStringLiteral("composite"));
    expect(cellIs(connection.query(QStringLiteral("SELECT COUNT(*) FROM composite")), 0, 0,
               QStringLiteral("1")),
        QStringLiteral("primary-key row deletion deletes only its target"));

    // These two checks need a certificate that is valid for localhost but not for 127.0.0.1. Only
    // the host changes between them, so the refusal of the second can be put down to the name.
    if (caFile) {
        profile.host = QStringLiteral("localhost");
        profile.tls = TLSMode::Verify;
        profile.caPath = *caFile;
        {
            MySQLConnection secure(profile);
            secure.connect(QString());
            expect(!secure.cipher().isEmpty(),
                QStringLiteral("TLS connection validates a trusted server certificate"));
            secure.close();
        }
        profile.host = QStringLiteral("127.0.0.1");
        MySQLConnection mismatch(profile);
        expect(fails([&] { mismatch.connect(QString()); }),
            QStringLiteral("TLS rejects a hostname mismatch"));
    }

    // Reached only if no check has thrown. The numbers are written by hand: a new check raises
    // both, or only the 27 if it stands in the caFile block.
    CheckOutput::line(QString::number(caFile ? 27 : 25)
        + QStringLiteral(" real MySQL integration checks passed."));
}

} // namespace

void runIntegrationChecks(int64_t port, const std::optional<QString> &caFile)
{
    // The library takes the port as 32 bits and reads 0 as its default port: either would
    // quietly reach some other server.
    if (port < 1 || port > 65535)
        throw AppError(
            QStringLiteral("Port %1 cannot be used: the port must be between 1 and 65535.")
                .arg(port));

    // Declared first so that it ends last: after the clean-up and after C has closed.
    MySQLThreadScope thread;

    // This profile serves the run, the clean-up and breakOff alike. It must not be read-only,
    // because the checks create, edit and drop things.
    ConnectionProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Isolated test server");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = port;
    profile.user = QStringLiteral("root");
    profile.database = QString();
    profile.tls = TLSMode::Disabled;
    profile.caPath = QString();
    profile.readOnly = false;

    // Written by the run and read on the watch's thread, hence atomic. It is declared before the
    // watch, whose callback refers to it, and so outlives it; the profile is copied into the
    // callback instead.
    std::atomic<uint64_t> runConnection {0};
    // Ctrl+C or SIGTERM would otherwise end the run where it stands and leave what it made.
    SignalWatch watch([profile, &runConnection] { breakOff(profile, runConnection.load()); });
    try {
        runChecks(profile, caFile, runConnection);
    } catch (...) {
        // When this handler runs, the locals of runChecks are already destroyed, so the clean-up
        // is done. After a signal the process ends here; otherwise the original error goes on to
        // the caller.
        endIfSignalled();
        throw;
    }
    // Covers a signal that arrived after the last check, when no step was left to notice it.
    endIfSignalled();
}

} // namespace Velmorant
