#include "AppProcess.h"
#include "tests/harness/TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <mysql.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Velmorant;

namespace {

// Names that only an integration run makes: D and R, and the test account.
const QRegularExpression runDatabase(QStringLiteral("^velmorant_test_[0-9a-f]{32}(_restore)?$"));
const QRegularExpression runAccount(QStringLiteral("^qv_[0-9a-f]{8}@localhost$"));

// The first cells of the rows of one statement, run as root on the test server.
QStringList firstCells(const QString &statement)
{
    MYSQL *handle = mysql_init(nullptr);
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(handle, MYSQL_OPT_PROTOCOL, &protocol);
    if (!mysql_real_connect(handle, "127.0.0.1", "root", "", nullptr,
            unsigned(TestEnvironment::port()), nullptr, 0))
        qFatal("cannot reach the test server: %s", mysql_error(handle));
    const QByteArray bytes = statement.toUtf8();
    if (mysql_query(handle, bytes.constData()) != 0)
        qFatal("%s: %s", bytes.constData(), mysql_error(handle));
    QStringList cells;
    // A statement without rows, such as KILL, has no result.
    if (MYSQL_RES *result = mysql_store_result(handle)) {
        while (MYSQL_ROW row = mysql_fetch_row(result))
            cells.append(QString::fromUtf8(row[0]));
        mysql_free_result(result);
    }
    mysql_close(handle);
    return cells;
}

// What the server holds that looks like the leftovers of a run.
QSet<QString> serverObjects()
{
    QSet<QString> objects;
    for (const char *statement : {"SELECT SCHEMA_NAME FROM information_schema.SCHEMATA",
             "SELECT CONCAT(User, '@', Host) FROM mysql.user"}) {
        for (const QString &name : firstCells(QString::fromLatin1(statement))) {
            if (runDatabase.match(name).hasMatch() || runAccount.match(name).hasMatch())
                objects.insert(name);
        }
    }
    return objects;
}

// Runs the checks with a FIFO as the CA file: the first TLS check then waits, reading it, while
// every object of the run exists and the run's own connection is idle, and whileHeld runs.
// Closing the FIFO with nothing written fails that check, which ends the run.
AppRun runHeldAtTheTLSCheck(const std::function<void()> &whileHeld)
{
    QTemporaryDir folder;
    const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("ca.pem")));
    if (::mkfifo(fifo.constData(), 0600) != 0)
        qFatal("cannot make a FIFO: %s", std::strerror(errno));
    const QStringList arguments {QStringLiteral("--integration-test"),
        QString::number(TestEnvironment::port()), QStringLiteral("--ca"), QFile::decodeName(fifo)};
    return runApp(arguments, 240000, QProcessEnvironment::systemEnvironment(), [&] {
        // Opening for writing succeeds once the check has opened the FIFO for reading.
        int writer = -1;
        for (int attempt = 0; attempt < 2400 && writer < 0; ++attempt) {
            writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (writer < 0)
                QThread::msleep(50);
        }
        if (writer < 0)
            qFatal("the run never reached its first TLS check");
        whileHeld();
        ::close(writer);
    });
}

} // namespace

class AppIntegrationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { mysql_library_init(0, nullptr, nullptr); }
    void runsAgainstTheServer_data();
    void runsAgainstTheServer();
    void lostConnectionStillRemovesEverything();
    void everyRunGivesItsAccountAFreshPassword();
    void caFileNamedWithBytesThatAreNotUtf8();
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

void AppIntegrationTest::lostConnectionStillRemovesEverything()
{
    const QSet<QString> before = serverObjects();
    const AppRun run = runHeldAtTheTLSCheck([&] {
        const QSet<QString> made = serverObjects() - before;
        QStringList databases;
        for (const QString &name : made) {
            if (!name.contains(u'@') && !name.endsWith(u"_restore"))
                databases.append(name);
        }
        QCOMPARE(databases.size(), 1);
        // The run's own connection is the one using its database.
        const QStringList ids = firstCells(
            QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '%1'")
                .arg(databases.front()));
        QCOMPARE(ids.size(), 1);
        firstCells(QStringLiteral("KILL CONNECTION %1").arg(ids.front()));
    });
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.outputLines().last(),
        QByteArray("PASS: primary-key row deletion deletes only its target"));
    const QSet<QString> left = serverObjects() - before;
    QVERIFY2(left.isEmpty(), qPrintable(QStringList(left.values()).join(u", ")));
}

void AppIntegrationTest::everyRunGivesItsAccountAFreshPassword()
{
    // The account's hash depends on its password alone, so equal hashes mean equal passwords.
    QStringList hashes;
    for (int run = 0; run < 2; ++run) {
        const QSet<QString> before = serverObjects();
        runHeldAtTheTLSCheck([&] {
            for (const QString &name : serverObjects() - before) {
                if (name.contains(u'@'))
                    hashes += firstCells(QStringLiteral("SELECT authentication_string FROM "
                                                        "mysql.user WHERE CONCAT(User, '@', Host) "
                                                        "= '%1'")
                                             .arg(name));
            }
        });
    }
    QCOMPARE(hashes.size(), 2);
    QVERIFY(!hashes[0].isEmpty());
    QVERIFY2(hashes[0] != hashes[1], qPrintable(hashes[0]));
}

void AppIntegrationTest::caFileNamedWithBytesThatAreNotUtf8()
{
    QTemporaryDir folder;
    // 0xFF is never UTF-8: decoded as text the name would become U+FFFD, a file that is not there.
    const QByteArray ca = QFile::encodeName(folder.path()) + "/ca-\xFF.pem";
    std::filesystem::copy_file(
        QFile::encodeName(TestEnvironment::caPath()).toStdString(), ca.toStdString());
    const QSet<QString> before = serverObjects();
    const AppRun run = runAppWithBytes(
        {"--integration-test", QByteArray::number(TestEnvironment::port()), "--ca", ca}, 240000);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outputLines().last(), QByteArray("27 real MySQL integration checks passed."));
    QCOMPARE(serverObjects() - before, QSet<QString>());
}

QTEST_APPLESS_MAIN(AppIntegrationTest)
#include "tst_app_integration.moc"
