/*
 * Gives a benchmark its connection profile, throwaway database names and timing sums. The port
 * comes from the environment and the process exits with status 2 when it is missing, so
 * rootProfile() can end the program.
 */
#pragma once

#include "client/MySQLConnection.h"
#include "core/SQL.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Velmorant::Bench {

// The disposable server of ./scripts/with-services.
inline int serverPort()
{
    const QByteArray port = qgetenv("VELMORANT_TEST_PORT");
    if (port.isEmpty()) {
        std::fprintf(
            stderr, "VELMORANT_TEST_PORT is not set: run through ./scripts/with-services\n");
        std::exit(2);
    }
    return port.toInt();
}

inline ConnectionProfile rootProfile()
{
    ConnectionProfile profile;
    profile.name = QStringLiteral("bench");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = serverPort();
    profile.user = QStringLiteral("root");
    return profile;
}

inline QString uniqueName(const QString &prefix)
{
    // The name ends in 12 hex digits of a fresh UUID, which keeps runs sharing one server apart.
    return prefix + u'_' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Needs at least one value; an even count yields the upper middle one, so 30 values give the 16th
// smallest.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace Velmorant::Bench
