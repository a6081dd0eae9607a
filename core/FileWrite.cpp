/*
 * Writes a buffer piece by piece, resuming after each short write at the first unwritten byte.
 */
#include "core/FileWrite.h"

#include "core/AppError.h"

namespace Velmorant::FileWrite {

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

} // namespace Velmorant::FileWrite
