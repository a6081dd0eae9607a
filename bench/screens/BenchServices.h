#pragma once

#include "bench/client/BenchSupport.h"
#include "screens/DialogQuestions.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"
#include "session/SessionServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QUuid>

#include <cstdio>
#include <memory>

namespace Velmorant::Bench {

// The services of a benchmark's sessions: the application's dialogs, and root's empty password
// on the test server.
inline SessionServices benchServices()
{
    return {std::make_shared<DialogQuestions>(), [](const QUuid &) { return QString(); }};
}

// Runs the event loop until the session is free, for at most 15 s; false when it never was.
inline bool settle(ServerSession &session)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!session.busy())
            return true;
    } while (timer.elapsed() < 15000);
    return false;
}

// Runs the event loop for a while, for what arrives after a step.
inline void runEvents(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The store's session of root on the test server, selected and connected; none, said on stderr,
// when it did not connect.
inline ServerSession *connectedSession(AppStore &store)
{
    const ConnectionProfile profile = rootProfile();
    ServerSession *session = store.session(profile);
    store.setSelected(profile.id);
    session->connect();
    if (!settle(*session) || !session->connected()) {
        std::fprintf(stderr, "no connection: %s\n",
            qPrintable(session->error().value_or(QStringLiteral("timed out"))));
        return nullptr;
    }
    return session;
}

// A dump of about `bytes` characters whose first line alone is 2.6 MB of rows.
inline QString dumpWithLongFirstLine(qsizetype bytes)
{
    QString text = QStringLiteral("INSERT INTO `t` VALUES ");
    text.reserve(bytes + 200);
    for (int row = 0; text.size() < 2'600'000; ++row)
        text += QStringLiteral("(%1,'a value',0x00ff),").arg(row);
    text += QStringLiteral("(0,'last',NULL);\n");
    for (int row = 0; text.size() < bytes; ++row)
        text += QStringLiteral("INSERT INTO `t` VALUES (%1,'a value',0x00ff);\n").arg(row);
    return text;
}

} // namespace Velmorant::Bench
