#pragma once

#include "core/ConnectionProfile.h"

#include <QString>

#include <functional>

class QObject;

namespace Velmorant {

// How a connection test ended: the report of a successful test or the failure's text.
struct ConnectionTestOutcome {
    bool connected = false;
    QString text;
    friend bool operator==(const ConnectionTestOutcome &, const ConnectionTestOutcome &) = default;
};

namespace ConnectionTest {

// Opens a throw-away connection with the profile as typed, reports the server and the cipher and
// closes it again; sends no statement of its own. Runs on the calling thread, which must hold a
// MySQLThreadScope unless it initialised the library.
ConnectionTestOutcome run(const ConnectionProfile &profile, const QString &password);

// Runs the test on a short-lived thread of its own, between mysql_thread_init and
// mysql_thread_end, and hands the outcome to done on context's thread. When context is gone by
// then, nothing is called.
void start(ConnectionProfile profile, QString password, QObject *context,
    std::function<void(const ConnectionTestOutcome &)> done);

} // namespace ConnectionTest
} // namespace Velmorant
