#include "AppProcess.h"
#include "tests/harness/TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <mysql.h>

using namespace Velmorant;

namespace {

// Names that only an integration run makes: D and R, and the test account.
const QRegularExpression runDatabase(QStringLiteral("^velmorant_test_[0-9a-f]{32}(_restore)?$"));
const QRegularExpression runAccount(QStringLiteral("^qv_[0-9a-f]{8}@localhost$"));

// What the server holds that looks like the leftovers of a run.
QSet<QString> serverObjects()
{
    MYSQL *handle = mysql_init(nullptr);
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(handle, MYSQL_OPT_PROTOCOL, &protocol);
    if (!mysql_real_connect(handle, "127.0.0.1", "root", "", nullptr,
            unsigned(TestEnvironment::port()), nullptr, 0))
        qFatal("cannot reach the test server: %s", mysql_error(handle));
    QSet<QString> objects;
    for (const char *statement : {"SELECT SCHEMA_NAME FROM information_schema.SCHEMATA",
             "SELECT CONCAT(User, '@', Host) FROM mysql.user"}) {
        if (mysql_query(handle, statement) != 0)
            qFatal("%s: %s", statement, mysql_error(handle));
        MYSQL_RES *result = mysql_store_result(handle);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const QString name = QString::fromUtf8(row[0]);
            if (runDatabase.match(name).hasMatch() || runAccount.match(name).hasMatch())
                objects.insert(name);
        }
        mysql_free_result(result);
    }
    mysql_close(handle);
    return objects;
}

} // namespace

class AppIntegrationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { mysql_library_init(0, nullptr, nullptr); }
    void runsAgainstTheServer_data();
    void runsAgainstTheServer();
};

void AppIntegrationTest::runsAgainstTheServer_data()
{
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QByteArray>("lastLine");
    QTest::addRow("with a CA file")
        << TestEnvironment::caPath() << 0 << QStringLiteral("integration-checks-tls.txt") << 28
        << QByteArray("27 real MySQL integration checks passed.");
    QTest::addRow("without a CA file")
        << QString() << 0 << QStringLiteral("integration-checks.txt") << 26
        << QByteArray("25 real MySQL integration checks passed.");
    // Fails at the first TLS check, when the database, its copy, the account and the export file
    // all exist: the clean-up must still remove every one of them.
    QTest::addRow("failing after everything was made")
        << QStringLiteral("/nonexistent/velmorant-ca.pem") << 1
        << QStringLiteral("integration-checks-tls.txt") << 25
        << QByteArray("PASS: primary-key row deletion deletes only its target");
}

void AppIntegrationTest::runsAgainstTheServer()
{
    QFETCH(QString, caFile);
    QFETCH(int, exitCode);
    QFETCH(QString, golden);
    QFETCH(int, lineCount);
    QFETCH(QByteArray, lastLine);

    // Other test executables may share the server: only objects that appear during this run
    // count as leftovers.
    const QSet<QString> before = serverObjects();

    // A private temporary directory, so that the export file of the run can be looked for.
    QTemporaryDir temporary;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());

    QStringList arguments {
        QStringLiteral("--integration-test"), QString::number(TestEnvironment::port())};
    if (!caFile.isEmpty())
        arguments << QStringLiteral("--ca") << caFile;
    const AppRun run = runApp(arguments, 240000, environment);

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    if (exitCode == 0) {
        QCOMPARE(run.standardError, QByteArray());
    } else {
        QVERIFY2(run.standardError.endsWith('\n'), run.standardError.constData());
        QCOMPARE(run.standardError.count('\n'), 1);
        QVERIFY(!run.standardError.startsWith("FAIL: "));
    }
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.standardOutput.endsWith('\n'));
    const QList<QByteArray> lines = run.outputLines();
    QCOMPARE(lines.size(), lineCount);
    QCOMPARE(lines.last(), lastLine);
    QCOMPARE(lines, goldenLines(golden).mid(0, lineCount));

    QCOMPARE(
        QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
    const QSet<QString> left = serverObjects() - before;
    QVERIFY2(left.isEmpty(), qPrintable(QStringList(left.values()).join(u", ")));
}

QTEST_APPLESS_MAIN(AppIntegrationTest)
#include "tst_app_integration.moc"
