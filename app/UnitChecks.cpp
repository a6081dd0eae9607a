/*
 * Checks SQL quoting, script splitting, CSV, query building, connection profiles and the
 * credential cache without a server or a window. runUnitChecks calls the groups in a fixed order;
 * each makes small inputs, calls the core code and hands expect a condition with the name of the
 * check. A false condition throws, so the groups after it do not run. Where a refusal is the right
 * answer, the call is wrapped in fails, which turns the exception into a passed condition. The
 * groups share no state, but the steps inside builderChecks and credentialChecks build on one
 * another and must keep their order.
 */
#include "app/UnitChecks.h"

#include "app/CheckOutput.h"
#include "core/AppError.h"
#include "core/CSV.h"
#include "core/ColumnInfo.h"
#include "core/ConnectionProfile.h"
#include "core/CredentialMemoryCache.h"
#include "core/Field.h"
#include "core/JsonRecords.h"
#include "core/QueryResult.h"
#include "core/SQL.h"
#include "core/SQLScript.h"
#include "core/VisualQuery.h"

#include <QStringDecoder>
#include <QUuid>

#include <optional>

namespace Velmorant {

namespace {

using CheckOutput::expect;
using CheckOutput::fails;

// Sets the name alone, which is enough here because rowPredicate is given the key columns by name
// as a separate argument.
Field namedField(const QString &name)
{
    Field field;
    field.name = name;
    return field;
}

// Holds the hard cases of CSV in two rows: a comma, a line feed, a NULL and quotes inside a value.
// csvChecks addresses the cells by index, so new rows or columns mean changing its sizes and
// positions too.
QueryResult csvSample()
{
    QueryResult result;
    result.fields = {namedField(QStringLiteral("name")), namedField(QStringLiteral("notes"))};
    result.rows = {
        Row {QStringLiteral("o'clock"), QStringLiteral("one, two\nthree")},
        Row {std::nullopt, QStringLiteral("\"quoted\"")},
    };
    return result;
}

void coreChecks()
{
    const QString sampleWord = QStringLiteral("o'clock");

    // The inner backtick is doubled; written once, it would end the name after "my".
    expect(SQL::identifier(QStringLiteral("my`table")) == QStringLiteral("`my``table`"),
        QStringLiteral("identifiers escape backticks"));
    expect(SQL::qualified(QStringLiteral("shop"), QStringLiteral("order"))
            == QStringLiteral("`shop`.`order`"),
        QStringLiteral("database names are qualified"));
    {
        // Only std::nullopt stands for NULL. A default-made QString is a null string to Qt, yet it
        // has to come out as the empty text ''.
        const QString null = SQL::value(std::nullopt);
        const QString empty = SQL::value(QString());
        expect(null == QStringLiteral("NULL") && empty == QStringLiteral("''"),
            QStringLiteral("NULL and empty strings remain distinct"));
    }
    expect(SQL::value(sampleWord).startsWith(QStringLiteral("_utf8mb4 X'")),
        QStringLiteral("quotes use an unambiguous UTF-8 literal"));
    // The whole literal is compared here: the seven characters of o'clock are the bytes 6f 27 63
    // 6c 6f 63 6b, so the apostrophe travels as 27 and cannot end the literal.
    expect(SQL::defaultLiteral(sampleWord) == QStringLiteral("_utf8mb4 X'6f27636c6f636b'"),
        QStringLiteral("DDL defaults use a literal accepted by MySQL"));

    // MySQL's extra text for an expression default, DEFAULT_GENERATED, contains the word
    // GENERATED, so a plain search for that word would take this column for a computed one.
    const ColumnInfo created {QStringLiteral("created"), QStringLiteral("timestamp"), false, false,
        QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("DEFAULT_GENERATED"), std::nullopt,
        QString()};
    expect(
        !created.generated(), QStringLiteral("expression defaults remain editable data columns"));
    const ColumnInfo computed {QStringLiteral("computed"), QStringLiteral("int"), true, false,
        std::nullopt, QStringLiteral("VIRTUAL GENERATED"), std::nullopt, QString()};
    expect(computed.generated(),
        QStringLiteral("computed columns are recognized separately from defaults"));

    // The expected hex is C:\new byte by byte, 43 3a 5c 6e 65 77. With the backslash sent as 5c,
    // the \n in the path cannot turn into a line feed.
    expect(SQL::value(QStringLiteral("C:\\new")).contains(QStringLiteral("433a5c6e6577")),
        QStringLiteral("backslashes are never interpreted as SQL escapes"));
}

void scriptChecks()
{
    // Cutting at each of the three semicolons would give three pieces; the quoted one must not
    // count.
    expect(SQL::statements(QStringLiteral("SELECT ';' AS x; SELECT 2;")).size() == 2,
        QStringLiteral("script splitting respects quoted semicolons"));
    expect(SQL::statements(QStringLiteral("SELECT `a;b` FROM `t`; -- ; comment\nSELECT 3;")).size()
            == 2,
        QStringLiteral("script splitting respects identifiers and comments"));
    // The DELIMITER lines are instructions to the client and are not counted. The procedure, with
    // the semicolons in its body, is one statement and SELECT 3 is the other.
    expect(SQL::statements(QStringLiteral("DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; "
                                          "SELECT 2; END$$\nDELIMITER ;\nSELECT 3;"))
                .size()
            == 2,
        QStringLiteral("SQL import supports DELIMITER and routines"));
    expect(SQL::statements(QStringLiteral("SELECT 'can''t; break';SELECT 1;")).size() == 2,
        QStringLiteral("doubled SQL quotes do not split statements"));
    expect(SQL::statements(QStringLiteral("SELECT 1;\n-- Export complete.\n")).size() == 1,
        QStringLiteral("trailing script comments do not become empty queries"));
    expect(SQL::statements(QStringLiteral("/*!40101 SET NAMES utf8mb4 */;")).size() == 1,
        QStringLiteral("versioned executable MySQL comments are preserved"));
    expect(fails([] { SQL::statements(QStringLiteral("SELECT 'oops")); }),
        QStringLiteral("unterminated SQL is rejected"));
    {
        // The two calls need opposite answers, so a function that always said yes or always said
        // no would fail.
        const bool comment = SQL::requiresReview(QStringLiteral("-- read\nSELECT 1"));
        const bool drop = SQL::requiresReview(QStringLiteral("/* note */ DROP TABLE t"));
        expect(!comment && drop, QStringLiteral("write review skips leading comments correctly"));
    }
}

void csvChecks()
{
    const QueryResult sample = csvSample();
    // A round trip: the header becomes row 0, so the sample's row 0 is found at index 1 and its
    // row 1 at index 2.
    const QList<QStringList> rows = SQL::parseCSV(SQL::csv(sample));
    // The sizes are tested before any at(), because && stops at the first false part; a short
    // result then fails the check by name instead of reading past the end of the list.
    expect(rows.size() == 3 && rows.at(1).size() >= 2
            && rows.at(1).at(1) == QStringLiteral("one, two\nthree"),
        QStringLiteral("CSV handles embedded commas and newlines"));
    // parseCSV returns plain strings, which cannot hold a NULL, so the NULL comes back as the two
    // characters \N.
    expect(rows.size() == 3 && rows.at(2).size() >= 2 && rows.at(2).at(0) == QStringLiteral("\\N")
            && rows.at(2).at(1) == QStringLiteral("\"quoted\""),
        QStringLiteral("CSV preserves NULL markers and quotes"));

    // Comparing the whole list also shows that no carriage return stays on "b" or "2" and that the
    // last line break adds no empty third row.
    expect(SQL::parseCSV(QStringLiteral("a,b\r\n1,2\r\n"))
            == QList<QStringList> {{QStringLiteral("a"), QStringLiteral("b")},
                {QStringLiteral("1"), QStringLiteral("2")}},
        QStringLiteral("CSV reads CRLF files"));
    expect(SQL::parseCSV(QStringLiteral("a,b\n1,"))
            == QList<QStringList> {{QStringLiteral("a"), QStringLiteral("b")},
                {QStringLiteral("1"), QString()}},
        QStringLiteral("CSV keeps trailing empty fields"));
    expect(fails([] { SQL::parseCSV(QStringLiteral("a,\"open")); }),
        QStringLiteral("invalid quoted CSV is rejected"));

    // With an empty key list there is nothing to tell one row from another, so the call must throw
    // rather than give a condition that fits several rows.
    expect(fails([&] { SQL::rowPredicate(sample.fields, sample.rows.at(0), {}); }),
        QStringLiteral("row edits require a primary key"));
    const std::vector<Field> idField {namedField(QStringLiteral("id"))};
    // The key has two columns but the result holds only id. A condition on id alone could match
    // every row that shares it, so half a key is refused as well.
    expect(fails([&] {
        SQL::rowPredicate(
            idField, Row {QStringLiteral("1")}, {QStringLiteral("id"), QStringLiteral("part")});
    }),
        QStringLiteral("composite primary keys cannot be partially missing"));
    expect(SQL::rowPredicate(idField, Row {QStringLiteral("8")}, {QStringLiteral("id")})
            == QStringLiteral("`id` <=> '8'"),
        QStringLiteral("row predicates identify the original primary-key value"));
}

void builderChecks()
{
    // One description of the builder's query, changed step by step as the checks go.
    BuilderSpec spec;
    spec.database = QStringLiteral("shop");
    spec.table = QStringLiteral("orders");
    expect(spec.build().contains(QStringLiteral("SELECT `orders`.*\nFROM `shop`.`orders`")),
        QStringLiteral("builder defaults to all base-table columns"));

    // The third value of a BuilderColumn is the aggregate function; empty means the plain column,
    // as against SUM further down.
    spec.columns = {BuilderColumn {QStringLiteral("orders"), QStringLiteral("id"), QString()},
        BuilderColumn {QStringLiteral("customers"), QStringLiteral("name"), QString()}};
    BuilderJoin join;
    join.kind = QStringLiteral("LEFT JOIN");
    join.table = QStringLiteral("customers");
    // Table and column come as one text with a dot; build() must quote the two parts separately,
    // giving `orders`.`customer_id`.
    join.left = QStringLiteral("orders.customer_id");
    join.right = QStringLiteral("customers.id");
    spec.joins = {join};
    BuilderFilter nameFilter;
    nameFilter.column = QStringLiteral("customers.name");
    nameFilter.operation = QStringLiteral("LIKE");
    nameFilter.value = QStringLiteral("A%");
    nameFilter.numeric = false;
    spec.filters = {nameFilter};
    spec.orderBy = QStringLiteral("orders.id");
    spec.descending = true;
    const QString joined = spec.build();
    expect(joined.contains(QStringLiteral("LEFT JOIN `shop`.`customers`"))
            && joined.contains(QStringLiteral("`orders`.`customer_id` = `customers`.`id`")),
        QStringLiteral("builder generates qualified joins"));
    expect(joined.contains(QStringLiteral("`customers`.`name` LIKE 'A%'"))
            && joined.contains(QStringLiteral("ORDER BY `orders`.`id` DESC")),
        QStringLiteral("builder generates filters and sorting"));

    // The value starts with a valid number, so testing only its beginning would let the rest
    // through into the condition.
    BuilderFilter injection;
    injection.column = QStringLiteral("orders.total");
    injection.operation = QStringLiteral(">");
    injection.value = QStringLiteral("0 OR 1=1");
    injection.numeric = true;
    spec.filters = {injection};
    expect(fails([&] { spec.build(); }),
        QStringLiteral("builder rejects SQL in numeric filter values"));

    BuilderFilter nullFilter;
    nullFilter.column = QStringLiteral("orders.note");
    nullFilter.operation = QStringLiteral("IS NULL");
    nullFilter.value = QString();
    nullFilter.numeric = false;
    // Replaces the refused filter; if it stayed in the list, this build would throw too.
    spec.filters = {nullFilter};
    expect(spec.build().contains(QStringLiteral("`orders`.`note` IS NULL")),
        QStringLiteral("builder supports NULL filters"));

    spec.columns = {
        BuilderColumn {QStringLiteral("orders"), QStringLiteral("total"), QStringLiteral("SUM")}};
    spec.groupBy = {QStringLiteral("orders.customer_id")};
    // Built twice from the unchanged spec, with the sum looked for in the first text and the
    // grouping in the second, so building again has to work as well.
    const QString first = spec.build();
    const QString second = spec.build();
    expect(first.contains(QStringLiteral("SUM(`orders`.`total`)"))
            && second.contains(QStringLiteral("GROUP BY `orders`.`customer_id`")),
        QStringLiteral("builder supports aggregate queries"));

    // Comes last because every build with this limit throws.
    spec.limit = 0;
    expect(fails([&] { spec.build(); }), QStringLiteral("builder validates row limits"));
}

void profileChecks()
{
    ConnectionProfile server;
    server.name = QStringLiteral("Server");
    server.host = QStringLiteral("127.0.0.1");
    server.user = QStringLiteral("tester");
    server.validate(); // a failure here is passed on with its own message
    // Above 65535, the highest TCP port. The same profile has just passed validate(), so the port
    // is the only thing that can make it fail now.
    server.port = 70000;
    expect(fails([&] { server.validate(); }),
        QStringLiteral("connection profiles validate port numbers"));

    ConnectionProfile example;
    example.name = QStringLiteral("Example");
    example.host = QStringLiteral("localhost");
    example.user = QStringLiteral("u");
    const QString json
        = QStringDecoder(QStringDecoder::Utf8)(JsonRecords::encodeProfiles({example}));
    // Searches the whole text in lower case, values included, so the example's own name, host and
    // user must not contain the word.
    expect(!json.toLower().contains(QStringLiteral("password")),
        QStringLiteral("connection files contain no password field"));
}

void credentialChecks()
{
    // A cache of its own: the process-wide one and the secret store stay untouched.
    CredentialMemoryCache cache;
    const QString placeholder = QStringLiteral("guard loader ran");
    int loads = 0;
    // Stands where the cache should answer from memory. If it does run, both the count and the
    // returned text give it away.
    const auto guard = [&loads, &placeholder] {
        ++loads;
        return placeholder;
    };

    const QUuid first = QUuid::createUuid();
    const QString loaded = cache.value(first, [&loads] {
        ++loads;
        return QStringLiteral("gumdrop");
    });
    const QString reused = cache.value(first, guard);
    expect(loaded == QStringLiteral("gumdrop") && reused == QStringLiteral("gumdrop") && loads == 1,
        QStringLiteral("a successful credential lookup is reused for the session"));

    // Replaces the value without running a loader, so the count stays at 1.
    cache.set(QStringLiteral("revised-gumdrop"), first);
    expect(cache.value(first, guard) == QStringLiteral("revised-gumdrop") && loads == 1,
        QStringLiteral("saving a credential updates its cached value"));

    // After the removal the next lookup has to load again, which takes the count from 1 to 2.
    cache.remove(first);
    const QString reloaded = cache.value(first, [&loads] {
        ++loads;
        return QStringLiteral("brisk-gumdrop");
    });
    expect(reloaded == QStringLiteral("brisk-gumdrop") && loads == 2,
        QStringLiteral("credential removal invalidates the cache"));

    const QUuid second = QUuid::createUuid();
    expect(fails([&] {
        cache.value(
            second, []() -> QString { throw AppError(QStringLiteral("Simulated cancellation")); });
    }),
        QStringLiteral("cancelled credential access propagates an error"));
    // Asks for the same id whose loader has just thrown. Had the failure been stored, this loader
    // would not run and its text would not come back.
    expect(cache.value(second, [] { return QStringLiteral("rebounded-gumdrop"); })
            == QStringLiteral("rebounded-gumdrop"),
        QStringLiteral("a denied lookup is retried rather than cached as an empty password"));

    const QUuid third = QUuid::createUuid();
    // A counter of its own, starting at zero, so the figure does not depend on the lookups above.
    int emptyLoads = 0;
    const auto emptyGuard = [&emptyLoads, &placeholder] {
        ++emptyLoads;
        return placeholder;
    };
    // An empty result of a loader that did not throw is an answer and is kept; the second lookup
    // must not reach emptyGuard, so the count stays at 1.
    cache.value(third, [&emptyLoads] {
        ++emptyLoads;
        return QString();
    });
    cache.value(third, emptyGuard);
    expect(emptyLoads == 1,
        QStringLiteral("connections without a stored password avoid repeated Keychain lookups"));
}

} // namespace

// The groups hold 8, 8, 8, 7, 2 and 6 checks, which makes the 39 printed at the end. The figure is
// not counted at run time, so adding or removing an expect means changing it by hand. It is
// printed only if no group threw.
void runUnitChecks()
{
    coreChecks();
    scriptChecks();
    csvChecks();
    builderChecks();
    profileChecks();
    credentialChecks();
    // A fixed figure, as the list of checks is.
    CheckOutput::line(QStringLiteral("39 unit checks passed."));
}

} // namespace Velmorant
