/*
 * Runs one server connection for the screens: statements execute on m_worker, and their results
 * return to the GUI thread as queued steps that update the published state. Most operations go
 * through perform and performErased, which turn a request away while m_busy is set or the session
 * is disconnected, and end in finishPerform, which clears busy and then delivers the result.
 * connect and disconnect post their own steps, because they create and drop m_client, which is
 * used here only inside worker steps. Work carries weak references across both hops, so a session
 * discarded meanwhile receives nothing. Because a delivery starts with busy already cleared, it
 * may begin the next operation, as saving a cell does by calling browse.
 */
#include "session/ServerSession.h"

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/Keychain.h"
#include "core/NameOrder.h"
#include "session/SessionStatements.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <exception>

namespace Velmorant {

// What the worker learns while connecting, carried to the GUI thread in one piece. When failure is
// set, finishConnect reads none of the other members.
struct ServerSession::ConnectOutcome {
    std::optional<QString> failure;
    // Why the shown database could not be made the new connection's default.
    std::optional<QString> databaseRefused;
    QString version;
    QString cipher;
    uint64_t connectionID = 0;
    QueryResult databases;
};

namespace {

// Ends the status labels of work in progress.
const QString ellipsis = QStringLiteral("\u2026");

// The tab a new session starts with, so that the tab list is filled from construction on. Its
// SELECT needs no default database and can run before one is chosen.
QueryTab initialTab()
{
    QueryTab tab;
    tab.title = QStringLiteral("Query 1");
    tab.sql = QStringLiteral("-- Choose a database from the sidebar, then run a query.\n"
                             "SELECT VERSION() AS server_version;");
    return tab;
}

// Apart from the two names the spec keeps its defaults, so setting it as the builder drops
// whatever was built for the previous database or table.
BuilderSpec freshBuilder(const QString &database, const QString &table)
{
    BuilderSpec spec;
    spec.database = database;
    spec.table = table;
    return spec;
}

// What opening a table reads: its columns, its key order and its first page.
struct OpenedTable {
    std::vector<ColumnInfo> columns;
    // Kept in m_keyColumns once the table is open, for the statements browse builds later.
    QStringList keyColumns;
    QueryResult result;
};

// The sort is stable, so names that NameOrder treats as equal stay in the order the server sent
// them.
void sortByName(std::vector<TableInfo> &list)
{
    const NameOrder order;
    std::stable_sort(list.begin(), list.end(),
        [&](const TableInfo &a, const TableInfo &b) { return order.compare(a.name, b.name) < 0; });
}

// The rows of SHOW FULL TABLES, in name order.
std::vector<TableInfo> tableList(const QueryResult &result)
{
    std::vector<TableInfo> list;
    // A row without a name is skipped, and a row without a kind keeps the default of TableInfo.
    // The rows (b, BASE TABLE), (null, VIEW) and (a) give two entries: b with its kind and a with
    // the default one.
    for (const Row &row : result.rows) {
        if (row.empty() || !row.front())
            continue;
        TableInfo info;
        info.name = *row.front();
        if (row.size() > 1 && row[1])
            info.kind = *row[1];
        list.push_back(std::move(info));
    }
    sortByName(list);
    return list;
}

} // namespace

// A session must be owned by a shared_ptr from the start, because the work methods call
// weak_from_this and shared_from_this. With no such owner the weak reference would be empty, the
// worker step would return at once and busy would never be cleared.
std::shared_ptr<ServerSession> ServerSession::create(
    const ConnectionProfile &profile, SessionServices services)
{
    return std::shared_ptr<ServerSession>(
        new ServerSession(Passkey(), profile, std::move(services)), [](ServerSession *session) {
            // A work item may hold the last reference; the object still dies on its own thread.
            // The queued step owns it, so that it also dies when the step is discarded unrun,
            // as the pending events are when the application object goes away.
            QCoreApplication *app = QCoreApplication::instance();
            // Without an application object there is no event loop to hand the session to, so it
            // is deleted on the spot, as it is when this already is its own thread.
            if (app && QThread::currentThread() != session->thread())
                QMetaObject::invokeMethod(
                    app,
                    [owned = std::unique_ptr<ServerSession>(session)]() mutable { owned.reset(); },
                    Qt::QueuedConnection);
            else
                delete session;
        });
}

// A service that is not supplied gets a default here, so m_questions and m_loadPassword are used
// later without a check. The database shown starts as the profile's and may move away from it
// afterwards.
ServerSession::ServerSession(Passkey, const ConnectionProfile &profile, SessionServices services)
    : m_runningTask(std::make_shared<RunningTask>())
    , m_profile(profile)
    , m_questions(services.questions ? std::move(services.questions)
                                     : std::make_shared<DeclinedQuestions>())
    , m_loadPassword(services.loadPassword ? std::move(services.loadPassword)
                                           : SessionServices::PasswordLoader(&Keychain::load))
    , m_database(profile.database)
    , m_tabs {initialTab()}
    , m_worker(QStringLiteral("Velmorant.") + profile.id.toString(QUuid::WithoutBraces).toUpper())
{
    // Taken from the stored tab, so that the active id names an entry of the list from the
    // beginning.
    m_activeTab = m_tabs.front().id;
}

// The worker stops first (it is the last member); a connection still held closes here.
ServerSession::~ServerSession() = default;

// Queues a step for the GUI thread. Without an application object there is no GUI thread to
// deliver to, and the step is dropped.
void ServerSession::postToMain(std::function<void()> step)
{
    // The queued connection runs the step later from the event loop, even when the caller is
    // already on the GUI thread, so it never runs inside this call.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(step), Qt::QueuedConnection);
}

// Rethrows the stored exception to sort it by type, with AppError tried first so that its own
// message is used. The pointer must not be null; the callers pass std::current_exception() from
// within a catch block.
QString ServerSession::failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

// Three decimals with a full stop whatever the locale, then "s".
QString ServerSession::secondsText(double seconds)
{
    // 1.5 gives "1.500s" and 0.0004 gives "0.000s".
    return QString::asprintf("%.3f", seconds) + u's';
}

// Keeps the server's order, unlike tableList, and leaves out rows whose first cell is missing or
// null.
QStringList ServerSession::databaseNames(const QueryResult &result)
{
    QStringList names;
    for (const Row &row : result.rows) {
        if (!row.empty() && row.front())
            names.append(*row.front());
    }
    return names;
}

// Runs on the calling thread and lets the loader's exceptions through; connect catches them.
QString ServerSession::loadPassword() const
{
    return m_loadPassword(id());
}

// Published state -----------------------------------------------------------------------------

void ServerSession::setConnected(bool connected)
{
    // Like most setters below, this names the member, the new value and the signal that belong
    // together, so a member is written and announced through one call.
    publish(&ServerSession::m_connected, connected, &ServerSession::connectedChanged);
}

void ServerSession::setBusy(bool busy)
{
    publish(&ServerSession::m_busy, busy, &ServerSession::busyChanged);
}

void ServerSession::setDatabase(QString database)
{
    publish(&ServerSession::m_database, std::move(database), &ServerSession::databaseChanged);
}

void ServerSession::setSelectedTable(QString table)
{
    publish(
        &ServerSession::m_selectedTable, std::move(table), &ServerSession::selectedTableChanged);
}

void ServerSession::setMode(WorkspaceMode mode)
{
    publish(&ServerSession::m_mode, mode, &ServerSession::modeChanged);
}

void ServerSession::setDatabases(QStringList databases)
{
    publish(&ServerSession::m_databases, std::move(databases), &ServerSession::databasesChanged);
}

void ServerSession::setTables(TableMap tables)
{
    publish(&ServerSession::m_tables, std::move(tables), &ServerSession::tablesChanged);
}

void ServerSession::setColumns(std::vector<ColumnInfo> columns)
{
    publish(&ServerSession::m_columns, std::move(columns), &ServerSession::columnsChanged);
}

void ServerSession::setTableResult(QueryResult result)
{
    publish(&ServerSession::m_tableResult, std::move(result), &ServerSession::tableResultChanged);
}

void ServerSession::setTabs(std::vector<QueryTab> tabs)
{
    // The list is never empty: the views and currentResult rely on it.
    if (tabs.empty())
        return;
    // The active id is left as it is. If its tab is not in the new list, tabIndex answers 0 until
    // setActiveTab names another one.
    m_tabs = std::move(tabs);
    announce(&ServerSession::tabsChanged);
}

void ServerSession::setTab(qsizetype index, QueryTab tab)
{
    // An index outside the list is ignored and nothing is announced: with two tabs, 0 and 1 are
    // accepted, -1 and 2 are not.
    if (index < 0 || size_t(index) >= m_tabs.size())
        return;
    m_tabs[size_t(index)] = std::move(tab);
    announce(&ServerSession::tabsChanged);
}

// The active tab is kept by id rather than by position, so it stays the same tab when others are
// added or removed before it. The id is not checked against the list here.
void ServerSession::setActiveTab(QUuid id)
{
    publish(&ServerSession::m_activeTab, id, &ServerSession::activeTabChanged);
}

void ServerSession::setStatus(QString status)
{
    publish(&ServerSession::m_status, std::move(status), &ServerSession::statusChanged);
}

void ServerSession::setError(std::optional<QString> error)
{
    publish(&ServerSession::m_error, std::move(error), &ServerSession::errorChanged);
}

void ServerSession::setVersion(QString version)
{
    publish(&ServerSession::m_version, std::move(version), &ServerSession::versionChanged);
}

void ServerSession::setCipher(QString cipher)
{
    publish(&ServerSession::m_cipher, std::move(cipher), &ServerSession::cipherChanged);
}

// Pages count from 0; browse adds 1 for the text it shows.
void ServerSession::setPage(qint64 page)
{
    publish(&ServerSession::m_page, page, &ServerSession::pageChanged);
}

void ServerSession::setPageSize(qint64 pageSize)
{
    publish(&ServerSession::m_pageSize, pageSize, &ServerSession::pageSizeChanged);
}

void ServerSession::setFilter(QString filter)
{
    publish(&ServerSession::m_filter, std::move(filter), &ServerSession::filterChanged);
}

void ServerSession::setSortColumn(QString column)
{
    publish(&ServerSession::m_sortColumn, std::move(column), &ServerSession::sortColumnChanged);
}

void ServerSession::setSortDescending(bool descending)
{
    publish(&ServerSession::m_sortDescending, descending, &ServerSession::sortDescendingChanged);
}

// -1 means that no row is selected. The number refers to the rows of m_tableResult, so code that
// replaces them resets it.
void ServerSession::setSelectedRow(qint64 row)
{
    publish(&ServerSession::m_selectedRow, row, &ServerSession::selectedRowChanged);
}

void ServerSession::setBuilder(BuilderSpec builder)
{
    publish(&ServerSession::m_builder, std::move(builder), &ServerSession::builderChanged);
}

// Columns already read, by database and table. Callers change a copy and pass the whole map back,
// so that the change is announced.
void ServerSession::setBuilderColumns(ColumnMap columns)
{
    publish(&ServerSession::m_builderColumns, std::move(columns),
        &ServerSession::builderColumnsChanged);
}

void ServerSession::setMetadata(QueryResult metadata)
{
    publish(&ServerSession::m_metadata, std::move(metadata), &ServerSession::metadataChanged);
}

// Computed state ------------------------------------------------------------------------------

qsizetype ServerSession::tabIndex() const
{
    for (size_t index = 0; index < m_tabs.size(); ++index) {
        if (m_tabs[index].id == m_activeTab)
            return qsizetype(index);
    }
    // An id that matches no tab falls back to the first one. The index can be used without a check
    // because the list is never empty.
    return 0;
}

// Returns a copy of what the current mode shows. A query tab that has not produced a result gives
// an empty one.
QueryResult ServerSession::currentResult() const
{
    switch (m_mode) {
    case WorkspaceMode::Data:
        return m_tableResult;
    case WorkspaceMode::Query: {
        const QueryTab &tab = m_tabs[size_t(tabIndex())];
        return tab.result ? *tab.result : QueryResult();
    }
    // The remaining modes share m_metadata, so a read for one of them replaces what another had
    // shown.
    default:
        return m_metadata;
    }
}

std::optional<TableInfo> ServerSession::tableInfo() const
{
    // None when the current database's tables have not been loaded, when no table is selected or
    // when the selected one is not in the list. The entry is returned as a copy, so it outlasts a
    // later setTables.
    const auto list = m_tables.constFind(m_database);
    if (list == m_tables.constEnd())
        return std::nullopt;
    for (const TableInfo &info : *list) {
        if (info.name == m_selectedTable)
            return info;
    }
    return std::nullopt;
}

// The work engine -----------------------------------------------------------------------------

void ServerSession::performErased(const QString &label, ErasedTask task)
{
    // The request is dropped without a word and its delivery never runs. A caller that owes the
    // user an explanation checks first, as deleteSelectedRow does with refuseWhileBusy.
    if (m_busy)
        return;
    if (!m_connected) {
        setError(QStringLiteral("Connect to this server first."));
        return;
    }
    // Set before the work is posted, so that a second request made before the worker starts is
    // already refused.
    setBusy(true);
    setStatus(label);
    setError(std::nullopt);

    // The first task gets number 1, which leaves 0 free to mean that nothing is running.
    const uint64_t number = ++m_taskNumber;
    // A strong reference here would keep a closed session alive for as long as its work waits in
    // the queue.
    std::weak_ptr<ServerSession> weak = weak_from_this();
    m_worker.post([weak, label, number, task = std::move(task)]() mutable {
        // Held while the task runs, so that m_client and m_runningTask outlive the statement.
        std::shared_ptr<ServerSession> self = weak.lock();
        if (!self)
            return;
        // Stands ahead of the client calls in this step and covers them all, the release of a lost
        // connection included.
        MySQLThreadScope scope;
        std::function<void()> deliver;
        std::optional<QString> failure;
        Outcome outcome = Outcome::Value;
        const auto markRunning = [&self](uint64_t running) {
            {
                // Waits for a cancel that is sending its KILL: it must reach this task or none.
                const std::lock_guard lock(self->m_runningTask->mutex);
                self->m_runningTask->running = running;
            }
            // Sent after the lock is released, so that a thread woken by it does not at once block
            // on the same mutex.
            self->m_runningTask->ended.notify_all();
        };
        markRunning(number);
        try {
            if (!self->m_client)
                throw AppError(QStringLiteral("The connection has closed."));
            // The task talks to the server here and returns the step that will hand its result
            // over on the GUI thread. If it throws, deliver stays empty and finishPerform does not
            // call it.
            deliver = task(*self->m_client);
        } catch (...) {
            failure = failureText(std::current_exception());
            outcome = Outcome::Failure;
        }
        // Reached after success and failure alike, since the catch above takes every exception. It
        // comes before the connection can be dropped, so by then no task is marked as running on
        // it.
        markRunning(0);
        // A connection the server has dropped fails every later statement: it goes, so that
        // the session shows itself disconnected and a connect starts afresh.
        if (failure && self->m_client && self->m_client->isLost()) {
            self->m_client.reset();
            outcome = Outcome::ConnectionLost;
        }
        // Releases the task's own captures on the worker, before the GUI step is queued.
        task = nullptr;
        // Let go before the hop: a session discarded meanwhile dies now, and the step below
        // then finds it gone instead of calling done.
        self.reset();
        postToMain([weak, label, outcome, deliver = std::move(deliver), failure] {
            if (std::shared_ptr<ServerSession> session = weak.lock())
                session->finishPerform(label, outcome, deliver, failure);
        });
    });
}

bool ServerSession::refuseWhileBusy()
{
    // True means the request was refused and the caller must stop. Unlike the silent return in
    // performErased, this tells the user why.
    if (!m_busy)
        return false;
    setError(QStringLiteral("Wait for this connection's current operation to finish, then try "
                            "again."));
    return true;
}

void ServerSession::finishPerform(const QString &label, Outcome outcome,
    const std::function<void()> &deliver, const std::optional<QString> &failure)
{
    // Must come before deliver: a delivery that starts another operation, as chooseDatabase does
    // with loadTables, would otherwise have it dropped as busy.
    setBusy(false);
    switch (outcome) {
    case Outcome::ConnectionLost:
        // As after disconnect(), with the failure that tells why.
        setConnected(false);
        // The lists go, but m_database and m_selectedTable stay, so that a later connect can
        // return to the same place.
        setDatabases({});
        setTables({});
        setBuilderColumns({});
        setError(*failure);
        setStatus(QStringLiteral("Disconnected"));
        return;
    case Outcome::Failure:
        // The connection is still usable, so only the error and the status change. A label
        // "Loading rows…" becomes "Loading rows… failed".
        setError(*failure);
        setStatus(label + QStringLiteral(" failed"));
        return;
    case Outcome::Value:
        break;
    }
    // Set before deliver, so that a delivery can replace it with its own summary, as browse and
    // selectTable do.
    setStatus(QStringLiteral("Ready"));
    // The delivery runs straight from the event loop, so an exception that left this step would
    // have no caller to handle it. It is shown as an error instead.
    try {
        deliver();
    } catch (...) {
        setError(failureText(std::current_exception()));
    }
}

// Connecting ----------------------------------------------------------------------------------

void ServerSession::connect()
{
    if (m_busy)
        return;
    // Read before any state changes, so a failure here has no busy flag to take back and nothing
    // has been posted.
    QString password;
    try {
        password = loadPassword();
    } catch (...) {
        setError(failureText(std::current_exception()));
        setStatus(QStringLiteral("Password access failed"));
        return;
    }
    // Set together with busy for the length of the attempt; finishConnect clears both.
    m_connecting = true;
    setBusy(true);
    setStatus(QStringLiteral("Connecting to ") + m_profile.endpoint() + ellipsis);

    // The new connection works in the database the session shows, which the user may have
    // chosen since the profile's default was set.
    ConnectionProfile profile = m_profile;
    // With no database in the profile, the login cannot fail because of one. The use call below
    // selects it separately, and a refusal then costs the selection but not the connection.
    profile.database.clear();
    std::weak_ptr<ServerSession> weak = weak_from_this();
    // The database name is copied into the step because m_database belongs to the GUI thread and
    // may change while the step waits.
    m_worker.post([weak, password, profile, database = m_database] {
        std::shared_ptr<ServerSession> self = weak.lock();
        if (!self)
            return;
        MySQLThreadScope scope;
        ConnectOutcome outcome;
        // Stays local until every read has succeeded, so that m_client never holds a half-prepared
        // connection.
        auto connection = std::make_unique<MySQLConnection>(profile);
        try {
            connection->connect(password);
            outcome.databases = connection->query(QStringLiteral("SHOW DATABASES"));
            if (!database.isEmpty()) {
                try {
                    connection->use(database);
                } catch (const AppError &error) {
                    // A refusal on a live connection is recorded and connecting goes on. If the
                    // connection itself was lost, the error goes to the outer catch and the whole
                    // attempt fails.
                    if (connection->isLost())
                        throw;
                    outcome.databaseRefused = error.message();
                }
            }
            outcome.version = connection->version();
            outcome.cipher = connection->cipher();
            outcome.connectionID = connection->connectionID();
            self->m_client = std::move(connection);
        } catch (...) {
            outcome.failure = failureText(std::current_exception());
            connection.reset();
            // A connection left from before goes too, so that m_client agrees with the
            // disconnected state finishConnect will publish.
            self->m_client.reset();
        }
        self.reset();
        postToMain([weak, outcome = std::move(outcome)] {
            if (std::shared_ptr<ServerSession> session = weak.lock())
                session->finishConnect(outcome);
        });
    });
}

void ServerSession::finishConnect(const ConnectOutcome &outcome)
{
    m_connecting = false;
    // m_database is kept, so the next attempt asks for the same one.
    if (outcome.failure) {
        setBusy(false);
        setConnected(false);
        setStatus(QStringLiteral("Connection failed"));
        setError(*outcome.failure);
        return;
    }
    // Both flags must be settled before listTables at the end, because performErased turns work
    // away while the session is busy or not connected.
    setConnected(true);
    setBusy(false);
    setVersion(outcome.version);
    setCipher(outcome.cipher);
    m_connectionID = outcome.connectionID;
    // What the builder learnt belongs to the server as it was; a new connection asks afresh.
    setBuilderColumns({});
    setDatabases(databaseNames(outcome.databases));
    setStatus(QStringLiteral("Connected \u00b7 MySQL ") + m_version);
    if (outcome.databaseRefused) {
        // Copied because letGoOfDatabase empties the member before the message is put together.
        const QString database = m_database;
        letGoOfDatabase();
        setError(QStringLiteral("The database ") + database
            + QStringLiteral(" is not selected any more: ") + *outcome.databaseRefused);
        return;
    }
    // Uses Report because the open table may have vanished while the session was disconnected, and
    // the user should learn why it closes.
    if (!m_database.isEmpty())
        listTables(m_database, MissingTable::Report);
}

void ServerSession::disconnect()
{
    // Refused without a message while work is running, so the connection is not closed under a
    // statement.
    if (m_busy)
        return;
    std::weak_ptr<ServerSession> weak = weak_from_this();
    m_worker.post([weak] {
        std::shared_ptr<ServerSession> self = weak.lock();
        if (self && self->m_client) {
            self->m_client->close();
            self->m_client.reset();
        }
    });
    // The session shows itself disconnected at once, without waiting for the worker to close the
    // connection. The database and table shown stay for the next connect.
    setConnected(false);
    setDatabases({});
    setTables({});
    setBuilderColumns({});
    setStatus(QStringLiteral("Disconnected"));
}

void ServerSession::loadTables(const QString &database)
{
    // Here an open table that is no longer listed is closed without an error, unlike after
    // connecting.
    listTables(database, MissingTable::LetGo);
}

void ServerSession::listTables(const QString &database, MissingTable missing)
{
    perform(
        QStringLiteral("Loading ") + database + ellipsis,
        [database](MySQLConnection &connection) {
            return connection.query(SessionStatements::showTables(database));
        },
        [this, database, missing](const QueryResult &result) {
            std::vector<TableInfo> list = tableList(result);
            // The open table counts as gone only when its own database was listed. With orders of
            // shop open, listing archive leaves it open whatever the list holds.
            const bool tableGone = database == m_database && !m_selectedTable.isEmpty()
                && std::none_of(list.begin(), list.end(),
                    [this](const TableInfo &table) { return table.name == m_selectedTable; });
            // Starts from the map as it is at delivery, so the lists loaded for other databases
            // are kept and only this database's entry is replaced.
            TableMap tables = m_tables;
            tables.insert(database, std::move(list));
            setTables(std::move(tables));
            if (!tableGone)
                return;
            // Copied before letGoOfTable clears it, since the message still needs the name.
            const QString table = m_selectedTable;
            letGoOfTable();
            if (missing == MissingTable::Report)
                setError(QStringLiteral("The table ") + table + QStringLiteral(" is no longer in ")
                    + database + QStringLiteral(", so it is closed."));
        });
}

void ServerSession::letGoOfTable()
{
    // Clears together everything that describes the open table, so that no columns, key or rows
    // remain without a table they belong to.
    setSelectedTable(QString());
    m_keyColumns.clear();
    setColumns({});
    setTableResult(QueryResult());
    setSelectedRow(-1);
}

void ServerSession::letGoOfDatabase()
{
    // A table cannot stay open without its database, so both selections go.
    setDatabase(QString());
    letGoOfTable();
}

void ServerSession::refreshCatalogue()
{
    struct Catalogue {
        QStringList databases;
        // The current database's tables; none when there is no current database or it has gone.
        std::optional<std::vector<TableInfo>> tables;
    };
    // The name as it was when the refresh began; the delivery files the tables it receives under
    // this same name.
    const QString database = m_database;
    // Databases and tables are read in one operation, because a second perform issued straight
    // after the first would be dropped as busy.
    perform(
        database.isEmpty() ? QStringLiteral("Refreshing databases") + ellipsis
                           : QStringLiteral("Loading ") + database + ellipsis,
        [database](MySQLConnection &connection) {
            Catalogue found;
            found.databases = databaseNames(connection.query(QStringLiteral("SHOW DATABASES")));
            // The tables are read only if the database still exists. Asking for those of a dropped
            // one would fail and lose the new database list with it.
            if (found.databases.contains(database))
                found.tables = tableList(connection.query(SessionStatements::showTables(database)));
            return found;
        },
        [this, database](Catalogue found) {
            TableMap tables = m_tables;
            // Forgets the tables of databases that are gone: with a, b and c loaded and only a and
            // c found, the entry for b goes. erase returns the next entry, so the loop advances
            // itself only when it keeps one.
            for (auto entry = tables.begin(); entry != tables.end();) {
                if (found.databases.contains(entry.key()))
                    ++entry;
                else
                    entry = tables.erase(entry);
            }
            // Both answers are worked out before the list is moved into the map, since its
            // contents cannot be relied on after the move.
            const bool databaseKept = found.tables.has_value();
            const bool tableKept = databaseKept
                && std::any_of(found.tables->begin(), found.tables->end(),
                    [this](const TableInfo &table) { return table.name == m_selectedTable; });
            if (found.tables)
                tables.insert(database, std::move(*found.tables));
            setDatabases(std::move(found.databases));
            setTables(std::move(tables));
            // Runs after the new lists are published. A lost database takes its table with it;
            // otherwise only a table missing from the new list is closed.
            if (!database.isEmpty() && !databaseKept)
                letGoOfDatabase();
            else if (!m_selectedTable.isEmpty() && !tableKept)
                letGoOfTable();
        });
}

// Replaces only the names. Loaded table lists and the current selection stay even if their
// database is gone, which refreshCatalogue would act on.
void ServerSession::refreshDatabases()
{
    perform(
        QStringLiteral("Refreshing databases") + ellipsis,
        [](MySQLConnection &connection) {
            return connection.query(QStringLiteral("SHOW DATABASES"));
        },
        [this](const QueryResult &result) { setDatabases(databaseNames(result)); });
}

// Table data and catalogue --------------------------------------------------------------------

void ServerSession::chooseDatabase(const QString &database)
{
    if (m_busy)
        return;
    perform(
        QStringLiteral("Selecting database") + ellipsis,
        [database](MySQLConnection &connection) {
            // The server switches first; the session shows the new database only once that has
            // succeeded, so a refused choice leaves the old one in place.
            connection.use(database);
            return true;
        },
        [this, database](bool) {
            setDatabase(database);
            setSelectedTable(QString());
            setBuilder(freshBuilder(database, QString()));
            // Can start from here because finishPerform has already cleared busy. No table is
            // selected by now, so the listing finds none to close.
            loadTables(database);
        });
}

void ServerSession::followConnectionDatabase(const QString &database)
{
    // The same name changes nothing, so the open table and the builder are kept.
    if (database == m_database)
        return;
    // As choosing it would have, without reading its tables: that would be a new operation.
    if (database.isEmpty()) {
        letGoOfDatabase();
    } else {
        setDatabase(database);
        setSelectedTable(QString());
    }
    setBuilder(freshBuilder(database, QString()));
}

void ServerSession::selectTable(const QString &table, const QString &database)
{
    if (m_busy)
        return;
    perform(
        QStringLiteral("Opening ") + table + ellipsis,
        [table, database](MySQLConnection &connection) {
            connection.use(database);
            // All three reads belong to one task and are published together, so if one fails the
            // table shown before stays complete. The order matters: the key order needs the
            // columns, and the first page needs both.
            OpenedTable opened;
            opened.columns = connection.columnsWithDefinitions(database, table);
            opened.keyColumns
                = SessionStatements::primaryKeyOrder(connection, database, table, opened.columns);
            opened.result = connection.query(SessionStatements::firstPageStatement(
                database, table, opened.columns, opened.keyColumns));
            return opened;
        },
        [this, table, database](OpenedTable opened) {
            // Built before the result is moved into setTableResult below.
            const QString summary = opened.result.message + QStringLiteral(" \u00b7 ")
                + secondsText(opened.result.elapsed);
            setDatabase(database);
            setSelectedTable(table);
            m_keyColumns = opened.keyColumns;
            setColumns(opened.columns);
            setTableResult(std::move(opened.result));
            // Paging, filter and sort column start over, because those of the previous table may
            // name columns this one lacks.
            setPage(0);
            setPageSize(200);
            setFilter(QString());
            setSortColumn(QString());
            setSelectedRow(-1);
            setMode(WorkspaceMode::Data);
            setStatus(summary);
            setBuilder(freshBuilder(database, table));
            // The columns just read also go into the builder's map, so loadBuilderColumns has no
            // need to ask for this table again. The move comes last, after setColumns has used
            // them.
            ColumnMap columns = m_builderColumns;
            columns.insert({database, table}, std::move(opened.columns));
            setBuilderColumns(std::move(columns));
        });
}

void ServerSession::browse()
{
    // Also reached from the deliveries of editCell and deleteSelectedRow, by which time the table
    // may have been closed; then there is nothing to read.
    if (m_selectedTable.isEmpty())
        return;
    QString sql;
    try {
        // Built on the GUI thread because it reads many members the worker must not touch. If it
        // throws, the error is shown, nothing is sent and the rows on screen stay.
        sql = SessionStatements::browseStatement(m_database, m_selectedTable, m_columns,
            m_keyColumns, m_filter, m_sortColumn, m_sortDescending, m_page, m_pageSize);
    } catch (const AppError &error) {
        setError(error.message());
        return;
    }
    // Copied so that the summary names the page that was read, even if m_page changes meanwhile.
    // Page 0 is shown as "page 1".
    const qint64 page = m_page;
    perform(
        QStringLiteral("Loading rows") + ellipsis,
        [sql](MySQLConnection &connection) { return connection.query(sql); },
        [this, page](QueryResult result) {
            const QString summary = result.message + QStringLiteral(" \u00b7 page ")
                + QString::number(page + 1) + QStringLiteral(" \u00b7 ")
                + secondsText(result.elapsed);
            setTableResult(std::move(result));
            // The selected row number counted rows of the previous page and would point at a
            // different row now.
            setSelectedRow(-1);
            setStatus(summary);
        });
}

void ServerSession::inspect(WorkspaceMode mode)
{
    if (m_selectedTable.isEmpty())
        return;
    const std::optional<QString> sql
        = SessionStatements::inspectStatement(mode, m_database, m_selectedTable);
    // A mode without a statement of its own only switches the pane and leaves m_metadata as it is.
    if (!sql) {
        setMode(mode);
        return;
    }
    showInMetadata(mode, QStringLiteral("Inspecting ") + m_selectedTable + ellipsis, *sql);
}

void ServerSession::loadBuilderColumns(const QString &table)
{
    // The builder's own database wins over the one the session shows: with the builder on archive
    // and the session on shop, the table log is looked up as archive.log.
    const QualifiedTable key {
        m_builder.database.isEmpty() ? m_database : m_builder.database, table};
    // Each table is read once per connection, as finishConnect empties the map. A read that is
    // refused or fails adds no entry, so a later call tries again.
    if (table.isEmpty() || m_builderColumns.contains(key))
        return;
    perform(
        QStringLiteral("Loading query-builder columns") + ellipsis,
        [key](MySQLConnection &connection) { return connection.columns(key.database, key.table); },
        [this, key](std::vector<ColumnInfo> list) {
            ColumnMap columns = m_builderColumns;
            columns.insert(key, std::move(list));
            setBuilderColumns(std::move(columns));
        });
}

// Edits the result the current mode shows at the moment of the call; the other overload is for a
// caller that holds the result itself.
void ServerSession::editCell(int64_t row, int64_t column, std::optional<QString> value)
{
    editCell(currentResult(), row, column, std::move(value));
}

void ServerSession::editCell(
    QueryResult shown, int64_t row, int64_t column, std::optional<QString> value)
{
    // A cell outside the result is ignored without a message. The column is compared as unsigned
    // only after negative values are ruled out.
    if (row < 0 || row >= shown.rows.size() || column < 0
        || uint64_t(column) >= shown.fields.size())
        return;
    // The edit ended while other work ran: it is not saved, and the user is told so.
    if (m_busy) {
        setError(QStringLiteral(
            "The cell was not saved because another operation was still running. Edit it again."));
        return;
    }
    // Rows of the table data view are read again after the write; an editor tab's result is
    // patched where it is still shown.
    const bool tableRows = m_mode == WorkspaceMode::Data || shown.id == m_tableResult.id;
    // The task and the delivery share this one copy, which neither can change, so the write and
    // the later patch refer to the same rows even if the screen has moved on.
    auto edited = std::make_shared<const QueryResult>(std::move(shown));
    perform(
        QStringLiteral("Saving cell") + ellipsis,
        [edited, row, column, value](MySQLConnection &connection) {
            connection.updateCell(*edited, row, column, value);
            return true;
        },
        [this, edited, row, column, value, tableRows](bool) {
            if (tableRows) {
                // The page is read afresh, so the sort, the filter and values the server derives
                // take the write into account. browse then sets the status itself.
                browse();
                return;
            }
            // The tab that shows the edited result, wherever the user has gone meanwhile. A tab
            // run again shows other rows, read before the write: the status still tells.
            const QString saved
                = QStringLiteral("Cell saved \u00b7 rerun the query to refresh derived values");
            // The tab is found by the id of its result, as its position may have changed while the
            // write ran.
            const auto tab = std::find_if(m_tabs.begin(), m_tabs.end(),
                [&](const QueryTab &each) { return each.result && each.result->id == edited->id; });
            if (tab == m_tabs.end()) {
                setStatus(saved);
                return;
            }
            // The patch is made on a copy and put back through setTab, so that it is announced. A
            // null value is written into the cells like any other.
            QueryTab patched = *tab;
            QueryResult &result = *patched.result;
            if (row >= result.rows.size() || size_t(column) >= result.fields.size())
                return;
            Row &cells = result.rows[row];
            cells[column] = value;
            // The same source column selected twice shows the new value in both places.
            const Field source = result.fields[size_t(column)];
            // A column is the same source only if database, table, original name and source alias
            // all match. After editing name in SELECT id, name, name AS n, both cells 1 and 2
            // change; in a self-join, b.name keeps its value when a.name is edited.
            for (size_t index = 0; index < edited->fields.size(); ++index) {
                const Field &field = edited->fields[index];
                if (field.database == source.database && field.table == source.table
                    && field.originalName == source.originalName
                    && field.sourceAlias == source.sourceAlias && qsizetype(index) < cells.size())
                    cells[qsizetype(index)] = value;
            }
            // The tab holds the shown result twice, in result and at resultIndex in results. Both
            // get the new value, or the old one would return when the user switches between
            // results.
            if (patched.resultIndex >= 0 && uint64_t(patched.resultIndex) < patched.results.size())
                patched.results[size_t(patched.resultIndex)] = result;
            setTab(tab - m_tabs.begin(), std::move(patched));
            setStatus(saved);
        });
}

void ServerSession::deleteSelectedRow()
{
    // Works only in the data view, since m_selectedRow counts rows of m_tableResult. Without a
    // valid selection nothing is asked or said.
    if (m_mode != WorkspaceMode::Data || m_selectedRow < 0
        || m_selectedRow >= m_tableResult.rows.size())
        return;
    // Everything the delete names is taken now: the dialog's event loop delivers finished work,
    // which may replace the page or the selection before the user answers.
    auto shown = std::make_shared<const QueryResult>(m_tableResult);
    const int64_t row = m_selectedRow;
    const QString database = m_database;
    const QString table = m_selectedTable;
    // Ask nothing for a delete that perform would drop.
    if (m_busy)
        return;
    if (!m_connected) {
        setError(QStringLiteral("Connect to this server first."));
        return;
    }
    // The question runs an event loop, in which the last other reference to the session may go.
    // This one keeps the object alive for the code that follows the answer.
    const std::shared_ptr<ServerSession> keep = shared_from_this();
    if (!m_questions->confirmAction(QStringLiteral("Delete this row?"),
            QStringLiteral("This permanently deletes one row from ") + m_profile.name
                + QStringLiteral(" / ") + database + QStringLiteral(" / ") + table + u'.',
            QStringLiteral("Delete row")))
        return;
    // The question's event loop may have started other work: a confirmed delete says why it
    // does not happen.
    if (refuseWhileBusy())
        return;
    // Uses only the copies taken before the question. If the connection was lost while it was
    // open, performErased reports that and nothing is deleted.
    perform(
        QStringLiteral("Deleting row") + ellipsis,
        [shown, row, database, table](
            MySQLConnection &connection) { connection.deleteRow(*shown, row, database, table); },
        [this] { browse(); });
}

void ServerSession::showInMetadata(WorkspaceMode mode, const QString &label, const QString &sql)
{
    // The pane switches even when the read is refused.
    setMode(mode);
    // If the read is refused or fails, m_metadata keeps its previous rows and the new pane shows
    // those.
    perform(
        label, [sql](MySQLConnection &connection) { return connection.query(sql); },
        [this](QueryResult result) { setMetadata(std::move(result)); });
}

void ServerSession::serverInfo()
{
    showInMetadata(WorkspaceMode::Server, QStringLiteral("Reading server status") + ellipsis,
        QStringLiteral("SHOW GLOBAL STATUS"));
}

void ServerSession::serverVariables()
{
    showInMetadata(WorkspaceMode::Server, QStringLiteral("Reading variables") + ellipsis,
        QStringLiteral("SHOW VARIABLES"));
}

void ServerSession::processList()
{
    showInMetadata(WorkspaceMode::Server, QStringLiteral("Reading processes") + ellipsis,
        QStringLiteral("SHOW FULL PROCESSLIST"));
}

void ServerSession::users()
{
    // The statement depends on m_version, which finishConnect stores after each successful
    // connect.
    showInMetadata(WorkspaceMode::Users, QStringLiteral("Reading users") + ellipsis,
        SessionStatements::usersStatement(m_version));
}

void ServerSession::showCreate()
{
    // Copied so that the new tab is titled after the table that was asked for, even if another is
    // selected before the answer arrives.
    const QString table = m_selectedTable;
    const QString sql = SessionStatements::showCreateStatement(m_database, table);
    perform(
        QStringLiteral("Reading table definition") + ellipsis,
        [sql](MySQLConnection &connection) { return connection.query(sql); },
        [this, table](QueryResult result) {
            if (result.rows.empty())
                return;
            const Row &row = result.rows.front();
            // The definition is the second column of the answer. If it is absent or null, no tab
            // is opened.
            if (row.size() < 2 || !row[1])
                return;
            // The semicolon completes the definition as a statement in the editor; for a table
            // orders the tab is titled "orders · DDL".
            newTab(*row[1] + u';', table + QStringLiteral(" \u00b7 DDL"));
        });
}

} // namespace Velmorant
