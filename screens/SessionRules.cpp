/*
 * Turns values the caller already holds (mode, database, profile, result, page) into texts, yes/no
 * answers and small structs, and keeps no state between calls. The widgets read the session, ask
 * here and apply the answer, so a button's state or a label can change without touching layout
 * code. Absence arrives as an empty string or a negative row and leaves as an empty optional, an
 * empty string or false. The tab and grid texts share WorkspaceModes::rawValue, so a renamed mode
 * changes them together.
 */
#include "screens/SessionRules.h"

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
    // With "shop" and "orders", Data gives both parts, while Query gives "shop" and an empty table
    // although "orders" stays selected.
    if (!database.isEmpty() && isTableMode(mode))
        path.table = selectedTable;
    return path;
}

TransportBadge transportBadge(const QString &cipher)
{
    // The cipher is the sole evidence of encryption, and it travels along as the tooltip.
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
    // Both bounds are checked as signed 64-bit numbers before the cast to size_t: with three
    // columns, 0 to 2 pass, -1 and 3 give nothing.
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
    // Fields count, not rows, so a result with headers and no rows can still be exported.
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
    // An empty optional means "write nothing", which keeps a database the builder already has.
    if (mode != WorkspaceMode::Builder || !builderDatabase.isEmpty())
        return std::nullopt;
    return database;
}

Sort nextSort(const QString &sortColumn, bool sortDescending, const QString &clicked)
{
    // With no sort column yet, the first click sorts ascending whatever sortDescending held.
    const bool descending = sortColumn == clicked ? !sortDescending : false;
    return {clicked, descending};
}

bool previousPagePossible(qint64 page, bool busy)
{
    return page != 0 && !busy;
}

bool nextPagePossible(qsizetype rows, qint64 pageSize, bool busy)
{
    // At a page size of 200, 200 rows allow the step and 137 do not.
    return qint64(rows) >= pageSize && !busy;
}

bool rowDeletable(qint64 selectedRow, bool readOnly, const std::vector<ColumnInfo> &columns)
{
    // An empty column list fails too, so the button stays off until a primary column is known.
    return selectedRow >= 0 && !readOnly
        && std::any_of(columns.begin(), columns.end(),
            [](const ColumnInfo &column) { return column.primary; });
}

QString pageText(qint64 page)
{
    // Pages count from 0: page 0 reads "Page 1".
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

QString gridAccessibleName(WorkspaceMode mode, const QString &table)
{
    return WorkspaceModes::rawValue(mode) + QStringLiteral(" of ") + table;
}

QString adminTitle(WorkspaceMode mode)
{
    return mode == WorkspaceMode::Users ? QStringLiteral("Users & access")
                                        : QStringLiteral("Server inspector");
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
    // -1 means that the whole statement fits; otherwise the cut starts at the limit of 4 * 640 =
    // 2560 characters.
    qsizetype cut = sql.size() > head.size() ? head.size() : -1;
    qsizetype lineFeed = -1;
    // For "a\nb\nc\nd\ne" the search stops at 1, 3, 5 and 7, and 7 becomes the cut. With fewer
    // than four line feeds it ends at -1 and the character limit stands.
    for (qsizetype line = 0; line < historyPreviewLines; ++line) {
        lineFeed = head.indexOf(u'\n', lineFeed + 1);
        if (lineFeed < 0)
            break;
    }
    if (lineFeed >= 0)
        cut = lineFeed;
    if (cut < 0)
        return sql;
    // A cut between the halves of a surrogate pair would leave a broken character, so the first
    // half goes as well: 2560 becomes 2559.
    if (cut > 0 && sql.at(cut - 1).isHighSurrogate())
        --cut;
    return sql.left(cut) + u'\u2026';
}

} // namespace Velmorant::SessionRules
