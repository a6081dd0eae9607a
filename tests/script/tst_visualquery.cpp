/*
 * Checks the SQL text that BuilderSpec::build() makes from a description of tables, columns,
 * joins, filters, grouping, sorting and limit, and the AppError messages it raises for bad input.
 * Many checks begin with ordersSpec(), change a few fields and compare the outcome; in some
 * table-driven ones that change is a function stored in the data row. failureOf() folds success
 * and failure into one string, so a single comparison covers both. ProcessLocale switches the C
 * library's locale around the numeric checks, because the reading of numbers must not depend on
 * the decimal comma. Filters, joins, grouping and sorting name a column by an id, in which a full
 * stop parts the table from the column.
 */
#include "core/AppError.h"
#include "core/SQL.h"
#include "core/VisualQuery.h"

#include <QTest>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <limits>

using namespace Velmorant;

using Change = std::function<void(BuilderSpec &)>;
// Lets a data row hold a function that edits a fresh BuilderSpec, so a row states only what
// differs from ordersSpec().
Q_DECLARE_METATYPE(Change)

namespace {

const QString germanLocale = QStringLiteral("de_DE.UTF-8");

// Sets only the database and the table. The other fields keep their defaults, which is why the
// expected statements select `orders`.* and end in LIMIT 500 unless a check changes that.
BuilderSpec ordersSpec()
{
    BuilderSpec spec;
    spec.database = QStringLiteral("shop");
    spec.table = QStringLiteral("orders");
    return spec;
}

// With numeric left false, the value is written as a text literal even if it looks like a number.
// With true, build() checks it as a number and writes it without quotes.
BuilderFilter filter(
    const QString &column, const QString &operation, const QString &value, bool numeric = false)
{
    BuilderFilter filter;
    filter.column = column;
    filter.operation = operation;
    filter.value = value;
    filter.numeric = numeric;
    return filter;
}

// left and right are column ids such as "orders.customer_id", whereas table is a plain name that
// build() puts after the database of the BuilderSpec.
BuilderJoin join(
    const QString &kind, const QString &table, const QString &left, const QString &right)
{
    BuilderJoin join;
    join.kind = kind;
    join.table = table;
    join.left = left;
    join.right = right;
    return join;
}

BuilderJoin customersJoin()
{
    return join(QStringLiteral("LEFT JOIN"), QStringLiteral("customers"),
        QStringLiteral("orders.customer_id"), QStringLiteral("customers.id"));
}

// Returns the error message, or the SQL behind the prefix "no failure: ". The prefix keeps a
// statement from being taken for a message, and a check that expected a failure then shows the SQL
// it got. An exception of a type other than AppError passes through.
QString failureOf(const BuilderSpec &spec)
{
    try {
        const QString sql = spec.build();
        return QStringLiteral("no failure: ") + sql;
    } catch (const AppError &error) {
        return error.message();
    }
}

// Switches the process locale for one scope, as QCoreApplication does with the user's locale.
class ProcessLocale {
public:
    // setlocale with a null name only asks for the current locale. The answer is copied into a
    // QString before the switch, because a later setlocale call may overwrite the returned buffer.
    explicit ProcessLocale(const QString &name)
        : m_previous(QString::fromLatin1(std::setlocale(LC_ALL, nullptr)))
    {
        // setlocale returns null and changes nothing if the system lacks the locale. Callers must
        // look at isActive() first, or they would run under the previous locale without noticing.
        m_active = std::setlocale(LC_ALL, name.toLatin1().constData()) != nullptr;
    }
    // Restoring in the destructor also covers the early return of a failed QVERIFY or QCOMPARE, so
    // the locale does not leak into the next data row.
    ~ProcessLocale() { std::setlocale(LC_ALL, m_previous.toLatin1().constData()); }
    bool isActive() const { return m_active; }

private:
    QString m_previous;
    bool m_active = false;
};

} // namespace

class VisualQueryTest : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void defaultDescriptionText();
    void joinedFilteredSortedText();
    void aggregateGroupedDistinctText();
    void quotingOfNames();
    void columnRecord();
    void columnSQL_data();
    void columnSQL();
    void columnIdsKeepTableAndColumnApart_data();
    void columnIdsKeepTableAndColumnApart();
    void filters_data();
    void filters();
    void failures_data();
    void failures();
    void numericValues_data();
    void numericValues();
    void germanLocaleReadsDecimalComma();
    void limits_data();
    void limits();
};

void VisualQueryTest::defaults()
{
    const BuilderSpec spec;
    QVERIFY(spec.database.isEmpty() && spec.table.isEmpty());
    QVERIFY(spec.columns.empty() && spec.filters.empty() && spec.joins.empty());
    QVERIFY(spec.groupBy.isEmpty() && spec.orderBy.isEmpty());
    QVERIFY(!spec.descending && !spec.distinct && spec.matchAll);
    // The expected statements elsewhere rely on this value and on matchAll being true, so changing
    // either default breaks more than this check.
    QCOMPARE(spec.limit, 500);

    const BuilderFilter first;
    const BuilderFilter second;
    QCOMPARE(first.operation, QStringLiteral("="));
    QVERIFY(first.column.isEmpty() && first.value.isEmpty() && !first.numeric);
    // A default-made filter already carries its own id, and two of them differ although their
    // other fields are equal.
    QVERIFY(!first.id.isNull() && first.id != second.id);

    const BuilderJoin joined;
    QCOMPARE(joined.kind, QStringLiteral("LEFT JOIN"));
    QVERIFY(joined.table.isEmpty() && joined.left.isEmpty() && joined.right.isEmpty());
    QVERIFY(!joined.id.isNull() && joined.id != BuilderJoin().id);

    QCOMPARE(BuilderSpec::joinKinds(), (QStringList {"LEFT JOIN", "INNER JOIN", "RIGHT JOIN"}));
    // Lists are compared element by element, so the order of the operators is fixed as well as
    // their spelling.
    QCOMPARE(BuilderSpec::filterOperators(),
        (QStringList {
            "=", "!=", ">", ">=", "<", "<=", "LIKE", "NOT LIKE", "IS NULL", "IS NOT NULL"}));
}

void VisualQueryTest::defaultDescriptionText()
{
    // Without chosen columns the select list falls back to all columns of the main table, written
    // as `orders`.* and not as a bare asterisk.
    QCOMPARE(ordersSpec().build(),
        QStringLiteral("SELECT `orders`.*\nFROM `shop`.`orders`\nLIMIT 500;"));

    // An empty database is no failure: it is written as an empty quoted name. Only an empty table
    // is refused, as the first row of failures_data shows.
    BuilderSpec noDatabase;
    noDatabase.table = QStringLiteral("t");
    QCOMPARE(noDatabase.build(), QStringLiteral("SELECT `t`.*\nFROM ``.`t`\nLIMIT 500;"));
}

void VisualQueryTest::joinedFilteredSortedText()
{
    BuilderSpec spec = ordersSpec();
    spec.columns = {BuilderColumn {QStringLiteral("orders"), QStringLiteral("id"), {}},
        BuilderColumn {QStringLiteral("customers"), QStringLiteral("name"), {}}};
    // A join holds no database of its own. The joined table gets the one of the BuilderSpec, hence
    // `shop`.`customers` in the expected text.
    spec.joins = {customersJoin()};
    spec.filters
        = {filter(QStringLiteral("customers.name"), QStringLiteral("LIKE"), QStringLiteral("A%"))};
    spec.orderBy = QStringLiteral("orders.id");
    spec.descending = true;
    const QString expected = QStringLiteral("SELECT `orders`.`id`,\n"
                                            "       `customers`.`name`\n"
                                            "FROM `shop`.`orders`\n"
                                            "LEFT JOIN `shop`.`customers`\n"
                                            "  ON `orders`.`customer_id` = `customers`.`id`\n"
                                            "WHERE `customers`.`name` LIKE 'A%'\n"
                                            "ORDER BY `orders`.`id` DESC\n"
                                            "LIMIT 500;");
    QCOMPARE(spec.build().toUtf8(), expected.toUtf8());

    // Ascending order is written out as ASC and not left to the server's default.
    spec.descending = false;
    QVERIFY(spec.build().contains(QStringLiteral("\nORDER BY `orders`.`id` ASC\nLIMIT 500;")));
}

void VisualQueryTest::aggregateGroupedDistinctText()
{
    BuilderSpec spec = ordersSpec();
    // DISTINCT does not move the later columns: they stay indented by seven spaces, the width of
    // "SELECT ".
    spec.distinct = true;
    spec.columns = {BuilderColumn {QStringLiteral("orders"), QStringLiteral("customer_id"), {}},
        BuilderColumn {QStringLiteral("orders"), QStringLiteral("total"), QStringLiteral("SUM")}};
    // Joins are written in list order, so a later one can refer to a table brought in by an
    // earlier one.
    spec.joins = {customersJoin(),
        join(QStringLiteral("INNER JOIN"), QStringLiteral("items"), QStringLiteral("orders.id"),
            QStringLiteral("items.order_id"))};
    // The numeric 10 appears without quotes, and IS NOT NULL is written without a value.
    spec.filters
        = {filter(QStringLiteral("orders.total"), QStringLiteral(">"), QStringLiteral("10"), true),
            filter(QStringLiteral("orders.note"), QStringLiteral("IS NOT NULL"), {})};
    spec.groupBy = {QStringLiteral("orders.customer_id"), QStringLiteral("customers.id")};
    spec.limit = 100000;
    QCOMPARE(spec.build(),
        QStringLiteral("SELECT DISTINCT `orders`.`customer_id`,\n"
                       "       SUM(`orders`.`total`)\n"
                       "FROM `shop`.`orders`\n"
                       "LEFT JOIN `shop`.`customers`\n"
                       "  ON `orders`.`customer_id` = `customers`.`id`\n"
                       "INNER JOIN `shop`.`items`\n"
                       "  ON `orders`.`id` = `items`.`order_id`\n"
                       "WHERE `orders`.`total` > 10\n"
                       "  AND `orders`.`note` IS NOT NULL\n"
                       "GROUP BY `orders`.`customer_id`, `customers`.`id`\n"
                       "LIMIT 100000;"));
}

void VisualQueryTest::quotingOfNames()
{
    // Each backtick inside a name is doubled, in the database, the tables and both parts of a
    // column id. The id my`table.i`d is first split at its full stop and then quoted part by part,
    // which gives `my``table`.`i``d`.
    BuilderSpec spec;
    spec.database = QStringLiteral("d`b");
    spec.table = QStringLiteral("my`table");
    spec.joins = {join(QStringLiteral("RIGHT JOIN"), QStringLiteral("o`ther"),
        QStringLiteral("my`table.i`d"), QStringLiteral("o`ther.id"))};
    spec.filters
        = {filter(QStringLiteral("my`table.na`me"), QStringLiteral("="), QStringLiteral("x"))};
    spec.groupBy = {QStringLiteral("my`table.na`me")};
    spec.orderBy = QStringLiteral("my`table.i`d");
    QCOMPARE(spec.build(),
        QStringLiteral("SELECT `my``table`.*\n"
                       "FROM `d``b`.`my``table`\n"
                       "RIGHT JOIN `d``b`.`o``ther`\n"
                       "  ON `my``table`.`i``d` = `o``ther`.`id`\n"
                       "WHERE `my``table`.`na``me` = 'x'\n"
                       "GROUP BY `my``table`.`na``me`\n"
                       "ORDER BY `my``table`.`i``d` ASC\n"
                       "LIMIT 500;"));

    // A BuilderColumn keeps table and name apart, so the full stop in "a.b" is part of the column
    // name and the result is `a.b` and not `a`.`b`.
    spec.columns = {BuilderColumn {QStringLiteral("my`table"), QStringLiteral("a.b"), {}}};
    QVERIFY(spec.build().startsWith(QStringLiteral("SELECT `my``table`.`a.b`\nFROM")));
}

void VisualQueryTest::columnRecord()
{
    const BuilderColumn plain {QStringLiteral("orders"), QStringLiteral("id"), {}};
    const BuilderColumn summed {
        QStringLiteral("orders"), QStringLiteral("total"), QStringLiteral("SUM")};
    QCOMPARE(plain.id(), QStringLiteral("orders.id"));
    QCOMPARE(plain.expression(), QStringLiteral("`orders`.`id`"));
    QCOMPARE(summed.expression(), QStringLiteral("SUM(`orders`.`total`)"));

    // The table and the name are quoted as they stand; a full stop splits nothing. The id keeps
    // the table apart from the column.
    const BuilderColumn dotted {
        QStringLiteral("a.b"), QStringLiteral("c`d"), QStringLiteral("MAX")};
    // The same column in three forms: id() escapes the full stop inside the table with a backslash
    // so that the next one is the separator, label() shows the names plainly, and expression()
    // doubles the backtick and adds the function.
    QCOMPARE(dotted.id(), QStringLiteral("a\\.b.c`d"));
    QCOMPARE(dotted.label(), QStringLiteral("a.b.c`d"));
    QCOMPARE(dotted.expression(), QStringLiteral("MAX(`a.b`.`c``d`)"));

    // The aggregate is left out of the id but counts for equality. Two columns may therefore share
    // an id and still be different, and a filter or a grouping by that id refers to the bare
    // column.
    const BuilderColumn counted {
        QStringLiteral("orders"), QStringLiteral("id"), QStringLiteral("COUNT")};
    QCOMPARE(counted.id(), plain.id());
    QVERIFY(counted != plain);
    QVERIFY(plain == (BuilderColumn {QStringLiteral("orders"), QStringLiteral("id"), {}}));
}

// columnSQL skips leading full stops, splits at the first one after them that is not escaped,
// drops an empty second part and quotes what is left. For "a..b" the split leaves "a" and ".b",
// giving `a`.`.b`; for ".." nothing is left and the result is empty.
void VisualQueryTest::columnSQL_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("sql");
    QTest::addRow("table and column") << "orders.customer_id"
                                      << "`orders`.`customer_id`";
    QTest::addRow("column alone") << "id"
                                  << "`id`";
    QTest::addRow("split at the first full stop") << "a.b.c"
                                                  << "`a`.`b.c`";
    QTest::addRow("leading full stop skipped") << ".x"
                                               << "`x`";
    QTest::addRow("leading full stop then two parts") << ".x.y"
                                                      << "`x`.`y`";
    QTest::addRow("several leading full stops") << "..x.y"
                                                << "`x`.`y`";
    QTest::addRow("empty second part dropped") << "a."
                                               << "`a`";
    QTest::addRow("second part keeps its full stops") << "a..b"
                                                      << "`a`.`.b`";
    QTest::addRow("empty text") << ""
                                << "";
    QTest::addRow("full stops only") << ".."
                                     << "";
    QTest::addRow("backticks doubled") << "a`b.c`d"
                                       << "`a``b`.`c``d`";
    QTest::addRow("escaped full stop stays in the table") << "a\\.b.c"
                                                          << "`a.b`.`c`";
    // In the C++ literal each backslash is doubled, so the id holds two backslashes before the
    // "b". They stand for one backslash in the table name and do not escape the full stop that
    // follows.
    QTest::addRow("escaped backslash stays in the table") << "a\\\\b.c"
                                                          << "`a\\b`.`c`";
    QTest::addRow("table alone with an escaped full stop") << "a\\.b"
                                                           << "`a.b`";
}

void VisualQueryTest::columnIdsKeepTableAndColumnApart_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addRow("plain") << "orders"
                           << "id";
    QTest::addRow("full stop in the table") << "a.b"
                                            << "c";
    QTest::addRow("full stop in the column") << "a"
                                             << "b.c";
    QTest::addRow("full stops in both") << "a.b"
                                        << "c.d";
    QTest::addRow("table ends with a full stop") << "a."
                                                 << "b";
    // An unescaped full stop at the start would be skipped by columnSQL and the table would lose
    // it, so id() has to escape it.
    QTest::addRow("table starts with a full stop") << ".a"
                                                   << "b";
    // Here no escape is needed: the id a..b is split at its first full stop, and the second stays
    // in the column name.
    QTest::addRow("column starts with a full stop") << "a"
                                                    << ".b";
    QTest::addRow("backslash before a full stop") << "a\\.b"
                                                  << "c";
    // The backslash itself must be escaped. Otherwise the id would be a\.b, which columnSQL reads
    // as a single name with a full stop in it.
    QTest::addRow("table ends with a backslash") << "a\\"
                                                 << "b";
    QTest::addRow("backtick and space") << "my `t"
                                        << "c d";
}

// Every statement refers to a column by its id; whatever the names hold, the id says which table
// the column belongs to.
void VisualQueryTest::columnIdsKeepTableAndColumnApart()
{
    QFETCH(QString, table);
    QFETCH(QString, name);
    const BuilderColumn column {table, name, {}};
    // Reading the id back must give the same SQL as the column itself. The comparison works
    // because this column has no aggregate, which an id does not carry.
    QCOMPARE(BuilderSpec::columnSQL(column.id()), column.expression());
    QCOMPARE(BuilderSpec::columnLabel(column.id()), table + u'.' + name);

    BuilderSpec spec;
    spec.database = QStringLiteral("shop");
    spec.table = table;
    // COUNT stands only in the select list. The filter, the grouping and the sorting use the id
    // and must therefore give the bare column.
    spec.columns = {{table, name, QStringLiteral("COUNT")}};
    spec.filters = {filter(column.id(), QStringLiteral("="), QStringLiteral("x"))};
    spec.groupBy = {column.id()};
    spec.orderBy = column.id();
    const QString quoted = column.expression();
    QCOMPARE(spec.build(),
        "SELECT COUNT(" + quoted + ")\nFROM `shop`." + SQL::identifier(table) + "\nWHERE " + quoted
            + " = 'x'\nGROUP BY " + quoted + "\nORDER BY " + quoted + " ASC\nLIMIT 500;");
    // The message names the column by its label and not by its id, so for the table "a.b" and the
    // column "c" it says a.b.c, without the backslash.
    spec.filters = {filter(column.id(), QStringLiteral(">"), QStringLiteral("many"), true)};
    QCOMPARE(failureOf(spec), "Enter a valid number for " + table + u'.' + name + u'.');
}

void VisualQueryTest::columnSQL()
{
    QFETCH(QString, id);
    QFETCH(QString, sql);
    QCOMPARE(BuilderSpec::columnSQL(id), sql);
}

void VisualQueryTest::filters_data()
{
    // The lambdas below are wrapped in Change because Qt Test checks the stored type against the
    // column, and a lambda has a type of its own.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("where");

    // The expected text begins and ends with a line end, so the search also proves that the clause
    // starts on its own line and that nothing follows the last filter.
    QTest::addRow("text value quoted")
        << Change([](BuilderSpec &s) { s.filters = {filter("customers.name", "LIKE", "A%")}; })
        << "\nWHERE `customers`.`name` LIKE 'A%'\n";
    QTest::addRow("empty value gives two apostrophes")
        << Change([](BuilderSpec &s) { s.filters = {filter("orders.note", "=", "")}; })
        << "\nWHERE `orders`.`note` = ''\n";
    // The value is written as the hex of its UTF-8 bytes: 6f is "o", 27 is the apostrophe, and 63
    // 6c 6f 63 6b is "clock". No apostrophe from the value reaches the SQL text.
    QTest::addRow("apostrophe in a value goes through the UTF-8 literal")
        << Change([](BuilderSpec &s) { s.filters = {filter("orders.note", "!=", "o'clock")}; })
        << "\nWHERE `orders`.`note` != _utf8mb4 X'6f27636c6f636b'\n";
    QTest::addRow("numeric text kept quoted unless marked numeric")
        << Change([](BuilderSpec &s) { s.filters = {filter("orders.total", ">=", "5")}; })
        << "\nWHERE `orders`.`total` >= '5'\n";
    // An operator without a value skips the number check too; otherwise this value, marked
    // numeric, would raise an error.
    QTest::addRow("IS NULL ignores value and numeric flag") << Change([](BuilderSpec &s) {
        s.filters = {filter("orders.note", "IS NULL", "0 OR 1=1", true)};
    }) << "\nWHERE `orders`.`note` IS NULL\n";
    QTest::addRow("IS NOT NULL ignores the value")
        << Change([](BuilderSpec &s) { s.filters = {filter("orders.note", "IS NOT NULL", "x")}; })
        << "\nWHERE `orders`.`note` IS NOT NULL\n";
    QTest::addRow("two filters with AND") << Change([](BuilderSpec &s) {
        s.filters = {filter("orders.a", "<", "1", true), filter("orders.b", "<=", "2", true)};
    }) << "\nWHERE `orders`.`a` < 1\n  AND `orders`.`b` <= 2\n";
    QTest::addRow("two filters with OR") << Change([](BuilderSpec &s) {
        s.matchAll = false;
        s.filters = {filter("orders.a", "NOT LIKE", "%x"), filter("orders.b", "=", "y")};
    }) << "\nWHERE `orders`.`a` NOT LIKE '%x'\n  OR `orders`.`b` = 'y'\n";
    // Ending the expected text in LIMIT shows that no OR is left over after the only filter.
    QTest::addRow("one filter with OR has no joiner") << Change([](BuilderSpec &s) {
        s.matchAll = false;
        s.filters = {filter("orders.a", "=", "y")};
    }) << "\nWHERE `orders`.`a` = 'y'\nLIMIT";
    // Filters with an empty column are passed over before their operator is checked, so "bogus"
    // raises nothing here. The joiner counts only the filters that remain: neither AND nor an
    // empty condition appears around the middle one.
    QTest::addRow("filters without a column are left out") << Change([](BuilderSpec &s) {
        s.filters = {filter("", "bogus", "x"), filter("orders.a", "=", "y"), filter("", "=", "z")};
    }) << "\nWHERE `orders`.`a` = 'y'\nLIMIT";
}

void VisualQueryTest::filters()
{
    QFETCH(Change, change);
    QFETCH(QString, where);
    BuilderSpec spec = ordersSpec();
    change(spec);
    const QString sql = spec.build();
    QVERIFY2(sql.contains(where), qPrintable(sql));
    // However many filters there are, they share one WHERE.
    QCOMPARE(sql.count(QStringLiteral("WHERE")), 1);
}

// build() reports the first problem it meets, and these rows fix the order: the table, then each
// join (completeness before kind), then each filter (operator before number), and last the limit.
// Several rows hold more than one mistake on purpose, so moving a check changes the message they
// get.
void VisualQueryTest::failures_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("message");

    const QString noTable = QStringLiteral("Choose a table to build a query.");
    const QString incompleteJoin
        = QStringLiteral("Complete the table and both columns for each join.");
    const QString badJoin = QStringLiteral("Unsupported join type.");
    const QString badOperator = QStringLiteral("Unsupported filter operator.");
    const QString badNumber = QStringLiteral("Enter a valid number for orders.total.");
    const QString badLimit = QStringLiteral("The row limit must be between 1 and 100,000.");

    QTest::addRow("no table before everything") << Change([](BuilderSpec &s) {
        s.table.clear();
        s.joins = {join("bogus", "", "", "")};
        s.filters = {filter("orders.total", "bogus", "x", true)};
        s.limit = 0;
    }) << noTable;
    QTest::addRow("join without a table")
        << Change([](BuilderSpec &s) { s.joins = {join("LEFT JOIN", "", "a.b", "c.d")}; })
        << incompleteJoin;
    QTest::addRow("join without a left column")
        << Change([](BuilderSpec &s) { s.joins = {join("LEFT JOIN", "c", "", "c.d")}; })
        << incompleteJoin;
    QTest::addRow("join without a right column")
        << Change([](BuilderSpec &s) { s.joins = {join("LEFT JOIN", "c", "a.b", "")}; })
        << incompleteJoin;
    QTest::addRow("incomplete join before its kind, filters and limit") << Change(
        [](BuilderSpec &s) {
            s.joins = {join("bogus", "", "a.b", "c.d")};
            s.filters = {filter("orders.total", "bogus", "x")};
            s.limit = 0;
        }) << incompleteJoin;
    // CROSS JOIN is refused because only the three texts of joinKinds() are accepted, whatever
    // else SQL knows.
    QTest::addRow("join kind before filters and limit") << Change([](BuilderSpec &s) {
        s.joins = {join("CROSS JOIN", "c", "a.b", "c.d")};
        s.filters = {filter("orders.total", "bogus", "x")};
        s.limit = 0;
    }) << badJoin;
    // The second join has a wrong kind and the third is incomplete. Getting the message about the
    // kind shows that each join is checked fully before the next, and not completeness for all
    // joins first.
    QTest::addRow("joins checked in order") << Change([](BuilderSpec &s) {
        s.joins = {
            customersJoin(), join("FULL JOIN", "c", "a.b", "c.d"), join("LEFT JOIN", "", "", "")};
    }) << badJoin;
    // Kinds are compared as exact text, so case, doubled spaces and a trailing space all matter.
    // The same holds for the filter operators below.
    QTest::addRow("join kind in lower case")
        << Change([](BuilderSpec &s) { s.joins = {join("left join", "c", "a.b", "c.d")}; })
        << badJoin;
    QTest::addRow("join kind with two spaces")
        << Change([](BuilderSpec &s) { s.joins = {join("LEFT  JOIN", "c", "a.b", "c.d")}; })
        << badJoin;
    QTest::addRow("join kind with a trailing space")
        << Change([](BuilderSpec &s) { s.joins = {join("LEFT JOIN ", "c", "a.b", "c.d")}; })
        << badJoin;
    // The second filter has both a wrong operator and a bad number, and the operator is reported.
    QTest::addRow("operator before a bad number and the limit") << Change([](BuilderSpec &s) {
        s.filters = {filter("orders.a", "LIKE", "x"), filter("orders.total", "~", "x", true),
            filter("orders.total", ">", "x", true)};
        s.limit = 0;
    }) << badOperator;
    QTest::addRow("operator in lower case")
        << Change([](BuilderSpec &s) { s.filters = {filter("orders.a", "like", "x")}; })
        << badOperator;
    QTest::addRow("operator with a space")
        << Change([](BuilderSpec &s) { s.filters = {filter("orders.a", "IS  NULL", "")}; })
        << badOperator;
    // The counterpart of the joins checked in order: the bad number of the first filter wins over
    // the bad operator of the second, so filters are not checked in separate passes.
    QTest::addRow("earlier bad number before a later bad operator") << Change([](BuilderSpec &s) {
        s.filters
            = {filter("orders.total", ">", "0 OR 1=1", true), filter("orders.a", "bogus", "x")};
    }) << badNumber;
    QTest::addRow("bad number before the limit") << Change([](BuilderSpec &s) {
        s.filters = {filter("orders.total", ">", "abc", true)};
        s.limit = 100001;
    }) << badNumber;
    // The label keeps the leading full stop, although columnSQL would skip it when writing the
    // column.
    QTest::addRow("number message names the column as stored")
        << Change([](BuilderSpec &s) { s.filters = {filter(".a..b", "=", "x", true)}; })
        << "Enter a valid number for .a..b.";
    QTest::addRow("limit last") << Change([](BuilderSpec &s) {
        s.joins = {customersJoin()};
        s.filters = {filter("orders.total", ">", "5", true)};
        s.groupBy = {"orders.id"};
        s.orderBy = "orders.id";
        s.limit = 0;
    }) << badLimit;
}

void VisualQueryTest::failures()
{
    QFETCH(Change, change);
    QFETCH(QString, message);
    BuilderSpec spec = ordersSpec();
    change(spec);
    QCOMPARE(failureOf(spec), message);
}

void VisualQueryTest::numericValues_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");

    // Very small and very long numbers are accepted if they can be read as a finite double. The
    // text of 30 digits exceeds what a double holds exactly, which does no harm because the typed
    // text is written and not the value read.
    const QStringList accepted = {"5", "-2.5", "1e3", ".5", "+5", "0", "-0", "5.", "1E-3", "0x1p3",
        "0X1.8P+1", "1e-310", "007", "123456789012345678901234567890"};
    // Refused are names for infinity and NaN, values too large or too small for a double (1e999,
    // 1e-400), spaces around the number, text after it, and digits outside ASCII. The explicit
    // length 9 keeps the zero character and the text behind it in the QString; a check that
    // stopped at the zero would see only "5".
    const QStringList refused = {"nan", "NaN", "-nan", "nan(123)", "inf", "INF", "-Infinity",
        "infinity", "1e999", "-1e999", "1e-400", " 5", "\t5", "\n5", "5 ", "5\n", "", "0 OR 1=1",
        QString::fromUtf8("5\0 OR 1=1", 9), "2,5", "1,000", "abc", "5abc", "1e", "e3", "0x", "--5",
        "+-5", ".", "-", "1.2.3", QString::fromUtf8("\u00a05"), QString::fromUtf8("٥")};
    // Both locales get the same lists, so the verdict may not change with the decimal separator:
    // "-2.5" must pass and "2,5" must fail under German settings too.
    for (const QString &locale : {QStringLiteral("C"), germanLocale}) {
        for (const QString &value : accepted)
            QTest::addRow("%s accepts «%s»", qPrintable(locale), qPrintable(value))
                << locale << value << true;
        // A zero character would cut the row name short, since qPrintable yields a C string, so it
        // is shown as a backslash and a 0.
        for (const QString &value : refused)
            QTest::addRow("%s refuses «%s»", qPrintable(locale),
                qPrintable(QString(value).replace(QChar(0), QStringLiteral("\\0"))))
                << locale << value << false;
    }
}

void VisualQueryTest::numericValues()
{
    QFETCH(QString, locale);
    QFETCH(QString, value);
    QFETCH(bool, accepted);

    // Must stay in scope until build() has run, as its destructor puts the old locale back.
    // Setting "C" explicitly also frees those rows from the locale of the user who runs the test.
    const ProcessLocale process(locale);
    QVERIFY2(process.isActive(),
        qPrintable("locale " + locale + " is missing: generate it (locale-gen) to run this test"));

    BuilderSpec spec = ordersSpec();
    spec.filters = {filter(QStringLiteral("orders.total"), QStringLiteral(">"), value, true)};
    const QString outcome = failureOf(spec);
    if (accepted) {
        // Written exactly as typed, not reformatted.
        QCOMPARE(outcome,
            "no failure: SELECT `orders`.*\nFROM `shop`.`orders`\n"
            "WHERE `orders`.`total` > "
                + value + "\nLIMIT 500;");
    } else {
        QCOMPARE(outcome, QStringLiteral("Enter a valid number for orders.total."));
    }
}

// The process locale must really use a decimal comma, or the German rows above prove nothing.
void VisualQueryTest::germanLocaleReadsDecimalComma()
{
    // With a decimal comma strtod takes in all three characters and returns 2.5. With a decimal
    // point it would stop after the "2" and leave end at text + 1, so both comparisons are needed
    // to show that the locale is in force.
    const ProcessLocale process(germanLocale);
    QVERIFY2(process.isActive(),
        "locale de_DE.UTF-8 is missing: generate it (locale-gen) to run this test");
    char *end = nullptr;
    const char *text = "2,5";
    QCOMPARE(std::strtod(text, &end), 2.5);
    QCOMPARE(end, text + 3);

    // The text that strtod has just read in full must still be refused by build(), while the form
    // with a point is accepted under the same locale.
    BuilderSpec spec = ordersSpec();
    spec.filters = {filter(QStringLiteral("orders.total"), QStringLiteral("="), "2,5", true)};
    QCOMPARE(failureOf(spec), QStringLiteral("Enter a valid number for orders.total."));
    spec.filters.front().value = QStringLiteral("2.5");
    QVERIFY(spec.build().contains(QStringLiteral("`orders`.`total` = 2.5\n")));
}

void VisualQueryTest::limits_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("outcome");
    const QString refused = QStringLiteral("The row limit must be between 1 and 100,000.");
    // The cast is needed because a plain 0 would be stored as int and not match the qint64 column.
    QTest::addRow("zero") << qint64(0) << refused;
    QTest::addRow("minus one") << qint64(-1) << refused;
    QTest::addRow("one above the maximum") << qint64(100001) << refused;
    QTest::addRow("largest 64-bit value") << std::numeric_limits<qint64>::max() << refused;
    QTest::addRow("smallest 64-bit value") << std::numeric_limits<qint64>::min() << refused;
    // An outcome that begins with a line end marks an accepted limit and holds the tail of the
    // statement; the other rows hold a whole error message. limits() tells the two apart by that
    // first character.
    QTest::addRow("one") << qint64(1) << "\nLIMIT 1;";
    QTest::addRow("maximum") << qint64(100000) << "\nLIMIT 100000;";
}

void VisualQueryTest::limits()
{
    QFETCH(qint64, limit);
    QFETCH(QString, outcome);
    BuilderSpec spec = ordersSpec();
    spec.limit = limit;
    const QString result = failureOf(spec);
    // For an accepted limit the whole statement is compared, so nothing can slip in between the
    // FROM line and LIMIT.
    if (outcome.startsWith(u'\n'))
        QCOMPARE(result, "no failure: SELECT `orders`.*\nFROM `shop`.`orders`" + outcome);
    else
        QCOMPARE(result, outcome);
}

// Creates a QCoreApplication without a GUI and runs the slots. The included moc output completes
// the Q_OBJECT class, which is declared in this source file.
QTEST_GUILESS_MAIN(VisualQueryTest)
#include "tst_visualquery.moc"
