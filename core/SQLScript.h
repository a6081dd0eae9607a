#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Velmorant::SQL {

// Cuts a script into the statements sent to the server one at a time. Quotes and comments are
// respected, a DELIMITER line changes the statement delimiter (initially ";"), and statements
// that are empty or only comments are dropped. Each statement is trimmed and holds no delimiter.
// Throws AppError when a quote or block comment is still open at the end of the text, or when a
// DELIMITER line names no delimiter.
QStringList statements(const QString &script);

// The statement, as statements() gives it, that owns the text position: a statement owns the
// script from the end of the one before it up to and including its own delimiter, so a cursor
// just behind a semicolon stands in the statement it ends. The first statement when the
// position lies in none (blank or comment lines at the end); nothing for a script without
// statements. Throws as statements() does.
std::optional<QString> statementAt(const QString &script, qsizetype position);

} // namespace Velmorant::SQL
