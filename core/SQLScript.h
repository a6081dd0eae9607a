#pragma once

#include <QString>
#include <QStringList>

namespace Velmorant::SQL {

// Cuts a script into the statements sent to the server one at a time. Quotes and comments are
// respected, a DELIMITER line changes the statement delimiter (initially ";"), and statements
// that are empty or only comments are dropped. Each statement is trimmed and holds no delimiter.
// Throws AppError when a quote or block comment is still open at the end of the text, or when a
// DELIMITER line names no delimiter.
QStringList statements(const QString &script);

} // namespace Velmorant::SQL
