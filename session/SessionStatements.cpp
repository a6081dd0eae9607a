#include "session/SessionStatements.h"

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/SQL.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Velmorant::SessionStatements {

namespace {

// How many digests one CONCAT joins: 30 of 32 characters stay within the smallest
// max_allowed_packet, beyond which CONCAT gives NULL.
constexpr qsizetype digestsPerGroup = 30;

// The digests as sort terms few enough for any sort buffer: a sort by a digest per column runs
// out of sort memory from some hundred columns. Beyond digestsPerGroup, each group of them
// gives way to the digest of the group's digests joined, NULL written as "n", which no digest
// holds, so that rows apart in any column stay apart.
QStringList fewDigests(QStringList digests)
{
    bool mayBeNull = true;
    while (digests.size() > digestsPerGroup) {
        QStringList groups;
        for (qsizetype start = 0; start < digests.size(); start += digestsPerGroup) {
            QStringList parts;
            for (const QString &digest : digests.mid(start, digestsPerGroup))
                parts.append(mayBeNull
                        ? QStringLiteral("IFNULL(") + digest + QStringLiteral(", 'n')")
                        : digest);
            groups.append(QStringLiteral("MD5(CONCAT(") + parts.join(QStringLiteral(", "))
                + QStringLiteral("))"));
        }
        digests = std::move(groups);
        mayBeNull = false;
    }
    return digests;
}

} // namespace

QString showTables(const QString &database)
{
    return QStringLiteral("SHOW FULL TABLES FROM ") + SQL::identifier(database);
}

QStringList primaryKeyOrder(MySQLConnection &connection, const QString &database,
    const QString &table, const std::vector<ColumnInfo> &columns)
{
    const QueryResult index = connection.query(QStringLiteral("SHOW INDEX FROM ")
        + SQL::qualified(database, table) + QStringLiteral(" WHERE Key_name = 'PRIMARY'"));
    std::vector<std::pair<qint64, QString>> positions;
    for (const Row &row : index.rows) {
        if (row.size() > 4 && row[3] && row[4])
            positions.emplace_back(row[3]->toLongLong(), *row[4]);
    }
    std::stable_sort(positions.begin(), positions.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList names;
    for (const auto &[position, name] : positions)
        names.append(name);
    if (!names.isEmpty())
        return names;
    for (const ColumnInfo &column : columns) {
        if (column.primary)
            names.append(column.name);
    }
    return names;
}

QString orderClause(const std::vector<ColumnInfo> &columns, const QStringList &keyColumns,
    const QString &sortColumn, bool sortDescending)
{
    QStringList terms;
    if (!sortColumn.isEmpty())
        terms.append(SQL::identifier(sortColumn)
            + (sortDescending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    for (const QString &key : keyColumns) {
        if (key != sortColumn)
            terms.append(SQL::identifier(key));
    }
    if (keyColumns.isEmpty()) {
        // No key tells the rows apart: every column does, and rows equal in all of them are
        // interchangeable. Texts and bytes go by their digests: their own order stops at their
        // collation (letter case, trailing spaces) and at max_sort_length bytes, and the
        // digests keep the sort short.
        QStringList digests;
        for (const ColumnInfo &column : columns) {
            if (column.collation || column.holdsBytes())
                digests.append(QStringLiteral("MD5(") + SQL::identifier(column.name) + u')');
            else if (column.name != sortColumn)
                terms.append(SQL::identifier(column.name));
        }
        terms += fewDigests(std::move(digests));
    }
    if (terms.isEmpty())
        return QString();
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

QString firstPageStatement(const QString &database, const QString &table,
    const std::vector<ColumnInfo> &columns, const QStringList &keyColumns)
{
    return QStringLiteral("SELECT * FROM ") + SQL::qualified(database, table)
        + orderClause(columns, keyColumns, QString(), false) + QStringLiteral(" LIMIT 200");
}

QString browseStatement(const QString &database, const QString &table,
    const std::vector<ColumnInfo> &columns, const QStringList &keyColumns, const QString &filter,
    const QString &sortColumn, bool sortDescending, qint64 page, qint64 pageSize)
{
    qint64 offset = 0;
    if (__builtin_mul_overflow(page, pageSize, &offset)
        || page == std::numeric_limits<qint64>::max())
        throw AppError(QStringLiteral("That page lies beyond the end of any table."));

    QString sql = QStringLiteral("SELECT * FROM ") + SQL::qualified(database, table);
    if (!filter.isEmpty()) {
        QStringList conditions;
        const QString pattern = u'%' + filter + u'%';
        for (const ColumnInfo &column : columns) {
            if (column.type.toLower().contains(u"blob"))
                continue;
            conditions.append(QStringLiteral("CAST(") + SQL::identifier(column.name)
                + QStringLiteral(" AS CHAR) LIKE ") + SQL::value(pattern));
        }
        if (!conditions.isEmpty())
            sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" OR "));
    }
    sql += orderClause(columns, keyColumns, sortColumn, sortDescending);
    sql += QStringLiteral(" LIMIT ") + QString::number(pageSize) + QStringLiteral(" OFFSET ")
        + QString::number(offset);
    return sql;
}

std::optional<QString> inspectStatement(
    WorkspaceMode mode, const QString &database, const QString &table)
{
    const QString name = SQL::qualified(database, table);
    switch (mode) {
    case WorkspaceMode::Structure:
        return QStringLiteral("SHOW FULL COLUMNS FROM ") + name;
    case WorkspaceMode::Indexes:
        return QStringLiteral("SHOW INDEX FROM ") + name;
    case WorkspaceMode::Relations:
        return QStringLiteral("SELECT COLUMN_NAME, CONSTRAINT_NAME, REFERENCED_TABLE_SCHEMA, "
                              "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM "
                              "information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = ")
            + SQL::value(database) + QStringLiteral(" AND TABLE_NAME = ") + SQL::value(table)
            + QStringLiteral(" AND REFERENCED_TABLE_NAME IS NOT NULL");
    default:
        return std::nullopt;
    }
}

QString usersStatement(const QString &version)
{
    // MariaDB's mysql.user has no account_locked column: the flag lives in the JSON of
    // mysql.global_priv, which also holds the plugin. JSON_VALUE reads the flag as 1, so it is
    // compared as JSON text.
    if (version.contains(u"mariadb", Qt::CaseInsensitive))
        return QStringLiteral(
            "SELECT User, Host, IFNULL(JSON_VALUE(Priv, '$.plugin'), '') AS plugin, "
            "IF(JSON_EXTRACT(Priv, '$.account_locked') = 'true', 'Y', 'N') AS account_locked "
            "FROM mysql.global_priv ORDER BY User, Host");
    return QStringLiteral(
        "SELECT User, Host, plugin, account_locked FROM mysql.user ORDER BY User, Host");
}

QString showCreateStatement(const QString &database, const QString &table)
{
    return QStringLiteral("SHOW CREATE TABLE ") + SQL::qualified(database, table);
}

qint64 maxStatementBytes(MySQLConnection &connection)
{
    const QueryResult result = connection.query(QStringLiteral("SELECT @@max_allowed_packet"));
    bool ok = false;
    const qint64 packet = result.rows.empty() || result.rows.front().empty()
        ? 0
        : result.rows.front().front().value_or(QString()).toLongLong(&ok);
    if (!ok || packet < 3)
        throw AppError(QStringLiteral("The server did not report its max_allowed_packet."));
    // The statement shares its packet with the command byte, and the server refuses a packet
    // that reaches max_allowed_packet rather than one that exceeds it.
    return packet - 2;
}

} // namespace Velmorant::SessionStatements
