#pragma once

#include "core/ColumnInfo.h"
#include "core/ConnectionProfile.h"
#include "core/QueryLog.h"
#include "core/QueryResult.h"
#include "core/QueryTab.h"
#include "core/TableInfo.h"
#include "core/VisualQuery.h"
#include "session/SessionServices.h"
#include "session/SessionWorker.h"
#include "session/WorkspaceMode.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <exception>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace Velmorant {

class MySQLConnection;

using TableMap = QMap<QString, std::vector<TableInfo>>;

// One table of one database: the same name may be a table in several databases.
struct QualifiedTable {
    QString database;
    QString table;

    friend bool operator==(const QualifiedTable &, const QualifiedTable &) = default;
    friend bool operator<(const QualifiedTable &a, const QualifiedTable &b)
    {
        return a.database != b.database ? a.database < b.database : a.table < b.table;
    }
};
using ColumnMap = QMap<QualifiedTable, std::vector<ColumnInfo>>;

// The engine of one server: its published state, its connection and its serial worker.
//
// Sessions live in a std::shared_ptr made by create(); a work item holds its session weakly
// until it starts, and the object is always destroyed on the GUI thread, even when a worker
// drops the last reference. Every published property has a change signal of its own and
// also sends changed(), both after the value is stored, also for an equal value.
class ServerSession : public QObject, public std::enable_shared_from_this<ServerSession> {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString database READ database NOTIFY databaseChanged)
    Q_PROPERTY(QString selectedTable READ selectedTable NOTIFY selectedTableChanged)
    Q_PROPERTY(Velmorant::WorkspaceMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QStringList databases READ databases WRITE setDatabases NOTIFY databasesChanged)
    Q_PROPERTY(Velmorant::TableMap tables READ tables NOTIFY tablesChanged)
    Q_PROPERTY(std::vector<Velmorant::ColumnInfo> columns READ columns NOTIFY columnsChanged)
    Q_PROPERTY(Velmorant::QueryResult tableResult READ tableResult NOTIFY tableResultChanged)
    Q_PROPERTY(std::vector<Velmorant::QueryTab> tabs READ tabs WRITE setTabs NOTIFY tabsChanged)
    Q_PROPERTY(QUuid activeTab READ activeTab WRITE setActiveTab NOTIFY activeTabChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(std::optional<QString> error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString cipher READ cipher NOTIFY cipherChanged)
    Q_PROPERTY(qint64 page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(qint64 pageSize READ pageSize WRITE setPageSize NOTIFY pageSizeChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QString sortColumn READ sortColumn WRITE setSortColumn NOTIFY sortColumnChanged)
    Q_PROPERTY(bool sortDescending READ sortDescending WRITE setSortDescending NOTIFY
            sortDescendingChanged)
    Q_PROPERTY(qint64 selectedRow READ selectedRow WRITE setSelectedRow NOTIFY selectedRowChanged)
    Q_PROPERTY(Velmorant::BuilderSpec builder READ builder WRITE setBuilder NOTIFY builderChanged)
    Q_PROPERTY(Velmorant::ColumnMap builderColumns READ builderColumns NOTIFY builderColumnsChanged)
    Q_PROPERTY(
        Velmorant::QueryResult metadata READ metadata WRITE setMetadata NOTIFY metadataChanged)

    struct Passkey {
        explicit Passkey() = default;
    };

public:
    using HistoryCallback = std::function<void(const QueryLog &)>;

    // The only way to make a session: a disconnected session for the profile, no connection.
    static std::shared_ptr<ServerSession> create(
        const ConnectionProfile &profile, SessionServices services = {});
    ServerSession(Passkey, const ConnectionProfile &profile, SessionServices services);
    ~ServerSession() override;

    ServerSession(const ServerSession &) = delete;
    ServerSession &operator=(const ServerSession &) = delete;

    // The first value of each row of SHOW DATABASES, in the server's order; a row without one,
    // or whose first value is NULL, gives no name.
    static QStringList databaseNames(const QueryResult &result);

    // Plain fields.
    const QUuid &id() const { return m_profile.id; }
    const ConnectionProfile &profile() const { return m_profile; }
    // "Velmorant." followed by the profile id in upper case.
    const QString &queueLabel() const { return m_worker.label(); }
    uint64_t connectionID() const { return m_connectionID; }
    void setOnHistory(HistoryCallback callback) { m_onHistory = std::move(callback); }
    // Whom the session asks; the screens and sheets that work on it ask there too.
    UserQuestions &questions() const { return *m_questions; }

    // Published state (main thread).
    bool connected() const { return m_connected; }
    bool busy() const { return m_busy; }
    // A statement of this session's connection is running, so cancel() has something to kill.
    // A connect in progress has none: the only thread id known then is the previous
    // connection's, which the server may since have given to another client.
    bool cancellable() const { return m_busy && !m_connecting && m_connectionID != 0; }
    const QString &database() const { return m_database; }
    const QString &selectedTable() const { return m_selectedTable; }
    WorkspaceMode mode() const { return m_mode; }
    const QStringList &databases() const { return m_databases; }
    const TableMap &tables() const { return m_tables; }
    const std::vector<ColumnInfo> &columns() const { return m_columns; }
    const QueryResult &tableResult() const { return m_tableResult; }
    const std::vector<QueryTab> &tabs() const { return m_tabs; }
    const QUuid &activeTab() const { return m_activeTab; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &version() const { return m_version; }
    const QString &cipher() const { return m_cipher; }
    qint64 page() const { return m_page; }
    qint64 pageSize() const { return m_pageSize; }
    const QString &filter() const { return m_filter; }
    const QString &sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_sortDescending; }
    qint64 selectedRow() const { return m_selectedRow; }
    const BuilderSpec &builder() const { return m_builder; }
    const ColumnMap &builderColumns() const { return m_builderColumns; }
    const QueryResult &metadata() const { return m_metadata; }

    // What the screens and sheets may write.
    void setMode(WorkspaceMode mode);
    void setDatabases(QStringList databases);
    void setTabs(std::vector<QueryTab> tabs);
    // Replaces one tab in place; publishes a change of the whole list. Out of range: nothing.
    void setTab(qsizetype index, QueryTab tab);
    void setActiveTab(QUuid id);
    void setError(std::optional<QString> error);
    void setPage(qint64 page);
    void setPageSize(qint64 pageSize);
    void setFilter(QString filter);
    void setSortColumn(QString column);
    void setSortDescending(bool descending);
    void setSelectedRow(qint64 row);
    void setBuilder(BuilderSpec builder);
    void setMetadata(QueryResult metadata);

    // Computed (main thread).
    qsizetype tabIndex() const;
    QueryResult currentResult() const;
    std::optional<TableInfo> tableInfo() const;

    // Connection. A new connection works in the database shown, or lets it go and says so when
    // the server refuses it, and keeps the open table only while that database still has it.
    void connect();
    void disconnect();
    // Lists the database's tables; the open table of the current database, when the list no
    // longer has it, is let go.
    void loadTables(const QString &database);
    // The database list afresh, and the current database's tables; a current database or table
    // that has gone since is let go, so nothing points at what the server no longer has.
    void refreshCatalogue();

    // The database list afresh, after a change that may have added or dropped a database.
    void refreshDatabases();

    // Table data and catalogue.
    void chooseDatabase(const QString &database);
    void selectTable(const QString &table, const QString &database);
    void browse();
    void inspect(WorkspaceMode mode);
    // Reads the columns of a table of the builder's database (the session's when the builder
    // names none) into builderColumns, once per database and table.
    void loadBuilderColumns(const QString &table);
    // A cell of the current result (the table data, the active tab's result or the metadata).
    void editCell(int64_t row, int64_t column, std::optional<QString> value);
    // A cell of the result the edit was begun in, which the screens may have replaced since:
    // the write goes to that result's row, named by the values it showed.
    void editCell(QueryResult shown, int64_t row, int64_t column, std::optional<QString> value);
    void deleteSelectedRow();
    void serverInfo();
    // The server pane with the server's variables, or its process list, in metadata.
    void serverVariables();
    void processList();
    void users();
    void showCreate();

    // Query run and tabs.
    void newTab(const QString &sql = QString(), std::optional<QString> title = std::nullopt);
    void closeTab(QUuid id);
    void run(std::optional<QString> text = std::nullopt);
    void cancel();
    // For the end of the program, after cancel(): waits until the running task has ended, at
    // most until the deadline, and removes what a running export has half written. A statement
    // left running would go on on the server after the program has gone.
    void finishBeforeQuit(std::chrono::steady_clock::time_point deadline);

    // File actions (defined in ServerSessionFiles.cpp)
    void exportCSV();
    void backup();
    void importSQL();
    void saveQuery();
    void executeReviewed(const QString &sql, const QString &title = QStringLiteral("SQL change"));
    // End of file actions

    // What the schema sheets ask of the server (defined in ServerSessionSheets.cpp). Each is asked
    // for outright, after its question: a session busy by then says so instead of dropping it.
    //
    // The words of the connection's sql_mode that are among `watched`, in the order of watched.
    void readSQLMode(const QStringList &watched, std::function<void(QStringList)> done);
    // The SQL mode a statement was written for: which of the watched words the mode had.
    struct ModeCheck {
        QStringList watched;
        QStringList words;
    };
    // The column an edit was written from, as the table's opening read it.
    struct ColumnCheck {
        QString database;
        QString table;
        ColumnInfo column;
    };
    // Runs one confirmed statement, only while the connection's mode still has exactly the mode
    // check's words and the server still has the checked column as it was read; done follows
    // its success.
    void applyChange(const QString &statement, std::optional<ModeCheck> mode,
        std::optional<ColumnCheck> column, std::function<void()> done);
    void createUser(const QString &user, const QString &host, const QString &password,
        std::function<void()> done);
    // Writes a CSV import through the statements `writer` builds and sends with `run`, each at
    // most `maxStatementBytes` of UTF-8, the largest the server accepts; done gets the rows
    // written. The writer runs on the session's worker.
    using StatementRun = std::function<void(const QString &sql)>;
    using RowWriter = std::function<qsizetype(const StatementRun &run, qint64 maxStatementBytes)>;
    void importCSV(RowWriter writer, std::function<void(qsizetype rows)> done);

signals:
    // Sent after every write of any published property, after that property's own signal.
    void changed();

    void connectedChanged();
    void busyChanged();
    void databaseChanged();
    void selectedTableChanged();
    void modeChanged();
    void databasesChanged();
    void tablesChanged();
    void columnsChanged();
    void tableResultChanged();
    void tabsChanged();
    void activeTabChanged();
    void statusChanged();
    void errorChanged();
    void versionChanged();
    void cipherChanged();
    void pageChanged();
    void pageSizeChanged();
    void filterChanged();
    void sortColumnChanged();
    void sortDescendingChanged();
    void selectedRowChanged();
    void builderChanged();
    void builderColumnsChanged();
    void metadataChanged();

private:
    // Tests reach the work engine through this accessor, which only they define.
    friend struct SessionEngineAccess;

    // The one work engine. The task runs on the session's worker with its connection and must
    // not touch published state; its value reaches done on the GUI thread. Nothing happens
    // while busy; a disconnected session gets "Connect to this server first.".
    template <typename Task, typename Done>
    void perform(const QString &label, Task task, Done done);
    // A type-erased task: runs on the worker and returns the step that hands its value to done.
    using ErasedTask = std::function<std::function<void()>(MySQLConnection &)>;
    void performErased(const QString &label, ErasedTask task);
    // How a perform work item ended.
    enum class Outcome { Value, Failure, ConnectionLost };
    void finishPerform(const QString &label, Outcome outcome, const std::function<void()> &deliver,
        const std::optional<QString> &failure);
    // For what the user asked for outright (a run, a confirmed delete or change), where
    // perform's silent drop while busy would lose it: true, with the reason in error, while busy.
    bool refuseWhileBusy();

    // Stores a published value, then announces it.
    template <typename Value>
    void publish(Value ServerSession::*member, std::type_identity_t<Value> value,
        void (ServerSession::*signal)())
    {
        this->*member = std::move(value);
        announce(signal);
    }
    // A published value has been written: its own signal first, then changed().
    void announce(void (ServerSession::*signal)())
    {
        emit(this->*signal)();
        emit changed();
    }

    struct ConnectOutcome;
    void finishConnect(const ConnectOutcome &outcome);
    // What a table list does when the open table is not in it: it is closed either way; after a
    // reconnect the user is told.
    enum class MissingTable { LetGo, Report };
    void listTables(const QString &database, MissingTable missing);
    // Nothing keeps pointing at a table or database the server no longer has: its rows, columns
    // and selection go with its name.
    void letGoOfTable();
    void letGoOfDatabase();
    // Shows the pane and reads the statement's result into metadata.
    void showInMetadata(WorkspaceMode mode, const QString &label, const QString &sql);
    struct ScriptRun;
    // A run's statements may have moved the connection (USE, DROP DATABASE): the session shows
    // where the next statement will run.
    void followConnectionDatabase(const QString &database);
    void setConnected(bool connected);
    void setBusy(bool busy);
    void setDatabase(QString database);
    void setSelectedTable(QString table);
    void setTables(TableMap tables);
    void setColumns(std::vector<ColumnInfo> columns);
    void setTableResult(QueryResult result);
    void setStatus(QString status);
    void setVersion(QString version);
    void setCipher(QString cipher);
    void setBuilderColumns(ColumnMap columns);

    QString loadPassword() const;

    // Shared by the session's source files.
    static void postToMain(std::function<void()> step);
    static QString failureText(const std::exception_ptr &failure);
    static QString secondsText(double seconds);

    // Which perform task the worker runs, shared with the cancel threads: a cancel names the task
    // it was pressed for, and its KILL goes out only while that task runs.
    struct RunningTask {
        std::mutex mutex;
        // Told when a task ends.
        std::condition_variable ended;
        // The running task's number; 0 between tasks.
        uint64_t running = 0;
        // A cancel is on its way: more presses add nothing.
        bool cancelling = false;
    };
    std::shared_ptr<RunningTask> m_runningTask;
    // The number of the last task perform accepted.
    uint64_t m_taskNumber = 0;
    // The hidden file a running export writes, until it is moved into place or removed.
    QString m_partialFile;

    ConnectionProfile m_profile;
    std::shared_ptr<UserQuestions> m_questions;
    SessionServices::PasswordLoader m_loadPassword;
    uint64_t m_connectionID = 0;
    HistoryCallback m_onHistory;
    // True from connect() until its outcome arrives; cancel() has no thread id to name then.
    bool m_connecting = false;

    bool m_connected = false;
    bool m_busy = false;
    QString m_database;
    QString m_selectedTable;
    WorkspaceMode m_mode = WorkspaceMode::Query;
    QStringList m_databases;
    TableMap m_tables;
    std::vector<ColumnInfo> m_columns;
    // The primary key's columns of the open table in key order; read with m_columns.
    QStringList m_keyColumns;
    QueryResult m_tableResult;
    std::vector<QueryTab> m_tabs;
    QUuid m_activeTab;
    QString m_status = QStringLiteral("Disconnected");
    std::optional<QString> m_error;
    QString m_version;
    QString m_cipher;
    qint64 m_page = 0;
    qint64 m_pageSize = 200;
    QString m_filter;
    QString m_sortColumn;
    bool m_sortDescending = false;
    qint64 m_selectedRow = -1;
    BuilderSpec m_builder;
    ColumnMap m_builderColumns;
    QueryResult m_metadata;
    // The tabs opened from a script file: running one keeps the session's own settings.
    std::set<QUuid> m_scriptTabs;

    // Read and written only by work items on m_worker.
    std::unique_ptr<MySQLConnection> m_client;
    // Declared last: destroyed first, so no work item outlives the members it uses.
    SessionWorker m_worker;
};

template <typename Task, typename Done>
void ServerSession::perform(const QString &label, Task task, Done done)
{
    using Value = std::invoke_result_t<Task &, MySQLConnection &>;
    performErased(label,
        [task = std::move(task), done = std::move(done)](
            MySQLConnection &connection) mutable -> std::function<void()> {
            if constexpr (std::is_void_v<Value>) {
                task(connection);
                return [done = std::move(done)]() mutable { done(); };
            } else {
                auto value = std::make_shared<Value>(task(connection));
                return [done = std::move(done), value]() mutable { done(std::move(*value)); };
            }
        });
}

} // namespace Velmorant
