#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

// GLib names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

// Runs a keyring test in a D-Bus session and keyring of its own, for tests that would upset
// the other tests sharing the keyring of ./scripts/with-services (locking it, restarting it).
namespace Velmorant::PrivateKeyring {

// The variable that tells the second run of the test that it is inside.
inline constexpr char marker[] = "VELMORANT_PRIVATE_KEYRING";

inline bool inside()
{
    return !qEnvironmentVariableIsEmpty(marker);
}

// Runs this test binary again inside dbus-run-session and with-keyring, with a throw-away HOME;
// returns its exit status.
inline int rerunInside(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("no temporary HOME");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELMORANT_TEST_HOME"), home.path());
    // With a display the keyring's unlock prompt would appear and wait for a person.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QStringList arguments = {QStringLiteral("--"), QStringLiteral(VELMORANT_WITH_KEYRING),
        QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath()};
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("dbus-run-session"), arguments);
    if (!child.waitForStarted() || !child.waitForFinished(-1)) {
        std::fprintf(stderr, "dbus-run-session did not run\n");
        return 1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

// Locks every collection of the keyring, as when the user dismisses the unlock prompt (no
// prompter can run here at all).
inline void lockEveryCollection()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(
        SecretServiceFlags(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), nullptr,
        &error);
    if (!service)
        qFatal("no Secret Service: %s", error ? error->message : "?");
    GList *collections = secret_service_get_collections(service);
    const int locked = secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
    if (error)
        qFatal("locking failed: %s", error->message);
    if (locked == 0)
        qFatal("no collection was locked");
}

} // namespace Velmorant::PrivateKeyring
