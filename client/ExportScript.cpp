#include "client/ExportScript.h"

#include "client/MySQLConnection.h"
#include "core/FileWrite.h"
#include "core/SQL.h"

#include <QDateTime>

#include <limits>
#include <optional>

#include <mysql.h>

namespace Velmorant {

namespace {

constexpr qsizetype pendingLimit = 1 << 20;

void appendHex(QByteArray &line, const char *bytes, unsigned long length)
{
    static constexpr char digits[] = "0123456789abcdef";
    const qsizetype start = line.size();
    line.resize(start + qsizetype(2 * length));
    char *out = line.data() + start;
    for (unsigned long i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        *out++ = digits[byte >> 4];
        *out++ = digits[byte & 0x0f];
    }
}

const Cell &firstCell(const QueryResult &result, size_t column)
{
    static const Cell none;
    if (result.rows.empty() || size_t(result.rows.front().size()) <= column)
        return none;
    return result.rows.front()[column];
}

// The type of a stand-in column, from the view column's DATA_TYPE, COLUMN_TYPE, character set
// and collation. Short strings become TEXT and BLOB: a stand-in of many wide columns would pass
// the row size limit that the view itself never meets.
QString standInType(const Row &column)
{
    const QString &dataType = *column[1];
    QString type = *column[2];
    if (dataType == u"char" || dataType == u"varchar")
        type = QStringLiteral("TEXT");
    else if (dataType == u"binary" || dataType == u"varbinary")
        type = QStringLiteral("BLOB");
    if (column[3] && column[4])
        type += QStringLiteral(" CHARACTER SET ") + *column[3] + QStringLiteral(" COLLATE ")
            + *column[4];
    return type;
}

} // namespace

ExportScript::ExportScript(MySQLConnection &connection, QString database, QString path,
    std::function<void(const QString &)> progress)
    : m_connection(connection)
    , m_database(std::move(database))
    , m_path(std::move(path))
    , m_progress(std::move(progress))
{
}

QString ExportScript::commentText(const QString &text)
{
    QString safe = text;
    safe.replace(u'\r', QStringLiteral("\\r"));
    safe.replace(u'\n', QStringLiteral("\\n"));
    return safe;
}

void ExportScript::write()
{
    // No cap: a listing cut at the query cap would drop tables without notice.
    const QueryResult listing
        = m_connection.query(QStringLiteral("SHOW FULL TABLES FROM ") + SQL::identifier(m_database),
            std::numeric_limits<int64_t>::max());

    m_file.setFileName(m_path);
    // Only the owner may read a new file: it holds every row of the database. Made new, so
    // that nothing put under the name is written through. Unbuffered, so that a full disk
    // reports its own reason (see put()).
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw AppError(QStringLiteral("Cannot create the backup file."));

    const QString quoted = SQL::identifier(m_database);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // The TIME_ZONE and SQL_MODE lines make a replay restore TIMESTAMP values as read here (in
    // UTC) and read the statements under the plain mode they were written in, with a 0 kept in
    // an AUTO_INCREMENT column: a replaying session's strict or NO_BACKSLASH_ESCAPES mode would
    // refuse an ENUM's error value or a zero date, or misread a backslash in a comment. The
    // footer puts both settings back.
    put((QStringLiteral("-- Velmorant export · ") + stamp
        + QStringLiteral("\n-- Tables and views only. Routines, triggers, events, and user "
                         "accounts are not included.\n"
                         "SET NAMES utf8mb4;\n"
                         "SET FOREIGN_KEY_CHECKS=0;\n"
                         "SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00';\n"
                         "SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO';\n"
                         "CREATE DATABASE IF NOT EXISTS ")
        + quoted + QStringLiteral(";\nUSE ") + quoted + QStringLiteral(";\n\n"))
            .toUtf8());

    // Read in UTC, and with the server's plain SQL mode: a mode set on this session, such as
    // ANSI_QUOTES, would change how the server writes the CREATE statements, and a replay in
    // another session could not read them.
    const QueryResult settings
        = m_connection.query(QStringLiteral("SELECT @@SESSION.time_zone, @@SESSION.sql_mode"));
    m_previousTimeZone = firstCell(settings, 0).value_or(QStringLiteral("SYSTEM"));
    m_previousSQLMode = firstCell(settings, 1).value_or(QString());
    m_connection.query(QStringLiteral("SET SESSION time_zone = '+00:00', sql_mode = ''"));
    try {
        m_connection.query(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        m_connection.query(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
    } catch (...) {
        try {
            restoreSessionSettings();
        } catch (...) {
        }
        throw;
    }

    try {
        for (const Row &row : listing.rows) {
            if (row.size() < 2 || !row[0] || (row[1] && *row[1] == u"VIEW"))
                continue;
            writeTable(*row[0]);
        }
        std::vector<View> views;
        for (const Row &row : listing.rows) {
            if (row.size() < 2 || !row[0] || !row[1] || *row[1] != u"VIEW")
                continue;
            if (std::optional<View> view = readView(*row[0]))
                views.push_back(std::move(*view));
        }
        QStringList names;
        for (const Row &row : listing.rows) {
            if (!row.empty() && row[0])
                names.append(*row[0]);
        }
        writeViews(views, names);
        m_connection.query(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            m_connection.query(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        try {
            restoreSessionSettings();
        } catch (...) {
        }
        throw;
    }
    restoreSessionSettings();

    put(QByteArrayLiteral("SET TIME_ZONE=@OLD_TIME_ZONE, SQL_MODE=@OLD_SQL_MODE;\n"
                          "SET FOREIGN_KEY_CHECKS=1;\n"
                          "-- Export complete.\n"));
    finish();
}

// The script is gathered in chunks of our own: the file is unbuffered.
void ExportScript::put(const QByteArray &bytes)
{
    m_pending.append(bytes);
    if (m_pending.size() >= pendingLimit) {
        FileWrite::writeAll(m_file, m_pending);
        m_pending.resize(0);
    }
}

void ExportScript::writeTable(const QString &table)
{
    if (m_progress)
        m_progress(table);
    const QueryResult create = m_connection.query(
        QStringLiteral("SHOW CREATE TABLE ") + SQL::qualified(m_database, table));
    const Cell &definition = firstCell(create, 1);
    if (!definition)
        return;
    put((QStringLiteral("-- Table ") + commentText(SQL::identifier(table)) + u'\n' + *definition
        + QStringLiteral(";\n"))
            .toUtf8());

    std::vector<ColumnInfo> columns;
    for (ColumnInfo &column : m_connection.columns(m_database, table)) {
        if (!column.generated())
            columns.push_back(std::move(column));
    }
    if (columns.empty())
        return;
    writeRows(table, columns);
}

void ExportScript::writeRows(const QString &table, const std::vector<ColumnInfo> &columns)
{
    MYSQL *handle = m_connection.m_handle;
    if (!handle)
        throw AppError(QStringLiteral("The connection closed during export."));

    QStringList quotedColumns;
    QStringList selected;
    for (const ColumnInfo &column : columns) {
        const QString quoted = SQL::identifier(column.name);
        quotedColumns.append(quoted);
        // The server's text of a FLOAT has six digits, which restore another value; as a DOUBLE
        // it is exact.
        selected.append(column.type.startsWith(u"float", Qt::CaseInsensitive)
                ? QStringLiteral("CAST(") + quoted + QStringLiteral(" AS DOUBLE)")
                : quoted);
    }
    const QString columnList = quotedColumns.join(QStringLiteral(", "));
    const QByteArray select = (QStringLiteral("SELECT ") + selected.join(QStringLiteral(", "))
        + QStringLiteral(" FROM ") + SQL::qualified(m_database, table))
                                  .toUtf8();
    if (mysql_real_query(handle, select.constData(), static_cast<unsigned long>(select.size()))
        != 0)
        throw m_connection.error(handle);
    MySQLConnection::ResultHandle stream(mysql_use_result(handle));
    if (!stream)
        throw m_connection.error(handle);
    const unsigned int count = mysql_num_fields(stream.get());
    const MYSQL_FIELD *fields = mysql_fetch_fields(stream.get());
    if (!fields)
        throw m_connection.error(handle);
    std::vector<bool> binary(count);
    for (unsigned int i = 0; i < count; ++i)
        binary[i] = MySQLConnection::isBinaryColumn(fields[i].charsetnr, int(fields[i].type));

    const QByteArray head = (QStringLiteral("INSERT INTO ") + SQL::identifier(table)
        + QStringLiteral(" (") + columnList + QStringLiteral(") VALUES ("))
                                .toUtf8();
    QByteArray line;
    line.reserve(4096);
    while (MYSQL_ROW cells = mysql_fetch_row(stream.get())) {
        const unsigned long *lengths = mysql_fetch_lengths(stream.get());
        if (!lengths)
            throw m_connection.error(handle);
        line.resize(0);
        line.append(head);
        for (unsigned int i = 0; i < count; ++i) {
            if (i > 0)
                line.append(", ", 2);
            if (!cells[i]) {
                line.append("NULL", 4);
            } else if (lengths[i] == 0) {
                line.append("''", 2);
            } else if (binary[i]) {
                line.append("X'", 2);
                appendHex(line, cells[i], lengths[i]);
                line.append('\'');
            } else {
                line.append("CONVERT(X'", 10);
                appendHex(line, cells[i], lengths[i]);
                line.append("' USING utf8mb4)", 16);
            }
        }
        line.append(");\n", 3);
        put(line);
    }
    if (mysql_errno(handle) != 0)
        throw m_connection.error(handle);
    stream.reset();
    put(QByteArrayLiteral("\n"));
}

std::optional<ExportScript::View> ExportScript::readView(const QString &name)
{
    if (m_progress)
        m_progress(name);
    const QueryResult create = m_connection.query(
        QStringLiteral("SHOW CREATE VIEW ") + SQL::qualified(m_database, name));
    const Cell &definition = firstCell(create, 1);
    if (!definition)
        return std::nullopt;
    View view {name, *definition, {}, {}};
    // The schema lists no columns for a view that no longer resolves, where SHOW COLUMNS would
    // fail the whole export.
    const QueryResult columns = m_connection.query(
        QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, CHARACTER_SET_NAME, "
                       "COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ")
        + SQL::value(m_database) + QStringLiteral(" AND TABLE_NAME = ") + SQL::value(name)
        + QStringLiteral(" ORDER BY ORDINAL_POSITION"));
    for (const Row &row : columns.rows) {
        if (row.size() == 5 && row[0] && row[1] && row[2]) {
            view.columns.append(*row[0]);
            view.types.append(standInType(row));
        }
    }
    return view;
}

// A view can be created only once every view it reads exists, and names say nothing of that
// order: each view first stands in as a view of its columns, which any view can be created over,
// and is then replaced by its definition. The stand-ins read one table that has a column of each
// type their columns have: the server checks the types a view reads as it creates it (a COLLATE,
// a spatial function), a view that reads a table is updatable (a view WITH CHECK OPTION over it
// needs that), and a view may have far more columns than any table can.
void ExportScript::writeViews(const std::vector<View> &views, const QStringList &names)
{
    QStringList types;
    for (const View &view : views) {
        for (const QString &type : view.types) {
            if (!types.contains(type))
                types.append(type);
        }
    }
    const auto typeColumn = [&types](const QString &type) {
        return SQL::identifier(QStringLiteral("t%1").arg(types.indexOf(type) + 1));
    };
    // A name that no table or view of the database has, in any letter case.
    QString table = QStringLiteral("velmorant_stand_in");
    for (int suffix = 2; names.contains(table, Qt::CaseInsensitive); ++suffix)
        table = QStringLiteral("velmorant_stand_in_%1").arg(suffix);
    if (!types.isEmpty()) {
        QStringList definitions;
        for (const QString &type : types)
            definitions.append(typeColumn(type) + u' ' + type);
        put((QStringLiteral("-- Stand-ins, each replaced by its view below\nCREATE TABLE ")
            + SQL::identifier(table) + QStringLiteral(" (") + definitions.join(QStringLiteral(", "))
            + QStringLiteral(");\n"))
                .toUtf8());
        for (const View &view : views) {
            if (view.columns.isEmpty())
                continue;
            QStringList selected;
            for (qsizetype i = 0; i < view.columns.size(); ++i)
                selected.append(typeColumn(view.types[i]) + QStringLiteral(" AS ")
                    + SQL::identifier(view.columns[i]));
            put((QStringLiteral("CREATE VIEW ") + SQL::identifier(view.name)
                + QStringLiteral(" AS SELECT ") + selected.join(QStringLiteral(", "))
                + QStringLiteral(" FROM ") + SQL::identifier(table) + QStringLiteral(";\n"))
                    .toUtf8());
        }
        put(QByteArrayLiteral("\n"));
    }
    for (const View &view : views) {
        if (!view.columns.isEmpty())
            put((QStringLiteral("DROP VIEW ") + SQL::identifier(view.name) + QStringLiteral(";\n")
                + view.definition + QStringLiteral(";\n\n"))
                    .toUtf8());
    }
    if (!types.isEmpty())
        put((QStringLiteral("DROP TABLE ") + SQL::identifier(table) + QStringLiteral(";\n\n"))
                .toUtf8());
    // A view that no longer resolves fails on replay and stops the script: it goes last, so that
    // every view that can be restored is.
    for (const View &view : views) {
        if (view.columns.isEmpty())
            put((view.definition + QStringLiteral(";\n\n")).toUtf8());
    }
}

// A full disk may show only when the last chunk is written, synced or closed: each is a
// failure, so that a cut-off script is never reported as complete.
void ExportScript::finish()
{
    FileWrite::writeAll(m_file, m_pending);
    m_pending.clear();
    FileWrite::syncAndClose(m_file);
}

void ExportScript::restoreSessionSettings()
{
    m_connection.query(QStringLiteral("SET SESSION time_zone = ") + SQL::value(m_previousTimeZone)
        + QStringLiteral(", sql_mode = ") + SQL::value(m_previousSQLMode));
}

} // namespace Velmorant
