#include "core/AppError.h"
#include "core/Keychain.h"
#include "tests/credentials/SecretTool.h"
#include "tests/harness/FailureOf.h"
#include "tests/harness/TestEnvironment.h"

#include <QDir>
#include <QTest>

// GLib names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

using namespace Velmorant;

namespace {

QByteArray realBus;

void useBus(const QByteArray &address)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

QByteArray deadBus()
{
    return "unix:path=" + QDir::tempPath().toUtf8() + "/velmorant-no-bus-"
        + QUuid::createUuid().toByteArray(QUuid::Id128);
}

// What the platform says when the Secret Service cannot be reached at all.
GError *unreachableError()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service)
        g_object_unref(service);
    return error;
}

} // namespace

// The credential store while no Secret Service can be reached: every failure is reported and
// none is cached, so the store is asked again once it is back. libsecret keeps its connection
// once made, so everything that needs the dead bus runs before the first successful call.
class KeychainUnreachableTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failuresAreReportedAndNothingIsCached();
};

void KeychainUnreachableTest::initTestCase()
{
    QCOMPARE(qgetenv("HOME"), TestEnvironment::home().toUtf8());
    QVERIFY(!realBus.isEmpty());
    QCOMPARE(SecretTool::environment().value(u"DBUS_SESSION_BUS_ADDRESS"_qs).toUtf8(), realBus);
}

void KeychainUnreachableTest::failuresAreReportedAndNothingIsCached()
{
    const QUuid id = QUuid::createUuid();
    QVERIFY(SecretTool::store(id, "kept"));

    GError *error = unreachableError();
    QVERIFY2(error, "the Secret Service was reachable over the dead bus");
    const QString readable = QString::fromUtf8(error->message);
    const int code = error->code;
    g_error_free(error);
    QVERIFY(!readable.isEmpty());
    QVERIFY2(!readable.endsWith(u'.'), "the fixture needs a reason without a full stop");
    const QString access = u"Could not access the saved password: "_qs + readable
        + u". Reopen connection settings to try again, or enter the database password yourself."_qs;

    QCOMPARE(failureOf([&] { Keychain::load(id); }), access);
    QCOMPARE(failureOf([&] { Keychain::load(id); }), access);
    QCOMPARE(failureOf([&] { Keychain::save(u"lost"_qs, id); }),
        u"Keychain could not update the password ("_qs + QString::number(code) + u")."_qs);
    QCOMPARE(failureOf([&] { Keychain::save(QString(), id); }), access);
    QCOMPARE(failureOf([&] { Keychain::remove(id); }), access);

    // Back online, the next load asks the store: no failure and no failed save was cached.
    useBus(realBus);
    QCOMPARE(Keychain::load(id), u"kept"_qs);
    QCOMPARE(SecretTool::lookup(id), std::optional(QByteArray("kept")));
}

int main(int argc, char **argv)
{
    // The dead address must be in place before libsecret or GDBus first look at the bus.
    realBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    SecretTool::environment();
    useBus(deadBus());
    KeychainUnreachableTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_unreachable.moc"
