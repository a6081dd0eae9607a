#include "client/MySQLConnection.h"
#include "sheets/ConnectionTest.h"
#include "tests/harness/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Velmorant;

namespace {

ConnectionProfile profileOnPort(int port)
{
    ConnectionProfile profile;
    profile.name = QStringLiteral("Local");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = port;
    profile.user = QStringLiteral("root");
    return profile;
}

} // namespace

// The background test of the connection sheet: where its outcome arrives, and that it arrives
// nowhere once its receiver is gone.
class ConnectionTestTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void outcomeArrivesOnContextThread_data();
    void outcomeArrivesOnContextThread();
    void outcomeDroppedWithContext();
};

void ConnectionTestTest::initTestCase()
{
    MySQLConnection::initializeLibrary();
}

void ConnectionTestTest::outcomeArrivesOnContextThread_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("connected");
    QTest::addRow("server reached") << TestEnvironment::port() << true;
    QTest::addRow("nothing listening") << 1 << false;
}

void ConnectionTestTest::outcomeArrivesOnContextThread()
{
    QFETCH(int, port);
    QFETCH(bool, connected);
    const ConnectionProfile profile = profileOnPort(port);
    QObject context;
    int calls = 0;
    QThread *reportedOn = nullptr;
    ConnectionTestOutcome outcome;
    ConnectionTest::start(profile, QString(), &context, [&](const ConnectionTestOutcome &result) {
        ++calls;
        reportedOn = QThread::currentThread();
        outcome = result;
    });
    // Nothing is reported from inside start.
    QCOMPARE(calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
    QCOMPARE(reportedOn, context.thread());
    QCOMPARE(outcome.connected, connected);
    // The same as the client reports when asked directly.
    QCOMPARE(outcome, ConnectionTest::run(profile, QString()));
    QTest::qWait(50);
    QCOMPARE(calls, 1);
}

void ConnectionTestTest::outcomeDroppedWithContext()
{
    const ConnectionProfile profile = profileOnPort(1);
    auto doomed = std::make_unique<QObject>();
    int dropped = 0;
    ConnectionTest::start(
        profile, QString(), doomed.get(), [&dropped](const ConnectionTestOutcome &) { ++dropped; });
    QObject kept;
    int reported = 0;
    ConnectionTest::start(
        profile, QString(), &kept, [&reported](const ConnectionTestOutcome &) { ++reported; });
    doomed.reset();
    QTRY_COMPARE_WITH_TIMEOUT(reported, 1, 30000);
    // The first test failed as fast as the second; give its report time to go astray.
    QTest::qWait(500);
    QCOMPARE(dropped, 0);
}

QTEST_GUILESS_MAIN(ConnectionTestTest)
#include "tst_connectiontest.moc"
