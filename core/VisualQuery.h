#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace Velmorant {

// One output column of the visual query's select list.
struct BuilderColumn {
    QString table;
    QString name;
    QString aggregate; // written unchanged around the column; empty for none

    // How filters, joins, grouping and sorting refer to the column: "table.name", with every full
    // stop and backslash of the table written after a backslash, so that the first bare full stop
    // always ends the table: «orders.id», but «a\.b.c» for the column c of the table a.b.
    QString id() const;
    // "table.name" as the user reads it.
    QString label() const { return table + u'.' + name; }
    // `table`.`name`, or aggregate(`table`.`name`).
    QString expression() const;

    friend bool operator==(const BuilderColumn &, const BuilderColumn &) = default;
};

// One condition of the WHERE clause; ignored while its column is empty.
struct BuilderFilter {
    QUuid id = QUuid::createUuid();
    QString column; // a column id
    QString operation = QStringLiteral("=");
    QString value;
    bool numeric = false; // written as a number, after a check, instead of a quoted literal
};

// One join of a further table of the same database.
struct BuilderJoin {
    QUuid id = QUuid::createUuid();
    QString kind = QStringLiteral("LEFT JOIN");
    QString table;
    QString left; // column ids of the ON condition
    QString right;
};

// The visual query: turned into one SELECT statement by build().
struct BuilderSpec {
    QString database;
    QString table; // empty: no query can be built yet
    std::vector<BuilderColumn> columns; // empty: every column of the base table
    std::vector<BuilderFilter> filters;
    std::vector<BuilderJoin> joins;
    QStringList groupBy; // column ids
    QString orderBy; // a column id; empty: no ORDER BY
    bool descending = false;
    bool distinct = false;
    int64_t limit = 500; // valid from 1 to 100,000
    bool matchAll = true; // filters joined by AND, else by OR

    // The only join kinds and filter operators build() accepts, in the order the screen offers.
    static const QStringList &joinKinds();
    static const QStringList &filterOperators();

    // The SELECT statement; throws AppError saying what to complete or correct.
    QString build() const;

    // A column id as SQL: split once at the first bare full stop that ends a non-empty part, each
    // part quoted as an identifier («a.b.c» gives «`a`.`b.c`», «a\.b.c» gives «`a.b`.`c`»).
    static QString columnSQL(const QString &columnId);
    // A column id as the user reads it: its table's escapes undone («a\.b.c» reads «a.b.c»).
    static QString columnLabel(const QString &columnId);
};

} // namespace Velmorant
