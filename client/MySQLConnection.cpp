#include "client/MySQLConnection.h"

#include "client/ExportScript.h"
#include "core/ByteText.h"
#include "core/ColumnDefinition.h"
#include "core/SQL.h"
#include "core/UnicodeText.h"

#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>

#include <errmsg.h>
#include <mysql.h>
#include <mysql/plugin_auth.h>
#include <mysqld_error.h>

namespace Velmorant {

namespace {

QString textOf(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString upperHex(const char *bytes, unsigned long length)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QString text(qsizetype(2 + 2 * length), Qt::Uninitialized);
    QChar *out = text.data();
    *out++ = u'0';
    *out++ = u'x';
    for (unsigned long i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        *out++ = QLatin1Char(digits[byte >> 4]);
        *out++ = QLatin1Char(digits[byte & 0x0f]);
    }
    return text;
}

bool isApproximateNumber(const Field &field)
{
    const QString floatCode = QString::number(MYSQL_TYPE_FLOAT);
    const QString doubleCode = QString::number(MYSQL_TYPE_DOUBLE);
    return field.type == floatCode || field.type == doubleCode;
}

bool isBit(const Field &field)
{
    return field.type == QString::number(MYSQL_TYPE_BIT);
}

// One null-safe comparison of a column against the value a result showed for it. A shown
// binary value is its "0x" form, which the column never equals; a BIT column does not equal
// the hex literal of its bytes either, only their number; an approximate number only equals
// its shown text when compared as text.
QString comparison(const Field &field, const QString &column, const Cell &shown)
{
    if (shown && field.binary) {
        if (const auto digits = SQL::shownBinaryDigits(*shown)) {
            // At most 64 bits: the number always fits.
            if (isBit(field))
                return SQL::identifier(column) + QStringLiteral(" <=> ")
                    + QString::number(digits->toULongLong(nullptr, 16));
            return SQL::identifier(column) + QStringLiteral(" <=> X'")
                + digits->toString().toLower() + u'\'';
        }
    }
    if (shown && isApproximateNumber(field))
        return QStringLiteral("CAST(") + SQL::identifier(column) + QStringLiteral(" AS CHAR) <=> ")
            + SQL::value(shown);
    return SQL::identifier(column) + QStringLiteral(" <=> ") + SQL::value(shown);
}

// SQL::rowPredicate with binary and approximate-number keys compared as comparison() does.
QString keyPredicate(const std::vector<Field> &fields, const Row &row, const QStringList &primary)
{
    // Its checks and messages hold for every key; it finds each key column by the same rule.
    SQL::rowPredicate(fields, row, primary);
    QStringList terms;
    for (const QString &key : primary) {
        size_t position = 0;
        while (position < fields.size() && !sameText(fields[position].name, key))
            ++position;
        Q_ASSERT(position < fields.size() && qsizetype(position) < row.size());
        terms.append(comparison(fields[position], key, row[position]));
    }
    return terms.join(QStringLiteral(" AND "));
}

// The file the library will open, looked at as bytes: QFile would read a leading colon as a Qt
// resource.
std::filesystem::file_status fileStatus(const QByteArray &path)
{
    std::error_code failure;
    return std::filesystem::status(std::filesystem::path(path.toStdString()), failure);
}

// libmariadb's record of a client authentication plugin, interface 1.0. Debian's
// mysql/client_plugin.h includes a header the package does not ship, so it is declared here.
struct AuthenticationPlugin {
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticateUser)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
};

constexpr char tlsGateName[] = "velmorant_tls_gate";

// Set by the gate when it turned a server away; read right after the connect call, which runs
// the gate on the same thread.
thread_local bool gateRefusedPlainText = false;

// The login methods that never send the password itself: all a connection without TLS may use.
// The clear-text and dialog plugins hand the password to whoever asks.
constexpr char methodsWithoutTLS[] = "mysql_native_password,mysql_old_password,"
                                     "caching_sha2_password,sha256_password,client_ed25519,"
                                     "parsec,auth_gssapi_client";

// The first authentication step of every connection that requires TLS. It runs after the
// server's greeting and before the client has sent a byte: with enforcement but no
// verification, libmariadb would log in without TLS when the greeting offers none, and a
// server asking for the clear-text plugin would receive the password. With TLS on offer it
// answers with nothing; the library then starts TLS, and the server names its own plugin,
// which the library answers over the encrypted connection. Until then the gate is the only
// method allowed: a greeting without plugin authentication would otherwise skip the gate and
// get the password scramble, and the password after it, in the library's own first step.
int tlsGate(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    if ((mysql->server_capabilities & CLIENT_SSL) == 0) {
        gateRefusedPlainText = true;
        return CR_ERROR;
    }
    static const unsigned char nothing[1] = {0};
    if (vio->write_packet(vio, nothing, 0) != 0)
        return CR_ERROR;
    // Encrypted from here on: whatever method the server names may answer.
    mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, nullptr);
    return CR_OK;
}

AuthenticationPlugin tlsGatePlugin = {
    2, // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
    0x0100, // its interface version
    tlsGateName,
    "Velmorant",
    "Refuses a server that offers no TLS before any credential is sent",
    {1, 0, 0},
    "Proprietary",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    tlsGate,
};

QString noTLSMessage()
{
    return QStringLiteral("The server did not establish TLS. The connection has been closed.");
}

// Why the library refused a login method that the allowed list does not hold.
QString refusedMethodMessage(const MYSQL *handle, TLSMode mode)
{
    if (mode == TLSMode::Disabled)
        return QStringLiteral("The server asked for the password in clear text on a connection "
                              "without TLS, so it was not sent. Choose Verify certificate or "
                              "Require encryption.");
    // With TLS required only the gate is allowed, and it is refused only when the greeting
    // announced no plugin authentication, so the gate could not run.
    if ((handle->server_capabilities & CLIENT_SSL) == 0)
        return noTLSMessage();
    return QStringLiteral("The server's greeting announces no plugin authentication, so the "
                          "login cannot wait for TLS. The connection has been closed.");
}

// Registers the gate with the library once per process; false when the library refused it.
bool registerTLSGate(MYSQL *handle)
{
    static const bool registered = mysql_client_register_plugin(handle,
                                       reinterpret_cast<st_mysql_client_plugin *>(&tlsGatePlugin))
        != nullptr;
    return registered;
}

} // namespace

MySQLConnection::MySQLConnection(ConnectionProfile profile)
    : m_profile(std::move(profile))
{
}

MySQLConnection::~MySQLConnection()
{
    close();
}

void MySQLConnection::initializeLibrary()
{
    mysql_server_init(0, nullptr, nullptr);
}

QString MySQLConnection::defaultCAFile()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("/etc/ssl/cert.pem");
#else
    return QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
#endif
}

void MySQLConnection::connect(const QString &password)
{
    close();
    m_lost = false;
    // The library would take port 0 as its default port and wrap larger numbers silently.
    if (m_profile.port < 1 || m_profile.port > 65535)
        throw AppError(QStringLiteral("The port must be between 1 and 65535."));

    MYSQL *handle = mysql_init(nullptr);
    if (!handle)
        throw AppError(QStringLiteral("The MySQL client could not initialize."));
    m_handle = handle;

    try {
        // libmariadb reads each option through its exact pointer type; any other type
        // misconfigures silently.
        const unsigned int connectTimeout = 12;
        const unsigned int readTimeout = 90;
        const unsigned int writeTimeout = 90;
        const my_bool reconnect = 0;
        const unsigned int localInfile = 0;
        const unsigned int protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
        mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
        mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
        mysql_options(handle, MYSQL_OPT_RECONNECT, &reconnect);
        mysql_options(handle, MYSQL_OPT_LOCAL_INFILE, &localInfile);

        if (m_profile.tls == TLSMode::Disabled) {
            const my_bool off = 0;
            mysql_options(handle, MYSQL_OPT_SSL_ENFORCE, &off);
            mysql_options(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off);
            if (mysql_optionsv(handle, MARIADB_OPT_RESTRICTED_AUTH, methodsWithoutTLS) != 0)
                throw error(handle);
        } else {
            const my_bool enforce = 1;
            const my_bool verify = m_profile.tls == TLSMode::Verify ? 1 : 0;
            if (mysql_options(handle, MYSQL_OPT_SSL_ENFORCE, &enforce) != 0)
                throw error(handle);
            if (mysql_options(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify) != 0)
                throw error(handle);
            if (m_profile.tls == TLSMode::Verify) {
                const QString caPath
                    = m_profile.caPath.isEmpty() ? defaultCAFile() : m_profile.caPath;
                const QByteArray caBytes = ByteText::toBytes(caPath);
                const std::filesystem::file_status caFile = fileStatus(caBytes);
                if (!std::filesystem::exists(caFile))
                    throw AppError(
                        QStringLiteral("Choose a CA certificate file for TLS verification."));
                // The library would wait for ever to open a FIFO, and read a device without end.
                if (!std::filesystem::is_regular_file(caFile))
                    throw AppError(
                        QStringLiteral("The CA certificate \"%1\" is not a regular file.")
                            .arg(caPath));
                if (mysql_options(handle, MYSQL_OPT_SSL_CA, caBytes.constData()) != 0)
                    throw error(handle);
            }
            mysql_options(handle, MARIADB_OPT_TLS_VERSION, "TLSv1.2,TLSv1.3");
            if (!registerTLSGate(handle))
                throw AppError(QStringLiteral("The MySQL client could not initialize."));
            if (mysql_options(handle, MYSQL_DEFAULT_AUTH, tlsGateName) != 0
                || mysql_optionsv(handle, MARIADB_OPT_RESTRICTED_AUTH, tlsGateName) != 0)
                throw error(handle);
        }
        mysql_options(handle, MYSQL_OPT_PROTOCOL, &protocol);

        const QByteArray host = m_profile.host.toUtf8();
        const QByteArray user = m_profile.user.toUtf8();
        const QByteArray secret = password.toUtf8();
        const QByteArray database = m_profile.database.toUtf8();
        gateRefusedPlainText = false;
        if (!mysql_real_connect(handle, host.constData(), user.constData(), secret.constData(),
                database.isEmpty() ? nullptr : database.constData(),
                static_cast<unsigned int>(m_profile.port), nullptr, CLIENT_FOUND_ROWS)) {
            if (gateRefusedPlainText)
                throw AppError(noTLSMessage());
            if (mysql_errno(handle) == CR_PLUGIN_NOT_ALLOWED)
                throw AppError(refusedMethodMessage(handle, m_profile.tls));
            throw error(handle);
        }
        if (mysql_set_character_set(handle, "utf8mb4") != 0)
            throw error(handle);

        m_version = textOf(mysql_get_server_info(handle));
        m_cipher = textOf(mysql_get_ssl_cipher(handle));
        m_connectionID = mysql_thread_id(handle);
        if (m_profile.tls != TLSMode::Disabled && m_cipher.isEmpty())
            throw AppError(noTLSMessage());
        if (m_profile.readOnly)
            query(QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    } catch (...) {
        close();
        throw;
    }
}

void MySQLConnection::close()
{
    if (m_handle) {
        mysql_close(m_handle);
        m_handle = nullptr;
    }
}

QueryResult MySQLConnection::query(const QString &sql, int64_t maxRows)
{
    if (!m_handle)
        throw AppError(QStringLiteral("Connect to a server first."));
    MYSQL *handle = m_handle;
    QElapsedTimer clock;
    clock.start();

    const QByteArray bytes = sql.toUtf8();
    if (mysql_real_query(handle, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        throw error(handle);

    QueryResult result;
    result.statement = sql;

    ResultHandle stream(mysql_use_result(handle));
    if (!stream) {
        if (mysql_field_count(handle) != 0)
            throw error(handle);
        result.affected = mysql_affected_rows(handle);
        result.message = QString::number(result.affected) + QStringLiteral(" rows affected");
        drainPendingResults();
        result.elapsed = double(clock.nsecsElapsed()) / 1e9;
        return result;
    }

    const unsigned int count = mysql_num_fields(stream.get());
    const MYSQL_FIELD *definitions = mysql_fetch_fields(stream.get());
    if (!definitions)
        throw error(handle);
    result.fields.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        const MYSQL_FIELD &definition = definitions[i];
        Field field;
        field.name = textOf(definition.name);
        field.type = QString::number(int(definition.type));
        field.primary = (definition.flags & PRI_KEY_FLAG) != 0;
        field.nullable = (definition.flags & NOT_NULL_FLAG) == 0;
        field.binary = isBinaryColumn(definition.charsetnr, int(definition.type));
        field.database = textOf(definition.db);
        field.table = textOf(definition.org_table);
        field.originalName = textOf(definition.org_name);
        field.sourceAlias = textOf(definition.table);
        result.fields.push_back(std::move(field));
    }

    std::vector<bool> binary(count);
    for (unsigned int i = 0; i < count; ++i)
        binary[i] = result.fields[i].binary;

    while (MYSQL_ROW cells = mysql_fetch_row(stream.get())) {
        const unsigned long *lengths = mysql_fetch_lengths(stream.get());
        if (!lengths)
            throw error(handle);
        // Past the cap rows are still read, so that the connection is ready for the next
        // statement, but never converted.
        if (int64_t(result.rows.size()) >= maxRows) {
            result.truncated = true;
            continue;
        }
        Row row;
        row.reserve(count);
        for (unsigned int i = 0; i < count; ++i) {
            if (!cells[i])
                row.emplace_back(std::nullopt);
            else if (binary[i])
                row.emplace_back(upperHex(cells[i], lengths[i]));
            else
                row.emplace_back(QString::fromUtf8(cells[i], qsizetype(lengths[i])));
        }
        result.rows.push_back(std::move(row));
    }
    if (mysql_errno(handle) != 0)
        throw error(handle);
    stream.reset();
    drainPendingResults();

    result.message = QString::number(result.rows.size()) + QStringLiteral(" rows");
    if (result.truncated)
        result.message += QStringLiteral(" · display limit reached");
    result.elapsed = double(clock.nsecsElapsed()) / 1e9;
    return result;
}

// libmariadb always announces multiple results: a CALL that returns rows is followed by its
// status result, and until that is read every later statement fails as out of sync.
void MySQLConnection::drainPendingResults()
{
    MYSQL *handle = m_handle;
    while (mysql_more_results(handle)) {
        const int status = mysql_next_result(handle);
        if (status > 0)
            throw error(handle);
        if (status < 0)
            break;
        ResultHandle extra(mysql_use_result(handle));
        if (extra) {
            while (mysql_fetch_row(extra.get())) { }
            if (mysql_errno(handle) != 0)
                throw error(handle);
        } else if (mysql_field_count(handle) != 0) {
            throw error(handle);
        }
    }
}

void MySQLConnection::use(const QString &database)
{
    if (!m_handle)
        throw AppError(QStringLiteral("Connect to a server first."));
    if (mysql_select_db(m_handle, database.toUtf8().constData()) != 0)
        throw error(m_handle);
}

std::vector<ColumnInfo> MySQLConnection::columns(const QString &database, const QString &table)
{
    const QueryResult result
        = query(QStringLiteral("SHOW FULL COLUMNS FROM ") + SQL::qualified(database, table));
    std::vector<ColumnInfo> columns;
    columns.reserve(result.rows.size());
    for (const Row &row : result.rows) {
        if (row.size() < 7 || !row[0] || !row[1])
            continue;
        ColumnInfo column;
        column.name = *row[0];
        column.type = *row[1];
        column.collation = row[2];
        column.nullable = row[3] && *row[3] == u"YES";
        column.primary = row[4] && *row[4] == u"PRI";
        column.defaultValue = row[5];
        column.extra = row[6].value_or(QString());
        column.comment = row.size() >= 9 ? row[8].value_or(QString()) : QString();
        columns.push_back(std::move(column));
    }
    return columns;
}

namespace {

// The literal defaults that a column line may hold inexactly, as the server evaluates them: the
// null-extended row of an outer join holds every column's default, also for an empty table.
// Left unread when the server refuses, for the edit to refuse in turn.
void readExactDefaults(MySQLConnection &connection, std::vector<ColumnInfo> &columns,
    const QString &database, const QString &table)
{
    QStringList reads;
    std::vector<ColumnInfo *> read;
    for (ColumnInfo &column : columns) {
        if (!column.definition
            || !ColumnDefinition::parse(*column.definition).literalMayBeInexact())
            continue;
        const QString value
            = QStringLiteral("DEFAULT(`target`.") + SQL::identifier(column.name) + u')';
        // A text in UTF-8 whatever its character set; bytes as they are.
        reads.append(QStringLiteral("HEX(")
            + (column.collation
                    ? QStringLiteral("CONVERT(") + value + QStringLiteral(" USING utf8mb4)")
                    : value)
            + u')');
        read.push_back(&column);
    }
    if (reads.isEmpty())
        return;
    QueryResult defaults;
    try {
        defaults = connection.query(QStringLiteral("SELECT ") + reads.join(QStringLiteral(", "))
            + QStringLiteral(" FROM (SELECT 1) AS `seed` LEFT JOIN ")
            + SQL::qualified(database, table) + QStringLiteral(" AS `target` ON FALSE"));
    } catch (const AppError &) {
        return;
    }
    if (defaults.rows.size() != 1 || size_t(defaults.rows.front().size()) != read.size())
        return;
    for (size_t i = 0; i < read.size(); ++i) {
        if (const Cell &hex = defaults.rows.front()[i])
            read[i]->exactDefault = QByteArray::fromHex(hex->toLatin1());
    }
}

// The spatial references of the geometry columns, which no column line shows.
void readSpatialReferences(MySQLConnection &connection, std::vector<ColumnInfo> &columns,
    const QString &database, const QString &table)
{
    if (std::none_of(columns.begin(), columns.end(),
            [](const ColumnInfo &column) { return isSpatialType(column.type); }))
        return;
    QueryResult references;
    try {
        references = connection.query(
            QStringLiteral("SELECT G_TABLE_SCHEMA, G_TABLE_NAME, G_GEOMETRY_COLUMN, SRID FROM "
                           "information_schema.GEOMETRY_COLUMNS WHERE G_TABLE_SCHEMA = ")
            + SQL::value(database) + QStringLiteral(" AND G_TABLE_NAME = ") + SQL::value(table));
    } catch (const AppError &) {
        return;
    }
    for (const Row &row : references.rows) {
        // The server compares names without regard to letter case.
        if (row.size() < 4 || row[0] != database || row[1] != table || !row[3])
            continue;
        for (ColumnInfo &column : columns) {
            if (isSpatialType(column.type) && row[2] == column.name)
                column.srid = row[3]->toUInt();
        }
    }
}

} // namespace

std::vector<ColumnInfo> MySQLConnection::columnsWithDefinitions(
    const QString &database, const QString &table)
{
    std::vector<ColumnInfo> list = columns(database, table);
    const QueryResult created
        = query(QStringLiteral("SHOW CREATE TABLE ") + SQL::qualified(database, table));
    if (created.rows.empty() || created.rows.front().size() < 2 || !created.rows.front()[1])
        return list;
    const QMap<QString, QString> lines = columnLines(*created.rows.front()[1]);
    for (ColumnInfo &column : list) {
        if (const auto line = lines.constFind(column.name); line != lines.constEnd())
            column.definition = *line;
    }
    readExactDefaults(*this, list, database, table);
    readSpatialReferences(*this, list, database, table);
    return list;
}

QString MySQLConnection::stringLiteral(const QString &text)
{
    if (!m_handle)
        throw AppError(QStringLiteral("The connection is closed."));
    const QByteArray bytes = text.toUtf8();
    QByteArray buffer(2 * bytes.size() + 1, '\0');
    const unsigned long written = mysql_real_escape_string(
        m_handle, buffer.data(), bytes.constData(), static_cast<unsigned long>(bytes.size()));
    if (written == static_cast<unsigned long>(-1))
        throw AppError(QStringLiteral("The text could not be quoted for this connection."));
    return u'\'' + QString::fromUtf8(buffer.constData(), qsizetype(written)) + u'\'';
}

void MySQLConnection::createUser(const QString &user, const QString &host, const QString &password)
{
    if (m_profile.readOnly)
        throw AppError(QStringLiteral("This connection is read-only."));
    const QString statement = QStringLiteral("CREATE USER ") + stringLiteral(user) + u'@'
        + stringLiteral(host) + QStringLiteral(" IDENTIFIED BY ") + stringLiteral(password);
    query(statement);
}

void MySQLConnection::updateCell(
    const QueryResult &result, int64_t row, int64_t column, const Cell &value)
{
    if (m_profile.readOnly)
        throw AppError(QStringLiteral("This connection is read-only."));
    if (row < 0 || row >= int64_t(result.rows.size()) || column < 0
        || column >= int64_t(result.fields.size())
        || column >= int64_t(result.rows[size_t(row)].size()))
        throw AppError(QStringLiteral("That result row is no longer available."));

    const Field &edited = result.fields[size_t(column)];
    if (!edited.editable())
        throw AppError(QStringLiteral("Calculated columns and binary values are read-only."));
    const Row &shownRow = result.rows[size_t(row)];
    const Cell &shown = shownRow[size_t(column)];
    // Exactly as stored: a canonically equivalent text is another value to the server.
    if (value == shown)
        return;

    const std::vector<ColumnInfo> definitions = columns(edited.database, edited.table);
    QStringList primary;
    for (const ColumnInfo &definition : definitions) {
        if (definition.primary)
            primary.append(definition.name);
    }
    if (primary.isEmpty())
        throw AppError(QStringLiteral(
            "This table has no primary key. Add one before editing cells in the grid."));
    for (const ColumnInfo &definition : definitions) {
        if (sameText(definition.name, edited.originalName) && definition.generated())
            throw AppError(QStringLiteral("Generated columns are read-only."));
    }

    // Only the fields of the edited occurrence of the table, under their source column names:
    // a self-join's other alias and AS labels must not pick the key values.
    std::vector<Field> keyFields;
    Row keyValues;
    for (size_t i = 0; i < result.fields.size() && i < size_t(shownRow.size()); ++i) {
        const Field &field = result.fields[i];
        if (!sameText(field.database, edited.database) || !sameText(field.table, edited.table)
            || !sameText(field.sourceAlias, edited.sourceAlias) || field.originalName.isEmpty())
            continue;
        Field source = field;
        source.name = field.originalName;
        keyFields.push_back(std::move(source));
        keyValues.push_back(shownRow[i]);
    }
    const QString predicate = keyPredicate(keyFields, keyValues, primary);

    const QString target = edited.originalName;
    const QString statement = QStringLiteral("UPDATE ")
        + SQL::qualified(edited.database, edited.table) + QStringLiteral(" SET ")
        + SQL::identifier(target) + QStringLiteral(" = ") + SQL::value(value)
        + QStringLiteral(" WHERE ") + predicate + QStringLiteral(" AND ")
        + comparison(edited, target, shown) + QStringLiteral(" LIMIT 1");
    if (query(statement).affected != 1)
        throw AppError(QStringLiteral("The row was changed or deleted by another session. "
                                      "Refresh before editing it again."));
}

void MySQLConnection::deleteRow(
    const QueryResult &result, int64_t row, const QString &database, const QString &table)
{
    if (m_profile.readOnly)
        throw AppError(QStringLiteral("This connection is read-only."));
    if (row < 0 || row >= int64_t(result.rows.size()))
        throw AppError(QStringLiteral("That result row is no longer available."));

    QStringList primary;
    for (const ColumnInfo &definition : columns(database, table)) {
        if (definition.primary)
            primary.append(definition.name);
    }
    const QString predicate = keyPredicate(result.fields, result.rows[size_t(row)], primary);
    const QString statement = QStringLiteral("DELETE FROM ") + SQL::qualified(database, table)
        + QStringLiteral(" WHERE ") + predicate + QStringLiteral(" LIMIT 1");
    if (query(statement).affected != 1)
        throw AppError(QStringLiteral("The row no longer exists. Refresh the table."));
}

void MySQLConnection::backup(const QString &database, const QString &path,
    const std::function<void(const QString &)> &progress)
{
    ExportScript(*this, database, path, progress).write();
}

void MySQLConnection::ResultFree::operator()(MYSQL_RES *result) const
{
    mysql_free_result(result);
}

// Type codes from enum_field_types that carry bytes rather than text when their character set
// is binary (63). Other types (INT, JSON, ...) may report 63 too but are still text.
bool MySQLConnection::isBinaryColumn(unsigned int charsetNumber, int typeCode)
{
    if (charsetNumber != 63)
        return false;
    return typeCode == MYSQL_TYPE_VARCHAR || typeCode == MYSQL_TYPE_BIT
        || (typeCode >= MYSQL_TYPE_TINY_BLOB && typeCode <= MYSQL_TYPE_GEOMETRY);
}

AppError MySQLConnection::error(st_mysql *handle)
{
    // Gone, lost during a statement, a broken TLS stream, killed by the server, or a statement
    // over max_allowed_packet, after which the server closes the connection: the library never
    // reconnects on its own (MYSQL_OPT_RECONNECT is off).
    switch (mysql_errno(handle)) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SSL_CONNECTION_ERROR:
    case ER_CONNECTION_KILLED:
    case ER_NET_PACKET_TOO_LARGE:
        m_lost = true;
        break;
    default:
        break;
    }
    return AppError(QStringLiteral("MySQL ") + QString::number(mysql_errno(handle))
        + QStringLiteral(": ") + QString::fromUtf8(mysql_error(handle)));
}

MySQLThreadScope::MySQLThreadScope()
{
    mysql_thread_init();
}
MySQLThreadScope::~MySQLThreadScope()
{
    mysql_thread_end();
}

} // namespace Velmorant
