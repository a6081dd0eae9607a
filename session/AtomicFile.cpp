#include "session/AtomicFile.h"

#include "core/AppError.h"

#include <QSaveFile>

namespace Velmorant::AtomicFile {

void write(const QString &path, const QByteArray &data,
    std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(file.errorString());
    if (permissions)
        file.setPermissions(*permissions);
    if (file.write(data) != data.size()) {
        const QString message = file.errorString();
        file.cancelWriting();
        throw AppError(message);
    }
    if (!file.commit())
        throw AppError(file.errorString());
}

} // namespace Velmorant::AtomicFile
