#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <mutex>

namespace Velmorant {

// Passwords already read in this run, keyed by profile id; the empty text means "none stored".
// One lock guards the values and every loader run, so reads of the store never overlap.
class CredentialMemoryCache {
public:
    using Loader = std::function<QString()>;

    CredentialMemoryCache() = default;
    CredentialMemoryCache(const CredentialMemoryCache &) = delete;
    CredentialMemoryCache &operator=(const CredentialMemoryCache &) = delete;

    // The held text of id, or what load returns (then held). Whatever load throws is passed on
    // unchanged and nothing is held. load must not call back into this cache: the lock is not
    // re-entrant.
    QString value(const QUuid &id, const Loader &load);
    void set(const QString &password, const QUuid &id);
    void remove(const QUuid &id);

private:
    std::mutex m_lock;
    QHash<QUuid, QString> m_values;
};

} // namespace Velmorant
