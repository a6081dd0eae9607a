#include "core/ConnectionProfile.h"

#include "core/AppError.h"

namespace Velmorant {

namespace {

// Only space separators (Zs) and the tab count as blank: a line break is content here.
bool isBlank(const QString &text)
{
    for (QChar c : text) {
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return false;
    }
    return true;
}

} // namespace

void ConnectionProfile::validate() const
{
    if (isBlank(name))
        throw AppError(QStringLiteral("Give this connection a name."));
    if (isBlank(host))
        throw AppError(QStringLiteral("Enter the MySQL server hostname."));
    if (port < 1 || port > 65535)
        throw AppError(QStringLiteral("The port must be between 1 and 65535."));
    if (user.isEmpty())
        throw AppError(QStringLiteral("Enter a MySQL username."));
}

} // namespace Velmorant
