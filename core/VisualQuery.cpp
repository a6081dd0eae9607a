/*
 * Turns a visual query into the text of one SELECT statement, and turns column ids into SQL or
 * readable text. BuilderColumn writes ids with the table part escaped, and tableEnd() undoes that
 * for both columnSQL() and columnLabel(). build() appends the clauses in the order SQL requires
 * and throws at the first incomplete or unsupported part it meets, so a caller gets a whole
 * statement or none.
 */
#include "core/VisualQuery.h"

#include "core/AppError.h"
#include "core/SQL.h"

#include <QByteArray>
#include <QStringView>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace Velmorant {

namespace {

// The process locale may use a decimal comma (QCoreApplication adopts the user's locale), so
// numbers are read in the "C" locale, which does not change.
locale_t cLocale()
{
    // Made on the first call and kept for the life of the process, so callers must not free it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The whole text must read as a finite double: no leading white space, nothing left over, no
// overflow and no underflow to zero, and no spelled-out NaN or infinity.
bool isFiniteNumber(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return false;
    const char *begin = bytes.constData();
    const char first = begin[0];
    // strtod_l skips leading white space by itself, so " 5" has to be refused here. "5 " needs no
    // such test: its last byte stays unread and fails the length comparison.
    if (first == ' ' || first == '\t' || first == '\n' || first == '\v' || first == '\f'
        || first == '\r')
        return false;
    char *end = nullptr;
    errno = 0;
    const double number = strtod_l(begin, &end, cLocale());
    // Compared with the length, not a NUL: a NUL inside the value must not end the check early.
    if (end != begin + bytes.size())
        return false;
    // ERANGE alone is not a refusal, since it may also be set for a tiny result that is not zero,
    // such as 1e-310. 1e999 (infinite) and 1e-999 (zero) are refused.
    if (errno == ERANGE && (number == 0 || std::isinf(number)))
        return false;
    if (!std::isfinite(number))
        return false;
    const QString lower = text.toLower();
    return !lower.contains(QStringLiteral("nan")) && !lower.contains(QStringLiteral("inf"));
}

// Where the table of a column id ends: the first full stop not written after a backslash, from
// `start` on; -1 when there is none. The table's text, escapes undone, goes to `table`.
qsizetype tableEnd(QStringView columnId, qsizetype start, QString *table)
{
    // For «a\.b.c» the backslash at 1 is skipped and the full stop after it copied, so the result
    // is 4 and the table "a.b". A backslash that ends the text is copied as it is. Without a bare
    // full stop, the table receives everything from the start position on.
    for (qsizetype at = start; at < columnId.size(); ++at) {
        if (columnId[at] == u'\\' && at + 1 < columnId.size())
            ++at;
        else if (columnId[at] == u'.')
            return at;
        *table += columnId[at];
    }
    return -1;
}

} // namespace

QString BuilderColumn::id() const
{
    QString escaped;
    escaped.reserve(table.size() + name.size() + 1);
    // The name needs no escapes, because readers take all that follows the first bare full stop as
    // the name.
    for (QChar c : table) {
        if (c == u'.' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped + u'.' + name;
}

QString BuilderColumn::expression() const
{
    const QString column = SQL::identifier(table) + u'.' + SQL::identifier(name);
    if (aggregate.isEmpty())
        return column;
    return aggregate + u'(' + column + u')';
}

const QStringList &BuilderSpec::joinKinds()
{
    static const QStringList kinds
        = {QStringLiteral("LEFT JOIN"), QStringLiteral("INNER JOIN"), QStringLiteral("RIGHT JOIN")};
    return kinds;
}

const QStringList &BuilderSpec::filterOperators()
{
    static const QStringList operators
        = {QStringLiteral("="), QStringLiteral("!="), QStringLiteral(">"), QStringLiteral(">="),
            QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("LIKE"),
            QStringLiteral("NOT LIKE"), QStringLiteral("IS NULL"), QStringLiteral("IS NOT NULL")};
    return operators;
}

QString BuilderSpec::columnSQL(const QString &columnId)
{
    const QStringView text(columnId);
    qsizetype start = 0;
    // Leading full stops would give an empty table, so «.a.b» reads as «a.b»; an id of full stops
    // alone gives an empty string.
    while (start < text.size() && text[start] == u'.')
        ++start;
    if (start == text.size())
        return QString();
    QString table;
    const qsizetype stop = tableEnd(text, start, &table);
    // «orders» and «orders.» both become a single quoted identifier.
    if (stop < 0 || stop + 1 == text.size())
        return SQL::identifier(table);
    return SQL::identifier(table) + u'.' + SQL::identifier(text.sliced(stop + 1).toString());
}

QString BuilderSpec::columnLabel(const QString &columnId)
{
    QString label;
    // Starts at 0, unlike columnSQL(), so leading full stops stay visible in the label.
    const qsizetype stop = tableEnd(columnId, 0, &label);
    return stop < 0 ? label : label + columnId.sliced(stop);
}

QString BuilderSpec::build() const
{
    if (table.isEmpty())
        throw AppError(QStringLiteral("Choose a table to build a query."));

    QString select;
    if (columns.empty()) {
        // With joins, this still selects the base table's columns only.
        select = SQL::identifier(table) + QStringLiteral(".*");
    } else {
        for (const BuilderColumn &column : columns) {
            if (!select.isEmpty())
                select += QStringLiteral(",\n       ");
            select += column.expression();
        }
    }

    QString sql = QStringLiteral("SELECT ");
    if (distinct)
        sql += QStringLiteral("DISTINCT ");
    sql += select + QStringLiteral("\nFROM ") + SQL::qualified(database, table);

    // List order matters: an ON condition can name only tables already introduced or the one being
    // joined.
    for (const BuilderJoin &join : joins) {
        if (join.table.isEmpty() || join.left.isEmpty() || join.right.isEmpty())
            throw AppError(QStringLiteral("Complete the table and both columns for each join."));
        // The kind enters the SQL unquoted, so it must match a list entry exactly, letter case
        // included.
        if (!joinKinds().contains(join.kind))
            throw AppError(QStringLiteral("Unsupported join type."));
        sql += u'\n' + join.kind + u' ' + SQL::qualified(database, join.table)
            + QStringLiteral("\n  ON ") + columnSQL(join.left) + QStringLiteral(" = ")
            + columnSQL(join.right);
    }

    QStringList conditions;
    for (const BuilderFilter &filter : filters) {
        // Tested before the operator, so an unfinished row raises no error whatever else it holds.
        if (filter.column.isEmpty())
            continue;
        if (!filterOperators().contains(filter.operation))
            throw AppError(QStringLiteral("Unsupported filter operator."));
        QString condition = columnSQL(filter.column) + u' ' + filter.operation;
        // True for IS NULL and IS NOT NULL, which take no operand; a leftover value is neither
        // checked nor written.
        if (!filter.operation.contains(QStringLiteral("NULL"))) {
            if (filter.numeric) {
                if (!isFiniteNumber(filter.value))
                    throw AppError(QStringLiteral("Enter a valid number for ")
                        + columnLabel(filter.column) + u'.');
                // Written as typed, not from the parsed double, so long decimals keep all their
                // digits.
                condition += u' ' + filter.value;
            } else {
                condition += u' ' + SQL::value(filter.value);
            }
        }
        conditions.append(condition);
    }
    // One connective joins all the conditions, so no parentheses are needed.
    if (!conditions.isEmpty())
        sql += QStringLiteral("\nWHERE ")
            + conditions.join(matchAll ? QStringLiteral("\n  AND ") : QStringLiteral("\n  OR "));

    if (!groupBy.isEmpty()) {
        QStringList group;
        for (const QString &id : groupBy)
            group.append(columnSQL(id));
        sql += QStringLiteral("\nGROUP BY ") + group.join(QStringLiteral(", "));
    }

    // The direction has no effect without a sort column.
    if (!orderBy.isEmpty())
        sql += QStringLiteral("\nORDER BY ") + columnSQL(orderBy)
            + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));

    // Checked last, so errors in joins and filters are reported first.
    if (limit < 1 || limit > 100000)
        throw AppError(QStringLiteral("The row limit must be between 1 and 100,000."));
    sql += QStringLiteral("\nLIMIT ") + QString::number(limit) + u';';
    return sql;
}

} // namespace Velmorant
