#include "core/SQL.h"

#include "core/AppError.h"

namespace Velmorant::SQL {

QString identifier(const QString &name)
{
    return name;
}

QString qualified(const QString &database, const QString &name)
{
    return identifier(database) + u'.' + identifier(name);
}

QString value(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

QString defaultLiteral(const QString &text)
{
    return value(text);
}

QString rowPredicate(const std::vector<Field> &, const Row &, const QStringList &)
{
    throw AppError(QStringLiteral("not yet"));
}

QString leadingKeyword(const QString &)
{
    return {};
}

bool requiresReview(const QString &)
{
    return true;
}

bool commentOnly(const QString &text)
{
    return text.isEmpty();
}

} // namespace Velmorant::SQL
