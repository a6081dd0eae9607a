#include "core/JsonRecords.h"

#include "core/AppError.h"

namespace Velmorant::JsonRecords {

QByteArray encodeProfiles(const std::vector<ConnectionProfile> &)
{
    return QByteArrayLiteral("[]");
}

QByteArray encodeHistory(const std::vector<QueryLog> &)
{
    return QByteArrayLiteral("[]");
}

std::vector<ConnectionProfile> decodeProfiles(const QByteArray &)
{
    throw AppError(QStringLiteral("not yet"));
}

std::vector<QueryLog> decodeHistory(const QByteArray &)
{
    throw AppError(QStringLiteral("not yet"));
}

} // namespace Velmorant::JsonRecords
