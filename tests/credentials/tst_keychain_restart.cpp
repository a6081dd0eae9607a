#include "core/AppError.h"
#include "core/Keychain.h"
#include "tests/credentials/PrivateKeyring.h"
#include "tests/credentials/SecretTool.h"
#include "tests/harness/FailureOf.h"
#include "tests/harness/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <functional>
#include <memory>

#include <signal.h>

// GLib names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

using namespace Velmorant;

namespace {

// Asks the session bus itself; std::nullopt when the name has no owner.
std::optional<quint32> ownerProcess()
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
        qFatal("no session bus: %s", error ? error->message : "?");
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus",
        "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid;
}

// Ended, a zombie that its parent has not reaped yet included.
bool processGone(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

// The credential store while the keyring daemon is restarted under the running program, as a
// desktop session does after the daemon crashed or was updated. Each operation is tried first
// thing after a restart: the program must find the new daemon on its own, with no restart of
// its own. Restarting would upset the other tests sharing the keyring of ./scripts/with-services,
// so main() runs this test again in a D-Bus session of its own.
class KeychainRestartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void operationsFindTheNewDaemon_data();
    void operationsFindTheNewDaemon();

private:
    void restartDaemon();
    QTemporaryFile m_password;
    std::unique_ptr<QProcess> m_daemon;
};

void KeychainRestartTest::initTestCase()
{
    QCOMPARE(qgetenv("HOME"), TestEnvironment::home().toUtf8());
    QVERIFY(ownerProcess());
    QVERIFY(m_password.open());
    QVERIFY(m_password.write("velmorant-test-keyring") > 0);
    QVERIFY(m_password.flush());
    // libsecret keeps the service it opened here for every later call.
    const QUuid warm = QUuid::createUuid();
    Keychain::save(QStringLiteral("before"), warm);
    QCOMPARE(Keychain::load(warm), QStringLiteral("before"));
}

void KeychainRestartTest::cleanupTestCase()
{
    if (m_daemon) {
        m_daemon->terminate();
        m_daemon->waitForFinished(10000);
    }
}

void KeychainRestartTest::restartDaemon()
{
    const std::optional<quint32> old = ownerProcess();
    QVERIFY(old);
    // The first daemon is the one that with-keyring started for this test's own session.
    QCOMPARE(::kill(pid_t(*old), SIGTERM), 0);
    // A daemon starting while the old one still runs hands over to it and quits.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid_t(*old)), 20000);
    QVERIFY(!ownerProcess());
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The same password as with-keyring's unlocks the login keyring that the first one wrote.
    m_daemon->setStandardInputFile(m_password.fileName());
    m_daemon->start(QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
            QStringLiteral("--components=secrets")});
    QVERIFY(m_daemon->waitForStarted(10000));

    QTRY_VERIFY_WITH_TIMEOUT(ownerProcess(), 20000);
    QVERIFY(*ownerProcess() != *old);
}

void KeychainRestartTest::operationsFindTheNewDaemon_data()
{
    using Check = std::function<void(const QUuid &)>;
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<Check>("operation");
    QTest::addColumn<std::optional<QByteArray>>("left");

    QTest::addRow("load") << QByteArray("kept") << Check([](const QUuid &id) {
        QCOMPARE(Keychain::load(id), QStringLiteral("kept"));
    }) << std::optional<QByteArray>("kept");
    QTest::addRow("save a new password")
        << QByteArray() << Check([](const QUuid &id) { Keychain::save(QStringLiteral("new"), id); })
        << std::optional<QByteArray>("new");
    QTest::addRow("save over a stored one") << QByteArray("old") << Check([](const QUuid &id) {
        Keychain::save(QStringLiteral("newer"), id);
    }) << std::optional<QByteArray>("newer");
    QTest::addRow("save the empty password")
        << QByteArray("old") << Check([](const QUuid &id) { Keychain::save(QString(), id); })
        << std::optional<QByteArray>();
    QTest::addRow("remove") << QByteArray("old")
                            << Check([](const QUuid &id) { Keychain::remove(id); })
                            << std::optional<QByteArray>();
}

void KeychainRestartTest::operationsFindTheNewDaemon()
{
    using Check = std::function<void(const QUuid &)>;
    QFETCH(QByteArray, stored);
    QFETCH(Check, operation);
    QFETCH(std::optional<QByteArray>, left);

    const QUuid id = QUuid::createUuid();
    if (!stored.isEmpty())
        QVERIFY(SecretTool::store(id, stored));
    restartDaemon();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(failureOf([&] { operation(id); }), QStringLiteral("<no failure>"));
    QCOMPARE(SecretTool::lookup(id), left);
    // The next call goes to the same daemon without a failure either.
    QCOMPARE(failureOf([&] { Keychain::load(id); }), QStringLiteral("<no failure>"));
}

int main(int argc, char **argv)
{
    if (!PrivateKeyring::inside())
        return PrivateKeyring::rerunInside(argc, argv);
    KeychainRestartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_restart.moc"
