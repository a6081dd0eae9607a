#pragma once

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/SQL.h"
#include "session/Confirmations.h"
#include "session/ServerSession.h"
#include "tests/harness/TestEnvironment.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUuid>

#include <memory>

namespace Velmorant::SessionTest {

// Several test executables share one server: every object a test makes carries a fresh name.
inline QString uniqueName(const QString &prefix)
{
    return prefix + u'_' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

inline ConnectionProfile rootProfile(const QString &database = QString())
{
    ConnectionProfile profile;
    profile.name = uniqueName(QStringLiteral("server"));
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = TestEnvironment::port();
    profile.user = QStringLiteral("root");
    profile.database = database;
    return profile;
}

// Root has an empty password on the test server; tests of the credential store set none.
inline void useEmptyPasswords()
{
    ServerSession::setPasswordLoader([](const QUuid &) { return QString(); });
}

// Waits until the session has no operation under way; false after the timeout.
inline bool settle(ServerSession &session, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    // A connect or perform outcome arrives as a queued step; busy may rise again in it.
    do {
        QTest::qWait(5);
        if (!session.busy())
            return true;
    } while (timer.elapsed() < timeoutMs);
    return false;
}

inline std::shared_ptr<ServerSession> connectedSession(const ConnectionProfile &profile)
{
    std::shared_ptr<ServerSession> session = ServerSession::create(profile);
    session->connect();
    if (!settle(*session) || !session->connected())
        qFatal("test session did not connect: %s",
            qPrintable(session->error().value_or(session->status())));
    return session;
}

// A root connection on the test's own thread for setting up and reading back.
class Admin {
public:
    Admin()
        : m_connection(std::make_unique<MySQLConnection>(rootProfile()))
    {
        m_connection->connect(QString());
    }

    QueryResult run(const QString &sql) { return m_connection->query(sql); }
    QString literal(const QString &text) { return m_connection->stringLiteral(text); }

    // The first cell of the first row, or an absent value.
    Cell scalar(const QString &sql)
    {
        const QueryResult result = run(sql);
        if (result.rows.empty() || result.rows.front().empty())
            return std::nullopt;
        return result.rows.front().front();
    }

    // The statements the server received from one client thread, oldest first. The general log
    // is server-wide, so it is read by the thread id of the connection under test.
    QStringList statementsOf(uint64_t threadId)
    {
        const QueryResult result = run(QStringLiteral(
            "SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log WHERE thread_id = %1 "
            "AND command_type IN ('Query', 'Init DB') ORDER BY event_time")
                                           .arg(threadId));
        QStringList statements;
        for (const Row &row : result.rows)
            statements.append(row.front().value_or(QString()));
        return statements;
    }

    // The client thread is running a statement that starts with `start`: what it sent has
    // reached the server.
    bool runsStatement(uint64_t threadId, const QString &start)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                     "ID = %1 AND INFO LIKE %2")
                          .arg(threadId)
                          .arg(SQL::value(start + u'%')))
            != Cell(QStringLiteral("0"));
    }

    void enableGeneralLog()
    {
        // Other test executables may share the server: the log is switched on, never off.
        run(QStringLiteral("SET GLOBAL log_output = 'TABLE'"));
        run(QStringLiteral("SET GLOBAL general_log = 1"));
    }

private:
    std::unique_ptr<MySQLConnection> m_connection;
};

// A database of its own for one test, dropped at the end.
class ScratchDatabase {
public:
    explicit ScratchDatabase(Admin &admin, const QString &prefix = QStringLiteral("vt_session"))
        : m_admin(admin)
        , m_name(uniqueName(prefix))
    {
        m_admin.run(QStringLiteral("CREATE DATABASE ") + SQL::identifier(m_name));
    }
    ~ScratchDatabase()
    {
        try {
            m_admin.run(QStringLiteral("DROP DATABASE IF EXISTS ") + SQL::identifier(m_name));
        } catch (const AppError &) {
        }
    }

    const QString &name() const { return m_name; }
    QString table(const QString &table) const { return SQL::qualified(m_name, table); }

private:
    Admin &m_admin;
    QString m_name;
};

// Counts and records the questions asked; answers with a fixed reply.
struct ConfirmRecorder {
    int asked = 0;
    QString lastTitle;
    QString lastDetail;
    QString lastButtonOrSQL;
    bool answer = true;
    std::function<void()> whileAsking;

    void install()
    {
        setConfirmActionHook(
            [this](const QString &title, const QString &detail, const QString &button) {
                ++asked;
                lastTitle = title;
                lastDetail = detail;
                lastButtonOrSQL = button;
                if (whileAsking)
                    whileAsking();
                return answer;
            });
        setConfirmSQLHook([this](const QString &sql, const QString &title, const QString &detail) {
            ++asked;
            lastTitle = title;
            lastDetail = detail;
            lastButtonOrSQL = sql;
            if (whileAsking)
                whileAsking();
            return answer;
        });
    }
    ~ConfirmRecorder()
    {
        setConfirmActionHook({});
        setConfirmSQLHook({});
    }
};

} // namespace Velmorant::SessionTest
