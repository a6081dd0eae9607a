/*
 * Exercises the query builder screen through simulated clicks, keys and wheel turns against a real
 * database server, and checks what reaches the session's builder, the preview and the tabs. One
 * admin connection, scratch database and session serve the whole run, while each test gets a fresh
 * builder, a single tab and a newly shown view. A typical test picks a source table, waits for the
 * session to settle while columns load, edits through the widgets, then compares the builder and
 * the preview with BuilderSpec::build(). Another group calls the rule and edit functions directly
 * on plain specs. Since the session outlives each test, table columns learnt earlier may still be
 * known later, so a test must not assume that a load takes place.
 */
#include "controls/SQLEditor.h"
#include "screens/DialogQuestions.h"
#include "screens/QueryBuilderSections.h"
#include "screens/QueryBuilderView.h"
#include "tests/controls/DrawnText.h"
#include "tests/controls/Screenshots.h"
#include "tests/controls/UserInput.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/session/SessionTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Velmorant;
using namespace Velmorant::SessionTest;

namespace {

// Fills in just the name and the primary flag; the other fields of ColumnInfo stay at their
// defaults, and a column is not primary unless asked.
ColumnInfo column(const QString &name, bool primary = false)
{
    ColumnInfo info;
    info.name = name;
    info.primary = primary;
    return info;
}

// Keeps order and duplicates, so comparing the result with a list checks both which columns are
// offered and in what sequence.
QStringList ids(const std::vector<BuilderColumn> &options)
{
    QStringList list;
    for (const BuilderColumn &option : options)
        list.append(option.id());
    return list;
}

// A click on the box's indicator: a click far right of a wide box's text hits nothing.
void clickBox(QCheckBox *box)
{
    // A null box stops here, before its height is read. The macro returns from this helper alone:
    // the failure is recorded and the calling test goes on with its next line.
    QVERIFY(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// The join names a table and nothing else, with no left or right column. preview_data uses it in
// that state as its incomplete join.
BuilderJoin joinTo(const QString &table)
{
    BuilderJoin join;
    join.table = table;
    return join;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, and some tests lean on that:
// the ones that compare the full list of tables come before the one that adds a table. A slot
// ending in _data feeds the test of the same name, and init and cleanup run around each of its
// rows.
class QueryBuilderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void options_data();
    void options();
    void fieldsKeepALongPaste();
    void preview_data();
    void preview();
    void columnEdits();
    void joinPickerOptions();
    void limitText_data();
    void limitText();

    void newBuilderShowsWhyNothingIsBuilt();
    void fixedTexts();
    void noDatabaseShowsOnlyTheHint();
    void choosingSourceTableResetsAndLoadsColumns();
    void choosingNoTableResetsAndLoadsNothing();
    void sameTableNameInAnotherDatabase();
    void tableChangeWritesOneFieldAtATime();
    void tableSetBySessionWhileShownResets();
    void tableSetWhileHiddenCausesNoReaction();
    void columnsSection();
    void joinsSection();
    void filtersSection();
    void groupSection();
    void sortSection();
    void dottedTableNameRuns();
    void openInEditorOpensATab();
    void openInEditorReportsBuildFailure();
    void previewCtrlReturnOpensAndRuns();
    void previewCtrlReturnWhileBusyOpensButRefusesTheRun();
    void previewTakesCtrlReturnFromTheWindowAction();
    void columnPickerKeepsUnknownValue();
    void wheelOverPickersScrollsTheForm();
    void wheelOverAPickerJustUsedScrollsTheForm();
    void fixedWidthPickersShowTheirEntriesWhole();
    void tabWalksTheFormInTheOrderShown();
    void screenshot();

private:
    // Returns a copy. Changing it does nothing until it goes back through setBuilder, and a copy
    // taken before a click does not show what the click did, so tests call this again after each
    // action.
    BuilderSpec builder() const { return m_session->builder(); }
    // Searches the whole tree below parent and gives the first widget of that type and name, or
    // null. Join and filter cards repeat the same names, so with more than one card the search has
    // to start from the card itself.
    template <typename T> T *child(const QWidget *parent, const char *name) const
    {
        return parent->findChild<T *>(QString::fromLatin1(name));
    }
    // Gives every match below parent. The column tests index the result by column position, with
    // orders.id at 0, orders.customer_id at 1 and orders.total at 2, so the rows must be found in
    // the order of the table's columns.
    template <typename T> QList<T *> children(const QWidget *parent, const char *name) const
    {
        return parent->findChildren<T *>(QString::fromLatin1(name));
    }
    // Picks the entry standing for value as the user would.
    static void choose(QComboBox *box, const QString &value);
    static void choose(QueryBuilderPicker *box, const QString &value);
    void chooseSource(const QString &table);

    // The members are declared in the order they build on each other: the scratch database is made
    // from the admin, and the view holds a raw pointer to the session. A new member that uses one
    // of these belongs after it.
    std::unique_ptr<Admin> m_admin;
    std::unique_ptr<ScratchDatabase> m_database;
    std::shared_ptr<ServerSession> m_session;
    std::unique_ptr<QueryBuilderView> m_view;
    // Exists from construction, because initTestCase fills in its dialogs member before handing it
    // to the session's services. The unconnected session in noDatabaseShowsOnlyTheHint shares it.
    std::shared_ptr<ConfirmRecorder> m_confirm = std::make_shared<ConfirmRecorder>();
};

// Finds the entry by the value it stands for, not by its shown text, and picks it by position. The
// cast is needed for entryValues(), so a combo box of another kind fails here. A value that is not
// offered gives index -1 and fails with the value as the message.
void QueryBuilderTest::choose(QComboBox *box, const QString &value)
{
    auto *picker = qobject_cast<QueryBuilderColumnPicker *>(box);
    QVERIFY(picker);
    const int index = int(picker->entryValues().indexOf(value));
    QVERIFY2(index >= 0, qPrintable(value));
    QVERIFY2(UserInput::pickEntry(picker, index), qPrintable(value));
}

// Same lookup for pickers with a fixed set of values, which may differ from the text on screen: in
// the sort direction "desc" stands for "Descending", and in the match picker "any" stands for
// "Match any".
void QueryBuilderTest::choose(QueryBuilderPicker *box, const QString &value)
{
    const int index = int(box->values().indexOf(value));
    QVERIFY2(index >= 0, qPrintable(value));
    QVERIFY2(UserInput::pickEntry(box, index), qPrintable(value));
}

// Picks a source table the way a user would, then waits until the session is idle, since a table
// whose columns are not known yet starts a load. An empty string picks the "Choose a table…"
// entry.
void QueryBuilderTest::chooseSource(const QString &table)
{
    choose(child<QueryBuilderPicker>(m_view.get(), "sourceTable"), table);
    QVERIFY(settle(*m_session));
}

// Builds the fixture once for all tests. The tables exist before the session chooses the database,
// so the table list it loads already holds both of them.
void QueryBuilderTest::initTestCase()
{
    // A question the test leaves unanswered is the real dialog.
    m_confirm->dialogs = std::make_shared<DialogQuestions>();
    m_admin = std::make_unique<Admin>();
    // Made from the admin connection, which therefore has to exist first and go last.
    m_database = std::make_unique<ScratchDatabase>(*m_admin, QStringLiteral("vt_builder"));
    m_admin->run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(40))")
                     .arg(m_database->table(QStringLiteral("customers"))));
    m_admin->run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, customer_id INT, total "
                                "DECIMAL(8,2))")
                     .arg(m_database->table(QStringLiteral("orders"))));
    m_admin->run(QStringLiteral("INSERT INTO %1 VALUES (1, 'Ada'), (2, 'Grace')")
                     .arg(m_database->table(QStringLiteral("customers"))));
    // The values are picked apart by the run tests: three orders against two customers tells the
    // tables apart by row count. Sorted by id the first order is 10, while sorted by total it is
    // 12, whose 1.25 is the lowest amount.
    m_admin->run(QStringLiteral("INSERT INTO %1 VALUES (10, 1, 5.00), (11, 1, 7.50), (12, 2, 1.25)")
                     .arg(m_database->table(QStringLiteral("orders"))));
    m_session = connectedSession(rootProfile(), services(m_confirm));
    // Choosing the database loads its table list in the background, so the check below is
    // meaningful only after settle().
    m_session->chooseDatabase(m_database->name());
    QVERIFY(settle(*m_session));
    QVERIFY(m_session->tables().contains(m_database->name()));
}

// Tears down in reverse order of construction: the view before the session it points to, the
// session before the database it has chosen, and the database before the admin it was made from.
void QueryBuilderTest::cleanupTestCase()
{
    m_view.reset();
    m_session.reset();
    m_database.reset();
    m_admin.reset();
}

// Puts the shared session back into a known state, then builds the view on top of it. The order
// matters: the builder is replaced while no view exists, so no screen is there to take it for a
// change of table.
void QueryBuilderTest::init()
{
    BuilderSpec fresh;
    fresh.database = m_database->name();
    m_session->setBuilder(fresh);
    QueryTab tab;
    // Exactly one tab at the start. The tests that open the statement in the editor count on it,
    // expecting 2 tabs after one click and 1 after a refused build.
    m_session->setTabs({tab});
    m_session->setActiveTab(tab.id);
    m_session->setMode(WorkspaceMode::Builder);
    m_view = std::make_unique<QueryBuilderView>(m_session.get());
    m_view->resize(1100, 900);
    // The view must be shown: isVisible() is false for everything in a hidden window, and the view
    // does not react to a change of table while hidden, as tableSetWhileHiddenCausesNoReaction
    // checks.
    m_view->show();
}

// Runs after a failed test as well. The view goes first so it no longer follows the session, then
// settle() lets a running request end before the next test starts. The error is cleared because
// openInEditorReportsBuildFailure, for one, ends with one set.
void QueryBuilderTest::cleanup()
{
    m_view.reset();
    QVERIFY(settle(*m_session));
    m_session->setError(std::nullopt);
}

// Each row names a source table, the joined tables and the column ids expected from them. The
// expected order is the source's columns first, then each join's in turn, with the columns in the
// order their table lists them.
void QueryBuilderTest::options_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("joined");
    QTest::addColumn<QStringList>("expected");
    // In database "shop", A holds id and name and B holds id and a_id, so source A joined with B
    // gives four entries.
    QTest::addRow("source then joined table")
        << "A" << QStringList {"B"} << QStringList {"A.id", "A.name", "B.id", "B.a_id"};
    QTest::addRow("join without a table adds nothing")
        << "A" << QStringList {""} << QStringList {"A.id", "A.name"};
    // C has columns only under database "other", so for a builder on "shop" it counts as not
    // loaded.
    QTest::addRow("table without loaded columns adds nothing")
        << "A" << QStringList {"C"} << QStringList {"A.id", "A.name"};
    // Joining A with itself gives 2 + 2 entries with repeated ids; the options are not reduced to
    // distinct ones.
    QTest::addRow("source joined again lists its columns twice")
        << "A" << QStringList {"A"} << QStringList {"A.id", "A.name", "A.id", "A.name"};
    QTest::addRow("no source, a joined table still counts")
        << "" << QStringList {"B"} << QStringList {"B.id", "B.a_id"};
}

// Checks the offered columns and the primary-key lookup against a hand-made column map, without
// asking the server.
void QueryBuilderTest::options()
{
    QFETCH(QString, source);
    QFETCH(QStringList, joined);
    QFETCH(QStringList, expected);
    ColumnMap columns;
    // The map is keyed by database and table together, which is what keeps the two tables named A
    // apart.
    columns.insert({u"shop"_qs, u"A"_qs}, {column(u"id"_qs, true), column(u"name"_qs)});
    columns.insert({u"shop"_qs, u"B"_qs}, {column(u"id"_qs, true), column(u"a_id"_qs)});
    // Tables of the same names in another database are not the builder's.
    columns.insert({u"other"_qs, u"A"_qs}, {column(u"code"_qs, true)});
    // Known in "other" but not in "shop". The last row of the data relies on this difference, and
    // so do the two isPrimary checks on C below.
    columns.insert({u"other"_qs, u"C"_qs}, {column(u"id"_qs, true)});
    BuilderSpec spec;
    spec.database = QStringLiteral("shop");
    spec.table = source;
    for (const QString &table : joined)
        spec.joins.push_back(joinTo(table));
    const std::vector<BuilderColumn> options = QueryBuilderRules::options(spec, columns);
    QCOMPARE(ids(options), expected);
    // Offered columns carry no aggregate; that is chosen per selected column and lives in the
    // spec.
    for (const BuilderColumn &option : options)
        QVERIFY(option.aggregate.isEmpty());
    // Passes the database explicitly, so the same table name can be asked about in either one. The
    // column's aggregate is left empty.
    const auto isPrimary = [&](const QString &database, const QString &table, const QString &name) {
        return QueryBuilderRules::isPrimary(database, BuilderColumn {table, name, {}}, columns);
    };
    QCOMPARE(isPrimary(u"shop"_qs, u"A"_qs, u"id"_qs), true);
    QCOMPARE(isPrimary(u"shop"_qs, u"A"_qs, u"name"_qs), false);
    // A table missing from the map answers false instead of failing.
    QCOMPARE(isPrimary(u"shop"_qs, u"C"_qs, u"id"_qs), false);
    QCOMPARE(isPrimary(u"other"_qs, u"C"_qs, u"id"_qs), true);
}

// Covers the ways a preview can turn out: no table at all, a statement that builds, a limit below
// the allowed range, and a join that has a table but no columns to join on.
void QueryBuilderTest::preview_data()
{
    QTest::addColumn<BuilderSpec>("spec");
    BuilderSpec none;
    QTest::addRow("no table") << none;
    BuilderSpec plain;
    plain.database = QStringLiteral("shop");
    plain.table = QStringLiteral("orders");
    QTest::addRow("plain table") << plain;
    BuilderSpec badLimit = plain;
    badLimit.limit = 0;
    QTest::addRow("limit out of range") << badLimit;
    BuilderSpec badJoin = plain;
    badJoin.joins.push_back(joinTo(u"customers"_qs));
    QTest::addRow("incomplete join") << badJoin;
}

// Derives the expected text from build() itself, so the preview may never disagree with what would
// be opened in the editor. Where build() throws, the message is shown as an SQL comment: limit 0
// gives "-- The row limit must be between 1 and 100,000."
void QueryBuilderTest::preview()
{
    QFETCH(BuilderSpec, spec);
    QString expected;
    try {
        expected = spec.build();
    } catch (const AppError &error) {
        expected = QStringLiteral("-- ") + error.message();
    }
    QCOMPARE(QueryBuilderRules::previewText(spec), expected);
    // The row without a table is also checked word for word, because the comparison above would
    // follow any change of the message.
    if (spec.table.isEmpty())
        QCOMPARE(QueryBuilderRules::previewText(spec), u"-- Choose a table to build a query."_qs);
}

// Walks one spec through the edit functions, each step starting from what the last one left, so
// the order of the blocks matters.
void QueryBuilderTest::columnEdits()
{
    BuilderSpec spec;
    const BuilderColumn id {u"orders"_qs, u"id"_qs, {}};
    const BuilderColumn total {u"orders"_qs, u"total"_qs, {}};
    // The spec now holds id alone. Checking and then unchecking total must bring back exactly this
    // list.
    QueryBuilderEdits::setColumnChecked(spec, id, true);
    const BuilderSpec withId = spec;
    QueryBuilderEdits::setColumnChecked(spec, total, true);
    QueryBuilderEdits::setColumnChecked(spec, total, false);
    QCOMPARE(spec.columns, withId.columns);

    QueryBuilderEdits::setAggregate(spec, total.id(), u"SUM"_qs);
    QCOMPARE(spec.columns, withId.columns); // no entry for total: nothing to set
    QueryBuilderEdits::setColumnChecked(spec, total, true);
    QueryBuilderEdits::setAggregate(spec, total.id(), u"SUM"_qs);
    QCOMPARE(QueryBuilderEdits::aggregateOf(spec, total.id()), u"SUM"_qs);
    QVERIFY(QueryBuilderEdits::hasAggregate(spec));
    // Replaces the selection instead of adding to it: the result is two plain entries, and the SUM
    // set on total is gone.
    QueryBuilderEdits::selectAll(spec, {id, total});
    QCOMPARE(spec.columns.size(), size_t(2));
    QVERIFY(!QueryBuilderEdits::hasAggregate(spec));

    // Every duplicate goes when a column is unchecked.
    spec.columns.push_back(id);
    // The list is id, total, id at this point; unchecking id removes the first and the last entry
    // and leaves total.
    QueryBuilderEdits::setColumnChecked(spec, id, false);
    QCOMPARE(spec.columns, std::vector<BuilderColumn> {total});

    // Grouping the same column twice adds it twice, since setGrouped(true) does not look for an
    // earlier entry. Ungrouping then removes both, so one call is enough to leave just
    // orders.total.
    QueryBuilderEdits::setGrouped(spec, id.id(), true);
    QueryBuilderEdits::setGrouped(spec, total.id(), true);
    QueryBuilderEdits::setGrouped(spec, id.id(), true);
    QCOMPARE(spec.groupBy, QStringList({"orders.id", "orders.total", "orders.id"}));
    QueryBuilderEdits::setGrouped(spec, id.id(), false);
    QCOMPARE(spec.groupBy, QStringList({"orders.total"}));
}

// Checks which columns the two sides of a join offer. The right side lists the joined table's own
// columns, the left side those of the other tables.
void QueryBuilderTest::joinPickerOptions()
{
    const std::vector<BuilderColumn> options {BuilderColumn {u"A"_qs, u"id"_qs, {}},
        BuilderColumn {u"A"_qs, u"name"_qs, {}}, BuilderColumn {u"B"_qs, u"id"_qs, {}},
        BuilderColumn {u"B"_qs, u"a_id"_qs, {}}};
    QCOMPARE(ids(QueryBuilderEdits::leftOptions(options, joinTo(u"B"_qs))),
        QStringList({"A.id", "A.name"}));
    QCOMPARE(ids(QueryBuilderEdits::rightOptions(options, joinTo(u"B"_qs))),
        QStringList({"B.id", "B.a_id"}));
    // While the join has no table yet, the left side offers all four columns and the right side
    // none.
    QCOMPARE(QueryBuilderEdits::leftOptions(options, joinTo(QString())).size(), options.size());
    QVERIFY(QueryBuilderEdits::rightOptions(options, joinTo(QString())).empty());
    // The source table is left out of the tables a join can name.
    QCOMPARE(QueryBuilderEdits::joinTables({"A", "B", "C"}, u"A"_qs), QStringList({"B", "C"}));
}

// The limit column is signed so that -1 can stand for text that holds no number.
void QueryBuilderTest::limitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("limit"); // -1: no number
    QTest::addRow("plain number") << "250" << qint64(250);
    // Reading and range checking are separate steps. parseLimit accepts 0 and 1000000, though
    // build() takes limits from 1 to 100,000, so the user sees the range message instead of having
    // the input ignored.
    QTest::addRow("zero is read, build refuses it later") << "0" << qint64(0);
    QTest::addRow("beyond the builder's range is read") << "1000000" << qint64(1000000);
    QTest::addRow("surrounding spaces") << " 42 " << qint64(42);
    // Digits followed by a letter count as no number at all; the leading 12 is not used.
    QTest::addRow("letters") << "12a" << qint64(-1);
    QTest::addRow("empty") << "" << qint64(-1);
}

// A negative expected value means that parseLimit has to return nothing; otherwise the parsed
// number must match exactly.
void QueryBuilderTest::limitText()
{
    QFETCH(QString, text);
    QFETCH(qint64, limit);
    const std::optional<int64_t> parsed = QueryBuilderEdits::parseLimit(text);
    if (limit < 0)
        QVERIFY(!parsed);
    else
        QCOMPARE(parsed, std::optional<int64_t>(limit));
}

// Checks the screen before a source table is chosen: the same hint is the view's sql(), the
// preview text and what the copy button puts on the clipboard.
void QueryBuilderTest::newBuilderShowsWhyNothingIsBuilt()
{
    QCOMPARE(m_view->sql(), u"-- Choose a table to build a query."_qs);
    QCOMPARE(m_view->preview()->text(), m_view->sql());
    QVERIFY(!child<QPushButton>(m_view.get(), "openInEditorButton")->isEnabled());
    QTest::mouseClick(child<QToolButton>(m_view.get(), "copyButton"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"-- Choose a table to build a query."_qs);
    // Adding a join needs a source table, whereas filters and the two column buttons are available
    // without one.
    QVERIFY(!child<QPushButton>(m_view.get(), "addJoin")->isEnabled());
    QVERIFY(child<QToolButton>(m_view.get(), "addFilter")->isEnabled());
    QVERIFY(child<QPushButton>(m_view.get(), "allColumns")->isEnabled());
    QVERIFY(child<QPushButton>(m_view.get(), "noColumns")->isEnabled());
    // The empty value comes first and stands for "Choose a table…". The list is compared whole, so
    // a table created by a test that runs earlier would break this.
    QCOMPARE(child<QueryBuilderPicker>(m_view.get(), "sourceTable")->values(),
        QStringList({"", "customers", "orders"}));
    QCOMPARE(child<QComboBox>(m_view.get(), "sourceTable")->itemText(0), u"Choose a table…"_qs);
    // Lets queued work finish before the picture is taken.
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(TestSupport::Screenshots().save(m_view.get(), u"query-builder-empty"_qs));
}

// Pins down the wording of the screen: first the texts there from the start, then those in rows
// and cards that the test has to create.
void QueryBuilderTest::fixedTexts()
{
    // Collects the text of every label below parent, visible or not, so it does not tell what the
    // user sees at the moment.
    const auto labels = [](const QWidget *parent) {
        QStringList texts;
        for (const QLabel *label : parent->findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    };
    const auto entries = [](const QComboBox *box) {
        QStringList texts;
        for (int index = 0; index < box->count(); ++index)
            texts.append(box->itemText(index));
        return texts;
    };
    const QStringList shown = labels(m_view.get());
    for (const QString &text : {u"Query builder"_qs,
             u"Shape a query visually. Keep full control of the SQL."_qs, u"Editable results"_qs,
             u"Maximum rows"_qs, u"No selection means all columns from the source table."_qs})
        QVERIFY2(shown.contains(text), qPrintable(text));
    // Looks for the sentence inside a longer text, as the label may hold more than these words.
    QVERIFY(std::any_of(shown.begin(), shown.end(), [](const QString &text) {
        return text.contains(u"Include every primary-key column for each table you want to edit. "
                             "Open in the SQL editor, run it, then double-click source values in "
                             "the result grid. Calculated columns stay read-only."_qs);
    }));
    // Comparing the captions as a list also fixes the order in which the sections stand on the
    // form.
    QStringList captions;
    for (const QLabel *label : m_view->findChildren<QLabel *>(u"sectionTitle"_qs))
        captions.append(label->text());
    QCOMPARE(captions,
        QStringList({"Source", "Columns", "Joins", "Filters", "Group by", "Sort & limit"}));
    QCOMPARE(
        child<QPushButton>(m_view.get(), "openInEditorButton")->text(), u"Open in SQL editor"_qs);
    QCOMPARE(child<QToolButton>(m_view.get(), "copyButton")->toolTip(), u"Copy generated SQL"_qs);
    QCOMPARE(child<QPushButton>(m_view.get(), "addJoin")->text(), u"Add join"_qs);
    QCOMPARE(entries(child<QComboBox>(m_view.get(), "matchPicker")),
        QStringList({"Match all", "Match any"}));
    QCOMPARE(entries(child<QComboBox>(m_view.get(), "direction")),
        QStringList({"Ascending", "Descending"}));
    QCOMPARE(child<QLineEdit>(m_view.get(), "limit")->placeholderText(), u"Limit"_qs);

    // The remaining pickers sit in column rows and in join and filter cards, so a table, a checked
    // column, a join and a filter have to exist first.
    chooseSource(u"orders"_qs);
    clickBox(children<QCheckBox>(m_view->columnsSection(), "columnCheck").front());
    QCOMPARE(entries(children<QComboBox>(m_view->columnsSection(), "aggregatePicker").front()),
        QStringList({"No aggregate", "COUNT", "SUM", "AVG", "MIN", "MAX"}));
    QTest::mouseClick(child<QPushButton>(m_view.get(), "addJoin"), Qt::LeftButton);
    QCOMPARE(entries(child<QComboBox>(m_view.get(), "joinKind")),
        QStringList({"LEFT JOIN", "INNER JOIN", "RIGHT JOIN"}));
    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    QCOMPARE(entries(child<QComboBox>(m_view.get(), "filterOperator")),
        QStringList(
            {"=", "!=", ">", ">=", "<", "<=", "LIKE", "NOT LIKE", "IS NULL", "IS NOT NULL"}));
    // Entry 0 of a column picker stands for the empty value, and its text works as the field's
    // label.
    QCOMPARE(child<QComboBox>(m_view.get(), "filterColumn")->itemText(0), u"Column"_qs);
    QCOMPARE(child<QCheckBox>(m_view.get(), "filterNumeric")->text(), u"Number"_qs);
}

// Uses a session of its own that has chosen no database, because the shared one always has the
// scratch database chosen. With no database the form is hidden, not just disabled.
void QueryBuilderTest::noDatabaseShowsOnlyTheHint()
{
    std::shared_ptr<ServerSession> local
        = ServerSession::create(rootProfile(), services(m_confirm));
    // Declared after the session, so it is destroyed first; it holds only a raw pointer to it.
    QueryBuilderView view(local.get());
    view.show();
    QVERIFY(child<QLabel>(&view, "noDatabaseHint")->isVisible());
    QCOMPARE(child<QLabel>(&view, "noDatabaseHint")->text(),
        u"Choose a database in the sidebar first."_qs);
    QVERIFY(!child<QComboBox>(&view, "sourceTable")->isVisible());
    QVERIFY(!child<QCheckBox>(&view, "distinctRows")->isVisible());
}

// Sets a value in every part of the builder that a change of table could touch, then checks which
// parts are emptied and which survive.
void QueryBuilderTest::choosingSourceTableResetsAndLoadsColumns()
{
    BuilderSpec spec = builder();
    spec.database = QStringLiteral("elsewhere");
    spec.columns = {BuilderColumn {u"x"_qs, u"y"_qs, u"SUM"_qs}};
    spec.filters = {BuilderFilter()};
    spec.joins = {joinTo(u"x"_qs)};
    spec.groupBy = {u"x.y"_qs};
    spec.orderBy = QStringLiteral("x.y");
    spec.distinct = true;
    spec.descending = true;
    spec.limit = 42;
    spec.matchAll = false;
    // The table stays empty in this write, so it is not a change of table, and the values are
    // still in place when the source is picked below.
    m_session->setBuilder(spec);

    chooseSource(u"orders"_qs);
    const BuilderSpec after = builder();
    QCOMPARE(after.table, u"orders"_qs);
    // The made-up database gives way to the one the session has chosen; otherwise the statement
    // would look for orders in "elsewhere".
    QCOMPARE(after.database, m_database->name());
    QVERIFY(after.columns.empty());
    QVERIFY(after.filters.empty());
    QVERIFY(after.joins.empty());
    QVERIFY(after.groupBy.isEmpty());
    QVERIFY(after.orderBy.isEmpty());
    // Distinct, direction, limit and match mode do not name a column of the old table, so they
    // carry over to the new one.
    QCOMPARE(after.distinct, true);
    QCOMPARE(after.descending, true);
    QCOMPARE(after.limit, 42);
    QCOMPARE(after.matchAll, false);
    QVERIFY(m_session->builderColumns().contains({m_database->name(), u"orders"_qs}));
    // Three entries also show that the join to x was dropped, as the options cover joined tables
    // too.
    QCOMPARE(
        ids(m_view->options()), QStringList({"orders.id", "orders.customer_id", "orders.total"}));
    QCOMPARE(m_view->preview()->text(), after.build());
    QVERIFY(child<QPushButton>(m_view.get(), "openInEditorButton")->isEnabled());
    QVERIFY(child<QPushButton>(m_view.get(), "addJoin")->isEnabled());
    QVERIFY(child<QCheckBox>(m_view.get(), "distinctRows")->isChecked());
}

// Going back to no table empties the fields that depend on one, but there is nothing to load, so
// the known columns must be the same before and after.
void QueryBuilderTest::choosingNoTableResetsAndLoadsNothing()
{
    chooseSource(u"orders"_qs);
    BuilderSpec spec = builder();
    spec.orderBy = QStringLiteral("orders.id");
    m_session->setBuilder(spec);
    const ColumnMap known = m_session->builderColumns();
    chooseSource(QString());
    QVERIFY(!m_session->busy());
    QCOMPARE(builder().table, QString());
    QVERIFY(builder().orderBy.isEmpty());
    QCOMPARE(m_session->builderColumns(), known);
    QCOMPARE(m_view->sql(), u"-- Choose a table to build a query."_qs);
}

// Two databases each hold a table named orders with different columns. The builder has to offer,
// and run against, the one in its own database, even when the other one was seen first.
void QueryBuilderTest::sameTableNameInAnotherDatabase()
{
    // A local object, so this second database lasts no longer than the test.
    ScratchDatabase other(*m_admin, QStringLiteral("vt_builder_other"));
    m_admin->run(QStringLiteral("CREATE TABLE %1 (code INT PRIMARY KEY, label TEXT)")
                     .arg(other.table(QStringLiteral("orders"))));
    // The other database's orders were opened first, and their columns learnt.
    m_session->selectTable(u"orders"_qs, other.name());
    QVERIFY(settle(*m_session));
    m_session->chooseDatabase(m_database->name());
    QVERIFY(settle(*m_session));
    // Puts the session back in builder mode after the table selection and the change of database
    // above.
    m_session->setMode(WorkspaceMode::Builder);

    chooseSource(u"orders"_qs);
    QCOMPARE(
        ids(m_view->options()), QStringList({"orders.id", "orders.customer_id", "orders.total"}));
    // Sorting by total makes the result tell: the other orders table has no such column, and here
    // the lowest total, 1.25, belongs to id 12.
    choose(child<QueryBuilderColumnPicker>(m_view.get(), "orderBy"), u"orders.total"_qs);
    m_view->preview()->textView()->setFocus();
    QTest::keyClick(m_view->preview()->textView(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    // A copy of the active tab, taken after settle() so that it holds the result.
    const QueryTab tab = m_session->tabs()[size_t(m_session->tabIndex())];
    QVERIFY(tab.result);
    QCOMPARE(tab.result->rows.size(), size_t(3));
    QCOMPARE(tab.result->rows.front().front(), Cell(u"12"_qs));
}

// Records every change signal while a table is picked, to prove that the reset arrives as separate
// writes in a fixed order and that the column load comes after them.
void QueryBuilderTest::tableChangeWritesOneFieldAtATime()
{
    BuilderSpec spec = builder();
    spec.database = QStringLiteral("elsewhere");
    spec.columns = {BuilderColumn {u"x"_qs, u"y"_qs, {}}};
    spec.filters = {BuilderFilter()};
    spec.joins = {joinTo(u"x"_qs)};
    spec.groupBy = {u"x.y"_qs};
    spec.orderBy = QStringLiteral("x.y");
    m_session->setBuilder(spec);

    // Each write of the builder, and the column request, in the order they reach the session.
    QStringList events;
    // Each event is table, database, four counts and the sort column.
    // "customers|elsewhere|1|1|1|1|x.y" means that the table is new and the rest still old.
    const auto recordBuilder = connect(m_session.get(), &ServerSession::builderChanged, this, [&] {
        const BuilderSpec now = m_session->builder();
        events.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                          .arg(now.table, now.database)
                          .arg(now.columns.size())
                          .arg(now.filters.size())
                          .arg(now.joins.size())
                          .arg(now.groupBy.size())
                          .arg(now.orderBy));
    });
    // The status line changes for other reasons as well; just the loading message counts as the
    // request.
    const auto recordLoad = connect(m_session.get(), &ServerSession::statusChanged, this, [&] {
        if (m_session->status().startsWith(u"Loading query-builder columns"))
            events.append(QStringLiteral("load ") + m_session->status());
    });
    // The request only goes out for a table whose columns are not known yet.
    const bool loads = !m_session->builderColumns().contains({m_database->name(), u"customers"_qs});
    chooseSource(u"customers"_qs);
    // Both lambdas refer to the local event list, but their context is the test object, which
    // lives on. Left connected, they would write to a dead list in later tests.
    disconnect(recordBuilder);
    disconnect(recordLoad);
    const QString database = m_database->name();
    // Seven writes, each differing from the one before in a single field: table, database,
    // columns, filters, joins, grouping, sorting. In the third, for example, the columns are
    // already at 0 while the filters are still at 1.
    QStringList expected {
        u"customers|elsewhere|1|1|1|1|x.y"_qs, // the picker's own write
        u"customers|%1|1|1|1|1|x.y"_qs.arg(database),
        u"customers|%1|0|1|1|1|x.y"_qs.arg(database),
        u"customers|%1|0|0|1|1|x.y"_qs.arg(database),
        u"customers|%1|0|0|0|1|x.y"_qs.arg(database),
        u"customers|%1|0|0|0|0|x.y"_qs.arg(database),
        u"customers|%1|0|0|0|0|"_qs.arg(database),
    };
    // The load stands last: the request goes out when the builder is fully reset.
    if (loads)
        expected.append(u"load Loading query-builder columns…"_qs);
    QCOMPARE(events, expected);
    QVERIFY(m_session->builderColumns().contains({m_database->name(), u"customers"_qs}));
}

// The table can change without the picker being touched. The shown view must react to that with
// the same reset and column load, and its picker must follow.
void QueryBuilderTest::tableSetBySessionWhileShownResets()
{
    chooseSource(u"orders"_qs);
    BuilderSpec spec = builder();
    spec.orderBy = QStringLiteral("orders.id");
    spec.filters = {BuilderFilter()};
    // Keeps the table at orders, so these fields must survive; the check below confirms it before
    // the table really changes.
    m_session->setBuilder(spec);
    QCOMPARE(builder().orderBy, u"orders.id"_qs);

    // The session's own table selection is a change of the table like any other.
    m_session->selectTable(u"customers"_qs, m_database->name());
    QVERIFY(settle(*m_session));
    QCOMPARE(builder().table, u"customers"_qs);
    QVERIFY(builder().filters.empty());
    QVERIFY(builder().orderBy.isEmpty());
    QVERIFY(m_session->builderColumns().contains({m_database->name(), u"customers"_qs}));
    QCOMPARE(ids(m_view->options()), QStringList({"customers.id", "customers.name"}));
    QCOMPARE(
        child<QueryBuilderPicker>(m_view.get(), "sourceTable")->currentText(), u"customers"_qs);
    QCOMPARE(m_view->preview()->text(), builder().build());
}

// A table set while the view is hidden arrives together with its own sort column. Showing the view
// again must not take this for a fresh choice: the sort column stays and no load starts, yet the
// picker displays the new table.
void QueryBuilderTest::tableSetWhileHiddenCausesNoReaction()
{
    m_view->hide();
    BuilderSpec spec = builder();
    spec.table = QStringLiteral("customers");
    spec.orderBy = QStringLiteral("customers.name");
    m_session->setBuilder(spec);
    m_view->show();
    QVERIFY(!m_session->busy());
    QCOMPARE(builder().orderBy, u"customers.name"_qs);
    QCOMPARE(
        child<QueryBuilderPicker>(m_view.get(), "sourceTable")->currentText(), u"customers"_qs);
}

// Follows the rows of the columns section from the hint to checked boxes, aggregates and the two
// buttons for all and none. The pointers fetched after choosing the table are used to the end, so
// the rows must stay the same widgets while the builder changes.
void QueryBuilderTest::columnsSection()
{
    const QList<QLabel *> hints = children<QLabel>(m_view->columnsSection(), "hint");
    // Several labels may share the name "hint", so the test asks whether one of them is both
    // visible and has the right text.
    QVERIFY(std::any_of(hints.begin(), hints.end(), [](QLabel *label) {
        return label->isVisible() && label->text() == u"Choose a source table to see its columns.";
    }));
    chooseSource(u"orders"_qs);
    QList<QCheckBox *> checks = children<QCheckBox>(m_view->columnsSection(), "columnCheck");
    QCOMPARE(checks.size(), 3);
    QCOMPARE(checks[0]->text(), u"orders.id"_qs);
    // The box marks a primary key through a dynamic property; orders.id has it set and
    // orders.customer_id does not.
    QVERIFY(checks[0]->property("primary").toBool());
    QVERIFY(!checks[1]->property("primary").toBool());
    // A picker exists for each row but stays hidden until the row's column is checked.
    QList<QueryBuilderPicker *> aggregates
        = children<QueryBuilderPicker>(m_view->columnsSection(), "aggregatePicker");
    QVERIFY(std::none_of(
        aggregates.begin(), aggregates.end(), [](QWidget *w) { return w->isVisible(); }));

    clickBox(checks[2]);
    QCOMPARE(builder().columns, std::vector<BuilderColumn>({{u"orders"_qs, u"total"_qs, {}}}));
    // Index 2 is the same row in both lists: the box of orders.total and its aggregate.
    QVERIFY(aggregates[2]->isVisible());
    QCOMPARE(aggregates[2]->itemText(0), u"No aggregate"_qs);
    choose(aggregates[2], u"SUM"_qs);
    QCOMPARE(builder().columns.front().aggregate, u"SUM"_qs);
    QVERIFY(m_view->preview()->text().contains(u"SUM(`orders`.`total`)"_qs));
    QCOMPARE(m_view->preview()->text(), builder().build());

    // "All" replaces the chosen aggregate with plain columns; "None" empties the list.
    QTest::mouseClick(child<QPushButton>(m_view.get(), "allColumns"), Qt::LeftButton);
    QCOMPARE(builder().columns.size(), size_t(3));
    QVERIFY(!QueryBuilderEdits::hasAggregate(builder()));
    // The picker has to follow the builder back to "No aggregate", although nobody touched it.
    QCOMPARE(aggregates[2]->currentIndex(), 0);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "noColumns"), Qt::LeftButton);
    QVERIFY(builder().columns.empty());
    QVERIFY(std::none_of(
        aggregates.begin(), aggregates.end(), [](QWidget *w) { return w->isVisible(); }));
    QVERIFY(
        std::none_of(checks.begin(), checks.end(), [](QCheckBox *c) { return c->isChecked(); }));
}

// Takes one join from an empty card to a full statement, then adds a second one and removes both,
// checking at each step what the pickers offer.
void QueryBuilderTest::joinsSection()
{
    chooseSource(u"orders"_qs);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "addJoin"), Qt::LeftButton);
    QCOMPARE(builder().joins.size(), size_t(1));
    // A copy of the new entry. Its id is compared later to show that editing keeps the entry and
    // that removal takes the right one.
    const BuilderJoin added = builder().joins.front();
    QCOMPARE(added.kind, u"LEFT JOIN"_qs);
    QVERIFY(added.table.isEmpty());
    QWidget *card = child<QWidget>(m_view.get(), "joinCard");
    QVERIFY(card);
    auto *table = child<QueryBuilderPicker>(card, "joinTable");
    // Never the source table itself.
    QCOMPARE(table->values(), QStringList({"", "customers"}));
    QCOMPARE(table->itemText(0), u"Table…"_qs);
    auto *left = child<QueryBuilderColumnPicker>(card, "joinLeft");
    auto *right = child<QueryBuilderColumnPicker>(card, "joinRight");
    // Without a joined table the right side has just its placeholder, while the left side already
    // offers the source's columns.
    QCOMPARE(right->entryValues(), QStringList({""}));
    QCOMPARE(right->itemText(0), u"Right column"_qs);
    QCOMPARE(
        left->entryValues(), QStringList({"", "orders.id", "orders.customer_id", "orders.total"}));

    // Picking the table also loads its columns, which the right picker needs, hence the wait
    // before the lists are compared.
    choose(table, u"customers"_qs);
    QVERIFY(settle(*m_session));
    QCOMPARE(builder().joins.front().table, u"customers"_qs);
    QVERIFY(m_session->builderColumns().contains({m_database->name(), u"customers"_qs}));
    // The left list does not gain the customers columns: they belong to the table being joined and
    // appear on the right side only.
    QCOMPARE(
        left->entryValues(), QStringList({"", "orders.id", "orders.customer_id", "orders.total"}));
    QCOMPARE(right->entryValues(), QStringList({"", "customers.id", "customers.name"}));
    choose(child<QueryBuilderPicker>(card, "joinKind"), u"INNER JOIN"_qs);
    choose(left, u"orders.customer_id"_qs);
    choose(right, u"customers.id"_qs);
    const BuilderJoin join = builder().joins.front();
    QCOMPARE(join.id, added.id);
    QCOMPARE(join.kind, u"INNER JOIN"_qs);
    QCOMPARE(join.left, u"orders.customer_id"_qs);
    QCOMPARE(join.right, u"customers.id"_qs);
    QCOMPARE(m_view->preview()->text(), builder().build());
    QVERIFY(m_view->preview()->text().contains(u"INNER JOIN"_qs));

    // A second join may name the same table again; the options list its columns twice.
    QTest::mouseClick(child<QPushButton>(m_view.get(), "addJoin"), Qt::LeftButton);
    QList<QWidget *> cards = children<QWidget>(m_view.get(), "joinCard");
    QCOMPARE(cards.size(), 2);
    QCOMPARE(
        child<QueryBuilderPicker>(cards[1], "joinTable")->values(), QStringList({"", "customers"}));
    choose(child<QueryBuilderPicker>(cards[1], "joinTable"), u"customers"_qs);
    // Three columns of orders plus two of customers for each of the two joins: 3 + 2 + 2 = 7. No
    // wait is needed, as the customers columns are already known.
    QCOMPARE(m_view->options().size(), size_t(7));

    // Removing finds its own entry by id.
    QTest::mouseClick(child<QToolButton>(cards[0], "removeButton"), Qt::LeftButton);
    QCOMPARE(builder().joins.size(), size_t(1));
    QVERIFY(builder().joins.front().id != added.id);
    // The cards are looked up again, because the list taken earlier still contains the one just
    // removed.
    QTest::mouseClick(
        child<QToolButton>(children<QWidget>(m_view.get(), "joinCard").front(), "removeButton"),
        Qt::LeftButton);
    QVERIFY(builder().joins.empty());
    const QList<QLabel *> hints = children<QLabel>(m_view->joinsSection(), "hint");
    QVERIFY(std::any_of(hints.begin(), hints.end(), [](QLabel *label) {
        return label->isVisible()
            && label->text() == u"Connect related tables with LEFT, INNER, or RIGHT joins.";
    }));
}

// Builds a filter through its card, then changes the operator, breaks the value and removes the
// filter, checking the builder after each step.
void QueryBuilderTest::filtersSection()
{
    chooseSource(u"orders"_qs);
    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    QCOMPARE(builder().filters.size(), size_t(1));
    QWidget *card = child<QWidget>(m_view.get(), "filterCard");
    choose(child<QueryBuilderColumnPicker>(card, "filterColumn"), u"orders.total"_qs);
    choose(child<QueryBuilderPicker>(card, "filterOperator"), u">="_qs);
    auto *value = child<QLineEdit>(card, "filterValue");
    QCOMPARE(value->placeholderText(), u"Value (use % with LIKE)"_qs);
    value->setFocus();
    QTest::keyClicks(value, u"5"_qs);
    clickBox(child<QCheckBox>(card, "filterNumeric"));
    BuilderFilter filter = builder().filters.front();
    QCOMPARE(filter.column, u"orders.total"_qs);
    QCOMPARE(filter.operation, u">="_qs);
    QCOMPARE(filter.value, u"5"_qs);
    QVERIFY(filter.numeric);
    QCOMPARE(m_view->preview()->text(), builder().build());

    // The NULL tests hide the value row and keep what was typed.
    choose(child<QueryBuilderPicker>(card, "filterOperator"), u"IS NULL"_qs);
    // The whole row is hidden, while the typed 5 stays in the builder and is back on screen when
    // the operator takes a value again.
    QVERIFY(!child<QWidget>(card, "filterValueRow")->isVisible());
    QCOMPARE(builder().filters.front().value, u"5"_qs);
    choose(child<QueryBuilderPicker>(card, "filterOperator"), u"="_qs);
    QVERIFY(child<QWidget>(card, "filterValueRow")->isVisible());
    QCOMPARE(value->text(), u"5"_qs);

    // A value that is no number with "Number" on: the preview shows the refusal.
    QTest::keyClicks(value, u"x"_qs);
    QCOMPARE(builder().filters.front().value, u"5x"_qs);
    QVERIFY(m_view->preview()->text().startsWith(u"-- "_qs));
    // Compared with previewText() and not with build(), because build() throws for this filter.
    QCOMPARE(m_view->preview()->text(), QueryBuilderRules::previewText(builder()));

    auto *match = child<QueryBuilderPicker>(m_view.get(), "matchPicker");
    QCOMPARE(match->itemText(0), u"Match all"_qs);
    // "any" stands for the second entry, "Match any", and turns matchAll off.
    choose(match, u"any"_qs);
    QVERIFY(!builder().matchAll);

    QTest::mouseClick(child<QToolButton>(card, "removeButton"), Qt::LeftButton);
    QVERIFY(builder().filters.empty());
}

// Grouping is offered only while some selected column has an aggregate; until then a hint stands
// in its place.
void QueryBuilderTest::groupSection()
{
    chooseSource(u"orders"_qs);
    QWidget *section = m_view->groupSection();
    // Fetches the labels anew on each call, so it reports what is on screen at that moment.
    const auto hintShown = [&] {
        const QList<QLabel *> hints = children<QLabel>(section, "hint");
        return std::any_of(hints.begin(), hints.end(), [](QLabel *label) {
            return label->isVisible()
                && label->text() == u"Choose an aggregate on a column to add grouping.";
        });
    };
    QVERIFY(hintShown());
    QList<QCheckBox *> columns = children<QCheckBox>(m_view->columnsSection(), "columnCheck");
    clickBox(columns[1]);
    // A checked column alone is not enough; the hint gives way when an aggregate is chosen.
    QVERIFY(hintShown());
    clickBox(columns[2]);
    choose(children<QueryBuilderPicker>(m_view->columnsSection(), "aggregatePicker")[2], u"SUM"_qs);
    QVERIFY(!hintShown());
    QList<QCheckBox *> groups = children<QCheckBox>(section, "groupCheck");
    // There is a box for each of the table's three columns, including orders.id, which is not
    // selected.
    QCOMPARE(groups.size(), 3);
    clickBox(groups[1]);
    QCOMPARE(builder().groupBy, QStringList({"orders.customer_id"}));
    QCOMPARE(m_view->preview()->text(), builder().build());
    QVERIFY(m_view->preview()->text().contains(u"GROUP BY"_qs));

    // Removing the last aggregate hides the boxes, keeps the list.
    choose(children<QueryBuilderPicker>(m_view->columnsSection(), "aggregatePicker")[2], QString());
    QVERIFY(hintShown());
    QCOMPARE(builder().groupBy, QStringList({"orders.customer_id"}));
}

// Checks the sort column, the direction and the limit field. The direction can be set before any
// sort column is chosen.
void QueryBuilderTest::sortSection()
{
    chooseSource(u"orders"_qs);
    auto *orderBy = child<QueryBuilderColumnPicker>(m_view.get(), "orderBy");
    QCOMPARE(orderBy->currentText(), u"No sorting"_qs);
    auto *direction = child<QueryBuilderPicker>(m_view.get(), "direction");
    QVERIFY(direction->isEnabled());
    choose(direction, u"desc"_qs);
    QVERIFY(builder().descending);
    choose(orderBy, u"orders.total"_qs);
    QCOMPARE(builder().orderBy, u"orders.total"_qs);

    auto *limit = child<QLineEdit>(m_view.get(), "limit");
    // The limit a fresh builder starts with.
    QCOMPARE(limit->text(), u"500"_qs);
    limit->setFocus();
    limit->selectAll();
    QTest::keyClicks(limit, u"2"_qs);
    QCOMPARE(builder().limit, 2);
    QCOMPARE(m_view->preview()->text(), builder().build());
    QVERIFY(m_view->preview()->text().contains(u"LIMIT 2"_qs));
    // The field keeps what was typed, "2a", but as that is no number the builder stays at the last
    // good limit, 2.
    QTest::keyClicks(limit, u"a"_qs);
    QCOMPARE(builder().limit, 2);
    QCOMPARE(limit->text(), u"2a"_qs);
    limit->selectAll();
    // Zero is a number, so unlike "2a" it does reach the builder, and the preview turns into the
    // range message.
    QTest::keyClicks(limit, u"0"_qs);
    QCOMPARE(builder().limit, 0);
    QCOMPARE(m_view->preview()->text(), u"-- The row limit must be between 1 and 100,000."_qs);
}

// A table whose name holds a full stop: every section refers to its columns as they are.
void QueryBuilderTest::dottedTableNameRuns()
{
    // The table is created here, after the tests that compare the full table list have run. The
    // run proves that the name is treated as one part throughout, never split at its full stop.
    const QString table = m_database->table(u"a.b"_qs);
    m_admin->run(u"CREATE TABLE %1 (c VARCHAR(10), g INT)"_qs.arg(table));
    // Leaving out 'zz' and grouping by c gives x with 2 rows and y with 1, which is the result
    // expected at the end.
    m_admin->run(u"INSERT INTO %1 VALUES ('x', 1), ('x', 2), ('y', 3), ('zz', 4)"_qs.arg(table));
    // The session listed its tables before this one existed, so the list has to be loaded again
    // for the picker to offer it.
    m_session->loadTables(m_database->name());
    QVERIFY(settle(*m_session));
    chooseSource(u"a.b"_qs);

    // The rows follow the table: c at 0 and g at 1.
    const QList<QCheckBox *> columns = children<QCheckBox>(m_view->columnsSection(), "columnCheck");
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns[0]->text(), u"a.b.c"_qs);
    clickBox(columns[0]);
    clickBox(columns[1]);
    choose(
        children<QueryBuilderPicker>(m_view->columnsSection(), "aggregatePicker")[1], u"COUNT"_qs);
    const QList<QCheckBox *> groups = children<QCheckBox>(m_view->groupSection(), "groupCheck");
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0]->text(), u"a.b.c"_qs);
    clickBox(groups[0]);

    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    auto *filterColumn = child<QueryBuilderColumnPicker>(
        child<QWidget>(m_view.get(), "filterCard"), "filterColumn");
    // The entries read as the user knows the columns.
    const int shown = filterColumn->findText(u"a.b.c"_qs);
    QVERIFY(shown > 0);
    choose(filterColumn, filterColumn->entryValues()[shown]);
    choose(child<QueryBuilderPicker>(m_view.get(), "filterOperator"), u"!="_qs);
    auto *value = child<QLineEdit>(m_view.get(), "filterValue");
    value->setFocus();
    QTest::keyClicks(value, u"zz"_qs);
    auto *orderBy = child<QueryBuilderColumnPicker>(m_view.get(), "orderBy");
    choose(orderBy, orderBy->entryValues()[orderBy->findText(u"a.b.c"_qs)]);

    // The table name is quoted as one identifier, `a.b`, in every clause. Quoted as `a`.`b` it
    // would mean table b in database a.
    QCOMPARE(m_view->preview()->text(),
        u"SELECT `a.b`.`c`,\n       COUNT(`a.b`.`g`)\nFROM `%1`.`a.b`\nWHERE `a.b`.`c` != 'zz'"
        "\nGROUP BY `a.b`.`c`\nORDER BY `a.b`.`c` ASC\nLIMIT 500;"_qs.arg(m_database->name()));
    m_view->preview()->textView()->setFocus();
    QTest::keyClick(m_view->preview()->textView(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    const QueryTab tab = m_session->tabs()[size_t(m_session->tabIndex())];
    QVERIFY(tab.result);
    QCOMPARE(tab.result->rows, QList<Row>({{u"x"_qs, u"2"_qs}, {u"y"_qs, u"1"_qs}}));
    m_admin->run(u"DROP TABLE %1"_qs.arg(table));
}

// The header button opens the statement in a new tab without running it: the session is not busy
// and the tab has no result. A second click opens another tab and does not reuse the first.
void QueryBuilderTest::openInEditorOpensATab()
{
    chooseSource(u"orders"_qs);
    // Taken before the click, so the tab and the clipboard are compared with what the builder said
    // at that moment.
    const QString statement = builder().build();
    auto *open = child<QPushButton>(m_view.get(), "openInEditorButton");
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(!m_session->busy());
    QCOMPARE(m_session->tabs().size(), size_t(2));
    const QueryTab tab = m_session->tabs()[size_t(m_session->tabIndex())];
    QCOMPARE(tab.title, u"orders · Builder"_qs);
    QCOMPARE(tab.sql, statement);
    QVERIFY(!tab.result);
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);

    // Copy puts the statement itself on the clipboard; "Distinct rows" edits the builder.
    QTest::mouseClick(child<QToolButton>(m_view.get(), "copyButton"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), statement);
    clickBox(child<QCheckBox>(m_view.get(), "distinctRows"));
    QVERIFY(builder().distinct);
    QCOMPARE(m_view->preview()->text(), builder().build());
    QVERIFY(m_view->preview()->text().startsWith(u"SELECT DISTINCT"_qs));

    // Opening a tab switched the session to query mode, so the test goes back before it clicks
    // again.
    m_session->setMode(WorkspaceMode::Builder);
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(m_session->tabs().size(), size_t(3));
    QCOMPARE(m_session->tabs().back().title, u"orders · Builder"_qs);

    // Busy: the button is disabled.
    QueryTab slow;
    // Keeps the server occupied for 0.3 seconds, long enough to look at the screen while the
    // session is busy.
    slow.sql = QStringLiteral("SELECT SLEEP(0.3)");
    m_session->setTabs({slow});
    m_session->setActiveTab(slow.id);
    m_session->run(std::nullopt);
    QVERIFY(m_session->busy());
    QVERIFY(!open->isEnabled());
    // Only the header button waits; the sections and the copy button stay usable.
    for (const char *name : {"sourceTable", "distinctRows", "allColumns", "noColumns", "addJoin",
             "addFilter", "matchPicker", "orderBy", "direction", "limit", "copyButton"})
        QVERIFY2(child<QWidget>(m_view.get(), name)->isEnabled(), name);
    QVERIFY(settle(*m_session));
    // The button comes back by itself once the query has ended.
    QVERIFY(open->isEnabled());
}

// When build() refuses the spec, neither the button nor Ctrl+Return adds a tab or starts a run.
// The session's error gets the bare message, and the preview shows the same words after "-- ".
void QueryBuilderTest::openInEditorReportsBuildFailure()
{
    chooseSource(u"orders"_qs);
    BuilderSpec spec = builder();
    spec.limit = 0;
    m_session->setBuilder(spec);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "openInEditorButton"), Qt::LeftButton);
    QCOMPARE(m_session->tabs().size(), size_t(1));
    QCOMPARE(m_session->error(),
        std::optional<QString>(u"The row limit must be between 1 and 100,000."_qs));
    QCOMPARE(m_view->preview()->text(), u"-- The row limit must be between 1 and 100,000."_qs);

    // Cleared so that the error found after the key press can only come from the key press.
    m_session->setError(std::nullopt);
    QTest::keyClick(m_view->preview()->textView(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_session->tabs().size(), size_t(1));
    QVERIFY(m_session->error());
    QVERIFY(!m_session->busy());
}

// Ctrl+Return in the preview opens a tab like the button does, and also runs it.
void QueryBuilderTest::previewCtrlReturnOpensAndRuns()
{
    chooseSource(u"orders"_qs);
    // Without a sort the server may return the rows in any order; with it the first cell must be
    // 10.
    choose(child<QueryBuilderColumnPicker>(m_view.get(), "orderBy"), u"orders.id"_qs);
    m_view->preview()->textView()->setFocus();
    QTest::keyClick(m_view->preview()->textView(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    const QueryTab tab = m_session->tabs()[size_t(m_session->tabIndex())];
    QCOMPARE(tab.title, u"orders · Builder"_qs);
    QVERIFY(tab.result);
    QCOMPARE(tab.result->rows.size(), size_t(3));
    QCOMPARE(tab.result->rows.front().front(), Cell(u"10"_qs));
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
}

// With a query already running, Ctrl+Return still opens the tab, but its run is refused with a
// message and is not queued for later.
void QueryBuilderTest::previewCtrlReturnWhileBusyOpensButRefusesTheRun()
{
    chooseSource(u"orders"_qs);
    QueryTab slow = m_session->tabs().front();
    slow.sql = QStringLiteral("SELECT SLEEP(0.3)");
    // Replaces the statement of the one tab in place, so the tab opened by the key press is number
    // 2.
    m_session->setTab(0, slow);
    m_session->run(std::nullopt);
    QVERIFY(m_session->busy());
    QTest::keyClick(m_view->preview()->textView(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_session->tabs().size(), size_t(2));
    // The run it asked for is refused where the user sees it.
    QCOMPARE(m_session->error(),
        std::optional<QString>(
            u"Wait for this connection's current operation to finish, then try again."_qs));
    // Waits for the slow query to end first; an empty result after that shows that the refused run
    // did not start on its own.
    QVERIFY(settle(*m_session));
    const QueryTab opened = m_session->tabs().back();
    QCOMPARE(opened.title, u"orders · Builder"_qs);
    QVERIFY(!opened.result);
}

// The preview and a window-wide action share the same key. While the preview has the focus it must
// win, so the action's counter stays at 0 and the builder's statement is the one that runs.
void QueryBuilderTest::previewTakesCtrlReturnFromTheWindowAction()
{
    // The menu bar's one Ctrl+Return action, as the main window has it.
    QWidget window;
    // The window owns the view, the layout and the action, so they go with it at the end of the
    // test.
    auto *view = new QueryBuilderView(m_session.get(), &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    auto *action = new QAction(QStringLiteral("Run Query"), &window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    int fired = 0;
    connect(action, &QAction::triggered, view, [&] { ++fired; });
    window.addAction(action);
    window.resize(1100, 800);
    window.show();
    // A window shortcut works only in the active window. Without this the counter would stay at 0
    // for the wrong reason.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    choose(child<QueryBuilderPicker>(view, "sourceTable"), u"customers"_qs);
    QVERIFY(settle(*m_session));

    SQLTextView *preview = view->preview()->textView();
    QTest::mouseClick(preview->viewport(), Qt::LeftButton);
    QTRY_VERIFY(preview->hasFocus());
    QTest::keyClick(preview, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(settle(*m_session));
    QCOMPARE(fired, 0);
    const QueryTab tab = m_session->tabs()[size_t(m_session->tabIndex())];
    QCOMPARE(tab.title, u"customers · Builder"_qs);
    QVERIFY(tab.result);
    // Two customers came back, so the key was not just swallowed: it led to a run.
    QCOMPARE(tab.result->rows.size(), size_t(2));
}

// A column picker may hold a value that its list no longer offers. It must not change the field
// because of that; a write happens when the user picks an entry.
void QueryBuilderTest::columnPickerKeepsUnknownValue()
{
    QueryBuilderColumnPicker picker(QStringLiteral("No sorting"));
    picker.show();
    QCOMPARE(picker.currentText(), u"No sorting"_qs);
    QString written = u"untouched"_qs;
    // Records what the picker writes. It must still read "untouched" after the calls to setOptions
    // and setSelection below.
    picker.setOnChosen([&](const QString &value) { written = value; });
    picker.setOptions({BuilderColumn {u"A"_qs, u"id"_qs, {}}});
    picker.setSelection(u"A.id"_qs);
    QCOMPARE(picker.currentText(), u"A.id"_qs);
    picker.setOptions({BuilderColumn {u"B"_qs, u"id"_qs, {}}});
    // The field is never written by the picker itself.
    QCOMPARE(written, u"untouched"_qs);
    // The missing A.id is not added to the list: there is the placeholder and the one column on
    // offer.
    QCOMPARE(picker.entryValues(), QStringList({"", "B.id"}));
    QVERIFY(UserInput::pickEntry(&picker, 1));
    QCOMPARE(written, u"B.id"_qs);

    // A field whose column is no longer offered keeps it in the builder too.
    chooseSource(u"orders"_qs);
    BuilderSpec spec = builder();
    spec.orderBy = QStringLiteral("gone.column");
    m_session->setBuilder(spec);
    QCOMPARE(builder().orderBy, u"gone.column"_qs);
    // Writing the same spec back does not drop the unknown sort column either.
    m_session->setBuilder(builder());
    QCOMPARE(builder().orderBy, u"gone.column"_qs);
}

// Turning the wheel over a picker must scroll the form and leave the picker's choice alone. The
// form is filled first so that there is a picker of each kind to try.
void QueryBuilderTest::wheelOverPickersScrollsTheForm()
{
    chooseSource(u"orders"_qs);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "addJoin"), Qt::LeftButton);
    choose(child<QueryBuilderPicker>(m_view.get(), "joinTable"), u"customers"_qs);
    QVERIFY(settle(*m_session));
    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    choose(child<QueryBuilderColumnPicker>(m_view.get(), "filterColumn"), u"orders.total"_qs);
    // value(1) gives null if the row is missing, which clickBox reports, whereas indexing past the
    // end would be undefined.
    clickBox(children<QCheckBox>(m_view->columnsSection(), "columnCheck").value(1));
    // A snapshot of the builder in text form. It includes the preview, so a changed operator,
    // direction or sort column shows up too.
    auto state = [this] {
        const BuilderSpec spec = builder();
        return QStringList {spec.table, QString::number(spec.joins.size()),
            QString::number(spec.filters.size()), QString::number(spec.columns.size()),
            m_view->preview()->text()};
    };
    const QStringList before = state();
    QCOMPARE(before.mid(0, 4), QStringList({"orders", "1", "1", "1"}));

    // A form taller than the window: the wheel over the source table, either way, scrolls it.
    m_view->resize(1100, 420);
    auto *form = child<QScrollArea>(m_view.get(), "builderForm");
    QScrollBar *scroll = form->verticalScrollBar();
    // The new height takes effect in the layout after resize() returns, so the check is retried
    // until the form can scroll.
    QTRY_VERIFY(scroll->maximum() > 0);
    auto *source = child<QueryBuilderPicker>(m_view.get(), "sourceTable");
    // One notch up, then one down. Ending on the downward turn leaves the bar below its top
    // position, which is checked after the loop.
    for (int notches : {1, -1}) {
        UserInput::turnWheel(m_view.get(), UserInput::centreOf(source), notches);
        QCOMPARE(source->currentText(), u"orders"_qs);
        QCOMPARE(state(), before);
    }
    QVERIFY(scroll->value() > 0);

    // Nor does the wheel change any other picker of the form, in either direction.
    int tried = 0;
    for (QComboBox *picker : form->widget()->findChildren<QComboBox *>()) {
        if (!picker->isVisible())
            continue;
        // The picker has to be in view, or the wheel would land on something else and the check
        // would prove nothing.
        form->ensureWidgetVisible(picker);
        const int index = picker->currentIndex();
        for (int notches : {-1, 1}) {
            UserInput::turnWheel(m_view.get(), UserInput::centreOf(picker), notches);
            QCOMPARE(picker->currentIndex(), index);
        }
        ++tried;
    }
    // Guards against a loop that found next to nothing and so passed without testing.
    QVERIFY2(tried >= 6, qPrintable(QString::number(tried)));
    QCOMPARE(state(), before);
}

// A picker that has the focus after use is the harder case, since a focused combo box normally
// takes the wheel for itself. The list is opened and clicked with the mouse here, not through the
// choose() helper.
void QueryBuilderTest::wheelOverAPickerJustUsedScrollsTheForm()
{
    chooseSource(u"orders"_qs);
    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    m_view->resize(1100, 420);
    auto *form = child<QScrollArea>(m_view.get(), "builderForm");
    QScrollBar *scroll = form->verticalScrollBar();
    QTRY_VERIFY(scroll->maximum() > 0);
    QApplication::setActiveWindow(m_view.get());
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));

    // The source table chosen with the mouse: the picker keeps the focus afterwards.
    auto *source = child<QueryBuilderPicker>(m_view.get(), "sourceTable");
    QTest::mouseClick(source, Qt::LeftButton);
    QAbstractItemView *list = source->view();
    QTRY_VERIFY(list->isVisible());
    // A user's second click comes later than a double click would: the pop-up ignores a release
    // that soon after it opened.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // The list's rows follow values(), so the value's position is also its row.
    const QModelIndex customers
        = list->model()->index(int(source->values().indexOf(u"customers"_qs)), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(customers).center());
    QTRY_VERIFY(!list->isVisible());
    QVERIFY(settle(*m_session));
    QCOMPARE(builder().table, u"customers"_qs);
    QVERIFY(source->hasFocus());
    // Choosing customers emptied the filters, so one is added again to fill the form. The click is
    // aimed at another control, hence the focus is given back explicitly afterwards.
    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    source->setFocus();
    QVERIFY(source->hasFocus());
    auto state = [this] {
        const BuilderSpec spec = builder();
        return QStringList {spec.table, QString::number(spec.filters.size()),
            QString::number(spec.columns.size()), m_view->preview()->text()};
    };
    const QStringList before = state();
    QCOMPARE(before.mid(0, 2), QStringList({"customers", "1"}));

    // The wheel over it, either way, scrolls the form and changes nothing.
    scroll->setValue(0);
    // Holds the last scroll position. Starting from 0, the downward notch must raise it and the
    // upward notch must then bring it below that.
    int at = 0;
    for (int notches : {-1, 1}) {
        // Makes sure that the picker itself still lies under the pointer after the form has moved.
        QCOMPARE(m_view->childAt(UserInput::centreOf(source)), source);
        UserInput::turnWheel(m_view.get(), UserInput::centreOf(source), notches);
        QCOMPARE(source->currentText(), u"customers"_qs);
        QVERIFY(notches < 0 ? scroll->value() > at : scroll->value() < at);
        at = scroll->value();
    }
    QCOMPARE(state(), before);

    // The keys still step it.
    QTest::keyClick(source, Qt::Key_Down);
    QVERIFY(settle(*m_session));
    QVERIFY(builder().table != u"customers"_qs);
}

// Paints each fixed-width picker with each of its entries and checks that no text runs past the
// field's right edge. Too long an entry has to end in an ellipsis and may not be cut off.
void QueryBuilderTest::fixedWidthPickersShowTheirEntriesWhole()
{
    // As in the window, whose font the form inherits.
    QFont font = m_view->font();
    font.setPixelSize(15);
    m_view->setFont(font);
    chooseSource(u"orders"_qs);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "addJoin"), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    clickBox(children<QCheckBox>(m_view->columnsSection(), "columnCheck").value(1));
    QVERIFY(settle(*m_session));
    QStringList tried;
    for (Picker *picker : m_view->findChildren<Picker *>()) {
        // Equal minimum and maximum width mark a picker of fixed width; the others can grow with
        // the form.
        if (!picker->isVisible() || picker->minimumWidth() != picker->maximumWidth())
            continue;
        tried.append(picker->objectName());
        QStyleOptionComboBox option;
        option.initFrom(picker);
        // The area the style leaves for text, without frame and arrow.
        const QRect field = picker->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker);
        // Remembered, because the loop steps through the entries and must put the choice back.
        const int shown = picker->currentIndex();
        for (int index = 0; index < picker->count(); ++index) {
            picker->setCurrentIndex(index);
            const QString entry = picker->itemText(index);
            QString drawn;
            for (const DrawnTextTest::Piece &piece : DrawnTextTest::paintedTexts(*picker)) {
                drawn += piece.text;
                // One pixel beyond the edge is allowed.
                QVERIFY2(piece.area.right() <= field.right() + 1,
                    qPrintable(picker->objectName() + QStringLiteral(": ") + entry));
            }
            // Passes when the text is drawn whole, or when what stands before the ellipsis is the
            // start of the entry. "IS NOT…" would do for "IS NOT NULL", as "IS NOT" is left after
            // dropping the last character.
            QVERIFY2(
                drawn == entry || (drawn.endsWith(u'\u2026') && entry.startsWith(drawn.chopped(1))),
                qPrintable(picker->objectName() + QStringLiteral(": ") + drawn));
        }
        picker->setCurrentIndex(shown);
    }
    tried.sort();
    // Each name appears once, because one column is checked and there is one join and one filter.
    // A picker that stops being fixed in width, or a new one that is, shows up here.
    QCOMPARE(tried,
        QStringList({"aggregatePicker", "direction", "filterOperator", "joinKind", "matchPicker"}));
    // The sort direction, in the window's font, shows its entries whole.
    auto *direction = child<QueryBuilderPicker>(m_view.get(), "direction");
    for (int index = 0; index < direction->count(); ++index) {
        direction->setCurrentIndex(index);
        QString drawn;
        for (const DrawnTextTest::Piece &piece : DrawnTextTest::paintedTexts(*direction))
            drawn += piece.text;
        QCOMPARE(drawn, direction->itemText(index));
    }
}

// Walks with Tab from the open button through the form to the copy button, then back with
// Shift+Tab. The stops must be exactly the form's focusable controls, each once, in the order they
// are seen on screen.
void QueryBuilderTest::tabWalksTheFormInTheOrderShown()
{
    // Rows made after the screen: the columns' rows, grouping, a join's and a filter's cards.
    chooseSource(u"orders"_qs);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "addJoin"), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    clickBox(children<QCheckBox>(m_view->columnsSection(), "columnCheck").value(2));
    // An aggregate brings up the grouping boxes, which are then part of the walk.
    choose(children<QueryBuilderPicker>(m_view->columnsSection(), "aggregatePicker").value(2),
        u"SUM"_qs);
    QVERIFY(settle(*m_session));
    QVERIFY(child<QCheckBox>(m_view->groupSection(), "groupCheck")->isVisible());
    // Shorter than the form: Tab has to scroll it.
    m_view->resize(1100, 460);
    QApplication::setActiveWindow(m_view.get());
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    auto *form = child<QScrollArea>(m_view.get(), "builderForm");
    QTRY_VERIFY(form->verticalScrollBar()->maximum() > 0);
    QWidget *open = child<QPushButton>(m_view.get(), "openInEditorButton");
    QWidget *copy = child<QToolButton>(m_view.get(), "copyButton");
    // Worked out from the widgets themselves and not from a fixed list, so a control added to the
    // form is covered without a change here.
    QList<QWidget *> reachable;
    for (QWidget *control : form->widget()->findChildren<QWidget *>()) {
        if (control->isVisible() && (control->focusPolicy() & Qt::TabFocus))
            reachable.append(control);
    }
    // Makes sure that the form was really filled before its order is judged.
    QVERIFY(reachable.size() > 20);

    // One direction of the walk: the modifier held with Tab, the control it starts from and the
    // one that ends it. Start and end both lie outside the form.
    struct Walk {
        Qt::KeyboardModifiers modifiers;
        QWidget *from;
        QWidget *to;
    };
    QList<QWidget *> forward;
    for (const Walk walk :
        {Walk {Qt::NoModifier, open, copy}, Walk {Qt::ShiftModifier, copy, open}}) {
        walk.from->setFocus(Qt::OtherFocusReason);
        // The form's far end in view: the first stop lies out of sight.
        QScrollBar *bar = form->verticalScrollBar();
        // Going forward the first stop is at the top, so the form is scrolled to the bottom, and
        // the other way round when going back. The first key press then has to scroll.
        bar->setValue(walk.modifiers == Qt::NoModifier ? bar->maximum() : bar->minimum());
        QList<QWidget *> stops;
        // The cap ends the walk if the focus never arrives at its target; the comparison after the
        // loop then reports it.
        for (int presses = 0; presses < 80; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, walk.modifiers);
            QWidget *focus = QApplication::focusWidget();
            if (focus == walk.to)
                break;
            QVERIFY(focus);
            // A stop in the form that does something, named, and scrolled into view.
            const QString name = focus->objectName();
            QVERIFY2(form->widget()->isAncestorOf(focus), qPrintable(name));
            QVERIFY2(
                !QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).isEmpty(),
                qPrintable(name));
            // In the viewport's coordinates, so the control must be visible in full and not just
            // in part.
            const QRect shown(focus->mapTo(form->viewport(), QPoint()), focus->size());
            QVERIFY2(form->viewport()->rect().contains(shown), qPrintable(name));
            stops.append(focus);
        }
        QCOMPARE(QApplication::focusWidget(), walk.to);
        // The walk back, turned round, has to match the walk forward stop by stop.
        if (walk.modifiers == Qt::NoModifier)
            forward = stops;
        else
            QCOMPARE(QList<QWidget *>(stops.rbegin(), stops.rend()), forward);
    }
    QCOMPARE(QSet<QWidget *>(forward.begin(), forward.end()),
        QSet<QWidget *>(reachable.begin(), reachable.end()));
    // The sets are equal already; equal counts add that no control was visited twice.
    QCOMPARE(forward.size(), reachable.size());
    // Top to bottom, and left to right along a row.
    for (qsizetype index = 1; index < forward.size(); ++index) {
        const QRect before(
            forward[index - 1]->mapTo(form->widget(), QPoint()), forward[index - 1]->size());
        const QRect after(forward[index]->mapTo(form->widget(), QPoint()), forward[index]->size());
        // Below means starting under the middle of the previous control. With one at 100 to 129,
        // whose middle is 114, a next one starting at 140 is below. One starting at 102 shares the
        // row and must lie further right.
        const bool below = after.top() > before.center().y();
        const bool sameRow = after.top() <= before.bottom() && before.top() <= after.bottom();
        QVERIFY2(below || (sameRow && after.left() > before.left()),
            qPrintable(forward[index - 1]->objectName() + " then " + forward[index]->objectName()));
    }
}

// Fills every section of the form for a picture and checks that the preview matches the built
// statement before it is taken.
void QueryBuilderTest::screenshot()
{
    chooseSource(u"orders"_qs);
    QList<QCheckBox *> columns = children<QCheckBox>(m_view->columnsSection(), "columnCheck");
    clickBox(columns[1]);
    clickBox(columns[2]);
    choose(children<QueryBuilderPicker>(m_view->columnsSection(), "aggregatePicker")[2], u"SUM"_qs);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "addJoin"), Qt::LeftButton);
    QWidget *card = child<QWidget>(m_view.get(), "joinCard");
    choose(child<QueryBuilderPicker>(card, "joinTable"), u"customers"_qs);
    // The right side of the join offers the customers columns only once they are loaded.
    QVERIFY(settle(*m_session));
    choose(child<QueryBuilderColumnPicker>(card, "joinLeft"), u"orders.customer_id"_qs);
    choose(child<QueryBuilderColumnPicker>(card, "joinRight"), u"customers.id"_qs);
    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    QWidget *filter = child<QWidget>(m_view.get(), "filterCard");
    choose(child<QueryBuilderColumnPicker>(filter, "filterColumn"), u"orders.total"_qs);
    choose(child<QueryBuilderPicker>(filter, "filterOperator"), u">"_qs);
    QTest::keyClicks(child<QLineEdit>(filter, "filterValue"), u"2"_qs);
    clickBox(child<QCheckBox>(filter, "filterNumeric"));
    clickBox(children<QCheckBox>(m_view->groupSection(), "groupCheck")[1]);
    QCOMPARE(m_view->preview()->text(), builder().build());
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(TestSupport::Screenshots().save(m_view.get(), u"query-builder"_qs));
}

// A QLineEdit cuts its text at 32767 characters unless told otherwise, so a paste of 40000 shows
// whether the value field lifts that limit. The builder has to receive the full length as well.
void QueryBuilderTest::fieldsKeepALongPaste()
{
    chooseSource(u"orders"_qs);
    QTest::mouseClick(child<QToolButton>(m_view.get(), "addFilter"), Qt::LeftButton);
    auto *value = child<QLineEdit>(child<QWidget>(m_view.get(), "filterCard"), "filterValue");
    const qsizetype length = 40000;
    QCOMPARE(UserInput::lengthAfterLongPaste(value, length), length);
    QCOMPARE(builder().filters.front().value.size(), length);
}

// Supplies main() with an application object. The moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(QueryBuilderTest)
#include "tst_query_builder.moc"
