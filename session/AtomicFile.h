#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace Velmorant::AtomicFile {

// Writes the whole data or nothing: on failure an existing file keeps its content. With
// permissions, the temporary file gets them before it replaces the old one, so the data is never
// readable by others. Throws AppError with the file system's own description.
void write(const QString &path, const QByteArray &data,
    std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace Velmorant::AtomicFile
