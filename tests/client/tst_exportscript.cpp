/*
 * Runs database exports against a live server and checks both the script text and what a replay of
 * it rebuilds. A typical case fills a ScratchDatabase, calls backup() on a root connection to
 * write a file in a temporary folder, then reads that file back. The round-trip tests take a
 * snapshot, drop the database, run the script in a session with different settings and compare a
 * second snapshot with the first. The failure tests capture the error text through failureOf() and
 * check what is left of the file, the transaction or the session's time zone. Each test builds its
 * own database and folder, so the tests share only the client library set up at the start.
 */
#include "client/ExportScript.h"
#include "client/MySQLConnection.h"
#include "core/SQLScript.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/harness/FullDisk.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Velmorant;
using namespace Velmorant::ClientTest;

// The SQL export script: its exact lines, replays that restore every value, and failures that
// never pass for success.
class ExportScriptTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot once before the test functions, which then run in the order they are
    // declared here.
    void initTestCase();

    void scriptHasExactlyTheExpectedLines();
    void emptyDatabaseGivesHeaderAndFooter();
    void replayRestoresEveryValue();
    // Qt Test pairs a slot with the one of the same name plus _data and runs the test once for
    // each row added there, so the two names must change together.
    void commandLineReplayUnderStrictModes_data();
    void commandLineReplayUnderStrictModes();
    void commentLinesNeverCarryALineBreak_data();
    void commentLinesNeverCarryALineBreak();
    void everyObjectPastTenThousandIsExported();
    void listingFailureCreatesNoFile();
    void uncreatableFileFails();
    void takenNameIsNeverWrittenThrough_data();
    void takenNameIsNeverWrittenThrough();
    void fullDiskFailsAndRollsBack();
    void exportKilledMidwayFails();

private:
    static QString readFile(const QString &path);
    static void replay(MySQLConnection &connection, const QString &script);
    // The definition and the HEX of every value of every table and view, in a fixed row order.
    static std::vector<std::vector<Row>> snapshot(
        MySQLConnection &connection, const QString &database);
};

// The library is set up here, on the main thread, before a connection exists and before
// exportKilledMidwayFails() starts a second thread that connects too.
void ExportScriptTest::initTestCase()
{
    MySQLConnection::initializeLibrary();
}

// A file that cannot be opened gives a null string, the same as no text at all. A check that text
// is present then fails as it should, but a check that text is absent passes, so such checks need
// other proof that the file was written.
QString ExportScriptTest::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Sends the script statement by statement over an existing connection, so the settings the caller
// gave that session are in force when the script starts and can be inspected after it ends.
void ExportScriptTest::replay(MySQLConnection &connection, const QString &script)
{
    for (const QString &statement : SQL::statements(script))
        connection.query(statement);
}

// Gives one inner list per table or view, in the server's listing order. HEX over the raw bytes
// keeps binary data and odd characters comparable as plain text, and a NULL stays NULL while an
// empty string becomes empty text, so the two never compare equal. The text of a TIMESTAMP depends
// on the session's time zone, so two snapshots are comparable only when both connections use the
// same zone.
std::vector<std::vector<Row>> ExportScriptTest::snapshot(
    MySQLConnection &connection, const QString &database)
{
    std::vector<std::vector<Row>> tables;
    const QueryResult listing
        = connection.query(u"SHOW FULL TABLES FROM "_qs + SQL::identifier(database));
    for (const Row &object : listing.rows) {
        QStringList hexes;
        QStringList order;
        for (const ColumnInfo &column : connection.columns(database, *object[0])) {
            // A FLOAT's text has six digits and hides a changed value; as a DOUBLE it is exact.
            const QString value = column.type.startsWith(u"float")
                ? u"CAST(%1 AS DOUBLE)"_qs.arg(SQL::identifier(column.name))
                : SQL::identifier(column.name);
            hexes.append(u"HEX(CAST(%1 AS BINARY))"_qs.arg(value));
            // The size is read before the append, so three columns give ORDER BY 1, 2, 3. Sorting
            // by every selected column fixes the row order even for a table without a key; rows
            // that still tie are identical.
            order.append(QString::number(order.size() + 1));
        }
        QueryResult rows = connection.query(u"SELECT %1 FROM %2 ORDER BY %3"_qs.arg(
            hexes.join(u", "_qs), SQL::qualified(database, *object[0]), order.join(u", "_qs)));
        // SHOW CREATE TABLE accepts a view's name as well and has the definition in its second
        // column, so tables and views go through the same code.
        const Cell definition
            = connection.query(u"SHOW CREATE TABLE "_qs + SQL::qualified(database, *object[0]))
                  .rows[0][1];
        // The first row is a header holding name, kind and definition, and the data rows follow
        // it. Comparing two of these lists therefore checks the schema together with the values.
        std::vector<Row> table {Row {object[0], object[1], definition}};
        table.insert(table.end(), rows.rows.begin(), rows.rows.end());
        tables.push_back(std::move(table));
    }
    return tables;
}

// Compares the whole script line by line, so a change to the wording, the order or the blank lines
// of the export has to be made here too. CREATE statements are fetched from the server instead of
// being spelled out, since their text is the server's own.
void ExportScriptTest::scriptHasExactlyTheExpectedLines()
{
    ScratchDatabase db(u"vt`export"_qs);
    db.run(u"CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(10) NULL, b VARBINARY(4) NULL, "
           "twice INT AS (id * 2) VIRTUAL)"_qs.arg(db.table(u"t"_qs)));
    // The three rows cover the three ways a value is written: as hexadecimal, as '' for an empty
    // string, and as NULL. The column twice is generated, so it must be missing from the INSERT
    // column list.
    db.run(u"INSERT INTO %1 (id, name, b) VALUES (7, 'abc', X'00ff'), (8, '', ''), "
           "(9, NULL, NULL)"_qs.arg(db.table(u"t"_qs)));
    db.run(u"CREATE TABLE %1 (id INT)"_qs.arg(db.table(u"e`mpty"_qs)));
    // Every column generated: no rows are read, and the block ends with its CREATE statement.
    db.run(u"CREATE TABLE %1 (one INT AS (1) VIRTUAL)"_qs.arg(db.table(u"g"_qs)));
    // This stores one real row, so the absence of an INSERT for g in the script comes from its
    // columns and not from an empty table.
    db.run(u"INSERT INTO %1 VALUES ()"_qs.arg(db.table(u"g"_qs)));
    db.run(u"CREATE VIEW %1 AS SELECT id FROM %2"_qs.arg(db.table(u"v"_qs), db.table(u"t"_qs)));
    db.run(u"CREATE VIEW %1 AS SELECT CONVERT(name USING latin1) COLLATE latin1_bin AS `na``me`, "
           "b, id FROM %2"_qs.arg(db.table(u"v`2"_qs), db.table(u"t"_qs)));
    // A view whose table is gone still has its definition, but no columns to stand in with.
    db.run(u"CREATE TABLE %1 (id INT)"_qs.arg(db.table(u"gone"_qs)));
    db.run(u"CREATE VIEW %1 AS SELECT id FROM %2"_qs.arg(
        db.table(u"broken"_qs), db.table(u"gone"_qs)));
    db.run(u"DROP TABLE %1"_qs.arg(db.table(u"gone"_qs)));

    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.sql"_qs);
    auto connection = connectRoot();
    QStringList progress;
    // One second of slack on either side of the export keeps the time check below from failing at
    // the edge of a second.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    connection->backup(db.name(), path, [&](const QString &name) { progress.append(name); });
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    const QString quoted = SQL::identifier(db.name());
    // The name holds one backtick, which quoting doubles: two inside and two around it make four.
    // This confirms that the awkward name really reaches the script.
    QCOMPARE(quoted.count(u'`'), 4);
    QStringList expected = {
        u"-- Tables and views only. Routines, triggers, events, and user accounts are not "
        "included."_qs,
        u"SET NAMES utf8mb4;"_qs,
        u"SET FOREIGN_KEY_CHECKS=0;"_qs,
        u"SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00';"_qs,
        u"SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO';"_qs,
        u"CREATE DATABASE IF NOT EXISTS "_qs + quoted + u';',
        u"USE "_qs + quoted + u';',
        QString(),
    };
    QStringList tables;
    QStringList views;
    // The server's listing order is kept within each group, while the script puts the group of
    // tables ahead of the group of views.
    for (const Row &row : db.run(u"SHOW FULL TABLES FROM "_qs + quoted).rows)
        (*row[1] == u"VIEW" ? views : tables).append(*row[0]);
    QCOMPARE(views, (QStringList {u"broken"_qs, u"v"_qs, u"v`2"_qs}));
    for (const QString &table : tables) {
        expected.append(u"-- Table "_qs + SQL::identifier(table));
        // A CREATE TABLE statement spans several lines, and the expected list holds one entry per
        // line, so it is split the same way as the script.
        expected.append(
            (*db.run(u"SHOW CREATE TABLE "_qs + db.table(table)).rows[0][1] + u';').split(u'\n'));
        if (table == u"t") {
            // Numbers and text are both written as the hexadecimal of their UTF-8 text: 7 is the
            // character with code 37, and abc is 616263. The binary column is written as a bare
            // X'00ff' with no character set conversion.
            const QString head = u"INSERT INTO `t` (`id`, `name`, `b`) VALUES ("_qs;
            expected.append(head
                + u"CONVERT(X'37' USING utf8mb4), CONVERT(X'616263' USING "
                  "utf8mb4), X'00ff');"_qs);
            expected.append(head + u"CONVERT(X'38' USING utf8mb4), '', '');"_qs);
            expected.append(head + u"CONVERT(X'39' USING utf8mb4), NULL, NULL);"_qs);
        }
        // The table with no rows still ends with a blank line; g is the one table here without it.
        if (table != u"g")
            expected.append(QString());
    }
    expected.append(u"-- Stand-ins, each replaced by its view below"_qs);
    // One column of each type the views' columns have; short strings as TEXT and BLOB.
    expected.append(u"CREATE TABLE `velmorant_stand_in` (`t1` int(11), `t2` TEXT CHARACTER SET "
                    "latin1 COLLATE latin1_bin, `t3` BLOB);"_qs);
    expected.append(u"CREATE VIEW `v` AS SELECT `t1` AS `id` FROM `velmorant_stand_in`;"_qs);
    expected.append(u"CREATE VIEW `v``2` AS SELECT `t2` AS `na``me`, `t3` AS `b`, `t1` AS `id` "
                    "FROM `velmorant_stand_in`;"_qs);
    expected.append(QString());
    for (const QString &view : views) {
        if (view == u"broken")
            continue;
        expected.append(u"DROP VIEW "_qs + SQL::identifier(view) + u';');
        expected.append(*db.run(u"SHOW CREATE VIEW "_qs + db.table(view)).rows[0][1] + u';');
        expected.append(QString());
    }
    expected.append(u"DROP TABLE `velmorant_stand_in`;"_qs);
    expected.append(QString());
    // The view that no longer resolves comes last: its failure on replay stops nothing else.
    expected.append(*db.run(u"SHOW CREATE VIEW "_qs + db.table(u"broken"_qs)).rows[0][1] + u';');
    expected.append(QString());
    expected.append(u"SET TIME_ZONE=@OLD_TIME_ZONE, SQL_MODE=@OLD_SQL_MODE;"_qs);
    expected.append(u"SET FOREIGN_KEY_CHECKS=1;"_qs);
    expected.append(u"-- Export complete."_qs);
    expected.append(QString()); // the final line feed

    const QString script = readFile(path);
    QVERIFY(!script.contains(u'\r'));
    QStringList lines = script.split(u'\n');
    QVERIFY(!lines.isEmpty());
    // The first line carries the time of the export and cannot be matched literally, so it is
    // taken off and checked by pattern; the remaining lines are compared exactly.
    const QString first = lines.takeFirst();
    const QRegularExpression stamp(
        u"^-- Velmorant export · (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)$"_qs);
    const QRegularExpressionMatch match = stamp.match(first);
    QVERIFY2(match.hasMatch(), qPrintable(first));
    const QDateTime written = QDateTime::fromString(match.captured(1), Qt::ISODate);
    // The stamp has whole seconds, so the lower bound loses its milliseconds first. If before is
    // 12:00:04.700, the bound becomes 12:00:04.000, and a stamp of 12:00:04 is still accepted.
    QVERIFY(written >= before.addMSecs(-before.time().msec()) && written <= after);
    QCOMPARE(lines, expected);
    // The callback reports names in script order, tables first, and includes the view that no
    // longer resolves.
    QCOMPARE(progress, tables + views);

    // The writer's own statements left the connection as it was: nothing open, zone kept.
    QCOMPARE(connection->query(u"SELECT @@in_transaction, @@session.time_zone"_qs).rows[0],
        (Row {u"0"_qs, u"SYSTEM"_qs}));
}

void ExportScriptTest::emptyDatabaseGivesHeaderAndFooter()
{
    ScratchDatabase db;
    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.sql"_qs);
    auto connection = connectRoot();
    QStringList progress;
    connection->backup(db.name(), path, [&](const QString &name) { progress.append(name); });
    QStringList lines = readFile(path).split(u'\n');
    // The header is nine lines: the stamp, the note, four SET lines, CREATE DATABASE, USE and a
    // blank. Three footer lines follow, and splitting after the last line feed adds one empty
    // entry. An unreadable file would give a single entry and stop the test here, before the list
    // is indexed.
    QCOMPARE(lines.size(), 9 + 3 + 1);
    QVERIFY(lines[0].startsWith(u"-- Velmorant export · "));
    QCOMPARE(lines[8], QString());
    QCOMPARE(lines.mid(9),
        (QStringList {u"SET TIME_ZONE=@OLD_TIME_ZONE, SQL_MODE=@OLD_SQL_MODE;"_qs,
            u"SET FOREIGN_KEY_CHECKS=1;"_qs, u"-- Export complete."_qs, QString()}));
    QVERIFY(progress.isEmpty());
}

// Round trip of many column types through a script that is written, and later replayed, in
// sessions with unusual settings.
void ExportScriptTest::replayRestoresEveryValue()
{
    ScratchDatabase db(u"vt`replay"_qs);
    const QString values = db.table(u"values"_qs);
    db.run(
        u"CREATE TABLE %1 (id INT AUTO_INCREMENT PRIMARY KEY, txt TEXT NULL, bin BLOB NULL, "
        "vb VARBINARY(10) NULL, bt BIT(4) NULL, num DECIMAL(10,3) NULL, f FLOAT NULL, "
        "d DOUBLE NULL, day DATE NULL, moment DATETIME(3) NULL, ts TIMESTAMP NULL DEFAULT "
        "NULL, js JSON NULL, en ENUM('a','b') NULL, st SET('x','y') NULL, geo GEOMETRY NULL, "
        "gen INT AS (id + 1) VIRTUAL, gs VARCHAR(80) AS (CONCAT(txt, '!')) STORED)"_qs.arg(values));
    auto writer = connectRoot();
    // Without this mode, inserting 0 into an AUTO_INCREMENT column makes the server assign the
    // next number, and the row with id 0 would not exist.
    writer->query(u"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_AUTO_VALUE_ON_ZERO')"_qs);
    // A TIMESTAMP literal is read in the session's zone, so the value below is stored as a known
    // moment, checked as a Unix time at the end.
    writer->query(u"SET SESSION time_zone = '-07:00'"_qs);
    writer->query(
        u"INSERT INTO %1 (id, txt, bin, vb, bt, num, f, d, day, moment, ts, js, en, st, "
        "geo) VALUES "
        "(0, 'zero row', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL), "
        "(1, %2, X'00ff0a27', X'5c00', b'1010', -12.345, 3.14, 0.30000000000000004, "
        "'2024-02-29', '2024-03-31 02:30:00.125', '2024-03-31 02:30:00', "
        "'{\"k\": [1, \"\\\\u00e9\"]}', 'b', 'x,y', ST_GeomFromText('POINT(1 2)')), "
        "(2, '', '', '', b'0', 0, 0, 0, '1000-01-01', '9999-12-31 23:59:59.999', "
        "'2030-01-19 03:14:07', '[]', 'a', '', NULL), "
        "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL)"_qs.arg(values,
            SQL::value(QString(u"it's \\ \U0001F600 \u00e9"_qs + QChar(0) + u"\r\n;-- x"_qs))));
    // FLOAT values whose six-digit text is another FLOAT.
    writer->query(u"INSERT INTO %1 (id, f, d) VALUES (4, 16777216, 16777216), "
                  "(5, 1234.5677490234375, 1234.5677490234375)"_qs.arg(values));
    db.run(u"CREATE TABLE %1 (`we``ird` VARCHAR(5) PRIMARY KEY)"_qs.arg(db.table(u"t`ick"_qs)));
    db.run(u"INSERT INTO %1 VALUES ('a'), ('b')"_qs.arg(db.table(u"t`ick"_qs)));
    db.run(u"CREATE TABLE %1 (id INT)"_qs.arg(db.table(u"empty"_qs)));
    db.run(u"CREATE VIEW %1 AS SELECT id, txt, ts FROM %2 WHERE id > 0"_qs.arg(
        db.table(u"view"_qs), values));

    // The snapshots use connections that keep the default settings. The writer and the replayer
    // have zones of their own, which would change the text of the TIMESTAMP column and make equal
    // data look different.
    auto reader = connectRoot();
    const auto original = snapshot(*reader, db.name());
    QCOMPARE(original.size(), size_t(4));

    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.sql"_qs);
    // The exporting session has a time zone of its own; the export reads in UTC regardless and
    // gives the session its zone back.
    // Nor do its SQL mode's quotes reach the script: ANSI_QUOTES would make the server write
    // the CREATE statements with double quotes, which a replay in another session cannot read.
    writer->query(u"SET SESSION time_zone = '+03:00'"_qs);
    writer->query(u"SET SESSION sql_mode = 'ANSI_QUOTES,NO_AUTO_VALUE_ON_ZERO'"_qs);
    writer->backup(db.name(), path);
    QCOMPARE(writer->query(u"SELECT @@session.time_zone, @@session.sql_mode"_qs).rows[0],
        (Row {u"+03:00"_qs, u"ANSI_QUOTES,NO_AUTO_VALUE_ON_ZERO"_qs}));
    const QString script = readFile(path);
    QVERIFY(script.endsWith(u"\n-- Export complete.\n"));
    // The statements the export runs for itself, to list objects and hold a transaction, must not
    // end up in its output. The last check looks for the generated column followed by a comma,
    // which is how it would appear in an INSERT column list; in CREATE TABLE its type follows the
    // name instead.
    QVERIFY(!script.contains(u"SHOW "));
    QVERIFY(!script.contains(u"START TRANSACTION"));
    QVERIFY(!script.contains(u"`gen`, "));

    // With the database gone, the script has to create and select it through its own header lines.
    db.run(u"DROP DATABASE "_qs + SQL::identifier(db.name()));
    auto replayer = connectRoot();
    // The script has to switch to UTC by itself: read at +05:00, its UTC timestamps would land
    // five hours early. Strict mode likewise has to be replaced for the replay and then put back.
    replayer->query(u"SET SESSION time_zone = '+05:00'"_qs);
    replayer->query(u"SET SESSION sql_mode = 'STRICT_TRANS_TABLES'"_qs);
    replay(*replayer, script);
    // The script's footer hands the replaying session its settings back.
    QCOMPARE(replayer->query(u"SELECT @@session.time_zone, @@session.sql_mode"_qs).rows[0],
        (Row {u"+05:00"_qs, u"STRICT_TRANS_TABLES"_qs}));

    auto freshReader = connectRoot();
    const auto restored = snapshot(*freshReader, db.name());
    QCOMPARE(restored.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i)
        QCOMPARE(restored[i], original[i]);
    const QueryResult zero = freshReader->query(
        u"SELECT txt, UNIX_TIMESTAMP(ts) FROM %1 WHERE id IN (0, 1) ORDER BY id"_qs.arg(values));
    QCOMPARE(zero.rows[0][0], Cell(u"zero row"_qs));
    // 02:30 at -07:00 is 09:30 UTC.
    QCOMPARE(zero.rows[1][1], Cell(u"1711877400"_qs));
}

// Each fixture is stored under a permissive mode and holds something that the mode in its row
// would reject or read differently. The replay passes only if the script sets a mode of its own
// before its first CREATE or INSERT.
void ExportScriptTest::commandLineReplayUnderStrictModes_data()
{
    QTest::addColumn<QString>("sqlMode");
    QTest::addColumn<QStringList>("fixture");
    // %1 is the quoted database; the fixtures are written under an empty SQL mode.
    const QStringList enumError = {
        u"CREATE TABLE %1.`choices` (id INT PRIMARY KEY, pick ENUM('a','b') NOT NULL)"_qs,
        u"INSERT INTO %1.`choices` VALUES (1, 'neither'), (2, 'b')"_qs,
    };
    const QStringList zeroDates = {
        u"CREATE TABLE %1.`days` (id INT PRIMARY KEY, day DATE NOT NULL DEFAULT '0000-00-00', "
        "at DATETIME NULL)"_qs,
        u"INSERT INTO %1.`days` VALUES (1, '0000-00-00', '2024-00-10 08:00:00'), "
        "(2, '2024-02-29', NULL)"_qs,
    };
    // For id 1 the divisor is 0 and the stored ratio is NULL; for id 3 it is 10 / 2 = 5. The
    // server computes the column again on replay, so the division error can return even though the
    // script never inserts the ratio.
    const QStringList divisionByZero = {
        u"CREATE TABLE %1.`ratios` (id INT PRIMARY KEY, ratio DOUBLE AS (10 / (id - 1)) "
        "STORED)"_qs,
        u"INSERT INTO %1.`ratios` (id) VALUES (1), (3)"_qs,
    };
    // Four backslashes in this source are two in the SQL and one in the stored value. Under
    // NO_BACKSLASH_ESCAPES a replay would keep both, and the default, the comments and their
    // tables would no longer match.
    const QStringList backslashes = {
        u"CREATE TABLE %1.`paths` (id INT PRIMARY KEY, path VARCHAR(20) DEFAULT 'C:\\\\tmp' "
        "COMMENT 'a\\\\b') COMMENT 'x\\\\y'"_qs,
        u"INSERT INTO %1.`paths` VALUES (1, 'D:\\\\x'), (2, DEFAULT)"_qs,
    };
    // Each view reads one whose name sorts after its own; one checks its rows through another.
    const QStringList views = {
        u"CREATE TABLE %1.`base` (id INT PRIMARY KEY, label TEXT)"_qs,
        u"INSERT INTO %1.`base` VALUES (1, 'one'), (2, 'two'), (3, 'three')"_qs,
        u"CREATE VIEW %1.`z_inner` AS SELECT id, label FROM %1.`base` WHERE id > 0"_qs,
        u"CREATE VIEW %1.`m_checked` AS SELECT id, label FROM %1.`z_inner` WHERE id > 1 "
        "WITH CHECK OPTION"_qs,
        u"CREATE VIEW %1.`a_outer` AS SELECT c.id, c.label, i.label AS first FROM "
        "%1.`m_checked` AS c JOIN %1.`z_inner` AS i ON i.id = 1"_qs,
    };
    // A view that needs the column types of the later view it reads: a collation of its text,
    // a spatial function of its geometry.
    const QStringList typedViews = {
        u"CREATE TABLE %1.`places` (id INT PRIMARY KEY, name VARCHAR(20) CHARACTER SET latin1, "
        "spot POINT NOT NULL, pick ENUM('a\\\\b', 'it''s'), flags BIT(3), doc JSON, "
        "address INET6, built YEAR, price DECIMAL(8, 2) UNSIGNED ZEROFILL)"_qs,
        u"INSERT INTO %1.`places` VALUES (1, 'Ab', POINT(1, 2), 'it''s', b'101', '[1]', '::1', "
        "1999, 3.5), (2, 'ab', POINT(3, 4), 'a\\\\b', NULL, NULL, NULL, NULL, NULL)"_qs,
        u"CREATE VIEW %1.`z_places` AS SELECT * FROM %1.`places`"_qs,
        u"CREATE VIEW %1.`b_exact` AS SELECT id, ST_AsText(spot) AS spot FROM %1.`z_places` "
        "WHERE name COLLATE latin1_bin = 'ab'"_qs,
    };
    // Values whose six-digit text is another FLOAT: 2^24, one with all its digits, the largest,
    // the smallest normal one.
    const QStringList approximate = {
        u"CREATE TABLE %1.`numbers` (id INT PRIMARY KEY, f FLOAT, fixed FLOAT(7, 4), up FLOAT "
        "UNSIGNED ZEROFILL, d DOUBLE)"_qs,
        u"INSERT INTO %1.`numbers` VALUES (1, 16777216, 123.4567, 3.4028234663852886e38, 0.1), "
        "(2, 1234.5677490234375, -0.0001, 1.1754943508222875e-38, 1.7976931348623157e308), "
        "(3, -7.0064923216240862e-46, 1.5, 0, 4.9406564584124654e-324), (4, NULL, NULL, NULL, "
        "NULL)"_qs,
        u"CREATE VIEW %1.`numbers_seen` AS SELECT f, fixed, up, d FROM %1.`numbers`"_qs,
    };
    // A view with more columns, and longer names, than any table can have, read by a view whose
    // name sorts first; the database also has a table under the name the stand-ins would take.
    QStringList wideColumns;
    // For i = 7 this gives id + 7 under a name that starts with c0007_. One letter, four digits,
    // an underscore and 58 more letters make 64 characters, the longest column name the server
    // accepts.
    for (int i = 0; i < 1101; ++i)
        wideColumns.append(
            u"id + %1 AS `c%2_%3`"_qs.arg(i).arg(i, 4, 10, QChar(u'0')).arg(QString(58, u'x')));
    // The first placeholder of the last statement is replaced by itself, so that it survives this
    // call and takes the database name when the test fills in the fixture. With ids 1 and 2 the
    // narrow view keeps only id 2, whose last column is 2 + 1100 = 1102.
    const QStringList wideView = {
        u"CREATE TABLE %1.`Velmorant_Stand_In` (id INT PRIMARY KEY)"_qs,
        u"INSERT INTO %1.`Velmorant_Stand_In` VALUES (1), (2)"_qs,
        u"CREATE VIEW %1.`z_wide` AS SELECT "_qs + wideColumns.join(u", "_qs)
            + u" FROM %1.`Velmorant_Stand_In`"_qs,
        u"CREATE VIEW %1.`a_narrow` AS SELECT `c1100_%2` AS last FROM %1.`z_wide` WHERE "
        "`c0000_%2` > 1"_qs.arg(u"%1"_qs, QString(58, u'x')),
    };
    QTest::addRow("FLOAT and DOUBLE values, strict") << "STRICT_ALL_TABLES" << approximate;
    QTest::addRow("a view of 1,101 columns, strict") << "STRICT_ALL_TABLES" << wideView;
    QTest::addRow("ENUM error value, strict") << "STRICT_ALL_TABLES" << enumError;
    QTest::addRow("zero dates, NO_ZERO_DATE")
        << "STRICT_TRANS_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE" << zeroDates;
    QTest::addRow("division by zero, ERROR_FOR_DIVISION_BY_ZERO")
        << "STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO" << divisionByZero;
    QTest::addRow("backslashes, NO_BACKSLASH_ESCAPES") << "NO_BACKSLASH_ESCAPES" << backslashes;
    QTest::addRow("views over later views, strict") << "STRICT_ALL_TABLES" << views;
    QTest::addRow("views that check the types they read, strict")
        << "STRICT_ALL_TABLES" << typedViews;
    // Runs the fixtures together in one database, which works because no two of them share an
    // object name.
    QTest::addRow("all of them, TRADITIONAL and ANSI") << "TRADITIONAL,ANSI,NO_BACKSLASH_ESCAPES"
                                                       << enumError + zeroDates + divisionByZero
            + backslashes + views + typedViews + approximate + wideView;
}

// Replays through the command-line client instead of replay(), so the client's own splitting of
// the script into statements is tested as well.
void ExportScriptTest::commandLineReplayUnderStrictModes()
{
    QFETCH(QString, sqlMode);
    QFETCH(QStringList, fixture);
    ScratchDatabase db(u"vt_strict"_qs);
    const QString quoted = SQL::identifier(db.name());
    // The fixtures run on this same connection, and the empty mode lets it store values that the
    // tested modes refuse.
    db.run(u"SET SESSION sql_mode = ''"_qs);
    for (const QString &statement : fixture)
        db.run(statement.arg(quoted));
    auto reader = connectRoot();
    const auto original = snapshot(*reader, db.name());

    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.sql"_qs);
    connectRoot()->backup(db.name(), path);
    db.run(u"DROP DATABASE "_qs + quoted);

    // The mode as the server spells it, which is what the footer must hand back.
    reader->query(u"SET SESSION sql_mode = '%1'"_qs.arg(sqlMode));
    // Combined modes such as TRADITIONAL expand into a longer list when read back, so the
    // requested text could not be compared with the client's output directly.
    const Cell spelled = reader->query(u"SELECT @@SESSION.sql_mode"_qs).rows[0][0];
    QProcess client;
    // The client accepts --no-defaults only as its first option; it keeps option files on the
    // machine from changing the run. The init command sets the tested mode before the script is
    // read, and the batch options reduce the output to bare values.
    client.start(u"mariadb"_qs,
        {u"--no-defaults"_qs, u"--protocol=socket"_qs,
            u"--socket="_qs + TestEnvironment::socketPath(), u"--user=root"_qs, u"--batch"_qs,
            u"--skip-column-names"_qs,
            u"--init-command=SET SESSION sql_mode = '%1'"_qs.arg(sqlMode)});
    QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
    // The script ends with a line feed, so the added query starts on a line of its own and not
    // inside the closing comment. It reports the mode the footer left behind.
    client.write(readFile(path).toUtf8() + "SELECT @@SESSION.sql_mode;\n");
    // The end of input is what makes the client exit; without it the wait below would run to its
    // two-minute limit.
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(120000));
    const QString errors = QString::fromUtf8(client.readAllStandardError());
    QVERIFY2(
        client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0, qPrintable(errors));
    QCOMPARE(errors, QString());
    // The mode is the only output allowed, which also shows that the script itself returns no
    // result rows.
    QCOMPARE(QString::fromUtf8(client.readAllStandardOutput()), *spelled + u'\n');

    // A new connection is needed here, because reader now runs under the tested mode and no longer
    // has the settings of the first snapshot.
    const auto restored = snapshot(*connectRoot(), db.name());
    QCOMPARE(restored.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i)
        QCOMPARE(restored[i], original[i]);
}

// A raw line break in a table name would end the comment early and leave the rest of the name to
// run as SQL. For the first name that rest would begin with DROP TABLE lines.
void ExportScriptTest::commentLinesNeverCarryALineBreak_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("comment");
    QTest::addRow("line feed") << "two\nDROP TABLE lines"
                               << "-- Table `two\\nDROP TABLE lines`";
    QTest::addRow("carriage return") << "cr\rhere"
                                     << "-- Table `cr\\rhere`";
    QTest::addRow("both") << "a\r\nb"
                          << "-- Table `a\\r\\nb`";
}

void ExportScriptTest::commentLinesNeverCarryALineBreak()
{
    QFETCH(QString, table);
    QFETCH(QString, comment);
    QCOMPARE(u"-- Table "_qs + ExportScript::commentText(SQL::identifier(table)), comment);

    ScratchDatabase db;
    db.run(u"CREATE TABLE %1 (id INT PRIMARY KEY, v TEXT)"_qs.arg(db.table(table)));
    db.run(u"INSERT INTO %1 VALUES (1, 'kept')"_qs.arg(db.table(table)));
    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.sql"_qs);
    connectRoot()->backup(db.name(), path);
    const QString script = readFile(path);
    QVERIFY(script.contains(u'\n' + comment + u'\n'));
    const QStringList statements = SQL::statements(script);
    // These prefixes are what would follow the break in each of the three names. The fixture has
    // no views on purpose of this check: for a view the script writes a DROP VIEW statement of its
    // own, which would match the first prefix.
    for (const QString &statement : statements)
        QVERIFY2(!statement.startsWith(u"DROP") && !statement.startsWith(u"lines")
                && !statement.startsWith(u"here") && !statement.startsWith(u"b"),
            qPrintable(statement));

    db.run(u"DROP DATABASE "_qs + SQL::identifier(db.name()));
    auto replayer = connectRoot();
    // The footer hands an empty mode back as it found it.
    replayer->query(u"SET SESSION sql_mode = ''"_qs);
    replay(*replayer, script);
    QCOMPARE(replayer->query(u"SELECT @@session.sql_mode"_qs).rows[0][0], Cell(QString(u""_qs)));
    const QueryResult back = replayer->query(u"SELECT * FROM "_qs + db.table(table));
    QCOMPARE(back.rows, (QList<Row> {Row {u"1"_qs, u"kept"_qs}}));
}

// Builds 10,001 views and two tables, 10,003 objects in all. The table zz_last sorts after every
// view, so a listing cut short at a round limit would lose it or the view v10000.
void ExportScriptTest::everyObjectPastTenThousandIsExported()
{
    ScratchDatabase db;
    db.run(u"CREATE TABLE %1 (id INT)"_qs.arg(db.table(u"base"_qs)));
    db.run(u"INSERT INTO %1 VALUES (5)"_qs.arg(db.table(u"base"_qs)));
    const int views = 10001;
    for (int i = 0; i < views; ++i)
        db.run(u"CREATE VIEW %1 AS SELECT %2 AS n"_qs.arg(
            db.table(u"v%1"_qs.arg(i, 5, 10, QChar(u'0'))), QString::number(i)));
    db.run(u"CREATE TABLE %1 (id INT)"_qs.arg(db.table(u"zz_last"_qs)));
    db.run(u"INSERT INTO %1 VALUES (7)"_qs.arg(db.table(u"zz_last"_qs)));

    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.sql"_qs);
    int reported = 0;
    connectRoot()->backup(db.name(), path, [&](const QString &) { ++reported; });
    QCOMPARE(reported, views + 2);
    const QString script = readFile(path);
    // Only tables get this heading, so the count is two however many views there are.
    QCOMPARE(script.count(u"\n-- Table `"_qs), 2);
    QVERIFY(
        script.contains(u"INSERT INTO `zz_last` (`id`) VALUES (CONVERT(X'37' USING utf8mb4));"_qs));
    QCOMPARE(script.count(u" VIEW "_qs + SQL::identifier(db.name()) + u".`v"_qs), views);
    QVERIFY(
        script.contains(u" VIEW "_qs + db.table(u"v10000"_qs) + u" AS select 10000 AS `n`;\n"_qs));
}

// Covers a connection that was never opened and a database that does not exist, which the server
// reports as error 1049. Both must fail before a file appears at the path.
void ExportScriptTest::listingFailureCreatesNoFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.sql"_qs);
    MySQLConnection closed(rootProfile());
    QCOMPARE(failureOf([&] { closed.backup(u"mysql"_qs, path); }),
        QStringLiteral("Connect to a server first."));
    QVERIFY(!QFileInfo::exists(path));

    auto connection = connectRoot();
    const QString failure
        = failureOf([&] { connection->backup(uniqueName(u"vt_missing"_qs), path); });
    QVERIFY2(failure.startsWith(u"MySQL 1049: "), qPrintable(failure));
    QVERIFY(!QFileInfo::exists(path));
}

void ExportScriptTest::uncreatableFileFails()
{
    ScratchDatabase db;
    QTemporaryDir folder;
    auto connection = connectRoot();
    QCOMPARE(failureOf([&] {
        connection->backup(db.name(), folder.filePath(u"no/such/folder/out.sql"_qs));
    }),
        QStringLiteral("Cannot create the backup file."));
    // The connection stays usable after the failure, with no transaction left open.
    QCOMPARE(connection->query(u"SELECT @@in_transaction"_qs).rows[0][0], Cell(u"0"_qs));
}

// The export writes a name of its own making: whatever is found under it, a file or a link
// planted there, is left as it was.
void ExportScriptTest::takenNameIsNeverWrittenThrough_data()
{
    QTest::addColumn<bool>("link");
    QTest::addRow("a file") << false;
    QTest::addRow("a link to a file") << true;
}

void ExportScriptTest::takenNameIsNeverWrittenThrough()
{
    QFETCH(bool, link);
    ScratchDatabase db;
    db.run(u"CREATE TABLE %1 (id INT PRIMARY KEY)"_qs.arg(db.table(u"t"_qs)));
    QTemporaryDir folder;
    const QString target = folder.filePath(u"target.sql"_qs);
    // In the link case the export is pointed at out.sql, which leads to target.sql; otherwise it
    // is pointed at target.sql itself. The content check on the target therefore covers both.
    const QString path = link ? folder.filePath(u"out.sql"_qs) : target;
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept\n");
    existing.close();
    if (link)
        QVERIFY(QFile::link(target, path));
    QCOMPARE(failureOf([&] { connectRoot()->backup(db.name(), path); }),
        QStringLiteral("Cannot create the backup file."));
    QCOMPARE(readFile(target), u"kept\n"_qs);
    QCOMPARE(QFileInfo(path).isSymLink(), link);
}

// The stamp line takes 44 bytes with its line feed, so a limit of 64 is reached inside the second
// line. The session gets a zone of its own beforehand, so the last check can tell a restored zone
// from one left at the export's UTC.
void ExportScriptTest::fullDiskFailsAndRollsBack()
{
    ScratchDatabase db;
    db.run(u"CREATE TABLE %1 (id INT PRIMARY KEY, v TEXT)"_qs.arg(db.table(u"t"_qs)));
    db.run(u"INSERT INTO %1 VALUES (1, 'a')"_qs.arg(db.table(u"t"_qs)));
    QTemporaryDir folder;
    auto connection = connectRoot();
    connection->query(u"SET SESSION time_zone = '+02:00'"_qs);
    QString failure;
    {
        // Fewer bytes than the script's first lines.
        TestSupport::FullDisk full(64);
        failure = failureOf([&] { connection->backup(db.name(), folder.filePath(u"out.sql"_qs)); });
    }
    QCOMPARE(failure, TestSupport::FullDisk::reason());
    QCOMPARE(connection->query(u"SELECT @@in_transaction, @@session.time_zone"_qs).rows[0],
        (Row {u"0"_qs, u"+02:00"_qs}));
}

// Kills the exporting connection from a second thread once the file has grown past 512 KB. Each
// row's 100 characters become 200 hexadecimal digits, so the full script exceeds 40 MB and the
// kill arrives long before the end.
void ExportScriptTest::exportKilledMidwayFails()
{
    ScratchDatabase db;
    db.run(u"CREATE TABLE %1 (id INT PRIMARY KEY, v VARCHAR(100))"_qs.arg(db.table(u"big"_qs)));
    db.run(u"INSERT INTO %1 SELECT seq, REPEAT('x', 100) FROM mysql.seq_1_to_200000"_qs.arg(
        db.table(u"big"_qs)));
    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.sql"_qs);
    auto connection = connectRoot();
    // The id is read before the second thread starts, so that thread needs only the number and
    // never touches the connection busy with the export.
    const uint64_t id = connection->connectionID();

    std::atomic<bool> done = false;
    std::atomic<bool> killed = false;
    std::thread killer([&] {
        // Declared ahead of the connection so that it is destroyed after it; the connection is
        // then closed while the thread's scope is still in place.
        MySQLThreadScope scope;
        auto other = connectRoot();
        while (!done) {
            // A new QFileInfo on each pass sees the current size, since an existing object may
            // keep the one it read first. A file that does not exist yet has size 0, so the loop
            // simply goes on waiting.
            if (QFileInfo(path).size() > 512 * 1024) {
                other->query(u"KILL %1"_qs.arg(id));
                killed = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const QString failure = failureOf([&] { connection->backup(db.name(), path); });
    // If the export ends before the size is reached, this flag lets the other thread leave its
    // loop; otherwise the join below would wait forever.
    done = true;
    // The join has to come before the checks, because a failed check returns from the function,
    // and destroying a thread that is still joinable ends the whole program.
    killer.join();
    // Shows that the file did pass 512 KB and that the kill was sent, so the missing closing line
    // below belongs to an export that had really begun.
    QVERIFY(killed);
    QVERIFY2(failure.startsWith(u"MySQL "), qPrintable(failure));
    QVERIFY(!readFile(path).contains(u"-- Export complete."));
}

// Creates a main function with a core application and no GUI. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ExportScriptTest)
#include "tst_exportscript.moc"
