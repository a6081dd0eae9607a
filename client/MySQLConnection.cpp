#include "client/MySQLConnection.h"

#include <mysql.h>

namespace Velmorant {

MySQLConnection::MySQLConnection(ConnectionProfile profile)
    : m_profile(std::move(profile))
{
}

MySQLConnection::~MySQLConnection()
{
    close();
}

void MySQLConnection::initializeLibrary()
{
    mysql_server_init(0, nullptr, nullptr);
}

void MySQLConnection::connect(const QString &)
{
    throw AppError(QStringLiteral("Not yet"));
}

void MySQLConnection::close()
{
    if (m_handle) {
        mysql_close(m_handle);
        m_handle = nullptr;
    }
}

QueryResult MySQLConnection::query(const QString &, int64_t)
{
    return {};
}
void MySQLConnection::use(const QString &)
{
}
std::vector<ColumnInfo> MySQLConnection::columns(const QString &, const QString &)
{
    return {};
}
QString MySQLConnection::stringLiteral(const QString &)
{
    return {};
}
void MySQLConnection::createUser(const QString &, const QString &, const QString &)
{
}
void MySQLConnection::updateCell(const QueryResult &, int64_t, int64_t, const Cell &)
{
}
void MySQLConnection::deleteRow(const QueryResult &, int64_t, const QString &, const QString &)
{
}
void MySQLConnection::backup(
    const QString &, const QString &, const std::function<void(const QString &)> &)
{
}

AppError MySQLConnection::error(st_mysql *handle) const
{
    return AppError(QStringLiteral("MySQL ") + QString::number(mysql_errno(handle))
        + QStringLiteral(": ") + QString::fromUtf8(mysql_error(handle)));
}

void MySQLConnection::drainPendingResults()
{
}

MySQLThreadScope::MySQLThreadScope()
{
    mysql_thread_init();
}
MySQLThreadScope::~MySQLThreadScope()
{
    mysql_thread_end();
}

} // namespace Velmorant
