// The CSV import without a server: reading and decoding the file, the header against the
// table's columns, the row widths, the statements of each batch and the transaction around them.
#include "core/AppError.h"
#include "core/SQL.h"
#include "sheets/CSVImport.h"
#include "tests/harness/FailureOf.h"
#include "tests/harness/WaitingPipe.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace Velmorant;

namespace {

// The extra text is what marks a column as generated for CSVImport::parse; with the default it is
// an ordinary column that a header may name.
ColumnInfo column(const QString &name, const QString &extra = QString())
{
    ColumnInfo info;
    info.name = name;
    info.type = QStringLiteral("text");
    info.extra = extra;
    return info;
}

std::vector<ColumnInfo> tableColumns()
{
    return {column("id"), column("name"), column("Note"), column("twice", "VIRTUAL GENERATED"),
        column("stored", "STORED GENERATED")};
}

// The flag false records that the field stood without quotes in the CSV. It matters for \N, which
// can become NULL when unquoted and stays text when quoted.
CSVRow unquoted(const QStringList &texts)
{
    CSVRow row;
    for (const QString &text : texts)
        row.append(CSVField {text, false});
    return row;
}

// Ids count up from 0 and the second value is fixed, so each row yields a tuple such as ('0','x').
// The batch tests check the row order by the id and count rows by the x.
QList<CSVRow> numberedRows(int count)
{
    QList<CSVRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(unquoted({QString::number(i), QStringLiteral("x")}));
    return rows;
}

// A statement limit that no test's rows reach.
constexpr qint64 unlimited = std::numeric_limits<qint64>::max();

// The INSERT statements that a successful import sends between its START TRANSACTION and COMMIT.
QStringList insertStatements(const QString &qualifiedTable, const CSVRow &header,
    const QList<CSVRow> &dataRows, bool csvNull, qint64 maxStatementBytes = unlimited)
{
    QStringList ran;
    CSVImport::importRows([&ran](const QString &sql) { ran.append(sql); }, qualifiedTable, header,
        dataRows, csvNull, maxStatementBytes);
    // The size is tested first because first() and last() need a non-empty list. On a surprise the
    // statements come back joined as one entry, so the comparison in the calling test prints what
    // was sent.
    if (ran.size() < 2 || ran.first() != u"START TRANSACTION" || ran.last() != u"COMMIT")
        return {QStringLiteral("unexpected statements: ") + ran.join(u'|')};
    return ran.mid(1, ran.size() - 2);
}

} // namespace

// Follows a CSV along the path of an import, one stage at a time: bytes to text, header against
// columns, row widths, then the statements handed to a runner. The stages are called directly, so
// a test can feed one with input that an earlier stage would refuse. Statements go to lambdas that
// record them or throw, files are written in temporary folders, and no state passes between tests.
class CSVImportRulesTest : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void fileSizeLimit();
    void unreadableFile();
    void fileWithCutOffSequence();

    void header_data();
    void header();

    void rowWidths_data();
    void rowWidths();

    void statements_data();
    void statements();
    void binaryColumnsTakeTheShownBytes_data();
    void binaryColumnsTakeTheShownBytes();
    void binaryColumnsAreFoundByAnyLetterCase_data();
    void binaryColumnsAreFoundByAnyLetterCase();
    void batches_data();
    void batches();
    void batchesByBytes_data();
    void batchesByBytes();
    void rowTooLargeForAnyStatement();
    void quotingSurvivesTheState();

    void transaction_data();
    void transaction();

    void texts();
};

void CSVImportRulesTest::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Empty for a row that must decode; otherwise the message expected, and the text column is not
    // looked at.
    QTest::addColumn<QString>("error");
    const QString encoding = QStringLiteral("The CSV must use UTF-8 encoding.");
    QTest::addRow("plain text") << QByteArray("id\n1\n") << "id\n1\n" << QString();
    QTest::addRow("empty file") << QByteArray() << "" << QString();
    QTest::addRow("byte-order mark dropped")
        << QByteArray("\xEF\xBB\xBFid") << QStringLiteral("id") << QString();
    QTest::addRow("only the first byte-order mark dropped")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFid") << QStringLiteral("\uFEFFid") << QString();
    QTest::addRow("multi-byte characters")
        << QByteArray("\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80")
        << QString::fromUtf8("\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80") << QString();
    // The length 3 is needed: without it the constructor would stop at the NUL and the row would
    // test a lone "a".
    QTest::addRow("NUL byte is valid")
        << QByteArray("a\0b", 3) << QString(u'a' + QString(QChar(0)) + u'b') << QString();
    QTest::addRow("latin-1 byte refused") << QByteArray("caf\xE9") << "" << encoding;
    QTest::addRow("lone continuation byte") << QByteArray("a\x80") << "" << encoding;
    QTest::addRow("cut-off final sequence") << QByteArray("id\n\xE2\x82") << "" << encoding;
    QTest::addRow("cut-off four-byte sequence") << QByteArray("\xF0\x9F\x98") << "" << encoding;
    // 0xC0 0xAF carries the bits of 0x2F, the slash, in two bytes although one is enough; UTF-8
    // forbids such longer forms.
    QTest::addRow("overlong form") << QByteArray("\xC0\xAF") << "" << encoding;
    QTest::addRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << "" << encoding;
    // 0xF4 gives 0x100000 and 0x90 adds 0x10000, together 0x110000, one past the last code point.
    QTest::addRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << "" << encoding;
}

void CSVImportRulesTest::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, error);
    if (error.isEmpty())
        QCOMPARE(CSVImport::decode(bytes), text);
    else
        QCOMPARE(failureOf([&] { CSVImport::decode(bytes); }), error);
}

void CSVImportRulesTest::fileSizeLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("big.csv");
    // Exactly at the limit, which must still pass; the byte appended further down makes 10,000,001
    // and must be refused. With ASCII alone the text has as many characters as the file has bytes.
    QByteArray bytes(CSVImport::maxFileBytes, 'a');
    bytes[0] = 'x';
    {
        // The inner block closes the file, and so writes out its buffer, before readFile opens the
        // same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const QString text = CSVImport::readFile(path);
    QCOMPARE(text.size(), qsizetype(10'000'000));
    QCOMPARE(text.front(), QChar(u'x'));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write("a"), qint64(1));
    }
    QCOMPARE(failureOf([&] { CSVImport::readFile(path); }),
        QStringLiteral("Use SQL import for files larger than 10 MB."));
    // decode enforces the limit itself too, for bytes that did not come through readFile.
    QCOMPARE(failureOf([&] { CSVImport::decode(bytes + 'a'); }),
        QStringLiteral("Use SQL import for files larger than 10 MB."));
}

void CSVImportRulesTest::unreadableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(failureOf([&] { CSVImport::readFile(dir.filePath("missing.csv")); }),
        QStringLiteral("No such file or directory"));
    // A folder handed back by the open panel is refused by the read, not taken as an empty file.
    QVERIFY(failureOf([&] { CSVImport::readFile(dir.path()); }) != QStringLiteral("<no failure>"));
    // A pipe whose writer stands ready would hand over its rows; it is never opened.
    const QString pipePath = dir.filePath("pipe.csv");
    const TestSupport::WaitingPipe pipe(pipePath, "id\n1\n");
    QVERIFY(pipe.made());
    QCOMPARE(failureOf([&] { CSVImport::readFile(pipePath); }),
        QStringLiteral("“pipe.csv” is not a regular file."));
}

void CSVImportRulesTest::fileWithCutOffSequence()
{
    // The file ends inside a three-byte character: a decoder that keeps state would hold the
    // two bytes back and report no error.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("cut.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 0xE2 0x82 are the first two of the three bytes of the euro sign, 0xE2 0x82 0xAC.
    file.write("id,name\n1,\xE2\x82");
    file.close();
    QCOMPARE(failureOf([&] { CSVImport::readFile(path); }),
        QStringLiteral("The CSV must use UTF-8 encoding."));
}

void CSVImportRulesTest::header_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString unknown = QStringLiteral("Unknown or generated column in CSV header: ");
    QTest::addRow("exact names") << "id,name\n1,a\n" << QString();
    // No data row follows, and the header still passes: parse leaves the row count to checkRows.
    QTest::addRow("subset in another order") << "Note,id\n" << QString();
    QTest::addRow("quoted names") << "\"id\",\"Note\"\n" << QString();
    QTest::addRow("empty text") << ""
                                << "The CSV is empty.";
    // Unlike the empty text this parses to one row with one empty field, so no name follows the
    // colon of the message.
    QTest::addRow("only a line end is one empty name") << "\n" << unknown;
    // Names must match exactly here, while binaryColumns finds a column in any letter case.
    QTest::addRow("letter case counts") << "ID,name\n" << unknown + "ID";
    QTest::addRow("letter case counts both ways") << "id,note\n" << unknown + "note";
    QTest::addRow("no trimming") << "id, name\n" << unknown + " name";
    QTest::addRow("virtual generated column") << "id,twice\n" << unknown + "twice";
    QTest::addRow("stored generated column") << "stored\n" << unknown + "stored";
    QTest::addRow("missing column") << "id,colour\n" << unknown + "colour";
    QTest::addRow("repeated name") << "id,name,id\n1,a,2\n"
                                   << "CSV headers must be unique.";
    QTest::addRow("unknown name reported before a repeat") << "id,id,colour\n"
                                                           << unknown + "colour";
    QTest::addRow("unterminated quote") << "id,\"name\n"
                                        << "The CSV has an unterminated quoted field.";
}

void CSVImportRulesTest::header()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    if (error.isEmpty())
        QVERIFY(!CSVImport::parse(text, tableColumns()).isEmpty());
    else
        QCOMPARE(failureOf([&] { CSVImport::parse(text, tableColumns()); }), error);
}

void CSVImportRulesTest::rowWidths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString tooFew
        = QStringLiteral("Choose a CSV containing a header and at least one data row.");
    QTest::addRow("header and rows") << "id,name\n1,a\n2,b\n" << QString();
    QTest::addRow("no rows at all") << "" << tooFew;
    QTest::addRow("only a header") << "id,name\r\n" << tooFew;
    // The header counts as row 1, so the blank line is row 3. It is not skipped but parsed as one
    // empty field, hence 1 value where 2 are expected.
    QTest::addRow("blank line between rows") << "id,name\n1,a\n\n2,b\n"
                                             << "CSV row 3 has 1 values; expected 2.";
    QTest::addRow("row too wide") << "id,name\n1,a,x\n"
                                  << "CSV row 2 has 3 values; expected 2.";
    QTest::addRow("trailing comma is one more value") << "id\n1,\n"
                                                      << "CSV row 2 has 2 values; expected 1.";
    QTest::addRow("rows are counted as parsed, not as lines")
        << "id,name\n1,\"two\nlines\"\n2\n"
        << "CSV row 3 has 1 values; expected 2.";
    // The last line feed ends the row "1" and starts no new one, unlike the blank line above,
    // which is a row.
    QTest::addRow("a line end at the very end adds no row") << "id\n1\n" << QString();
}

void CSVImportRulesTest::rowWidths()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const QList<CSVRow> rows = SQL::parseCSVFields(text);
    if (error.isEmpty())
        CSVImport::checkRows(rows);
    else
        QCOMPARE(failureOf([&] { CSVImport::checkRows(rows); }), error);
}

void CSVImportRulesTest::statements_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("csvNull");
    // Holds what follows VALUES in the one expected statement. Where quoting could matter it is
    // built with SQL::value, so a row checks which text is sent and whether it becomes NULL, not
    // how SQL::value writes it.
    QTest::addColumn<QString>("values");
    QTest::addRow("text and NULL marker") << "id,name\n1,pen\n2,\\N\n"
                                          << true << "('1','pen'),('2',NULL)";
    QTest::addRow("quoted \\N stays text") << "id,name\n1,\"\\N\"\n"
                                           << true << "('1'," + SQL::value(u"\\N"_qs) + ")";
    QTest::addRow("switch off keeps \\N text") << "id,name\n1,\\N\n"
                                               << false << "('1'," + SQL::value(u"\\N"_qs) + ")";
    QTest::addRow("lower-case \\n is text") << "id,name\n1,\\n\n"
                                            << true << "('1'," + SQL::value(u"\\n"_qs) + ")";
    // The marker must be the whole field: a blank on either side makes it ordinary text.
    QTest::addRow("\\N with a leading space is text")
        << "id,name\n1, \\N\n"
        << true << "('1'," + SQL::value(u" \\N"_qs) + ")";
    QTest::addRow("\\N with a trailing space is text")
        << "id,name\n1,\\N \n"
        << true << "('1'," + SQL::value(u"\\N "_qs) + ")";
    // With the marker switched on an empty field is still the empty text and not NULL, whether
    // quoted or not.
    QTest::addRow("empty field is the empty text") << "id,name\n1,\n" << true << "('1','')";
    QTest::addRow("quoted empty field is the empty text") << "id,name\n1,\"\"\n"
                                                          << true << "('1','')";
    QTest::addRow("NULL in the first column") << "id,name\n\\N,a\n" << true << "(NULL,'a')";
    // The doubled quotes shrink to one each, and the comma and the CR LF inside the quotes stay
    // part of the value instead of ending the field or the row.
    QTest::addRow("comma, quote and line break inside quotes")
        << "id,name\n1,\"a,b \"\"c\"\"\r\nd\"\n"
        << true << "('1'," + SQL::value(u"a,b \"c\"\r\nd"_qs) + ")";
    QTest::addRow("apostrophe") << "id,name\n1,it's\n"
                                << true << "('1'," + SQL::value(u"it's"_qs) + ")";
}

void CSVImportRulesTest::statements()
{
    QFETCH(QString, text);
    QFETCH(bool, csvNull);
    QFETCH(QString, values);
    const QList<CSVRow> rows = SQL::parseCSVFields(text);
    const QStringList statements
        = insertStatements(SQL::qualified("shop", "items"), rows.first(), rows.sliced(1), csvNull);
    QCOMPARE(statements, QStringList {"INSERT INTO `shop`.`items` (`id`,`name`) VALUES " + values});
}

void CSVImportRulesTest::binaryColumnsTakeTheShownBytes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("literal");
    // In a binary column, 0x followed by an even number of hexadecimal digits is taken as the
    // bytes themselves: the prefix goes and the digits are wrapped, 0x00FF giving X'00FF'. Other
    // fields follow the same rules as in a text column.
    QTest::addRow("VARBINARY, shown bytes") << "varbinary(10)"
                                            << "0x00FF"
                                            << "X'00FF'";
    // The field is quoted in the CSV and is converted all the same; quoting matters for the NULL
    // marker, not for the bytes. The digits keep their letter case.
    QTest::addRow("BLOB, lower-case digits") << "mediumblob"
                                             << "\"0x0a27\""
                                             << "X'0a27'";
    // No digits at all counts as an even number, so the prefix alone is the empty value.
    QTest::addRow("BINARY, empty value") << "binary(3)"
                                         << "0x"
                                         << "X''";
    QTest::addRow("BIT") << "bit(8)"
                         << "0x05"
                         << "X'05'";
    QTest::addRow("spatial") << "point"
                             << "0x0000"
                             << "X'0000'";
    QTest::addRow("odd number of digits stays text") << "blob"
                                                     << "0x0" << SQL::value(u"0x0"_qs);
    QTest::addRow("no hexadecimal digit stays text") << "blob"
                                                     << "0xZZ" << SQL::value(u"0xZZ"_qs);
    QTest::addRow("upper-case X stays text") << "blob"
                                             << "0X00" << SQL::value(u"0X00"_qs);
    QTest::addRow("plain text stays text") << "longblob"
                                           << "it's" << SQL::value(u"it's"_qs);
    QTest::addRow("NULL marker") << "varbinary(4)"
                                 << "\\N"
                                 << "NULL";
    QTest::addRow("quoted \\N stays text") << "blob"
                                           << "\"\\N\"" << SQL::value(u"\\N"_qs);
    QTest::addRow("text column keeps the shown form") << "varchar(10)"
                                                      << "0x00FF" << SQL::value(u"0x00FF"_qs);
    QTest::addRow("number column keeps it too") << "int(11)"
                                                << "0x10" << SQL::value(u"0x10"_qs);
}

void CSVImportRulesTest::binaryColumnsTakeTheShownBytes()
{
    QFETCH(QString, type);
    QFETCH(QString, field);
    QFETCH(QString, literal);
    std::vector<ColumnInfo> columns(2);
    columns[0].name = u"id"_qs;
    columns[0].type = u"int(11)"_qs;
    columns[1].name = u"value"_qs;
    columns[1].type = type;
    const QList<CSVRow> rows = SQL::parseCSVFields(u"id,value\n1,"_qs + field + u'\n');
    // One flag for each header field, at the same position; importRows uses it to decide which
    // values may become byte literals.
    const QList<bool> binary = CSVImport::binaryColumns(rows.first(), columns);
    QCOMPARE(binary.size(), qsizetype(2));
    QVERIFY(!binary[0]);
    // Collected here and not through insertStatements, which has no parameter for the binary flags
    // and so leaves them at their default.
    const QStringList statements = [&] {
        QStringList ran;
        CSVImport::importRows([&ran](const QString &sql) { ran.append(sql); },
            SQL::qualified("d", "t"), rows.first(), rows.sliced(1), true, unlimited, binary);
        return ran;
    }();
    QCOMPARE(statements,
        (QStringList {"START TRANSACTION",
            "INSERT INTO `d`.`t` (`id`,`value`) VALUES ('1'," + literal + ")", "COMMIT"}));
}

void CSVImportRulesTest::binaryColumnsAreFoundByAnyLetterCase_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("binary");
    QTest::addRow("same name") << "data"
                               << "data" << true;
    QTest::addRow("header in capitals") << "DATA"
                                        << "data" << true;
    QTest::addRow("column in mixed case") << "data"
                                          << "Data" << true;
    // Folding ASCII letters alone would miss this pair: Ü has to match ü as well.
    QTest::addRow("beyond ASCII") << "ÜBER"
                                  << "über" << true;
    QTest::addRow("another name") << "data2"
                                  << "data" << false;
}

// The server finds a column whatever the letter case of its name, so the INSERT reaches it.
void CSVImportRulesTest::binaryColumnsAreFoundByAnyLetterCase()
{
    QFETCH(QString, header);
    QFETCH(QString, column);
    QFETCH(bool, binary);
    std::vector<ColumnInfo> columns(1);
    columns[0].name = column;
    columns[0].type = u"varbinary(4)"_qs;
    const QList<CSVRow> rows = SQL::parseCSVFields(header + u'\n');
    QCOMPARE(CSVImport::binaryColumns(rows.first(), columns), QList<bool> {binary});
}

void CSVImportRulesTest::batches_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addRow("one row") << 1 << QList<int> {1};
    QTest::addRow("exactly one batch") << 200 << QList<int> {200};
    QTest::addRow("one row over a batch") << 201 << QList<int> {200, 1};
    // 200 rows are the most one statement takes, even with no limit on its bytes: 450 rows make
    // 200, 200 and 50.
    QTest::addRow("450 rows") << 450 << QList<int> {200, 200, 50};
}

void CSVImportRulesTest::batches()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, sizes);
    const QList<CSVRow> data = numberedRows(rows);
    // The backtick in the header name must appear doubled in the statement; left single it would
    // end the identifier early.
    const QStringList statements
        = insertStatements(SQL::qualified("d", "t"), unquoted({"id", "n`ame"}), data, true);
    QCOMPARE(statements.size(), sizes.size());
    int first = 0;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString prefix = QStringLiteral("INSERT INTO `d`.`t` (`id`,`n``ame`) VALUES ");
        QVERIFY(statements[i].startsWith(prefix));
        // Each tuple ends in this text once and the ids cannot contain it, so the count equals the
        // rows in the statement.
        QCOMPARE(statements[i].count(QStringLiteral("'x')")), qsizetype(sizes[i]));
        // The rows keep the file's order across batches.
        QVERIFY(
            statements[i].sliced(prefix.size()).startsWith(QStringLiteral("('%1',").arg(first)));
        first += sizes[i];
    }
}

void CSVImportRulesTest::batchesByBytes_data()
{
    // The name of each data row; its id is its position. The limit is given beyond the
    // statement's fixed head.
    QTest::addColumn<QStringList>("names");
    // Bytes allowed for the tuples and the commas between them; the test adds the length of the
    // head, so the numbers in the rows do not depend on it.
    QTest::addColumn<qint64>("limitBeyondHead");
    QTest::addColumn<QList<int>>("sizes");
    const QStringList ten(10, QStringLiteral("x"));
    // ('0','x') is 9 bytes, and tuples are joined by one comma.
    QTest::addRow("three tuples fill the limit exactly")
        << ten << qint64(29) << QList<int> {3, 3, 3, 1};
    // Two tuples take 9 + 1 + 9 = 19 bytes and a third would need 29, one over the limit of 28.
    QTest::addRow("one byte less holds two") << ten << qint64(28) << QList<int> {2, 2, 2, 2, 2};
    // ('0','üü') is 10 characters but 12 bytes.
    QTest::addRow("letters count by their UTF-8 bytes")
        << QStringList(3, QStringLiteral("üü")) << qint64(23) << QList<int> {1, 1, 1};
    // An apostrophe sends the value in hexadecimal: ('0',_utf8mb4 X'69742773') is
    // 26 bytes where the file held 4.
    QTest::addRow("values count as sent, in hexadecimal")
        << QStringList(2, QStringLiteral("it's")) << qint64(52) << QList<int> {1, 1};
    // Two tuples with their comma take 26 + 1 + 26 = 53 bytes, which this limit holds and the 52
    // of the row before does not.
    QTest::addRow("hexadecimal values that fit together")
        << QStringList(2, QStringLiteral("it's")) << qint64(53) << QList<int> {2};
}

void CSVImportRulesTest::batchesByBytes()
{
    QFETCH(QStringList, names);
    QFETCH(qint64, limitBeyondHead);
    QFETCH(QList<int>, sizes);
    QList<CSVRow> data;
    for (qsizetype i = 0; i < names.size(); ++i)
        data.append(unquoted({QString::number(i), names[i]}));
    const QString head = QStringLiteral("INSERT INTO `d`.`t` (`id`,`name`) VALUES ");
    // The limit is in bytes of UTF-8, so the head is measured the same way and not in characters.
    const qint64 limit = head.toUtf8().size() + limitBeyondHead;
    const QStringList statements
        = insertStatements(SQL::qualified("d", "t"), unquoted({"id", "name"}), data, true, limit);
    QList<int> counted;
    qsizetype next = 0;
    for (const QString &statement : statements) {
        QVERIFY2(statement.toUtf8().size() <= limit, qPrintable(statement));
        QVERIFY2(statement.startsWith(head), qPrintable(statement));
        // Every row once, in the file's order.
        QString expected = head;
        const qsizetype first = next;
        // Neighbouring tuples meet in "),(", so their number is the count of that text plus one;
        // no name in the data rows contains it. For three tuples the count is 2 and next moves on
        // by 3. The second condition keeps a faulty statement from reading beyond the last row.
        for (; next < first + statement.count(u"),(") + 1 && next < data.size(); ++next)
            expected += (next > first ? QStringLiteral(",") : QString())
                + CSVImport::rowTuple(data[next], true);
        QCOMPARE(statement, expected);
        counted.append(int(next - first));
    }
    QCOMPARE(next, data.size());
    QCOMPARE(counted, sizes);
}

void CSVImportRulesTest::rowTooLargeForAnyStatement()
{
    const QString head = QStringLiteral("INSERT INTO `d`.`t` (`id`,`name`) VALUES ");
    // Room for one tuple of 9 bytes: ('0','x') fits exactly, while ('1','a longer name') takes 21.
    const qint64 limit = head.toUtf8().size() + 9;
    QStringList ran;
    const QString thrown = failureOf([&] {
        CSVImport::importRows([&ran](const QString &sql) { ran.append(sql); },
            SQL::qualified("d", "t"), unquoted({"id", "name"}),
            {unquoted({"0", "x"}), unquoted({"1", "a longer name"})}, true, limit);
    });
    // The second data row is row 3 of the file; nothing of it reaches the server.
    QCOMPARE(thrown,
        QStringLiteral("CSV row 3 is too large for one statement: the server accepts %1 bytes at "
                       "most.")
            .arg(limit));
    // The row that is too large is noticed after the first one has been sent, so the rollback has
    // to take that one back.
    QCOMPARE(ran, (QStringList {"START TRANSACTION", head + "('0','x')", "ROLLBACK"}));
}

void CSVImportRulesTest::quotingSurvivesTheState()
{
    const QList<CSVRow> parsed = SQL::parseCSVFields(u"id,name\n1,\"\\N\"\n2,\\N\n"_qs);
    // texts keeps the strings and drops whether they were quoted. Given strings equal to those of
    // the parsed rows, rowsForImport returns the parsed rows with their quoting; given others, it
    // builds unquoted rows from the strings.
    const QList<QStringList> state = CSVImport::texts(parsed);
    QCOMPARE(CSVImport::rowsForImport(state, parsed), parsed);
    // Rows that the form did not parse itself carry no quoting.
    QList<QStringList> changed = state;
    changed[1][0] = QStringLiteral("7");
    const QList<CSVRow> rows = CSVImport::rowsForImport(changed, parsed);
    QCOMPARE(rows.size(), qsizetype(3));
    QCOMPARE(rows[1][0], (CSVField {"7", false}));
    // One changed cell costs the whole list its quoting: this field was not touched, yet it now
    // counts as unquoted, and an import with the NULL marker on would send NULL for it.
    QCOMPARE(rows[1][1], (CSVField {"\\N", false}));
    QCOMPARE(CSVImport::rowsForImport({}, parsed), QList<CSVRow>());
}

void CSVImportRulesTest::transaction_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("failing"); // "START", "INSERT 2", "COMMIT" or empty
    QTest::addColumn<bool>("rollbackFails");
    QTest::addColumn<QStringList>("sequence");
    QTest::addColumn<QString>("error");
    QTest::addRow("all batches commit")
        << 450 << QString() << false
        << QStringList {"START TRANSACTION", "INSERT 1", "INSERT 2", "INSERT 3", "COMMIT"}
        << QString();
    // No transaction was opened, so a ROLLBACK would have nothing to undo and must not be sent.
    QTest::addRow("failing start is not rolled back")
        << 10 << "START" << false << QStringList {"START TRANSACTION"} << "fail START TRANSACTION";
    QTest::addRow("failing second batch rolls back")
        << 450 << "INSERT 2" << false
        << QStringList {"START TRANSACTION", "INSERT 1", "INSERT 2", "ROLLBACK"} << "fail INSERT 2";
    // Both statements fail here; the message of the INSERT tells the cause and must not be
    // replaced by that of the ROLLBACK.
    QTest::addRow("failing rollback keeps the first failure")
        << 450 << "INSERT 2" << true
        << QStringList {"START TRANSACTION", "INSERT 1", "INSERT 2", "ROLLBACK"} << "fail INSERT 2";
    // 5 rows make one batch, so the COMMIT comes straight after INSERT 1. A COMMIT that fails may
    // leave the transaction open, hence the ROLLBACK.
    QTest::addRow("failing commit rolls back")
        << 5 << "COMMIT" << false
        << QStringList {"START TRANSACTION", "INSERT 1", "COMMIT", "ROLLBACK"} << "fail COMMIT";
}

void CSVImportRulesTest::transaction()
{
    QFETCH(int, rows);
    QFETCH(QString, failing);
    QFETCH(bool, rollbackFails);
    QFETCH(QStringList, sequence);
    QFETCH(QString, error);
    QStringList ran;
    int inserts = 0;
    const CSVImport::StatementRunner run = [&](const QString &sql) {
        QString name = sql;
        // Long INSERT texts are cut to their running number, so the expected sequences stay
        // readable. A statement with another head keeps its text and fails the comparison.
        if (sql.startsWith(QStringLiteral("INSERT INTO `d`.`t` (`id`,`name`) VALUES ")))
            name = QStringLiteral("INSERT %1").arg(++inserts);
        // Recorded before any throw, so the failing statement shows up in the sequence as well.
        ran.append(name);
        if (name == QStringLiteral("ROLLBACK") && rollbackFails)
            throw AppError(QStringLiteral("fail ROLLBACK"));
        // A prefix match lets "START" stand for "START TRANSACTION". The empty case is excluded
        // first because every text starts with the empty string.
        if (!failing.isEmpty() && name.startsWith(failing))
            throw AppError(QStringLiteral("fail ") + name);
    };
    // No count of rows can be -1, so a success that left the variable unset would show.
    qsizetype imported = -1;
    const QString thrown = failureOf([&] {
        imported = CSVImport::importRows(run, SQL::qualified("d", "t"), unquoted({"id", "name"}),
            numberedRows(rows), true, unlimited);
    });
    QCOMPARE(ran, sequence);
    if (error.isEmpty()) {
        QCOMPARE(thrown, QStringLiteral("<no failure>"));
        QCOMPARE(imported, qsizetype(rows));
    } else {
        QCOMPARE(thrown, error);
    }
}

void CSVImportRulesTest::texts()
{
    QList<QStringList> rows = {{"id", "name"}, {"1", "a"}};
    QCOMPARE(CSVImport::summary(rows), QStringLiteral("1 rows · 2 columns"));
    QCOMPARE(CSVImport::summary({{"id", "name", "Note"}}), QStringLiteral("0 rows · 3 columns"));
    QCOMPARE(CSVImport::summary({}), QString());
    for (int i = 2; i < 9; ++i)
        rows.append({QString::number(i), QStringLiteral("x")});
    const QStringList preview = CSVImport::previewLines(rows);
    // rows now holds the header and the ids 1 to 8; the preview stops after the header and five
    // rows, so its last line has id 5.
    QCOMPARE(preview.size(), qsizetype(6));
    QCOMPARE(preview.first(), QStringLiteral("id   |   name"));
    QCOMPARE(preview.last(), QStringLiteral("5   |   x"));
    QCOMPARE(CSVImport::previewLines({{"only"}}), QStringList {"only"});
    QCOMPARE(CSVImport::confirmTitle(1), QStringLiteral("Import 1 rows?"));
    QCOMPARE(CSVImport::confirmTitle(12000), QStringLiteral("Import 12000 rows?"));
    QCOMPARE(CSVImport::confirmDetail("Local", "shop", "items"),
        QStringLiteral("Rows will be appended to Local / shop / items."));
}

QTEST_GUILESS_MAIN(CSVImportRulesTest)
#include "tst_csvimport_rules.moc"
