#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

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

} // namespace Velmorant::PrivateKeyring
