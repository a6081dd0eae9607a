/*
 * Builds SQL from awkward texts with the SQL functions, sends it to a running server and compares
 * what comes back with the UTF-8 of the text. One connection and one randomly named database serve
 * the whole run, opened by initTestCase and dropped by cleanupTestCase. Session state outlives a
 * test: a sql_mode set in one loop stays in force for the tests after it until it is set again.
 */
#include "core/SQL.h"
#include "tests/harness/TestEnvironment.h"

#include <QTest>
#include <QUuid>

#include <mysql.h>

#include <memory>

using namespace Velmorant;

using OptionalText = std::optional<QString>;

struct MysqlClose {
    void operator()(MYSQL *handle) const { mysql_close(handle); }
};
struct ResultFree {
    void operator()(MYSQL_RES *result) const { mysql_free_result(result); }
};

// Proves against the real server that the literals read back exactly what they quote.
class SqlServerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void valueReadsBack_data();
    void valueReadsBack();
    void quotedTextReadsBack_data();
    void quotedTextReadsBack();
    void defaultLiteralReadsBack_data();
    void defaultLiteralReadsBack();
    void rowPredicatePinsOneRow();
    void executableCommentsRun();

private:
    void run(const QByteArray &statement);
    // The single value of a one-row, one-column result; nullopt for SQL NULL.
    std::optional<QByteArray> scalar(const QByteArray &statement);
    unsigned columnCount(const QByteArray &statement);

    std::unique_ptr<MYSQL, MysqlClose> m_handle;
    QByteArray m_database;
};

static void addSpecialTexts()
{
    QTest::addColumn<OptionalText>("text");
    QTest::addRow("apostrophe") << OptionalText(u"o'clock"_qs);
    QTest::addRow("doubled apostrophes") << OptionalText(u"''"_qs);
    QTest::addRow("backslash") << OptionalText(u"C:\\new"_qs);
    // Doubling the apostrophe alone would give \'' here. With backslash escapes on, the first
    // apostrophe is then escaped and the second ends the literal, so the rest would run as SQL.
    QTest::addRow("backslash before apostrophe") << OptionalText(u"\\'; DROP TABLE t; --"_qs);
    QTest::addRow("trailing backslash") << OptionalText(u"abc\\"_qs);
    QTest::addRow("NUL") << OptionalText(QStringView(u"a\0b", 3).toString());
    QTest::addRow("line feed") << OptionalText(u"a\nb"_qs);
    QTest::addRow("carriage return") << OptionalText(u"a\rb"_qs);
    QTest::addRow("CR LF") << OptionalText(u"a\r\nb"_qs);
    // The mark and the apostrophe show as one character, so quoting that walks displayed
    // characters instead of code units would miss the apostrophe.
    QTest::addRow("apostrophe with combining mark") << OptionalText(u"x'\u0301y"_qs);
    QTest::addRow("double quote, tab, percent") << OptionalText(u"\"a\"\t100% _"_qs);
    QTest::addRow("multi-byte characters") << OptionalText(u"é€\U0001F600'"_qs);
    QTest::addRow("empty text") << OptionalText(u""_qs);
}

void SqlServerTest::initTestCase()
{
    m_handle.reset(mysql_init(nullptr));
    QVERIFY(m_handle);
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    // Options take effect only when set between mysql_init and mysql_real_connect. With utf8mb4
    // the server reads the bytes of toUtf8() as they are meant.
    mysql_optionsv(m_handle.get(), MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(m_handle.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m_handle.get(), "127.0.0.1", "root", "", nullptr,
            unsigned(TestEnvironment::port()), nullptr, 0))
        QFAIL(mysql_error(m_handle.get()));
    // The name is set only once the connection is up, so cleanupTestCase drops nothing after a
    // failed connect. Hex digits keep it valid without quoting.
    m_database = "velmorant_core_" + QUuid::createUuid().toString(QUuid::Id128).left(12).toLatin1();
    run("CREATE DATABASE " + m_database);
    QCOMPARE(mysql_select_db(m_handle.get(), m_database.constData()), 0);
}

void SqlServerTest::cleanupTestCase()
{
    if (m_handle && !m_database.isEmpty())
        run("DROP DATABASE IF EXISTS " + m_database);
}

void SqlServerTest::run(const QByteArray &statement)
{
    // QFAIL returns from run() alone: the test is marked failed, but its caller goes on to the
    // next statement.
    if (mysql_real_query(m_handle.get(), statement.constData(), statement.size()) != 0)
        QFAIL(qPrintable(QString::fromUtf8(statement + ": " + mysql_error(m_handle.get()))));
}

std::optional<QByteArray> SqlServerTest::scalar(const QByteArray &statement)
{
    // QFAIL cannot return a value, so errors come back as marker texts. A nullopt here would pass
    // for an expected SQL NULL.
    if (mysql_real_query(m_handle.get(), statement.constData(), statement.size()) != 0) {
        qWarning("%s: %s", statement.constData(), mysql_error(m_handle.get()));
        return QByteArray("<query failed>");
    }
    std::unique_ptr<MYSQL_RES, ResultFree> result(mysql_store_result(m_handle.get()));
    if (!result || mysql_num_fields(result.get()) != 1 || mysql_num_rows(result.get()) != 1)
        return QByteArray("<not one value>");
    MYSQL_ROW row = mysql_fetch_row(result.get());
    // A value may hold a NUL, as the row a, NUL, b does, so its size has to come from the server
    // and not from a terminator.
    const unsigned long *lengths = mysql_fetch_lengths(result.get());
    if (!row[0])
        return std::nullopt;
    return QByteArray(row[0], qsizetype(lengths[0]));
}

unsigned SqlServerTest::columnCount(const QByteArray &statement)
{
    if (mysql_real_query(m_handle.get(), statement.constData(), statement.size()) != 0)
        return 0;
    std::unique_ptr<MYSQL_RES, ResultFree> result(mysql_store_result(m_handle.get()));
    return result ? mysql_num_fields(result.get()) : 0;
}

void SqlServerTest::valueReadsBack_data()
{
    addSpecialTexts();
    QTest::addRow("NULL") << OptionalText();
    QTest::addRow("the text NULL") << OptionalText(u"NULL"_qs);
}

void SqlServerTest::valueReadsBack()
{
    QFETCH(OptionalText, text);
    const std::optional<QByteArray> expected
        = text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
    // The literal must not depend on how the server treats backslashes.
    for (const char *mode : {"", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES,PIPES_AS_CONCAT"}) {
        run(QByteArray("SET SESSION sql_mode = '") + mode + "'");
        // value() is not told the mode, so the same kind of literal has to read back in all three
        // sessions.
        const QByteArray literal = SQL::value(text).toUtf8();
        QCOMPARE(scalar("SELECT " + literal), expected);
        // Compared on the server too, where a wrong character set would show.
        if (text) {
            // The hex form holds nothing that a mode could reinterpret: o'clock goes out as
            // X'6f27636c6f636b'. The binary collation keeps é from comparing equal to e.
            QCOMPARE(scalar("SELECT " + literal + " = CONVERT(X'" + text->toUtf8().toHex()
                         + "' USING utf8mb4) COLLATE utf8mb4_bin"),
                std::optional<QByteArray>("1"));
        }
    }
}

void SqlServerTest::quotedTextReadsBack_data()
{
    addSpecialTexts();
}

void SqlServerTest::quotedTextReadsBack()
{
    QFETCH(OptionalText, text);
    // Unlike value(), quotedText() is told how the session treats backslashes, so the two columns
    // must agree. Under NO_BACKSLASH_ESCAPES a doubled backslash would read back as two.
    const struct {
        const char *mode;
        SQL::Backslashes backslashes;
    } sessions[] = {{"", SQL::Backslashes::Escape},
        {"ANSI_QUOTES,PIPES_AS_CONCAT", SQL::Backslashes::Escape},
        {"NO_BACKSLASH_ESCAPES", SQL::Backslashes::Literal},
        {"NO_BACKSLASH_ESCAPES,ANSI_QUOTES", SQL::Backslashes::Literal}};
    for (const auto &session : sessions) {
        run(QByteArray("SET SESSION sql_mode = '") + session.mode + "'");
        QCOMPARE(scalar("SELECT " + SQL::quotedText(*text, session.backslashes).toUtf8()),
            std::optional<QByteArray>(text->toUtf8()));
    }
}

void SqlServerTest::defaultLiteralReadsBack_data()
{
    addSpecialTexts();
    QTest::addRow("expression name") << OptionalText(u"CURRENT_TIMESTAMP"_qs);
}

void SqlServerTest::defaultLiteralReadsBack()
{
    QFETCH(OptionalText, text);
    const QByteArray table
        = SQL::identifier(u"d_"_qs + QString::fromLatin1(QTest::currentDataTag())).toUtf8();
    // Whatever the column's character set, where it holds the text.
    const bool latin1 = QString::fromLatin1(text->toLatin1()) == *text;
    for (const char *charset : {"utf8mb4", "latin1"}) {
        // toLatin1() puts a question mark for what it cannot hold, so é€ fails the comparison
        // above. Such texts are tried in the utf8mb4 column only.
        if (!latin1 && QByteArray(charset) == "latin1")
            continue;
        run("CREATE TABLE " + table + " (id INT PRIMARY KEY, c VARCHAR(100) CHARACTER SET "
            + charset + " DEFAULT " + SQL::defaultLiteral(*text).toUtf8() + ")");
        run("INSERT INTO " + table + " (id) VALUES (1)");
        QCOMPARE(scalar("SELECT c FROM " + table), std::optional<QByteArray>(text->toUtf8()));
        run("DROP TABLE " + table);
    }
}

void SqlServerTest::rowPredicatePinsOneRow()
{
    run("CREATE TABLE keyed (a VARCHAR(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, b INT, "
        "PRIMARY KEY (a, b))");
    // Near-identical texts, so that a misquoted one hits the wrong row or none. The third, a\'b,
    // shares b = 0 with the first: read with backslash escapes it means a'b, which is already
    // deleted by then, and no row would be affected.
    const QStringList texts {u"a'b"_qs, u"a''b"_qs, u"a\\'b"_qs, u"a\\b"_qs, u"a\nb"_qs, u"ab"_qs};
    for (int i = 0; i < texts.size(); ++i) {
        run("INSERT INTO keyed VALUES (" + SQL::value(texts[i]).toUtf8() + ", "
            + QByteArray::number(i % 2) + ")");
    }
    std::vector<Field> fields(2);
    // The fields stand as b, a while the key is passed as a, b, so values must be found by column
    // name and not by position.
    fields[0].name = u"b"_qs;
    fields[1].name = u"a"_qs;
    for (int i = 0; i < texts.size(); ++i) {
        const Row row {QString::number(i % 2), texts[i]};
        const QString predicate = SQL::rowPredicate(fields, row, {u"a"_qs, u"b"_qs});
        run("DELETE FROM keyed WHERE " + predicate.toUtf8());
        // Must be read before scalar() runs, because the next query replaces the count.
        QCOMPARE(mysql_affected_rows(m_handle.get()), my_ulonglong(1));
        QCOMPARE(scalar("SELECT COUNT(*) FROM keyed"),
            std::optional<QByteArray>(QByteArray::number(texts.size() - i - 1)));
    }
    run("DROP TABLE keyed");
}

// The server runs what these comments hold, which is why they lead to review.
void SqlServerTest::executableCommentsRun()
{
    // If the server runs the body, the statement is SELECT 1, 2 with two columns; if it skips it,
    // one column is left.
    QCOMPARE(columnCount("SELECT 1 /*!, 2 */"), 2u);
    QCOMPARE(columnCount("SELECT 1 /*M!, 2 */"), 2u);
    // With a small m it is a plain comment, so requiresReview() has to heed letter case.
    QCOMPARE(columnCount("SELECT 1 /*m!, 2 */"), 1u);
    QCOMPARE(columnCount("SELECT 1 /*, 2 */"), 1u);
    QVERIFY(SQL::requiresReview(u"/*!SELECT 1, */ SELECT 2"_qs));
    QVERIFY(SQL::requiresReview(u"/*M!SELECT 1, */ SELECT 2"_qs));
    QVERIFY(!SQL::requiresReview(u"/*m!SELECT 1, */ SELECT 2"_qs));
}

QTEST_GUILESS_MAIN(SqlServerTest)
#include "tst_sql_server.moc"
