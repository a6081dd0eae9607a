#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

// What ./scripts/test hands to the tests that need its server or keyring. A missing value fails
// the test: outside that script such tests cannot run, and skipping would hide it.
namespace Velmorant::TestEnvironment {

inline QString value(const char *name)
{
    const QByteArray text = qgetenv(name);
    if (text.isEmpty())
        qFatal("%s is not set: run this test through ./scripts/test or ./scripts/with-services", name);
    return QString::fromUtf8(text);
}

inline int port() { return value("VELMORANT_TEST_PORT").toInt(); }
// A second server that offers no TLS at all.
inline int plainPort() { return value("VELMORANT_TEST_PLAIN_PORT").toInt(); }
inline QString caPath() { return value("VELMORANT_TEST_CA"); }
inline QString socketPath() { return value("VELMORANT_TEST_SOCKET"); }
inline QString home() { return value("VELMORANT_TEST_HOME"); }

} // namespace Velmorant::TestEnvironment
