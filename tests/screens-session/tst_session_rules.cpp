// The rules behind the session view, its table workspace and its server, users and history
// screens: texts, enabling and the statements they open for review.
#include "screens/SessionRules.h"
#include "session/ReviewStatements.h"

#include <QTest>

using namespace Velmorant;
using namespace Velmorant::SessionRules;
using namespace Velmorant::ReviewStatements;

// Calls the rule functions directly with plain values and compares the texts, flags and SQL they
// return. No server or window takes part, so statements are compared as text and never run. Data
// slots list inputs with their expected results, and the slot of the same name fetches one row at
// a time; small helpers build just the columns and result rows a rule looks at. An empty optional
// stands for "no statement" or "nothing to write", and selections are tried on both sides of their
// valid range.
Q_DECLARE_METATYPE(Velmorant::WorkspaceMode)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The type is always int because the rules tested here depend on the name and on the primary flag,
// which is off unless requested.
ColumnInfo column(const QString &name, bool primary = false)
{
    ColumnInfo info;
    info.name = name;
    info.type = QStringLiteral("int");
    info.primary = primary;
    return info;
}

// Sets only the rows and leaves the field list at its default, so the rules given such a result
// have to work from cell positions.
QueryResult resultOf(QList<Row> rows)
{
    QueryResult result;
    result.rows = std::move(rows);
    return result;
}

// A SHOW INDEX row: table, non_unique, key name, sequence, column.
Row indexRow(const std::optional<QString> &key)
{
    // Only the key name, the third cell, varies. An empty optional there stands for SQL NULL.
    return {
        QStringLiteral("t"), QStringLiteral("0"), key, QStringLiteral("1"), QStringLiteral("id")};
}

} // namespace

class SessionRulesTest : public QObject {
    Q_OBJECT

private slots:
    void topBarPath_data();
    void topBarPath();
    void transportBadge_data();
    void transportBadge();
    void identityTexts();
    void sheetColumn_data();
    void sheetColumn();
    void menuEnabling();
    void modeButtonCopiesDatabaseOnlyIntoEmptyBuilder_data();
    void modeButtonCopiesDatabaseOnlyIntoEmptyBuilder();
    void sortSequence();
    void paging_data();
    void paging();
    void rowDeletable_data();
    void rowDeletable();
    void selections();
    void tabTexts();
    void dropColumn_data();
    void dropColumn();
    void dropIndex_data();
    void dropIndex();
    void rename_data();
    void rename();
    void tableStatements();
    void adminTitle();
    void grants_data();
    void grants();
    void historyKeepsOnlyExactName();
    void historyTexts();
    void historyPreview_data();
    void historyPreview();
};

void SessionRulesTest::topBarPath_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("table");
    QTest::addColumn<WorkspaceMode>("mode");
    QTest::addColumn<QString>("shownDatabase");
    QTest::addColumn<QString>("shownTable");

    const QString db = QStringLiteral("shop");
    const QString t = QStringLiteral("orders");
    // Without a database the table name is hidden too, even though a table is passed in a table
    // mode.
    QTest::addRow("no database") << QString() << t << WorkspaceMode::Data << QString() << QString();
    // These four modes show both names. The mode's raw value goes into the row name, so a failure
    // says which mode broke.
    for (WorkspaceMode mode : {WorkspaceMode::Data, WorkspaceMode::Structure,
             WorkspaceMode::Indexes, WorkspaceMode::Relations})
        QTest::addRow("table mode %s", qPrintable(WorkspaceModes::rawValue(mode)))
            << db << t << mode << db << t;
    // The remaining modes are not about one table: the database stays in the path, but the table
    // that is still set must not appear.
    for (WorkspaceMode mode : {WorkspaceMode::Query, WorkspaceMode::Builder, WorkspaceMode::Server,
             WorkspaceMode::Users, WorkspaceMode::History})
        QTest::addRow("other mode %s", qPrintable(WorkspaceModes::rawValue(mode)))
            << db << t << mode << db << QString();
    // A table mode adds nothing of its own when no table is open.
    QTest::addRow("table mode without table")
        << db << QString() << WorkspaceMode::Structure << db << QString();
}

void SessionRulesTest::topBarPath()
{
    QFETCH(QString, database);
    QFETCH(QString, table);
    QFETCH(WorkspaceMode, mode);
    QFETCH(QString, shownDatabase);
    QFETCH(QString, shownTable);
    // The qualifier is needed: inside the class, the slot of the same name hides the function
    // brought in by the using directive. The other slots named after their rule do the same.
    const TopBarPath path = SessionRules::topBarPath(database, table, mode);
    QCOMPARE(path.database, shownDatabase);
    QCOMPARE(path.table, shownTable);
}

void SessionRulesTest::transportBadge_data()
{
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("symbol");
    // The columns are QString, but plain literals work as well because QTest converts them when a
    // row is filled.
    QTest::addRow("plain TCP") << QString() << "TCP"
                               << "network";
    QTest::addRow("TLS names its cipher") << QStringLiteral("TLS_AES_256_GCM_SHA384") << "TLS"
                                          << "lock.shield";
}

void SessionRulesTest::transportBadge()
{
    QFETCH(QString, cipher);
    QFETCH(QString, text);
    QFETCH(QString, symbol);
    const TransportBadge badge = SessionRules::transportBadge(cipher);
    QCOMPARE(badge.text, text);
    QCOMPARE(badge.symbol, symbol);
    // The tooltip is the cipher name unchanged, so it is empty for a plain connection.
    QCOMPARE(badge.toolTip, cipher);
}

// The two texts differ on purpose: the address has spaces and the port, the status identity has
// neither.
void SessionRulesTest::identityTexts()
{
    ConnectionProfile profile;
    profile.user = QStringLiteral("app");
    profile.host = QStringLiteral("db.example.com");
    profile.port = 3307;
    QCOMPARE(disconnectedAddress(profile), QStringLiteral("app @ db.example.com:3307"));
    QCOMPARE(statusIdentity(profile), QStringLiteral("app@db.example.com"));
    // Being read-only replaces the whole status identity, user and host included, but leaves the
    // address as it was.
    profile.readOnly = true;
    QCOMPARE(statusIdentity(profile), QStringLiteral("Read-only"));
    QCOMPARE(disconnectedAddress(profile), QStringLiteral("app @ db.example.com:3307"));
}

void SessionRulesTest::sheetColumn_data()
{
    QTest::addColumn<qint64>("selection");
    QTest::addColumn<QString>("expected"); // empty: no column
    QTest::addRow("none selected") << qint64(-1) << QString();
    QTest::addRow("first") << qint64(0) << "id";
    QTest::addRow("last") << qint64(1) << "name";
    // The list has two columns, so 2 is the first index past the end. A selection can be left
    // there when a reload returns fewer columns.
    QTest::addRow("past the reloaded list") << qint64(2) << QString();
    // Negative values other than -1 count as no selection as well.
    QTest::addRow("far below") << qint64(-7) << QString();
}

void SessionRulesTest::sheetColumn()
{
    QFETCH(qint64, selection);
    QFETCH(QString, expected);
    const std::vector<ColumnInfo> columns
        = {column(QStringLiteral("id"), true), column(QStringLiteral("name"))};
    const std::optional<ColumnInfo> chosen = SessionRules::sheetColumn(columns, selection);
    // An empty expected name means that no column may be returned, so the name is compared only
    // when there is one.
    QCOMPARE(chosen.has_value(), !expected.isEmpty());
    if (chosen)
        QCOMPARE(chosen->name, expected);
}

void SessionRulesTest::menuEnabling()
{
    QVERIFY(!newTableEnabled(QString()));
    QVERIFY(newTableEnabled(QStringLiteral("db")));
    QVERIFY(!backupEnabled(QString()));
    QVERIFY(backupEnabled(QStringLiteral("db")));
    // Export depends on the fields and not on the rows: a result with one field and no rows can
    // already be exported.
    QueryResult empty;
    QVERIFY(!exportCSVEnabled(empty));
    QueryResult withField;
    withField.fields.push_back(Field {QStringLiteral("a")});
    QVERIFY(exportCSVEnabled(withField));
    QVERIFY(!importCSVEnabled(QString(), false));
    // The flag blocks the import even though a table is named, and an empty table name blocks it
    // even with the flag off.
    QVERIFY(!importCSVEnabled(QStringLiteral("t"), true));
    QVERIFY(importCSVEnabled(QStringLiteral("t"), false));
}

void SessionRulesTest::modeButtonCopiesDatabaseOnlyIntoEmptyBuilder_data()
{
    QTest::addColumn<WorkspaceMode>("mode");
    QTest::addColumn<QString>("builderDatabase");
    // An empty optional means that the builder's database is left alone, which differs from
    // writing an empty name.
    QTest::addColumn<std::optional<QString>>("written");
    QTest::addRow("builder without database takes the current one")
        << WorkspaceMode::Builder << QString() << std::optional<QString>(QStringLiteral("shop"));
    QTest::addRow("builder keeps its own database")
        << WorkspaceMode::Builder << QStringLiteral("other") << std::optional<QString>();
    QTest::addRow("SQL editor writes nothing")
        << WorkspaceMode::Query << QString() << std::optional<QString>();
}

void SessionRulesTest::modeButtonCopiesDatabaseOnlyIntoEmptyBuilder()
{
    QFETCH(WorkspaceMode, mode);
    QFETCH(QString, builderDatabase);
    QFETCH(std::optional<QString>, written);
    // The current database is "shop" in all rows, so the outcome depends only on the mode and on
    // what the builder already holds.
    QCOMPARE(builderDatabaseForModeButton(mode, builderDatabase, QStringLiteral("shop")), written);
}

void SessionRulesTest::sortSequence()
{
    // a, a again, then b: ascending a, descending a, ascending b; a third a is ascending again.
    Sort sort = nextSort(QString(), false, QStringLiteral("a"));
    QCOMPARE(sort, (Sort {QStringLiteral("a"), false}));
    sort = nextSort(sort.column, sort.descending, QStringLiteral("a"));
    QCOMPARE(sort, (Sort {QStringLiteral("a"), true}));
    // Kept apart from sort, which stays at "a descending". The next step therefore moves to b from
    // a descending sort and proves that the direction is not carried over to a new column.
    const Sort third = nextSort(sort.column, sort.descending, QStringLiteral("a"));
    QCOMPARE(third, (Sort {QStringLiteral("a"), false}));
    sort = nextSort(sort.column, sort.descending, QStringLiteral("b"));
    QCOMPARE(sort, (Sort {QStringLiteral("b"), false}));
}

void SessionRulesTest::paging_data()
{
    QTest::addColumn<qint64>("page");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("pageSize");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    // A full page is the sign that more rows may follow: 200 rows at a page size of 200 enable
    // Next. Page numbers start at 0, so Previous is off here.
    QTest::addRow("first full page") << qint64(0) << 200 << qint64(200) << false << false << true;
    // With exactly 400 rows the second page is full too, so Next stays enabled although nothing
    // follows. The next data row is the empty page reached that way, from which only Previous
    // leads on.
    QTest::addRow("second page of exactly 400 rows")
        << qint64(1) << 200 << qint64(200) << false << true << true;
    QTest::addRow("empty third page") << qint64(2) << 0 << qint64(200) << false << true << false;
    QTest::addRow("short page") << qint64(1) << 12 << qint64(100) << false << true << false;
    // Page 3 with 500 of 500 rows would enable both buttons, so the busy flag alone turns them
    // off.
    QTest::addRow("busy blocks both") << qint64(3) << 500 << qint64(500) << true << false << false;
}

void SessionRulesTest::paging()
{
    QFETCH(qint64, page);
    QFETCH(int, rows);
    QFETCH(qint64, pageSize);
    QFETCH(bool, busy);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    QCOMPARE(previousPagePossible(page, busy), previous);
    QCOMPARE(nextPagePossible(rows, pageSize, busy), next);
    // The stored page counts from 0 and the text from 1: page 0 reads "Page 1".
    QCOMPARE(pageText(page), QStringLiteral("Page ") + QString::number(page + 1));
}

// Three conditions must hold together: a selected row, a writable profile and a primary key. Each
// failing row below breaks just one of them.
void SessionRulesTest::rowDeletable_data()
{
    QTest::addColumn<qint64>("row");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<bool>("deletable");
    QTest::addRow("selected row of a keyed table") << qint64(0) << false << true << true;
    QTest::addRow("no row") << qint64(-1) << false << true << false;
    // Row 2 is a grid row, not a column, so it is valid although the test passes only two columns.
    // The rule gets no row count to compare it with.
    QTest::addRow("read-only profile") << qint64(2) << true << true << false;
    QTest::addRow("table without key") << qint64(2) << false << false << false;
}

void SessionRulesTest::rowDeletable()
{
    QFETCH(qint64, row);
    QFETCH(bool, readOnly);
    QFETCH(bool, keyed);
    QFETCH(bool, deletable);
    // The key is the second column, so a rule that looked only at the first would fail the keyed
    // rows.
    const std::vector<ColumnInfo> columns
        = {column(QStringLiteral("name")), column(QStringLiteral("id"), keyed)};
    QCOMPARE(SessionRules::rowDeletable(row, readOnly, columns), deletable);
}

void SessionRulesTest::selections()
{
    const std::vector<ColumnInfo> columns
        = {column(QStringLiteral("a")), column(QStringLiteral("b"))};
    // With two columns, 1 is the last valid selection and 2 the first invalid one. The index check
    // below uses a single row, so its limit is already at 1.
    QVERIFY(!columnSelected(-1, columns));
    QVERIFY(columnSelected(1, columns));
    QVERIFY(!columnSelected(2, columns));
    const QueryResult indexes = resultOf({indexRow(QStringLiteral("PRIMARY"))});
    QVERIFY(indexRowSelected(0, indexes));
    QVERIFY(!indexRowSelected(1, indexes));
    QVERIFY(!indexRowSelected(-1, indexes));
}

void SessionRulesTest::tabTexts()
{
    QCOMPARE(tabSymbol(WorkspaceMode::Data), QStringLiteral("tablecells"));
    QCOMPARE(tabSymbol(WorkspaceMode::Structure), QStringLiteral("list.bullet.rectangle"));
    QCOMPARE(tabSymbol(WorkspaceMode::Indexes), QStringLiteral("key.horizontal"));
    QCOMPARE(tabSymbol(WorkspaceMode::Relations), QStringLiteral("arrow.triangle.branch"));
    QCOMPARE(tabAccessibleName(WorkspaceMode::Indexes), QStringLiteral("Indexes tab"));
    // The help text keeps the table name's capital letter as given.
    QCOMPARE(tabHelp(WorkspaceMode::Relations, QStringLiteral("Orders")),
        QStringLiteral("Show relations for Orders"));
}

void SessionRulesTest::dropColumn_data()
{
    QTest::addColumn<qint64>("selection");
    QTest::addColumn<std::optional<QString>>("sql");
    // The names contain backticks themselves. Each is doubled inside the quoting, so we`ird
    // becomes `we``ird` and cannot end the identifier early.
    QTest::addRow("selected column")
        << qint64(1)
        << std::optional<QString>(
               QStringLiteral("ALTER TABLE `shop`.`or``ders`\nDROP COLUMN `we``ird`;"));
    // Both ends of the range give no statement at all, not one with an empty column name.
    QTest::addRow("no selection") << qint64(-1) << std::optional<QString>();
    QTest::addRow("beyond the columns") << qint64(2) << std::optional<QString>();
}

void SessionRulesTest::dropColumn()
{
    QFETCH(qint64, selection);
    QFETCH(std::optional<QString>, sql);
    const std::vector<ColumnInfo> columns
        = {column(QStringLiteral("id")), column(QStringLiteral("we`ird"))};
    QCOMPARE(
        dropColumnStatement(QStringLiteral("shop"), QStringLiteral("or`ders"), columns, selection),
        sql);
}

void SessionRulesTest::dropIndex_data()
{
    QTest::addColumn<QueryResult>("metadata");
    QTest::addColumn<qint64>("selection");
    QTest::addColumn<std::optional<QString>>("sql");
    // Six rows cover the cases by position: 0 is the primary key, 1 and 2 belong to one two-column
    // index, 3 is an ordinary index in lower case, 4 has a NULL key name, and 5 is too short to
    // have one.
    const QueryResult indexes
        = resultOf({indexRow(QStringLiteral("PRIMARY")), indexRow(QStringLiteral("by_name")),
            indexRow(QStringLiteral("by_name")), indexRow(QStringLiteral("primary")),
            indexRow(std::nullopt), Row {QStringLiteral("t"), QStringLiteral("0")}});
    // The primary key has a syntax of its own, without an index name.
    QTest::addRow("primary key") << indexes << qint64(0)
                                 << std::optional<QString>(QStringLiteral(
                                        "ALTER TABLE `shop`.`t`\nDROP PRIMARY KEY;"));
    // The server lists an index once per column. Choosing the second of the two by_name rows must
    // still drop the index as a whole, by its name.
    QTest::addRow("any row of a two-column index")
        << indexes << qint64(2)
        << std::optional<QString>(QStringLiteral("ALTER TABLE `shop`.`t`\nDROP INDEX `by_name`;"));
    // The comparison is case-sensitive: only the exact word PRIMARY means the primary key, and
    // anything else is quoted as a name.
    QTest::addRow("lower-case primary is an index name")
        << indexes << qint64(3)
        << std::optional<QString>(QStringLiteral("ALTER TABLE `shop`.`t`\nDROP INDEX `primary`;"));
    QTest::addRow("NULL key name") << indexes << qint64(4) << std::optional<QString>();
    // The key name is the third cell, so a row of two cells has none. It has to give no statement
    // instead of being read past its end.
    QTest::addRow("row of two cells") << indexes << qint64(5) << std::optional<QString>();
    QTest::addRow("no selection") << indexes << qint64(-1) << std::optional<QString>();
    QTest::addRow("beyond the rows") << indexes << qint64(6) << std::optional<QString>();
}

void SessionRulesTest::dropIndex()
{
    QFETCH(QueryResult, metadata);
    QFETCH(qint64, selection);
    QFETCH(std::optional<QString>, sql);
    QCOMPARE(
        dropIndexStatement(QStringLiteral("shop"), QStringLiteral("t"), metadata, selection), sql);
}

void SessionRulesTest::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<QString>>("sql");
    QTest::addRow("new name") << "archive"
                              << std::optional<QString>(QStringLiteral(
                                     "RENAME TABLE `shop`.`t` TO `shop`.`archive`;"));
    // An empty field gives no statement, so there is nothing to open for review.
    QTest::addRow("empty field opens nothing") << QString() << std::optional<QString>();
    // The input is not trimmed: two spaces are not the same as an empty field and go into the
    // statement unchanged.
    QTest::addRow("spaces are used as typed")
        << "  "
        << std::optional<QString>(QStringLiteral("RENAME TABLE `shop`.`t` TO `shop`.`  `;"));
    QTest::addRow("backtick is doubled")
        << "a`b"
        << std::optional<QString>(QStringLiteral("RENAME TABLE `shop`.`t` TO `shop`.`a``b`;"));
}

void SessionRulesTest::rename()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, sql);
    QCOMPARE(renameStatement(QStringLiteral("shop"), QStringLiteral("t"), typed), sql);
}

void SessionRulesTest::tableStatements()
{
    QCOMPARE(truncateStatement(QStringLiteral("shop"), QStringLiteral("t")),
        QStringLiteral("TRUNCATE TABLE `shop`.`t`;"));
    // Without any information about the table, the statement falls back to DROP TABLE.
    QCOMPARE(dropTableStatement(QStringLiteral("shop"), QStringLiteral("t"), std::nullopt),
        QStringLiteral("DROP TABLE `shop`.`t`;"));
    // The type VIEW changes the keyword, because a view is dropped with DROP VIEW. The check after
    // it leaves the type at its default and gets DROP TABLE again.
    QCOMPARE(dropTableStatement(QStringLiteral("shop"), QStringLiteral("v"),
                 TableInfo {QStringLiteral("v"), QStringLiteral("VIEW")}),
        QStringLiteral("DROP VIEW `shop`.`v`;"));
    QCOMPARE(dropTableStatement(
                 QStringLiteral("shop"), QStringLiteral("t"), TableInfo {QStringLiteral("t")}),
        QStringLiteral("DROP TABLE `shop`.`t`;"));
    // With no table open the statement still names the empty table, for review only.
    QCOMPARE(truncateStatement(QStringLiteral("shop"), QString()),
        QStringLiteral("TRUNCATE TABLE `shop`.``;"));
}

void SessionRulesTest::adminTitle()
{
    QCOMPARE(SessionRules::adminTitle(WorkspaceMode::Users), QStringLiteral("Users & access"));
    QCOMPARE(SessionRules::adminTitle(WorkspaceMode::Server), QStringLiteral("Server inspector"));
}

void SessionRulesTest::grants_data()
{
    QTest::addColumn<QueryResult>("accounts");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<QString>("database");
    QTest::addColumn<std::optional<QString>>("show");
    QTest::addColumn<std::optional<QString>>("edit");
    // The first cell is the user and the second the host; the other cells are not needed, as the
    // two-cell row of o'neil shows. The remaining rows hold a NULL user, a missing host, and a
    // host with a backslash and a backtick.
    const QueryResult accounts
        = resultOf({Row {QStringLiteral("app"), QStringLiteral("%"),
                        QStringLiteral("mysql_native_password"), QStringLiteral("N")},
            Row {QStringLiteral("o'neil"), QStringLiteral("localhost")},
            Row {std::nullopt, QStringLiteral("h")}, Row {QStringLiteral("solo")},
            Row {QStringLiteral("x"), QStringLiteral("a\\b`c")}});
    // The edit statement only prepares a GRANT. It opens with a comment line asking the user to
    // adapt it before running.
    QTest::addRow("plain account")
        << accounts << qint64(0) << "shop"
        << std::optional<QString>(QStringLiteral("SHOW GRANTS FOR 'app'@'%';"))
        << std::optional<QString>(
               QStringLiteral("-- Choose the privileges and database, then review before running.\n"
                              "GRANT SELECT, INSERT, UPDATE, DELETE\nON `shop`.*\nTO 'app'@'%';"));
    // SHOW GRANTS does not depend on the database, so only the second statement changes when none
    // is chosen.
    QTest::addRow("no database names the placeholder")
        << accounts << qint64(0) << QString()
        << std::optional<QString>(QStringLiteral("SHOW GRANTS FOR 'app'@'%';"))
        << std::optional<QString>(QStringLiteral(
               "-- Choose the privileges and database, then review before running.\n"
               "GRANT SELECT, INSERT, UPDATE, DELETE\nON `database_name`.*\nTO 'app'@'%';"));
    // The server takes no expression in an account name: no hexadecimal literal there.
    QTest::addRow("quote goes in backticks")
        << accounts << qint64(1) << "shop"
        << std::optional<QString>(QStringLiteral("SHOW GRANTS FOR `o'neil`@'localhost';"))
        << std::optional<QString>(
               QStringLiteral("-- Choose the privileges and database, then review before running.\n"
                              "GRANT SELECT, INSERT, UPDATE, DELETE\nON `shop`.*\n"
                              "TO `o'neil`@'localhost';"));
    // Only the part with special characters changes its quoting: 'x' keeps plain quotes, while the
    // host goes in backticks with its backslash unchanged and its backtick doubled.
    QTest::addRow("backslash and backtick in backticks")
        << accounts << qint64(4) << "shop"
        << std::optional<QString>(QStringLiteral("SHOW GRANTS FOR 'x'@`a\\b``c`;"))
        << std::optional<QString>(
               QStringLiteral("-- Choose the privileges and database, then review before running.\n"
                              "GRANT SELECT, INSERT, UPDATE, DELETE\nON `shop`.*\n"
                              "TO 'x'@`a\\b``c`;"));
    // A NULL user is written as the bare word NULL, without quotes, which keeps it distinct from
    // an account named 'NULL'.
    QTest::addRow("NULL cell")
        << accounts << qint64(2) << "shop"
        << std::optional<QString>(QStringLiteral("SHOW GRANTS FOR NULL@'h';"))
        << std::optional<QString>(
               QStringLiteral("-- Choose the privileges and database, then review before running.\n"
                              "GRANT SELECT, INSERT, UPDATE, DELETE\nON `shop`.*\nTO NULL@'h';"));
    // Without a host there is no complete account name, so neither statement is offered.
    QTest::addRow("row of one cell")
        << accounts << qint64(3) << "shop" << std::optional<QString>() << std::optional<QString>();
    QTest::addRow("no selection") << accounts << qint64(-1) << "shop" << std::optional<QString>()
                                  << std::optional<QString>();
    // The result has five rows, so 5 is the first index outside it.
    QTest::addRow("outside the result")
        << accounts << qint64(5) << "shop" << std::optional<QString>() << std::optional<QString>();
}

void SessionRulesTest::grants()
{
    QFETCH(QueryResult, accounts);
    QFETCH(qint64, row);
    QFETCH(QString, database);
    QFETCH(std::optional<QString>, show);
    QFETCH(std::optional<QString>, edit);
    // Both rules get the same account row, so they have to agree on which selections count as
    // valid.
    QCOMPARE(showGrantsStatement(accounts, row), show);
    QCOMPARE(editGrantsStatement(accounts, row, database), edit);
}

void SessionRulesTest::historyKeepsOnlyExactName()
{
    auto entry = [](const QString &connection, const QString &sql) {
        QueryLog log;
        log.connection = connection;
        log.sql = sql;
        return log;
    };
    // The entries differ from "Prod" only by case or by a trailing space, so a comparison that
    // folded case or trimmed would let too many through.
    const std::vector<QueryLog> history
        = {entry(QStringLiteral("Prod"), QStringLiteral("SELECT 3")),
            entry(QStringLiteral("prod"), QStringLiteral("SELECT 2")),
            entry(QStringLiteral("Prod "), QStringLiteral("SELECT 1b")),
            entry(QStringLiteral("Prod"), QStringLiteral("SELECT 1"))};
    const std::vector<QueryLog> shown = historyFor(history, QStringLiteral("Prod"));
    QCOMPARE(shown.size(), size_t(2));
    // The matches keep the order they had in the history: SELECT 3 still comes before SELECT 1.
    QCOMPARE(shown[0].sql, QStringLiteral("SELECT 3"));
    QCOMPARE(shown[1].sql, QStringLiteral("SELECT 1"));
    QVERIFY(historyFor(history, QStringLiteral("Staging")).empty());
}

void SessionRulesTest::historyTexts()
{
    // The noun stays plural even for one row, and larger counts get no thousands separator.
    QCOMPARE(historyRowsText(1), QStringLiteral("1 rows"));
    QCOMPARE(historyRowsText(12345), QStringLiteral("12345 rows"));
    QCOMPARE(historyElapsedText(0.042), QStringLiteral("0.042s"));
    // Three decimals are shown even for whole seconds, so times line up in the same format.
    QCOMPARE(historyElapsedText(2), QStringLiteral("2.000s"));
}

void SessionRulesTest::historyPreview_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("preview");
    // One character over the limit, the shortest line that has to be cut. The ellipsis is added
    // after the cut and does not count towards the limit.
    const QString longLine = QString(historyPreviewCharacters + 1, u'x');
    const QString cutLine = longLine.left(historyPreviewCharacters) + u'\u2026';
    QTest::addRow("short statement stays") << QStringLiteral("SELECT 1") << "SELECT 1";
    // Four lines is the most a preview shows. A fifth is replaced by an ellipsis placed directly
    // after the fourth, without its line feed.
    QTest::addRow("four lines stay") << QStringLiteral("SELECT 1;\nSELECT 2;\nSELECT 3;\nSELECT 4;")
                                     << "SELECT 1;\nSELECT 2;\nSELECT 3;\nSELECT 4;";
    QTest::addRow("fifth line is cut")
        << QStringLiteral("SELECT 1;\nSELECT 2;\nSELECT 3;\nSELECT 4;\nSELECT 5;")
        << "SELECT 1;\nSELECT 2;\nSELECT 3;\nSELECT 4;\u2026";
    // A line feed at the end already starts a fifth line, although it is empty, so it is cut like
    // any other.
    QTest::addRow("line feed after the fourth line")
        << QStringLiteral("1\n2\n3\n4\n") << "1\n2\n3\n4\u2026";
    // Text of exactly the limit stays whole and gets no ellipsis.
    QTest::addRow("longest line that stays")
        << longLine.left(historyPreviewCharacters) << longLine.left(historyPreviewCharacters);
    QTest::addRow("one long line is cut by characters") << longLine << cutLine;
    // The character limit is reached within the first line, so the script has the same preview as
    // that line alone.
    QTest::addRow("long first line of a script")
        << longLine + QStringLiteral("\nSELECT 2;") << cutLine;
    // The limit applies to the whole preview and not to each line. "SELECT" and its line feed use
    // 7 characters, which leaves the limit minus 7 for the second line.
    QTest::addRow("long second line")
        << QStringLiteral("SELECT\n") + longLine
        << QStringLiteral("SELECT\n") + longLine.left(historyPreviewCharacters - 7) + u'\u2026';
    // This character takes two UTF-16 units in a QString. After limit - 1 letters, a cut at the
    // limit would fall between its halves, so the preview drops the whole character and ends one
    // unit short.
    const QString emoji = QStringLiteral("\U0001F600");
    const QString beforePair = QString(historyPreviewCharacters - 1, u'y');
    QTest::addRow("a character outside the BMP is not split")
        << beforePair + emoji + emoji << beforePair + u'\u2026';
}

void SessionRulesTest::historyPreview()
{
    QFETCH(QString, sql);
    QFETCH(QString, preview);
    QCOMPARE(SessionRules::historyPreview(sql), preview);
}

// The rules need no widgets, so the variant without a GUI application is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(SessionRulesTest)
#include "tst_session_rules.moc"
