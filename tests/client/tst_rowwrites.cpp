/*
 * Runs row edits, row deletions and account creation of MySQLConnection against a live server and
 * checks what the server then holds. A test reads rows through browse() or its own SELECT, hands
 * that result with row and column indexes to updateCell or deleteRow, then reads again and
 * compares. Refusals are checked through failureOf, whose returned text is matched with the
 * expected message, and session counters show whether a statement was sent at all. The database
 * and connection are shared members rebuilt around every test run, so no test sees rows left by
 * another.
 */
#include "client/MySQLConnection.h"
#include "tests/client/ClientTestSupport.h"

#include <QMap>
#include <QTest>

using namespace Velmorant;
using namespace Velmorant::ClientTest;

// Makes Cell known to the meta-type system, so that a _data slot can declare it as a column and
// QFETCH can read it back.
Q_DECLARE_METATYPE(Velmorant::Cell)

// Keyed cell edits, row deletion and account creation against the disposable server.
class RowWritesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once, and init and cleanup around each test, repeated for every
    // data row of a test that has a _data slot.
    void initTestCase();
    void init();
    void cleanup();

    void editWritesTheCell_data();
    void editWritesTheCell();
    void editToTheShownValueSendsNothing_data();
    void editToTheShownValueSendsNothing();
    void editToACanonicallyEquivalentTextIsWritten_data();
    void editToACanonicallyEquivalentTextIsWritten();
    void staleEditIsRefusedAndKeepsTheOtherWrite();
    void editRefusals_data();
    void editRefusals();
    void compositeKeyPartlyMissingNamesTheMissingColumn();
    void selfJoinKeysOnTheEditedAlias();
    void relabelledKeyIsFoundByItsSourceName();
    void approximateNumberEdits_data();
    void approximateNumberEdits();
    void binaryKeyedEditAndDelete();
    void bitKeyedEditAndDelete_data();
    void bitKeyedEditAndDelete();
    void compositeKeyEdit();
    void specialTextsInEveryCollation_data();
    void specialTextsInEveryCollation();

    void deleteRemovesExactlyTheShownRow();
    void deleteOfAVanishedRowFails();
    void deleteWithoutKeyFails();
    void binaryKeyFoundUnderACanonicallyEquivalentLabel();

    void readOnlyProfileRefusesEveryWrite();

    void stringLiteralNeedsAnOpenConnection();
    void createUserThenLogIn_data();
    void createUserThenLogIn();
    void createUserTwiceFailsOnTheServer();

private:
    // The default order needs a column named id; tables without one must pass their own order,
    // because the tests address rows by position.
    QueryResult browse(const QString &table, const QString &order = u"id"_qs);
    uint64_t statusCounter(const QString &name);

    // Created before m_connection in init() and released after it in cleanup().
    std::unique_ptr<ScratchDatabase> m_db;
    std::unique_ptr<MySQLConnection> m_connection;
    // Accounts belong to the server and not to the scratch database, so dropping the database
    // would leave them behind; cleanup() drops the names listed here.
    QStringList m_users;
};

void RowWritesTest::initTestCase()
{
    // Runs before the first init(), which opens the first connection.
    MySQLConnection::initializeLibrary();
}

void RowWritesTest::init()
{
    m_db = std::make_unique<ScratchDatabase>();
    // Column positions matter to the tests: id 0, name 1, price 2, score 3, the generated twice 4
    // and the binary data 5, which makes 6 the first index past the end.
    m_db->run(u"CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(40) NULL, price FLOAT NULL, "
              "score DOUBLE NULL, twice INT AS (id * 2) VIRTUAL, data VARBINARY(8) NULL)"_qs.arg(
                  m_db->table(u"items"_qs)));
    // Read in id order, row index n holds id n + 1. Row 1 has a NULL name for the NULL
    // comparisons, and 3.14, 0.1 and 1e-7 have no exact binary form.
    m_db->run(u"INSERT INTO %1 (id, name, price, score, data) VALUES "
              "(1, 'one', 3.14, 0.1, X'01'), (2, NULL, 2.5, 1e-7, NULL), (3, 'three', NULL, "
              "NULL, NULL)"_qs.arg(m_db->table(u"items"_qs)));
    m_connection = connectRoot();
}

void RowWritesTest::cleanup()
{
    // Must run while m_connection is still open. The literal is built by the same connection that
    // executes it, whose sql_mode the test may have changed.
    for (const QString &user : std::as_const(m_users)) {
        // A failed drop is swallowed so that the remaining users are still dropped and both
        // members are still released.
        try {
            m_connection->query(u"DROP USER IF EXISTS "_qs + m_connection->stringLiteral(user)
                + u"@'localhost'"_qs);
        } catch (const AppError &) {
        }
    }
    m_users.clear();
    m_connection.reset();
    m_db.reset();
}

QueryResult RowWritesTest::browse(const QString &table, const QString &order)
{
    return m_connection->query(u"SELECT * FROM %1 ORDER BY %2"_qs.arg(m_db->table(table), order));
}

// Reads a counter of m_connection's own session, so work done by other sessions does not move it.
// SHOW STATUS returns name and value, hence column 1; the name is matched in full, so Com_update
// does not pick up Com_update_multi.
uint64_t RowWritesTest::statusCounter(const QString &name)
{
    const QueryResult status = m_connection->query(u"SHOW SESSION STATUS LIKE '%1'"_qs.arg(name));
    return status.rows.at(0).at(1).value_or(QString()).toULongLong();
}

void RowWritesTest::editWritesTheCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<Cell>("value");
    QTest::addRow("text to text") << 0 << Cell(u"uno"_qs);
    // Cell() stands for SQL NULL and is a different value from a Cell that holds text.
    QTest::addRow("text to NULL") << 0 << Cell();
    // In SQL, name = NULL is never true, so an edit that checks the old value with a plain equals
    // sign would miss this row and report it as changed.
    QTest::addRow("shown NULL matches the stored NULL") << 1 << Cell(u"two"_qs);
    QTest::addRow("text to empty text") << 2 << Cell(QString(u""_qs));
    QTest::addRow("apostrophe and backslash") << 2 << Cell(u"it's C:\\x"_qs);
}

void RowWritesTest::editWritesTheCell()
{
    QFETCH(int, row);
    QFETCH(Cell, value);
    const QueryResult shown = browse(u"items"_qs);
    m_connection->updateCell(shown, row, 1, value);
    const QueryResult after = browse(u"items"_qs);
    QCOMPARE(after.rows[size_t(row)][1], value);
    // Every other row must be equal in all its columns, which catches an UPDATE whose condition
    // matches too much.
    for (qsizetype other = 0; other < after.rows.size(); ++other) {
        if (int(other) != row)
            QCOMPARE(after.rows[other], shown.rows[other]);
    }
}

void RowWritesTest::editToTheShownValueSendsNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::addRow("same text") << 0;
    QTest::addRow("NULL to NULL") << 1;
}

void RowWritesTest::editToTheShownValueSendsNothing()
{
    QFETCH(int, row);
    const QueryResult shown = browse(u"items"_qs);
    // Both counters are taken before the edit: one for the UPDATE itself, one for a lookup of the
    // table's columns. Reading them raises neither, as SHOW STATUS has a counter of its own.
    const uint64_t updates = statusCounter(u"Com_update"_qs);
    const uint64_t columnReads = statusCounter(u"Com_show_fields"_qs);
    // Even a result whose table is gone: no statement may be sent.
    m_db->run(u"DROP TABLE %1"_qs.arg(m_db->table(u"items"_qs)));
    // Passes back exactly the cell that is shown, NULL included. With the table dropped, any
    // statement about it would also fail with an error.
    m_connection->updateCell(shown, row, 1, shown.rows[size_t(row)][1]);
    QCOMPARE(statusCounter(u"Com_update"_qs), updates);
    QCOMPARE(statusCounter(u"Com_show_fields"_qs), columnReads);
}

void RowWritesTest::editToACanonicallyEquivalentTextIsWritten_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("hex");
    // The composed é is C3 A9 in UTF-8, while e with a combining accent is 65 CC 81. Both look the
    // same, so only the bytes tell which one was stored.
    QTest::addRow("composed accent to a combining one")
        << u"caf\u00e9"_qs << u"cafe\u0301"_qs << u"63616665CC81"_qs;
    QTest::addRow("combining accent to a composed one")
        << u"cafe\u0301"_qs << u"caf\u00e9"_qs << u"636166C3A9"_qs;
    // U+212B and U+00C5 are canonically equivalent too; the letter is C3 85 in UTF-8.
    QTest::addRow("angstrom sign to the letter") << u"\u212B"_qs << u"\u00C5"_qs << u"C385"_qs;
}

void RowWritesTest::editToACanonicallyEquivalentTextIsWritten()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, hex);
    m_db->run(u"UPDATE %1 SET name = %2 WHERE id = 1"_qs.arg(
        m_db->table(u"items"_qs), m_connection->stringLiteral(stored)));
    const QueryResult shown = browse(u"items"_qs);
    // Another sequence of characters is another value to the server, whatever it looks like.
    m_connection->updateCell(shown, 0, 1, typed);
    // Compares HEX(name) instead of the text, so the check does not depend on how either side
    // treats equivalent characters.
    QCOMPARE(m_connection
                 ->query(u"SELECT HEX(name) FROM %1 WHERE id = 1"_qs.arg(m_db->table(u"items"_qs)))
                 .rows.at(0)
                 .at(0),
        Cell(hex));
}

void RowWritesTest::staleEditIsRefusedAndKeepsTheOtherWrite()
{
    const QueryResult shown = browse(u"items"_qs);
    m_db->run(u"UPDATE %1 SET name = 'theirs' WHERE id = 1"_qs.arg(m_db->table(u"items"_qs)));
    // The result still shows 'one' while the server holds 'theirs'. The key alone would find the
    // row, so the refusal depends on the shown value being checked as well.
    QCOMPARE(failureOf([&] { m_connection->updateCell(shown, 0, 1, u"mine"_qs); }),
        QStringLiteral("The row was changed or deleted by another session. Refresh before "
                       "editing it again."));
    QCOMPARE(browse(u"items"_qs).rows[0][1], Cell(u"theirs"_qs));

    m_db->run(u"DELETE FROM %1 WHERE id = 3"_qs.arg(m_db->table(u"items"_qs)));
    // A vanished row gives the same message as a changed one: in both cases nothing matches the
    // key together with the old value.
    QCOMPARE(failureOf([&] { m_connection->updateCell(shown, 2, 1, u"gone"_qs); }),
        QStringLiteral("The row was changed or deleted by another session. Refresh before "
                       "editing it again."));
}

void RowWritesTest::editRefusals_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("message");
    const QString stale = u"That result row is no longer available."_qs;
    const QString calculated = u"Calculated columns and binary values are read-only."_qs;
    // The table has three rows, so index 3 is the first one past the end.
    QTest::addRow("row past the end") << "SELECT * FROM %1" << 3 << 1 << stale;
    QTest::addRow("negative row") << "SELECT * FROM %1" << -1 << 1 << stale;
    QTest::addRow("column past the end") << "SELECT * FROM %1" << 0 << 6 << stale;
    QTest::addRow("negative column") << "SELECT * FROM %1" << 0 << -1 << stale;
    // The result of CONCAT has no source column that an UPDATE could name.
    QTest::addRow("calculated column")
        << "SELECT id, CONCAT(name, '!') FROM %1" << 0 << 1 << calculated;
    QTest::addRow("binary column") << "SELECT * FROM %1" << 0 << 5 << calculated;
    QTest::addRow("generated column")
        << "SELECT * FROM %1" << 0 << 4 << "Generated columns are read-only.";
    // The test fills %1 with items, which turns this into items_nokey, the table created at the
    // start of the test.
    QTest::addRow("table without a key") << "SELECT * FROM %1_nokey" << 0 << 0
                                         << "This table has no primary key. Add one before "
                                            "editing cells in the grid.";
    // The edited column is a plain one here; what is missing is id, without which the row cannot
    // be identified.
    QTest::addRow("key column not in the result")
        << "SELECT name FROM %1" << 0 << 0
        << "The primary-key column id is missing from this result.";
}

void RowWritesTest::editRefusals()
{
    QFETCH(QString, select);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, message);
    m_db->run(u"CREATE TABLE %1 (a INT, b TEXT)"_qs.arg(m_db->table(u"items_nokey"_qs)));
    m_db->run(u"INSERT INTO %1 VALUES (1, 'x')"_qs.arg(m_db->table(u"items_nokey"_qs)));
    // The SELECT texts name their table without a database, so the scratch database has to be the
    // current one.
    m_connection->use(m_db->name());
    const QueryResult shown = m_connection->query(select.arg(u"items"_qs) + u" ORDER BY 1"_qs);
    const uint64_t updates = statusCounter(u"Com_update"_qs);
    QCOMPARE(failureOf([&] { m_connection->updateCell(shown, row, column, u"new"_qs); }), message);
    // The refusal has to come before any UPDATE is sent; an UPDATE that reached the server and
    // failed there would still raise this counter.
    QCOMPARE(statusCounter(u"Com_update"_qs), updates);
    QCOMPARE(
        m_db->run(u"SELECT COUNT(*) FROM %1 WHERE name = 'new'"_qs.arg(m_db->table(u"items"_qs)))
            .rows[0][0],
        Cell(u"0"_qs));
}

void RowWritesTest::compositeKeyPartlyMissingNamesTheMissingColumn()
{
    m_db->run(u"CREATE TABLE %1 (a INT, b INT, v TEXT, PRIMARY KEY (a, b))"_qs.arg(
        m_db->table(u"pairs"_qs)));
    m_db->run(u"INSERT INTO %1 VALUES (1, 1, 'x'), (1, 2, 'y')"_qs.arg(m_db->table(u"pairs"_qs)));
    // Selects only half of the key. Both rows have a = 1, so a condition on a alone would match
    // (1, 1) and (1, 2) alike; edit and delete must both refuse and name b.
    const QueryResult shown = m_connection->query(
        u"SELECT a, v FROM %1 ORDER BY a, b"_qs.arg(m_db->table(u"pairs"_qs)));
    QCOMPARE(failureOf([&] { m_connection->updateCell(shown, 0, 1, u"z"_qs); }),
        QStringLiteral("The primary-key column b is missing from this result."));
    QCOMPARE(failureOf([&] { m_connection->deleteRow(shown, 0, m_db->name(), u"pairs"_qs); }),
        QStringLiteral("The primary-key column b is missing from this result."));
    QCOMPARE(m_db->run(u"SELECT COUNT(*) FROM %1 WHERE v = 'z'"_qs.arg(m_db->table(u"pairs"_qs)))
                 .rows[0][0],
        Cell(u"0"_qs));
}

void RowWritesTest::compositeKeyEdit()
{
    m_db->run(u"CREATE TABLE %1 (a INT, b INT, v TEXT, PRIMARY KEY (a, b))"_qs.arg(
        m_db->table(u"pairs"_qs)));
    m_db->run(u"INSERT INTO %1 VALUES (1, 1, 'x'), (1, 2, 'y')"_qs.arg(m_db->table(u"pairs"_qs)));
    const QueryResult shown = browse(u"pairs"_qs, u"a, b"_qs);
    // Row 1 is (1, 2). The row (1, 1) shares its first key part and must keep 'x', which shows
    // that both parts are in the condition.
    m_connection->updateCell(shown, 1, 2, u"changed"_qs);
    const QueryResult after = browse(u"pairs"_qs, u"a, b"_qs);
    QCOMPARE(after.rows[0][2], Cell(u"x"_qs));
    QCOMPARE(after.rows[1][2], Cell(u"changed"_qs));
}

void RowWritesTest::selfJoinKeysOnTheEditedAlias()
{
    // updateCell is given no table name, so the table and the right key column have to be found
    // from the result itself. Here id occurs twice, at column 0 for x and at column 2 for y.
    const QueryResult shown = m_connection->query(
        u"SELECT x.id, x.name, y.id, y.name FROM %1 AS x JOIN %1 AS y ON y.id = x.id + 1 "
        "ORDER BY x.id"_qs.arg(m_db->table(u"items"_qs)));
    // The pairs are 1 with 2 and 2 with 3; id 3 has no successor and drops out of the join.
    QCOMPARE(shown.rows.size(), size_t(2));
    // Row 0 pairs x.id 1 with y.id 2: the edit of y.name must land on id 2.
    m_connection->updateCell(shown, 0, 3, u"second"_qs);
    const QueryResult after = browse(u"items"_qs);
    QCOMPARE(after.rows[0][1], Cell(u"one"_qs));
    QCOMPARE(after.rows[1][1], Cell(u"second"_qs));
}

void RowWritesTest::relabelledKeyIsFoundByItsSourceName()
{
    const QueryResult shown = m_connection->query(
        u"SELECT id AS ident, name AS label FROM %1 ORDER BY id"_qs.arg(m_db->table(u"items"_qs)));
    // The result labels the key ident, so a search for id among the labels would find nothing; the
    // source column name has to be used.
    m_connection->updateCell(shown, 2, 1, u"drei"_qs);
    QCOMPARE(browse(u"items"_qs).rows[2][1], Cell(u"drei"_qs));
}

void RowWritesTest::approximateNumberEdits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    // A FLOAT shown as 3.14 is not equal to the literal 3.14 when the server compares them as
    // doubles, so a plain comparison with the shown text would refuse this edit as stale. 2.5 is
    // exact and would match either way.
    QTest::addRow("FLOAT 3.14") << 0 << 2 << "2.75";
    QTest::addRow("FLOAT 2.5") << 1 << 2 << "1";
    QTest::addRow("DOUBLE 0.1") << 0 << 3 << "0.2";
    QTest::addRow("DOUBLE 1e-7") << 1 << 3 << "5";
}

void RowWritesTest::approximateNumberEdits()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, value);
    const QueryResult shown = browse(u"items"_qs);
    m_connection->updateCell(shown, row, column, value);
    QCOMPARE(browse(u"items"_qs).rows[size_t(row)][size_t(column)], Cell(value));
    // The check still guards: a value changed meanwhile is not overwritten.
    const QueryResult again = browse(u"items"_qs);
    // Row index plus one is the id, as in init(). 42 differs from every value written above, so
    // the cell in again is out of date for each data row.
    m_db->run(u"UPDATE %1 SET %2 = 42 WHERE id = %3"_qs.arg(m_db->table(u"items"_qs),
        SQL::identifier(shown.fields[size_t(column)].name), QString::number(row + 1)));
    QCOMPARE(failureOf([&] { m_connection->updateCell(again, row, column, u"7"_qs); }),
        QStringLiteral("The row was changed or deleted by another session. Refresh before "
                       "editing it again."));
}

void RowWritesTest::binaryKeyedEditAndDelete()
{
    m_db->run(u"CREATE TABLE %1 (id BINARY(16) PRIMARY KEY, label TEXT)"_qs.arg(
        m_db->table(u"uuids"_qs)));
    m_db->run(u"INSERT INTO %1 VALUES (X'00112233445566778899aabbccddeeff', 'first'), "
              "(X'ff00000000000000000000000000000a', 'second')"_qs.arg(m_db->table(u"uuids"_qs)));
    const QueryResult shown = browse(u"uuids"_qs);
    // A binary key is shown as 0x with uppercase hex digits. Edit and delete start from that text
    // and must reach the sixteen bytes it stands for, not compare the column with the characters
    // themselves.
    QCOMPARE(shown.rows[0][0], Cell(u"0x00112233445566778899AABBCCDDEEFF"_qs));
    m_connection->updateCell(shown, 0, 1, u"edited"_qs);
    QCOMPARE(browse(u"uuids"_qs).rows[0][1], Cell(u"edited"_qs));

    // Reads the table afresh for the delete; in key order the row starting with FF is at index 1.
    m_connection->deleteRow(browse(u"uuids"_qs), 1, m_db->name(), u"uuids"_qs);
    const QueryResult after = browse(u"uuids"_qs);
    QCOMPARE(after.rows.size(), size_t(1));
    QCOMPARE(after.rows[0][0], Cell(u"0x00112233445566778899AABBCCDDEEFF"_qs));
}

void RowWritesTest::bitKeyedEditAndDelete_data()
{
    QTest::addColumn<QString>("sqlMode");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("secondKey");
    QTest::addColumn<QString>("firstShown");
    // BIT keys are shown as whole bytes in hex, so b'101', which is 5, appears as 0x05. The same
    // keys run under two sql_mode settings.
    QTest::addRow("BIT(8), strict") << "STRICT_ALL_TABLES"
                                    << "BIT(8)"
                                    << "b'101'"
                                    << "b'11111111'"
                                    << "0x05";
    QTest::addRow("BIT(8), no mode") << ""
                                     << "BIT(8)"
                                     << "b'101'"
                                     << "b'11111111'"
                                     << "0x05";
    QTest::addRow("BIT(1) zero, strict") << "STRICT_ALL_TABLES"
                                         << "BIT(1)"
                                         << "b'0'"
                                         << "b'1'"
                                         << "0x00";
    // Both keys are above the largest signed 64-bit number, 0x7FFFFFFFFFFFFFFF, so a key passed
    // through a signed integer would not survive.
    QTest::addRow("BIT(64) past the signed range") << "STRICT_ALL_TABLES"
                                                   << "BIT(64)"
                                                   << "0xFFFFFFFFFFFFFFFF"
                                                   << "0x8000000000000000"
                                                   << "0xFFFFFFFFFFFFFFFF";
}

void RowWritesTest::bitKeyedEditAndDelete()
{
    QFETCH(QString, sqlMode);
    QFETCH(QString, type);
    QFETCH(QString, firstKey);
    QFETCH(QString, secondKey);
    QFETCH(QString, firstShown);
    const QString table = m_db->table(u"bits"_qs);
    m_db->run(u"CREATE TABLE %1 (k %2 PRIMARY KEY, label TEXT)"_qs.arg(table, type));
    m_db->run(
        u"INSERT INTO %1 VALUES (%2, 'first'), (%3, 'second')"_qs.arg(table, firstKey, secondKey));
    // Set only after the table is filled, so the mode applies to the reads, the edit and the
    // delete under test.
    m_connection->query(u"SET SESSION sql_mode = '%1'"_qs.arg(sqlMode));

    // Ordered by label because key order varies between the data rows: with BIT(64) the first key
    // is the larger one. 'first' and later 'edited' both sort before 'second', so the indexes 0
    // and 1 hold throughout.
    const QueryResult shown = browse(u"bits"_qs, u"label"_qs);
    QCOMPARE(shown.rows[0][0], Cell(firstShown));
    // The text failureOf gives for a call that does not throw. Comparing with it puts the actual
    // error message into the test output when an edit or delete fails.
    const QString none = failureOf([] {});
    QCOMPARE(failureOf([&] { m_connection->updateCell(shown, 0, 1, u"edited"_qs); }), none);

    const QueryResult edited = browse(u"bits"_qs, u"label"_qs);
    QCOMPARE(edited.rows[1][1], Cell(u"second"_qs));
    QCOMPARE(
        failureOf([&] { m_connection->deleteRow(edited, 1, m_db->name(), u"bits"_qs); }), none);
    const QueryResult after = browse(u"bits"_qs, u"label"_qs);
    QCOMPARE(after.rows.size(), size_t(1));
    QCOMPARE(after.rows[0], (Row {firstShown, u"edited"_qs}));
}

void RowWritesTest::specialTextsInEveryCollation_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("collation");
    QTest::addColumn<bool>("caseSensitive");
    // The last column says whether the collation tells O'Brien from o'brien; where it does not,
    // inserting both would break the primary key.
    QTest::addRow("utf8mb4_general_ci") << "utf8mb4"
                                        << "utf8mb4_general_ci" << false;
    QTest::addRow("utf8mb4_unicode_ci") << "utf8mb4"
                                        << "utf8mb4_unicode_ci" << false;
    QTest::addRow("utf8mb4_unicode_520_ci") << "utf8mb4"
                                            << "utf8mb4_unicode_520_ci" << false;
    QTest::addRow("utf8mb4_german2_ci") << "utf8mb4"
                                        << "utf8mb4_german2_ci" << false;
    QTest::addRow("utf8mb4_bin") << "utf8mb4"
                                 << "utf8mb4_bin" << true;
    QTest::addRow("utf8mb4_uca1400_as_cs") << "utf8mb4"
                                           << "utf8mb4_uca1400_as_cs" << true;
    QTest::addRow("latin1_swedish_ci") << "latin1"
                                       << "latin1_swedish_ci" << false;
    QTest::addRow("latin1_general_cs") << "latin1"
                                       << "latin1_general_cs" << true;
    QTest::addRow("latin1_bin") << "latin1"
                                << "latin1_bin" << true;
}

// Keys and values holding a quote, a backslash, NUL or a line break are edited and deleted in
// a column of any collation, and land on the server as exactly those characters.
void RowWritesTest::specialTextsInEveryCollation()
{
    QFETCH(QString, charset);
    QFETCH(QString, collation);
    QFETCH(bool, caseSensitive);
    const QString table = m_db->table(u"collated"_qs);
    m_db->run(u"CREATE TABLE %1 (k VARCHAR(40) CHARACTER SET %2 COLLATE %3 PRIMARY KEY, "
              "v VARCHAR(40) CHARACTER SET %2 COLLATE %3 NULL)"_qs.arg(table, charset, collation));
    // Gives the expected bytes in the column's character set as uppercase hex, the form HEX()
    // returns. For é that is E9 in latin1 and C3A9 in utf8mb4.
    const auto bytes = [&](const QString &text) {
        return (charset == u"latin1" ? text.toLatin1() : text.toUtf8()).toHex().toUpper();
    };
    // The explicit length of 3 keeps the character after the NUL; the key ending in a backslash
    // checks that the closing quote of a literal is not swallowed.
    QStringList keys = {u"O'Brien"_qs, u"C:\\dir\\"_qs, QStringView(u"a\0b", 3).toString(),
        u"line\nbreak"_qs, u"cr\r\nlf"_qs};
    // Told apart from O'Brien only where letter case counts.
    if (caseSensitive)
        keys.append(u"o'brien"_qs);
    // Inserts each key as a hex literal with a character set introducer, so the setup does not
    // rely on the quoting that the edits exercise.
    for (const QString &key : std::as_const(keys)) {
        m_db->run(u"INSERT INTO %1 VALUES (_%2 X'%3', 'before')"_qs.arg(
            table, charset, QString::fromLatin1(bytes(key))));
    }

    const auto storedValues = [&] {
        QMap<QString, QString> values;
        // The range binds to a member of the temporary result, which keeps the whole result alive
        // for the loop.
        for (const Row &row :
            m_connection->query(u"SELECT HEX(k), HEX(v) FROM %1"_qs.arg(table)).rows)
            values.insert(*row[0], row[1].value_or(u"NULL"_qs));
        return values;
    };
    QMap<QString, QString> expected = storedValues();
    // Each key must have its own entry before the edits begin.
    QCOMPARE(expected.size(), keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The index makes each value unique, so a value landing on the wrong row shows up. For i =
        // 0 the utf8mb4 bytes are 69742773205C20300AC3A900, with the NUL last.
        const QString value = u"it's \\ %1\n\u00e9"_qs.arg(i) + QChar(u'\0');
        const QueryResult shown = browse(u"collated"_qs, u"k"_qs);
        // The order of the keys depends on the collation, so the row is looked up by its exact
        // text. If none matches, row ends at the size and the check below stops the test before
        // the index is used.
        qsizetype row = 0;
        while (row < qsizetype(shown.rows.size()) && shown.rows[size_t(row)][0] != keys[i])
            ++row;
        QVERIFY2(row < qsizetype(shown.rows.size()), qPrintable(keys[i]));
        m_connection->updateCell(shown, row, 1, value);
        expected[QString::fromLatin1(bytes(keys[i]))] = QString::fromLatin1(bytes(value));
        // Compares the whole table after each edit, so a change to any other row fails at the key
        // that caused it.
        QCOMPARE(storedValues(), expected);
    }
    for (const QString &key : std::as_const(keys)) {
        const QueryResult shown = browse(u"collated"_qs, u"k"_qs);
        qsizetype row = 0;
        while (row < qsizetype(shown.rows.size()) && shown.rows[size_t(row)][0] != key)
            ++row;
        QVERIFY2(row < qsizetype(shown.rows.size()), qPrintable(key));
        // Where case counts, deleting O'Brien must leave o'brien in place until its own turn.
        m_connection->deleteRow(shown, row, m_db->name(), u"collated"_qs);
        expected.remove(QString::fromLatin1(bytes(key)));
        QCOMPARE(storedValues(), expected);
    }
}

void RowWritesTest::deleteRemovesExactlyTheShownRow()
{
    const QueryResult shown = browse(u"items"_qs);
    m_connection->deleteRow(shown, 1, m_db->name(), u"items"_qs);
    const QueryResult after = browse(u"items"_qs);
    QCOMPARE(after.rows.size(), size_t(2));
    QCOMPARE(after.rows[0], shown.rows[0]);
    // The row with id 3 moves up from index 2 to index 1 once id 2 is gone.
    QCOMPARE(after.rows[1], shown.rows[2]);
}

void RowWritesTest::deleteOfAVanishedRowFails()
{
    const QueryResult shown = browse(u"items"_qs);
    m_db->run(u"DELETE FROM %1 WHERE id = 2"_qs.arg(m_db->table(u"items"_qs)));
    // The server treats a DELETE that matches nothing as a success, so the error has to come from
    // noticing that no row was removed.
    QCOMPARE(failureOf([&] { m_connection->deleteRow(shown, 1, m_db->name(), u"items"_qs); }),
        QStringLiteral("The row no longer exists. Refresh the table."));
    QCOMPARE(browse(u"items"_qs).rows.size(), size_t(2));
}

void RowWritesTest::deleteWithoutKeyFails()
{
    m_db->run(u"CREATE TABLE %1 (a INT)"_qs.arg(m_db->table(u"nokey"_qs)));
    // Two identical rows: no condition on the values could single out one of them, and both must
    // remain after the refusal.
    m_db->run(u"INSERT INTO %1 VALUES (1), (1)"_qs.arg(m_db->table(u"nokey"_qs)));
    const QueryResult shown = browse(u"nokey"_qs, u"a"_qs);
    QCOMPARE(failureOf([&] { m_connection->deleteRow(shown, 0, m_db->name(), u"nokey"_qs); }),
        QStringLiteral("This table has no primary key. Use SQL to edit it without risking "
                       "an ambiguous row match."));
    QCOMPARE(browse(u"nokey"_qs, u"a"_qs).rows.size(), size_t(2));
}

void RowWritesTest::binaryKeyFoundUnderACanonicallyEquivalentLabel()
{
    m_db->run(u"CREATE TABLE %1 (`cl\u00e9` BINARY(2) PRIMARY KEY, v INT)"_qs.arg(
        m_db->table(u"keys"_qs)));
    m_db->run(u"INSERT INTO %1 VALUES (X'0102', 1), (X'0304', 2)"_qs.arg(m_db->table(u"keys"_qs)));
    QueryResult shown = browse(u"keys"_qs, u"v"_qs);
    // A label that differs from the key's name only in its Unicode form still names the key,
    // and the binary value in it must still be compared as bytes.
    shown.fields[0].name = u"cle\u0301"_qs;
    // Row 0 holds X'0102', so only 0x0304 may remain.
    m_connection->deleteRow(shown, 0, m_db->name(), u"keys"_qs);
    const QueryResult after = browse(u"keys"_qs, u"v"_qs);
    QCOMPARE(after.rows.size(), size_t(1));
    QCOMPARE(after.rows[0][0], Cell(u"0x0304"_qs));
}

void RowWritesTest::readOnlyProfileRefusesEveryWrite()
{
    const QueryResult shown = browse(u"items"_qs);
    ConnectionProfile profile = rootProfile();
    profile.readOnly = true;
    const QString refusal = u"This connection is read-only."_qs;

    // Refused before anything else, even on a connection that was never opened.
    MySQLConnection closed(profile);
    QCOMPARE(failureOf([&] { closed.updateCell(shown, 0, 1, u"x"_qs); }), refusal);
    // Index 99 would otherwise give the message about an unavailable result row, so this shows
    // that the read-only check comes before the range check.
    QCOMPARE(failureOf([&] { closed.updateCell(shown, 99, 99, u"x"_qs); }), refusal);
    QCOMPARE(failureOf([&] { closed.deleteRow(shown, 0, m_db->name(), u"items"_qs); }), refusal);
    QCOMPARE(failureOf([&] { closed.createUser(u"u"_qs, u"localhost"_qs, u"p"_qs); }), refusal);

    auto open = connectRoot(profile);
    QCOMPARE(failureOf([&] { open->updateCell(shown, 0, 1, u"x"_qs); }), refusal);
    QCOMPARE(failureOf([&] { open->deleteRow(shown, 0, m_db->name(), u"items"_qs); }), refusal);
    QCOMPARE(failureOf([&] { open->createUser(u"u"_qs, u"localhost"_qs, u"p"_qs); }), refusal);
    // Counters of a new session start at zero, so zero here means that none of the three calls
    // sent its statement or looked up the table's columns.
    const QueryResult counters = open->query(u"SHOW SESSION STATUS WHERE Variable_name IN "
                                             "('Com_show_fields', 'Com_update', 'Com_delete', "
                                             "'Com_create_user')"_qs);
    for (const Row &row : counters.rows)
        QVERIFY2(row[1] == Cell(u"0"_qs), qPrintable(row[0].value_or(QString())));
    QCOMPARE(browse(u"items"_qs).rows, shown.rows);
}

void RowWritesTest::stringLiteralNeedsAnOpenConnection()
{
    MySQLConnection closed(rootProfile());
    QCOMPARE(failureOf([&] { closed.stringLiteral(u"x"_qs); }),
        QStringLiteral("The connection is closed."));
    QCOMPARE(failureOf([&] { closed.createUser(u"u"_qs, u"localhost"_qs, u"p"_qs); }),
        QStringLiteral("The connection is closed."));
    // The expected text includes the surrounding quotes: the apostrophe and the backslash each
    // gain a backslash, while the character outside the basic plane passes through unchanged.
    QCOMPARE(m_connection->stringLiteral(u"it's \\ \U0001F600"_qs),
        QStringLiteral("'it\\'s \\\\ \U0001F600'"));
}

void RowWritesTest::createUserThenLogIn_data()
{
    QTest::addColumn<QString>("sqlMode");
    QTest::addColumn<QString>("password");
    QTest::addRow("backslash escapes on") << ""
                                          << "it's a \\ secret";
    // In this mode a backslash is an ordinary character, so an apostrophe has to be doubled;
    // putting a backslash before it would end the literal there.
    QTest::addRow("NO_BACKSLASH_ESCAPES") << "NO_BACKSLASH_ESCAPES"
                                          << "it's a \\ secret";
    // If this apostrophe were escaped with a backslash in this mode, the literal would close early
    // and the rest of the password would be read as SQL.
    QTest::addRow("backslash before apostrophe under NO_BACKSLASH_ESCAPES")
        << "NO_BACKSLASH_ESCAPES"
        << "end\\' OR 1 -- ";
    QTest::addRow("emoji") << "" << QString(u"p\U0001F511wd"_qs);
}

void RowWritesTest::createUserThenLogIn()
{
    QFETCH(QString, sqlMode);
    QFETCH(QString, password);
    m_connection->query(u"SET SESSION sql_mode = '%1'"_qs.arg(sqlMode));
    // The name itself holds an apostrophe and a backslash, so it needs quoting as much as the
    // password does. MySQL allows at most 32 characters in a user name.
    const QString user = uniqueName(u"vt'u\\"_qs).left(32);
    // Listed before the account is created, so that cleanup() drops it even if a later check ends
    // the test; IF EXISTS covers the case where creation failed.
    m_users.append(user);
    m_connection->createUser(user, u"localhost"_qs, password);

    const QueryResult account = m_connection->query(
        u"SELECT User, Host FROM mysql.user WHERE User = "_qs + SQL::value(user));
    QCOMPARE(account.rows.size(), size_t(1));
    QCOMPARE(account.rows[0][1], Cell(u"localhost"_qs));

    ConnectionProfile profile = rootProfile();
    profile.user = user;
    MySQLConnection login(profile);
    // Logging in with the original text proves that the password reached the server character for
    // character, which the account row alone cannot show.
    login.connect(password);
    QCOMPARE(login.query(u"SELECT CURRENT_USER()"_qs).rows[0][0], Cell(user + u"@localhost"_qs));
    // One added character must lead to error 1045, access denied, so the login above did not
    // succeed regardless of the password.
    MySQLConnection wrong(profile);
    QVERIFY(failureOf([&] { wrong.connect(password + u"x"_qs); }).startsWith(u"MySQL 1045: "));
}

void RowWritesTest::createUserTwiceFailsOnTheServer()
{
    const QString user = uniqueName(u"vt_twice"_qs);
    m_users.append(user);
    m_connection->createUser(user, u"localhost"_qs, u"pw"_qs);
    const QString failure
        = failureOf([&] { m_connection->createUser(user, u"localhost"_qs, u"pw"_qs); });
    // 1396 is the server's error for a failed account operation. Its number must reach the caller,
    // so the second creation is neither ignored nor turned into a change of the existing account.
    QVERIFY2(failure.startsWith(u"MySQL 1396: "), qPrintable(failure));
}

// Runs the tests with a core application and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(RowWritesTest)
#include "tst_rowwrites.moc"
