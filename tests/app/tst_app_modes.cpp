/*
 * Runs the application as a child process and judges it from outside, by exit status, output
 * streams and files made. Each test is a slot paired with a _data slot: Qt Test calls the _data
 * slot first, then the test once per row, which QFETCH reads by column name. Two tests take
 * finished runs from runApp and expect exit code 1 with one line on standard error. The third
 * drives QProcess itself, because a started application does not end by itself.
 */
#include "AppProcess.h"
#include "tests/client/PlainGreetingServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port that nothing listens on: bound by the kernel's choice, then released.
int unusedPort()
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed with port 0, which asks the kernel to pick a free port; getsockname then reads back
    // the one chosen.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The order counts: each call needs the one before it, and || stops at the first failure. A
    // failure aborts the test program, so no row runs with a meaningless port.
    if (descriptor < 0 || ::bind(descriptor, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("no free loopback port");
    ::close(descriptor);
    return ntohs(address.sin_port);
}

} // namespace

class AppModesTest : public QObject {
    Q_OBJECT
private slots:
    void failingModeWritesOneLine_data();
    void failingModeWritesOneLine();
    void serverTextReachesTheTerminalWithVisibleControls_data();
    void serverTextReachesTheTerminalWithVisibleControls();
    void withoutAModeTheApplicationStarts_data();
    void withoutAModeTheApplicationStarts();
};

// An empty message means that the wording is not checked. Rows that carry a number expect it in
// the error exactly as typed, so a value cut down to fewer bits would show: 4294970602 -
// 4294967296 = 3306.
void AppModesTest::failingModeWritesOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString port = QString::number(unusedPort());
    QTest::addRow("no server on the port") << QStringList {"--integration-test", port} << QString();
    QTest::addRow("no server, with a CA file")
        << QStringList {"--ca", "/nonexistent/ca.pem", "--integration-test", port} << QString();
    QTest::addRow("port above 65535")
        << QStringList {"--integration-test", "70000"} << QStringLiteral("70000");
    QTest::addRow("negative port")
        << QStringList {"--integration-test", "-1"} << QStringLiteral("-1");
    QTest::addRow("port zero") << QStringList {"--integration-test", "0"} << QStringLiteral("0");
    QTest::addRow("port that wraps to 3306 as 32 bits")
        << QStringList {"--integration-test", "4294970602"} << QStringLiteral("4294970602");
    // 2^63 - 1, the top of the signed 64-bit range. The expected text leaves out the plus sign, so
    // the message may show the number with or without it.
    QTest::addRow("largest 64-bit port") << QStringList {"--integration-test",
        "+9223372036854775807"} << QStringLiteral("9223372036854775807");
}

void AppModesTest::failingModeWritesOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const AppRun run = runApp(arguments);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.standardOutput, QByteArray());
    // Together these three checks mean exactly one non-empty line: the last byte is a newline,
    // there is no other newline, and something stands before it.
    QVERIFY2(run.standardError.endsWith('\n'), run.standardError.constData());
    QCOMPARE(run.standardError.count('\n'), 1);
    QVERIFY(run.standardError.size() > 1);
    if (!message.isEmpty())
        QVERIFY2(run.standardError.contains(message.toUtf8()), run.standardError.constData());
}

void AppModesTest::serverTextReachesTheTerminalWithVisibleControls_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");
    // The literals are split because a \x escape takes every hex digit that follows: joined,
    // "\x07entry" would read the e as part of the number. The same goes for "\x1b" before
    // "cDenied" and "\x9b" before "2J".
    QTest::addRow("window title") << QByteArray("No \x1b]0;owned\x07"
                                                "entry")
                                  << QByteArray("No \\u001B]0;owned\\u0007entry");
    QTest::addRow("screen and scrollback cleared") << QByteArray(
        "\x1b[2J\x1b[3J\x1b"
        "cDenied") << QByteArray("\\u001B[2J\\u001B[3J\\u001BcDenied");
    QTest::addRow("a line of its own") << QByteArray("Denied\r\nPASS: forged\t!")
                                       << QByteArray("Denied\\u000D\\u000APASS: forged\\u0009!");
    // C2 9B is the UTF-8 form of the single character U+009B, so it is expected as one escape, not
    // as two bytes.
    QTest::addRow("eight-bit controls and DEL") << QByteArray("\xc2\x9b"
                                                              "2J\xc2\x9d"
                                                              "0;x\x7f")
                                                << QByteArray("\\u009B2J\\u009D0;x\\u007F");
    // Backslashes in the message are not doubled: the four typed characters \x1b stay as they are,
    // as do U+00E9 and U+202E.
    QTest::addRow("other text as it came") << QByteArray("Nein: \xc3\xa9\\x1b \xe2\x80\xae")
                                           << QByteArray("Nein: \xc3\xa9\\x1b \xe2\x80\xae");
}

void AppModesTest::serverTextReachesTheTerminalWithVisibleControls()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    // A hostile server turns the first login away with a text of its choosing.
    Velmorant::ClientTest::PlainGreetingServer server("mysql_native_password",
        Velmorant::ClientTest::PlainGreetingServer::Greeting::PluginAuthentication,
        Velmorant::ClientTest::PlainGreetingServer::error(1045, message));
    // No wait is needed first: the server's constructor is already listening when it returns, so
    // the port accepts connections.
    const AppRun run
        = runApp({QStringLiteral("--integration-test"), QString::number(server.port())});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.standardOutput, QByteArray());
    // Comparing the whole stream also proves that CR and LF in the message did not start a second
    // line.
    QCOMPARE(run.standardError, "MySQL 1045: " + shown + '\n');
}

// Contrast with the failing rows: "70000" is a number out of range and fails, while "abc" is no
// number and lets the application start.
void AppModesTest::withoutAModeTheApplicationStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("no arguments") << QStringList {};
    QTest::addRow("unusable port") << QStringList {"--integration-test", "abc"};
    QTest::addRow("--make-icon without a folder") << QStringList {"--make-icon"};
    QTest::addRow("flag in upper case") << QStringList {"--SELF-TEST"};
}

void AppModesTest::withoutAModeTheApplicationStarts()
{
    QFETCH(QStringList, arguments);
    // Declared before the process, so it is destroyed after it. Being new and empty, it makes a
    // store folder found later proof that this run created it.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the windows open on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORANT_EXECUTABLE), arguments);
    QVERIFY(process.waitForStarted(10000));

    // Once the event loop runs, the delegate makes the store, which makes its folder.
    const QString storeFolder = home.filePath(QStringLiteral("data/Velmorant"));
    QElapsedTimer clock;
    clock.start();
    // qWait keeps this test's event loop turning, so QProcess can notice an exit and end the loop
    // early, before the ten seconds are up.
    while (!QFileInfo(storeFolder).isDir() && clock.elapsed() < 10000
        && process.state() == QProcess::Running)
        QTest::qWait(50);
    const bool stillRunning = !process.waitForFinished(500);
    process.kill();
    process.waitForFinished(5000);

    QVERIFY2(stillRunning, process.readAllStandardError().constData());
    QVERIFY(QFileInfo(storeFolder).isDir());
    // No check mode ran: it would have printed its lines.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

QTEST_MAIN(AppModesTest)
#include "tst_app_modes.moc"
