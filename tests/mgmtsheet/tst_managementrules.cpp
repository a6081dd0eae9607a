// The kinds of the management sheet, its opening drafts and the texts of its confirmations.
#include "core/AppError.h"
#include "core/QueryResult.h"
#include "sheets/ColumnDraft.h"
#include "sheets/ManagementRules.h"
#include "sheets/ManagementSheet.h"
#include "sheets/ManagementState.h"

#include <QTest>

using namespace Velmorant;

// Qt Test cases that pin the exact strings, flags and defaults the management sheet code returns,
// so a changed wording or mapping shows up as a failing row. Table-driven tests come in pairs: a
// slot ending in _data fills named columns, and the slot of the same name runs once per row,
// fetching the values by name and type. The remaining tests build their input in place. No state
// is shared between slots; each builds its own values. The two enums are registered as meta types
// here because the tables store them in columns.
Q_DECLARE_METATYPE(Velmorant::ManagementSheet)
Q_DECLARE_METATYPE(Velmorant::ManagementRules::Refresh)

class ManagementRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these private slots by name and calls kinds_data() before kinds(), and so on
    // for the other pairs. Renaming one half of a pair breaks the link, and the test then has no
    // rows to fetch from.
    void kinds_data();
    void kinds();
    void rawValuesMatchExactly_data();
    void rawValuesMatchExactly();
    void draftDefaults();
    void initialDrafts();
    void openingColumns();
    void editedColumnDraft();
    void draftFromServerLine_data();
    void draftFromServerLine();
    void targetPath_data();
    void targetPath();
    void applyTitles_data();
    void applyTitles();
    void applyDetail();
    void accountCheck_data();
    void accountCheck();
    void accountDetail();
    void refreshes_data();
    void refreshes();
};

// One row per kind. The order of the streamed values must follow the order of the columns, and
// each column's type must match the QFETCH in kinds().
void ManagementRulesTest::kinds_data()
{
    QTest::addColumn<ManagementSheet>("kind");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("note");
    // Shared by most rows, so the rows that spell out their own text are the exceptions:
    // createUser has its own note and importCSV its own button.
    const QString review = QStringLiteral("Review & apply");
    const QString changes = QStringLiteral("Changes are applied to the selected server.");
    QTest::addRow("createDatabase") << ManagementSheet::CreateDatabase << "createDatabase"
                                    << "Create database" << true << review << changes;
    QTest::addRow("createTable") << ManagementSheet::CreateTable << "createTable"
                                 << "Create table" << true << review << changes;
    QTest::addRow("addColumn") << ManagementSheet::AddColumn << "addColumn"
                               << "Add column" << true << review << changes;
    QTest::addRow("modifyColumn") << ManagementSheet::ModifyColumn << "modifyColumn"
                                  << "Edit column" << true << review << changes;
    QTest::addRow("addIndex") << ManagementSheet::AddIndex << "addIndex"
                              << "Create index" << true << review << changes;
    QTest::addRow("insertRow") << ManagementSheet::InsertRow << "insertRow"
                               << "Insert row" << true << review << changes;
    // Creating a user shows no preview although its button still reads "Review & apply", so the
    // button text can't be used to tell whether a preview appears.
    QTest::addRow("createUser") << ManagementSheet::CreateUser << "createUser"
                                << "Create MySQL user" << false << review
                                << "Requires CREATE USER permission.";
    QTest::addRow("importCSV") << ManagementSheet::ImportCSV << "importCSV"
                               << "Import CSV" << false << "Import rows" << changes;
}

void ManagementRulesTest::kinds()
{
    QFETCH(ManagementSheet, kind);
    QFETCH(QString, raw);
    QFETCH(QString, title);
    QFETCH(bool, preview);
    QFETCH(QString, button);
    QFETCH(QString, note);
    // The raw name is checked in both directions: the kind gives the name, and the name gives back
    // the same kind. The id equals the raw name, so changing one without the other fails here.
    QCOMPARE(ManagementSheets::rawValue(kind), raw);
    QCOMPARE(ManagementSheets::id(kind), raw);
    QCOMPARE(ManagementSheets::fromRawValue(raw), std::optional<ManagementSheet>(kind));
    QCOMPARE(ManagementSheets::title(kind), title);
    QCOMPARE(ManagementSheets::showsPreview(kind), preview);
    QCOMPARE(ManagementSheets::primaryButtonTitle(kind), button);
    QCOMPARE(ManagementSheets::footerNote(kind), note);
    // The enum's integer value doubles as its index in allCases. The array must therefore list the
    // kinds in the order of their values; a kind inserted in the middle of only one of the two
    // shifts the later ones and fails their rows.
    QCOMPARE(ManagementSheets::allCases[size_t(int(kind))], kind);
}

// Near misses that must not be recognised: matching ignores neither case nor blanks, and the
// displayed title "Create database" is no substitute for the raw name "createDatabase".
void ManagementRulesTest::rawValuesMatchExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("other case") << "CreateDatabase";
    QTest::addRow("all lower case") << "createdatabase";
    QTest::addRow("trailing blank") << "createDatabase ";
    QTest::addRow("title instead of name") << "Create database";
    QTest::addRow("empty") << "";
    QTest::addRow("unknown") << "dropDatabase";
}

void ManagementRulesTest::rawValuesMatchExactly()
{
    QFETCH(QString, text);
    QCOMPARE(ManagementSheets::fromRawValue(text), std::nullopt);
}

void ManagementRulesTest::draftDefaults()
{
    // Two drafts are built because one alone can't show that ids are generated per draft and not
    // taken from a constant.
    const ColumnDraft a;
    const ColumnDraft b;
    QVERIFY(!a.id.isNull());
    QVERIFY(a.id != b.id);
    QCOMPARE(a.name, QString());
    QCOMPARE(a.type, QStringLiteral("VARCHAR(255)"));
    QVERIFY(a.nullable);
    QVERIFY(!a.primary);
    QVERIFY(!a.autoIncrement);
    // No default is an absent optional, which differs from a default of empty text.
    QCOMPARE(a.defaultValue, std::nullopt);
}

void ManagementRulesTest::initialDrafts()
{
    const std::vector<ColumnDraft> drafts = ColumnDrafts::initial();
    // QCOMPARE leaves the slot when it fails, so the size check has to come before the indexing
    // below.
    QCOMPARE(drafts.size(), size_t(2));
    QCOMPARE(drafts[0].name, QStringLiteral("id"));
    QCOMPARE(drafts[0].type, QStringLiteral("BIGINT"));
    QVERIFY(!drafts[0].nullable);
    QVERIFY(drafts[0].primary);
    QVERIFY(drafts[0].autoIncrement);
    QCOMPARE(drafts[0].defaultValue, std::nullopt);
    QCOMPARE(drafts[1].name, QStringLiteral("name"));
    QCOMPARE(drafts[1].type, QStringLiteral("VARCHAR(255)"));
    QVERIFY(drafts[1].nullable);
    QVERIFY(!drafts[1].primary);
    QVERIFY(!drafts[1].autoIncrement);
    QVERIFY(drafts[0].id != drafts[1].id);
    // A second call must build new drafts with new ids; handing out a cached list would fail here.
    QVERIFY(ColumnDrafts::initial()[0].id != drafts[0].id);

    const ManagementState state;
    QCOMPARE(state.name, QString());
    QCOMPARE(state.charset, QStringLiteral("utf8mb4"));
    // In a MySQL account name the host % matches any client host.
    QCOMPARE(state.host, QStringLiteral("%"));
    QCOMPARE(state.password, QString());
    QVERIFY(state.csvNull);
    QVERIFY(!state.unique);
    QCOMPARE(state.columns.size(), size_t(2));
    // No mode has been set for "any", so this checks the fallback for a name the state doesn't
    // know.
    QCOMPARE(state.valueMode(QStringLiteral("any")), QStringLiteral("Default"));
}

// Every kind is opened twice, with and without a selected column, because only some kinds let the
// selection or the kind itself change the opening drafts.
void ManagementRulesTest::openingColumns()
{
    ColumnInfo column;
    column.name = QStringLiteral("c");
    column.type = QStringLiteral("int");
    for (ManagementSheet kind : ManagementSheets::allCases) {
        const ManagementState withColumn = ManagementState::opening(kind, column);
        const ManagementState without = ManagementState::opening(kind, std::nullopt);
        const QString name = ManagementSheets::rawValue(kind);
        if (kind == ManagementSheet::ModifyColumn) {
            QCOMPARE(withColumn.columns.size(), size_t(1));
            QCOMPARE(withColumn.columns[0].name, QStringLiteral("c"));
            // With no column to edit, the sheet falls back to the two initial drafts, so the list
            // isn't empty.
            QCOMPARE(without.columns.size(), size_t(2));
            QCOMPARE(without.columns[0].name, QStringLiteral("id"));
        } else if (kind == ManagementSheet::AddColumn) {
            QCOMPARE(withColumn.columns.size(), size_t(1));
            // Adding a column ignores the selected one: although "c" of type int is passed in, the
            // single draft is blank and has the default type.
            QCOMPARE(withColumn.columns[0].name, QString());
            QCOMPARE(withColumn.columns[0].type, QStringLiteral("VARCHAR(255)"));
            QVERIFY(withColumn.columns[0].nullable);
            QCOMPARE(without.columns.size(), size_t(1));
        } else {
            // This loop has no data rows to name a failure, so the kind's raw name is passed as
            // the message.
            QVERIFY2(withColumn.columns.size() == 2, qPrintable(name));
            QVERIFY2(withColumn.columns[0].name == u"id" && withColumn.columns[1].name == u"name",
                qPrintable(name));
        }
    }
}

// The name keeps its case while the type is upper-cased: "Counter" stays, "bigint(20) unsigned"
// becomes "BIGINT(20) UNSIGNED". No definition line is set here, so the draft is built from the
// listed fields alone.
void ManagementRulesTest::editedColumnDraft()
{
    ColumnInfo column;
    column.name = QStringLiteral("Counter");
    column.type = QStringLiteral("bigint(20) unsigned");
    column.nullable = false;
    column.primary = true;
    column.extra = QStringLiteral("auto_increment");
    const ColumnDraft draft = ColumnDraft::fromColumn(column);
    QCOMPARE(draft.name, QStringLiteral("Counter"));
    QCOMPARE(draft.type, QStringLiteral("BIGINT(20) UNSIGNED"));
    QVERIFY(!draft.nullable);
    QVERIFY(draft.primary);
    QVERIFY(draft.autoIncrement);
    QCOMPARE(draft.defaultValue, std::nullopt);
    QVERIFY(!draft.id.isNull());

    // Extra text other than auto_increment must not switch the flag on. The same column object is
    // reused, so fields not reassigned here, such as primary, keep their earlier values.
    column.extra = QStringLiteral("on update current_timestamp()");
    column.defaultValue = QStringLiteral("it's");
    column.nullable = true;
    const ColumnDraft other = ColumnDraft::fromColumn(column);
    QVERIFY(!other.autoIncrement);
    QVERIFY(other.nullable);
    // Without a definition line the listed default is taken as it stands, including the
    // apostrophe.
    QCOMPARE(other.defaultValue, std::optional<QString>(u"it's"_qs));
}

// Each row pairs the listed type and default with the column's definition line. Where the two
// differ, the expected draft follows the line.
void ManagementRulesTest::draftFromServerLine_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<std::optional<QString>>("listedDefault");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("draftType");
    QTest::addColumn<std::optional<QString>>("draftDefault");

    using Text = std::optional<QString>;
    QTest::addRow("TEXT literal loses the quotes the list shows")
        << "text" << Text(u"'plain'"_qs) << "`c` text DEFAULT 'plain'"
        << "TEXT" << Text(u"plain"_qs);
    QTest::addRow("BLOB literal with an escaped apostrophe")
        << "blob" << Text(u"'x\\'y'"_qs) << "`c` blob DEFAULT 'x\\'y'"
        << "BLOB" << Text(u"x'y"_qs);
    // An empty literal must stay a present, empty default and not collapse into no default.
    QTest::addRow("empty text stays a default")
        << "varchar(20)" << Text(u""_qs) << "`c` varchar(20) NOT NULL DEFAULT ''"
        << "VARCHAR(20)" << Text(u""_qs);
    QTest::addRow("DEFAULT NULL is no default")
        << "varchar(20)" << Text() << "`c` varchar(20) DEFAULT NULL"
        << "VARCHAR(20)" << Text();
    // The listed default is absent just as in the row above; only the quotes in the line tell the
    // text NULL from the keyword NULL.
    QTest::addRow("the text NULL stays a text")
        << "varchar(20)" << Text() << "`c` varchar(20) DEFAULT 'NULL'"
        << "VARCHAR(20)" << Text(u"NULL"_qs);
    // An expression has no quotes to remove, and the ON UPDATE clause after it must not end up in
    // the default.
    QTest::addRow("current timestamp")
        << "timestamp" << Text(u"current_timestamp()"_qs)
        << "`c` timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp()"
        << "TIMESTAMP" << Text(u"current_timestamp()"_qs);
    // MariaDB stores JSON as longtext with a json_valid check, so the listed type alone can't show
    // it. The check in the line turns the draft's type back into JSON, and the default loses its
    // quotes as usual.
    QTest::addRow("MariaDB JSON is JSON again")
        << "longtext" << Text(u"'{}'"_qs)
        << "`c` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT '{}' CHECK "
           "(json_valid(`c`))"
        << "JSON" << Text(u"{}"_qs);
}

void ManagementRulesTest::draftFromServerLine()
{
    QFETCH(QString, type);
    QFETCH(std::optional<QString>, listedDefault);
    QFETCH(QString, line);
    QFETCH(QString, draftType);
    QFETCH(std::optional<QString>, draftDefault);
    ColumnInfo column;
    column.name = QStringLiteral("c");
    column.type = type;
    column.defaultValue = listedDefault;
    column.definition = line;
    const ColumnDraft draft = ColumnDraft::fromColumn(column);
    QCOMPARE(draft.type, draftType);
    QCOMPARE(draft.defaultValue, draftDefault);
}

// An empty table drops its separator too, while an empty database keeps its place: "shop" with no
// table gives "Staging / shop", and nothing selected gives "Staging / " with a trailing blank.
void ManagementRulesTest::targetPath_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("path");
    QTest::addRow("database and table") << "shop"
                                        << "orders"
                                        << "Staging / shop / orders";
    QTest::addRow("no table") << "shop"
                              << ""
                              << "Staging / shop";
    QTest::addRow("nothing selected") << ""
                                      << ""
                                      << "Staging / ";
    QTest::addRow("table without database") << ""
                                            << "t"
                                            << "Staging /  / t";
}

void ManagementRulesTest::targetPath()
{
    QFETCH(QString, database);
    QFETCH(QString, table);
    QFETCH(QString, path);
    QCOMPARE(ManagementRules::targetPath(QStringLiteral("Staging"), database, table), path);
}

// The expected text is the sheet's title in lower case between "Apply" and a question mark. That
// is why modifyColumn reads "edit column": its title is "Edit column", not its raw name.
void ManagementRulesTest::applyTitles_data()
{
    QTest::addColumn<ManagementSheet>("kind");
    QTest::addColumn<QString>("title");
    QTest::addRow("createDatabase") << ManagementSheet::CreateDatabase << "Apply create database?";
    QTest::addRow("createTable") << ManagementSheet::CreateTable << "Apply create table?";
    QTest::addRow("addColumn") << ManagementSheet::AddColumn << "Apply add column?";
    QTest::addRow("modifyColumn") << ManagementSheet::ModifyColumn << "Apply edit column?";
    QTest::addRow("addIndex") << ManagementSheet::AddIndex << "Apply create index?";
    QTest::addRow("insertRow") << ManagementSheet::InsertRow << "Apply insert row?";
}

void ManagementRulesTest::applyTitles()
{
    QFETCH(ManagementSheet, kind);
    QFETCH(QString, title);
    QCOMPARE(ManagementRules::applyTitle(kind), title);
}

void ManagementRulesTest::applyDetail()
{
    QCOMPARE(ManagementRules::applyDetail(QStringLiteral("Staging"), QStringLiteral("shop")),
        QStringLiteral("Target: Staging / shop. Schema changes can commit immediately."));
    // An empty database leaves its place blank, as in targetPath(), so the full stop follows a
    // space.
    QCOMPARE(ManagementRules::applyDetail(QStringLiteral("Staging"), QString()),
        QStringLiteral("Target: Staging / . Schema changes can commit immediately."));
}

void ManagementRulesTest::accountCheck_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("all filled") << "app"
                                << "%"
                                << "secret" << true;
    // Only empty text counts as missing; values are not trimmed, so a single blank passes.
    QTest::addRow("blanks count as filled") << " "
                                            << " "
                                            << " " << true;
    QTest::addRow("no user") << ""
                             << "%"
                             << "secret" << false;
    QTest::addRow("no host") << "app"
                             << ""
                             << "secret" << false;
    // The host starts out as %, so typing just a user name is not enough: the password is still
    // missing.
    QTest::addRow("no password, default host") << "app"
                                               << "%"
                                               << "" << false;
    QTest::addRow("nothing") << ""
                             << ""
                             << "" << false;
}

void ManagementRulesTest::accountCheck()
{
    QFETCH(QString, user);
    QFETCH(QString, host);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    // Stays empty when nothing is thrown, so one comparison covers both outcomes: accepted rows
    // expect empty text, refused rows the full message.
    QString message;
    try {
        ManagementRules::checkAccount(user, host, password);
    } catch (const AppError &error) {
        message = error.message();
    }
    QCOMPARE(message,
        accepted ? QString() : QStringLiteral("Enter a username, client host, and password."));
}

void ManagementRulesTest::accountDetail()
{
    QCOMPARE(ManagementRules::createUserTitle(), QStringLiteral("Create MySQL user?"));
    QCOMPARE(ManagementRules::createUserDetail(
                 QStringLiteral("app"), QStringLiteral("%"), QStringLiteral("Staging")),
        QStringLiteral("Create app@% on Staging, initially without privileges."));
    // The user is inserted untrimmed, so a blank name gives two spaces before the @. This agrees
    // with accountCheck(), where a blank user is accepted.
    QCOMPARE(ManagementRules::createUserDetail(
                 QStringLiteral(" "), QStringLiteral("10.0.0.1"), QStringLiteral("P")),
        QStringLiteral("Create  @10.0.0.1 on P, initially without privileges."));
}


// What is reloaded follows what the action changes: the column and index kinds share Table, while
// insertRow and importCSV share Rows.
void ManagementRulesTest::refreshes_data()
{
    using R = ManagementRules::Refresh;
    QTest::addColumn<ManagementSheet>("kind");
    QTest::addColumn<R>("refresh");
    QTest::addRow("createDatabase") << ManagementSheet::CreateDatabase << R::Databases;
    QTest::addRow("createTable") << ManagementSheet::CreateTable << R::Tables;
    QTest::addRow("addColumn") << ManagementSheet::AddColumn << R::Table;
    QTest::addRow("modifyColumn") << ManagementSheet::ModifyColumn << R::Table;
    QTest::addRow("addIndex") << ManagementSheet::AddIndex << R::Table;
    QTest::addRow("insertRow") << ManagementSheet::InsertRow << R::Rows;
    QTest::addRow("createUser") << ManagementSheet::CreateUser << R::Users;
    QTest::addRow("importCSV") << ManagementSheet::ImportCSV << R::Rows;
}

void ManagementRulesTest::refreshes()
{
    QFETCH(ManagementSheet, kind);
    QFETCH(ManagementRules::Refresh, refresh);
    QCOMPARE(ManagementRules::refreshAfter(kind), refresh);
}

// Runs the slots with a core application and no GUI, so no display is needed. The moc include has
// to follow because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ManagementRulesTest)
#include "tst_managementrules.moc"
