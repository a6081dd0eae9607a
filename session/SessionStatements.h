#pragma once

#include "core/ColumnInfo.h"
#include "session/WorkspaceMode.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Velmorant {

class MySQLConnection;

// The statements the session sends for its table data and catalogue, and the reads they rest
// on. Plain functions.
namespace SessionStatements {

// The list of a database's tables and views with their kinds.
QString showTables(const QString &database);

// The primary key's columns in key order. Without a PRIMARY index the server may still flag
// the columns of a unique key of NOT NULL columns as the key: those, in column order, order
// the rows as fully. Reads the table's indexes; throws AppError.
QStringList primaryKeyOrder(MySQLConnection &connection, const QString &database,
    const QString &table, const std::vector<ColumnInfo> &columns);

// The order of browse(): the sort column, then the primary key's columns in key order, or
// every column where there is no key, so that rows with equal sort values keep one order
// from page to page. The first page of an opened table uses it too, or paging could skip
// rows or show them twice.
QString orderClause(const std::vector<ColumnInfo> &columns, const QStringList &keyColumns,
    const QString &sortColumn, bool sortDescending);

// The first page of a table as it opens, in the order of every later page.
QString firstPageStatement(const QString &database, const QString &table,
    const std::vector<ColumnInfo> &columns, const QStringList &keyColumns);

// The page statement of browse(); throws AppError for a page beyond any table.
QString browseStatement(const QString &database, const QString &table,
    const std::vector<ColumnInfo> &columns, const QStringList &keyColumns, const QString &filter,
    const QString &sortColumn, bool sortDescending, qint64 page, qint64 pageSize);

// What inspect() reads in the structure, indexes and relations modes; none in any other.
std::optional<QString> inspectStatement(
    WorkspaceMode mode, const QString &database, const QString &table);

// The account list of the users pane, for the server of that version text.
QString usersStatement(const QString &version);

QString showCreateStatement(const QString &database, const QString &table);

// The largest statement the connection's server accepts, from its max_allowed_packet; throws
// AppError.
qint64 maxStatementBytes(MySQLConnection &connection);

} // namespace SessionStatements
} // namespace Velmorant
