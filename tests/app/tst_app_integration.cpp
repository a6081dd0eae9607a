#include "AppProcess.h"
#include "tests/harness/TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <mysql.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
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

// The bytes waiting in a pipe.
int pendingBytes(int reader)
{
    int count = 0;
    return ::ioctl(reader, FIONREAD, &count) == 0 ? count : -1;
}

// The process sleeps in a write to a pipe.
bool waitsToWriteAPipe(qint64 pid)
{
    QFile channel(QStringLiteral("/proc/%1/wchan").arg(pid));
    return channel.open(QIODevice::ReadOnly) && channel.readAll().contains("pipe_write");
}

// A run held at one of its lines: whether it got there, and how it ended.
struct HeldRun {
    bool held = false;
    AppRun run;
};

// The process has ended; not yet reaped, it stays a zombie.
bool hasEnded(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = status.readAll();
    const qsizetype name = fields.lastIndexOf(") ");
    return name < 0 || fields.mid(name + 2, 1) == "Z";
}

// Runs the checks with standard output on a pipe that has room for exactly the lines before
// line `line` (counted from 1) of the golden file: a write that the pipe cannot take whole waits,
// so the run stops in writing that line, with the check before it done, everything made up to
// there still on the server and the run's own connection idle. whileHeld runs then, with the
// run's process id; reading the pipe afterwards lets the run go on.
HeldRun runHeldAtLine(const QStringList &arguments, const QString &golden, int line,
    const std::function<void(qint64)> &whileHeld, const QProcessEnvironment &environment)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        qFatal("cannot make a pipe: %s", std::strerror(errno));
    // The smallest pipe, one page, filled up to what the lines before the held one take.
    ::fcntl(channel[1], F_SETPIPE_SZ, 1);
    const int size = ::fcntl(channel[1], F_GETPIPE_SZ);
    QByteArray before;
    for (const QByteArray &text : goldenLines(golden).mid(0, line - 1))
        before += text + '\n';
    const QByteArray filler(size - before.size(), '#');
    if (filler.isEmpty()
        || ::write(channel[1], filler.constData(), size_t(filler.size())) != filler.size())
        qFatal("cannot fill the pipe");

    HeldRun held;
    QByteArray output;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([writer = channel[1]] { ::dup2(writer, STDOUT_FILENO); });
    process.start(QStringLiteral(VELMORANT_EXECUTABLE), arguments);
    ::close(channel[1]);
    held.run = finishApp(process, 240000, [&] {
        QDeadlineTimer deadline(240000);
        while (!(pendingBytes(channel[0]) == size && waitsToWriteAPipe(process.processId()))
            && process.state() == QProcess::Running && !deadline.hasExpired())
            QThread::msleep(20);
        held.held = pendingBytes(channel[0]) == size && process.state() == QProcess::Running;
        if (held.held)
            whileHeld(process.processId());
        pollfd reading {channel[0], POLLIN, 0};
        char buffer[4096];
        while (!deadline.hasExpired()
            && ::poll(&reading, 1, int(std::min<qint64>(deadline.remainingTime(), 1000))) >= 0) {
            if (reading.revents == 0)
                continue;
            const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            output.append(buffer, count);
        }
    });
    ::close(channel[0]);
    held.run.standardOutput = output.mid(filler.size());
    return held;
}

// A private temporary directory for the run's export file, so that it can be looked for.
QProcessEnvironment withTemporaryDirectory(const QTemporaryDir &directory)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), directory.path());
    return environment;
}

QStringList entriesOf(const QTemporaryDir &directory)
{
    return QDir(directory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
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
    void stopSignalRemovesEverythingAndEndsTheRun_data();
    void stopSignalRemovesEverythingAndEndsTheRun();
    void caFileThatIsNoRegularFileIsRefused();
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

    QTemporaryDir temporary;

    QStringList arguments {
        QStringLiteral("--integration-test"), QString::number(TestEnvironment::port())};
    if (!caFile.isEmpty())
        arguments << QStringLiteral("--ca") << caFile;
    const AppRun run = runApp(arguments, 240000, withTemporaryDirectory(temporary));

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

    QCOMPARE(entriesOf(temporary), QStringList());
    const QSet<QString> left = serverObjects() - before;
    QVERIFY2(left.isEmpty(), qPrintable(QStringList(left.values()).join(u", ")));
}

void AppIntegrationTest::lostConnectionStillRemovesEverything()
{
    const QSet<QString> before = serverObjects();
    QTemporaryDir temporary;
    const QString golden = QStringLiteral("integration-checks-tls.txt");
    const HeldRun held = runHeldAtLine(
        {QStringLiteral("--integration-test"), QString::number(TestEnvironment::port()),
            QStringLiteral("--ca"), TestEnvironment::caPath()},
        golden, 25,
        [&](qint64) {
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
        },
        withTemporaryDirectory(temporary));
    QVERIFY(held.held);
    // The certificate checks use connections of their own; the clean-up then finds the run's
    // connection gone and removes everything over a fresh one.
    QCOMPARE(held.run.standardError, QByteArray());
    QCOMPARE(held.run.exitCode, 0);
    QCOMPARE(held.run.outputLines(), goldenLines(golden));
    const QSet<QString> left = serverObjects() - before;
    QVERIFY2(left.isEmpty(), qPrintable(QStringList(left.values()).join(u", ")));
    QCOMPARE(entriesOf(temporary), QStringList());
}

void AppIntegrationTest::everyRunGivesItsAccountAFreshPassword()
{
    // The account's hash depends on its password alone, so equal hashes mean equal passwords.
    QStringList hashes;
    for (int run = 0; run < 2; ++run) {
        const QSet<QString> before = serverObjects();
        QTemporaryDir temporary;
        const HeldRun held = runHeldAtLine(
            {QStringLiteral("--integration-test"), QString::number(TestEnvironment::port())},
            QStringLiteral("integration-checks.txt"), 25,
            [&](qint64) {
                for (const QString &name : serverObjects() - before) {
                    if (name.contains(u'@'))
                        hashes += firstCells(
                            QStringLiteral("SELECT authentication_string FROM mysql.user WHERE "
                                           "CONCAT(User, '@', Host) = '%1'")
                                .arg(name));
                }
            },
            withTemporaryDirectory(temporary));
        QVERIFY(held.held);
        QCOMPARE(held.run.exitCode, 0);
    }
    QCOMPARE(hashes.size(), 2);
    QVERIFY(!hashes[0].isEmpty());
    QVERIFY2(hashes[0] != hashes[1], qPrintable(hashes[0]));
}

void AppIntegrationTest::stopSignalRemovesEverythingAndEndsTheRun_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("line");
    for (const auto &[signal, signalName] :
        {std::pair(SIGINT, "SIGINT"), std::pair(SIGTERM, "SIGTERM")}) {
        QTest::addRow("%s with the database made", signalName) << signal << 2;
        QTest::addRow("%s with the export file written", signalName) << signal << 20;
        QTest::addRow("%s with everything made", signalName) << signal << 25;
    }
}

void AppIntegrationTest::stopSignalRemovesEverythingAndEndsTheRun()
{
    QFETCH(int, signal);
    QFETCH(int, line);
    const QSet<QString> before = serverObjects();
    QTemporaryDir temporary;
    const QString golden = QStringLiteral("integration-checks-tls.txt");
    bool made = false;
    const HeldRun held = runHeldAtLine(
        {QStringLiteral("--integration-test"), QString::number(TestEnvironment::port()),
            QStringLiteral("--ca"), TestEnvironment::caPath()},
        golden, line,
        [&](qint64 pid) {
            made = !(serverObjects() - before).isEmpty()
                && (line < 20 || !entriesOf(temporary).isEmpty());
            ::kill(pid_t(pid), signal);
            // The signal ends the write the run waits in, and the run ends without writing
            // again; the pipe is read only then, so the line it was writing never arrives.
            QDeadlineTimer deadline(240000);
            while (!hasEnded(pid) && !deadline.hasExpired())
                QThread::msleep(20);
        },
        withTemporaryDirectory(temporary));
    QVERIFY(held.held);
    QVERIFY(made);
    // Ended by the signal, as the shell that sent it expects, after the clean-up.
    QCOMPARE(held.run.exitStatus, QProcess::CrashExit);
    QCOMPARE(held.run.exitCode, signal);
    QCOMPARE(held.run.standardError, QByteArray("The integration checks were interrupted.\n"));
    QCOMPARE(held.run.outputLines(), goldenLines(golden).mid(0, line - 1));
    const QSet<QString> left = serverObjects() - before;
    QVERIFY2(left.isEmpty(), qPrintable(QStringList(left.values()).join(u", ")));
    QCOMPARE(entriesOf(temporary), QStringList());
}

void AppIntegrationTest::caFileThatIsNoRegularFileIsRefused()
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("ca.pem"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QSet<QString> before = serverObjects();
    QTemporaryDir temporary;
    const AppRun run
        = runApp({QStringLiteral("--integration-test"), QString::number(TestEnvironment::port()),
                     QStringLiteral("--ca"), fifo},
            240000, withTemporaryDirectory(temporary));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.standardError,
        QStringLiteral("The CA certificate \"%1\" is not a regular file.\n").arg(fifo).toUtf8());
    QCOMPARE(
        run.outputLines(), goldenLines(QStringLiteral("integration-checks-tls.txt")).mid(0, 25));
    const QSet<QString> left = serverObjects() - before;
    QVERIFY2(left.isEmpty(), qPrintable(QStringList(left.values()).join(u", ")));
    QCOMPARE(entriesOf(temporary), QStringList());
}

void AppIntegrationTest::caFileNamedWithBytesThatAreNotUtf8()
{
    QTemporaryDir folder;
    // 0xFF is never UTF-8: decoded as text the name would become U+FFFD, a file that is not there.
    const QByteArray ca = QFile::encodeName(folder.path()) + "/ca-\xFF.pem";
    // The temporary folder reads the names it removes as text and would leave this one behind.
    const auto removeCA = qScopeGuard([&] {
        std::error_code ignored;
        std::filesystem::remove(ca.toStdString(), ignored);
    });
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
