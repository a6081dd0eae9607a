/*
 * Sends bytes through a QSaveFile, so the target name changes hands at commit and an earlier exit
 * leaves the old file as it was.
 */
#include "session/AtomicFile.h"

#include "core/AppError.h"
#include "core/FileWrite.h"

#include <QSaveFile>

namespace Velmorant::AtomicFile {

void write(const QString &path, const QByteArray &data,
    std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AppError(file.errorString());
    if (permissions)
        file.setPermissions(*permissions);
    try {
        FileWrite::writeAll(file, data);
    } catch (const AppError &) {
        // Drops the temporary file's content before the caller sees the error.
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw AppError(file.errorString());
}

} // namespace Velmorant::AtomicFile
