// Threads and lifetimes: the GUI thread never waits for the server, sessions work in parallel,
// a discarded session dies on the GUI thread without running its completions, and a lost or
// cancelled statement leaves the session usable.
#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "session/ServerSession.h"
#include "tests/session/SessionEngineAccess.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/session/SessionTestSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QTest>

#include <atomic>

using namespace Velmorant;
using namespace Velmorant::SessionTest;
using Velmorant::TestSupport::runQueuedSteps;

namespace {

// COUNT(*) yields "1" while the server lists the thread and "0" once it is gone. A missing value
// turns into an empty string, which differs from "0" and so counts as still existing; a wait for
// the thread to vanish then times out instead of passing without an answer.
bool processExists(Admin &admin, uint64_t threadId)
{
    return admin
               .scalar(QStringLiteral(
                   "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1")
                           .arg(threadId))
               .value_or(QString())
        != QStringLiteral("0");
}

} // namespace

class SessionLifetimeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eventLoopStaysResponsive();
    void twoSessionsRunInParallel();
    void discardedWhileRunningDiesOnGuiThread();
    void discardedBeforeCompletionArrives();
    void lastReferenceOnWorkerSurvivesDroppedEvents();
    void discardedIdleClosesConnection();
    void discardedWhileConnecting();
    void lostConnectionIsReportedAndReconnects();
    void cancelStopsStatement();
    void cancelWhileIdleDoesNothing();
    void cancelWhileConnectingSendsNothing();
    void cancelFailureIsReported();

private:
    std::unique_ptr<Admin> m_admin;
    // The services of the sessions a test makes.
    SessionServices testServices() const { return services(m_confirm, m_passwords.loader()); }

    std::shared_ptr<ConfirmRecorder> m_confirm;
    Passwords m_passwords;
};

// The general log has to be on before any cancel test runs, because two of them look up KILL QUERY
// rows in mysql.general_log.
void SessionLifetimeTest::initTestCase()
{
    MySQLConnection::initializeLibrary();
    m_admin = std::make_unique<Admin>();
    m_admin->enableGeneralLog();
}

void SessionLifetimeTest::init()
{
    m_confirm = std::make_shared<ConfirmRecorder>();
    m_passwords = Passwords();
}

void SessionLifetimeTest::cleanup()
{
    m_confirm.reset();
}

void SessionLifetimeTest::eventLoopStaysResponsive()
{
    auto session = connectedSession(rootProfile(), testServices());
    QElapsedTimer clock;
    qint64 longestGap = 0;
    qint64 last = 0;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
        ++ticks;
    });
    clock.start();
    timer.start();
    session->run(QStringLiteral("SELECT SLEEP(5)"));
    QVERIFY(session->busy());
    // The statement runs on the server after run() has returned.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_admin->runsStatement(session->connectionID(), QStringLiteral("SELECT SLEEP(5)")), 10000);
    QVERIFY(settle(*session, 20000));
    timer.stop();
    const qint64 took = clock.elapsed();
    QCOMPARE(session->error(), std::nullopt);
    QVERIFY2(took >= 5000, qPrintable(QString::number(took)));
    // A blocked loop would show no tick at all for five seconds; the limits only tell that apart
    // from a busy machine.
    QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
    QVERIFY2(longestGap < 4000, qPrintable(QString::number(longestGap)));
}

void SessionLifetimeTest::twoSessionsRunInParallel()
{
    auto first = connectedSession(rootProfile(), testServices());
    auto second = connectedSession(rootProfile(), testServices());
    first->run(QStringLiteral("SELECT SLEEP(2)"));
    second->run(QStringLiteral("SELECT SLEEP(2)"));
    QVERIFY(first->busy() && second->busy());
    // One after the other, the server would never run both at once.
    const QString sleep = QStringLiteral("SELECT SLEEP(2)");
    QTRY_VERIFY_WITH_TIMEOUT(m_admin->runsStatement(first->connectionID(), sleep)
            && m_admin->runsStatement(second->connectionID(), sleep),
        10000);
    QVERIFY(settle(*first));
    QVERIFY(settle(*second));
    QCOMPARE(first->error(), std::nullopt);
    QCOMPARE(second->error(), std::nullopt);
}

void SessionLifetimeTest::discardedWhileRunningDiesOnGuiThread()
{
    auto session = connectedSession(rootProfile(), testServices());
    const uint64_t threadId = session->connectionID();
    QVERIFY(processExists(*m_admin, threadId));
    std::atomic<bool> doneRan = false;
    QThread *destroyedOn = nullptr;
    bool destroyed = false;
    QObject::connect(session.get(), &QObject::destroyed, [&] {
        destroyed = true;
        destroyedOn = QThread::currentThread();
    });
    std::atomic<bool> started = false;
    std::atomic<bool> release = false;
    SessionEngineAccess::perform(
        *session, QStringLiteral("Sleeping…"),
        [&](MySQLConnection &connection) {
            started = true;
            while (!release)
                QThread::msleep(5);
            return connection.query(QStringLiteral("SELECT SLEEP(1)"));
        },
        [&](QueryResult) { doneRan = true; });
    // The item runs, so the worker holds the last reference when it ends.
    QTRY_VERIFY_WITH_TIMEOUT(started, 5000);
    const std::weak_ptr<ServerSession> weak = session;
    session.reset();
    QVERIFY(!weak.expired());
    QVERIFY(!destroyed);
    release = true;
    QTRY_VERIFY_WITH_TIMEOUT(destroyed, 5000);
    QCOMPARE(destroyedOn, QCoreApplication::instance()->thread());
    // The worker stopped with the session, so the item's completion is queued by now.
    QVERIFY(runQueuedSteps());
    QVERIFY(!doneRan);
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(*m_admin, threadId), 5000);
}

void SessionLifetimeTest::discardedBeforeCompletionArrives()
{
    auto session = connectedSession(rootProfile(), testServices());
    const uint64_t threadId = session->connectionID();
    bool doneRan = false;
    bool failed = false;
    bool destroyed = false;
    std::atomic<bool> ran = false;
    SessionEngineAccess::perform(
        *session, QStringLiteral("Quick…"),
        [&ran](MySQLConnection &connection) {
            QueryResult result = connection.query(QStringLiteral("SELECT 1"));
            ran = true;
            return result;
        },
        [&](QueryResult) { doneRan = true; });
    // The item finishes while the GUI thread is not looking: once the worker has let go of the
    // session, its completion is as good as queued.
    QElapsedTimer clock;
    clock.start();
    while (!(ran && session.use_count() == 1) && clock.elapsed() < 5000)
        QThread::msleep(1);
    QVERIFY(ran && session.use_count() == 1);
    QObject::connect(session.get(), &ServerSession::errorChanged, [&] { failed = true; });
    QObject::connect(session.get(), &QObject::destroyed, [&] { destroyed = true; });
    session.reset();
    QVERIFY(destroyed);
    // Destroyed here, the session stopped its worker: the completion is queued; run it.
    QVERIFY(runQueuedSteps());
    QVERIFY(!doneRan);
    QVERIFY(!failed);
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(*m_admin, threadId), 5000);
}

void SessionLifetimeTest::lastReferenceOnWorkerSurvivesDroppedEvents()
{
    auto session = connectedSession(rootProfile(), testServices());
    const uint64_t threadId = session->connectionID();
    bool destroyed = false;
    QThread *destroyedOn = nullptr;
    QObject::connect(session.get(), &QObject::destroyed, [&] {
        destroyed = true;
        destroyedOn = QThread::currentThread();
    });
    std::atomic<bool> started = false;
    std::atomic<bool> release = false;
    SessionEngineAccess::perform(
        *session, QStringLiteral("Holding…"),
        [&](MySQLConnection &) {
            started = true;
            while (!release)
                QThread::msleep(5);
        },
        [] {});
    QTRY_VERIFY_WITH_TIMEOUT(started, 5000);
    const std::weak_ptr<ServerSession> weak = session;
    session.reset();
    release = true;
    // Wait without running the event loop: the worker lets go of the last reference and queues
    // the deletion for this thread.
    QElapsedTimer clock;
    clock.start();
    while (!weak.expired() && clock.elapsed() < 5000)
        QThread::msleep(5);
    QVERIFY(weak.expired());
    // Queued events are discarded unrun when the application object goes away; the session
    // must not leak with them. The deletion is queued a moment after the last reference went.
    while (!destroyed && clock.elapsed() < 10000) {
        QThread::msleep(5);
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
    }
    QVERIFY(destroyed);
    QCOMPARE(destroyedOn, QCoreApplication::instance()->thread());
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(*m_admin, threadId), 5000);
}

void SessionLifetimeTest::discardedIdleClosesConnection()
{
    auto session = connectedSession(rootProfile(), testServices());
    const uint64_t threadId = session->connectionID();
    bool destroyed = false;
    QObject::connect(session.get(), &QObject::destroyed, [&] { destroyed = true; });
    session.reset();
    QVERIFY(destroyed);
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(*m_admin, threadId), 5000);

    // Disconnecting closes the connection too, in its own work item.
    auto other = connectedSession(rootProfile(), testServices());
    const uint64_t otherId = other->connectionID();
    other->disconnect();
    QCOMPARE(other->connected(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(*m_admin, otherId), 5000);
    // A connect after a disconnect opens a fresh connection.
    other->connect();
    QVERIFY(settle(*other));
    QVERIFY(other->connected());
    QVERIFY(other->connectionID() != otherId);
}

void SessionLifetimeTest::discardedWhileConnecting()
{
    for (int round = 0; round < 5; ++round) {
        auto session = ServerSession::create(rootProfile(), testServices());
        bool destroyed = false;
        QThread *destroyedOn = nullptr;
        QObject::connect(session.get(), &QObject::destroyed, [&] {
            destroyed = true;
            destroyedOn = QThread::currentThread();
        });
        session->connect();
        if (round % 2)
            QThread::msleep(20);
        session.reset();
        QTRY_VERIFY_WITH_TIMEOUT(destroyed, 5000);
        QCOMPARE(destroyedOn, QCoreApplication::instance()->thread());
    }
}

void SessionLifetimeTest::lostConnectionIsReportedAndReconnects()
{
    auto session = connectedSession(rootProfile(), testServices());
    session->run(QStringLiteral("SELECT 1 FROM DUAL WHERE SLEEP(10) = 0"));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_admin->runsStatement(session->connectionID(), QStringLiteral("SELECT 1 FROM DUAL")),
        10000);
    m_admin->run(QStringLiteral("KILL CONNECTION %1").arg(session->connectionID()));
    QVERIFY(settle(*session));
    const QString error = session->error().value_or(QString());
    QVERIFY2(error.startsWith(QStringLiteral("Statement 1 failed: MySQL ")), qPrintable(error));
    // Killed in the middle of a statement, the session shows itself disconnected.
    QCOMPARE(session->connected(), false);
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));

    session->connect();
    QVERIFY(settle(*session));
    QVERIFY(session->connected());
    session->run(QStringLiteral("SELECT 7"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(session->tabs().front().result->rows.front().front(), Cell(QStringLiteral("7")));
}

void SessionLifetimeTest::cancelStopsStatement()
{
    auto session = connectedSession(rootProfile(), testServices());
    session->run(QStringLiteral("SELECT 1 FROM DUAL WHERE SLEEP(30) = 0"));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_admin->runsStatement(session->connectionID(), QStringLiteral("SELECT 1 FROM DUAL")),
        10000);
    session->cancel();
    // Cancel changes neither busy nor status; the run ends through its own failure.
    QVERIFY(session->busy());
    QCOMPARE(session->status(), QStringLiteral("Running 1 statement(s)…"));
    // Unstopped, the statement would sleep for 30 seconds; ending within half of that tells a
    // stop that arrived from one that never did, however slow the machine.
    QVERIFY(settle(*session, 15000));
    const QString error = session->error().value_or(QString());
    QVERIFY2(
        error.startsWith(QStringLiteral("Statement 1 failed: MySQL 1317: ")), qPrintable(error));
    QVERIFY(error.endsWith(QStringLiteral("\nEarlier statements may already have committed.")));

    // The stop came over a connection of its own.
    const QString kill = QStringLiteral("KILL QUERY %1").arg(session->connectionID());
    const QueryResult senders = m_admin->run(
        "SELECT thread_id FROM mysql.general_log WHERE argument = " + SQL::value(kill));
    QCOMPARE(senders.rows.size(), size_t(1));
    QVERIFY(*senders.rows.front().front() != QString::number(session->connectionID()));

    session->run(QStringLiteral("SELECT 8"));
    QVERIFY(settle(*session));
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(session->tabs().front().result->rows.front().front(), Cell(QStringLiteral("8")));
}

void SessionLifetimeTest::cancelWhileIdleDoesNothing()
{
    auto session = connectedSession(rootProfile(), testServices());
    bool asked = false;
    m_passwords.answer([&](const QUuid &) {
        asked = true;
        return QString();
    });
    session->cancel();
    // The password is read before anything is sent: unasked, nothing went out.
    QVERIFY(!asked);
    QVERIFY(runQueuedSteps());
    QCOMPARE(session->error(), std::nullopt);
}

void SessionLifetimeTest::cancelWhileConnectingSendsNothing()
{
    auto session = connectedSession(rootProfile(), testServices());
    const uint64_t previous = session->connectionID();
    const QString kill = QStringLiteral("KILL QUERY %1").arg(previous);
    const Cell before = m_admin->scalar(
        "SELECT COUNT(*) FROM mysql.general_log WHERE argument = " + SQL::value(kill));
    // A reconnect is under way until its outcome arrives on this thread; the only id known
    // meanwhile belongs to the connection being replaced.
    session->connect();
    QVERIFY(session->busy());
    // The connect has read its password; a cancel reads one before it sends anything.
    bool asked = false;
    m_passwords.answer([&](const QUuid &) {
        asked = true;
        return QString();
    });
    session->cancel();
    QVERIFY(!asked);
    QVERIFY(settle(*session));
    QVERIFY(session->connected());
    QVERIFY(session->connectionID() != previous);
    const Cell after = m_admin->scalar(
        "SELECT COUNT(*) FROM mysql.general_log WHERE argument = " + SQL::value(kill));
    QCOMPARE(after, before);
    QCOMPARE(session->error(), std::nullopt);
}

void SessionLifetimeTest::cancelFailureIsReported()
{
    auto session = connectedSession(rootProfile(), testServices());
    session->run(QStringLiteral("SELECT SLEEP(1)"));
    m_passwords.answer([](const QUuid &) { return QStringLiteral("wrong"); });
    session->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(session->error().has_value(), 3000);
    QVERIFY2(session->error()->startsWith(QStringLiteral("Could not cancel: MySQL 1045: ")),
        qPrintable(*session->error()));
    // The running statement goes on and succeeds.
    QVERIFY(session->busy());
    QVERIFY(settle(*session));
    QCOMPARE(session->status().endsWith(u's'), true);
    QVERIFY(session->tabs().front().result.has_value());

    // A password that cannot be read stops the cancel before anything is sent.
    session->run(QStringLiteral("SELECT SLEEP(0.5)"));
    m_passwords.answer(
        [](const QUuid &) -> QString { throw AppError(QStringLiteral("Secret store locked")); });
    session->cancel();
    QCOMPARE(session->error(), std::optional<QString>(QStringLiteral("Secret store locked")));
    QVERIFY(settle(*session));
}

// Runs on a QCoreApplication, so no display is needed, while timers and queued completions still
// have an event loop.
QTEST_GUILESS_MAIN(SessionLifetimeTest)
#include "tst_session_lifetime.moc"
