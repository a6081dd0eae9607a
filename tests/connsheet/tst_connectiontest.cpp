#include "client/MySQLConnection.h"
#include "sheets/ConnectionTest.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/harness/StartedThreads.h"
#include "tests/harness/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Velmorant;
using namespace Velmorant::TestSupport;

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
    const StartedThreads thread([&] {
        ConnectionTest::start(
            profile, QString(), &context, [&](const ConnectionTestOutcome &result) {
                ++calls;
                reportedOn = QThread::currentThread();
                outcome = result;
            });
    });
    // Nothing is reported from inside start.
    QCOMPARE(calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
    QCOMPARE(reportedOn, context.thread());
    QCOMPARE(outcome.connected, connected);
    // The same as the client reports when asked directly.
    QCOMPARE(outcome, ConnectionTest::run(profile, QString()));
    // Reported once: with the thread gone, whatever else it queued has run too.
    QTRY_VERIFY_WITH_TIMEOUT(thread.ended(), 30000);
    QVERIFY(runQueuedSteps());
    QCOMPARE(calls, 1);
}

void ConnectionTestTest::outcomeDroppedWithContext()
{
    const ConnectionProfile profile = profileOnPort(1);
    auto doomed = std::make_unique<QObject>();
    int dropped = 0;
    const StartedThreads doomedThread([&] {
        ConnectionTest::start(profile, QString(), doomed.get(),
            [&dropped](const ConnectionTestOutcome &) { ++dropped; });
    });
    QObject kept;
    int reported = 0;
    ConnectionTest::start(
        profile, QString(), &kept, [&reported](const ConnectionTestOutcome &) { ++reported; });
    doomed.reset();
    QTRY_COMPARE_WITH_TIMEOUT(reported, 1, 30000);
    // The first test ends as fast as the second; once its thread is gone, a report that went
    // astray is queued and runs here.
    QTRY_VERIFY_WITH_TIMEOUT(doomedThread.ended(), 30000);
    QVERIFY(runQueuedSteps());
    QCOMPARE(dropped, 0);
}

QTEST_GUILESS_MAIN(ConnectionTestTest)
#include "tst_connectiontest.moc"
