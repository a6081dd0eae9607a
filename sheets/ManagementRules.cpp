/*
 * Composes the texts for the target, the confirmations and the hint of the management sheet,
 * checks a new account's input and maps each kind of change to the refresh it calls for. The
 * functions keep no state and depend on their arguments alone, so they can be called in any order.
 */
#include "sheets/ManagementRules.h"

#include "core/AppError.h"

namespace Velmorant::ManagementRules {

QString targetPath(const QString &profileName, const QString &database, const QString &table)
{
    QString path = profileName + QStringLiteral(" / ") + database;
    // "Local", "shop" and "orders" give "Local / shop / orders"; with an empty table the path ends
    // at "shop".
    if (!table.isEmpty())
        path += QStringLiteral(" / ") + table;
    return path;
}

QString incompleteHint()
{
    return QStringLiteral("Complete the fields above.");
}

QString applyTitle(ManagementSheet kind)
{
    // The whole title is lowered, so ModifyColumn, titled "Edit column", gives "Apply edit
    // column?".
    return QStringLiteral("Apply ") + ManagementSheets::title(kind).toLower() + u'?';
}

QString applyDetail(const QString &profileName, const QString &database)
{
    return QStringLiteral("Target: ") + profileName + QStringLiteral(" / ") + database
        + QStringLiteral(". Schema changes can commit immediately.");
}

void checkAccount(const QString &user, const QString &host, const QString &password)
{
    if (user.isEmpty() || host.isEmpty() || password.isEmpty())
        throw AppError(QStringLiteral("Enter a username, client host, and password."));
}

QString createUserTitle()
{
    return QStringLiteral("Create MySQL user?");
}

QString createUserDetail(const QString &user, const QString &host, const QString &profileName)
{
    // Joined with + rather than arg(), so a % in the host is ordinary text: "app", "%" and "Local"
    // give "Create app@% on Local, initially without privileges."
    return QStringLiteral("Create ") + user + u'@' + host + QStringLiteral(" on ") + profileName
        + QStringLiteral(", initially without privileges.");
}

Refresh refreshAfter(ManagementSheet kind)
{
    switch (kind) {
    case ManagementSheet::CreateDatabase:
        return Refresh::Databases;
    case ManagementSheet::CreateTable:
        return Refresh::Tables;
    case ManagementSheet::InsertRow:
    case ManagementSheet::ImportCSV:
        return Refresh::Rows;
    case ManagementSheet::AddColumn:
    case ManagementSheet::ModifyColumn:
    case ManagementSheet::AddIndex:
        return Refresh::Table;
    case ManagementSheet::CreateUser:
        return Refresh::Users;
    }
    // The switch covers every kind, so this is reached just for a value outside the enumeration.
    return Refresh::None;
}

} // namespace Velmorant::ManagementRules
