#pragma once

#include "core/ColumnInfo.h"
#include "sheets/ColumnDraft.h"
#include "sheets/ManagementSheet.h"
#include "sheets/ManagementState.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The statements of the management sheet, built from its state and the session's selection.
// Pure: every name goes through SQL::identifier or SQL::qualified and every value through
// SQL::value or SQL::defaultLiteral. Failures are AppError with the text the user sees.
namespace Velmorant::SchemaStatements {

// What the statements read of the session.
struct Target {
    QString database;
    QString selectedTable;
    std::vector<ColumnInfo> columns;
    // The session's SQL mode, one word per entry, where it is known: the statements are written
    // to mean in it what the form shows.
    QStringList sqlMode;
};

// The words of an SQL mode that change how a statement of the sheet reads: a backslash in a
// quoted text, the types DATE (ORACLE) and TIMESTAMP (MAXDB).
QStringList sensitiveModes();

// The 18 types offered by the type box, in order.
QStringList types();

// The type as it is written: blanks and tabs trimmed at both ends, upper-cased.
QString normalisedType(const QString &typed);
// True when the whole (normalised) text is letters, an optional (n) or (n,m), an optional
// " UNSIGNED".
bool isSimpleType(const QString &type);

// One column definition without a separator. `kind` and `column` matter only for an edited
// column, which keeps the server's type, collation, spatial reference, literal default,
// on-update rule and comment.
QString columnSQL(ManagementSheet kind, const std::optional<ColumnInfo> &column,
    const ColumnDraft &draft, const QStringList &sqlMode = {});

// The statement of the sheet's kind; throws for createUser and importCSV, which build none.
QString generatedSQL(ManagementSheet kind, const std::optional<ColumnInfo> &column,
    const ManagementState &state, const Target &target);

} // namespace Velmorant::SchemaStatements
