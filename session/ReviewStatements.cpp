/*
 * Turns what is selected in lists of columns, indexes and accounts, or typed as a name, into SQL
 * text; nothing is run here. Builders that depend on a selection or a typed name return no
 * statement when it is unusable, so callers must check before using the result. Table, column and
 * index names go through the SQL helpers, while account names take a path of their own because the
 * server accepts fewer forms there.
 */
#include "session/ReviewStatements.h"

#include "core/SQL.h"

namespace Velmorant::ReviewStatements {

bool columnSelected(qint64 selection, const std::vector<ColumnInfo> &columns)
{
    // With three columns, 0 to 2 pass while -1 and 3 do not; an empty list accepts nothing.
    // Callers index the vector only after this check.
    return selection >= 0 && selection < qint64(columns.size());
}

bool indexRowSelected(qint64 selection, const QueryResult &metadata)
{
    return selection >= 0 && selection < qint64(metadata.rows.size());
}

QString selectStatement(const QString &database, const QString &table)
{
    return QStringLiteral("SELECT * FROM ") + SQL::qualified(database, table)
        + QStringLiteral("\nLIMIT 500;");
}

QString explainStatement(const QString &statement)
{
    // The statement is used as it stands, with no quoting and no semicolon added.
    return QStringLiteral("EXPLAIN ") + statement;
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
    // The key name is read from the third cell. A shorter row or a null there gives no statement.
    if (row.size() < 3 || !row[2])
        return std::nullopt;
    const QString &key = *row[2];
    // MySQL reserves the name PRIMARY for the primary key, which has its own drop clause. Any
    // other key, such as email, becomes DROP INDEX with the quoted name.
    const QString drop = key == u"PRIMARY" ? QStringLiteral("DROP PRIMARY KEY")
                                           : QStringLiteral("DROP INDEX ") + SQL::identifier(key);
    return QStringLiteral("ALTER TABLE ") + SQL::qualified(database, table) + u'\n' + drop + u';';
}

std::optional<QString> renameStatement(
    const QString &database, const QString &table, const QString &typedName)
{
    if (typedName.isEmpty())
        return std::nullopt;
    // The new name is qualified with the old database too; unqualified, it would be resolved
    // against the connection's default database.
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
    // DROP TABLE does not remove a view, so the kind decides the keyword. Without info the target
    // is taken for a table.
    const bool view = info && info->isView();
    return QStringLiteral("DROP ") + (view ? QStringLiteral("VIEW ") : QStringLiteral("TABLE "))
        + SQL::qualified(database, table) + u';';
}

namespace {

// One part of an account name. The server reads no expression or introducer there, so a name
// that the text literal would not write between apostrophes is written as a quoted identifier.
QString accountPart(const Cell &cell)
{
    // A literal that starts with an apostrophe is used unchanged, and any other form falls back to
    // the identifier. A null cell has no text to quote, so it keeps what SQL::value gives.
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
    // Both the user and the host are needed; a row with one cell gives no account.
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
    // With no database given, a placeholder name keeps the statement complete for the user to
    // edit.
    const QString target = database.isEmpty() ? QStringLiteral("database_name") : database;
    // The line break ends the SQL comment, so GRANT is not swallowed by it.
    return QStringLiteral("-- Choose the privileges and database, then review before running.\n"
                          "GRANT SELECT, INSERT, UPDATE, DELETE\nON ")
        + SQL::identifier(target) + QStringLiteral(".*\nTO ") + *account + u';';
}

} // namespace Velmorant::ReviewStatements
