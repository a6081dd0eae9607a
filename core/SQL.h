#pragma once

#include "core/Field.h"
#include "core/QueryResult.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// Quoting of names and values into SQL text, and the rule that decides which statements may
// change data. Pure functions: callable from any thread.
namespace Velmorant::SQL {

// Statements led by one of these keywords never need review.
inline const std::array<QString, 5> readOnlyKeywords
    = {QStringLiteral("SELECT"), QStringLiteral("SHOW"), QStringLiteral("DESCRIBE"),
        QStringLiteral("DESC"), QStringLiteral("EXPLAIN")};

// `name` between backticks, every backtick inside doubled.
QString identifier(const QString &name);

// `database`.`name`
QString qualified(const QString &database, const QString &name);

// NULL, '' or a literal the server reads back as exactly the given text: quoted, or
// _utf8mb4 X'..' for a text holding a quote, a backslash, NUL or a line break. Either form takes
// the collation of the column it is compared with or assigned to.
QString value(const std::optional<QString> &text);

// The hexadecimal digits of a binary value in the form results show it: "0x" and an even number
// of digits. nullopt for any other text.
std::optional<QStringView> shownBinaryDigits(QStringView shown);

// The literal of a text in a DEFAULT clause: value()'s, which the server keeps as a literal there.
QString defaultLiteral(const QString &text);

// How a session reads a backslash inside quotes: as the start of an escape, or, under the
// NO_BACKSLASH_ESCAPES mode, as itself.
enum class Backslashes { Escape, Literal };

// The text between apostrophes, written for the given reading of backslashes: for clauses that
// take no other literal as they are (COMMENT; the default of a TEXT, BLOB or JSON column, which
// MariaDB keeps as written). The same text reads back in either mode only when it holds no
// backslash and no NUL.
QString quotedText(const QString &text, Backslashes backslashes);

// "`key` <=> value" terms joined by " AND ", one per primary-key column, taken from `row` at the
// position of the first field of that name. Throws AppError when there is no key or a key column
// is missing from the result.
QString rowPredicate(const std::vector<Field> &fields, const Row &row, const QStringList &primary);

// The first word after leading comments, upper-cased; empty when the statement does not start
// with a letter, including when it starts with an executable comment.
QString leadingKeyword(const QString &statement);

// True unless the leading keyword is one of readOnlyKeywords and the statement writes no file
// (INTO OUTFILE, INTO DUMPFILE).
bool requiresReview(const QString &statement);

// True when the text is only whitespace and comments; executable comments are content.
bool commentOnly(const QString &text);

} // namespace Velmorant::SQL
