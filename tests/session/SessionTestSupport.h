#pragma once

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/SQL.h"
#include "session/ServerSession.h"
#include "session/SessionServices.h"
#include "session/UserQuestions.h"
#include "tests/harness/TestEnvironment.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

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

// Root has an empty password on the test server.
inline SessionServices::PasswordLoader emptyPasswords()
{
    return [](const QUuid &) { return QString(); };
}

// A password source that a test changes while its sessions live; empty passwords at first.
class Passwords {
public:
    void answer(SessionServices::PasswordLoader loader) { *m_current = std::move(loader); }
    SessionServices::PasswordLoader loader() const
    {
        return [current = m_current](const QUuid &id) { return (*current)(id); };
    }

private:
    std::shared_ptr<SessionServices::PasswordLoader> m_current
        = std::make_shared<SessionServices::PasswordLoader>(emptyPasswords());
};

// The services of a test's sessions and stores: its questions (none: every one declined) and
// empty passwords unless it gives another source.
inline SessionServices services(std::shared_ptr<UserQuestions> questions = nullptr,
    SessionServices::PasswordLoader passwords = emptyPasswords())
{
    return {std::move(questions), std::move(passwords)};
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

inline std::shared_ptr<ServerSession> connectedSession(
    const ConnectionProfile &profile, SessionServices with = services())
{
    std::shared_ptr<ServerSession> session = ServerSession::create(profile, std::move(with));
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

// Answers the questions of a test's sessions and stores. Each question goes to its function; one
// left empty goes to `dialogs` when that is set (the window's own, in widget tests) and is
// declined otherwise.
class ScriptedQuestions : public UserQuestions {
public:
    std::function<bool(const QString &title, const QString &detail, const QString &button)> action;
    std::function<bool(const QString &sql, const QString &title, const QString &detail)> sql;
    std::function<std::optional<QString>(const SaveRequest &)> save;
    std::function<std::optional<QString>(const OpenRequest &)> open;
    std::function<std::optional<QString>(const QString &current)> rename;
    std::shared_ptr<UserQuestions> dialogs;

    bool confirmAction(const QString &title, const QString &detail, const QString &button) override
    {
        if (action)
            return action(title, detail, button);
        return dialogs && dialogs->confirmAction(title, detail, button);
    }
    bool confirmSQL(const QString &sqlText, const QString &title, const QString &detail) override
    {
        if (sql)
            return sql(sqlText, title, detail);
        return dialogs && dialogs->confirmSQL(sqlText, title, detail);
    }
    std::optional<QString> askSave(const SaveRequest &request) override
    {
        if (save)
            return save(request);
        return dialogs ? dialogs->askSave(request) : std::nullopt;
    }
    std::optional<QString> askOpen(const OpenRequest &request) override
    {
        if (open)
            return open(request);
        return dialogs ? dialogs->askOpen(request) : std::nullopt;
    }
    std::optional<QString> askRename(const QString &current) override
    {
        if (rename)
            return rename(current);
        return dialogs ? dialogs->askRename(current) : std::nullopt;
    }
};

// Counts and records the confirmations asked; answers them with a fixed reply.
struct ConfirmRecorder : ScriptedQuestions {
    int asked = 0;
    QString lastTitle;
    QString lastDetail;
    QString lastButtonOrSQL;
    bool answer = true;
    std::function<void()> whileAsking;

    ConfirmRecorder() { install(); }

    // The confirmations are recorded (again, after a test left one to the dialogs).
    void install()
    {
        action = [this](const QString &title, const QString &detail, const QString &button) {
            return record(title, detail, button);
        };
        sql = [this](const QString &sqlText, const QString &title, const QString &detail) {
            return record(title, detail, sqlText);
        };
    }

    // As new, for the next test of a fixture whose sessions outlive one test.
    void clear()
    {
        asked = 0;
        lastTitle.clear();
        lastDetail.clear();
        lastButtonOrSQL.clear();
        answer = true;
        whileAsking = nullptr;
        save = nullptr;
        open = nullptr;
        rename = nullptr;
        install();
    }

private:
    bool record(const QString &title, const QString &detail, const QString &buttonOrSQL)
    {
        ++asked;
        lastTitle = title;
        lastDetail = detail;
        lastButtonOrSQL = buttonOrSQL;
        if (whileAsking)
            whileAsking();
        return answer;
    }
};

} // namespace Velmorant::SessionTest
