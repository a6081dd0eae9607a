/*
 * Gives client tests a root connection to the test server and a throwaway database. rootProfile
 * feeds connectRoot, and ScratchDatabase uses connectRoot twice: for the session it keeps and for
 * the one that drops the database.
 */
#pragma once

#include "client/MySQLConnection.h"
#include "core/AppError.h"
#include "core/SQL.h"
#include "tests/harness/FailureOf.h"
#include "tests/harness/TestEnvironment.h"

#include <QString>
#include <QTest>
#include <QUuid>

#include <memory>

namespace Velmorant::ClientTest {

inline ConnectionProfile rootProfile(
    TLSMode tls = TLSMode::Disabled, QString host = QStringLiteral("127.0.0.1"))
{
    ConnectionProfile profile;
    profile.name = QStringLiteral("test server");
    profile.host = std::move(host);
    profile.port = TestEnvironment::port();
    profile.user = QStringLiteral("root");
    profile.tls = tls;
    return profile;
}

inline std::unique_ptr<MySQLConnection> connectRoot(ConnectionProfile profile = rootProfile())
{
    auto connection = std::make_unique<MySQLConnection>(std::move(profile));
    connection->connect(QString());
    return connection;
}

// Several test executables share one server: every object a test makes carries a fresh name.
inline QString uniqueName(const QString &prefix)
{
    // Id128 is 32 hex digits without braces or dashes; 12 are kept, so "vt_client" gives a name of
    // 9 + 1 + 12 = 22 characters.
    return prefix + u'_' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A database of its own for one test case, dropped when the case ends.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const QString &prefix = QStringLiteral("vt_client"))
        : m_admin(connectRoot())
        , m_name(uniqueName(prefix))
    {
        m_admin->query(QStringLiteral("CREATE DATABASE ") + SQL::identifier(m_name));
    }
    // Drops over a new connection, so it works whatever the test did to its own session. AppError
    // is swallowed because an exception leaving a destructor would terminate the test program.
    ~ScratchDatabase()
    {
        try {
            auto admin = connectRoot();
            admin->query(QStringLiteral("DROP DATABASE IF EXISTS ") + SQL::identifier(m_name));
        } catch (const AppError &) {
        }
    }

    const QString &name() const { return m_name; }
    MySQLConnection &admin() { return *m_admin; }
    QString table(const QString &name) const { return SQL::qualified(m_name, name); }
    // Shares one session with admin(), so session settings made through either hold for both.
    QueryResult run(const QString &sql) { return m_admin->query(sql); }

private:
    std::unique_ptr<MySQLConnection> m_admin;
    QString m_name;
};

} // namespace Velmorant::ClientTest
