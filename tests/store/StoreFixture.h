#pragma once

#include "client/MySQLConnection.h"
#include "core/ConnectionProfile.h"
#include "session/ServerSession.h"
#include "tests/harness/FullDisk.h"
#include "tests/harness/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>

#include <sys/stat.h>

// Shared helpers of the store and file-action tests: a profile for the test server, an
// administrative connection, the keyring as secret-tool sees it, and file contents.
namespace Velmorant::StoreFixture {

inline ConnectionProfile serverProfile(const QString &database = QString())
{
    ConnectionProfile profile;
    profile.name = QStringLiteral("Test server");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = TestEnvironment::port();
    profile.user = QStringLiteral("root");
    profile.database = database;
    return profile;
}

// A name no parallel test uses.
inline QString uniqueName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// An administrative connection on the test's own thread.
class Admin {
public:
    Admin()
        : m_connection(serverProfile())
    {
        m_connection.connect(QString());
    }
    QueryResult query(const QString &sql) { return m_connection.query(sql); }
    MySQLConnection &connection() { return m_connection; }

private:
    MySQLThreadScope m_scope;
    MySQLConnection m_connection;
};

// What the private keyring holds for a profile, as the command-line tool reads it.
inline std::optional<QByteArray> keyringSecret(const QUuid &id)
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("service"),
            QStringLiteral("local.velmorant.credentials"), QStringLiteral("account"),
            id.toString(QUuid::WithoutBraces).toUpper()});
    if (!lookup.waitForFinished(20000))
        qFatal("secret-tool did not answer");
    if (lookup.exitCode() != 0)
        return std::nullopt;
    return lookup.readAllStandardOutput();
}

// The permission bits as the file system keeps them (Qt reports owner bits twice).
inline unsigned posixMode(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return unsigned(info.st_mode) & 07777u;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size() && file.flush();
}

// Every file below a folder, hidden ones included, with their names relative to it.
inline QStringList filesBelow(const QString &folder)
{
    QStringList names;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

using TestSupport::FullDisk;

} // namespace Velmorant::StoreFixture
