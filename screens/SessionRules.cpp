#include "screens/SessionRules.h"

#include "core/SQL.h"

#include <algorithm>

namespace Velmorant::SessionRules {

bool isTableMode(WorkspaceMode mode)
{
    return mode == WorkspaceMode::Data || mode == WorkspaceMode::Structure
        || mode == WorkspaceMode::Indexes || mode == WorkspaceMode::Relations;
}

TopBarPath topBarPath(const QString &database, const QString &selectedTable, WorkspaceMode mode)
{
    TopBarPath path;
    path.database = database;
    if (!database.isEmpty() && isTableMode(mode))
        path.table = selectedTable;
    return path;
}

TransportBadge transportBadge(const QString &cipher)
{
    if (cipher.isEmpty())
        return {QStringLiteral("TCP"), QStringLiteral("network"), cipher};
    return {QStringLiteral("TLS"), QStringLiteral("lock.shield"), cipher};
}

QString disconnectedAddress(const ConnectionProfile &profile)
{
    return profile.user + QStringLiteral(" @ ") + profile.endpoint();
}

QString statusIdentity(const ConnectionProfile &profile)
{
    if (profile.readOnly)
        return QStringLiteral("Read-only");
    return profile.user + u'@' + profile.host;
}

std::optional<ColumnInfo> sheetColumn(const std::vector<ColumnInfo> &columns, qint64 selection)
{
    if (selection < 0 || selection >= qint64(columns.size()))
        return std::nullopt;
    return columns[size_t(selection)];
}

bool newTableEnabled(const QString &database)
{
    return !database.isEmpty();
}

bool exportCSVEnabled(const QueryResult &currentResult)
{
    return !currentResult.fields.empty();
}

bool backupEnabled(const QString &database)
{
    return !database.isEmpty();
}

bool importCSVEnabled(const QString &selectedTable, bool readOnly)
{
    return !selectedTable.isEmpty() && !readOnly;
}

std::optional<QString> builderDatabaseForModeButton(
    WorkspaceMode mode, const QString &builderDatabase, const QString &database)
{
    if (mode != WorkspaceMode::Builder || !builderDatabase.isEmpty())
        return std::nullopt;
    return database;
}

Sort nextSort(const QString &sortColumn, bool sortDescending, const QString &clicked)
{
    const bool descending = sortColumn == clicked ? !sortDescending : false;
    return {clicked, descending};
}

bool previousPagePossible(qint64 page, bool busy)
{
    return page != 0 && !busy;
}

bool nextPagePossible(qsizetype rows, qint64 pageSize, bool busy)
{
    return qint64(rows) >= pageSize && !busy;
}

bool rowDeletable(qint64 selectedRow, bool readOnly, const std::vector<ColumnInfo> &columns)
{
    return selectedRow >= 0 && !readOnly
        && std::any_of(columns.begin(), columns.end(),
            [](const ColumnInfo &column) { return column.primary; });
}

bool columnSelected(qint64 selection, const std::vector<ColumnInfo> &columns)
{
    return selection >= 0 && selection < qint64(columns.size());
}

bool indexRowSelected(qint64 selection, const QueryResult &metadata)
{
    return selection >= 0 && selection < qint64(metadata.rows.size());
}

QString pageText(qint64 page)
{
    return QStringLiteral("Page ") + QString::number(page + 1);
}

QString tabSymbol(WorkspaceMode mode)
{
    switch (mode) {
    case WorkspaceMode::Data:
        return QStringLiteral("tablecells");
    case WorkspaceMode::Structure:
        return QStringLiteral("list.bullet.rectangle");
    case WorkspaceMode::Indexes:
        return QStringLiteral("key.horizontal");
    case WorkspaceMode::Relations:
        return QStringLiteral("arrow.triangle.branch");
    default:
        break;
    }
    return QString();
}

QString tabAccessibleName(WorkspaceMode mode)
{
    return WorkspaceModes::rawValue(mode) + QStringLiteral(" tab");
}

QString tabHelp(WorkspaceMode mode, const QString &table)
{
    return QStringLiteral("Show ") + WorkspaceModes::rawValue(mode).toLower()
        + QStringLiteral(" for ") + table;
}

std::optional<QString> dropColumnStatement(const QString &database, const QString &table,
    const std::vector<ColumnInfo> &columns, qint64 selection)
{
    if (!columnSelected(selection, columns))
        return std::nullopt;
    return QStringLiteral("ALTER TABLE ") + SQL::qualified(database, table)
        + QStringLiteral("\nDROP COLUMN ") + SQL::identifier(columns[size_t(selection)].name)
        + u';';
}

std::optional<QString> dropIndexStatement(
    const QString &database, const QString &table, const QueryResult &metadata, qint64 selection)
{
    if (!indexRowSelected(selection, metadata))
        return std::nullopt;
    const Row &row = metadata.rows[size_t(selection)];
    if (row.size() < 3 || !row[2])
        return std::nullopt;
    const QString &key = *row[2];
    const QString drop = key == u"PRIMARY" ? QStringLiteral("DROP PRIMARY KEY")
                                           : QStringLiteral("DROP INDEX ") + SQL::identifier(key);
    return QStringLiteral("ALTER TABLE ") + SQL::qualified(database, table) + u'\n' + drop + u';';
}

std::optional<QString> renameStatement(
    const QString &database, const QString &table, const QString &typedName)
{
    if (typedName.isEmpty())
        return std::nullopt;
    return QStringLiteral("RENAME TABLE ") + SQL::qualified(database, table)
        + QStringLiteral(" TO ") + SQL::qualified(database, typedName) + u';';
}

QString truncateStatement(const QString &database, const QString &table)
{
    return QStringLiteral("TRUNCATE TABLE ") + SQL::qualified(database, table) + u';';
}

QString dropTableStatement(
    const QString &database, const QString &table, const std::optional<TableInfo> &info)
{
    const bool view = info && info->isView();
    return QStringLiteral("DROP ") + (view ? QStringLiteral("VIEW ") : QStringLiteral("TABLE "))
        + SQL::qualified(database, table) + u';';
}

QString adminTitle(WorkspaceMode mode)
{
    return mode == WorkspaceMode::Users ? QStringLiteral("Users & access")
                                        : QStringLiteral("Server inspector");
}

namespace {

// One part of an account name. The server reads no expression or introducer there, so a name
// that the text literal would not write between apostrophes is written as a quoted identifier.
QString accountPart(const Cell &cell)
{
    const QString literal = SQL::value(cell);
    if (cell && !literal.startsWith(u'\''))
        return SQL::identifier(*cell);
    return literal;
}

// "'user'@'host'" from the first two cells of the selected account row.
std::optional<QString> accountOf(const QueryResult &accounts, qint64 row)
{
    if (row < 0 || row >= qint64(accounts.rows.size()))
        return std::nullopt;
    const Row &cells = accounts.rows[size_t(row)];
    if (cells.size() < 2)
        return std::nullopt;
    return accountPart(cells[0]) + u'@' + accountPart(cells[1]);
}

} // namespace

std::optional<QString> showGrantsStatement(const QueryResult &accounts, qint64 row)
{
    const std::optional<QString> account = accountOf(accounts, row);
    if (!account)
        return std::nullopt;
    return QStringLiteral("SHOW GRANTS FOR ") + *account + u';';
}

std::optional<QString> editGrantsStatement(
    const QueryResult &accounts, qint64 row, const QString &database)
{
    const std::optional<QString> account = accountOf(accounts, row);
    if (!account)
        return std::nullopt;
    const QString target = database.isEmpty() ? QStringLiteral("database_name") : database;
    return QStringLiteral("-- Choose the privileges and database, then review before running.\n"
                          "GRANT SELECT, INSERT, UPDATE, DELETE\nON ")
        + SQL::identifier(target) + QStringLiteral(".*\nTO ") + *account + u';';
}

std::vector<QueryLog> historyFor(const std::vector<QueryLog> &history, const QString &connection)
{
    std::vector<QueryLog> entries;
    for (const QueryLog &entry : history) {
        if (entry.connection == connection)
            entries.push_back(entry);
    }
    return entries;
}

QString historyRowsText(int64_t rows)
{
    return QString::number(rows) + QStringLiteral(" rows");
}

QString historyElapsedText(double elapsed)
{
    // Qt formats numbers in the C locale whatever the process locale says.
    return QString::number(elapsed, 'f', 3) + u's';
}

QString historyPreview(const QString &sql)
{
    // Only the head is searched: a 20 MB script without line feeds is not read to its end.
    const QStringView head = QStringView(sql).left(historyPreviewCharacters);
    qsizetype cut = sql.size() > head.size() ? head.size() : -1;
    qsizetype lineFeed = -1;
    for (qsizetype line = 0; line < historyPreviewLines; ++line) {
        lineFeed = head.indexOf(u'\n', lineFeed + 1);
        if (lineFeed < 0)
            break;
    }
    if (lineFeed >= 0)
        cut = lineFeed;
    if (cut < 0)
        return sql;
    if (cut > 0 && sql.at(cut - 1).isHighSurrogate())
        --cut;
    return sql.left(cut) + u'\u2026';
}

} // namespace Velmorant::SessionRules
