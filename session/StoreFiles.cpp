#include "session/StoreFiles.h"

#include "core/AppError.h"
#include "core/FileRead.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmorant::StoreFiles {

void restrictToOwner(const QString &path)
{
    std::error_code failure;
    std::filesystem::permissions(QFile::encodeName(path).toStdString(), ownerOnly, failure);
    if (failure)
        throw AppError(QString::fromStdString(failure.message()));
}

void makePrivateFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const AppError notMade(QStringLiteral("The folder “%1” could not be created.")
                               .arg(QDir::toNativeSeparators(absolute)));
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += u'/' + part;
        const QByteArray name = QFile::encodeName(current);
        struct stat info { };
        if (::stat(name.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                throw notMade;
            continue;
        }
        // mkdir can only take bits away from 0700; chmod gives back what the umask removed.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            throw notMade;
        ::chmod(name.constData(), 0700);
    }
    struct stat info { };
    const QByteArray name = QFile::encodeName(absolute);
    if (::stat(name.constData(), &info) != 0)
        throw notMade;
    if (info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH))
        && ::chmod(name.constData(), 0700) != 0)
        throw AppError(QStringLiteral("The folder “%1” is writable by others and could not be "
                                      "made private: %2")
                           .arg(absolute, qt_error_string(errno)));
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    // A named pipe put there would hold the reader, and whoever waits for it, for ever.
    FileRead::openRegular(file);
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(file.errorString());
    return data;
}

void keepAside(const QString &path, const QString &reason)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + u'.' + reason + u'-' + stamp;
    QString target = base;
    for (int n = 2; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    QFile file(path);
    if (!file.rename(target)) {
        throw AppError(QStringLiteral("Could not keep the earlier %1 as %2: %3")
                           .arg(info.fileName(), QFileInfo(target).fileName(), file.errorString()));
    }
}

} // namespace Velmorant::StoreFiles
