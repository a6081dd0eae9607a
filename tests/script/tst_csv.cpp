/*
 * Pins down the CSV text that SQL::csv writes for a QueryResult and the way SQL::parseCSV and
 * SQL::parseCSVFields take such text apart. Table-driven checks come in pairs: a slot ending in
 * _data fills the rows, and Qt Test then calls the slot of the same name once per row. The written
 * form quotes column names and values and leaves only NULL bare, as \N. parseCSVFields reports
 * whether a field was quoted and so can tell NULL from the text \N, while parseCSV returns the
 * same two characters for both. The last check joins both directions by writing random results and
 * reading them back.
 */
#include "core/AppError.h"
#include "core/CSV.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Velmorant;

// Lets a QueryResult travel through the test table as a column, from addColumn to QFETCH.
Q_DECLARE_METATYPE(Velmorant::QueryResult)

using Rows = QList<QStringList>;
using Flags = QList<QList<bool>>;

namespace {

QueryResult result(const QStringList &names, QList<Row> rows)
{
    QueryResult result;
    for (const QString &name : names) {
        Field field;
        field.name = name;
        result.fields.push_back(field);
    }
    result.rows = std::move(rows);
    return result;
}

// The fields "name" and "notes"; o'clock with a text holding a comma and a line feed, then NULL
// with a text in double quotes.
QueryResult sample()
{
    return result({"name", "notes"},
        {{QStringLiteral("o'clock"), QStringLiteral("one, two\nthree")},
            {std::nullopt, QStringLiteral("\"quoted\"")}});
}

} // namespace

class CsvTest : public QObject {
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
    void writtenSampleReadsBack();
    void reads_data();
    void reads();
    void reportsQuoting_data();
    void reportsQuoting();
    void fails_data();
    void fails();
    void randomResultsRoundTrip();
};

void CsvTest::writes_data()
{
    QTest::addColumn<QueryResult>("input");
    // Qt Test stores a bare string literal as a QString, so the expected values are wrapped in
    // QByteArray to match the type of this column.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("sample with a comma, a line feed, NULL and double quotes")
        << sample()
        << QByteArray("\"name\",\"notes\"\r\n"
                      "\"o'clock\",\"one, two\nthree\"\r\n"
                      "\\N,\"\"\"quoted\"\"\"\r\n");
    QTest::addRow("numbers and the empty text are quoted")
        << result({"n", "e"}, {{QStringLiteral("42"), QStringLiteral("")}})
        << QByteArray("\"n\",\"e\"\r\n\"42\",\"\"\r\n");
    QTest::addRow("a text that is itself \\N stays apart from NULL") << result({"a", "b"},
        {{QStringLiteral("\\N"), std::nullopt}}) << QByteArray("\"a\",\"b\"\r\n\"\\N\",\\N\r\n");
    QTest::addRow("double quotes in column names are doubled")
        << result({"say \"hi\"", "x"}, {}) << QByteArray("\"say \"\"hi\"\"\",\"x\"\r\n");
    QTest::addRow("columns without rows give the header line")
        << result({"a"}, {}) << QByteArray("\"a\"\r\n");
    QTest::addRow("neither columns nor rows give one line end")
        << QueryResult() << QByteArray("\r\n");
    // The literal is split after \x9f because a hex escape takes in all hex digits that follow it;
    // the "e" of the name would otherwise become part of the escape.
    QTest::addRow("text outside ASCII is written unchanged")
        << result({QString::fromUtf8("straße")}, {{QString::fromUtf8("日本 😀")}})
        << QByteArray("\"stra\xc3\x9f"
                      "e\"\r\n\"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\"\r\n");
    QTest::addRow("carriage returns inside values stay inside the quotes")
        << result({"a"}, {{QStringLiteral("x\r\ny")}}) << QByteArray("\"a\"\r\n\"x\r\ny\"\r\n");
}

void CsvTest::writes()
{
    QFETCH(QueryResult, input);
    QFETCH(QByteArray, bytes);
    QCOMPARE(SQL::csv(input).toUtf8(), bytes);
}

void CsvTest::writtenSampleReadsBack()
{
    const QueryResult input = sample();
    const QString text = SQL::csv(input);
    const Rows rows = SQL::parseCSV(text);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(
        rows, (Rows {{"name", "notes"}, {"o'clock", "one, two\nthree"}, {"\\N", "\"quoted\""}}));

    // Only the unquoted \N is the NULL marker; every written value is quoted.
    const QList<CSVRow> fields = SQL::parseCSVFields(text);
    // QCOMPARE returns from the slot on a mismatch, so the row count has to be checked before
    // fields[2] is read.
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields[2][0], (CSVField {QStringLiteral("\\N"), false}));
    QCOMPARE(fields[2][1], (CSVField {QStringLiteral("\"quoted\""), true}));

    // Both cells read back as the same two characters, so only the quoted flag keeps them apart.
    const QString tricky = SQL::csv(result({"a", "b"}, {{QStringLiteral("\\N"), std::nullopt}}));
    const QList<CSVRow> back = SQL::parseCSVFields(tricky);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[1], (CSVRow {{QStringLiteral("\\N"), true}, {QStringLiteral("\\N"), false}}));
}

void CsvTest::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rows>("rows");
    QTest::addRow("CRLF line ends") << "a,b\r\n1,2\r\n" << Rows {{"a", "b"}, {"1", "2"}};
    QTest::addRow("LF line ends") << "a,b\n1,2\n" << Rows {{"a", "b"}, {"1", "2"}};
    QTest::addRow("CR line ends") << "a,b\r1,2\r" << Rows {{"a", "b"}, {"1", "2"}};
    QTest::addRow("mixed line ends") << "a\r\nb\rc\nd" << Rows {{"a"}, {"b"}, {"c"}, {"d"}};
    QTest::addRow("no line end after the last row") << "a,b\n1,2" << Rows {{"a", "b"}, {"1", "2"}};
    QTest::addRow("trailing empty field") << "a,b\n1," << Rows {{"a", "b"}, {"1", ""}};
    QTest::addRow("trailing empty field before a line end") << "a,b\r\n1,\r\n"
                                                            << Rows {{"a", "b"}, {"1", ""}};
    QTest::addRow("only a comma") << "," << Rows {{"", ""}};
    // A line end closes a row and does not open another: "a\n\nb\n" has three line ends and gives
    // three rows, the blank line being a row with one empty field.
    QTest::addRow("blank line inside") << "a\n\nb\n" << Rows {{"a"}, {""}, {"b"}};
    QTest::addRow("blank CRLF line inside") << "a\r\n\r\nb" << Rows {{"a"}, {""}, {"b"}};
    QTest::addRow("blank CR line inside") << "a\r\rb\r" << Rows {{"a"}, {""}, {"b"}};
    QTest::addRow("a single line feed") << "\n" << Rows {{""}};
    QTest::addRow("empty text") << "" << Rows {};
    QTest::addRow("quoted commas, line ends and double quotes") << "\"a,b\",\"c\nd\",\"e\"\"f\"\n"
                                                                << Rows {{"a,b", "c\nd", "e\"f"}};
    QTest::addRow("CR LF inside a quoted field stays") << "\"a\r\nb\"\r\n" << Rows {{"a\r\nb"}};
    // A double quote opens a quoted field only as the field's first character. Here it comes after
    // "ab", so the comma still splits the line and the quotes stay in the texts.
    QTest::addRow("double quote inside an unquoted field") << "ab\"c,d\"\n"
                                                           << Rows {{"ab\"c", "d\""}};
    QTest::addRow("text after a closing quote joins the field")
        << "\"ab\"cd,e" << Rows {{"abcd", "e"}};
    QTest::addRow("empty quoted fields") << "\"\",\"\"\r\n" << Rows {{"", ""}};
    QTest::addRow("quoted empty field at the end") << "a,\"\"" << Rows {{"a", ""}};
    // The last row has neither text nor a line end, and its quotes alone make it count. Without
    // them the text would end after the first row.
    QTest::addRow("last row of one quoted empty field without a line end")
        << "a\r\n\"\"" << Rows {{"a"}, {""}};
    QTest::addRow("NULL marker comes back as its two characters")
        << "\\N,\"\\N\"" << Rows {{"\\N", "\\N"}};
    QTest::addRow("rows of different widths") << "a,b,c\n1\n" << Rows {{"a", "b", "c"}, {"1"}};
    QTest::addRow("spaces are kept") << " a , b \n" << Rows {{" a ", " b "}};
    QTest::addRow("text outside ASCII") << QString::fromUtf8(
        "\"日本\",😀\n") << Rows {{QString::fromUtf8("日本"), QString::fromUtf8("😀")}};
}

void CsvTest::reads()
{
    QFETCH(QString, text);
    QFETCH(Rows, rows);
    try {
        QCOMPARE(SQL::parseCSV(text), rows);
    } catch (const AppError &error) {
        QFAIL(qPrintable(error.message()));
    }
}

void CsvTest::reportsQuoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Flags>("quoted");
    QTest::addRow("bare and quoted NULL markers") << "\\N,\"\\N\"\r\n" << Flags {{false, true}};
    QTest::addRow("empty quoted and empty bare fields") << "\"\",,x\n"
                                                        << Flags {{true, false, false}};
    // The flag records how a field began: x"y" is unquoted, and "a"b stays quoted although text
    // follows the closing quote.
    QTest::addRow("double quote later in a field does not count") << "x\"y\",\"a\"b\n"
                                                                  << Flags {{false, true}};
    QTest::addRow("a new row starts unquoted") << "\"a\"\nb\n" << Flags {{true}, {false}};
    QTest::addRow("blank line") << "\"a\"\n\n" << Flags {{true}, {false}};
}

void CsvTest::reportsQuoting()
{
    QFETCH(QString, text);
    QFETCH(Flags, quoted);
    const QList<CSVRow> rows = SQL::parseCSVFields(text);
    Flags flags;
    for (const CSVRow &row : rows) {
        QList<bool> line;
        for (const CSVField &field : row)
            line.append(field.quoted);
        flags.append(line);
    }
    QCOMPARE(flags, quoted);
}

void CsvTest::fails_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("open quote after a comma") << "a,\"open";
    QTest::addRow("a lone double quote") << "\"";
    // After the opening quote and abc, the last two double quotes stand for one quote inside the
    // field, so the closing one is still awaited when the text ends.
    QTest::addRow("doubled quote at the end keeps the field open") << "\"abc\"\"";
    QTest::addRow("open quote on a later line") << "a\n\"b\nc\n";
    QTest::addRow("open quote across CRLF lines") << "\"a\r\nb\r\n";
}

void CsvTest::fails()
{
    QFETCH(QString, text);
    try {
        const Rows rows = SQL::parseCSV(text);
        QFAIL(qPrintable(QStringLiteral("no failure, %1 rows").arg(rows.size())));
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("The CSV has an unterminated quoted field."));
    }
}

// Whatever the values hold, reading the written text back, with only an unquoted \N as NULL,
// gives the result's names and cells again.
void CsvTest::randomResultsRoundTrip()
{
    // The pieces are the characters that matter to CSV, mixed with plain and non-ASCII text.
    // Joining them builds further cases: a backslash followed by "N" makes the NULL marker as a
    // text, and "\r" followed by "\n" makes a CRLF.
    const QStringList pieces
        = {"a", ",", "\"", "\n", "\r", "\r\n", "\\", "N", "\\N", " ", "é", "😀", "\"\""};
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    QRandomGenerator random(20261219);
    const auto randomText = [&] {
        QString text;
        // Between 0 and 4 pieces, so empty names and empty cells occur too.
        const int length = random.bounded(5);
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        // At least one column is needed: a result without columns is written as a lone line end,
        // which reads back as a row with one empty field and not as an empty list of names.
        const int width = 1 + random.bounded(4);
        QStringList names;
        for (int column = 0; column < width; ++column)
            names.append(randomText());
        QList<Row> rows(random.bounded(4));
        for (Row &row : rows) {
            for (int column = 0; column < width; ++column)
                row.push_back(random.bounded(4) == 0 ? Cell() : Cell(randomText()));
        }
        // rows is copied here and not moved, since the parsed cells are compared with it below.
        const QueryResult input = result(names, rows);
        const QString text = SQL::csv(input);

        const QList<CSVRow> read = SQL::parseCSVFields(text);
        // The header line adds one row. Line ends inside values must not change this count, and
        // the check guards the indexing of read that follows.
        QCOMPARE(read.size(), qsizetype(rows.size() + 1));
        QStringList readNames;
        for (const CSVField &field : read[0])
            readNames.append(field.text);
        QCOMPARE(readNames, names);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            Row cells;
            // A bare \N becomes a NULL cell, while a quoted one stays a text of two characters.
            // Without the test of the flag, a random text \N would come back as NULL and the
            // comparison would fail.
            for (const CSVField &field : read[qsizetype(r + 1)])
                cells.push_back(!field.quoted && field.text == QStringLiteral("\\N")
                        ? Cell()
                        : Cell(field.text));
            QVERIFY2(cells == rows[r], qPrintable(text));
        }
    }
}

// Runs the slots under a QCoreApplication, without a GUI. The moc output is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(CsvTest)
#include "tst_csv.moc"
