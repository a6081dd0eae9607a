/*
 * Checks the rules behind window sizing, the sidebar's profile search, the navigator's filter and
 * the text of a generated SELECT. Most rules are static functions, called with plain values and
 * compared with a fixed result. Data-driven tests come in pairs: the _data slot adds named rows,
 * and the slot of the same name fetches one row per run. The navigator model is tested on a real
 * session object instead, whose database list is changed underneath it. Tests build their own
 * objects, and the one that changes the global locale puts it back, so their order does not
 * matter.
 */
#include "screens/AppDelegate.h"
#include "screens/ConnectionsSidebar.h"
#include "screens/DatabaseNavigator.h"
#include "screens/NavigatorModel.h"
#include "session/ReviewStatements.h"
#include "session/ServerSession.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Velmorant;

// Qt Test runs the private slots as tests and pairs a slot with its table by name alone:
// matches_data() fills the rows for matches(). Rename both together, or QFETCH finds no data.
class RootRulesTest : public QObject {
    Q_OBJECT
private slots:
    void contentSize_data();
    void contentSize();
    void minimumSize_data();
    void minimumSize();
    void profileVisible_data();
    void profileVisible();
    void visibleProfilesKeepStoredOrder();
    void searchFoldsCaseLikeTheLocale();
    void rowMenuWithoutSessionOrIdle();
    void duplicateKeepsEverythingButIdAndName();
    void matches_data();
    void matches();
    void databaseListed_data();
    void databaseListed();
    void listedTables_data();
    void listedTables();
    void rowIdentifier();
    void navigatorRowsFollowTheDatabaseList_data();
    void navigatorRowsFollowTheDatabaseList();
    void selectStatement_data();
    void selectStatement();
};

void RootRulesTest::contentSize_data()
{
    QTest::addColumn<std::optional<QRectF>>("frame");
    QTest::addColumn<QSizeF>("size");
    // The expected size is 0.94 of the width and 0.9 of the height: 1440 x 0.94 = 1353.6 and 900 x
    // 0.9 = 810. The optional is spelled out because a row value must have exactly the type of its
    // column.
    QTest::addRow("no screen uses 1440 by 900") << std::optional<QRectF>() << QSizeF(1353.6, 810);
    // 2560 x 0.94 = 2406.4 and 1415 x 0.9 = 1273.5 are both over the limits, which leaves 1460 by
    // 940.
    QTest::addRow("a large screen hits both caps")
        << std::optional<QRectF>(QRectF(0, 0, 2560, 1415)) << QSizeF(1460, 940);
    // 1280 x 0.94 = 1203.2 and 775 x 0.9 = 697.5. The frame's top offset of 25 has no part in the
    // result.
    QTest::addRow("a small screen scales without rounding")
        << std::optional<QRectF>(QRectF(0, 25, 1280, 775)) << QSizeF(1203.2, 697.5);
}

void RootRulesTest::contentSize()
{
    QFETCH(std::optional<QRectF>, frame);
    QFETCH(QSizeF, size);
    const QSizeF computed = AppDelegate::contentSize(frame);
    // The factors have no exact binary form, so the sides are compared with a relative tolerance.
    // The message carries the computed side, which a bare QVERIFY would not show.
    QVERIFY2(qFuzzyCompare(computed.width(), size.width()),
        qPrintable(QString::number(computed.width())));
    QVERIFY2(qFuzzyCompare(computed.height(), size.height()),
        qPrintable(QString::number(computed.height())));
}

void RootRulesTest::minimumSize_data()
{
    QTest::addColumn<std::optional<QRectF>>("visible");
    QTest::addColumn<QSize>("frame");
    // The result is 1080 by 680 unless the visible area, less the window's own frame, is smaller.
    QTest::addColumn<QSize>("least");
    QTest::addRow("no screen") << std::optional<QRectF>() << QSize(0, 0) << QSize(1080, 680);
    QTest::addRow("a large screen keeps 1080 by 680")
        << std::optional<QRectF>(QRectF(0, 0, 2560, 1415)) << QSize(0, 30) << QSize(1080, 680);
    // 1600 / 1.5 = 1066.67 and 1000 / 1.5 = 666.67, both under the usual minimum, so the screen
    // decides. The result is in whole units, rounded to 1067 by 667.
    QTest::addRow("1600 by 1000 at 150 percent")
        << std::optional<QRectF>(QRectF(0, 0, 1066.67, 666.67)) << QSize(0, 0) << QSize(1067, 667);
    // The frame takes its share of the same screen: 1067 - 2 = 1065 and 667 - 31 = 636.
    QTest::addRow("the same with a title bar and borders")
        << std::optional<QRectF>(QRectF(0, 0, 1066.67, 666.67)) << QSize(2, 31) << QSize(1065, 636);
    // The two sides are limited independently: 640 replaces 680 while the width stays at 1080.
    QTest::addRow("only the height is short")
        << std::optional<QRectF>(QRectF(0, 0, 1920, 640)) << QSize(0, 0) << QSize(1080, 640);
}

void RootRulesTest::minimumSize()
{
    QFETCH(std::optional<QRectF>, visible);
    QFETCH(QSize, frame);
    QFETCH(QSize, least);
    QCOMPARE(AppDelegate::minimumSize(visible, frame), least);
}

void RootRulesTest::profileVisible_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("visible");
    // The profile: name "Prod Primary", host "localhost", user "admin", database "shop".
    QTest::addRow("empty search shows all") << "" << true;
    QTest::addRow("host matches in other letter case") << "LOCAL" << true;
    QTest::addRow("name matches in part") << "prod" << true;
    QTest::addRow("user is not searched") << "admin" << false;
    QTest::addRow("database is not searched") << "shop" << false;
    QTest::addRow("port is not searched") << "3306" << false;
    QTest::addRow("single space matches a name with a space") << " " << true;
    // Trimming would turn this into a match on the host, so the leading space must count as part
    // of the search.
    QTest::addRow("search is not trimmed") << " localhost" << false;
}

void RootRulesTest::profileVisible()
{
    QFETCH(QString, search);
    QFETCH(bool, visible);
    ConnectionProfile profile;
    profile.name = QStringLiteral("Prod Primary");
    profile.host = QStringLiteral("localhost");
    profile.user = QStringLiteral("admin");
    profile.database = QStringLiteral("shop");
    QCOMPARE(SidebarRules::profileVisible(profile, search), visible);
}

void RootRulesTest::visibleProfilesKeepStoredOrder()
{
    std::vector<ConnectionProfile> profiles(4);
    profiles[0].name = QStringLiteral("Zeta");
    profiles[0].host = QStringLiteral("db.example");
    profiles[1].name = QStringLiteral("Alpha");
    profiles[1].host = QStringLiteral("localhost");
    profiles[2].name = QStringLiteral("Staging");
    profiles[2].host = QStringLiteral("10.0.0.9");
    profiles[3].name = QStringLiteral("Local copy");
    profiles[3].host = QStringLiteral("example.org");
    // Matches come from either field: the second profile by its host, the fourth by its name. They
    // keep their relative order from the stored list.
    const auto visible = SidebarRules::visibleProfiles(profiles, QStringLiteral("loc"));
    QCOMPARE(visible.size(), size_t(2));
    QCOMPARE(visible[0].name, QStringLiteral("Alpha"));
    QCOMPARE(visible[1].name, QStringLiteral("Local copy"));
    QCOMPARE(SidebarRules::visibleProfiles(profiles, QString()).size(), size_t(4));
    // A single space: only "Local copy" has one in its name or host.
    const auto spaced = SidebarRules::visibleProfiles(profiles, QStringLiteral(" "));
    QCOMPARE(spaced.size(), size_t(1));
    QCOMPARE(spaced[0].name, QStringLiteral("Local copy"));
}

void RootRulesTest::searchFoldsCaseLikeTheLocale()
{
    ConnectionProfile profile;
    profile.name = QStringLiteral("Straßenbahn");
    profile.host = QStringLiteral("tram.example");
    // One letter has to match two here: the sharp s equals SS, which a comparison of single
    // characters cannot find. The second check differs in the last letter alone, so it shows that
    // the folding does not match too much.
    QVERIFY(SidebarRules::profileVisible(profile, QStringLiteral("STRASSE")));
    QVERIFY(!SidebarRules::profileVisible(profile, QStringLiteral("STRASSA")));
}

void RootRulesTest::matches_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("matched");
    QTest::addRow("other letter case") << "en_US"
                                       << "Customers"
                                       << "tOMER" << true;
    QTest::addRow("sharp s matches SS") << "de_DE"
                                        << "Straße"
                                        << "STRASSE" << true;
    QTest::addRow("SS matches sharp s") << "de_DE"
                                        << "STRASSE"
                                        << "straße" << true;
    QTest::addRow("Turkish dotted capital I") << "tr_TR"
                                              << "İzmir"
                                              << "izmir" << true;
    QTest::addRow("not trimmed") << "en_US"
                                 << "shop"
                                 << " shop" << false;
    QTest::addRow("no match") << "en_US"
                              << "orders"
                              << "invoices" << false;
}

void RootRulesTest::matches()
{
    QFETCH(QString, locale);
    QFETCH(QString, name);
    QFETCH(QString, search);
    QFETCH(bool, matched);
    // matches() takes no locale, so the test sets the application-wide default and has to keep the
    // old one.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const bool result = NavigatorRules::matches(name, search);
    // Restored before the comparison, because a failing QCOMPARE returns from the function at once
    // and would leave the row's locale set for later tests.
    QLocale::setDefault(before);
    QCOMPARE(result, matched);
}

void RootRulesTest::rowMenuWithoutSessionOrIdle()
{
    const SidebarRules::RowMenu none = SidebarRules::rowMenu(nullptr);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(none, (SidebarRules::RowMenu {.connect = true, .disconnect = false, .edit = true}));
    // A session that was created but never told to connect must give the same menu as no session
    // at all.
    const auto session = ServerSession::create(ConnectionProfile());
    QCOMPARE(SidebarRules::rowMenu(session.get()),
        (SidebarRules::RowMenu {.connect = true, .disconnect = false, .edit = true}));
}

void RootRulesTest::duplicateKeepsEverythingButIdAndName()
{
    ConnectionProfile original;
    original.name = QStringLiteral("Prod");
    original.host = QStringLiteral("db.internal");
    original.port = 3307;
    original.user = QStringLiteral("app");
    original.database = QStringLiteral("shop");
    original.tls = TLSMode::Verify;
    original.caPath = QStringLiteral("/etc/ca.pem");
    original.color = QStringLiteral("orange");
    original.readOnly = true;
    const ConnectionProfile copy = SidebarRules::duplicate(original);
    // Both checks are needed: a null id could differ from the original's and still be no usable
    // id.
    QVERIFY(copy.id != original.id);
    QVERIFY(!copy.id.isNull());
    QCOMPARE(copy.name, QStringLiteral("Prod copy"));
    // Putting back the two fields that may differ lets one comparison cover the rest. A field
    // added to the profile is covered here only if its equality operator compares it and the
    // original above sets it to something other than the default.
    ConnectionProfile same = copy;
    same.id = original.id;
    same.name = original.name;
    QCOMPARE(same, original);
}

static TableMap sampleTables()
{
    TableMap tables;
    tables.insert(QStringLiteral("shop"),
        {TableInfo {QStringLiteral("Customers")}, TableInfo {QStringLiteral("orders")},
            TableInfo {QStringLiteral("order_totals"), QStringLiteral("VIEW")}});
    // Present but without tables, which is a different case from a database that has no entry in
    // the map, such as "never_loaded".
    tables.insert(QStringLiteral("empty"), {});
    return tables;
}

void RootRulesTest::databaseListed_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("listed");
    QTest::addRow("empty filter lists all") << "never_loaded"
                                            << "" << true;
    QTest::addRow("own name in other case") << "Analytics"
                                            << "LYTIC" << true;
    QTest::addRow("a loaded table in other case") << "shop"
                                                  << "CUSTOM" << true;
    // "custom" would match Customers, but that table belongs to "shop"; a database without a
    // loaded list can be found by its own name only.
    QTest::addRow("unloaded database is not found by a table") << "never_loaded"
                                                               << "custom" << false;
    QTest::addRow("no match") << "shop"
                              << "invoices" << false;
    QTest::addRow("empty loaded list matches by name only") << "empty"
                                                            << "order" << false;
    QTest::addRow("filter is not trimmed") << "shop"
                                           << " shop" << false;
}

// The rules on the sample catalogue, every name folded as the navigator folds it: the listed
// tables' names, or nothing when the database is not listed.
static std::optional<QStringList> listed(const QString &database, const QString &search)
{
    const TableMap tables = sampleTables();
    const auto loaded = tables.constFind(database);
    std::vector<QString> folded;
    if (loaded != tables.constEnd()) {
        for (const TableInfo &table : *loaded)
            folded.push_back(NavigatorRules::folded(table.name));
    }
    // A null pointer says the tables were never loaded, while an empty vector says there are none.
    // The folded names stay in the order of the loaded list, so the returned positions fit both.
    const auto positions = NavigatorRules::listing(NavigatorRules::folded(database),
        loaded == tables.constEnd() ? nullptr : &folded, NavigatorRules::folded(search));
    if (!positions)
        return std::nullopt;
    QStringList names;
    // For a database that was never loaded the positions must be empty, since loaded is then the
    // end iterator and must not be dereferenced.
    for (size_t at : *positions)
        names.append((*loaded)[at].name);
    return names;
}

void RootRulesTest::databaseListed()
{
    QFETCH(QString, database);
    QFETCH(QString, search);
    QFETCH(bool, listed);
    // The fetched variable hides the helper of the same name, hence the leading colons. An empty
    // list of tables still counts as listed; only nullopt does not.
    QCOMPARE(::listed(database, search).has_value(), listed);
}

void RootRulesTest::listedTables_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("names");
    QTest::addRow("empty filter: every table in list order")
        << "" << QStringList {"Customers", "orders", "order_totals"};
    // "sho" occurs in none of the table names, so all three are shown because of the database. In
    // the next row "order" is not in "shop", and just positions 1 and 2 remain.
    QTest::addRow("database name matches: every table")
        << "SHO" << QStringList {"Customers", "orders", "order_totals"};
    QTest::addRow("table names match: only those")
        << "ORDER" << QStringList {"orders", "order_totals"};
}

void RootRulesTest::listedTables()
{
    QFETCH(QString, search);
    QFETCH(QStringList, names);
    QCOMPARE(::listed(QStringLiteral("shop"), search), std::optional<QStringList>(names));
}

void RootRulesTest::rowIdentifier()
{
    const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
    // The id is written in capitals without braces, while the name keeps its own letter case and
    // dashes.
    QCOMPARE(NavigatorRules::rowIdentifier(id, QStringLiteral("shop-2")),
        QStringLiteral("database-0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D-shop-2"));
}

void RootRulesTest::navigatorRowsFollowTheDatabaseList_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("listed");
    // True where the model may reset. In the other rows it has to insert and remove single rows,
    // because a reset makes an attached view lose its selection and expanded rows.
    QTest::addColumn<bool>("afresh");
    QTest::addRow("one dropped in the middle")
        << QStringList {"a", "b", "c"} << QStringList {"a", "c"} << "" << QStringList {"a", "c"}
        << false;
    QTest::addRow("new ones before, between and after")
        << QStringList {"b", "d"} << QStringList {"a", "b", "c", "d", "e"} << ""
        << QStringList {"a", "b", "c", "d", "e"} << false;
    // Rows a and d have to survive while the two between them are exchanged.
    QTest::addRow("a run replaced")
        << QStringList {"a", "b", "c", "d"} << QStringList {"a", "x", "y", "d"} << ""
        << QStringList {"a", "x", "y", "d"} << false;
    QTest::addRow("filtered by name, as typed in other case")
        << QStringList {"shop"} << QStringList {"Shop2", "stock", "workshop"} << "SHOP"
        << QStringList {"Shop2", "workshop"} << false;
    // No name is new or gone here, so inserting and removing by name could not produce the new
    // order.
    QTest::addRow("another order is shown afresh")
        << QStringList {"a", "b", "c"} << QStringList {"c", "a", "b"} << ""
        << QStringList {"c", "a", "b"} << true;
    QTest::addRow("a name listed twice is shown afresh")
        << QStringList {"a", "b"} << QStringList {"a", "b", "a"} << ""
        << QStringList {"a", "b", "a"} << true;
    QTest::addRow("all gone") << QStringList {"a", "b"} << QStringList() << "" << QStringList()
                              << false;
}

void RootRulesTest::navigatorRowsFollowTheDatabaseList()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, search);
    QFETCH(QStringList, listed);
    QFETCH(bool, afresh);
    const auto session = ServerSession::create(ConnectionProfile());
    session->setDatabases(before);
    // The model gets a plain pointer, so the session is declared first and destroyed last.
    NavigatorModel model(session.get());
    // Watches the model's signals and structure during the changes below and reports a broken rule
    // as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setSearch(search);
    // Created after the filter is set, so that a reset caused by setSearch() is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The rows are read straight after this call without running the event loop, so the model has
    // to follow the session synchronously.
    session->setDatabases(after);
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        shown.append(index.data().toString());
        QCOMPARE(index.data(NavigatorModel::IdentifierRole).toString(),
            NavigatorRules::rowIdentifier(session->id(), shown.back()));
        // Never loaded: nothing below it.
        QCOMPARE(model.rowCount(index), 0);
    }
    QCOMPARE(shown, listed);
    QCOMPARE(resets.size(), afresh ? 1 : 0);
}

void RootRulesTest::selectStatement_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("statement");
    QTest::addRow("plain names") << "shop"
                                 << "orders"
                                 << "SELECT * FROM `shop`.`orders`\nLIMIT 500;";
    // A backtick inside a quoted name would end it early, so it is written twice: we`ird becomes
    // `we``ird`.
    QTest::addRow("backticks are doubled") << "we`ird"
                                           << "ta`ble"
                                           << "SELECT * FROM `we``ird`.`ta``ble`\nLIMIT 500;";
}

void RootRulesTest::selectStatement()
{
    QFETCH(QString, database);
    QFETCH(QString, table);
    QFETCH(QString, statement);
    QCOMPARE(ReviewStatements::selectStatement(database, table), statement);
}

// Supplies main() with the application object. The moc output is included below it because the
// class is declared in a source file, and it needs the full class definition before it.
QTEST_MAIN(RootRulesTest)
#include "tst_root_rules.moc"
