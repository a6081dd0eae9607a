/*
 * Turns the state of a management form into the text of one SQL statement; nothing here runs it.
 * generatedSQL picks a builder by the sheet's kind, and the table and column builders hand each
 * column draft to columnSQL, which checks the name and type before it writes the definition. The
 * session's SQL mode travels along in Target, because it decides how backslashes, DATE and
 * TIMESTAMP are read. Input that cannot be written faithfully ends in a thrown AppError, so a
 * caller gets either a whole statement or none. The only state kept between calls is constant word
 * lists and compiled patterns.
 */
#include "sheets/SchemaStatements.h"

#include "core/AppError.h"
#include "core/ColumnDefinition.h"
#include "core/SQL.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace Velmorant::SchemaStatements {

namespace {

// Both spellings are upper case, so callers upper-case their text before the lookup. A form with a
// precision, such as CURRENT_TIMESTAMP(6), is not in the list and does not count as a match.
const QStringList &currentTimestampKeywords()
{
    static const QStringList keywords
        = {QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("CURRENT_TIMESTAMP()")};
    return keywords;
}

// Text types whose collation an edit keeps.
const QStringList &collatedTypes()
{
    // Compared with the result of typeName, so VARCHAR(255) is found as VARCHAR.
    static const QStringList types
        = {QStringLiteral("CHAR"), QStringLiteral("VARCHAR"), QStringLiteral("TEXT"),
            QStringLiteral("LONGTEXT"), QStringLiteral("MEDIUMTEXT"), QStringLiteral("TINYTEXT")};
    return types;
}

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

AppError simpleTypeError()
{
    return AppError(
        QStringLiteral("Enter a simple SQL type such as VARCHAR(255), DECIMAL(10,2), or "
                       "BIGINT UNSIGNED. Use the SQL editor for complex types."));
}

// Types whose default MariaDB keeps as the expression it was written as: an X'..' literal would
// stay one and read as an expression default from then on.
const QStringList &writtenDefaultTypes()
{
    static const QStringList types
        = {QStringLiteral("TINYTEXT"), QStringLiteral("TEXT"), QStringLiteral("MEDIUMTEXT"),
            QStringLiteral("LONGTEXT"), QStringLiteral("TINYBLOB"), QStringLiteral("BLOB"),
            QStringLiteral("MEDIUMBLOB"), QStringLiteral("LONGBLOB"), QStringLiteral("JSON")};
    return types;
}

// Types that hold bytes: a default kept from the server is written as its bytes' hex literal.
const QStringList &binaryTypes()
{
    static const QStringList types = {QStringLiteral("BINARY"), QStringLiteral("VARBINARY")};
    return types;
}

// An empty mode list, which also stands for an unknown mode, gives Escape.
SQL::Backslashes backslashesOf(const QStringList &sqlMode)
{
    return sqlMode.contains(u"NO_BACKSLASH_ESCAPES") ? SQL::Backslashes::Literal
                                                     : SQL::Backslashes::Escape;
}

// The reason has to be a full sentence with its stop, since the advice is appended after a space.
AppError editorNeeded(const QString &reason)
{
    return AppError(reason + QStringLiteral(" Use the SQL editor to modify this column."));
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The declared QString matters: decode() returns a lazy object and the bytes are converted
    // only on this assignment. With auto, hasError() below would be asked before any decoding had
    // happened. The Stateless flag makes a sequence cut off at the end count as an error too.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The default an edited column had, as it was: a literal whatever its text reads like.
QString keptDefaultLiteral(
    const QByteArray &bytes, const QString &typeName, SQL::Backslashes backslashes)
{
    // Two digits a byte: the bytes 61 62 become X'6162', whatever the character set or backslash
    // mode.
    const QString hex = QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + u'\'';
    if (binaryTypes().contains(typeName))
        return hex;
    const std::optional<QString> text = strictUtf8(bytes);
    if (writtenDefaultTypes().contains(typeName)) {
        // Only a quoted text stays a literal here, and SQL text carries no other bytes.
        if (!text)
            throw editorNeeded(QStringLiteral("This form cannot write the column's default back "
                                              "exactly."));
        return SQL::quotedText(*text, backslashes);
    }
    // Bytes that are no valid UTF-8 cannot be shown as text without loss, so they go out as hex.
    return text ? SQL::defaultLiteral(*text) : hex;
}

// The type as written: the server's DATE and TIMESTAMP, also where the session's mode reads
// those words as DATETIME.
QString typeForMode(const QString &type, const QString &typeName, const QStringList &sqlMode)
{
    // The name is compared without its length, while the prefix goes before the whole type: under
    // MAXDB, TIMESTAMP(6) becomes mariadb_schema.TIMESTAMP(6).
    if ((typeName == u"DATE" && sqlMode.contains(u"ORACLE"))
        || (typeName == u"TIMESTAMP" && sqlMode.contains(u"MAXDB")))
        return QStringLiteral("mariadb_schema.") + type;
    return type;
}

// The leading run of letters of a normalised type.
QString typeName(const QString &type)
{
    // Stops at the first bracket or blank: DECIMAL(10,2) gives DECIMAL and BIGINT UNSIGNED gives
    // BIGINT.
    qsizetype letters = 0;
    while (letters < type.size() && type[letters].isLetter())
        ++letters;
    return type.left(letters);
}

QString identifiers(const QStringList &names)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString &name : names)
        quoted.append(SQL::identifier(name));
    return quoted.join(QStringLiteral(", "));
}

QString createDatabase(const ManagementState &state)
{
    if (state.name.isEmpty())
        throw AppError(QStringLiteral("Enter a database name."));
    return QStringLiteral("CREATE DATABASE ") + SQL::identifier(state.name)
        + QStringLiteral(" CHARACTER SET ") + state.charset + u';';
}

QString createTable(const ManagementState &state, const Target &target)
{
    if (state.name.isEmpty())
        throw AppError(QStringLiteral("Enter a table name."));
    // Exactly as typed: the server keeps canonically equivalent spellings apart.
    QSet<QString> names;
    for (const ColumnDraft &draft : state.columns)
        names.insert(draft.name);
    // A set drops repeats, so a, b, a leaves 2 names for 3 columns and is refused. Two unnamed
    // columns also end here, before columnSQL can ask for a name.
    if (names.size() < qsizetype(state.columns.size()))
        throw AppError(QStringLiteral("Column names must be unique."));

    QStringList definitions;
    QStringList primary;
    for (const ColumnDraft &draft : state.columns) {
        // No column is passed, so nothing is carried over from the server and the draft alone
        // decides the definition.
        definitions.append(
            columnSQL(ManagementSheet::CreateTable, std::nullopt, draft, target.sqlMode));
        if (draft.primary)
            primary.append(draft.name);
    }
    // One clause for the whole table, because a key may span several columns; they enter it in the
    // order of the drafts. It joins the same list as the columns, so the separators come out
    // right.
    if (!primary.isEmpty())
        definitions.append(QStringLiteral("PRIMARY KEY (") + identifiers(primary) + u')');
    for (QString &definition : definitions)
        definition.prepend(QStringLiteral("  "));
    return QStringLiteral("CREATE TABLE ") + SQL::qualified(target.database, state.name)
        + QStringLiteral(" (\n") + definitions.join(QStringLiteral(",\n"))
        + QStringLiteral("\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;");
}

// The caller must supply at least one draft. Q_ASSERT vanishes in release builds, where front() of
// an empty list is undefined behaviour.
const ColumnDraft &firstDraft(const ManagementState &state)
{
    Q_ASSERT(!state.columns.empty());
    return state.columns.front();
}

QString addColumn(const ManagementState &state, const Target &target, const QString &table)
{
    const QString definition
        = columnSQL(ManagementSheet::AddColumn, std::nullopt, firstDraft(state), target.sqlMode);
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral("\nADD COLUMN ") + definition
        + u';';
}

// CHANGE COLUMN replaces the whole definition, and the server drops whatever the new one leaves
// out. The checks therefore refuse a column that has something columnSQL could not write back,
// before any SQL is built.
QString modifyColumn(const std::optional<ColumnInfo> &column, const ManagementState &state,
    const Target &target, const QString &table)
{
    if (!column)
        throw AppError(QStringLiteral("Select a column first."));
    if (column->generated())
        throw AppError(QStringLiteral("Use the SQL editor to modify generated columns."));
    // The server's own line of the column, where the session read it, knows what the column
    // list cannot show.
    const std::optional<ColumnDefinition> server = column->definition
        ? std::optional(ColumnDefinition::parse(*column->definition))
        : std::nullopt;
    // Either source is enough to refuse: the column list's extra text or the parsed definition.
    // CURRENT_TIMESTAMP passes the first test because the form can write it; a missing default
    // value does not, as the empty text is in no keyword list.
    if ((column->extra.toUpper().contains(u"DEFAULT_GENERATED")
            && !currentTimestampKeywords().contains(
                column->defaultValue.value_or(QString()).toUpper()))
        || (server && server->defaultKind == ColumnDefinition::Default::Expression))
        throw AppError(
            QStringLiteral("Use the SQL editor to preserve this column's expression default."));
    // Past this line server is set, and the checks below dereference it freely.
    if (!server)
        throw editorNeeded(QStringLiteral("This form cannot find the column's definition."));
    if (!server->otherAttributes.isEmpty())
        throw editorNeeded(QStringLiteral("This form would drop the column's ")
            + server->otherAttributes.join(QStringLiteral(", ")) + u'.');
    if (server->literalMayBeInexact() && !column->exactDefault)
        throw editorNeeded(QStringLiteral("This form cannot read the column's default exactly."));
    // columnSQL treats an unknown reference like 0 and writes nothing for it, so an unknown one
    // has to be stopped here.
    if (isSpatialType(column->type) && !column->srid)
        throw editorNeeded(QStringLiteral("This form would drop the column's spatial reference."));
    const QString definition
        = columnSQL(ManagementSheet::ModifyColumn, column, firstDraft(state), target.sqlMode);
    // The old name comes first and the definition starts with the draft's name, so one statement
    // can rename and redefine the column.
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral("\nCHANGE COLUMN ")
        + SQL::identifier(column->name) + u' ' + definition + u';';
}

QString addIndex(const ManagementState &state, const Target &target, const QString &table)
{
    if (state.name.isEmpty() || state.selected.isEmpty())
        throw AppError(QStringLiteral("Name the index and choose at least one column."));
    QStringList indexed;
    // Walks the table's columns rather than the selection, which fixes the order in the index:
    // choosing c and then a in a table of a, b, c gives (a, c). A selected name that the table
    // lacks is skipped.
    for (const ColumnInfo &column : target.columns) {
        if (state.selected.contains(column.name))
            indexed.append(column.name);
    }
    return QStringLiteral("CREATE ") + (state.unique ? QStringLiteral("UNIQUE ") : QString())
        + QStringLiteral("INDEX ") + SQL::identifier(state.name) + QStringLiteral(" ON ") + table
        + QStringLiteral(" (") + identifiers(indexed) + QStringLiteral(");");
}

bool isBit(const ColumnInfo &column)
{
    // The prefix guarantees three characters, and the size is tested before type[3] is read.
    // Accepts bit and BIT(8), but no longer word that merely begins with bit.
    return column.type.startsWith(u"bit", Qt::CaseInsensitive)
        && (column.type.size() == 3 || column.type[3] == u'(');
}

// A BIT value as typed: a number, or bits or hex digits in one of the server's literal forms.
// As a quoted text it would be stored as the bytes of its characters.
QString bitValue(const ColumnInfo &column, const QString &typed)
{
    // The match goes into the statement unquoted, so the pattern must cover the entire text. The
    // quoted hex form needs pairs of digits: x'0F' passes and x'F' does not, while 0xF does. An
    // empty text matches no form and is refused.
    static const QRegularExpression literal(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]+|[bB]'[01]*'|0b[01]+|[xX]'(?:[0-9a-fA-F]{2})*'|0x[0-9a-fA-F]+")));
    if (!literal.match(typed).hasMatch())
        throw AppError(QStringLiteral("Enter a number such as 5 or bits such as b'101' for the "
                                      "BIT column ")
            + column.name + u'.');
    return typed;
}

QString insertRow(const ManagementState &state, const Target &target, const QString &table)
{
    QStringList names;
    QStringList values;
    for (const ColumnInfo &column : target.columns) {
        if (column.generated())
            continue;
        const QString mode = state.valueMode(column.name);
        // Leaving the column out lets the server fill in its default. Names and values are
        // appended together below, so the two lists stay in step; if every column is left out, the
        // result is () VALUES (), which inserts a row of defaults.
        if (mode == u"Default")
            continue;
        names.append(column.name);
        if (mode == u"NULL")
            values.append(SQL::value(std::nullopt));
        else if (isBit(column))
            values.append(bitValue(column, state.values.value(column.name)));
        else
            values.append(SQL::value(state.values.value(column.name)));
    }
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + identifiers(names)
        + QStringLiteral(")\nVALUES (") + values.join(QStringLiteral(", ")) + QStringLiteral(");");
}

} // namespace

// These are the words that backslashesOf and typeForMode look for; a test for another mode there
// needs its word here as well.
QStringList sensitiveModes()
{
    return {
        QStringLiteral("NO_BACKSLASH_ESCAPES"), QStringLiteral("ORACLE"), QStringLiteral("MAXDB")};
}

// Each entry is already in normalised form and passes isSimpleType.
QStringList types()
{
    return {QStringLiteral("INT"), QStringLiteral("INT UNSIGNED"), QStringLiteral("BIGINT"),
        QStringLiteral("BIGINT UNSIGNED"), QStringLiteral("VARCHAR(255)"),
        QStringLiteral("VARCHAR(100)"), QStringLiteral("CHAR(36)"), QStringLiteral("TEXT"),
        QStringLiteral("LONGTEXT"), QStringLiteral("DECIMAL(10,2)"), QStringLiteral("FLOAT"),
        QStringLiteral("DOUBLE"), QStringLiteral("DATE"), QStringLiteral("DATETIME"),
        QStringLiteral("TIMESTAMP"), QStringLiteral("BOOLEAN"), QStringLiteral("JSON"),
        QStringLiteral("BLOB")};
}

QString normalisedType(const QString &typed)
{
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && isBlank(typed[begin]))
        ++begin;
    while (end > begin && isBlank(typed[end - 1]))
        --end;
    return typed.sliced(begin, end - begin).toUpper();
}

// Expects the output of normalisedType, as lower case fails. A blank inside the brackets fails
// too: DECIMAL(10,2) passes, DECIMAL(10, 2) does not, nor does ENUM('a').
bool isSimpleType(const QString &type)
{
    // Anchored at the very end: a plain $ would also accept a final line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Z]+(?:\\([0-9]+(?:,[0-9]+)?\\))?(?: UNSIGNED)?")));
    return pattern.match(type).hasMatch();
}

QString columnSQL(ManagementSheet kind, const std::optional<ColumnInfo> &column,
    const ColumnDraft &draft, const QStringList &sqlMode)
{
    if (draft.name.isEmpty())
        throw AppError(QStringLiteral("Every column needs a name."));
    const QString type = normalisedType(draft.type);
    if (!isSimpleType(type))
        throw simpleTypeError();

    // Both conditions are needed: the server's attributes are read through column below only when
    // this is true.
    const bool edited = kind == ManagementSheet::ModifyColumn && column.has_value();
    const QString name = typeName(type);
    const SQL::Backslashes backslashes = backslashesOf(sqlMode);
    QString definition = SQL::identifier(draft.name) + u' ' + typeForMode(type, name, sqlMode);
    if (edited && column->srid.value_or(0) != 0 && isSpatialType(type))
        definition += QStringLiteral(" REF_SYSTEM_ID=") + QString::number(*column->srid);
    // Depends on the new type, not the old: a VARCHAR turned into INT loses its collation, which
    // INT cannot take.
    if (edited && column->collation) {
        if (collatedTypes().contains(name))
            definition += QStringLiteral(" COLLATE ") + SQL::identifier(*column->collation);
    }
    // A primary column is NOT NULL even if the draft says nullable. NULL is spelled out because
    // some server settings make a bare TIMESTAMP column NOT NULL.
    definition += (!draft.nullable || draft.primary) ? QStringLiteral(" NOT NULL")
                                                     : QStringLiteral(" NULL");
    // No value means no DEFAULT clause; an empty text is still a value and gets one.
    if (draft.defaultValue) {
        // Kept bytes are tried before the keywords, so a text default that happens to read
        // CURRENT_TIMESTAMP stays text instead of becoming the current time.
        const std::optional<QByteArray> kept = edited ? draft.keptDefault() : std::nullopt;
        if (kept)
            definition
                += QStringLiteral(" DEFAULT ") + keptDefaultLiteral(*kept, name, backslashes);
        else if (currentTimestampKeywords().contains(draft.defaultValue->toUpper()))
            definition += QStringLiteral(" DEFAULT CURRENT_TIMESTAMP");
        else if (writtenDefaultTypes().contains(name))
            definition
                += QStringLiteral(" DEFAULT ") + SQL::quotedText(*draft.defaultValue, backslashes);
        else
            definition += QStringLiteral(" DEFAULT ") + SQL::defaultLiteral(*draft.defaultValue);
    }
    if (draft.autoIncrement)
        definition += QStringLiteral(" AUTO_INCREMENT");
    if (edited) {
        if (column->extra.toLower().contains(u"on update current_timestamp"))
            definition += QStringLiteral(" ON UPDATE CURRENT_TIMESTAMP");
        // MariaDB takes only a quoted text after COMMENT, no X'..' literal.
        if (!column->comment.isEmpty())
            definition
                += QStringLiteral(" COMMENT ") + SQL::quotedText(column->comment, backslashes);
    }
    return definition;
}

QString generatedSQL(ManagementSheet kind, const std::optional<ColumnInfo> &column,
    const ManagementState &state, const Target &target)
{
    // For a table that already exists; createTable qualifies the newly typed name itself.
    const QString table = SQL::qualified(target.database, target.selectedTable);
    switch (kind) {
    case ManagementSheet::CreateDatabase:
        return createDatabase(state);
    case ManagementSheet::CreateTable:
        return createTable(state, target);
    case ManagementSheet::AddColumn:
        return addColumn(state, target, table);
    case ManagementSheet::ModifyColumn:
        return modifyColumn(column, state, target, table);
    case ManagementSheet::AddIndex:
        return addIndex(state, target, table);
    case ManagementSheet::InsertRow:
        return insertRow(state, target, table);
    case ManagementSheet::CreateUser:
    case ManagementSheet::ImportCSV:
        break;
    }
    // The account form and the CSV import take other roads; asking them for a statement is a
    // programming mistake.
    Q_ASSERT(false);
    // Also ends the function in release builds, where the assertion is compiled out.
    throw AppError(QStringLiteral("Complete the fields above."));
}

} // namespace Velmorant::SchemaStatements
