#include "core/Keychain.h"

#include "core/AppError.h"
#include "core/CredentialMemoryCache.h"

#include <QStringDecoder>

namespace Velmorant::Keychain {

namespace {

using SecretStore::Status;

// Never destroyed: a worker still loading while the process exits must not meet a dead cache.
CredentialMemoryCache &sharedCache()
{
    static auto *cache = new CredentialMemoryCache;
    return *cache;
}

AppError accessFailure(const Status &status)
{
    QString readable = status.text.isEmpty()
        ? QStringLiteral("Keychain error ") + QString::number(status.code) + u'.'
        : status.text;
    // The service's texts are fragments ("Could not connect: …"); the message reads as sentences.
    if (!readable.endsWith(u'.') && !readable.endsWith(u'!') && !readable.endsWith(u'?'))
        readable += u'.';
    return AppError(QStringLiteral("Could not access the saved password: ") + readable
        + QStringLiteral(" Reopen connection settings to try again, or enter the "
                         "database password yourself."));
}

QString decoded(const std::optional<QByteArray> &data)
{
    // Stateless: a sequence cut off at the end is an error, not input held back for later.
    // A leading byte-order mark is kept: it is part of the password that was saved.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = data ? decoder.decode(*data) : QString();
    if (!data || decoder.hasError())
        throw AppError(QStringLiteral("The saved password could not be decoded."));
    return text;
}

} // namespace

QString load(const QUuid &id)
{
    return sharedCache().value(id, [&id] {
        const SecretStore::Lookup found = SecretStore::load(id);
        switch (found.status.kind) {
        case Status::Kind::NoItem:
            return QString();
        case Status::Kind::Done:
            return decoded(found.data);
        case Status::Kind::Failed:
            break;
        }
        throw accessFailure(found.status);
    });
}

void save(const QString &password, const QUuid &id)
{
    if (password.isEmpty()) {
        const Status removed = SecretStore::remove(id);
        if (removed.kind == Status::Kind::Failed)
            throw accessFailure(removed);
        sharedCache().set(QString(), id);
        return;
    }
    const QByteArray data = password.toUtf8();
    const Status updated = SecretStore::update(id, data);
    if (updated.kind == Status::Kind::NoItem) {
        const Status added = SecretStore::add(id, data);
        if (added.kind != Status::Kind::Done)
            throw AppError(QStringLiteral("Keychain could not save the password (")
                + QString::number(added.code) + QStringLiteral(")."));
    } else if (updated.kind == Status::Kind::Failed) {
        throw AppError(QStringLiteral("Keychain could not update the password (")
            + QString::number(updated.code) + QStringLiteral(")."));
    }
    sharedCache().set(password, id);
}

void remove(const QUuid &id)
{
    const Status removed = SecretStore::remove(id);
    if (removed.kind == Status::Kind::Failed)
        throw accessFailure(removed);
    sharedCache().remove(id);
}

} // namespace Velmorant::Keychain
