#pragma once

#include "core/SecretStore.h"

#include <QString>
#include <QUuid>

namespace Velmorant::Keychain {

// The credential store: each profile's password is one item of the platform's secret store,
// read at most once per run through a process-wide cache. Failures throw AppError.

inline const QString &service = SecretStore::service;

// The stored password of id, or the empty text when none is stored.
QString load(const QUuid &id);
// Stores password as id's password; the empty password removes the item.
void save(const QString &password, const QUuid &id);
// Removes id's item; a missing item is no failure.
void remove(const QUuid &id);

} // namespace Velmorant::Keychain
