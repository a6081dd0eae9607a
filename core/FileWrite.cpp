#include "core/FileWrite.h"

#include "core/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <system_error>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmorant::FileWrite {

namespace fs = std::filesystem;

namespace {

fs::path fileSystemPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// POSIX rename replaces the name in one step, a link of that name included.
void renameOver(const QString &from, const QString &to)
{
    std::error_code failure;
    fs::rename(fileSystemPath(from), fileSystemPath(to), failure);
    if (failure)
        throw AppError(QString::fromStdString(failure.message()));
}

// The mode that a file written whole under path takes over (see moveIntoPlace).
fs::perms replacementPermissions(const QString &path)
{
    std::error_code failure;
    const fs::file_status status = fs::symlink_status(fileSystemPath(path), failure);
    if (!failure && fs::is_regular_file(status))
        return status.permissions() & fs::perms::mask;
    return fs::perms::owner_read | fs::perms::owner_write;
}

} // namespace

void writeAll(QFileDevice &file, const QByteArray &data)
{
    Q_ASSERT(file.openMode().testFlag(QIODevice::Unbuffered));
    qsizetype done = 0;
    while (done < data.size()) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        // Zero counts as failure too; otherwise the loop might never end.
        if (written <= 0)
            throw AppError(file.errorString());
        done += qsizetype(written);
    }
}

void syncAndClose(QFileDevice &file)
{
    // EINVAL: the file does not support syncing (a device or pipe).
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        throw AppError(qt_error_string(errno));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw AppError(file.errorString());
}

QString temporaryBeside(const QString &path)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/.")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".partial");
}

void moveIntoPlace(const QString &temporary, const QString &path)
{
    std::error_code failure;
    fs::permissions(fileSystemPath(temporary), replacementPermissions(path), failure);
    if (failure)
        throw AppError(QString::fromStdString(failure.message()));
    renameOver(temporary, path);
}

void replace(const QString &path, const QByteArray &data, std::optional<fs::perms> permissions)
{
    const fs::perms mode = permissions ? *permissions : replacementPermissions(path);
    const QString temporary = temporaryBeside(path);
    QFile file(temporary);
    // A new file only: nothing that is already there, nor what a link of that name points to.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw AppError(file.errorString());
    try {
        writeAll(file, data);
        if (::fchmod(file.handle(), mode_t(mode)) != 0)
            throw AppError(qt_error_string(errno));
        syncAndClose(file);
        renameOver(temporary, path);
    } catch (const AppError &) {
        file.close();
        QFile::remove(temporary);
        throw;
    }
}

} // namespace Velmorant::FileWrite
