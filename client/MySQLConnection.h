#pragma once

#include "core/AppError.h"
#include "core/ColumnInfo.h"
#include "core/ConnectionProfile.h"
#include "core/QueryResult.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace Velmorant {

// One client connection to one MySQL or MariaDB server. Used by one thread at a time; a thread
// other than the one that initialised the library holds a MySQLThreadScope while it uses it.
// Closes itself when destroyed, on the destroying thread.
class MySQLConnection {
public:
    static constexpr int64_t defaultMaxRows = 10000;

    explicit MySQLConnection(ConnectionProfile profile);
    ~MySQLConnection();

    MySQLConnection(const MySQLConnection &) = delete;
    MySQLConnection &operator=(const MySQLConnection &) = delete;

    // Once per process, before any connection or thread scope exists.
    static void initializeLibrary();
    // The CA bundle that verify mode uses when the profile names none.
    static QString defaultCAFile();

    const ConnectionProfile &profile() const { return m_profile; }
    bool isOpen() const { return m_handle != nullptr; }
    // A statement failed because the server is gone or closed this connection: no later
    // statement can succeed on it. Cleared by connect().
    bool isLost() const { return m_lost; }

    const QString &version() const { return m_version; }
    void setVersion(QString version) { m_version = std::move(version); }
    const QString &cipher() const { return m_cipher; }
    void setCipher(QString cipher) { m_cipher = std::move(cipher); }
    uint64_t connectionID() const { return m_connectionID; }
    void setConnectionID(uint64_t id) { m_connectionID = id; }

    // Throws AppError; afterwards the connection is open, or closed on failure.
    void connect(const QString &password);
    void close();

    // Sends one statement and streams its result, keeping at most maxRows rows.
    QueryResult query(const QString &sql, int64_t maxRows = defaultMaxRows);
    void use(const QString &database);
    std::vector<ColumnInfo> columns(const QString &database, const QString &table);
    // The same, each with its line of SHOW CREATE TABLE, which an edit of the column reads, and
    // what the line leaves out or may not hold exactly (a literal default, a spatial reference).
    std::vector<ColumnInfo> columnsWithDefinitions(const QString &database, const QString &table);

    // A single-quoted literal escaped by the library for this connection.
    QString stringLiteral(const QString &text);
    void createUser(const QString &user, const QString &host, const QString &password);
    // value: std::nullopt writes SQL NULL.
    void updateCell(const QueryResult &result, int64_t row, int64_t column, const Cell &value);
    void deleteRow(
        const QueryResult &result, int64_t row, const QString &database, const QString &table);

    // Writes the database's tables, rows and views as a SQL script to a new file at path.
    // progress receives each table's and view's name on the calling thread.
    void backup(const QString &database, const QString &path,
        const std::function<void(const QString &)> &progress = {});

private:
    friend class ExportScript;

    struct ResultFree {
        void operator()(st_mysql_res *result) const;
    };
    using ResultHandle = std::unique_ptr<st_mysql_res, ResultFree>;

    // Whether a column's values are bytes rather than text, by its character set and type code.
    static bool isBinaryColumn(unsigned int charsetNumber, int typeCode);

    // The library's failure as an AppError; notes whether it means the connection is gone.
    AppError error(st_mysql *handle);
    void drainPendingResults();

    st_mysql *m_handle = nullptr;
    ConnectionProfile m_profile;
    QString m_version;
    QString m_cipher;
    uint64_t m_connectionID = 0;
    bool m_lost = false;
};

// Holds the client library's per-thread state for the lifetime of a work item:
// mysql_thread_init on construction, mysql_thread_end on destruction.
class MySQLThreadScope {
public:
    MySQLThreadScope();
    ~MySQLThreadScope();

    MySQLThreadScope(const MySQLThreadScope &) = delete;
    MySQLThreadScope &operator=(const MySQLThreadScope &) = delete;
};

} // namespace Velmorant
