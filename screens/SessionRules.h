#pragma once

#include "core/ColumnInfo.h"
#include "core/ConnectionProfile.h"
#include "core/QueryLog.h"
#include "core/QueryResult.h"
#include "core/TableInfo.h"
#include "session/WorkspaceMode.h"

#include <QString>

#include <optional>
#include <vector>

// The rules of the session view, its table workspace and its server, users and history screens:
// texts, enabling and the statements opened for review. Plain functions, main thread or not.
namespace Velmorant::SessionRules {

// Data, Structure, Indexes and Relations: the modes of the table workspace.
bool isTableMode(WorkspaceMode mode);

// Where the top bar says the user is. An empty database shows "No database selected"; an empty
// table shows no second "/".
struct TopBarPath {
    QString database;
    QString table;
};
TopBarPath topBarPath(const QString &database, const QString &selectedTable, WorkspaceMode mode);

struct TransportBadge {
    QString text;
    QString symbol;
    QString toolTip;
};
TransportBadge transportBadge(const QString &cipher);

// "user @ host:port" of the disconnected panel.
QString disconnectedAddress(const ConnectionProfile &profile);
// "user@host" of the status bar; a read-only profile shows "Read-only" instead.
QString statusIdentity(const ConnectionProfile &profile);

// The column the management sheet edits: the entry at `selection` when it lies in the list.
std::optional<ColumnInfo> sheetColumn(const std::vector<ColumnInfo> &columns, qint64 selection);

bool newTableEnabled(const QString &database);
bool exportCSVEnabled(const QueryResult &currentResult);
bool backupEnabled(const QString &database);
bool importCSVEnabled(const QString &selectedTable, bool readOnly);

// What a mode button writes into the builder's database: the session's database when the
// builder has none yet, for the builder mode only.
std::optional<QString> builderDatabaseForModeButton(
    WorkspaceMode mode, const QString &builderDatabase, const QString &database);

// Sorting by header click: the same column flips the direction, another starts ascending.
struct Sort {
    QString column;
    bool descending = false;
    friend bool operator==(const Sort &, const Sort &) = default;
};
Sort nextSort(const QString &sortColumn, bool sortDescending, const QString &clicked);

bool previousPagePossible(qint64 page, bool busy);
// No row count is asked: a full page means more rows may follow.
bool nextPagePossible(qsizetype rows, qint64 pageSize, bool busy);
bool rowDeletable(qint64 selectedRow, bool readOnly, const std::vector<ColumnInfo> &columns);
QString pageText(qint64 page);

// The table workspace's mode tabs.
QString tabSymbol(WorkspaceMode mode);
QString tabAccessibleName(WorkspaceMode mode);
QString tabHelp(WorkspaceMode mode, const QString &table);
// What a screen reader calls the grid of a table mode.
QString gridAccessibleName(WorkspaceMode mode, const QString &table);

// The server and users screen.
QString adminTitle(WorkspaceMode mode);

// The history screen: the entries of one connection name, in the store's order.
std::vector<QueryLog> historyFor(const std::vector<QueryLog> &history, const QString &connection);
QString historyRowsText(int64_t rows);
QString historyElapsedText(double elapsed);
// What a history row draws of a statement: its first four lines, and at most as many characters
// as four lines of the widest window hold, so that a dump's multi-megabyte line is never laid
// out. An ellipsis marks a cut.
constexpr qsizetype historyPreviewLines = 4;
constexpr qsizetype historyPreviewCharacters = historyPreviewLines * 640;
QString historyPreview(const QString &sql);

} // namespace Velmorant::SessionRules
