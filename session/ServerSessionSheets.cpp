// What the schema sheets ask of the server: the SQL mode their statements are written for, a
// confirmed change, a new account and a CSV import.
#include "session/ServerSession.h"

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "session/SessionStatements.h"

#include <algorithm>

namespace Velmorant {

namespace {

// The words of the connection's sql_mode among `watched`, in watched's order.
QStringList modeWords(MySQLConnection &connection, const QStringList &watched)
{
    const QueryResult read = connection.query(QStringLiteral("SELECT @@SESSION.sql_mode"));
    const QStringList words = read.rows.empty() || read.rows.front().empty()
        ? QStringList()
        : read.rows.front().front().value_or(QString()).split(u',');
    QStringList found;
    for (const QString &word : watched) {
        if (words.contains(word))
            found.append(word);
    }
    return found;
}

bool stillAsRead(MySQLConnection &connection, const ServerSession::ColumnCheck &check)
{
    const std::vector<ColumnInfo> now
        = connection.columnsWithDefinitions(check.database, check.table);
    return std::find(now.begin(), now.end(), check.column) != now.end();
}

} // namespace

void ServerSession::readSQLMode(const QStringList &watched, std::function<void(QStringList)> done)
{
    if (refuseWhileBusy())
        return;
    perform(
        QStringLiteral("Reading SQL mode…"),
        [watched](MySQLConnection &connection) { return modeWords(connection, watched); },
        std::move(done));
}

void ServerSession::applyChange(const QString &statement, std::optional<ModeCheck> mode,
    std::optional<ColumnCheck> column, std::function<void()> done)
{
    if (refuseWhileBusy())
        return;
    perform(
        QStringLiteral("Applying change…"),
        [statement, mode, column](MySQLConnection &connection) {
            if (mode && modeWords(connection, mode->watched) != mode->words)
                throw AppError(QStringLiteral("The session's SQL mode changed before the change "
                                              "ran. Apply again to review it for the new mode."));
            // The statement writes the whole column again: what another client changed in it
            // since the table was read would be lost without a word.
            if (column && !stillAsRead(connection, *column))
                throw AppError(QStringLiteral("The column ") + column->column.name
                    + QStringLiteral(" has changed on the server since the table was opened. Open "
                                     "the table again to edit it."));
            connection.query(statement);
        },
        std::move(done));
}

void ServerSession::createUser(
    const QString &user, const QString &host, const QString &password, std::function<void()> done)
{
    if (refuseWhileBusy())
        return;
    perform(
        QStringLiteral("Creating user…"),
        [user, host, password](
            MySQLConnection &connection) { connection.createUser(user, host, password); },
        std::move(done));
}

void ServerSession::importCSV(RowWriter writer, std::function<void(qsizetype rows)> done)
{
    if (refuseWhileBusy())
        return;
    perform(
        QStringLiteral("Importing CSV…"),
        [writer = std::move(writer)](MySQLConnection &connection) {
            const qint64 limit = SessionStatements::maxStatementBytes(connection);
            return writer([&connection](const QString &sql) { connection.query(sql); }, limit);
        },
        std::move(done));
}

} // namespace Velmorant
