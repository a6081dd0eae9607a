#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace Velmorant::SecretStore {

// The platform's secret store, one item per profile id: service "local.velmorant.credentials",
// account the id as upper-case hyphenated text. Here it is the Secret Service through libsecret;
// a macOS Keychain implementation of the same calls can sit beside it. There is no file fallback.

inline const QString service = QStringLiteral("local.velmorant.credentials");

// The account attribute of a profile's item.
QString account(const QUuid &id);

// How a call ended. For a failure, code is the platform's status number and text its readable
// description, which may be empty.
struct Status {
    enum class Kind { Done, NoItem, Failed };
    Kind kind = Kind::Done;
    int code = 0;
    QString text;
};

struct Lookup {
    Status status;
    std::optional<QByteArray> data; // when status is Done: the stored bytes, if the item has any
};

// Reads the bytes of the id's item.
Lookup load(const QUuid &id);
// Replaces the bytes of the id's existing item, nothing else of it; NoItem when there is none.
Status update(const QUuid &id, const QByteArray &data);
// Creates the id's item holding data.
Status add(const QUuid &id, const QByteArray &data);
// Deletes the id's items; NoItem when there was none.
Status remove(const QUuid &id);

} // namespace Velmorant::SecretStore
