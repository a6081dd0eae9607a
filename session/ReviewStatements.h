#pragma once

#include "core/ColumnInfo.h"
#include "core/QueryResult.h"
#include "core/TableInfo.h"

#include <QString>

#include <optional>
#include <vector>

namespace Velmorant {

// The statements the screens open in a new editor tab for review: nothing runs them until the
// user does. Plain functions; none where the selection they name is not there.
namespace ReviewStatements {

// "SELECT in new tab" of the navigator.
QString selectStatement(const QString &database, const QString &table);
// The query workspace's Explain, for one statement.
QString explainStatement(const QString &statement);

// The schema toolbar: `selection` is the row of the structure or indexes grid, which names a
// column or an index only within the list shown.
bool columnSelected(qint64 selection, const std::vector<ColumnInfo> &columns);
bool indexRowSelected(qint64 selection, const QueryResult &metadata);
std::optional<QString> dropColumnStatement(const QString &database, const QString &table,
    const std::vector<ColumnInfo> &columns, qint64 selection);
std::optional<QString> dropIndexStatement(
    const QString &database, const QString &table, const QueryResult &metadata, qint64 selection);
std::optional<QString> renameStatement(
    const QString &database, const QString &table, const QString &typedName);
QString truncateStatement(const QString &database, const QString &table);
QString dropTableStatement(
    const QString &database, const QString &table, const std::optional<TableInfo> &info);

// The users pane, for the account in `row` of the account list.
std::optional<QString> showGrantsStatement(const QueryResult &accounts, qint64 row);
std::optional<QString> editGrantsStatement(
    const QueryResult &accounts, qint64 row, const QString &database);

} // namespace ReviewStatements
} // namespace Velmorant
