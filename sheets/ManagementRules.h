#pragma once

#include "core/QueryResult.h"
#include "sheets/ManagementSheet.h"

#include <QString>
#include <QStringList>

// The texts and decisions of the management sheet that do not need a widget.
namespace Velmorant::ManagementRules {

// Profile name / database, then / table only when a table is selected.
QString targetPath(const QString &profileName, const QString &database, const QString &table);

// What the preview shows when the statement cannot be built.
QString incompleteHint();

// "Apply " + the kind's title in lower case + "?".
QString applyTitle(ManagementSheet kind);
QString applyDetail(const QString &profileName, const QString &database);

// Throws AppError unless user name, host and password are all non-empty, exactly as typed.
void checkAccount(const QString &user, const QString &host, const QString &password);
QString createUserTitle();
QString createUserDetail(const QString &user, const QString &host, const QString &profileName);

// The one operation that refreshes what a successful change affects.
enum class Refresh { Databases, Tables, Rows, Table, Users, None };
Refresh refreshAfter(ManagementSheet kind);

} // namespace Velmorant::ManagementRules
