// The statements of the management sheet, rule by rule, compared as exact text.
#include "core/AppError.h"
#include "core/ColumnInfo.h"
#include "sheets/ColumnDraft.h"
#include "sheets/ManagementSheet.h"
#include "sheets/ManagementState.h"
#include "sheets/SchemaStatements.h"

#include <QTest>

#include <optional>

using namespace Velmorant;
using OptionalColumn = std::optional<ColumnInfo>;
using Columns = std::vector<ColumnInfo>;
using Drafts = std::vector<ColumnDraft>;

// Checks the SQL text and error messages that SchemaStatements builds, by exact string comparison
// and without a database connection. Each data slot fills a table of named rows with inputs and
// one expected text; Qt Test then calls the slot of the same name once per row, which fetches the
// values, calls SchemaStatements and compares. Small builders in the unnamed namespace make
// drafts, columns and sheet states, and outcome() folds a thrown AppError into the same string as
// a statement, so one column can expect either. The metatype declarations let these types travel
// through QTest::addColumn and QFETCH. Columns and OptionalColumn are aliases because the macro
// cannot take a type name that contains a comma and is simplest to match by one fixed name.
Q_DECLARE_METATYPE(Velmorant::ManagementSheet)
Q_DECLARE_METATYPE(Velmorant::ColumnDraft)
Q_DECLARE_METATYPE(OptionalColumn)
Q_DECLARE_METATYPE(Velmorant::ManagementState)
Q_DECLARE_METATYPE(Columns)
Q_DECLARE_METATYPE(Velmorant::ColumnInfo)

namespace {

// Compared letter by letter in the rows for refused types, so a change of wording in
// SchemaStatements has to be made here too. The two literals join into one text with a single
// blank between "SQL" and "editor".
const QString simpleTypeMessage = QStringLiteral(
    "Enter a simple SQL type such as VARCHAR(255), DECIMAL(10,2), or BIGINT UNSIGNED. Use the SQL "
    "editor for complex types.");

// With defaultValue left at nullopt the column has no DEFAULT clause, while an empty text gives
// DEFAULT ''. The three flags are positional: draft("k", "INT", true, true) is nullable and
// primary, but not auto increment.
ColumnDraft draft(const QString &name, const QString &type, bool nullable = true,
    bool primary = false, bool autoIncrement = false,
    const std::optional<QString> &defaultValue = std::nullopt)
{
    ColumnDraft d;
    d.name = name;
    d.type = type;
    d.nullable = nullable;
    d.primary = primary;
    d.autoIncrement = autoIncrement;
    d.defaultValue = defaultValue;
    return d;
}

// Describes a column as the server reports it, which is why callers pass lower-case types such as
// "varchar(40)". The definition line, exact default bytes and spatial reference stay unset; rows
// that need them add them through withLine or read.
ColumnInfo column(const QString &name, const QString &type, const QString &extra = QString(),
    std::optional<QString> collation = std::nullopt, const QString &comment = QString(),
    std::optional<QString> defaultValue = std::nullopt, bool nullable = true)
{
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.extra = extra;
    c.collation = collation;
    c.comment = comment;
    c.defaultValue = defaultValue;
    c.nullable = nullable;
    return c;
}

// The outcome as one text: the statement, or "error: " and the message.
template <typename Build> QString outcome(Build build)
{
    // Only AppError becomes text. Another exception type leaves this function, so it cannot be
    // mistaken for an expected message.
    try {
        return build();
    } catch (const AppError &error) {
        return QStringLiteral("error: ") + error.message();
    }
}

// Edits start from a default ManagementState, which is not blank: it already has the charset
// utf8mb4 and two starter columns. The edit runs before this function returns, so the lambdas
// passed in can capture their caller's parameters by reference.
ManagementState stateWith(std::function<void(ManagementState &)> edit)
{
    ManagementState state;
    edit(state);
    return state;
}

} // namespace

// Qt Test finds the tests through the private slots, and pairs a test with its table by the suffix
// _data. Renaming one slot of a pair without the other leaves the test without rows, and its
// QFETCH calls then fail.
class SchemaStatementsTest : public QObject {
    Q_OBJECT

private slots:
    void simpleTypes_data();
    void simpleTypes();
    void everyOfferedTypeIsSimple();
    void columnDefinitions_data();
    void columnDefinitions();
    void statements_data();
    void statements();
    void editKeepsWhatTheServerHas_data();
    void editKeepsWhatTheServerHas();
    void createTableExampleHasFiveLines();
};

void SchemaStatementsTest::simpleTypes_data()
{
    // The order of these calls fixes the order in which each row streams its values, and the types
    // must match exactly, which Qt Test checks only at run time. The column "normalised" is filled
    // for refused types too, because normalising happens whether or not the type is accepted.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<bool>("accepted");

    QTest::addRow("letters only") << "INT"
                                  << "INT" << true;
    QTest::addRow("lower case is upper-cased") << "bigint"
                                               << "BIGINT" << true;
    // Blanks and tabs go from both ends in any mixture, so " \t varchar(20) \t" becomes
    // "VARCHAR(20)".
    QTest::addRow("blanks and tabs trimmed") << " \t varchar(20) \t"
                                             << "VARCHAR(20)" << true;
    // The no-break space is trimmed, yet the line feed in a later row is not. QString::trimmed()
    // removes both, so it cannot replace the trimming tested here.
    QTest::addRow("no-break space trimmed") << u"\u00a0int\u00a0"_qs << "INT" << true;
    QTest::addRow("one number") << "char(36)"
                                << "CHAR(36)" << true;
    QTest::addRow("two numbers") << "decimal(10,2)"
                                 << "DECIMAL(10,2)" << true;
    QTest::addRow("unsigned") << "int unsigned"
                              << "INT UNSIGNED" << true;
    // UNSIGNED may follow a size, with exactly one blank between them. The rows with two blanks,
    // no blank or a second UNSIGNED are refused.
    QTest::addRow("size and unsigned") << "tinyint(3) unsigned"
                                       << "TINYINT(3) UNSIGNED" << true;
    // The check looks at the shape of the text and has no list of known types; whether a type of
    // this name exists is left to the server.
    QTest::addRow("any letters pass") << "CHARACTER"
                                      << "CHARACTER" << true;
    // An empty type gets the same message as a malformed one, and so does a text that is empty
    // after trimming.
    QTest::addRow("empty") << ""
                           << "" << false;
    QTest::addRow("only blanks") << "   "
                                 << "" << false;
    // Normalising trims the ends but leaves inner blanks alone, so "DECIMAL(10, 2)" keeps its
    // blank and then fails the check.
    QTest::addRow("blank after comma") << "DECIMAL(10, 2)"
                                       << "DECIMAL(10, 2)" << false;
    QTest::addRow("blank before parenthesis") << "VARCHAR (10)"
                                              << "VARCHAR (10)" << false;
    QTest::addRow("two words") << "DOUBLE PRECISION"
                               << "DOUBLE PRECISION" << false;
    QTest::addRow("zerofill") << "INT ZEROFILL"
                              << "INT ZEROFILL" << false;
    QTest::addRow("unsigned zerofill") << "INT UNSIGNED ZEROFILL"
                                       << "INT UNSIGNED ZEROFILL" << false;
    // Upper-casing does not spare quoted values: 'a' turns into 'A'. The type is refused
    // afterwards, so the changed values do not reach a statement.
    QTest::addRow("quoted values") << "ENUM('a','b')"
                                   << "ENUM('A','B')" << false;
    QTest::addRow("two blanks before unsigned") << "INT  UNSIGNED"
                                                << "INT  UNSIGNED" << false;
    QTest::addRow("unsigned twice") << "INT UNSIGNED UNSIGNED"
                                    << "INT UNSIGNED UNSIGNED" << false;
    QTest::addRow("unsigned without blank") << "INT(10)UNSIGNED"
                                            << "INT(10)UNSIGNED" << false;
    // Parentheses need one or two numbers made of digits alone. None, three, a sign and a decimal
    // point are each refused by a row here.
    QTest::addRow("empty parentheses") << "VARCHAR()"
                                       << "VARCHAR()" << false;
    QTest::addRow("no letters") << "(10)"
                                << "(10)" << false;
    QTest::addRow("negative size") << "INT(-1)"
                                   << "INT(-1)" << false;
    QTest::addRow("decimal point") << "INT(1.5)"
                                   << "INT(1.5)" << false;
    QTest::addRow("three numbers") << "DECIMAL(1,2,3)"
                                   << "DECIMAL(1,2,3)" << false;
    // The type name is letters only, which rules out digits and underscores even where a server
    // knows such a name.
    QTest::addRow("digits in the name") << "INT4"
                                        << "INT4" << false;
    QTest::addRow("underscore") << "LONG_TEXT"
                                << "LONG_TEXT" << false;
    QTest::addRow("character set clause") << "VARCHAR(255) CHARACTER SET latin1"
                                          << "VARCHAR(255) CHARACTER SET LATIN1" << false;
    // The type is written into the statement without quotes, so the whole text has to match. A
    // check that matched just the beginning would accept "INT" here and carry the rest along.
    QTest::addRow("statement after the type") << "INT; DROP TABLE t"
                                              << "INT; DROP TABLE T" << false;
    // A pattern ending in a plain $ would accept this row, since $ also matches just before a
    // final line feed. The match has to reach the very end of the text.
    QTest::addRow("final line feed is not trimmed") << "INT\n"
                                                    << "INT\n"
                                                    << false;
    QTest::addRow("line feed inside") << "INT\nUNSIGNED"
                                      << "INT\nUNSIGNED" << false;
    // Letters and digits mean ASCII here. QChar::isLetter() and QChar::isDigit() accept É and the
    // full-width digits of the next row, so they are too wide for this check.
    QTest::addRow("non-ASCII letter") << u"ÉNUM"_qs << u"ÉNUM"_qs << false;
    QTest::addRow("full-width digits") << u"INT(１０)"_qs << u"INT(１０)"_qs << false;
}

void SchemaStatementsTest::simpleTypes()
{
    // QFETCH looks a value up by its variable name, so the names here must equal the strings given
    // to addColumn.
    QFETCH(QString, typed);
    QFETCH(QString, normalised);
    QFETCH(bool, accepted);
    QCOMPARE(SchemaStatements::normalisedType(typed), normalised);
    QCOMPARE(SchemaStatements::isSimpleType(SchemaStatements::normalisedType(typed)), accepted);
    // The raw text goes in, not the normalised one, so this also proves that columnSQL()
    // normalises by itself: "bigint" must come out as "`c` BIGINT NULL".
    const QString definition = outcome([&] {
        return SchemaStatements::columnSQL(
            ManagementSheet::AddColumn, std::nullopt, draft(QStringLiteral("c"), typed));
    });
    if (accepted)
        QCOMPARE(definition, QStringLiteral("`c` ") + normalised + QStringLiteral(" NULL"));
    else
        QCOMPARE(definition, QStringLiteral("error: ") + simpleTypeMessage);
}

void SchemaStatementsTest::everyOfferedTypeIsSimple()
{
    // Content and order are both compared, so a type added to, removed from or moved within the
    // offered list needs the same change here.
    const QStringList types = SchemaStatements::types();
    QCOMPARE(types,
        QStringList({"INT", "INT UNSIGNED", "BIGINT", "BIGINT UNSIGNED", "VARCHAR(255)",
            "VARCHAR(100)", "CHAR(36)", "TEXT", "LONGTEXT", "DECIMAL(10,2)", "FLOAT", "DOUBLE",
            "DATE", "DATETIME", "TIMESTAMP", "BOOLEAN", "JSON", "BLOB"}));
    // Each offered type must pass the check that typed text goes through, or picking it from the
    // list would end in an error. The message names the type that failed, which a bare QVERIFY in
    // a loop would not.
    for (const QString &type : types)
        QVERIFY2(SchemaStatements::isSimpleType(SchemaStatements::normalisedType(type)),
            qPrintable(type));
}

void SchemaStatementsTest::columnDefinitions_data()
{
    // "edited" holds the server's column for an edit, and is empty where there is none. "expected"
    // is either the column definition or the text "error: " with its message.
    QTest::addColumn<ManagementSheet>("kind");
    QTest::addColumn<OptionalColumn>("edited");
    QTest::addColumn<ColumnDraft>("input");
    QTest::addColumn<QString>("expected");

    // The kind matters because columnSQL() reads the passed server column for ModifyColumn alone;
    // the last rows of this table pin that down.
    const auto add = ManagementSheet::AddColumn;
    const auto modify = ManagementSheet::ModifyColumn;
    const auto table = ManagementSheet::CreateTable;
    const OptionalColumn none;
    const QString bin = QStringLiteral("utf8mb4_bin");

    QTest::addRow("nullable column")
        << add << none << draft("name", "VARCHAR(255)") << "`name` VARCHAR(255) NULL";
    QTest::addRow("not nullable") << add << none << draft("n", "INT", false) << "`n` INT NOT NULL";
    // A key column cannot hold NULL, so the primary flag overrides nullable = true.
    QTest::addRow("primary key is NOT NULL even when nullable")
        << table << none << draft("k", "INT", true, true) << "`k` INT NOT NULL";
    // The definition carries no PRIMARY KEY of its own. The key is a separate line of CREATE
    // TABLE, which allows a key over several columns.
    QTest::addRow("auto increment last")
        << table << none << draft("id", "BIGINT", false, true, true)
        << "`id` BIGINT NOT NULL AUTO_INCREMENT";
    QTest::addRow("plain default") << add << none << draft("c", "TEXT", true, false, false, "abc")
                                   << "`c` TEXT NULL DEFAULT 'abc'";
    // The default is quoted whatever the column type is; MySQL and MariaDB convert '0' to a number
    // for an INT column.
    QTest::addRow("numeric default is a text literal")
        << add << none << draft("c", "INT", false, false, false, "0")
        << "`c` INT NOT NULL DEFAULT '0'";
    // The hex digits are the UTF-8 bytes of the text: o is 6f, the apostrophe 27, c 63. They
    // contain neither quotes nor backslashes, so the literal reads the same in every SQL mode, and
    // _utf8mb4 marks the bytes as text instead of binary.
    QTest::addRow("default with apostrophe goes hex")
        << add << none << draft("c", "VARCHAR(9)", true, false, false, "o'clock")
        << "`c` VARCHAR(9) NULL DEFAULT _utf8mb4 X'6f27636c6f636b'";
    // The C++ literal "a\\b" is the three characters a, backslash, b, hence the bytes 61 5c 62.
    QTest::addRow("default with backslash goes hex")
        << add << none << draft("c", "CHAR(3)", true, false, false, "a\\b")
        << "`c` CHAR(3) NULL DEFAULT _utf8mb4 X'615c62'";
    // MariaDB would keep an X'..' default of these types as an expression.
    for (const char *type : {"TEXT", "TINYTEXT", "LONGTEXT", "BLOB", "MEDIUMBLOB", "JSON"})
        QTest::addRow("%s default quoted with escapes", type)
            << add << none << draft("c", type, true, false, false, "it's a\\b")
            << QStringLiteral("`c` %1 NULL DEFAULT 'it''s a\\\\b'").arg(type);
    // An empty text counts as a default. Only a draft whose defaultValue is nullopt leaves the
    // clause out.
    QTest::addRow("empty default is written")
        << add << none << draft("c", "VARCHAR(20)", false, false, false, "")
        << "`c` VARCHAR(20) NOT NULL DEFAULT ''";
    // The word NULL gets no special meaning: it is quoted like other text. Having no default is
    // expressed by nullopt.
    QTest::addRow("default NULL text is the text")
        << add << none << draft("c", "TEXT", true, false, false, "NULL")
        << "`c` TEXT NULL DEFAULT 'NULL'";
    // The keyword is recognised in any letter case, with or without "()", and comes out in one
    // spelling. Quoted, it would be an invalid date text to the server.
    QTest::addRow("current_timestamp() in lower case")
        << add << none << draft("t", "TIMESTAMP", true, false, false, "current_timestamp()")
        << "`t` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP";
    QTest::addRow("Current_Timestamp mixed case")
        << add << none << draft("t", "DATETIME", true, false, false, "Current_Timestamp")
        << "`t` DATETIME NULL DEFAULT CURRENT_TIMESTAMP";
    QTest::addRow("CURRENT_TIMESTAMP bare")
        << add << none << draft("t", "DATETIME", true, false, false, "CURRENT_TIMESTAMP")
        << "`t` DATETIME NULL DEFAULT CURRENT_TIMESTAMP";
    // The default is not trimmed before it is compared with the keyword, so the leading blank
    // makes this a text, and the blank is preserved.
    QTest::addRow("keyword with a blank is a literal")
        << add << none << draft("t", "TEXT", true, false, false, " current_timestamp")
        << "`t` TEXT NULL DEFAULT ' current_timestamp'";
    // CURRENT_TIMESTAMP is the one function recognised in these rows; now() is quoted, even though
    // the server knows it as a synonym.
    QTest::addRow("other function is a literal")
        << add << none << draft("t", "TEXT", true, false, false, "now()")
        << "`t` TEXT NULL DEFAULT 'now()'";
    // Inside backticks a backtick is written twice, so a`b becomes `a``b`.
    QTest::addRow("backtick in name doubled")
        << add << none << draft("a`b", "INT") << "`a``b` INT NULL";
    // Names are not trimmed. A single blank is a name, and just the empty text is refused.
    QTest::addRow("blank name taken as typed")
        << add << none << draft(" ", "INT") << "` ` INT NULL";
    QTest::addRow("empty name") << add << none << draft("", "INT")
                                << "error: Every column needs a name.";
    // Both name and type are wrong here, and the message about the name wins, so the name has to
    // be checked first.
    QTest::addRow("empty name before bad type")
        << add << none << draft("", "INT ZEROFILL") << "error: Every column needs a name.";
    QTest::addRow("bad type") << add << none << draft("c", "SET('a')")
                              << "error: " + simpleTypeMessage;

    // The base for the retyping rows: a column whose collation differs from what the draft says,
    // since a draft made by draft() mentions no collation. Without the copied clause, an edit
    // would reset it to the table's default.
    const ColumnInfo varchar = column("title", "varchar(40)", "", bin);
    QTest::addRow("edit keeps collation of a VARCHAR")
        << modify << OptionalColumn(varchar) << draft("title", "varchar(40)")
        << "`title` VARCHAR(40) COLLATE `utf8mb4_bin` NULL";
    // The new type decides, not the old one: INT has no collation, and the clause would make the
    // statement invalid.
    QTest::addRow("edit into INT drops collation")
        << modify << OptionalColumn(varchar) << draft("title", "INT") << "`title` INT NULL";
    QTest::addRow("edit into TEXT keeps collation")
        << modify << OptionalColumn(varchar) << draft("title", "text")
        << "`title` TEXT COLLATE `utf8mb4_bin` NULL";
    // The size plays no part in the decision, so CHAR(3) counts as CHAR.
    for (const char *type : {"CHAR(3)", "LONGTEXT", "MEDIUMTEXT", "TINYTEXT"})
        QTest::addRow("edit into %s keeps collation", type)
            << modify << OptionalColumn(varchar) << draft("title", type)
            << QStringLiteral("`title` %1 COLLATE `utf8mb4_bin` NULL").arg(type);
    // The name has to match as a whole. VARCHARX starts with VARCHAR, CHARACTER starts with CHAR
    // and ENUMTEXT ends in TEXT, so a prefix or suffix test would wrongly add the clause to them.
    for (const char *type : {"CHARACTER", "VARCHARX", "BLOB", "ENUMTEXT", "JSON"})
        QTest::addRow("edit into %s has no collation", type)
            << modify << OptionalColumn(varchar) << draft("title", type)
            << QStringLiteral("`title` %1 NULL").arg(type);
    // The collation is quoted as an identifier, with the same doubling of backticks as a column
    // name.
    QTest::addRow("collation with backtick quoted")
        << modify << OptionalColumn(column("c", "text", "", QStringLiteral("x`y")))
        << draft("c", "TEXT") << "`c` TEXT COLLATE `x``y` NULL";
    QTest::addRow("column without collation")
        << modify << OptionalColumn(column("c", "text")) << draft("c", "TEXT") << "`c` TEXT NULL";
    // CHANGE COLUMN replaces the whole definition, so the rule must be written again or it is
    // lost. It is read from the column's extra text, and the "()" in it is not carried over.
    QTest::addRow("on-update rule kept")
        << modify << OptionalColumn(column("u", "timestamp", "on update current_timestamp()"))
        << draft("u", "TIMESTAMP", true, false, false, "current_timestamp()")
        << "`u` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP";
    // The rule is found in any letter case and behind other words of the extra text. The draft has
    // no default, so no DEFAULT appears; DEFAULT_GENERATED is not judged by columnSQL() but by
    // generatedSQL().
    QTest::addRow("on-update rule in upper case kept")
        << modify
        << OptionalColumn(column("u", "datetime", "DEFAULT_GENERATED ON UPDATE CURRENT_TIMESTAMP"))
        << draft("u", "DATETIME", false) << "`u` DATETIME NOT NULL ON UPDATE CURRENT_TIMESTAMP";
    // The comment comes from the server's column, as the on-update rule does, and is written last.
    QTest::addRow("comment kept") << modify << OptionalColumn(column("c", "int", "", {}, "plain"))
                                  << draft("c", "INT") << "`c` INT NULL COMMENT 'plain'";
    // A comment stays a quoted literal with the apostrophe doubled, unlike a VARCHAR default,
    // which turns to hex for the same character.
    QTest::addRow("comment with apostrophe doubled")
        << modify << OptionalColumn(column("c", "int", "", {}, "it's")) << draft("c", "INT")
        << "`c` INT NULL COMMENT 'it''s'";
    QTest::addRow("comment with line break stays quoted")
        << modify << OptionalColumn(column("c", "int", "", {}, "a\nb")) << draft("c", "INT")
        << "`c` INT NULL COMMENT 'a\nb'";
    // The comment is a\b'c. The backslash is doubled for the server's escapes and the apostrophe
    // for the quotes, which gives 'a\\b''c' in the statement.
    QTest::addRow("comment with backslash escaped")
        << modify << OptionalColumn(column("c", "int", "", {}, "a\\b'c")) << draft("c", "INT")
        << "`c` INT NULL COMMENT 'a\\\\b''c'";
    // The text is put together from two parts because a C string literal handed to QString would
    // end at the NUL. The statement holds a backslash and the digit 0, not the character itself.
    QTest::addRow("comment with NUL escaped")
        << modify << OptionalColumn(column("c", "int", "", {}, QString("a") + QChar(0)))
        << draft("c", "INT") << "`c` INT NULL COMMENT 'a\\0'";
    // Pins the order: type, COLLATE, nullability, DEFAULT, AUTO_INCREMENT, ON UPDATE, COMMENT. The
    // combination is there for its text alone. The name is the draft's "c2", while collation, rule
    // and comment come from the old column.
    QTest::addRow("every clause in order")
        << modify
        << OptionalColumn(
               column("c", "varchar(9)", "auto_increment on update current_timestamp", bin, "note"))
        << draft("c2", "varchar(9)", false, false, true, "x")
        << "`c2` VARCHAR(9) COLLATE `utf8mb4_bin` NOT NULL DEFAULT 'x' AUTO_INCREMENT ON UPDATE "
           "CURRENT_TIMESTAMP COMMENT 'note'";
    // Has a collation, an on-update rule and a comment, so each clause that leaked into the next
    // two rows would show.
    const OptionalColumn rich
        = column("c", "varchar(9)", "on update current_timestamp", bin, "note");
    QTest::addRow("add column ignores a passed column")
        << add << rich << draft("c", "VARCHAR(9)") << "`c` VARCHAR(9) NULL";
    QTest::addRow("create table ignores a passed column")
        << table << rich << draft("c", "VARCHAR(9)") << "`c` VARCHAR(9) NULL";
    // columnSQL() accepts a missing column and just has nothing to keep. The refusal "Select a
    // column first." belongs to generatedSQL().
    QTest::addRow("edit without a column has no extras")
        << modify << none << draft("c", "VARCHAR(9)") << "`c` VARCHAR(9) NULL";
}

void SchemaStatementsTest::columnDefinitions()
{
    QFETCH(ManagementSheet, kind);
    QFETCH(OptionalColumn, edited);
    QFETCH(ColumnDraft, input);
    QFETCH(QString, expected);
    // Calls columnSQL() directly, so the refusals that generatedSQL() makes before building a
    // definition do not take part here.
    QCOMPARE(outcome([&] { return SchemaStatements::columnSQL(kind, edited, input); }), expected);
}

void SchemaStatementsTest::statements_data()
{
    // "database", "table" and "tableColumns" describe the target of the statement, and "state" is
    // what was entered in the sheet. Which of them count depends on the kind.
    QTest::addColumn<ManagementSheet>("kind");
    QTest::addColumn<OptionalColumn>("edited");
    QTest::addColumn<ManagementState>("state");
    QTest::addColumn<Columns>("tableColumns");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");

    const OptionalColumn none;
    const Columns noColumns;
    // A default state has an empty name, so the rows that use it run into the missing name
    // wherever one is required.
    const ManagementState fresh;
    const auto named
        = [](const QString &name) { return stateWith([&](ManagementState &s) { s.name = name; }); };

    // createDatabase
    const auto db = ManagementSheet::CreateDatabase;
    QTest::addRow("database without name") << db << none << fresh << noColumns << "d"
                                           << "t"
                                           << "error: Enter a database name.";
    // Only the name was set, so utf8mb4 is the charset that a default state starts with.
    QTest::addRow("database utf8mb4") << db << none << named("shop") << noColumns << ""
                                      << ""
                                      << "CREATE DATABASE `shop` CHARACTER SET utf8mb4;";
    QTest::addRow("database latin1") << db << none << stateWith([](ManagementState &s) {
        s.name = QStringLiteral("old");
        s.charset = QStringLiteral("latin1");
    }) << noColumns << ""
                                     << ""
                                     << "CREATE DATABASE `old` CHARACTER SET latin1;";
    // The semicolon stays inside the quoted name, because the one backtick that could end the name
    // is doubled.
    QTest::addRow("database name quoted") << db << none << named("a`b; DROP") << noColumns << ""
                                          << ""
                                          << "CREATE DATABASE `a``b; DROP` CHARACTER SET utf8mb4;";
    // As with columns, a blank is accepted as a name and just the empty text is refused.
    QTest::addRow("database name of a blank") << db << none << named(" ") << noColumns << ""
                                              << ""
                                              << "CREATE DATABASE ` ` CHARACTER SET utf8mb4;";

    // createTable
    const auto ct = ManagementSheet::CreateTable;
    // Replaces the starter columns of the default state, so a row contains exactly the drafts it
    // lists.
    const auto withDrafts = [](const QString &name, Drafts drafts) {
        return stateWith([&](ManagementState &s) {
            s.name = name;
            s.columns = drafts;
        });
    };
    QTest::addRow("table without name") << ct << none << fresh << noColumns << "d"
                                        << ""
                                        << "error: Enter a table name.";
    // The rows from here on fix the order of the checks: table name first, then duplicate names,
    // then each column in turn.
    QTest::addRow("table name checked before duplicates")
        << ct << none << withDrafts("", {draft("a", "INT"), draft("a", "INT")}) << noColumns << "d"
        << ""
        << "error: Enter a table name.";
    QTest::addRow("duplicate names")
        << ct << none << withDrafts("t", {draft("a", "INT"), draft("a", "TEXT")}) << noColumns
        << "d"
        << ""
        << "error: Column names must be unique.";
    // The duplicate check runs before the columns are built, so two empty names are reported as
    // duplicates. A single empty name gets past it and is reported as missing, as a later row
    // shows.
    QTest::addRow("two empty names are duplicates")
        << ct << none << withDrafts("t", {draft("", "INT"), draft("", "INT")}) << noColumns << "d"
        << ""
        << "error: Column names must be unique.";
    // The first name has é as one character, U+00E9, the second as e followed by the accent
    // U+0301. They look alike but are compared code by code, without normalising, and both are
    // written unchanged.
    QTest::addRow("canonically equal names stay apart")
        << ct << none
        << withDrafts("t", {draft(u"caf\u00e9"_qs, "INT"), draft(u"cafe\u0301"_qs, "INT")})
        << noColumns << "d"
        << ""
        << u"CREATE TABLE `d`.`t` (\n  `caf\u00e9` INT NULL,\n  `cafe\u0301` INT NULL\n) "
           "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;"_qs;
    QTest::addRow("letter case makes names differ")
        << ct << none << withDrafts("t", {draft("a", "INT"), draft("A", "INT")}) << noColumns << "d"
        << ""
        << "CREATE TABLE `d`.`t` (\n  `a` INT NULL,\n  `A` INT NULL\n) ENGINE=InnoDB DEFAULT "
           "CHARSET=utf8mb4;";
    QTest::addRow("one empty name")
        << ct << none << withDrafts("t", {draft("a", "INT"), draft("", "INT")}) << noColumns << "d"
        << ""
        << "error: Every column needs a name.";
    // Columns are built in row order and the first error ends the work, so the bad type of row one
    // hides the missing name of row two.
    QTest::addRow("first failing row wins")
        << ct << none << withDrafts("t", {draft("a", "INT SIGNED"), draft("", "INT")}) << noColumns
        << "d"
        << ""
        << "error: " + simpleTypeMessage;
    // With no key column the PRIMARY KEY line is left out, and the last column then has no comma
    // after it.
    QTest::addRow("no primary key line without a key")
        << ct << none << withDrafts("t", {draft("a", "int", false)}) << noColumns << "d"
        << ""
        << "CREATE TABLE `d`.`t` (\n  `a` INT NOT NULL\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;";
    // The key lists the primary columns in the order of the rows, b before a`, and skips x between
    // them. The name a` is written `a```: an opening backtick, a, two for the one in the name, and
    // the closing one.
    QTest::addRow("compound key in row order")
        << ct << none
        << withDrafts("t",
               {draft("b", "INT", true, true), draft("x", "TEXT"), draft("a`", "INT", false, true)})
        << noColumns << "d"
        << ""
        << "CREATE TABLE `d`.`t` (\n  `b` INT NOT NULL,\n  `x` TEXT NULL,\n  `a``` INT NOT "
           "NULL,\n  PRIMARY KEY (`b`, `a```)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;";
    // The new table's name comes from the state; the target's table, "ignored" here, has no part
    // in CREATE TABLE.
    QTest::addRow("table in no database")
        << ct << none << withDrafts("t", {draft("a", "INT")}) << noColumns << ""
        << "ignored"
        << "CREATE TABLE ``.`t` (\n  `a` INT NULL\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;";

    // addColumn
    const auto ac = ManagementSheet::AddColumn;
    // The table comes from the target this time, and the state's empty name raises no error.
    QTest::addRow("add column")
        << ac << none << withDrafts("", {draft("note", "varchar(10)", true, false, false, "-")})
        << noColumns << "d"
        << "t"
        << "ALTER TABLE `d`.`t`\nADD COLUMN `note` VARCHAR(10) NULL DEFAULT '-';";
    // The second draft has no name and a malformed type, so it would raise an error if it were
    // looked at.
    QTest::addRow("add column uses the first draft only")
        << ac << none << withDrafts("", {draft("a", "INT"), draft("", "bad type")}) << noColumns
        << "d"
        << "t"
        << "ALTER TABLE `d`.`t`\nADD COLUMN `a` INT NULL;";
    // A default-constructed draft has an empty name, so an untouched form ends in the message
    // about the name.
    QTest::addRow("add blank column")
        << ac << none << withDrafts("", {ColumnDraft()}) << noColumns << "d"
        << "t"
        << "error: Every column needs a name.";
    QTest::addRow("add column without table")
        << ac << none << withDrafts("", {draft("a", "INT")}) << noColumns << "d"
        << ""
        << "ALTER TABLE `d`.``\nADD COLUMN `a` INT NULL;";

    // modifyColumn
    const auto mc = ManagementSheet::ModifyColumn;
    // An edit works on a single draft, which replaces the starter columns of the default state.
    const auto one
        = [](ColumnDraft d) { return stateWith([&](ManagementState &s) { s.columns = {d}; }); };
    // A column that carries its line of SHOW CREATE TABLE, as the session reads it.
    const auto withLine = [](ColumnInfo c, const QString &line) {
        c.definition = line;
        return OptionalColumn(c);
    };
    QTest::addRow("edit without a column") << mc << none << fresh << noColumns << "d"
                                           << "t"
                                           << "error: Select a column first.";
    // The missing column is reported before the draft is looked at, although the draft has neither
    // a name nor a valid type.
    QTest::addRow("edit without a column and a bad draft")
        << mc << none << one(draft("", "??")) << noColumns << "d"
        << "t"
        << "error: Select a column first.";
    // Generated columns are recognised by the extra text, in any letter case as the next row
    // shows. They carry no definition line here, so this check has to come before the one that
    // demands a line.
    QTest::addRow("edit a virtual column")
        << mc << OptionalColumn(column("g", "int", "VIRTUAL GENERATED")) << one(draft("g", "INT"))
        << noColumns << "d"
        << "t"
        << "error: Use the SQL editor to modify generated columns.";
    QTest::addRow("edit a stored column")
        << mc << OptionalColumn(column("g", "int", "stored generated")) << one(draft("g", "INT"))
        << noColumns << "d"
        << "t"
        << "error: Use the SQL editor to modify generated columns.";
    // The extra text contains "GENERATED" twice, once for the default and once for the column.
    // Both refusals would fit, and the one for the generated column goes first.
    QTest::addRow("generated checked before expression default")
        << mc
        << OptionalColumn(column("g", "int", "DEFAULT_GENERATED VIRTUAL GENERATED", {}, "", "(1)"))
        << one(draft("g", "INT")) << noColumns << "d"
        << "t"
        << "error: Use the SQL editor to modify generated columns.";
    // The form writes a default as a literal, so (1 + 1) would come back as the text '(1 + 1)'
    // instead of an expression. The edit is refused instead.
    QTest::addRow("expression default refused")
        << mc << OptionalColumn(column("e", "int", "DEFAULT_GENERATED", {}, "", "(1 + 1)"))
        << one(draft("e", "INT")) << noColumns << "d"
        << "t"
        << "error: Use the SQL editor to preserve this column's expression default.";
    // The refusal depends on the server's column alone: typing a default that could be written
    // does not lift it.
    QTest::addRow("expression default refused whatever the draft says")
        << mc << OptionalColumn(column("e", "int", "default_generated", {}, "", "rand()"))
        << one(draft("e", "INT", true, false, false, "CURRENT_TIMESTAMP")) << noColumns << "d"
        << "t"
        << "error: Use the SQL editor to preserve this column's expression default.";
    // The marker in the extra text is enough, even when no default text came with it.
    QTest::addRow("generated default without a default refused")
        << mc << OptionalColumn(column("e", "int", "DEFAULT_GENERATED")) << one(draft("e", "INT"))
        << noColumns << "d"
        << "t"
        << "error: Use the SQL editor to preserve this column's expression default.";
    // CURRENT_TIMESTAMP carries the same marker but can be written back as a keyword, so it is
    // exempt from the refusal.
    QTest::addRow("current timestamp default allowed")
        << mc
        << withLine(column("ts", "timestamp", "DEFAULT_GENERATED", {}, "", "CURRENT_TIMESTAMP"),
               "`ts` timestamp NULL DEFAULT current_timestamp()")
        << one(draft("ts", "timestamp", true, false, false, "CURRENT_TIMESTAMP")) << noColumns
        << "d"
        << "t"
        << "ALTER TABLE `d`.`t`\nCHANGE COLUMN `ts` `ts` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP;";
    // The exemption covers the spelling with "()" too. The draft has no default, so the edit
    // removes the old one rather than keeping it.
    QTest::addRow("current_timestamp() default allowed")
        << mc
        << withLine(column("ts", "datetime", "DEFAULT_GENERATED", {}, "", "current_timestamp()"),
               "`ts` datetime DEFAULT current_timestamp()")
        << one(draft("ts", "DATETIME", false)) << noColumns << "d"
        << "t"
        << "ALTER TABLE `d`.`t`\nCHANGE COLUMN `ts` `ts` DATETIME NOT NULL;";
    // CHANGE COLUMN takes the old name from the server's column and the new name and type from the
    // draft, so renaming and retyping need no second statement.
    QTest::addRow("rename and retype in one statement")
        << mc << withLine(column("old`", "int"), "`old``` int(11) DEFAULT NULL")
        << one(draft("new", "bigint", false)) << noColumns << "d"
        << "t"
        << "ALTER TABLE `d`.`t`\nCHANGE COLUMN `old``` `new` BIGINT NOT NULL;";
    // Nothing in the extra text marks this default. The definition line settles it: (1 + 1) stands
    // there without quotes, so it is an expression.
    QTest::addRow("expression the column list shows like a literal")
        << mc << withLine(column("g", "int", "", {}, "", "(1 + 1)"), "`g` int(11) DEFAULT (1 + 1)")
        << one(draft("g2", "INT(11)", true, false, false, "(1 + 1)")) << noColumns << "d"
        << "t"
        << "error: Use the SQL editor to preserve this column's expression default.";
    // The reported default is the same "(1 + 1)" as in the row before, but the line has it in
    // quotes, so it is a text and may be written back as one.
    QTest::addRow("text that looks like an expression")
        << mc
        << withLine(
               column("g", "varchar(9)", "", {}, "", "(1 + 1)"), "`g` varchar(9) DEFAULT '(1 + 1)'")
        << one(draft("g2", "VARCHAR(9)", true, false, false, "(1 + 1)")) << noColumns << "d"
        << "t"
        << "ALTER TABLE `d`.`t`\nCHANGE COLUMN `g` `g2` VARCHAR(9) NULL DEFAULT '(1 + 1)';";
    // The form has no field for a CHECK, and CHANGE COLUMN would drop it without a word. The
    // message quotes the clause from the definition line, so the user sees what is at stake.
    QTest::addRow("column CHECK refused, named")
        << mc << withLine(column("i", "int"), "`i` int(11) DEFAULT NULL CHECK (`i` > 0)")
        << one(draft("i2", "INT")) << noColumns << "d"
        << "t"
        << "error: This form would drop the column's CHECK (`i` > 0). Use the SQL editor to "
           "modify this column.";
    // All attributes that would be lost are listed in one message, separated by commas, in the
    // order of the definition line.
    QTest::addRow("INVISIBLE and CHECK both named")
        << mc << withLine(column("i", "int"), "`i` int(11) INVISIBLE DEFAULT 1 CHECK (`i` > 0)")
        << one(draft("i", "INT")) << noColumns << "d"
        << "t"
        << "error: This form would drop the column's INVISIBLE, CHECK (`i` > 0). Use the SQL "
           "editor to modify this column.";
    // INVISIBLE would be lost as well, but the expression default is tested first and its message
    // stands alone.
    QTest::addRow("expression default named before other attributes")
        << mc << withLine(column("i", "int"), "`i` int(11) INVISIBLE DEFAULT (1 + 1)")
        << one(draft("i", "INT")) << noColumns << "d"
        << "t"
        << "error: Use the SQL editor to preserve this column's expression default.";
    // MariaDB stores JSON as longtext with a json_valid check. Writing the type JSON creates that
    // check again, so it is not reported as lost, and the collation is left out because JSON is
    // not among the types that take one.
    QTest::addRow("JSON keeps its check through its type")
        << mc
        << withLine(column("j", "longtext", "", QStringLiteral("utf8mb4_bin")),
               "`j` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK "
               "(json_valid(`j`))")
        << one(draft("j2", "JSON")) << noColumns << "d"
        << "t"
        << "ALTER TABLE `d`.`t`\nCHANGE COLUMN `j` `j2` JSON NULL;";
    // The draft is validated after the column has passed its own checks; here the blank after the
    // comma makes the type malformed.
    QTest::addRow("edit with a bad draft")
        << mc << withLine(column("c", "int"), "`c` int(11) DEFAULT NULL")
        << one(draft("c", "INT(1, 2)")) << noColumns << "d"
        << "t"
        << "error: " + simpleTypeMessage;

    // addIndex
    const auto ai = ManagementSheet::AddIndex;
    // The order of this list is the order that the index rows expect, whatever was chosen first.
    const Columns abc = {column("a", "int"), column("b", "int"), column("c", "int")};
    // The selection is a QSet and has no order of its own, so the order of the index columns has
    // to come from the table.
    const auto index = [](const QString &name, QSet<QString> selected, bool unique = false) {
        return stateWith([&](ManagementState &s) {
            s.name = name;
            s.selected = selected;
            s.unique = unique;
        });
    };
    // A missing name and an empty selection share one message, as the next row shows.
    QTest::addRow("index without name") << ai << none << index("", {"a"}) << abc << "d"
                                        << "t"
                                        << "error: Name the index and choose at least one column.";
    QTest::addRow("index without columns")
        << ai << none << index("i", {}) << abc << "d"
        << "t"
        << "error: Name the index and choose at least one column.";
    // The table's columns are walked and the chosen ones kept, so choosing c and a gives (`a`,
    // `c`).
    QTest::addRow("index columns in table order")
        << ai << none << index("i", {"c", "a"}) << abc << "d"
        << "t"
        << "CREATE INDEX `i` ON `d`.`t` (`a`, `c`);";
    QTest::addRow("unique index") << ai << none << index("u`x", {"b"}, true) << abc << "d"
                                  << "t"
                                  << "CREATE UNIQUE INDEX `u``x` ON `d`.`t` (`b`);";
    // A chosen name that the table does not have is dropped without an error, because only the
    // table's own columns are walked.
    QTest::addRow("unknown chosen names dropped")
        << ai << none << index("i", {"b", "gone"}) << abc << "d"
        << "t"
        << "CREATE INDEX `i` ON `d`.`t` (`b`);";
    QTest::addRow("only unknown names give an empty list")
        << ai << none << index("i", {"gone"}) << abc << "d"
        << "t"
        << "CREATE INDEX `i` ON `d`.`t` ();";
    // A generated column may be indexed, so the filter that applies to inserts must not be shared
    // with indexes.
    QTest::addRow("index on a generated column")
        << ai << none << index("i", {"g"}) << Columns {column("g", "int", "VIRTUAL GENERATED")}
        << "d"
        << "t"
        << "CREATE INDEX `i` ON `d`.`t` (`g`);";

    // insertRow
    const auto ir = ManagementSheet::InsertRow;
    // One column of each sort that matters for an insert: auto increment, plain, generated and a
    // text type.
    const Columns row
        = {column("id", "int", "auto_increment", {}, "", {}, false), column("name", "varchar(9)"),
            column("g", "int", "STORED GENERATED"), column("note", "text")};
    // Both maps are keyed by column name. A column without a mode counts as "Default", and one
    // without a value counts as an empty text.
    const auto rowState = [](QMap<QString, QString> modes, QMap<QString, QString> values) {
        return stateWith([&](ManagementState &s) {
            s.valueModes = modes;
            s.values = values;
        });
    };
    // MySQL and MariaDB accept empty lists and fill each column with its default, so this is a
    // complete statement.
    QTest::addRow("every column on Default") << ir << none << fresh << row << "d"
                                             << "t"
                                             << "INSERT INTO `d`.`t` ()\nVALUES ();";
    // The mode decides, not the value: the typed "x" is ignored while the column is on Default.
    QTest::addRow("explicit Default omitted")
        << ir << none << rowState({{"name", "Default"}}, {{"name", "x"}}) << row << "d"
        << "t"
        << "INSERT INTO `d`.`t` ()\nVALUES ();";
    QTest::addRow("Value with nothing typed is the empty text")
        << ir << none << rowState({{"name", "Value"}}, {}) << row << "d"
        << "t"
        << "INSERT INTO `d`.`t` (`name`)\nVALUES ('');";
    QTest::addRow("NULL mode ignores typed text")
        << ir << none << rowState({{"note", "NULL"}}, {{"note", "kept"}}) << row << "d"
        << "t"
        << "INSERT INTO `d`.`t` (`note`)\nVALUES (NULL);";
    // In the mode Value the word NULL is the text 'NULL'; a real NULL needs the mode of that name.
    // "it's" goes to hex because of its apostrophe: 69 74 27 73.
    QTest::addRow("values in table order, quoted")
        << ir << none
        << rowState({{"note", "Value"}, {"id", "Value"}, {"name", "Value"}},
               {{"note", "it's"}, {"id", "7"}, {"name", "NULL"}})
        << row << "d"
        << "t"
        << "INSERT INTO `d`.`t` (`id`, `name`, `note`)\nVALUES ('7', 'NULL', "
           "_utf8mb4 X'69742773');";
    // The server computes this column, so it is skipped even though the state holds a mode and a
    // value for it.
    QTest::addRow("generated column never inserted")
        << ir << none << rowState({{"g", "Value"}, {"name", "NULL"}}, {{"g", "5"}}) << row << "d"
        << "t"
        << "INSERT INTO `d`.`t` (`name`)\nVALUES (NULL);";
    // The second name begins with "bit" but its type is varchar, so its value must stay quoted.
    // That shows the type is tested and not the name.
    const Columns bits = {column("b", "bit(8)"), column("bitten", "varchar(9)")};
    const auto bitValue = [&](const QString &typed) {
        return rowState({{"b", "Value"}, {"bitten", "Value"}}, {{"b", typed}, {"bitten", "5"}});
    };
    // A BIT value is written without quotes, because the quoted '5' would store the bits of the
    // character, 0x35 or 53, instead of the number 5. Decimal digits and the bit and hex spellings
    // of SQL pass as they are, with their letter case kept.
    for (const char *typed :
        {"5", "0", "255", "b'101'", "B'1'", "b''", "0b101", "x'0f'", "X'0F'", "0x0F", "0xf"}) {
        QTest::addRow("BIT value %s written as typed", typed)
            << ir << none << bitValue(typed) << bits << "d"
            << "t"
            << QStringLiteral("INSERT INTO `d`.`t` (`b`, `bitten`)\nVALUES (%1, '5');").arg(typed);
    }
    // Since these values are not quoted, the whole text has to be a number or a bit or hex
    // literal. Blanks at the ends are not trimmed, 2 is not a bit, 0x needs a digit and x'f' needs
    // an even number of them.
    for (const char *typed : {"", "abc", "-1", "1.5", " 5", "5 ", "b'102'", "0x", "x'f'", "5;"}) {
        QTest::addRow("BIT value '%s' refused", typed)
            << ir << none << bitValue(typed) << bits << "d"
            << "t"
            << "error: Enter a number such as 5 or bits such as b'101' for the BIT column b.";
    }
    // The mode NULL is settled before the value is checked, so the leftover "x" causes no error.
    QTest::addRow("BIT column set to NULL")
        << ir << none << rowState({{"b", "NULL"}}, {{"b", "x"}}) << bits << "d"
        << "t"
        << "INSERT INTO `d`.`t` (`b`)\nVALUES (NULL);";
    // The table's columns lead here too, so an entry for a column that is gone has no effect.
    QTest::addRow("modes of unlisted columns ignored")
        << ir << none << rowState({{"gone", "Value"}}, {{"gone", "x"}}) << row << "d"
        << "t"
        << "INSERT INTO `d`.`t` ()\nVALUES ();";
    // The database name d` is written `d```, by the same rule as table and column names.
    QTest::addRow("backticks in names doubled")
        << ir << none << rowState({{"a`b", "Value"}}, {{"a`b", "v"}})
        << Columns {column("a`b", "text")} << "d`"
        << "t"
        << "INSERT INTO `d```.`t` (`a``b`)\nVALUES ('v');";
    QTest::addRow("no columns at all") << ir << none << fresh << noColumns << ""
                                       << ""
                                       << "INSERT INTO ``.`` ()\nVALUES ();";
}

void SchemaStatementsTest::statements()
{
    QFETCH(ManagementSheet, kind);
    QFETCH(OptionalColumn, edited);
    QFETCH(ManagementState, state);
    QFETCH(Columns, tableColumns);
    QFETCH(QString, database);
    QFETCH(QString, table);
    QFETCH(QString, expected);
    // The SQL mode, a fourth member of Target, is left at its default, so these rows all run with
    // an empty mode list.
    const SchemaStatements::Target target {database, table, tableColumns};
    QCOMPARE(outcome([&] { return SchemaStatements::generatedSQL(kind, edited, state, target); }),
        expected);
}

void SchemaStatementsTest::editKeepsWhatTheServerHas_data()
{
    // "typedDefault" is a list so that it can say two things: empty means that the default was not
    // touched, and one entry is the text typed over it.
    QTest::addColumn<ColumnInfo>("edited");
    QTest::addColumn<QStringList>("sqlMode");
    QTest::addColumn<QStringList>("typedDefault");
    QTest::addColumn<QString>("expected");

    // Builds a column as the session would hand it over. The line can misrepresent a default, so
    // exact carries its raw bytes where they were read, and srid is nullopt where the spatial
    // reference was not read.
    const auto read = [](const QString &type, const QString &line,
                          std::optional<QByteArray> exact = std::nullopt,
                          std::optional<quint32> srid = std::nullopt) {
        ColumnInfo c = column("c", type);
        c.definition = line;
        c.exactDefault = exact;
        c.srid = srid;
        return c;
    };
    // plain stands for an empty SQL mode and untouched for a default that nobody typed over.
    const QStringList plain;
    const QStringList untouched;
    // Rows append just the new definition to this, so the differences between them stay visible.
    // "c2" is the name that the test gives to each draft.
    const QString head = QStringLiteral("ALTER TABLE `d`.`t`\nCHANGE COLUMN `c` `c2` ");
    const QString editor = QStringLiteral(" Use the SQL editor to modify this column.");

    // The line shows "?" where the four bytes f0 9f 9a 80 belong. Those bytes are the UTF-8 form
    // of the rocket, and the statement is built from them and not from the line.
    QTest::addRow("4-byte characters read exactly")
        << read("varchar(20)", "`c` varchar(20) DEFAULT '? go'", QByteArray("\xf0\x9f\x9a\x80 go"))
        << plain << untouched << head + QString::fromUtf8("VARCHAR(20) NULL DEFAULT '🚀 go';");
    // The length 3 is needed because the bytes contain a NUL, where QByteArray would otherwise
    // stop. The hex has no _utf8mb4 in front, since the value is binary and not text.
    QTest::addRow("binary bytes as hex")
        << read("varbinary(8)", QString::fromUtf8("`c` varbinary(8) DEFAULT '\ufffd\\0\ufffd'"),
               QByteArray("\xff\x00\xfe", 3))
        << plain << untouched << head + "VARBINARY(8) NULL DEFAULT X'ff00fe';";
    // No exact bytes are given, but the line is plain ASCII and can be relied on: a is 61 and b is
    // 62.
    QTest::addRow("binary text as hex") << read("binary(2)", "`c` binary(2) DEFAULT 'ab'") << plain
                                        << untouched << head + "BINARY(2) NULL DEFAULT X'6162';";
    // The quotes in the line tell a text from the keyword. By the default's wording alone the two
    // could not be told apart.
    QTest::addRow("a text reading CURRENT_TIMESTAMP stays a text")
        << read("varchar(30)", "`c` varchar(30) DEFAULT 'CURRENT_TIMESTAMP'") << plain << untouched
        << head + "VARCHAR(30) NULL DEFAULT 'CURRENT_TIMESTAMP';";
    // What the user types is read as in a new column, so here the same word is the keyword, and it
    // replaces the old text.
    QTest::addRow("the keyword typed over it is the keyword")
        << read("datetime", "`c` datetime DEFAULT '2024-01-01 00:00:00'") << plain
        << QStringList {"current_timestamp"} << head + "DATETIME NULL DEFAULT CURRENT_TIMESTAMP;";
    // The old default no longer matters once another is typed, so its byte ff causes no refusal.
    // The typed text is quoted and not turned into hex, although the column is binary.
    QTest::addRow("a typed default is written as typed") << read(
        "varbinary(8)", QString::fromUtf8("`c` varbinary(8) DEFAULT '\ufffd'"), QByteArray("\xff"))
                                                         << plain << QStringList {"x"}
                                                         << head + "VARBINARY(8) NULL DEFAULT 'x';";
    // The "?" may stand for a character that was lost on the way, and without the exact bytes
    // nobody can tell, so the edit is refused rather than storing a question mark.
    QTest::addRow("a default the line may have lost, unread, is refused")
        << read("varchar(20)", "`c` varchar(20) DEFAULT '? go'") << plain << untouched
        << "error: This form cannot read the column's default exactly." + editor;
    // A BLOB default is written as a quoted text and not as hex, and the single byte ff is not
    // valid UTF-8, so no quoted text can represent it.
    QTest::addRow("bytes a BLOB default cannot carry are refused")
        << read("blob", QString::fromUtf8("`c` blob DEFAULT '\ufffd'"), QByteArray("\xff")) << plain
        << untouched << "error: This form cannot write the column's default back exactly." + editor;
    // Without the line it is unknown what the edit would lose, so an ordinary int column is
    // refused as well.
    QTest::addRow("a column whose line was not found is refused")
        << column("c", "int") << plain << untouched
        << "error: This form cannot find the column's definition." + editor;
    // The reference belongs to the type and therefore stands before the nullability.
    QTest::addRow("spatial reference kept")
        << read("geometry", "`c` geometry DEFAULT NULL", std::nullopt, 4326) << plain << untouched
        << head + "GEOMETRY REF_SYSTEM_ID=4326 NULL;";
    QTest::addRow("no spatial reference, none written") << read("point", "`c` point DEFAULT NULL",
        std::nullopt, 0) << plain << untouched << head + "POINT NULL;";
    // An unread reference is not the same as 0. For 0 nothing has to be kept and the edit goes
    // through; for nullopt something might be lost, so it is refused.
    QTest::addRow("an unread spatial reference is refused")
        << read("polygon", "`c` polygon DEFAULT NULL") << plain << untouched
        << "error: This form would drop the column's spatial reference." + editor;
    // In the mode ORACLE, MariaDB reads a plain DATE as DATETIME. The prefix mariadb_schema. keeps
    // the type what it is, and the mode is found among other entries of the list.
    QTest::addRow("DATE under ORACLE") << read("date", "\"c\" mariadb_schema.date DEFAULT NULL")
                                       << QStringList {"NO_BACKSLASH_ESCAPES", "ORACLE"}
                                       << untouched << head + "mariadb_schema.DATE NULL;";
    // The prefix depends on the pair of type and mode: MAXDB changes the meaning of TIMESTAMP but
    // not of DATE, so DATE is written plain here.
    QTest::addRow("DATE elsewhere") << read("date", "`c` date DEFAULT NULL")
                                    << QStringList {"MAXDB"} << untouched << head + "DATE NULL;";
    // Under MAXDB, MariaDB takes a plain TIMESTAMP for DATETIME. The prefix goes in front of the
    // type, and the size (3) is kept.
    QTest::addRow("TIMESTAMP under MAXDB")
        << read("timestamp(3)", "\"c\" mariadb_schema.timestamp(3) NULL DEFAULT NULL")
        << QStringList {"MAXDB"} << untouched << head + "mariadb_schema.TIMESTAMP(3) NULL;";
    QTest::addRow("TIMESTAMP elsewhere")
        << read("timestamp", "`c` timestamp NULL DEFAULT NULL") << QStringList {"ORACLE"}
        << untouched << head + "TIMESTAMP NULL;";
    // After the C++ escapes the line reads 'C:\\new', which stands for the value C:\new. The two
    // rows below use this one column and differ in the SQL mode alone.
    ColumnInfo commented = read("text", "`c` text DEFAULT 'C:\\\\new' COMMENT 'a\\\\b'");
    commented.comment = QStringLiteral("a\\b");
    QTest::addRow("backslashes written for backslash escapes")
        << commented << plain << untouched
        << head + "TEXT NULL DEFAULT 'C:\\\\new' COMMENT 'a\\\\b';";
    // In this mode a backslash is an ordinary character, so doubling it would store two. The line
    // is still read with escapes; only the writing follows the mode.
    QTest::addRow("backslashes written for NO_BACKSLASH_ESCAPES")
        << commented << QStringList {"NO_BACKSLASH_ESCAPES"} << untouched
        << head + "TEXT NULL DEFAULT 'C:\\new' COMMENT 'a\\b';";
}

// The edit sheet's draft of a column as the session read it, renamed: what the server has is
// written back, whatever the session's mode.
void SchemaStatementsTest::editKeepsWhatTheServerHas()
{
    QFETCH(ColumnInfo, edited);
    QFETCH(QStringList, sqlMode);
    QFETCH(QStringList, typedDefault);
    QFETCH(QString, expected);
    // Goes through fromColumn() instead of the draft() helper, so the step that takes a column
    // into the sheet is tested along with the statement.
    ColumnDraft renamed = ColumnDraft::fromColumn(edited);
    renamed.name = QStringLiteral("c2");
    // front() needs an entry, and the check for an empty list also keeps the default that
    // fromColumn() took over.
    if (!typedDefault.isEmpty())
        renamed.defaultValue = typedDefault.front();
    const ManagementState state = stateWith([&](ManagementState &s) { s.columns = {renamed}; });
    // The list of table columns is empty because an edit gets its column through the edited
    // argument. The SQL mode is the member that this test varies.
    const SchemaStatements::Target target {QStringLiteral("d"), QStringLiteral("t"), {}, sqlMode};
    QCOMPARE(outcome([&] {
        return SchemaStatements::generatedSQL(ManagementSheet::ModifyColumn, edited, state, target);
    }),
        expected);
}

void SchemaStatementsTest::createTableExampleHasFiveLines()
{
    // Only the name is set, so the expected text also pins down the starter columns of a default
    // state: id as an auto increment key, and name.
    ManagementState state;
    state.name = QStringLiteral("t");
    const QString sql = SchemaStatements::generatedSQL(
        ManagementSheet::CreateTable, std::nullopt, state, {QStringLiteral("d"), {}, {}});
    // Splitting at line feeds lets a failure point to the line that differs instead of printing
    // two long texts.
    const QStringList lines = sql.split(u'\n');
    QCOMPARE(lines,
        QStringList({"CREATE TABLE `d`.`t` (", "  `id` BIGINT NOT NULL AUTO_INCREMENT,",
            "  `name` VARCHAR(255) NULL,", "  PRIMARY KEY (`id`)",
            ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;"}));
}

// The guiless main starts a QCoreApplication, so the test needs no display. The include that
// follows is needed because the Q_OBJECT class is defined in a .cpp file, and it has to come after
// that class.
QTEST_GUILESS_MAIN(SchemaStatementsTest)
#include "tst_schemastatements.moc"
