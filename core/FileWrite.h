#pragma once

#include <QByteArray>
#include <QFileDevice>

namespace Velmorant::FileWrite {

// Writes all of data to a file opened with QIODevice::Unbuffered, or throws AppError with the
// system's reason. Qt reports a write that stops part way (a full disk) with no reason at all;
// the rest is written again, and that write fails with the system's own description.
void writeAll(QFileDevice &file, const QByteArray &data);

} // namespace Velmorant::FileWrite
