#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <filesystem>
#include <optional>

namespace Velmorant::FileWrite {

// Writes all of data to a file opened with QIODevice::Unbuffered, or throws AppError with the
// system's reason. Qt reports a write that stops part way (a full disk) with no reason at all;
// the rest is written again, and that write fails with the system's own description.
void writeAll(QFileDevice &file, const QByteArray &data);

// Syncs and closes a file written with writeAll: a full disk may show only then. A file that
// cannot be synced (a device, a pipe) loses nothing by it. Throws AppError with the system's
// reason.
void syncAndClose(QFileDevice &file);

// A new hidden name beside path for the file that will replace it: in the same folder, so that the
// final rename stays on one file system.
QString temporaryBeside(const QString &path);

// Gives the finished temporary file the mode of the regular file under path, owner-only when there
// is none (a symbolic link there gives none: its target's mode may be another user's choice), and
// moves it to path in one step, replacing the name (a symbolic link there included). Throws
// AppError.
void moveIntoPlace(const QString &temporary, const QString &path);

// Writes the whole data under path or nothing: on failure whatever the name held stays as it was.
// The data goes to a new hidden file beside it, which then takes the name's place, so the name
// itself is replaced and a file that a symbolic link there points to is never written. The file
// has its permissions (given, or else as moveIntoPlace() gives them) before it appears under the
// name. Throws AppError with the file system's own description.
void replace(const QString &path, const QByteArray &data,
    std::optional<std::filesystem::perms> permissions = std::nullopt);

} // namespace Velmorant::FileWrite
