#include "core/FileRead.h"

#include "core/AppError.h"

#include <QFileInfo>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmorant::FileRead {

namespace {

AppError notRegular(const QFile &file)
{
    return AppError(
        QStringLiteral("“%1” is not a regular file.").arg(QFileInfo(file.fileName()).fileName()));
}

} // namespace

void openRegular(QFile &file)
{
    const QByteArray path = QFile::encodeName(file.fileName());
    struct stat status { };
    if (::stat(path.constData(), &status) != 0)
        throw AppError(qt_error_string(errno));
    if (!S_ISREG(status.st_mode))
        throw notRegular(file);
    // Something else may take the name between the look and the open: opened without waiting
    // and looked at again, a pipe put there is still refused and never waited for.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw AppError(qt_error_string(errno));
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw notRegular(file);
    }
    // Reads of a regular file never wait: the flag goes, so that nothing takes it for a pipe.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const QString reason = qt_error_string(errno);
        ::close(descriptor);
        throw AppError(reason);
    }
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw AppError(file.errorString());
    }
}

} // namespace Velmorant::FileRead
