#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>

// The files of a store folder: connections.json and history.json. Failures throw AppError with
// the file system's own description.
namespace Velmorant::StoreFiles {

inline constexpr auto ownerOnly
    = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Makes the folder and any missing folders above it owner-only whatever the umask: another user
// who could write there could swap connections.json for a profile of the same id that sends its
// password to their host. An existing folder of the user's own that others can write to is
// tightened the same way.
void makePrivateFolder(const QString &path);

// The bytes of a regular file, or of a link to one; anything else is refused unopened.
QByteArray readWhole(const QString &path);

// Sets the permissions of path to owner-only.
void restrictToOwner(const QString &path);

// Keeps a file that did not load under a name that says why (path + "." + reason + a time
// stamp), so that the next write cannot destroy what the user saved. Nothing there is no failure.
void keepAside(const QString &path, const QString &reason);

} // namespace Velmorant::StoreFiles
