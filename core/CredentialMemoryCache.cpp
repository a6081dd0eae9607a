/*
 * Serves passwords from memory and runs the caller's loader only for an id not yet held.
 */
#include "core/CredentialMemoryCache.h"

namespace Velmorant {

QString CredentialMemoryCache::value(const QUuid &id, const Loader &load)
{
    const std::lock_guard guard(m_lock);
    if (const auto found = m_values.constFind(id); found != m_values.cend())
        return *found;
    // A throw here skips the insert, so the next call loads again.
    QString loaded = load();
    m_values.insert(id, loaded);
    return loaded;
}

void CredentialMemoryCache::set(const QString &password, const QUuid &id)
{
    const std::lock_guard guard(m_lock);
    m_values.insert(id, password);
}

void CredentialMemoryCache::remove(const QUuid &id)
{
    const std::lock_guard guard(m_lock);
    // The next value() for this id runs its loader.
    m_values.remove(id);
}

} // namespace Velmorant
