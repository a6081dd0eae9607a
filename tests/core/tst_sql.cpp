/*
 * Checks how SQL builds MySQL text from names, values and rows, and how it classifies a statement
 * by its first keyword, by whether it needs review and by whether it holds nothing but comments.
 * The builders are compared with the exact text expected, and their refusals with the exact
 * AppError message. The classifiers get statements chosen for the places where comments, quotes
 * and numbers make word borders hard to find. All calls work on plain strings, so no server is
 * needed, and the tests share no state.
 */
#include "core/AppError.h"
#include "core/SQL.h"

#include <QTest>

#include <optional>

using namespace Velmorant;

using OptionalText = std::optional<QString>;

class SqlTest : public QObject {
    Q_OBJECT
private slots:
    void identifier_data();
    void identifier();
    void qualified();
    void value_data();
    void value();
    void quotedText_data();
    void quotedText();
    void defaultLiteral_data();
    void defaultLiteral();
    void rowPredicate_data();
    void rowPredicate();
    void rowPredicateFailures_data();
    void rowPredicateFailures();
    void review_data();
    void review();
    void commentOnly_data();
    void commentOnly();
    void longCommentRunsFinish();
};

// Only the backtick changes inside a quoted name. Two backticks are doubled to four and enclosed
// in two more, which gives six. An empty name gives an empty pair of quotes and is no failure.
void SqlTest::identifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");
    QTest::addRow("plain") << u"users"_qs << u"`users`"_qs;
    QTest::addRow("backtick doubled") << u"my`table"_qs << u"`my``table`"_qs;
    QTest::addRow("only backticks") << u"``"_qs << u"``````"_qs;
    QTest::addRow("empty name") << QString() << u"``"_qs;
    QTest::addRow("dot stays one identifier") << u"a.b"_qs << u"`a.b`"_qs;
    QTest::addRow("spaces and quotes unchanged") << u"a b'\""_qs << u"`a b'\"`"_qs;
}

void SqlTest::identifier()
{
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    QCOMPARE(SQL::identifier(name), quoted);
}

// The dot that separates schema and table stands outside the quotes. A dot inside a name stays
// within them and cannot be read as a separator.
void SqlTest::qualified()
{
    QCOMPARE(SQL::qualified(u"shop"_qs, u"order"_qs), u"`shop`.`order`"_qs);
    QCOMPARE(SQL::qualified(u"a`b"_qs, u"c.d"_qs), u"`a``b`.`c.d`"_qs);
    QCOMPARE(SQL::qualified(QString(), QString()), u"``.``"_qs);
}

// A text with an apostrophe, backslash, NUL, line feed or carriage return is written whole as a
// hex literal of its UTF-8 bytes; any other text goes between apostrophes. The hex form reads the
// same whether or not the server's SQL mode treats a backslash as an escape. A missing value gives
// the bare word NULL, which keeps it apart from the quoted text 'NULL'.
void SqlTest::value_data()
{
    QTest::addColumn<OptionalText>("input");
    QTest::addColumn<QString>("literal");
    QTest::addRow("NULL stays NULL") << OptionalText() << u"NULL"_qs;
    QTest::addRow("empty text is quoted") << OptionalText(u""_qs) << u"''"_qs;
    QTest::addRow("the text NULL is a string") << OptionalText(u"NULL"_qs) << u"'NULL'"_qs;
    QTest::addRow("plain text") << OptionalText(u"abc"_qs) << u"'abc'"_qs;
    QTest::addRow("apostrophe goes hex")
        << OptionalText(u"o'clock"_qs) << u"_utf8mb4 X'6f27636c6f636b'"_qs;
    QTest::addRow("backslash goes hex")
        << OptionalText(u"C:\\new"_qs) << u"_utf8mb4 X'433a5c6e6577'"_qs;
    QTest::addRow("trailing backslash goes hex")
        << OptionalText(u"abc\\"_qs) << u"_utf8mb4 X'6162635c'"_qs;
    // The view gets its length of 3 explicitly, because finding the length by the terminator would
    // stop after the "a".
    QTest::addRow("NUL goes hex") << OptionalText(QStringView(u"a\0b", 3).toString())
                                  << u"_utf8mb4 X'610062'"_qs;
    QTest::addRow("line feed goes hex") << OptionalText(u"a\nb"_qs) << u"_utf8mb4 X'610a62'"_qs;
    QTest::addRow("carriage return goes hex")
        << OptionalText(u"a\rb"_qs) << u"_utf8mb4 X'610d62'"_qs;
    QTest::addRow("CR LF pair goes hex")
        << OptionalText(u"a\r\nb"_qs) << u"_utf8mb4 X'610d0a62'"_qs;
    // The apostrophe and the accent after it show as one character. The search has to look at code
    // units, or the apostrophe would be missed and would end the literal early.
    QTest::addRow("apostrophe with a combining mark goes hex")
        << OptionalText(u"x'\u0301"_qs) << u"_utf8mb4 X'7827cc81'"_qs;
    // One special character turns the whole text to hex: é gives c3a9, the apostrophe 27, the euro
    // sign e282ac and the emoji f09f9880.
    QTest::addRow("hex digits are lower case and hold UTF-8")
        << OptionalText(u"é'€\U0001F600"_qs) << u"_utf8mb4 X'c3a927e282acf09f9880'"_qs;
    QTest::addRow("double quote, tab and percent stay")
        << OptionalText(u"say \"hi\"\t100%"_qs) << u"'say \"hi\"\t100%'"_qs;
    QTest::addRow("non-ASCII without specials stays")
        << OptionalText(u"Grüße \U0001F600"_qs) << u"'Grüße \U0001F600'"_qs;
}

void SqlTest::value()
{
    QFETCH(OptionalText, input);
    QFETCH(QString, literal);
    QCOMPARE(SQL::value(input), literal);
}

// Each input has two expected results, one for a server that reads backslash escapes and one for a
// server that takes a backslash literally. An apostrophe is doubled in both, which either server
// understands.
void SqlTest::quotedText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("literal");
    QTest::addRow("plain") << u"note"_qs << u"'note'"_qs << u"'note'"_qs;
    QTest::addRow("empty text") << QString() << u"''"_qs << u"''"_qs;
    QTest::addRow("apostrophe doubled") << u"it's"_qs << u"'it''s'"_qs << u"'it''s'"_qs;
    QTest::addRow("backslash doubled only where it escapes")
        << u"C:\\new"_qs << u"'C:\\\\new'"_qs << u"'C:\\new'"_qs;
    // With escapes on, the backslash must be doubled as well as the apostrophe. Left single, it
    // would consume the first of the two apostrophes, and the second would close the text.
    QTest::addRow("backslash before apostrophe") << u"\\'"_qs << u"'\\\\'''"_qs << u"'\\'''"_qs;
    // With escapes the NUL becomes the two characters \0. Without them there is no way to spell
    // it, so it stays raw, and the explicit lengths 3 and 5 keep it in the test strings.
    QTest::addRow("NUL escaped only where it can be")
        << QStringView(u"a\0b", 3).toString() << u"'a\\0b'"_qs
        << QStringView(u"'a\0b'", 5).toString();
    // Unlike value(), this function does not switch to hex for a line break.
    QTest::addRow("line break stays") << u"a\nb"_qs << u"'a\nb'"_qs << u"'a\nb'"_qs;
}

void SqlTest::quotedText()
{
    QFETCH(QString, input);
    QFETCH(QString, escaped);
    QFETCH(QString, literal);
    QCOMPARE(SQL::quotedText(input, SQL::Backslashes::Escape), escaped);
    QCOMPARE(SQL::quotedText(input, SQL::Backslashes::Literal), literal);
}

// The input is always taken as text, never as an expression, so CURRENT_TIMESTAMP comes out in
// quotes. Special characters lead to the same hex form that value() gives.
void SqlTest::defaultLiteral_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("literal");
    QTest::addRow("backslash gives the UTF-8 hex literal")
        << u"C:\\new"_qs << u"_utf8mb4 X'433a5c6e6577'"_qs;
    QTest::addRow("apostrophe gives the UTF-8 hex literal")
        << u"it's"_qs << u"_utf8mb4 X'69742773'"_qs;
    QTest::addRow("empty text") << QString() << u"''"_qs;
    QTest::addRow("an expression name stays a string")
        << u"CURRENT_TIMESTAMP"_qs << u"'CURRENT_TIMESTAMP'"_qs;
    QTest::addRow("a text starting like the conversion stays a string")
        << u"CONVERT(x"_qs << u"'CONVERT(x'"_qs;
}

void SqlTest::defaultLiteral()
{
    QFETCH(QString, input);
    QFETCH(QString, literal);
    QCOMPARE(SQL::defaultLiteral(input), literal);
}

// Sets nothing but the name of each field, so the predicates tested with it depend on result names
// alone.
static std::vector<Field> fieldsNamed(const QStringList &names)
{
    std::vector<Field> fields;
    for (const QString &name : names) {
        Field field;
        field.name = name;
        fields.push_back(field);
    }
    return fields;
}

// The name at an index belongs to the row value at the same index. Terms use <=>, MySQL's equality
// that also holds between two NULLs; with a plain = a NULL key would compare as NULL and match no
// row.
void SqlTest::rowPredicate_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<Row>("row");
    QTest::addColumn<QStringList>("primary");
    QTest::addColumn<QString>("predicate");
    const QStringList idName {u"id"_qs, u"name"_qs};
    const Row eightX {u"8"_qs, u"x"_qs};
    QTest::addRow("single key") << idName << eightX << QStringList {u"id"_qs} << u"`id` <=> '8'"_qs;
    // The terms follow the order of the key list, not that of the result fields: name comes first
    // here although id is the first field.
    QTest::addRow("composite key in key order")
        << idName << eightX << QStringList {u"name"_qs, u"id"_qs}
        << u"`name` <=> 'x' AND `id` <=> '8'"_qs;
    QTest::addRow("NULL key value still matches")
        << idName << Row {std::nullopt, u"x"_qs} << QStringList {u"id"_qs} << u"`id` <=> NULL"_qs;
    QTest::addRow("empty key value is not NULL")
        << idName << Row {u""_qs, u"x"_qs} << QStringList {u"id"_qs} << u"`id` <=> ''"_qs;
    QTest::addRow("key value with an apostrophe")
        << idName << Row {u"a'b"_qs, u"x"_qs} << QStringList {u"id"_qs}
        << u"`id` <=> _utf8mb4 X'612762'"_qs;
    QTest::addRow("key name with a backtick") << QStringList {u"k`1"_qs} << Row {u"1"_qs}
                                              << QStringList {u"k`1"_qs} << u"`k``1` <=> '1'"_qs;
    // A join can return two columns called id. The value 1 of the first is used and the 2 of the
    // second is ignored.
    QTest::addRow("first field of a repeated name wins")
        << QStringList {u"id"_qs, u"id"_qs} << Row {u"1"_qs, u"2"_qs} << QStringList {u"id"_qs}
        << u"`id` <=> '1'"_qs;
    // The field name has é as one code point, the key name as e plus a combining accent. They
    // match by canonical equivalence, and the predicate takes its spelling from the key list.
    QTest::addRow("canonically equal names match")
        << QStringList {u"caf\u00e9"_qs} << Row {u"1"_qs} << QStringList {u"cafe\u0301"_qs}
        << u"`cafe\u0301` <=> '1'"_qs;
}

void SqlTest::rowPredicate()
{
    QFETCH(QStringList, names);
    QFETCH(Row, row);
    QFETCH(QStringList, primary);
    QFETCH(QString, predicate);
    QCOMPARE(SQL::rowPredicate(fieldsNamed(names), row, primary), predicate);
}

void SqlTest::rowPredicateFailures_data()
{
    QTest::addColumn<std::vector<Field>>("fields");
    QTest::addColumn<Row>("row");
    QTest::addColumn<QStringList>("primary");
    QTest::addColumn<QString>("message");
    const std::vector<Field> idName = fieldsNamed({u"id"_qs, u"name"_qs});
    const Row eightX {u"8"_qs, u"x"_qs};
    // With no key columns there would be no terms, and nothing would limit the statement to one
    // row, so the call has to throw.
    QTest::addRow("no key")
        << idName << eightX << QStringList()
        << u"This table has no primary key. Use SQL to edit it without risking an ambiguous row "
           "match."_qs;
    QTest::addRow("key column not in the result")
        << idName << eightX << QStringList {u"code"_qs}
        << u"The primary-key column code is missing from this result."_qs;
    // One missing column fails the whole key. A predicate built from the id alone could match
    // several rows.
    QTest::addRow("composite key with one column missing")
        << idName << eightX << QStringList {u"id"_qs, u"code"_qs}
        << u"The primary-key column code is missing from this result."_qs;
    // The field name exists at index 1, but the row holds a single value. This must be reported as
    // a missing column and not read past the end of the row.
    QTest::addRow("row shorter than the fields")
        << idName << Row {u"8"_qs} << QStringList {u"name"_qs}
        << u"The primary-key column name is missing from this result."_qs;
    QTest::addRow("letter case counts")
        << idName << eightX << QStringList {u"ID"_qs}
        << u"The primary-key column ID is missing from this result."_qs;
    // The column id is shown under the alias key here. The lookup ignores originalName, so the
    // primary key id is not found.
    std::vector<Field> aliased = fieldsNamed({u"key"_qs});
    aliased[0].originalName = u"id"_qs;
    QTest::addRow("the result name counts, not the source column")
        << aliased << Row {u"8"_qs} << QStringList {u"id"_qs}
        << u"The primary-key column id is missing from this result."_qs;
}

void SqlTest::rowPredicateFailures()
{
    QFETCH(std::vector<Field>, fields);
    QFETCH(Row, row);
    QFETCH(QStringList, primary);
    QFETCH(QString, message);
    try {
        SQL::rowPredicate(fields, row, primary);
        QFAIL("no failure");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), message);
    }
}

// The keyword column holds the first word in upper case, or an empty text when something other
// than a word comes first. Review is the default: only SELECT, SHOW, DESCRIBE, DESC and EXPLAIN go
// without it in these rows, while plain reads such as TABLE or WITH still need it, as does a
// SELECT that writes a file.
void SqlTest::review_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("review");
    QTest::addRow("select") << u"SELECT 1"_qs << u"SELECT"_qs << false;
    QTest::addRow("lower-case show") << u"show tables"_qs << u"SHOW"_qs << false;
    QTest::addRow("lower-case describe") << u"describe t"_qs << u"DESCRIBE"_qs << false;
    QTest::addRow("desc with a table") << u"DESC orders"_qs << u"DESC"_qs << false;
    QTest::addRow("explain") << u"Explain SELECT 1"_qs << u"EXPLAIN"_qs << false;
    QTest::addRow("leading blanks and breaks")
        << u" \t\u00a0\u2028\r\n\v\u0085 SELECT 1"_qs << u"SELECT"_qs << false;
    QTest::addRow("line comment first") << u"-- read\nSELECT 1"_qs << u"SELECT"_qs << false;
    QTest::addRow("line comment without a space")
        << u"--read\nSELECT 1"_qs << u"SELECT"_qs << false;
    QTest::addRow("hash comment with CR LF") << u"# note\r\nSELECT 1"_qs << u"SELECT"_qs << false;
    QTest::addRow("comments of every plain kind")
        << u"/* a */ /**/ -- b\n# c\n  /* d\n */select 1"_qs << u"SELECT"_qs << false;
    QTest::addRow("asterisk ends the word") << u"SELECT*FROM t"_qs << u"SELECT"_qs << false;
    QTest::addRow("block comment before drop")
        << u"/* note */ DROP TABLE t"_qs << u"DROP"_qs << true;
    QTest::addRow("slash asterisk slash opens no closed comment")
        << u"/*/ SELECT 1 */ DROP TABLE t"_qs << u"DROP"_qs << true;
    // Without a closing marker it is unclear where the statement starts, so no keyword is given
    // and review is required.
    QTest::addRow("unterminated block comment") << u"/* SELECT 1"_qs << QString() << true;
    QTest::addRow("line comment only") << u"-- SELECT 1"_qs << QString() << true;
    QTest::addRow("empty statement") << QString() << QString() << true;
    QTest::addRow("select in brackets") << u"(SELECT 1)"_qs << QString() << true;
    QTest::addRow("with query") << u"WITH x AS (SELECT 1) SELECT * FROM x"_qs << u"WITH"_qs << true;
    QTest::addRow("table") << u"TABLE t"_qs << u"TABLE"_qs << true;
    QTest::addRow("values") << u"VALUES (1)"_qs << u"VALUES"_qs << true;
    QTest::addRow("set") << u"SET @a = 1"_qs << u"SET"_qs << true;
    QTest::addRow("use") << u"USE shop"_qs << u"USE"_qs << true;
    QTest::addRow("call") << u"CALL p()"_qs << u"CALL"_qs << true;
    QTest::addRow("selecting is not select") << u"SELECTING"_qs << u"SELECTING"_qs << true;
    QTest::addRow("other script") << u"выбрать 1"_qs << u"ВЫБРАТЬ"_qs << true;
    // The accent belongs to the T in front of it, so the word is not SELECT and gets no exemption.
    // Stopping at the last plain letter would wrongly yield SELECT.
    QTest::addRow("a combining mark stays with the word")
        << u"SELECT\u0301 1"_qs << u"SELECT\u0301"_qs << true;
    // The server runs the content of executable comments, so they cannot be skipped.
    QTest::addRow("version comment") << u"/*!40101 SET NAMES utf8mb4 */"_qs << QString() << true;
    QTest::addRow("executable comment before select")
        << u"/*!INSERT INTO t */ SELECT 1"_qs << QString() << true;
    QTest::addRow("MariaDB executable comment before select")
        << u"/*M!100100 DELETE FROM t */ SELECT 1"_qs << QString() << true;
    QTest::addRow("executable comment after plain comments")
        << u"-- a\n/* b */ /*!50000 DROP TABLE t */ SELECT 1"_qs << QString() << true;
    QTest::addRow("empty executable comment") << u"/*!*/SELECT 1"_qs << QString() << true;
    QTest::addRow("lower-case m is a plain comment")
        << u"/*m! note */ SELECT 1"_qs << u"SELECT"_qs << false;
    QTest::addRow("executable marker inside a plain comment")
        << u"/* /*! */ SELECT 1"_qs << u"SELECT"_qs << false;
    // A file written on the server host is a change, which a READ ONLY transaction allows.
    const auto select = u"SELECT"_qs;
    QTest::addRow("into outfile") << u"SELECT * FROM t INTO OUTFILE '/tmp/t'"_qs << select << true;
    QTest::addRow("into dumpfile in lower case")
        << u"select b from t into dumpfile '/tmp/b'"_qs << select << true;
    QTest::addRow("into outfile before FROM")
        << u"SELECT a INTO\tOUTFILE '/tmp/a' FROM t"_qs << select << true;
    // The content of an executable comment is searched like the statement around it. In the next
    // row one of the two words stands outside the comment and the other inside, and they must
    // still be seen as neighbours.
    QTest::addRow("into outfile in an executable comment")
        << u"SELECT 1 /*!INTO OUTFILE '/tmp/x' */"_qs << select << true;
    QTest::addRow("outfile alone in a versioned comment")
        << u"SELECT 1 INTO /*!50000 OUTFILE */ '/tmp/x'"_qs << select << true;
    QTest::addRow("MariaDB versioned comment")
        << u"SELECT 1 /*M!100100 INTO DUMPFILE '/tmp/x' */"_qs << select << true;
    // The version digits belong to the comment marker. If they stayed attached, 50000INTO would
    // read as a single name and the word INTO would be lost.
    QTest::addRow("version number against the word")
        << u"SELECT 1 /*!50000INTO OUTFILE '/tmp/x'*/"_qs << select << true;
    // The server's reader ends a number with a point or an exponent where a letter follows it.
    QTest::addRow("decimal number against the word")
        << u"SELECT 1.5INTO OUTFILE '/tmp/x'"_qs << select << true;
    QTest::addRow("number after a point against the word")
        << u"SELECT .5INTO DUMPFILE '/tmp/x'"_qs << select << true;
    // 1e1 is a complete number with an exponent, so INTO starts a new word right behind it.
    // Compare the row "digits and letters make one name", where 1INTO has neither point nor
    // exponent and stays whole.
    QTest::addRow("exponent against the word")
        << u"SELECT 1e1INTO OUTFILE '/tmp/x'"_qs << select << true;
    QTest::addRow("point and signed exponent against the word")
        << u"SELECT 1.E-1INTO OUTFILE '/tmp/x'"_qs << select << true;
    // Comments of all three plain kinds between the words are skipped, so INTO and OUTFILE still
    // count as adjacent.
    QTest::addRow("comments between the words")
        << u"SELECT 1 INTO/* x */-- y\n# z\nOUTFILE '/tmp/x'"_qs << select << true;
    // Read with escapes, the text is it's and INTO OUTFILE follows it. Read without, the text ends
    // after the backslash and a second one, opened behind the s, swallows both words.
    QTest::addRow("after an apostrophe escaped by a backslash")
        << u"SELECT 'it\\'s' INTO OUTFILE '/tmp/x'"_qs << select << true;
    // The opposite case: only a reading without escapes ends the text at the backslash and leaves
    // INTO OUTFILE outside. The statement does not show which mode the server uses, so a find in
    // either reading has to lead to review.
    QTest::addRow("after a backslash that ends a text without escapes")
        << u"SELECT 'a\\' INTO OUTFILE '/tmp/x' -- '"_qs << select << true;
    // Needs a third reading, in which double quotes enclose a name without escapes while
    // apostrophes still have them. The name is then a single backslash and the text is a'. With
    // the same rule for both kinds of quote, INTO OUTFILE would be hidden inside a quoted part.
    QTest::addRow("after a backslash that ends a name in double quotes")
        << u"SELECT \"\\\", 'a\\'' FROM t INTO OUTFILE '/tmp/x'"_qs << select << true;
    // Here -- is followed by a digit, so the expression is 1 minus -1 and the rest still counts.
    // Treating it as a comment would hide INTO OUTFILE.
    QTest::addRow("minus minus before a digit is no comment")
        << u"SELECT 1--1 INTO OUTFILE '/tmp/x'"_qs << select << true;
    QTest::addRow("into a variable") << u"SELECT 1 INTO @outfile"_qs << select << false;
    // The doubled apostrophes do not end the text, so both words lie inside one string.
    QTest::addRow("into outfile in a text")
        << u"SELECT 'a'' INTO OUTFILE ''b'"_qs << select << false;
    QTest::addRow("into outfile as a quoted name")
        << u"SELECT `into outfile` FROM t"_qs << select << false;
    QTest::addRow("into outfile in a plain comment")
        << u"SELECT 1 /* INTO OUTFILE '/tmp/x' */"_qs << select << false;
    QTest::addRow("into outfile in line comments")
        << u"SELECT 1 -- INTO OUTFILE '/tmp/x'\n# INTO DUMPFILE '/tmp/y'"_qs << select << false;
    QTest::addRow("a name holding the words")
        << u"SELECT into_outfile, dumpfile FROM t"_qs << select << false;
    // Both 1INTO and 0x1INTO are single names, so there is no word INTO in front of outfile or
    // dumpfile.
    QTest::addRow("digits and letters make one name")
        << u"SELECT 1INTO outfile, 0x1INTO dumpfile FROM t"_qs << select << false;
    // The words have to follow each other directly; a variable and a comma between them make
    // outfile an ordinary name.
    QTest::addRow("something between the words")
        << u"SELECT a INTO @x, outfile FROM t"_qs << select << false;
}

void SqlTest::review()
{
    QFETCH(QString, statement);
    QFETCH(QString, keyword);
    QFETCH(bool, review);
    QCOMPARE(SQL::leadingKeyword(statement), keyword);
    QCOMPARE(SQL::requiresReview(statement), review);
}

// True means that nothing is left to run: blanks and closed plain comments only. An empty text
// counts as true here, although requiresReview() also returns true for it, so the two answers are
// not opposites.
void SqlTest::commentOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("comment");
    QTest::addRow("empty") << QString() << true;
    QTest::addRow("whitespace") << u" \t\r\n\u00a0\u2029"_qs << true;
    QTest::addRow("vertical tab and next line are whitespace")
        << u"\v-- a\n\u0085/* b */\v"_qs << true;
    // Unicode does not class the zero-width space as white space, so this text looks empty but has
    // content.
    QTest::addRow("zero-width space is content") << u"\u200b"_qs << false;
    QTest::addRow("line comments to the end") << u"-- a\n#b"_qs << true;
    QTest::addRow("mixed comments") << u"-- a\r\n/* b\n c */ # d\n/**/\n"_qs << true;
    // A line comment needs no text behind its marker and may end with the input.
    QTest::addRow("bare markers") << u"--\n#"_qs << true;
    QTest::addRow("comment then statement") << u"-- a\nSELECT 1"_qs << false;
    QTest::addRow("block comment then statement") << u"/* a */ SELECT 1"_qs << false;
    QTest::addRow("statement between block comments")
        << u"/* a */ DROP TABLE t /* b */"_qs << false;
    QTest::addRow("unterminated block comment") << u"/* a"_qs << false;
    QTest::addRow("slash asterisk slash") << u"/*/"_qs << false;
    QTest::addRow("version comment") << u"/*!40101 SET NAMES utf8mb4 */"_qs << false;
    QTest::addRow("MariaDB executable comment") << u"/*M!100100 SET @a = 1 */"_qs << false;
    // One executable comment anywhere makes the answer false, even behind plain ones, because the
    // server would run its content.
    QTest::addRow("executable comment after a comment") << u"/* a */ /*!1*/"_qs << false;
    QTest::addRow("lower-case m is a plain comment") << u"/*m! a */"_qs << true;
    QTest::addRow("statement") << u"SELECT 1"_qs << false;
}

void SqlTest::commentOnly()
{
    QFETCH(QString, text);
    QFETCH(bool, comment);
    QCOMPARE(SQL::commentOnly(text), comment);
}

// Inputs big enough that a backtracking or re-trimming scan would run past the test timeout.
void SqlTest::longCommentRunsFinish()
{
    // A scan that restarted at each of 300000 two-character markers and ran on to the end would
    // take about 300000 * 600000 / 2 = 9e10 steps, while a single pass takes 600000.
    const qsizetype count = 300000;
    QCOMPARE(SQL::commentOnly(u"/*"_qs.repeated(count)), false);
    QCOMPARE(SQL::commentOnly(u"/**/"_qs.repeated(count) + u"/*"_qs), false);
    QCOMPARE(SQL::commentOnly(u"/* */"_qs.repeated(count) + u"x */"_qs), false);
    QCOMPARE(SQL::commentOnly(u"-- a\n"_qs.repeated(count)), true);
    // The first marker turns the whole run into one line comment, as there is no line break to end
    // it.
    QCOMPARE(SQL::commentOnly(u"--"_qs.repeated(count)), true);
    QCOMPARE(SQL::commentOnly(u"#\n/**/ "_qs.repeated(count)), true);
    QCOMPARE(SQL::leadingKeyword(u"/*"_qs.repeated(count)), QString());
    QCOMPARE(SQL::leadingKeyword(u"-- \n"_qs.repeated(count) + u"DROP TABLE t"_qs), u"DROP"_qs);
    QCOMPARE(SQL::leadingKeyword(u"/**/ "_qs.repeated(count) + u"select 1"_qs), u"SELECT"_qs);
    // The executable comment that decides the result comes after all the plain ones, so the scan
    // cannot give up early and assume the SELECT behind it is the first word.
    QCOMPARE(SQL::requiresReview(u"# x\n/* y */"_qs.repeated(count) + u"/*!1 */SELECT"_qs), true);
}

QTEST_GUILESS_MAIN(SqlTest)
#include "tst_sql.moc"
