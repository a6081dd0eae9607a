// The management sheet against the test server: each kind applied through its form, confirmed
// through the session's questions double, run by the session and checked on the server, then the
// refresh it starts.
#include "client/MySQLConnection.h"
#include "controls/LongTextField.h"
#include "core/SQL.h"
#include "session/ServerSession.h"
#include "sheets/ManagementRules.h"
#include "sheets/ManagementView.h"
#include "sheets/RevealablePasswordField.h"
#include "tests/session/SessionEngineAccess.h"
#include "tests/controls/Screenshots.h"
#include "tests/controls/UserInput.h"
#include "tests/session/SessionTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "controls/ComboBox.h"

#include <functional>
#include <memory>

using namespace Velmorant;
using namespace Velmorant::SessionTest;

// What a check reads of a column that its line in SHOW CREATE TABLE does not show.
enum class Probe { DefaultBytes, SpatialReference };
// Both enums travel through QtTest data columns, Probe as `kind` and ManagementSheet as `sheet`,
// so addColumn and QFETCH need them known to the meta-type system.
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(Velmorant::ManagementSheet)

class ManagementApplyTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls initTestCase and cleanupTestCase once for the program, but init and cleanup
    // around each test function and, for a data-driven one, around each of its rows.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // QtTest runs these slots in the order declared here, and several build on earlier ones: the
    // first creates m_database, createTableLoadsTheTables makes `items` in it,
    // addColumnReopensTheTable adds `note`, and editColumnKeepsCollationAndComment renames that to
    // `remark`, which the index and insert tests then look for. Moving one of them means moving or
    // rebuilding what it relies on.
    void createDatabaseRefreshesTheList();
    void failedStatementKeepsTheSheetOpen();
    void createTableLoadsTheTables();
    void addColumnReopensTheTable();
    void editColumnKeepsCollationAndComment();
    void renameKeepsTheDefinition_data();
    void renameKeepsTheDefinition();
    void backslashesUnderNoBackslashEscapes();
    void modeChangedWhileAskingIsRefused_data();
    void modeChangedWhileAskingIsRefused();
    void sheetCancelledWhileTheModeIsReadAsksNothing();
    void editKeepsWhatTheLineCannotShow_data();
    void editKeepsWhatTheLineCannotShow();
    void typeKeptUnderTheSessionMode_data();
    void typeKeptUnderTheSessionMode();
    void newColumnTypeKeptUnderTheSessionMode_data();
    void newColumnTypeKeptUnderTheSessionMode();
    void lineFeedInANameIsFound();
    void bitValuesAsTyped_data();
    void bitValuesAsTyped();
    void editsThatWouldLoseAreRefused_data();
    void editsThatWouldLoseAreRefused();
    void columnChangedOutsideIsRefused();
    void longValueInsertedWhole();
    void valueIsInsertedAsTypedAndPasted();
    void addIndexListsColumnsInTableOrder();
    void insertRowBrowsesAgain();
    void generatedColumnsInIndexAndRowForms();
    void columnNamesShownAsStored();
    void createUserShowsTheAccounts();
    void confirmedChangeIsRefusedWhileBusy_data();
    void confirmedChangeIsRefusedWhileBusy();

private:
    // Clicks the primary button and waits for the session and its refresh.
    void applyAndSettle(ManagementView &view);
    QString scalar(const QString &sql);
    void openTable();
    QString columnLine(const QString &table, const QString &column);
    QString openFreshTable(const QString &table, const QString &definition);
    ColumnInfo sessionColumn(const QString &name);
    void renameThroughTheSheet(const QString &from, const QString &to);
    // Sets the session's own SQL mode where `set` is given; gives the mode it has then.
    QString sessionMode(const QString &set);
    qint64 sessionStatus(const QString &counter);
    QString probe(const QString &table, const QString &column, Probe kind);

    // A connection of its own beside the session's. It prepares tables, plays the other client and
    // reads results back, so a check does not depend on what the session believes it did.
    std::unique_ptr<Admin> m_admin;
    // Handed to the session as its questions double. It counts the questions, keeps the last
    // title, detail and button or SQL text, and can run a hook while a question is open.
    std::shared_ptr<ConfirmRecorder> m_confirm = std::make_shared<ConfirmRecorder>();
    // One session serves all the tests, so its chosen database, open table, SQL mode and error
    // carry over from one to the next. A test that changes the SQL mode has to put it back.
    std::shared_ptr<ServerSession> m_session;
    QString m_database;
    QString m_extraDatabase;
    QString m_user;
    // Raised by the callback that the tests give their sheets: 1 means the sheet closed itself, 0
    // that it stayed open. It restarts at 0 for each row.
    int m_dismissed = 0;
};

// Prepares names and connections only; the databases and the user are made later, by the tests
// that check their creation. The client library is initialised before the admin connection and the
// session use it.
void ManagementApplyTest::initTestCase()
{
    MySQLConnection::initializeLibrary();
    m_admin = std::make_unique<Admin>();
    m_database = uniqueName(QStringLiteral("vt_mgmt"));
    m_extraDatabase = uniqueName(QStringLiteral("vt_mgmt_extra"));
    m_user = uniqueName(QStringLiteral("vt_user"));
    m_session = connectedSession(rootProfile(), services(m_confirm));
}

// Undoes what the tests left on the server, whichever of them ran: IF EXISTS covers a database or
// user that was never created.
void ManagementApplyTest::cleanupTestCase()
{
    // The session goes first, so it no longer uses the databases when they are dropped.
    m_session.reset();
    // Each drop has its own try block, so a failure on the first database still lets the second
    // one and the user be dropped.
    for (const QString &db : {m_database, m_extraDatabase}) {
        try {
            m_admin->run(QStringLiteral("DROP DATABASE IF EXISTS ") + SQL::identifier(db));
        } catch (const AppError &) {
        }
    }
    try {
        m_admin->run(QStringLiteral("DROP USER IF EXISTS ") + m_admin->literal(m_user)
            + QStringLiteral("@'localhost'"));
    } catch (const AppError &) {
    }
    // Released last, because the drops above run on this connection.
    m_admin.reset();
}

// Gives each row a recorder without earlier questions and a session without an earlier error.
// Tests of refusals end with an error set on purpose, and the next test may compare the error with
// nullopt.
void ManagementApplyTest::init()
{
    m_confirm->clear();
    m_dismissed = 0;
    m_session->setError(std::nullopt);
}

void ManagementApplyTest::cleanup()
{
    m_confirm->clear();
}

// Saved for a look by eye when a folder is given.
void saveLook(ManagementView &view, const QString &name)
{
    // Without a request for screenshots the sheet is not even shown, so a normal run spends no
    // time on windows here.
    if (!TestSupport::Screenshots::asked())
        return;
    view.show();
    // A failure ends the whole program through qFatal: QVERIFY in this free function would only
    // return from it and let the calling test go on.
    if (!QTest::qWaitForWindowExposed(&view) || !TestSupport::Screenshots().save(&view, name))
        qFatal("the sheet was never shown, or its picture not saved");
}

// The common path from a filled sheet to a finished change: click, let the question double answer,
// and wait until the session has no work left. It does not judge the outcome; callers check the
// error, m_dismissed and the server afterwards. A failed QVERIFY in here marks the test as failed
// but returns only to the caller.
void ManagementApplyTest::applyAndSettle(ManagementView &view)
{
    QPushButton *apply = view.findChild<QPushButton *>("apply");
    // click() works on a sheet that was never shown, so many tests skip show(). On a disabled
    // button it does nothing, and the caller's checks then find no change.
    apply->click();
    // While the change runs the button cannot start another.
    if (m_session->busy())
        QVERIFY(!apply->isEnabled());
    // Covers the refresh as well as the statement, so callers can compare the session's lists
    // directly after this helper.
    QVERIFY(settle(*m_session));
}

QString ManagementApplyTest::scalar(const QString &sql)
{
    // An SQL NULL becomes the visible text <NULL>, so it cannot be mistaken for an empty string
    // and a failed comparison says what was read.
    return m_admin->scalar(sql).value_or(QStringLiteral("<NULL>"));
}

// Opens `items` of m_database, which createTableLoadsTheTables must have made before. Sheets for a
// column, an index or a row take their columns from the table the session has open, so this comes
// before such a sheet is built.
void ManagementApplyTest::openTable()
{
    m_session->selectTable(QStringLiteral("items"), m_database);
    // The columns arrive with the session's queued work; a sheet built before it has settled would
    // see the table that was open earlier.
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->selectedTable(), QStringLiteral("items"));
}

// Clicks and settles by hand instead of through applyAndSettle, because it also checks the state
// between the two: the session at work, Apply disabled and Cancel still enabled.
void ManagementApplyTest::createDatabaseRefreshesTheList()
{
    ManagementView view(
        m_session.get(), ManagementSheet::CreateDatabase, std::nullopt, [this] { ++m_dismissed; });
    QTest::keyClicks(view.findChild<QLineEdit *>("databaseName"), m_database);
    view.findChild<QPushButton *>("apply")->click();
    // Nothing waits between the click and these checks, so they see what click() itself leaves
    // behind: a change already handed to the session and not yet reported as done.
    QVERIFY(m_session->busy());
    QCOMPARE(m_session->status(), QStringLiteral("Applying change…"));
    QVERIFY(!view.findChild<QPushButton *>("apply")->isEnabled());
    QVERIFY(view.findChild<QPushButton *>("cancel")->isEnabled());
    QVERIFY(settle(*m_session));
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Apply create database?"));
    // The character set in the statement is the form's own preset; the test types only the name.
    QCOMPARE(m_confirm->lastButtonOrSQL,
        QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4;").arg(m_database));
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QVERIFY(!view.isVisible());
    // Asks the server through the admin connection, so the sheet's statement is judged by its
    // effect and not only by its text.
    QCOMPARE(scalar("SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA WHERE "
                    "SCHEMA_NAME = "
                 + m_admin->literal(m_database)),
        QStringLiteral("utf8mb4"));
    // The list is the server's, in its order; other test programs, the integration checks'
    // runs among them, may add and drop databases meanwhile.
    const QStringList listed = ServerSession::databaseNames(m_admin->run("SHOW DATABASES"));
    QVERIFY(m_session->databases().contains(m_database));
    // The session read its list before `listed` was read here, so a database dropped in between is
    // in the first list and missing from the second. That is accepted only for names with the test
    // prefixes; another name the server does not list fails, and the message shows it.
    for (const QString &name : m_session->databases())
        QVERIFY2(
            listed.contains(name) || name.startsWith("vt") || name.startsWith("velmorant_test_"),
            qPrintable(name));
    QCOMPARE(m_session->status(), QStringLiteral("Ready"));
}

// Needs the database of the previous test: typing the same name again makes the server answer with
// error 1007, that the database exists.
void ManagementApplyTest::failedStatementKeepsTheSheetOpen()
{
    ManagementView view(
        m_session.get(), ManagementSheet::CreateDatabase, std::nullopt, [this] { ++m_dismissed; });
    QLineEdit *name = view.findChild<QLineEdit *>("databaseName");
    QTest::keyClicks(name, m_database);
    applyAndSettle(view);
    // value_or gives an empty text when there is no error, so an unexpected success fails this
    // check instead of reading an empty optional.
    QVERIFY2(m_session->error().value_or(QString()).startsWith("MySQL 1007: "),
        qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(m_session->status(), QStringLiteral("Applying change… failed"));
    QCOMPARE(m_dismissed, 0);
    // The two kinds of failure are kept apart: what the server answers goes to the session's
    // error, while the sheet's own error holds only what the form refuses before sending, and here
    // stays empty.
    QCOMPARE(view.state().error, QString());
    QCOMPARE(view.state().name, m_database);

    // Corrected, the same sheet applies.
    name->selectAll();
    // The typed letters replace the selected name. Without selectAll they would be added to the
    // old one.
    QTest::keyClicks(name, m_extraDatabase);
    applyAndSettle(view);
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = "
                 + m_admin->literal(m_extraDatabase)),
        QStringLiteral("1"));
    QVERIFY(m_session->databases().contains(m_extraDatabase));
}

// The sheet is opened before the database is chosen, so it must take over the new target while the
// user is already typing in it. The table made here, with the form's two preset columns, is the
// `items` that later tests use.
void ManagementApplyTest::createTableLoadsTheTables()
{
    ManagementView view(
        m_session.get(), ManagementSheet::CreateTable, std::nullopt, [this] { ++m_dismissed; });
    QLineEdit *firstName = view.findChild<QLineEdit *>("columnName");
    // The first column's name is preset to `id` with the cursor at its end, so this letter makes
    // `idx`. The text and cursor position 3 must survive the change of database; Backspace then
    // brings back `id` for the statement.
    QTest::keyClicks(firstName, "x");
    // The open sheet follows the session; what was typed stays, with the cursor.
    m_session->chooseDatabase(m_database);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->database(), m_database);
    QCOMPARE(view.findChild<QLabel *>("targetPath")->text(),
        m_session->profile().name + " / " + m_database);
    QCOMPARE(firstName->text(), QStringLiteral("idx"));
    QCOMPARE(firstName->cursorPosition(), 3);
    QTest::keyClick(firstName, Qt::Key_Backspace);
    QCOMPARE(view.state().columns[0].name, QStringLiteral("id"));
    QTest::keyClicks(view.findChild<QLineEdit *>("tableName"), "items");
    applyAndSettle(view);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Apply create table?"));
    QCOMPARE(m_confirm->lastDetail,
        "Target: " + m_session->profile().name + " / " + m_database
            + ". Schema changes can commit immediately.");
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QVERIFY(m_session->tables().contains(m_database));
    // The session keeps its tables by database name. A database created by this program holds just
    // the one table made here.
    const std::vector<TableInfo> tables = m_session->tables().value(m_database);
    QCOMPARE(tables.size(), size_t(1));
    QCOMPARE(tables[0].name, QStringLiteral("items"));
    // Flattens the columns into one text in table order. `name` has neither key nor extra, so its
    // two empty parts leave the two spaces at the end of the expected text.
    QCOMPARE(scalar("SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE, ' ', IS_NULLABLE, "
                    "' ', COLUMN_KEY, ' ', EXTRA) ORDER BY ORDINAL_POSITION SEPARATOR ', ') FROM "
                    "information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                 + m_admin->literal(m_database) + " AND TABLE_NAME = 'items'"),
        QStringLiteral("id bigint(20) NO PRI auto_increment, name varchar(255) YES  "));
}

void ManagementApplyTest::addColumnReopensTheTable()
{
    openTable();
    // Leaves the Data mode on purpose: the check at the end can then show that the refresh after
    // the change, and not the starting state, put the session into Data.
    m_session->setMode(WorkspaceMode::Structure);
    ManagementView view(
        m_session.get(), ManagementSheet::AddColumn, std::nullopt, [this] { ++m_dismissed; });
    QCOMPARE(view.findChild<QLabel *>("targetPath")->text(),
        m_session->profile().name + " / " + m_database + " / items");
    QTest::keyClicks(view.findChild<QLineEdit *>("columnName"), "note");
    ComboBox *type = view.findChild<ComboBox *>("columnType");
    // The type box is editable and already holds a type, so its text is selected first and the
    // typing replaces it.
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "varchar(20)");
    QTest::keyClicks(view.findChild<LongTextField *>("defaultValue"), "it's");
    applyAndSettle(view);
    // The default is sent as the hex of its UTF-8 bytes: i is 69, t is 74, the apostrophe 27 and s
    // 73. The quote therefore needs no escaping. The type, typed in small letters, is written in
    // capitals.
    QCOMPARE(m_confirm->lastButtonOrSQL,
        "ALTER TABLE " + SQL::qualified(m_database, "items")
            + "\nADD COLUMN `note` VARCHAR(20) NULL DEFAULT _utf8mb4 X'69742773';");
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    // The server reports a text default as an SQL literal, so the stored it's comes back in quotes
    // with its apostrophe doubled.
    QCOMPARE(
        scalar("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
            + m_admin->literal(m_database) + " AND TABLE_NAME = 'items' AND COLUMN_NAME = 'note'"),
        QStringLiteral("'it''s'"));
    // The table is open again in the Data mode, with the new column.
    QCOMPARE(m_session->mode(), WorkspaceMode::Data);
    // The two columns of createTableLoadsTheTables plus the new one, which ADD COLUMN without a
    // position puts last, at index 2.
    QCOMPARE(m_session->columns().size(), size_t(3));
    QCOMPARE(m_session->columns()[2].name, QStringLiteral("note"));
}

// Changes name, type and nullability in the form and checks that the rest of the definition, the
// collation, default and comment, goes through the rewritten column unharmed.
void ManagementApplyTest::editColumnKeepsCollationAndComment()
{
    // The admin connection gives the column a collation and a comment that the edit below never
    // touches. In the C++ text, backslash backslash n reaches the server as its escape for a line
    // feed, so the stored comment has two lines.
    m_admin->run("ALTER TABLE " + SQL::qualified(m_database, "items")
        + " MODIFY note VARCHAR(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT 'x' "
          "COMMENT 'keep: it''s\\nline'");
    // Opened again so that the session reads the column as just altered; the sheet works from the
    // session's copy of it.
    openTable();
    std::optional<ColumnInfo> note;
    for (const ColumnInfo &column : m_session->columns()) {
        if (column.name == u"note")
            note = column;
    }
    QVERIFY(note);
    ManagementView view(
        m_session.get(), ManagementSheet::ModifyColumn, note, [this] { ++m_dismissed; });
    QLineEdit *name = view.findChild<QLineEdit *>("columnName");
    QCOMPARE(name->text(), QStringLiteral("note"));
    QCOMPARE(view.findChild<ComboBox *>("columnType")->text(), QStringLiteral("VARCHAR(20)"));
    // The form shows the value itself, x, and not the quoted literal the server lists.
    QCOMPARE(view.findChild<LongTextField *>("defaultValue")->text(), QStringLiteral("x"));
    name->selectAll();
    QTest::keyClicks(name, "remark");
    ComboBox *type = view.findChild<ComboBox *>("columnType");
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "VARCHAR(40)");
    // The column allows NULL, so the box starts ticked and this click clears it; the server must
    // then report NO.
    view.findChild<QCheckBox *>("nullable")->click();
    applyAndSettle(view);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Apply edit column?"));
    QVERIFY2(!m_session->error(),
        qPrintable(m_session->error().value_or(QString()) + u'\n' + m_confirm->lastButtonOrSQL));
    QCOMPARE(m_dismissed, 1);
    // CONCAT_WS leaves out NULL parts instead of turning the whole result to NULL, so a lost
    // collation or default would show as a missing piece between the bars.
    QCOMPARE(scalar("SELECT CONCAT_WS('|', COLUMN_TYPE, IS_NULLABLE, COLLATION_NAME, "
                    "COLUMN_DEFAULT, COLUMN_COMMENT) FROM information_schema.COLUMNS WHERE "
                    "TABLE_SCHEMA = "
                 + m_admin->literal(m_database)
                 + " AND TABLE_NAME = 'items' AND COLUMN_NAME = 'remark'"),
        QStringLiteral("varchar(40)|NO|utf8mb4_bin|'x'|keep: it's\nline"));
    QCOMPARE(m_session->columns()[2].name, QStringLiteral("remark"));
}

// The column's line in SHOW CREATE TABLE, without its separator.
QString ManagementApplyTest::columnLine(const QString &table, const QString &column)
{
    // The statement answers with one row: the table's name, then the text of its definition, of
    // which each line is looked at in turn.
    const QStringList lines = m_admin->run("SHOW CREATE TABLE " + SQL::qualified(m_database, table))
                                  .rows.front()[1]
                                  .value_or(QString())
                                  .split(u'\n');
    for (QString line : lines) {
        // The indent, the quoted name and the space after it must all match. For `col` this passes
        // over `col2`, whose name goes on before the closing backtick, and key lines, which begin
        // with a keyword. A name holding a line feed is split over two lines and is not found
        // here.
        if (!line.startsWith("  " + SQL::identifier(column) + u' '))
            continue;
        // The last line of a definition has no comma, so a column compares equal whether or not
        // another line follows it.
        if (line.endsWith(u','))
            line.chop(1);
        return line.trimmed();
    }
    // A missing column gives a text no definition can equal, so the caller's comparison fails and
    // names the column.
    return QStringLiteral("<no line for %1>").arg(column);
}

// A new table of an id and a column `col` of the definition, open in the session; gives the
// column's line.
QString ManagementApplyTest::openFreshTable(const QString &table, const QString &definition)
{
    // Rows share a table name, and one that failed half way may have left its table behind.
    m_admin->run("DROP TABLE IF EXISTS " + SQL::qualified(m_database, table));
    m_admin->run("CREATE TABLE " + SQL::qualified(m_database, table) + " (id INT PRIMARY KEY, col "
        + definition + ")");
    // The admin connection made the table; the session has to select it to read its columns, which
    // the sheets are then given.
    m_session->selectTable(table, m_database);
    // QVERIFY returns nothing and so cannot be used in a function with a result. A failure is
    // returned as text starting with "<", which callers can test for or see in their comparison.
    if (!settle(*m_session) || m_session->selectedTable() != table)
        return QStringLiteral("<%1 did not open>").arg(table);
    return columnLine(table, "col");
}

// Gives the column as the session last read it, not as the server has it now. An unknown name
// yields a default ColumnInfo with an empty name instead of a failure.
ColumnInfo ManagementApplyTest::sessionColumn(const QString &name)
{
    for (const ColumnInfo &column : m_session->columns()) {
        if (column.name == name)
            return column;
    }
    return {};
}

// Opens the edit sheet of the column, types a new name over the old one and applies.
void ManagementApplyTest::renameThroughTheSheet(const QString &from, const QString &to)
{
    const ColumnInfo column = sessionColumn(from);
    // Catches the empty ColumnInfo that sessionColumn gives for an unknown name, before a sheet is
    // opened on it.
    QCOMPARE(column.name, from);
    ManagementView view(
        m_session.get(), ManagementSheet::ModifyColumn, column, [this] { ++m_dismissed; });
    QLineEdit *name = view.findChild<QLineEdit *>("columnName");
    name->selectAll();
    QTest::keyClicks(name, to);
    applyAndSettle(view);
    // A refusal by the form and an error from the server are checked apart, and the second message
    // adds the statement that was confirmed. A failure here returns only to the caller, which
    // checks m_dismissed itself.
    QVERIFY2(view.state().error.isEmpty(), qPrintable(view.state().error));
    QVERIFY2(!m_session->error(),
        qPrintable(m_session->error().value_or(QString()) + u'\n' + m_confirm->lastButtonOrSQL));
}

void ManagementApplyTest::renameKeepsTheDefinition_data()
{
    QTest::addColumn<QString>("definition");

    // Each definition is both the row's name and its data. Four backslashes in these C++ texts are
    // two in SQL and one in the stored value. Some rows hold texts that look like something else,
    // such as 'NULL' and '(1 + 1)', which must stay quoted texts and not become a keyword or an
    // expression.
    const QStringList kinds = {
        "INT NOT NULL",
        "INT NULL DEFAULT NULL",
        "INT UNSIGNED DEFAULT 5",
        "BIGINT NOT NULL DEFAULT -3",
        "BIGINT UNSIGNED NOT NULL AUTO_INCREMENT UNIQUE",
        "VARCHAR(255) NULL",
        "VARCHAR(20) NOT NULL DEFAULT ''",
        "VARCHAR(100) DEFAULT 'it''s a\\\\b'",
        "VARCHAR(10) DEFAULT 'NULL'",
        "VARCHAR(10) DEFAULT '(1 + 1)'",
        "CHAR(36) DEFAULT ' '",
        "CHAR(36) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL DEFAULT 'x' COMMENT 'key'",
        "TEXT DEFAULT 'plain'",
        "TEXT NOT NULL DEFAULT ''",
        "TEXT DEFAULT 'it''s a\\\\b'",
        "TINYTEXT DEFAULT 'short'",
        "MEDIUMTEXT COLLATE utf8mb4_unicode_ci DEFAULT 'm'",
        "LONGTEXT COLLATE utf8mb4_unicode_ci COMMENT 'it''s long'",
        "BLOB",
        "BLOB DEFAULT 'x''y\\\\z'",
        "JSON",
        "JSON NOT NULL DEFAULT '{\"k\": \"it''s\"}'",
        "DECIMAL(10,2) NOT NULL DEFAULT 1.50",
        "FLOAT DEFAULT 2.5",
        "DOUBLE DEFAULT -1e10",
        "DATE DEFAULT '2024-01-31'",
        "DATETIME DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP",
        "TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP",
        "BOOLEAN NOT NULL DEFAULT 1",
        "INT COMMENT 'with ''quotes'''",
        "INT COMMENT 'back\\\\slash'",
    };
    for (const QString &kind : kinds)
        QTest::newRow(qPrintable(kind)) << kind;
}

// Renaming makes the sheet write the whole column definition anew, so comparing the server's line
// before and after shows whether anything but the name changed. The second rename starts from the
// column list that the first one's refresh loaded.
void ManagementApplyTest::renameKeepsTheDefinition()
{
    QFETCH(QString, definition);
    const QString before = openFreshTable("kinds", definition);

    renameThroughTheSheet("col", "renamed");
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_dismissed, 1);
    // replace() changes the string it is called on, so it works on a copy: `before` is needed
    // unchanged for the comparison after the second rename.
    QCOMPARE(columnLine("kinds", "renamed"), QString(before).replace("`col`", "`renamed`"));

    // The refreshed column list edits again, back to where it started.
    renameThroughTheSheet("renamed", "col");
    QCOMPARE(m_confirm->asked, 2);
    QCOMPARE(m_dismissed, 2);
    QCOMPARE(columnLine("kinds", "col"), before);
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, "kinds"));
}

// The SQL mode belongs to a connection, so this must run on the session's own; setting it through
// m_admin would not reach the sheets. `set` is an SQL expression with its quotes: an empty string
// only reads the mode, while '' sets it to no modes at all.
QString ManagementApplyTest::sessionMode(const QString &set)
{
    QString mode;
    SessionEngineAccess::perform(
        *m_session, QStringLiteral("Mode"),
        [set](MySQLConnection &connection) {
            if (!set.isEmpty())
                connection.query("SET SESSION sql_mode = " + set);
            return connection.query("SELECT @@SESSION.sql_mode");
        },
        [&mode](const QueryResult &result) { mode = *result.rows.front().front(); });
    // The result callback writes to the local `mode`, so the session must have finished before
    // this function returns; until then `mode` is still null.
    settle(*m_session);
    return mode;
}

// Reads one of the server's counters for the session's connection, where the session's own
// statements are counted. It gives -1 when no result came back, a value no counter has.
qint64 ManagementApplyTest::sessionStatus(const QString &counter)
{
    qint64 value = -1;
    SessionEngineAccess::perform(
        *m_session, QStringLiteral("Status"),
        [counter](MySQLConnection &connection) {
            return connection.query("SHOW SESSION STATUS LIKE '" + counter + "'");
        },
        [&value](const QueryResult &result) { value = result.rows.front()[1]->toLongLong(); });
    settle(*m_session);
    return value;
}

// Under the session's NO_BACKSLASH_ESCAPES the confirmation writes the texts as that mode reads
// them, and what it shows is all that runs: the session's mode is not changed around it.
void ManagementApplyTest::backslashesUnderNoBackslashEscapes()
{
    // The stored default is it's a\b and the comment c:\dir, each with one backslash. The table is
    // made on the admin connection, which the change of the session's mode below does not touch.
    const QString before
        = openFreshTable("kinds", "TEXT DEFAULT 'it''s a\\\\b' COMMENT 'c:\\\\dir'");
    // Kept so that the mode can be put back below; the session is shared with the tests that
    // follow.
    const QString original = sessionMode(QString());
    const QString changed = sessionMode("'NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES'");
    QVERIFY(changed.split(u',').contains("NO_BACKSLASH_ESCAPES"));
    // Com_set_option counts SET statements. It is read after the mode was set above, so an equal
    // count later means that applying the edit sent no SET of its own.
    const qint64 modeChanges = sessionStatus("Com_set_option");

    renameThroughTheSheet("col", "renamed");
    QCOMPARE(m_dismissed, 1);
    // In this mode a backslash is an ordinary character, so the statement carries it once: the C++
    // text "a\\b" is a\b. With escapes on, the same value is written a\\b, as the second half of
    // the test expects.
    QVERIFY2(m_confirm->lastButtonOrSQL.endsWith(" NULL DEFAULT 'it''s a\\b' COMMENT 'c:\\dir';"),
        qPrintable(m_confirm->lastButtonOrSQL));
    QCOMPARE(sessionStatus("Com_set_option"), modeChanges);
    QCOMPARE(columnLine("kinds", "renamed"), QString(before).replace("`col`", "`renamed`"));
    // Applying must leave the mode as it was found, not only avoid counted statements.
    QCOMPARE(sessionMode(QString()), changed);

    // Read with backslash escapes again, the same edit writes them.
    sessionMode(m_admin->literal(original));
    renameThroughTheSheet("renamed", "col");
    QVERIFY2(
        m_confirm->lastButtonOrSQL.endsWith(" NULL DEFAULT 'it''s a\\\\b' COMMENT 'c:\\\\dir';"),
        qPrintable(m_confirm->lastButtonOrSQL));
    QCOMPARE(columnLine("kinds", "col"), before);
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, "kinds"));
}

// `shown` is the mode while the statement is written and `meanwhile` the one set during the
// question; both are SQL literals for sessionMode. The empty `shown` of the first row leaves the
// session in the mode it already has.
void ManagementApplyTest::modeChangedWhileAskingIsRefused_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("meanwhile");
    QTest::addRow("escapes turned off") << ""
                                        << "'NO_BACKSLASH_ESCAPES'";
    QTest::addRow("escapes turned on") << "'NO_BACKSLASH_ESCAPES'"
                                       << "''";
}

// The statement is written for the mode read before the question; when the session's mode
// changes while it is asked, the confirmed text would mean something else, so it is not sent.
void ManagementApplyTest::modeChangedWhileAskingIsRefused()
{
    QFETCH(QString, shown);
    QFETCH(QString, meanwhile);
    // Lets this test run without createDatabaseRefreshesTheList before it, for example when it is
    // chosen alone by name.
    m_admin->run("CREATE DATABASE IF NOT EXISTS " + SQL::identifier(m_database));
    const QString original = sessionMode(QString());
    // A failed QCOMPARE returns from the test at once, so the clean-up sits in a guard. The hook
    // is removed first, since it refers to local variables of this function.
    const auto restore = qScopeGuard([&] {
        m_confirm->whileAsking = nullptr;
        sessionMode(m_admin->literal(original));
        m_admin->run("DROP TABLE IF EXISTS " + SQL::qualified(m_database, "moded"));
    });
    // Set before the sheet applies, so the statement is written for this mode; the default a\b has
    // the backslash whose spelling depends on it.
    sessionMode(shown);
    const QString before = openFreshTable("moded", "TEXT DEFAULT 'a\\\\b'");
    ManagementView view(m_session.get(), ManagementSheet::ModifyColumn, sessionColumn("col"),
        [this] { ++m_dismissed; });
    QLineEdit *name = view.findChild<QLineEdit *>("columnName");
    name->selectAll();
    QTest::keyClicks(name, "renamed");
    // Another step of the window changes the mode while the question is open.
    m_confirm->whileAsking = [&] { sessionMode(meanwhile); };
    // The order inside this call is the point: the sheet has the mode read, asks its question, the
    // hook changes the mode, and the confirmed statement is then held against the mode the session
    // has by that time.
    applyAndSettle(view);
    QCOMPARE(m_confirm->asked, 1);
    // The refusal comes after the confirmation, so it stands in the session's error and not in the
    // sheet's. The sheet stays open with the new name still typed.
    QCOMPARE(m_session->error(),
        std::optional<QString>(u"The session's SQL mode changed before the change ran. Apply "
                               "again to review it for the new mode."_qs));
    QCOMPARE(m_dismissed, 0);
    QCOMPARE(columnLine("moded", "col"), before);

    // Applied again, it is written for the new mode and keeps the default.
    m_confirm->whileAsking = nullptr;
    // Cleared so that the comparison with nullopt below speaks only of the second attempt.
    m_session->setError(std::nullopt);
    applyAndSettle(view);
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(columnLine("moded", "renamed"), QString(before).replace("`col`", "`renamed`"));
}

// The mode is read before the question: a sheet cancelled while it is read asks nothing and
// changes nothing, even while its window still exists.
void ManagementApplyTest::sheetCancelledWhileTheModeIsReadAsksNothing()
{
    m_admin->run("CREATE DATABASE IF NOT EXISTS " + SQL::identifier(m_database));
    // The backslash in the default matters: the text of the statement depends on the SQL mode, so
    // the sheet has the mode read before it asks. That leaves a moment in which it can be
    // cancelled.
    const QString before = openFreshTable("cancelled", "TEXT DEFAULT 'a\\\\b'");
    const auto drop = qScopeGuard(
        [&] { m_admin->run("DROP TABLE IF EXISTS " + SQL::qualified(m_database, "cancelled")); });
    ManagementView view(m_session.get(), ManagementSheet::ModifyColumn, sessionColumn("col"),
        [this] { ++m_dismissed; });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QLineEdit *name = view.findChild<QLineEdit *>("columnName");
    name->selectAll();
    QTest::keyClicks(name, "renamed");
    QTest::mouseClick(view.findChild<QPushButton *>("apply"), Qt::LeftButton);
    // The session is busy with reading the mode, not with the change; the question has not been
    // asked yet.
    QVERIFY(m_session->busy());
    // Escape dismisses the sheet at once while its object, a local of this test, lives on. The
    // answer with the mode therefore still finds a sheet, which must see that it was cancelled.
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(m_dismissed, 1);
    // Only after the mode has arrived does a count of 0 mean anything: before that the question
    // could still have been on its way.
    QVERIFY(settle(*m_session));
    QCOMPARE(m_confirm->asked, 0);
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(columnLine("cancelled", "col"), before);
}

// What a freshly inserted row holds by default, byte for byte, or a geometry column's spatial
// reference: what the column line cannot show.
QString ManagementApplyTest::probe(const QString &table, const QString &column, Probe kind)
{
    // A spatial reference belongs to the column and not to a row, so it is read from the server's
    // catalogue without inserting anything.
    if (kind == Probe::SpatialReference) {
        return scalar("SELECT SRID FROM information_schema.GEOMETRY_COLUMNS WHERE G_TABLE_SCHEMA = "
            + m_admin->literal(m_database) + " AND G_TABLE_NAME = " + m_admin->literal(table)
            + " AND G_GEOMETRY_COLUMN = " + m_admin->literal(column));
    }
    const QString target = SQL::qualified(m_database, table);
    // The next free id, which is 1 in an empty table: COALESCE turns the missing maximum into 0.
    // The same table can so be probed several times without a duplicate key.
    const QString id = scalar("SELECT COALESCE(MAX(id), 0) + 1 FROM " + target);
    // Only the id is given, so the server fills the other column from its default, and HEX below
    // shows the very bytes it stored.
    m_admin->run("INSERT INTO " + target + " (id) VALUES (" + id + ")");
    return scalar(
        "SELECT HEX(" + SQL::identifier(column) + ") FROM " + target + " WHERE id = " + id);
}

void ManagementApplyTest::editKeepsWhatTheLineCannotShow_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<Probe>("kind");
    QTest::addColumn<QString>("held");

    // `held` is the hex of the stored bytes: the rocket is F09F9A80 in UTF-8, the space 20, g 67
    // and o 6F. A conversion that cannot carry 4-byte characters would change them.
    QTest::addRow("4-byte characters") << QString::fromUtf8("VARCHAR(20) DEFAULT '🚀 go'")
                                       << Probe::DefaultBytes << "F09F9A8020676F";
    QTest::addRow("binary bytes 00 and FF")
        << "VARBINARY(8) DEFAULT x'ff00fe'" << Probe::DefaultBytes << "FF00FE";
    // A BINARY(3) column fills the two given bytes, 00 and FF, up to three with a 00.
    QTest::addRow("padded binary")
        << "BINARY(3) DEFAULT x'00ff'" << Probe::DefaultBytes << "00FF00";
    QTest::addRow("binary text") << "VARBINARY(8) DEFAULT 'a''\\\\b'" << Probe::DefaultBytes
                                 << "61275C62";
    // In latin1 é is the single byte E9, followed by 3F for the question mark and 5C for the
    // backslash. A real question mark stands beside a letter that a poor conversion could turn
    // into one.
    QTest::addRow("latin1 with a question mark")
        << QString::fromUtf8("VARCHAR(10) CHARACTER SET latin1 DEFAULT 'é?\\\\'")
        << Probe::DefaultBytes << "E93F5C";
    QTest::addRow("a real question mark") << "CHAR(5) DEFAULT '?'" << Probe::DefaultBytes << "3F";
    QTest::addRow("4-byte characters in a TEXT")
        << QString::fromUtf8("TEXT DEFAULT '🚀'") << Probe::DefaultBytes << "F09F9A80";
    // This and the next row hold texts that read like the current time function. Written without
    // quotes, they would become the time of the insert instead of these letters.
    QTest::addRow("a text reading CURRENT_TIMESTAMP")
        << "VARCHAR(30) DEFAULT 'CURRENT_TIMESTAMP'" << Probe::DefaultBytes
        << "43555252454E545F54494D455354414D50";
    QTest::addRow("a text reading current_timestamp()")
        << "VARCHAR(30) DEFAULT 'current_timestamp()'" << Probe::DefaultBytes
        << "63757272656E745F74696D657374616D702829";
    QTest::addRow("GEOMETRY with a spatial reference")
        << "GEOMETRY REF_SYSTEM_ID=4326 NULL" << Probe::SpatialReference << "4326";
    QTest::addRow("POINT with a spatial reference")
        << "POINT REF_SYSTEM_ID=3857 NOT NULL" << Probe::SpatialReference << "3857";
}

// Renamed, then applied with nothing changed: the default's bytes and the spatial reference stay.
void ManagementApplyTest::editKeepsWhatTheLineCannotShow()
{
    QFETCH(QString, definition);
    QFETCH(Probe, kind);
    QFETCH(QString, held);
    const QString before = openFreshTable("kinds", definition);
    // Checks the starting point first: if the server did not store what the row says, the
    // comparisons after the edit would prove nothing.
    QCOMPARE(probe("kinds", "col", kind), held);

    renameThroughTheSheet("col", "renamed");
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(columnLine("kinds", "renamed"), QString(before).replace("`col`", "`renamed`"));
    QCOMPARE(probe("kinds", "renamed", kind), held);

    // The new name equals the old one, so the form goes out with nothing changed. It is still
    // applied, as the second dismissal shows, and must rewrite the column to the same default or
    // spatial reference.
    renameThroughTheSheet("renamed", "renamed");
    QCOMPARE(m_dismissed, 2);
    QCOMPARE(probe("kinds", "renamed", kind), held);
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, "kinds"));
}

// MariaDB reads some type names differently under these modes: in ORACLE a DATE is a DATETIME and
// a BLOB a LONGBLOB, and in MAXDB a TIMESTAMP is a DATETIME. `type` is what the column must still
// be after the edit.
void ManagementApplyTest::typeKeptUnderTheSessionMode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("type");
    QTest::addRow("DATE under ORACLE") << "ORACLE"
                                       << "DATE DEFAULT '2024-01-31'"
                                       << "date";
    QTest::addRow("TIMESTAMP under MAXDB") << "MAXDB"
                                           << "TIMESTAMP(3) NULL DEFAULT NULL"
                                           << "timestamp(3)";
    QTest::addRow("BLOB under ORACLE") << "ORACLE"
                                       << "BLOB"
                                       << "blob";
    QTest::addRow("DATETIME under ORACLE") << "ORACLE"
                                           << "DATETIME DEFAULT '2024-01-31 10:00:00'"
                                           << "datetime";
}

void ManagementApplyTest::typeKeptUnderTheSessionMode()
{
    QFETCH(QString, mode);
    QFETCH(QString, definition);
    QFETCH(QString, type);
    const QString original = sessionMode(QString());
    sessionMode(m_admin->literal(mode));
    // The table is made by the admin connection, where the session's mode does not apply, so the
    // column starts out with the type its definition names.
    const QString before = openFreshTable("moded", definition);
    // Asks information_schema for the type through the admin connection, so the session's mode has
    // no part in how it is reported.
    const auto columnType = [this](const QString &column) {
        return scalar("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
            + m_admin->literal(m_database)
            + " AND TABLE_NAME = 'moded' AND COLUMN_NAME = " + m_admin->literal(column));
    };
    QCOMPARE(columnType("col"), type);

    renameThroughTheSheet("col", "renamed");
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(columnType("renamed"), type);
    QCOMPARE(columnLine("moded", "renamed"), QString(before).replace("`col`", "`renamed`"));
    sessionMode(m_admin->literal(original));
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, "moded"));
}

void ManagementApplyTest::newColumnTypeKeptUnderTheSessionMode_data()
{
    QTest::addColumn<ManagementSheet>("sheet");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");
    // Runs the same three types through both sheets that can make a column, which gives six rows;
    // the %s puts the sheet's name into each row's name.
    for (const auto &[sheet, name] : {std::pair {ManagementSheet::CreateTable, "create table"},
             std::pair {ManagementSheet::AddColumn, "add column"}}) {
        QTest::addRow("%s: DATE under ORACLE", name) << sheet << "ORACLE"
                                                     << "date"
                                                     << "`col` date DEFAULT NULL";
        // For a nullable TIMESTAMP the server writes NULL out before DEFAULT NULL, which it does
        // not do for the DATE and DATETIME rows.
        QTest::addRow("%s: TIMESTAMP under MAXDB", name) << sheet << "MAXDB"
                                                         << "timestamp(3)"
                                                         << "`col` timestamp(3) NULL DEFAULT NULL";
        QTest::addRow("%s: DATETIME under ORACLE", name) << sheet << "ORACLE"
                                                         << "datetime"
                                                         << "`col` datetime DEFAULT NULL";
    }
}

// A column made by the sheets has the type chosen, whatever the session's mode calls it.
void ManagementApplyTest::newColumnTypeKeptUnderTheSessionMode()
{
    QFETCH(ManagementSheet, sheet);
    QFETCH(QString, mode);
    QFETCH(QString, typed);
    QFETCH(QString, line);
    const QString table = QStringLiteral("moded_new");
    // The two sheets start from different ground: adding a column needs the table open in the
    // session, with an INT `col` already in it, while creating one needs the name free and only
    // the database chosen.
    if (sheet == ManagementSheet::AddColumn)
        QVERIFY(openFreshTable(table, "INT").startsWith("`col` int("));
    else {
        m_admin->run("DROP TABLE IF EXISTS " + SQL::qualified(m_database, table));
        m_session->chooseDatabase(m_database);
        QVERIFY(settle(*m_session));
        QCOMPARE(m_session->database(), m_database);
    }
    // Read and changed after the preparation above, so the session's new mode is in force when the
    // sheet writes its statement.
    const QString original = sessionMode(QString());
    sessionMode(m_admin->literal(mode));

    ManagementView view(m_session.get(), sheet, std::nullopt, [this] { ++m_dismissed; });
    view.show();
    if (sheet == ManagementSheet::CreateTable)
        QTest::keyClicks(view.findChild<QLineEdit *>("tableName"), table);
    // The last card: the new column, or the create sheet's second one.
    QLineEdit *name = view.findChildren<QLineEdit *>("columnName").back();
    name->selectAll();
    // The table opened for the add sheet already has a `col`, so the new column needs another name
    // there.
    QTest::keyClicks(name, sheet == ManagementSheet::AddColumn ? "col2" : "col");
    ComboBox *type = view.findChildren<ComboBox *>("columnType").back();
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), typed);
    applyAndSettle(view);
    QVERIFY2(!m_session->error(),
        qPrintable(m_session->error().value_or(QString()) + u'\n' + m_confirm->lastButtonOrSQL));
    QCOMPARE(m_dismissed, 1);
    sessionMode(m_admin->literal(original));
    const QString column = sheet == ManagementSheet::AddColumn ? "col2" : "col";
    // The expected lines are written for `col`; for the add sheet the quoted name is exchanged for
    // `col2` before comparing.
    QCOMPARE(columnLine(table, column), QString(line).replace("`col`", SQL::identifier(column)));
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, table));
}

// The definition of a column whose name holds a line feed is found: what the form would drop is
// refused, the rest is kept.
void ManagementApplyTest::lineFeedInANameIsFound()
{
    const QString table = SQL::qualified(m_database, "fed");
    m_admin->run("DROP TABLE IF EXISTS " + table);
    // The \n in these C++ names is a real line feed inside the backticks. The first column carries
    // INVISIBLE and a CHECK, which the form cannot keep; the second only a default and a comment,
    // which it can.
    m_admin->run("CREATE TABLE " + table
        + " (id INT PRIMARY KEY, `a\nb` INT INVISIBLE DEFAULT 1 CHECK (`a\nb` > 0), "
          "`c\nd` VARCHAR(10) DEFAULT 'x' COMMENT 'kept')");
    m_session->selectTable("fed", m_database);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->selectedTable(), QStringLiteral("fed"));

    ManagementView refused(m_session.get(), ManagementSheet::ModifyColumn, sessionColumn("a\nb"),
        [this] { ++m_dismissed; });
    QLineEdit *name = refused.findChild<QLineEdit *>("columnName");
    name->selectAll();
    QTest::keyClicks(name, "ab");
    // A plain click is enough, with no wait: the form refuses by itself before the session has
    // anything to do, so the error can be read at once.
    refused.findChild<QPushButton *>("apply")->click();
    const QString message
        = QStringLiteral("This form would drop the column's INVISIBLE, CHECK "
                         "(`a\nb` > 0). Use the SQL editor to modify this column.");
    QCOMPARE(refused.state().error, message);
    QCOMPARE(refused.findChild<QLabel *>("error")->text(), message);
    QCOMPARE(m_confirm->asked, 0);

    // The new name has no line feed, so columnLine can find the column afterwards. It could not
    // have found the old one, which is why the expected definition is spelled out here.
    renameThroughTheSheet("c\nd", "cd");
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(
        columnLine("fed", "cd"), QStringLiteral("`cd` varchar(10) DEFAULT 'x' COMMENT 'kept'"));
    m_admin->run("DROP TABLE " + table);
}

// `stored` is the column read as a number: b'101' is 4 + 1 = 5, and 0xFF00 is 255 * 256 = 65280.
// Sent as a text, the digit 5 would be the byte 35 in hex, which is 53.
void ManagementApplyTest::bitValuesAsTyped_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addRow("a number") << "BIT(8)"
                              << "5"
                              << "5";
    QTest::addRow("a number of three digits") << "BIT(8)"
                                              << "200"
                                              << "200";
    QTest::addRow("one bit set") << "BIT(1)"
                                 << "1"
                                 << "1";
    QTest::addRow("one bit clear") << "BIT(1)"
                                   << "0"
                                   << "0";
    QTest::addRow("bits") << "BIT(8)"
                          << "b'101'"
                          << "5";
    QTest::addRow("hex digits as the grid shows them") << "BIT(64)"
                                                       << "0xFF00"
                                                       << "65280";
}

// Typed into the row form: a BIT column stores the number, not the bytes of its digits.
void ManagementApplyTest::bitValuesAsTyped()
{
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QVERIFY(openFreshTable("bits", type + " NULL").startsWith("`col` bit("));
    ManagementView view(
        m_session.get(), ManagementSheet::InsertRow, std::nullopt, [this] { ++m_dismissed; });
    view.show();
    // Value fields start disabled on Default; entry 1 of each mode box is Value and enables the
    // field beside it, so both are chosen before anything is typed.
    for (const char *column : {"id", "col"}) {
        QComboBox *mode = view.findChild<QComboBox *>(QStringLiteral("valueMode:") + column);
        QVERIFY(mode);
        QVERIFY(UserInput::pickEntry(mode, 1));
    }
    LongTextField *value = view.findChild<LongTextField *>("value:col");
    QTest::keyClicks(view.findChild<LongTextField *>("value:id"), "1");
    QTest::keyClicks(value, typed);
    applyAndSettle(view);
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(m_dismissed, 1);
    // Adding 0 makes the server give the BIT column as a decimal number instead of raw bytes.
    QCOMPARE(scalar("SELECT col + 0 FROM " + SQL::qualified(m_database, "bits")), stored);
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, "bits"));
}

// Pairs each definition with the exact message. The first three name the part the form would drop,
// as the server writes it: a CHECK typed with col comes back with the name in backticks. The last
// two have a default that is computed, which has a message of its own.
void ManagementApplyTest::editsThatWouldLoseAreRefused_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("message");

    const QString editor = QStringLiteral(". Use the SQL editor to modify this column.");
    const QString expression
        = QStringLiteral("Use the SQL editor to preserve this column's expression default.");
    QTest::addRow("column CHECK") << "INT CHECK (col > 0)"
                                  << "This form would drop the column's CHECK (`col` > 0)" + editor;
    QTest::addRow("INVISIBLE") << "INT INVISIBLE DEFAULT 1"
                               << "This form would drop the column's INVISIBLE" + editor;
    // The server adds a validity check of its own to a JSON column. Only the one given here
    // appears in the message, since the server's returns with the type.
    QTest::addRow("CHECK beside JSON's own")
        << "JSON CHECK (JSON_LENGTH(col) < 5)"
        << "This form would drop the column's CHECK (json_length(`col`) < 5)" + editor;
    QTest::addRow("expression default") << "INT DEFAULT (1 + 1)" << expression;
    QTest::addRow("function default") << "VARCHAR(36) DEFAULT (uuid())" << expression;
}

void ManagementApplyTest::editsThatWouldLoseAreRefused()
{
    QFETCH(QString, definition);
    QFETCH(QString, message);
    const QString before = openFreshTable("refused", definition);

    ManagementView view(m_session.get(), ManagementSheet::ModifyColumn, sessionColumn("col"),
        [this] { ++m_dismissed; });
    QLineEdit *name = view.findChild<QLineEdit *>("columnName");
    name->selectAll();
    QTest::keyClicks(name, "renamed");
    view.findChild<QPushButton *>("apply")->click();
    // Refused in the sheet, before anything is asked or queued.
    QCOMPARE(view.state().error, message);
    QCOMPARE(view.findChild<QLabel *>("error")->text(), message);
    QCOMPARE(m_confirm->asked, 0);
    // The session was never given work, and the error is the sheet's and not the session's:
    // nothing was sent that would have to be undone.
    QVERIFY(!m_session->busy());
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 0);
    QCOMPARE(columnLine("refused", "col"), before);
    QVERIFY(settle(*m_session));
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, "refused"));
}

void ManagementApplyTest::columnChangedOutsideIsRefused()
{
    openFreshTable("outside", "INT DEFAULT 1");
    // The sheet takes the column as the session read it, with default 1. That copy does not follow
    // the server while the sheet is open.
    ManagementView view(m_session.get(), ManagementSheet::ModifyColumn, sessionColumn("col"),
        [this] { ++m_dismissed; });
    QLineEdit *name = view.findChild<QLineEdit *>("columnName");
    name->selectAll();
    QTest::keyClicks(name, "renamed");
    // Another client changes the column while the sheet is open.
    m_admin->run("ALTER TABLE " + SQL::qualified(m_database, "outside")
        + " MODIFY col INT DEFAULT 2 COMMENT 'theirs'");
    const QString theirs = columnLine("outside", "col");
    QVERIFY(theirs.contains("COMMENT 'theirs'"));
    // The question is still asked, because the form knows nothing of the other client. The
    // difference is found when the confirmed change runs, before the column is altered; otherwise
    // default 2 and the comment would be overwritten from the old copy.
    applyAndSettle(view);
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_session->error(),
        std::optional<QString>(
            QStringLiteral("The column col has changed on the server since the "
                           "table was opened. Open the table again to edit it.")));
    QCOMPARE(m_dismissed, 0);
    QCOMPARE(columnLine("outside", "col"), theirs);

    // Read again, the same edit keeps what the other client added.
    m_session->selectTable("outside", m_database);
    QVERIFY(settle(*m_session));
    // A new sheet is needed: the first one still holds the old definition, and selecting the table
    // again refreshes only the session's columns.
    ManagementView again(m_session.get(), ManagementSheet::ModifyColumn, sessionColumn("col"),
        [this] { ++m_dismissed; });
    QLineEdit *newName = again.findChild<QLineEdit *>("columnName");
    newName->selectAll();
    QTest::keyClicks(newName, "renamed");
    applyAndSettle(again);
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(columnLine("outside", "renamed"),
        QStringLiteral("`renamed` int(11) DEFAULT 2 COMMENT 'theirs'"));
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, "outside"));
}

void ManagementApplyTest::longValueInsertedWhole()
{
    m_admin->run("CREATE TABLE " + SQL::qualified(m_database, "long_values")
        + " (id INT AUTO_INCREMENT PRIMARY KEY, body LONGTEXT)");
    m_session->selectTable(QStringLiteral("long_values"), m_database);
    QVERIFY(settle(*m_session));
    ManagementView view(
        m_session.get(), ManagementSheet::InsertRow, std::nullopt, [this] { ++m_dismissed; });
    // The window is shown because the mode is chosen and the text pasted through keyboard focus,
    // as a user would do it.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QComboBox *mode = view.findChild<QComboBox *>("valueMode:body");
    QVERIFY(mode);
    mode->setFocus();
    // From Default down to Value.
    QTest::keyClick(mode, Qt::Key_Down);
    QCOMPARE(mode->currentText(), QStringLiteral("Value"));
    LongTextField *value = view.findChild<LongTextField *>("value:body");
    QVERIFY(value->isEnabled());
    value->setFocus();
    // 100,000 characters are well above the 32,767 at which a plain QLineEdit cuts its text by
    // default, so a limit left in the field would show here as a shorter length.
    QCOMPARE(UserInput::lengthAfterLongPaste(value, 100000), 100000);
    const QString text = value->text();
    applyAndSettle(view);
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    // Joins two answers from the server, the stored length and whether the body equals the field's
    // text. 100000:1 means nothing was cut and nothing altered.
    QCOMPARE(scalar("SELECT CONCAT(LENGTH(body), ':', body = '" + text + "') FROM "
                 + SQL::qualified(m_database, "long_values")),
        QStringLiteral("100000:1"));
}

// Line breaks, a no-break space and a typed zero-width non-joiner reach the row as they were
// pasted and typed; what was undone does not. A screen reader reads the field as a line edit.
void ManagementApplyTest::valueIsInsertedAsTypedAndPasted()
{
    QVERIFY(openFreshTable("typed_values", "TEXT NULL").startsWith("`col` text"));
    ManagementView view(
        m_session.get(), ManagementSheet::InsertRow, std::nullopt, [this] { ++m_dismissed; });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (const char *column : {"id", "col"})
        QVERIFY(UserInput::pickEntry(
            view.findChild<QComboBox *>(QStringLiteral("valueMode:") + column), 1));
    QTest::keyClicks(view.findChild<LongTextField *>("value:id"), "7");
    LongTextField *value = view.findChild<LongTextField *>("value:col");
    // Holds both kinds of line break, CR LF and a lone LF, and a no-break space, which a text
    // field could easily turn into one kind of break and an ordinary space.
    const QString pasted = QStringLiteral("first\r\nsecond\nthird\u00A0end");
    QApplication::clipboard()->setText(pasted);
    value->setFocus();
    QTest::keyClick(value, Qt::Key_V, Qt::ControlModifier);
    UserInput::typeText(value, QStringLiteral("\u200Cd"));
    // End puts the cursor behind the text, zz is typed there, and one Ctrl+Z takes it away again.
    // `expected` has no zz, so the undone letters must not reach the row.
    QTest::keyClick(value, Qt::Key_End);
    QTest::keyClicks(value, "zz");
    QTest::keyClick(value, Qt::Key_Z, Qt::ControlModifier);
    const QString expected = pasted + QStringLiteral("\u200Cd");

    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(value);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::EditableText);
    // Named after the column it stands beside.
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("col"));
    QCOMPARE(reader->text(QAccessible::Value), expected);

    applyAndSettle(view);
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(m_dismissed, 1);
    // Compared as hex because the differences would be invisible as text: the no-break space must
    // arrive as C2A0, the non-joiner as E2808C and the first line break as 0D0A.
    QCOMPARE(scalar("SELECT HEX(col) FROM " + SQL::qualified(m_database, "typed_values")),
        QString::fromLatin1(expected.toUtf8().toHex().toUpper()));
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, "typed_values"));
}

// Needs `remark`, the name that editColumnKeepsCollationAndComment gave the third column of
// `items`.
void ManagementApplyTest::addIndexListsColumnsInTableOrder()
{
    openTable();
    ManagementView view(
        m_session.get(), ManagementSheet::AddIndex, std::nullopt, [this] { ++m_dismissed; });
    QTest::keyClicks(view.findChild<QLineEdit *>("indexName"), "by_remark");
    QVERIFY(view.findChild<QCheckBox *>("indexColumn:remark"));
    QVERIFY(view.findChild<QCheckBox *>("indexColumn:id"));
    view.findChild<QCheckBox *>("uniqueIndex")->click();
    // `remark` is ticked before `id`, yet the statement lists `id` first: the selection is a set
    // without an order, and the columns are written in the order of the table.
    view.findChild<QCheckBox *>("indexColumn:remark")->click();
    view.findChild<QCheckBox *>("indexColumn:id")->click();
    QCOMPARE(view.state().selected, QSet<QString>({"remark", "id"}));
    applyAndSettle(view);
    QCOMPARE(m_confirm->lastButtonOrSQL,
        "CREATE UNIQUE INDEX `by_remark` ON " + SQL::qualified(m_database, "items")
            + " (`id`, `remark`);");
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    // NON_UNIQUE is 0 for a unique index, so each column is followed by :0, in the order of the
    // index.
    QCOMPARE(
        scalar("SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ':', NON_UNIQUE) ORDER BY SEQ_IN_INDEX) "
               "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
            + m_admin->literal(m_database)
            + " AND TABLE_NAME = 'items' AND INDEX_NAME = 'by_remark'"),
        QStringLiteral("id:0,remark:0"));
    QCOMPARE(m_session->mode(), WorkspaceMode::Data);
    QCOMPARE(m_session->selectedTable(), QStringLiteral("items"));
}

void ManagementApplyTest::insertRowBrowsesAgain()
{
    openTable();
    ManagementView view(
        m_session.get(), ManagementSheet::InsertRow, std::nullopt, [this] { ++m_dismissed; });
    view.show();
    // id, name and remark; every value field starts disabled on "Default".
    LongTextField *nameValue = view.findChild<LongTextField *>("value:name");
    QVERIFY(nameValue && view.findChild<QComboBox *>("valueMode:remark"));
    QVERIFY(!nameValue->isEnabled());
    QComboBox *nameMode = view.findChild<QComboBox *>("valueMode:name");
    // Default, Value and NULL. `id` and `remark` do not allow NULL, so their boxes offer only the
    // first two.
    QCOMPARE(nameMode->count(), 3);
    QCOMPARE(view.findChild<QComboBox *>("valueMode:id")->count(), 2);
    QCOMPARE(view.findChild<QComboBox *>("valueMode:remark")->count(), 2);
    QVERIFY(UserInput::pickEntry(nameMode, 1));
    QVERIFY(nameValue->isEnabled());
    QTest::keyClicks(nameValue, "pen's");
    QComboBox *remarkMode = view.findChild<QComboBox *>("valueMode:remark");
    // Value is chosen for `remark` and nothing typed, which means an empty text; left on Default,
    // the column would not appear in the statement.
    QVERIFY(UserInput::pickEntry(remarkMode, 1));
    // Back to Default and on again: the typed text stays.
    QVERIFY(UserInput::pickEntry(nameMode, 0));
    QVERIFY(!nameValue->isEnabled());
    QCOMPARE(nameValue->text(), QStringLiteral("pen's"));
    // NULL disables the field without emptying it, so going back to Value below sends the text
    // typed earlier.
    QVERIFY(UserInput::pickEntry(nameMode, 2));
    QCOMPARE(nameMode->currentText(), QStringLiteral("NULL"));
    QVERIFY(!nameValue->isEnabled());
    QCOMPARE(nameValue->text(), QStringLiteral("pen's"));
    QVERIFY(UserInput::pickEntry(nameMode, 1));
    QVERIFY(nameValue->isEnabled());
    applyAndSettle(view);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Apply insert row?"));
    // `id` stayed on Default and is left out, so the server numbers the row. The name goes out as
    // hex, 70 65 6e 27 73 for p, e, n, the apostrophe and s, and the untouched `remark` as an
    // empty text.
    QCOMPARE(m_confirm->lastButtonOrSQL,
        "INSERT INTO " + SQL::qualified(m_database, "items")
            + " (`name`, `remark`)\nVALUES (_utf8mb4 X'70656e2773', '');");
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    // This is the first row put into `items`, so its generated id is 1. CONCAT would give NULL if
    // either text had been stored as NULL.
    QCOMPARE(scalar("SELECT CONCAT(id, '|', name, '|', remark) FROM "
                 + SQL::qualified(m_database, "items")),
        QStringLiteral("1|pen's|"));
    // The session has read the table again by itself after the insert; the test did not reopen it.
    QCOMPARE(m_session->tableResult().rows.size(), size_t(1));
    QCOMPARE(m_session->tableResult().rows[0][1], std::optional<QString>("pen's"));
}

void ManagementApplyTest::generatedColumnsInIndexAndRowForms()
{
    // The server computes `twice` from `id`, so a row cannot be given a value for it, but an index
    // can contain it. The two sheets must treat the column differently.
    m_admin->run("ALTER TABLE " + SQL::qualified(m_database, "items")
        + " ADD COLUMN twice BIGINT AS (id * 2) VIRTUAL");
    openTable();
    // No dismissal callback is given, as neither sheet is applied here.
    ManagementView rows(m_session.get(), ManagementSheet::InsertRow);
    QVERIFY(!rows.findChild<QComboBox *>("valueMode:twice"));
    QVERIFY(rows.findChild<QComboBox *>("valueMode:id"));
    ManagementView index(m_session.get(), ManagementSheet::AddIndex);
    QCheckBox *twice = index.findChild<QCheckBox *>("indexColumn:twice");
    QVERIFY(index.findChild<QCheckBox *>("indexColumn:id"));
    QVERIFY(twice);
    QCOMPARE(twice->text(), QStringLiteral("twice"));
    twice->click();
    QCOMPARE(index.state().selected, QSet<QString>({"twice"}));
    saveLook(rows, QStringLiteral("server-insertRow"));
    saveLook(index, QStringLiteral("server-addIndex"));
}

void ManagementApplyTest::columnNamesShownAsStored()
{
    const QString ampersand = QStringLiteral("a&b");
    const QString markup = QStringLiteral("<b>bold</b>");
    // Both names are legal in backticks but have a meaning in Qt: an ampersand marks a shortcut in
    // a check box's text, and a label may take tags as rich text.
    m_admin->run("ALTER TABLE " + SQL::qualified(m_database, "items") + " ADD COLUMN "
        + SQL::identifier(ampersand) + " INT NULL, ADD COLUMN " + SQL::identifier(markup)
        + " INT NULL");
    openTable();
    ManagementView index(m_session.get(), ManagementSheet::AddIndex);
    QCheckBox *box = index.findChild<QCheckBox *>("indexColumn:" + ampersand);
    QVERIFY(box);
    // No letter of the name becomes a keyboard shortcut: the ampersand is shown as stored.
    QVERIFY(QKeySequence::mnemonic(box->text()).isEmpty());

    ManagementView rows(m_session.get(), ManagementSheet::InsertRow);
    bool shown = false;
    for (QLabel *label : rows.findChild<QWidget *>("rowForm")->findChildren<QLabel *>()) {
        if (label->text() != markup)
            continue;
        shown = true;
        // Shown as the characters it is made of, not as bold "bold".
        QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(markup));
    }
    // The loop passes over labels with other texts, so without this flag a form that lacked the
    // column altogether would pass.
    QVERIFY(shown);
}

void ManagementApplyTest::createUserShowsTheAccounts()
{
    ManagementView view(
        m_session.get(), ManagementSheet::CreateUser, std::nullopt, [this] { ++m_dismissed; });
    QTest::keyClicks(view.findChild<QLineEdit *>("userName"), m_user);
    QLineEdit *host = view.findChild<QLineEdit *>("clientHost");
    host->selectAll();
    QTest::keyClicks(host, "localhost");
    QTest::keyClicks(
        view.findChild<RevealablePasswordField *>("password")->secureField(), "S3cret'pw");
    applyAndSettle(view);
    // This sheet asks a question of its own. The detail names the account and the recorder holds a
    // button's text where other sheets leave their SQL, so the statement with the password is not
    // shown.
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Create MySQL user?"));
    QCOMPARE(m_confirm->lastDetail,
        "Create " + m_user + "@localhost on " + m_session->profile().name
            + ", initially without privileges.");
    QCOMPARE(m_confirm->lastButtonOrSQL, QStringLiteral("Create user"));
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(scalar("SELECT COUNT(*) FROM mysql.user WHERE User = " + m_admin->literal(m_user)
                 + " AND Host = 'localhost'"),
        QStringLiteral("1"));
    // The new account logs in with the typed password.
    ConnectionProfile profile = rootProfile();
    profile.user = m_user;
    // The account is made for localhost only, so the login has to use that host and not the one in
    // the shared profile.
    profile.host = QStringLiteral("localhost");
    MySQLConnection login(profile);
    login.connect(QStringLiteral("S3cret'pw"));
    QVERIFY(login.isOpen());
    login.close();
    QCOMPARE(m_session->mode(), WorkspaceMode::Users);
    bool listed = false;
    // An empty row is passed over before its first cell is read; that cell holds the user's name
    // in the list of accounts.
    for (const Row &row : m_session->metadata().rows)
        listed = listed || (!row.empty() && row[0] == std::optional<QString>(m_user));
    QVERIFY(listed);
}

void ManagementApplyTest::confirmedChangeIsRefusedWhileBusy_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("create database") << "database";
    QTest::addRow("create user") << "user";
    QTest::addRow("column written for the session's SQL mode") << "column";
}

// The question runs an event loop in which other work may start: a change confirmed while the
// session has turned busy is refused where the user sees it, and the sheet stays open.
void ManagementApplyTest::confirmedChangeIsRefusedWhileBusy()
{
    QFETCH(QString, change);
    // A new name for each row, so the check for "nothing was created" cannot be upset by databases
    // or users of the other tests.
    const QString name = uniqueName(QStringLiteral("vt_busy"));
    const auto dropBoth = qScopeGuard([&] {
        m_admin->run("DROP DATABASE IF EXISTS " + SQL::identifier(name));
        m_admin->run("DROP USER IF EXISTS " + m_admin->literal(name) + "@'localhost'");
    });
    std::unique_ptr<ManagementView> view;
    // Reads from the server what the change would alter: a count for a new database or user, the
    // column's line for an edit. The same call before and after then shows whether anything ran.
    std::function<QString()> onServer;
    const auto dismissed = [this] { ++m_dismissed; };
    if (change == u"database") {
        view = std::make_unique<ManagementView>(
            m_session.get(), ManagementSheet::CreateDatabase, std::nullopt, dismissed);
        QTest::keyClicks(view->findChild<QLineEdit *>("databaseName"), name);
        onServer = [&] {
            return scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = "
                + m_admin->literal(name));
        };
    } else if (change == u"user") {
        view = std::make_unique<ManagementView>(
            m_session.get(), ManagementSheet::CreateUser, std::nullopt, dismissed);
        QTest::keyClicks(view->findChild<QLineEdit *>("userName"), name);
        QLineEdit *host = view->findChild<QLineEdit *>("clientHost");
        host->selectAll();
        QTest::keyClicks(host, "localhost");
        QTest::keyClicks(
            view->findChild<RevealablePasswordField *>("password")->secureField(), "pw");
        onServer = [&] {
            return scalar("SELECT COUNT(*) FROM mysql.user WHERE User = " + m_admin->literal(name));
        };
    } else {
        // A backslash in the default: the statement is written for the mode read first.
        m_admin->run("CREATE DATABASE IF NOT EXISTS " + SQL::identifier(m_database));
        // openFreshTable reports its failures as text starting with "<"; a table that did not open
        // would make the rest of the row meaningless.
        QVERIFY(!openFreshTable("busy", "TEXT DEFAULT 'a\\\\b'").startsWith(u'<'));
        view = std::make_unique<ManagementView>(
            m_session.get(), ManagementSheet::ModifyColumn, sessionColumn("col"), dismissed);
        QLineEdit *column = view->findChild<QLineEdit *>("columnName");
        column->selectAll();
        QTest::keyClicks(column, "renamed");
        onServer = [this] { return columnLine("busy", "col"); };
    }
    const QString before = onServer();
    // Work that the question's event loop lets through, as a click elsewhere in the window.
    m_confirm->whileAsking = [this] { m_session->run(QStringLiteral("SELECT SLEEP(1)")); };
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QTest::mouseClick(view->findChild<QPushButton *>("apply"), Qt::LeftButton);

    // The column's question follows the read of the mode.
    QTRY_COMPARE(m_confirm->asked, 1);
    // Busy with the SLEEP that the hook started, not with the confirmed change, which must have
    // been turned away and not queued behind it.
    QVERIFY(m_session->busy());
    QCOMPARE(m_session->error(),
        std::optional<QString>(
            u"Wait for this connection's current operation to finish, then try again."_qs));
    QCOMPARE(m_dismissed, 0);
    QVERIFY(view->isVisible());
    // Waits for the SLEEP to end. Only then would a change that had been queued instead of refused
    // have run and shown up in the comparison below.
    QVERIFY(settle(*m_session));
    // Nothing was left to run once the session was free again.
    QCOMPARE(onServer(), before);
    QCOMPARE(m_dismissed, 0);
    if (change == u"column")
        m_admin->run("DROP TABLE " + SQL::qualified(m_database, "busy"));
}

// Makes a main() that builds the application object the widgets need and runs the slots. The moc
// output is included after it because the class with Q_OBJECT is declared in this source and not
// in a header.
QTEST_MAIN(ManagementApplyTest)
#include "tst_managementapply.moc"
