// The CSV import through the management sheet against the test server: the file is answered by
// the session's questions double, and the rows are read back from the server.
#include "client/MySQLConnection.h"
#include "core/SQL.h"
#include "session/ServerSession.h"
#include "session/SessionStatements.h"
#include "sheets/CSVImport.h"
#include "sheets/ManagementView.h"
#include "tests/controls/Screenshots.h"
#include "tests/harness/FailureOf.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/harness/WaitingPipe.h"
#include "tests/session/SessionTestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace Velmorant;
using namespace Velmorant::SessionTest;

// Drives the CSV import sheet from its own buttons, with a real session on the test server behind
// it, and judges the result from three sides: the sheet's labels and state, the session's error
// and status, and the rows and statements the server itself recorded. One admin, one database and
// one session are built once and serve all tests; before each test the table is emptied and the
// counters and the questions double are reset. A typical test writes a file, lets choose() feed
// its path to the open panel, clicks the import button through importAndSettle() and compares
// server rows in the text form that serverRow() and rowsOnServer() share. The tests of the
// statement size limit call the import function directly, on a connection of their own.
class CSVImportSheetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void importWritesEveryValueExactly();
    void formAreaFitsThePreviewAtOnce();
    void switchOffKeepsTheNullMarkerAsText();
    void failingBatchRollsBackTheWholeImport();
    void batchesStayWithinTheServersPacket();
    void statementAtTheServersLimit_data();
    void statementAtTheServersLimit();
    void refusedFileKeepsTheChosenOne_data();
    void refusedFileKeepsTheChosenOne();
    void fileOfExactlyTheLimitIsRead();
    void namedPipeIsRefusedUnopened();
    void exportedPageImportsBackUnchanged();
    void importChecksBeforeAsking_data();
    void importChecksBeforeAsking();
    void declinedPanelAndConfirmationChangeNothing();
    void confirmedImportIsRefusedWhileBusy();

private:
    std::unique_ptr<ManagementView> openSheet();
    QString writeFile(const QString &name, const QByteArray &bytes);
    void choose(ManagementView &view, const QString &path);
    void importAndSettle(ManagementView &view);
    QString shownError(ManagementView &view);
    QString label(ManagementView &view, const char *name);
    QString rowsOnServer(int fromId, int toId);
    // The statements of the session's connection from its last START TRANSACTION to its end.
    QStringList lastTransaction();

    // Declared in the order of dependence: the scratch database is built on the admin, and the
    // session works in that database. cleanupTestCase() releases them in the reverse order.
    std::unique_ptr<Admin> m_admin;
    std::unique_ptr<ScratchDatabase> m_database;
    // Shared with the session's services, so what a test sets here answers the questions that the
    // session and its sheets ask.
    std::shared_ptr<ConfirmRecorder> m_confirm = std::make_shared<ConfirmRecorder>();
    std::shared_ptr<ServerSession> m_session;
    QTemporaryDir m_files;
    QString m_table;
    // The next answer of the open panel: a path is a chosen file, no value is a cancelled panel.
    std::optional<QString> m_nextPath;
    // Counts the open panels asked for since init(); choose() compares it before and after its
    // click.
    int m_panels = 0;
    // Counts how often the sheet asked to be closed. The tests read 1 as a finished import and 0
    // as a sheet that stayed open.
    int m_dismissed = 0;
};

void CSVImportSheetTest::initTestCase()
{
    QVERIFY(m_files.isValid());
    MySQLConnection::initializeLibrary();
    m_admin = std::make_unique<Admin>();
    // lastTransaction() reads back the statements the server received, so logging is turned on
    // before the session under test connects.
    m_admin->enableGeneralLog();
    m_database = std::make_unique<ScratchDatabase>(*m_admin, QStringLiteral("vt_csvimport"));
    m_table = uniqueName(QStringLiteral("csv"));
    // Each column has a part in the tests: body tells NULL from empty text, note stays out of the
    // files that are imported here so that its default must appear, and twice is generated, so a
    // header naming it has to be refused.
    m_admin->run(QStringLiteral("CREATE TABLE ") + m_database->table(m_table)
        + QStringLiteral(" (id INT PRIMARY KEY, body TEXT NULL, note VARCHAR(20) NULL DEFAULT "
                         "'dflt', twice INT AS (id * 2) VIRTUAL) ENGINE=InnoDB CHARACTER SET "
                         "utf8mb4 COLLATE utf8mb4_bin"));
    m_session = connectedSession(rootProfile(), services(m_confirm));
    m_session->selectTable(m_table, m_database->name());
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->selectedTable(), m_table);
    // Four columns, the generated one included: the session knows it, and still the import must
    // not accept it.
    QCOMPARE(m_session->columns().size(), size_t(4));
}

void CSVImportSheetTest::cleanupTestCase()
{
    // The session goes first, while its server side still exists; the database goes before the
    // admin it was given by reference.
    m_session.reset();
    m_database.reset();
    m_admin.reset();
}

void CSVImportSheetTest::init()
{
    m_confirm->clear();
    m_confirm->open = [this](const UserQuestions::OpenRequest &request) {
        ++m_panels;
        // Any file type may be chosen.
        if (!request.nameFilters.isEmpty())
            return std::optional<QString>();
        return m_nextPath;
    };
    // The session outlives the single test, so an error left by the one before would be taken for
    // a failure of this one.
    m_session->setError(std::nullopt);
    m_dismissed = 0;
    m_panels = 0;
    // The tests reuse the same small ids, such as 1 and 2, and id is the primary key: rows left
    // over would make the next import fail as duplicates.
    m_admin->run(QStringLiteral("DELETE FROM ") + m_database->table(m_table));
}

void CSVImportSheetTest::cleanup()
{
    m_confirm->clear();
}

std::unique_ptr<ManagementView> CSVImportSheetTest::openSheet()
{
    // The view gets a plain pointer to the session, which the fixture keeps alive beyond each
    // test. The callback just counts, it closes nothing, so a test can go on reading the view
    // after a successful import.
    return std::make_unique<ManagementView>(
        m_session.get(), ManagementSheet::ImportCSV, std::nullopt, [this] { ++m_dismissed; });
}

QString CSVImportSheetTest::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_files.filePath(name);
    QFile file(path);
    // A file that was cut short would make a test fail for the wrong reason, so a failed or
    // partial write ends the whole run. The file is closed when the function returns, before the
    // caller hands the path to the sheet.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void CSVImportSheetTest::choose(ManagementView &view, const QString &path)
{
    m_nextPath = path;
    // The click returns after the panel has been answered, so the count must have risen by exactly
    // one. A failed comparison leaves this helper but not the test that called it.
    const int before = m_panels;
    view.findChild<QPushButton *>("chooseCSV")->click();
    QCOMPARE(m_panels, before + 1);
}

void CSVImportSheetTest::importAndSettle(ManagementView &view)
{
    // The confirmation is answered by the double inside the click. What follows on the server runs
    // on, so the session has to settle before rows, errors or dismissals are compared.
    view.findChild<QPushButton *>("apply")->click();
    QVERIFY(settle(*m_session));
}

QString CSVImportSheetTest::shownError(ManagementView &view)
{
    QLabel *error = view.findChild<QLabel *>("error");
    // Most tests do not show the window, and a child of an unshown window is not visible whatever
    // its own state. isHidden() still tells whether the label itself was hidden.
    return error->isHidden() ? QString() : error->text();
}

QString CSVImportSheetTest::label(ManagementView &view, const char *name)
{
    QLabel *found = view.findChild<QLabel *>(name);
    // A label that does not exist and one that is hidden give the same mark, so the tests need not
    // care which of the two the sheet uses for an absent preview row.
    return found && !found->isHidden() ? found->text() : QStringLiteral("<hidden>");
}

// One line per row, its cells joined by spaces.
static QString joinedRows(const QueryResult &result)
{
    QStringList lines;
    for (const Row &row : result.rows) {
        QStringList cells;
        for (const Cell &cell : row)
            cells.append(cell.value_or(QStringLiteral("<NULL>")));
        lines.append(cells.join(u' '));
    }
    return lines.join(u'\n');
}

QString CSVImportSheetTest::rowsOnServer(int fromId, int toId)
{
    // NULL, the empty text and the text \N stay apart: IS NULL and the bytes in hexadecimal.
    const QueryResult result = m_admin->run(
        QStringLiteral("SELECT id, body IS NULL, HEX(body), note FROM %1 WHERE id BETWEEN %2 "
                       "AND %3 ORDER BY id")
            .arg(m_database->table(m_table))
            .arg(fromId)
            .arg(toId));
    return joinedRows(result);
}

QStringList CSVImportSheetTest::lastTransaction()
{
    // Read by connection id, so the admin's own statements, such as the DELETE in init(), are not
    // among them.
    const QStringList all = m_admin->statementsOf(m_session->connectionID());
    // The session is shared by all tests, so earlier imports are in the list as well; the last
    // start marks the latest one. With none at all the result is empty.
    const qsizetype start = all.lastIndexOf(QStringLiteral("START TRANSACTION"));
    if (start < 0)
        return {};
    QStringList statements;
    for (const QString &statement : all.sliced(start)) {
        if (statement.startsWith(QStringLiteral("INSERT INTO ")))
            // Each batch by the number of row tuples it carries.
            statements.append(QStringLiteral("INSERT %1").arg(statement.count(u"),(") + 1));
        else
            statements.append(statement);
        // What follows is the refresh, not the import.
        if (statement == u"COMMIT" || statement == u"ROLLBACK")
            break;
    }
    return statements;
}

namespace {

QString hex(const QString &text)
{
    // In capitals, as the server's HEX() writes its digits.
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

QString serverRow(int id, const std::optional<QString> &body)
{
    // Builds the line that rowsOnServer() gives for such a row: id, the IS NULL flag, the bytes
    // and the default of note. Id 1 with the text a becomes "1 0 61 dflt"; without a body it is "1
    // 1 <NULL> dflt".
    return QStringLiteral("%1 %2 %3 dflt")
        .arg(id)
        .arg(body ? 0 : 1)
        .arg(body ? hex(*body) : QStringLiteral("<NULL>"));
}

// Writes count rows with ascending ids from first. The row at duplicateAt, counted from zero,
// takes the first id again: dataFile(100, 450, 250) runs from 100 to 549 but has 100 once more
// where 350 would stand. The default of -1 matches no row.
QByteArray dataFile(int first, int count, int duplicateAt = -1)
{
    QByteArray bytes("id,body\n");
    for (int i = 0; i < count; ++i)
        bytes += QByteArray::number(i == duplicateAt ? first : first + i) + ",row\n";
    return bytes;
}

} // namespace

void CSVImportSheetTest::importWritesEveryValueExactly()
{
    // Each row holds one case that is easily confused with its neighbour: the bare marker is NULL,
    // while the quoted one, the one in lower case and the one after a space are text; a bare and a
    // quoted empty field are both empty text. Row 5 has a comma, doubled quotes and a line break
    // inside quotes, and row 8 ends in a no-break space that trimming could lose.
    const QByteArray bytes = "\xEF\xBB\xBF"
                             "id,body\r\n"
                             "1,\\N\r\n"
                             "2,\"\\N\"\r\n"
                             "3,\r\n"
                             "4,\"\"\r\n"
                             "5,\"a,b \"\"q\"\"\r\nline\"\r\n"
                             "6,\\n\r\n"
                             "7, \\N\r\n"
                             "8,it's \xC3\xBC \xF0\x9F\x98\x80 \xC2\xA0\r\n";
    const QString path = writeFile(QStringLiteral("values.csv"), bytes);
    std::unique_ptr<ManagementView> view = openSheet();
    QCOMPARE(label(*view, "csvSummary"), QStringLiteral("<hidden>"));
    QCOMPARE(
        view->findChild<QCheckBox *>("csvNull")->text(), QStringLiteral("Treat \\N as SQL NULL"));
    QVERIFY(view->findChild<QCheckBox *>("csvNull")->isChecked());
    choose(*view, path);
    QCOMPARE(shownError(*view), QString());
    QCOMPARE(label(*view, "csvName"), QStringLiteral("values.csv"));
    // The summary leaves the header out of its count; csvRows, compared below, keeps it as its
    // first entry and so has nine.
    QCOMPARE(label(*view, "csvSummary"), QStringLiteral("8 rows · 2 columns"));
    // The byte-order mark is gone from the first header name.
    QCOMPARE(label(*view, "csvPreviewRow0"), QStringLiteral("id   |   body"));
    QCOMPARE(label(*view, "csvPreviewRow1"), QStringLiteral("1   |   \\N"));
    // The preview shows the decoded value, with the doubled quotes reduced to single ones and the
    // line break kept. It ends after five data rows, so there is no row 6.
    QCOMPARE(label(*view, "csvPreviewRow5"), QStringLiteral("5   |   a,b \"q\"\r\nline"));
    QCOMPARE(label(*view, "csvPreviewRow6"), QStringLiteral("<hidden>"));
    QCOMPARE(view->state().csvRows.size(), qsizetype(9));
    if (TestSupport::Screenshots::asked()) {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(TestSupport::Screenshots().save(view.get(), QStringLiteral("csvimport-sheet")));
    }

    importAndSettle(*view);
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Import 8 rows?"));
    QCOMPARE(m_confirm->lastDetail,
        "Rows will be appended to " + m_session->profile().name + " / " + m_database->name() + " / "
            + m_table + ".");
    QCOMPARE(m_confirm->lastButtonOrSQL, QStringLiteral("Import rows"));
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    // The trailing dflt in each expected row also shows that a column absent from the header is
    // left to its default.
    QCOMPARE(rowsOnServer(1, 8),
        QStringList({serverRow(1, std::nullopt), serverRow(2, u"\\N"_qs), serverRow(3, u""_qs),
                        serverRow(4, u""_qs), serverRow(5, u"a,b \"q\"\r\nline"_qs),
                        serverRow(6, u"\\n"_qs), serverRow(7, u" \\N"_qs),
                        serverRow(8, QString::fromUtf8("it's \xC3\xBC \xF0\x9F\x98\x80 \xC2\xA0"))})
            .join(u'\n'));
    QCOMPARE(lastTransaction(), (QStringList {"START TRANSACTION", "INSERT 8", "COMMIT"}));
    // The page is read again after the import.
    QCOMPARE(m_session->tableResult().rows.size(), size_t(8));
}

void CSVImportSheetTest::formAreaFitsThePreviewAtOnce()
{
    QByteArray bytes = "id,body\r\n";
    for (int row = 1; row <= 8; ++row)
        bytes += QByteArray::number(row) + ",a longer text that wraps in the preview "
            + QByteArray(60, 'x') + "\r\n";
    const QString path = writeFile(QStringLiteral("tall.csv"), bytes);
    std::unique_ptr<ManagementView> view = openSheet();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    auto *area = view->findChild<QScrollArea *>("formArea");
    // Taken before a file is chosen, as the height that the form with its preview must exceed;
    // otherwise the test would prove nothing about growing.
    const int empty = area->height();

    m_nextPath = path;
    // Clicked here and not through choose(), since the height must be looked at right after the
    // layout steps this click has queued.
    QTest::mouseClick(view->findChild<QPushButton *>("chooseCSV"), Qt::LeftButton);
    QCOMPARE(label(*view, "csvSummary"), QStringLiteral("8 rows · 2 columns"));
    // The preview makes the form taller: the area grows with it once the layout has run, not at
    // a later refresh.
    QVERIFY(TestSupport::runQueuedSteps());
    const int content = area->widget()->heightForWidth(area->viewport()->width());
    QVERIFY2(content > empty, qPrintable(QStringLiteral("%1 %2").arg(content).arg(empty)));
    // The area follows its content up to 480 and scrolls beyond that: content of 300 gives an area
    // of 300 without a bar, content of 600 gives 480 with one.
    QCOMPARE(area->height(), std::min(content, 480));
    QCOMPARE(area->verticalScrollBar()->isVisible(), content > 480);
}

void CSVImportSheetTest::switchOffKeepsTheNullMarkerAsText()
{
    const QString path = writeFile(QStringLiteral("marker.csv"), "id,body\n20,\\N\n21,\"\\N\"\n");
    std::unique_ptr<ManagementView> view = openSheet();
    choose(*view, path);
    // The box starts checked, so a single click turns it off. Both rows must then arrive as the
    // same two characters, quoted or not.
    view->findChild<QCheckBox *>("csvNull")->click();
    QVERIFY(!view->state().csvNull);
    importAndSettle(*view);
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(rowsOnServer(20, 21), serverRow(20, u"\\N"_qs) + u'\n' + serverRow(21, u"\\N"_qs));
}

void CSVImportSheetTest::failingBatchRollsBackTheWholeImport()
{
    // Data row 250 repeats the first id: the second of three batches fails.
    std::unique_ptr<ManagementView> view = openSheet();
    choose(*view, writeFile(QStringLiteral("duplicate.csv"), dataFile(100, 450, 250)));
    QCOMPARE(label(*view, "csvSummary"), QStringLiteral("450 rows · 2 columns"));
    importAndSettle(*view);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Import 450 rows?"));
    // 1062 is the server's error for a duplicate key.
    QVERIFY2(m_session->error().value_or(QString()).startsWith(QStringLiteral("MySQL 1062: ")),
        qPrintable(m_session->error().value_or(QStringLiteral("<no error>"))));
    QCOMPARE(m_session->status(), QStringLiteral("Importing CSV… failed"));
    QCOMPARE(m_dismissed, 0);
    // The sheet keeps its file for another try, and its own error label stays empty because the
    // failure is reported by the session.
    QCOMPARE(view->state().csvName, QStringLiteral("duplicate.csv"));
    QCOMPARE(shownError(*view), QString());
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + m_database->table(m_table)),
        Cell(QStringLiteral("0")));
    // The second INSERT is listed because the server received it before it failed. The last 50
    // rows were not sent, and the rollback also took back the first 200, hence the count of 0
    // above.
    QCOMPARE(lastTransaction(),
        (QStringList {"START TRANSACTION", "INSERT 200", "INSERT 200", "ROLLBACK"}));

    // The same sheet imports a corrected file.
    m_session->setError(std::nullopt);
    choose(*view, writeFile(QStringLiteral("fixed.csv"), dataFile(100, 450)));
    importAndSettle(*view);
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT COUNT(DISTINCT id) FROM ")
                 + m_database->table(m_table) + QStringLiteral(" WHERE body = 'row'")),
        Cell(QStringLiteral("450")));
    QCOMPARE(lastTransaction(),
        (QStringList {"START TRANSACTION", "INSERT 200", "INSERT 200", "INSERT 50", "COMMIT"}));
}

void CSVImportSheetTest::batchesStayWithinTheServersPacket()
{
    // 200 rows of 9 MB in all, each value with an apostrophe: sent in hexadecimal they are twice
    // that, more than one statement may carry.
    const qint64 packet
        = m_admin->scalar(QStringLiteral("SELECT @@max_allowed_packet")).value_or("0").toLongLong();
    // Each body has 5 + 45,000 bytes, 9,001,000 for all 200 rows and 18,002,000 in hexadecimal.
    // With a packet below 18,000,000 they cannot fit into one statement; a server set higher would
    // make the test pass without any splitting, so it stops here instead.
    QVERIFY(packet > 0 && packet < 18'000'000);
    QByteArray bytes("id,body\n");
    for (int i = 0; i < 200; ++i)
        bytes += QByteArray::number(i) + ",it's " + QByteArray(45'000, 'a' + char(i % 26)) + '\n';
    QVERIFY(bytes.size() < CSVImport::maxFileBytes);
    std::unique_ptr<ManagementView> view = openSheet();
    choose(*view, writeFile(QStringLiteral("wide.csv"), bytes));
    importAndSettle(*view);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Import 200 rows?"));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    // A server drops the connection on a packet that is too large, so being connected is part of
    // the proof.
    QVERIFY(m_session->connected());
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE body LIKE 'it''s %'")
                                 .arg(m_database->table(m_table))),
        Cell(QStringLiteral("200")));
    const QStringList statements = lastTransaction();
    // More than three statements means at least two INSERTs between the start and the commit. The
    // exact number depends on the server's packet size, so just the sum of their rows is compared.
    QVERIFY2(statements.size() > 3, qPrintable(statements.join(u'|')));
    QCOMPARE(statements.first(), QStringLiteral("START TRANSACTION"));
    QCOMPARE(statements.last(), QStringLiteral("COMMIT"));
    int rows = 0;
    for (const QString &insert : statements.sliced(1, statements.size() - 2))
        rows += insert.sliced(QStringLiteral("INSERT ").size()).toInt();
    QCOMPARE(rows, 200);
}

void CSVImportSheetTest::statementAtTheServersLimit_data()
{
    QTest::addColumn<int>("overLimit");
    QTest::addRow("exactly the largest statement is accepted") << 0;
    QTest::addRow("one byte more is refused before it is sent") << 1;
}

void CSVImportSheetTest::statementAtTheServersLimit()
{
    QFETCH(int, overLimit);
    const QString table = uniqueName(QStringLiteral("big"));
    // A table of its own with LONGTEXT, because a TEXT column ends at 65,535 bytes and would
    // refuse the value before the statement limit came into play.
    m_admin->run(QStringLiteral("CREATE TABLE ") + m_database->table(table)
        + QStringLiteral(" (id INT PRIMARY KEY, body LONGTEXT) ENGINE=InnoDB"));
    MySQLConnection connection(rootProfile());
    connection.connect(QString());
    const qint64 limit = SessionStatements::maxStatementBytes(connection);
    const CSVRow header {{"id", false}, {"body", false}};
    const QString head = QStringLiteral("INSERT INTO ") + m_database->table(table)
        + QStringLiteral(" (") + CSVImport::columnList(header) + QStringLiteral(") VALUES ");
    // The size of the whole statement with an empty body. What is missing up to the limit is then
    // filled with letters of one byte each: with a limit of 1,000 and 60 bytes here, the body gets
    // 940 letters, or 941 for the refused case. The comparison below confirms that sum.
    const qint64 emptyRow
        = (head + CSVImport::rowTuple({{"1", false}, {"", false}}, true)).toUtf8().size();
    const CSVRow row {{"1", false}, {QString(limit - emptyRow + overLimit, u'a'), false}};
    QCOMPARE((head + CSVImport::rowTuple(row, true)).toUtf8().size(), limit + overLimit);

    QStringList sent;
    const QString failure = failureOf([&] {
        CSVImport::importRows(
            [&](const QString &sql) {
                // Recorded before it is run, so a statement that fails is listed too. Six
                // characters are enough to tell them apart and keep the huge INSERT out of the
                // list; ROLLBACK becomes "ROLLBA".
                sent.append(sql.left(6));
                connection.query(sql);
            },
            m_database->table(table), header, {row}, true, limit);
    });
    if (overLimit == 0) {
        QCOMPARE(failure, QStringLiteral("<no failure>"));
        QCOMPARE(sent, (QStringList {"START ", "INSERT", "COMMIT"}));
        QCOMPARE(
            m_admin->scalar(QStringLiteral("SELECT LENGTH(body) FROM ") + m_database->table(table)),
            Cell(QString::number(row[1].text.size())));
    } else {
        // The header counts as row 1, so the first data row is row 2.
        QCOMPARE(failure,
            QStringLiteral("CSV row 2 is too large for one statement: the server accepts %1 bytes "
                           "at most.")
                .arg(limit));
        // The row is measured after the transaction has begun, so the refusal still has to end it
        // with a rollback, and no INSERT goes out.
        QCOMPARE(sent, (QStringList {"START ", "ROLLBA"}));
    }
    // Nothing went over the packet: the connection is still there.
    QVERIFY(!connection.isLost());
    QCOMPARE(connection.query(QStringLiteral("SELECT 1")).rows.size(), size_t(1));
}

void CSVImportSheetTest::refusedFileKeepsTheChosenOne_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString unknown = QStringLiteral("Unknown or generated column in CSV header: ");
    QByteArray big = "id,body\n1,";
    // Fills up to one byte past the limit: the ten bytes already there plus 9,999,991 letters make
    // 10,000,001.
    big += QByteArray(CSVImport::maxFileBytes + 1 - big.size(), 'a');
    QTest::addRow("one byte over the limit")
        << big << "Use SQL import for files larger than 10 MB.";
    QTest::addRow("latin-1 text") << QByteArray("id,body\n1,caf\xE9\n")
                                  << "The CSV must use UTF-8 encoding.";
    // The file ends after two bytes of a three-byte character, which shows up just when the
    // decoder is told that no more input follows.
    QTest::addRow("cut-off final sequence")
        << QByteArray("id,body\n1,\xE2\x82") << "The CSV must use UTF-8 encoding.";
    QTest::addRow("unterminated quote")
        << QByteArray("id,body\n1,\"open\n") << "The CSV has an unterminated quoted field.";
    QTest::addRow("empty file") << QByteArray() << "The CSV is empty.";
    // Header names must match the column names in letter case as well.
    QTest::addRow("letter case") << QByteArray("ID,body\n1,a\n") << unknown + "ID";
    QTest::addRow("generated column") << QByteArray("id,twice\n1,2\n") << unknown + "twice";
    QTest::addRow("repeated name")
        << QByteArray("id,body,id\n1,a,1\n") << "CSV headers must be unique.";
}

void CSVImportSheetTest::refusedFileKeepsTheChosenOne()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    std::unique_ptr<ManagementView> view = openSheet();
    choose(*view, writeFile(QStringLiteral("good.csv"), "id,body\n1,a\n2,b\n"));
    QCOMPARE(label(*view, "csvSummary"), QStringLiteral("2 rows · 2 columns"));
    choose(*view, writeFile(QStringLiteral("bad.csv"), bytes));
    // The error of the refused file stands next to the name and summary of the one chosen before,
    // so a refusal must not touch the state already held.
    QCOMPARE(shownError(*view), error);
    QCOMPARE(label(*view, "csvName"), QStringLiteral("good.csv"));
    QCOMPARE(label(*view, "csvSummary"), QStringLiteral("2 rows · 2 columns"));
    QCOMPARE(m_confirm->asked, 0);
    // The file that stayed still imports, and the error goes with the sheet.
    importAndSettle(*view);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Import 2 rows?"));
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(rowsOnServer(1, 2), serverRow(1, u"a"_qs) + u'\n' + serverRow(2, u"b"_qs));
}

void CSVImportSheetTest::fileOfExactlyTheLimitIsRead()
{
    std::unique_ptr<ManagementView> view = openSheet();
    // A refused file comes first so that an error is showing; the next choice must clear it as
    // well as read the file.
    choose(*view, writeFile(QStringLiteral("bad.csv"), "nope\n"));
    QCOMPARE(shownError(*view), QStringLiteral("Unknown or generated column in CSV header: nope"));
    QByteArray bytes = "id,body\n1,";
    bytes += QByteArray(CSVImport::maxFileBytes - bytes.size(), 'a');
    QCOMPARE(bytes.size(), qsizetype(10'000'000));
    choose(*view, writeFile(QStringLiteral("limit.csv"), bytes));
    QCOMPARE(shownError(*view), QString());
    QCOMPARE(label(*view, "csvName"), QStringLiteral("limit.csv"));
    QCOMPARE(label(*view, "csvSummary"), QStringLiteral("1 rows · 2 columns"));
    // The header line and "1," take ten bytes, so the single value must have the remaining
    // 9,999,990 characters. A shorter one would mean the file was cut.
    QCOMPARE(view->state().csvRows.at(1).at(1).size(), qsizetype(10'000'000 - 10));
}

void CSVImportSheetTest::namedPipeIsRefusedUnopened()
{
    std::unique_ptr<ManagementView> view = openSheet();
    choose(*view, writeFile(QStringLiteral("good.csv"), "id,body\n1,a\n"));
    // Its writer stands ready: opened, the pipe would hand over a file of three rows at once.
    const QString path = m_files.filePath(QStringLiteral("pipe.csv"));
    const TestSupport::WaitingPipe pipe(path, "id,body\n7,x\n8,y\n9,z\n");
    QVERIFY(pipe.made());
    choose(*view, path);
    // The earlier file has one row and the pipe offers three, so the summary below would give away
    // a pipe that was read.
    QCOMPARE(shownError(*view), QStringLiteral("“pipe.csv” is not a regular file."));
    QCOMPARE(label(*view, "csvName"), QStringLiteral("good.csv"));
    QCOMPARE(label(*view, "csvSummary"), QStringLiteral("1 rows · 2 columns"));
}

// The page's CSV export shows bytes as 0x and hexadecimal digits; read back into the same
// columns they are those bytes again, while a text column keeps such text as text.
void CSVImportSheetTest::exportedPageImportsBackUnchanged()
{
    const QString name = uniqueName(QStringLiteral("bytes"));
    const QString table = m_database->table(name);
    m_admin->run(QStringLiteral("CREATE TABLE ") + table
        + QStringLiteral(" (id INT PRIMARY KEY, vb VARBINARY(10) NULL, bl BLOB NULL, fixed "
                         "BINARY(3) NULL, flags BIT(8) NULL, spot POINT NULL, label VARCHAR(10) "
                         "NULL)"));
    // The values probe the edges of the format: a zero byte, a quote and a line feed inside the
    // BLOB, two bytes in a BINARY(3) that the server pads with a zero, empty against NULL, and a
    // text that merely looks like hexadecimal.
    m_admin->run(QStringLiteral("INSERT INTO ") + table
        + QStringLiteral(" VALUES (1, X'00FF', X'00ff0a2227', X'6162', b'101', POINT(1, 2), "
                         "'0x00FF'), (2, '', '', X'000000', b'0', NULL, '0x'), (3, NULL, NULL, "
                         "NULL, NULL, NULL, NULL)"));
    // Reads the table in a form that is independent of the export: bytes through HEX() and the bit
    // column as a number. It is taken before the export and after the import, and the two must be
    // equal.
    const auto stored = [&] {
        return joinedRows(m_admin->run(
            QStringLiteral("SELECT id, HEX(vb), HEX(bl), HEX(fixed), flags + 0, HEX(spot), label "
                           "FROM %1 ORDER BY id")
                .arg(table)));
    };
    const QString before = stored();
    QCOMPARE(before.count(u'\n'), 2);

    // The session is shared, so the next test needs the usual table selected again, also when this
    // one fails halfway. The save answer refers to a local path and is removed for the same
    // reason.
    const auto reselect = qScopeGuard([this] {
        m_confirm->save = nullptr;
        m_session->selectTable(m_table, m_database->name());
        settle(*m_session);
    });
    m_session->selectTable(name, m_database->name());
    QVERIFY(settle(*m_session));
    const QString path = m_files.filePath(QStringLiteral("bytes.csv"));
    m_confirm->save
        = [&path](const UserQuestions::SaveRequest &) { return std::optional<QString>(path); };
    m_session->exportCSV();
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_session->status(), QStringLiteral("Exported 3 displayed rows"));
    // The import can then succeed only by bringing the rows back itself; with the old ones in
    // place their ids would collide.
    m_admin->run(QStringLiteral("DELETE FROM ") + table);

    std::unique_ptr<ManagementView> view = openSheet();
    choose(*view, path);
    QCOMPARE(shownError(*view), QString());
    // The padding shows as 0x616200 and the bits 101 as 0x05. The cell of the POINT is taken from
    // the sheet's own rows; whether its bytes are right is settled by the comparison at the end.
    QCOMPARE(label(*view, "csvPreviewRow1"),
        QStringLiteral("1   |   0x00FF   |   0x00FF0A2227   |   0x616200   |   0x05   |   ")
            + view->state().csvRows.at(1).at(5) + QStringLiteral("   |   0x00FF"));
    importAndSettle(*view);
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(stored(), before);
}

void CSVImportSheetTest::importChecksBeforeAsking_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file chosen
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("error");
    const QString tooFew
        = QStringLiteral("Choose a CSV containing a header and at least one data row.");
    QTest::addRow("no file") << QByteArray() << "<hidden>" << tooFew;
    QTest::addRow("only a header") << QByteArray("id,body\n") << "0 rows · 2 columns" << tooFew;
    // A blank line is not skipped but read as a row with one empty value. It counts in the summary
    // and, with the header as row 1, is row 3.
    QTest::addRow("blank line between rows")
        << QByteArray("id,body\n1,a\n\n2,b\n") << "3 rows · 2 columns"
        << "CSV row 3 has 1 values; expected 2.";
    // Rows are numbered as CSV records, not as lines of text: the short row stands on the fourth
    // line of the file but is the third record, since the quoted field spans two lines.
    QTest::addRow("short row after a multi-line field")
        << QByteArray("id,body\n1,\"x\ny\"\n2\n") << "2 rows · 2 columns"
        << "CSV row 3 has 1 values; expected 2.";
}

void CSVImportSheetTest::importChecksBeforeAsking()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, summary);
    QFETCH(QString, error);
    std::unique_ptr<ManagementView> view = openSheet();
    if (!bytes.isEmpty())
        choose(*view, writeFile(QStringLiteral("checked.csv"), bytes));
    // Choosing such a file raises no error yet; the number of rows and values is checked when the
    // import is asked for, and before the user is asked to confirm.
    QCOMPARE(shownError(*view), QString());
    QCOMPARE(label(*view, "csvSummary"), summary);
    importAndSettle(*view);
    QCOMPARE(shownError(*view), error);
    QCOMPARE(m_confirm->asked, 0);
    QCOMPARE(m_dismissed, 0);
    QCOMPARE(m_session->error(), std::nullopt);
}

void CSVImportSheetTest::declinedPanelAndConfirmationChangeNothing()
{
    std::unique_ptr<ManagementView> view = openSheet();
    choose(*view, writeFile(QStringLiteral("kept.csv"), "id,body\n30,a\n"));
    // Clicked without a path, as if the panel had been cancelled. The file chosen before must
    // stay.
    m_nextPath = std::nullopt;
    view->findChild<QPushButton *>("chooseCSV")->click();
    QCOMPARE(label(*view, "csvName"), QStringLiteral("kept.csv"));
    QCOMPARE(label(*view, "csvSummary"), QStringLiteral("1 rows · 2 columns"));
    QCOMPARE(shownError(*view), QString());

    // Kept to show that a declined question does not even start an operation, which would have
    // changed the status.
    const QString status = m_session->status();
    m_confirm->answer = false;
    importAndSettle(*view);
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Import 1 rows?"));
    QCOMPARE(m_session->status(), status);
    QCOMPARE(m_dismissed, 0);
    QCOMPARE(shownError(*view), QString());
    QCOMPARE(rowsOnServer(30, 30), QString());
}

// The question runs an event loop in which other work may start: an import confirmed while the
// session has turned busy is refused where the user sees it, and the sheet stays open.
void CSVImportSheetTest::confirmedImportIsRefusedWhileBusy()
{
    std::unique_ptr<ManagementView> view = openSheet();
    choose(*view, writeFile(QStringLiteral("busy.csv"), "id,body\n31,a\n"));
    // Work that the question's event loop lets through, as a click elsewhere in the window.
    m_confirm->whileAsking = [this] { m_session->run(QStringLiteral("SELECT SLEEP(1)")); };
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QTest::mouseClick(view->findChild<QPushButton *>("apply"), Qt::LeftButton);
    QCOMPARE(m_confirm->asked, 1);
    // The sleeping query takes a second, so the session is still busy when the click returns and
    // the refusal can be seen before it ends.
    QVERIFY(m_session->busy());
    QCOMPARE(m_session->error(),
        std::optional<QString>(
            u"Wait for this connection's current operation to finish, then try again."_qs));
    QVERIFY(view->isVisible());
    // Waits for the query to end before looking at the table, so an import that had merely been
    // queued behind it would be noticed.
    QVERIFY(settle(*m_session));
    // Nothing was left to run once the session was free again.
    QCOMPARE(m_dismissed, 0);
    QCOMPARE(rowsOnServer(31, 31), QString());
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(CSVImportSheetTest)
#include "tst_csvimport_sheet.moc"
