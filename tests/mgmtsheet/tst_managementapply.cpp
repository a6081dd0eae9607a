// The management sheet against the test server: each kind applied through its form, confirmed
// through the hooks, run by the session and checked on the server, then the refresh it starts.
#include "client/MySQLConnection.h"
#include "core/SQL.h"
#include "session/ServerSession.h"
#include "sheets/ManagementRules.h"
#include "sheets/ManagementView.h"
#include "sheets/RevealablePasswordField.h"
#include "tests/session/SessionTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/ComboBox.h"

#include <memory>

using namespace Velmorant;
using namespace Velmorant::SessionTest;

class ManagementApplyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void createDatabaseRefreshesTheList();
    void failedStatementKeepsTheSheetOpen();
    void createTableLoadsTheTables();
    void addColumnReopensTheTable();
    void editColumnKeepsCollationAndComment();
    void editOfExpressionDefaultIsRefused();
    void addIndexListsColumnsInTableOrder();
    void insertRowBrowsesAgain();
    void generatedColumnsInIndexAndRowForms();
    void columnNamesShownAsStored();
    void createUserShowsTheAccounts();

private:
    // Clicks the primary button and waits for the session and its refresh.
    void applyAndSettle(ManagementView &view);
    QString scalar(const QString &sql);
    void openTable();

    std::unique_ptr<Admin> m_admin;
    std::unique_ptr<ConfirmRecorder> m_confirm;
    std::shared_ptr<ServerSession> m_session;
    QString m_database;
    QString m_extraDatabase;
    QString m_user;
    int m_dismissed = 0;
};

void ManagementApplyTest::initTestCase()
{
    MySQLConnection::initializeLibrary();
    useEmptyPasswords();
    m_admin = std::make_unique<Admin>();
    m_database = uniqueName(QStringLiteral("vt_mgmt"));
    m_extraDatabase = uniqueName(QStringLiteral("vt_mgmt_extra"));
    m_user = uniqueName(QStringLiteral("vt_user"));
    m_session = connectedSession(rootProfile());
}

void ManagementApplyTest::cleanupTestCase()
{
    m_session.reset();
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
    m_admin.reset();
    ServerSession::setPasswordLoader({});
}

void ManagementApplyTest::init()
{
    m_confirm = std::make_unique<ConfirmRecorder>();
    m_confirm->install();
    m_dismissed = 0;
    m_session->setError(std::nullopt);
}

void ManagementApplyTest::cleanup()
{
    m_confirm.reset();
}

// Saved for a look by eye when a folder is given.
void saveLook(ManagementView &view, const QString &name)
{
    const QString folder = qEnvironmentVariable("VELMORANT_GRAB_DIR");
    if (folder.isEmpty())
        return;
    view.show();
    QTest::qWaitForWindowExposed(&view);
    view.grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

void ManagementApplyTest::applyAndSettle(ManagementView &view)
{
    QPushButton *apply = view.findChild<QPushButton *>("apply");
    apply->click();
    // While the change runs the button cannot start another.
    if (m_session->busy())
        QVERIFY(!apply->isEnabled());
    QVERIFY(settle(*m_session));
}

QString ManagementApplyTest::scalar(const QString &sql)
{
    return m_admin->scalar(sql).value_or(QStringLiteral("<NULL>"));
}

void ManagementApplyTest::openTable()
{
    m_session->selectTable(QStringLiteral("items"), m_database);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->selectedTable(), QStringLiteral("items"));
}

void ManagementApplyTest::createDatabaseRefreshesTheList()
{
    ManagementView view(
        m_session.get(), ManagementSheet::CreateDatabase, std::nullopt, [this] { ++m_dismissed; });
    QTest::keyClicks(view.findChild<QLineEdit *>("databaseName"), m_database);
    view.findChild<QPushButton *>("apply")->click();
    QVERIFY(m_session->busy());
    QCOMPARE(m_session->status(), QStringLiteral("Applying change…"));
    QVERIFY(!view.findChild<QPushButton *>("apply")->isEnabled());
    QVERIFY(view.findChild<QPushButton *>("cancel")->isEnabled());
    QVERIFY(settle(*m_session));
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Apply create database?"));
    QCOMPARE(m_confirm->lastButtonOrSQL,
        QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4;").arg(m_database));
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QVERIFY(!view.isVisible());
    QCOMPARE(scalar("SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA WHERE "
                    "SCHEMA_NAME = "
                 + m_admin->literal(m_database)),
        QStringLiteral("utf8mb4"));
    // The list is the server's, in its order; other test programs, the integration checks'
    // runs among them, may add and drop databases meanwhile.
    const QStringList listed = ManagementRules::databaseNames(m_admin->run("SHOW DATABASES"));
    QVERIFY(m_session->databases().contains(m_database));
    for (const QString &name : m_session->databases())
        QVERIFY2(
            listed.contains(name) || name.startsWith("vt_") || name.startsWith("velmorant_test_"),
            qPrintable(name));
    QCOMPARE(m_session->status(), QStringLiteral("Ready"));
}

void ManagementApplyTest::failedStatementKeepsTheSheetOpen()
{
    ManagementView view(
        m_session.get(), ManagementSheet::CreateDatabase, std::nullopt, [this] { ++m_dismissed; });
    QLineEdit *name = view.findChild<QLineEdit *>("databaseName");
    QTest::keyClicks(name, m_database);
    applyAndSettle(view);
    QVERIFY2(m_session->error().value_or(QString()).startsWith("MySQL 1007: "),
        qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(m_session->status(), QStringLiteral("Applying change… failed"));
    QCOMPARE(m_dismissed, 0);
    QCOMPARE(view.state().error, QString());
    QCOMPARE(view.state().name, m_database);

    // Corrected, the same sheet applies.
    name->selectAll();
    QTest::keyClicks(name, m_extraDatabase);
    applyAndSettle(view);
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = "
                 + m_admin->literal(m_extraDatabase)),
        QStringLiteral("1"));
    QVERIFY(m_session->databases().contains(m_extraDatabase));
}

void ManagementApplyTest::createTableLoadsTheTables()
{
    ManagementView view(
        m_session.get(), ManagementSheet::CreateTable, std::nullopt, [this] { ++m_dismissed; });
    QLineEdit *firstName = view.findChild<QLineEdit *>("columnName");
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
    const std::vector<TableInfo> tables = m_session->tables().value(m_database);
    QCOMPARE(tables.size(), size_t(1));
    QCOMPARE(tables[0].name, QStringLiteral("items"));
    QCOMPARE(scalar("SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE, ' ', IS_NULLABLE, "
                    "' ', COLUMN_KEY, ' ', EXTRA) ORDER BY ORDINAL_POSITION SEPARATOR ', ') FROM "
                    "information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                 + m_admin->literal(m_database) + " AND TABLE_NAME = 'items'"),
        QStringLiteral("id bigint(20) NO PRI auto_increment, name varchar(255) YES  "));
}

void ManagementApplyTest::addColumnReopensTheTable()
{
    openTable();
    m_session->setMode(WorkspaceMode::Structure);
    ManagementView view(
        m_session.get(), ManagementSheet::AddColumn, std::nullopt, [this] { ++m_dismissed; });
    QCOMPARE(view.findChild<QLabel *>("targetPath")->text(),
        m_session->profile().name + " / " + m_database + " / items");
    QTest::keyClicks(view.findChild<QLineEdit *>("columnName"), "note");
    ComboBox *type = view.findChild<ComboBox *>("columnType");
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "varchar(20)");
    QTest::keyClicks(view.findChild<QLineEdit *>("defaultValue"), "it's");
    applyAndSettle(view);
    QCOMPARE(m_confirm->lastButtonOrSQL,
        "ALTER TABLE " + SQL::qualified(m_database, "items")
            + "\nADD COLUMN `note` VARCHAR(20) NULL DEFAULT X'69742773';");
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(
        scalar("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
            + m_admin->literal(m_database) + " AND TABLE_NAME = 'items' AND COLUMN_NAME = 'note'"),
        QStringLiteral("'it''s'"));
    // The table is open again in the Data mode, with the new column.
    QCOMPARE(m_session->mode(), WorkspaceMode::Data);
    QCOMPARE(m_session->columns().size(), size_t(3));
    QCOMPARE(m_session->columns()[2].name, QStringLiteral("note"));
}

void ManagementApplyTest::editColumnKeepsCollationAndComment()
{
    m_admin->run("ALTER TABLE " + SQL::qualified(m_database, "items")
        + " MODIFY note VARCHAR(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT 'x' "
          "COMMENT 'keep: it''s\\nline'");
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
    QCOMPARE(view.findChild<QLineEdit *>("defaultValue")->text(), QStringLiteral("x"));
    name->selectAll();
    QTest::keyClicks(name, "remark");
    ComboBox *type = view.findChild<ComboBox *>("columnType");
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "VARCHAR(40)");
    view.findChild<QCheckBox *>("nullable")->click();
    applyAndSettle(view);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Apply edit column?"));
    QVERIFY2(!m_session->error(),
        qPrintable(m_session->error().value_or(QString()) + u'\n' + m_confirm->lastButtonOrSQL));
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(scalar("SELECT CONCAT_WS('|', COLUMN_TYPE, IS_NULLABLE, COLLATION_NAME, "
                    "COLUMN_DEFAULT, COLUMN_COMMENT) FROM information_schema.COLUMNS WHERE "
                    "TABLE_SCHEMA = "
                 + m_admin->literal(m_database)
                 + " AND TABLE_NAME = 'items' AND COLUMN_NAME = 'remark'"),
        QStringLiteral("varchar(40)|NO|utf8mb4_bin|'x'|keep: it's\nline"));
    QCOMPARE(m_session->columns()[2].name, QStringLiteral("remark"));
}

void ManagementApplyTest::editOfExpressionDefaultIsRefused()
{
    // The column list shows (1 + 1) like a literal; the edit must not turn it into a text.
    m_admin->run("CREATE TABLE " + SQL::qualified(m_database, "exprs")
        + " (id INT PRIMARY KEY, a INT DEFAULT (1 + 1), b VARCHAR(10) DEFAULT '(1 + 1)')");
    m_session->selectTable(QStringLiteral("exprs"), m_database);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->columns().size(), size_t(3));
    for (const ColumnInfo &column : {m_session->columns()[1], m_session->columns()[2]}) {
        QCOMPARE(column.defaultValue, std::optional<QString>("(1 + 1)"));
        m_session->setError(std::nullopt);
        ManagementView view(
            m_session.get(), ManagementSheet::ModifyColumn, column, [this] { ++m_dismissed; });
        QLineEdit *name = view.findChild<QLineEdit *>("columnName");
        name->selectAll();
        QTest::keyClicks(name, column.name + "2");
        applyAndSettle(view);
        if (column.name == u"a") {
            QCOMPARE(m_session->error(),
                std::optional<QString>(
                    "Use the SQL editor to preserve this column's expression default."));
            QCOMPARE(m_dismissed, 0);
        } else {
            QCOMPARE(m_session->error(), std::nullopt);
            QCOMPARE(m_dismissed, 1);
        }
    }
    QCOMPARE(scalar("SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, '=', COLUMN_DEFAULT) ORDER BY "
                    "ORDINAL_POSITION) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                 + m_admin->literal(m_database) + " AND TABLE_NAME = 'exprs'"),
        QStringLiteral("a=(1 + 1),b2='(1 + 1)'"));
    m_admin->run("DROP TABLE " + SQL::qualified(m_database, "exprs"));
}

void ManagementApplyTest::addIndexListsColumnsInTableOrder()
{
    openTable();
    ManagementView view(
        m_session.get(), ManagementSheet::AddIndex, std::nullopt, [this] { ++m_dismissed; });
    QTest::keyClicks(view.findChild<QLineEdit *>("indexName"), "by_remark");
    QVERIFY(view.findChild<QCheckBox *>("indexColumn:remark"));
    QVERIFY(view.findChild<QCheckBox *>("indexColumn:id"));
    view.findChild<QCheckBox *>("uniqueIndex")->click();
    view.findChild<QCheckBox *>("indexColumn:remark")->click();
    view.findChild<QCheckBox *>("indexColumn:id")->click();
    QCOMPARE(view.state().selected, QSet<QString>({"remark", "id"}));
    applyAndSettle(view);
    QCOMPARE(m_confirm->lastButtonOrSQL,
        "CREATE UNIQUE INDEX `by_remark` ON " + SQL::qualified(m_database, "items")
            + " (`id`, `remark`);");
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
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
    // id, name and remark; every value field starts disabled on "Default".
    QLineEdit *nameValue = view.findChild<QLineEdit *>("value:name");
    QVERIFY(nameValue && view.findChild<QComboBox *>("valueMode:remark"));
    QVERIFY(!nameValue->isEnabled());
    QComboBox *nameMode = view.findChild<QComboBox *>("valueMode:name");
    QCOMPARE(nameMode->count(), 3);
    QCOMPARE(view.findChild<QComboBox *>("valueMode:id")->count(), 2);
    QCOMPARE(view.findChild<QComboBox *>("valueMode:remark")->count(), 2);
    nameMode->setCurrentIndex(1);
    emit nameMode->activated(1);
    QVERIFY(nameValue->isEnabled());
    QTest::keyClicks(nameValue, "pen's");
    QComboBox *remarkMode = view.findChild<QComboBox *>("valueMode:remark");
    remarkMode->setCurrentIndex(1);
    emit remarkMode->activated(1);
    // Back to Default and on again: the typed text stays.
    nameMode->setCurrentIndex(0);
    emit nameMode->activated(0);
    QVERIFY(!nameValue->isEnabled());
    QCOMPARE(nameValue->text(), QStringLiteral("pen's"));
    nameMode->setCurrentIndex(2);
    emit nameMode->activated(2);
    QCOMPARE(nameMode->currentText(), QStringLiteral("NULL"));
    QVERIFY(!nameValue->isEnabled());
    QCOMPARE(nameValue->text(), QStringLiteral("pen's"));
    nameMode->setCurrentIndex(1);
    emit nameMode->activated(1);
    QVERIFY(nameValue->isEnabled());
    applyAndSettle(view);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Apply insert row?"));
    QCOMPARE(m_confirm->lastButtonOrSQL,
        "INSERT INTO " + SQL::qualified(m_database, "items")
            + " (`name`, `remark`)\nVALUES (CONVERT(X'70656e2773' USING utf8mb4), '');");
    QCOMPARE(m_session->error(), std::nullopt);
    QCOMPARE(m_dismissed, 1);
    QCOMPARE(scalar("SELECT CONCAT(id, '|', name, '|', remark) FROM "
                 + SQL::qualified(m_database, "items")),
        QStringLiteral("1|pen's|"));
    QCOMPARE(m_session->tableResult().rows.size(), size_t(1));
    QCOMPARE(m_session->tableResult().rows[0][1], std::optional<QString>("pen's"));
}

void ManagementApplyTest::generatedColumnsInIndexAndRowForms()
{
    m_admin->run("ALTER TABLE " + SQL::qualified(m_database, "items")
        + " ADD COLUMN twice BIGINT AS (id * 2) VIRTUAL");
    openTable();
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
    profile.host = QStringLiteral("localhost");
    MySQLConnection login(profile);
    login.connect(QStringLiteral("S3cret'pw"));
    QVERIFY(login.isOpen());
    login.close();
    QCOMPARE(m_session->mode(), WorkspaceMode::Users);
    bool listed = false;
    for (const Row &row : m_session->metadata().rows)
        listed = listed || (!row.empty() && row[0] == std::optional<QString>(m_user));
    QVERIFY(listed);
}

QTEST_MAIN(ManagementApplyTest)
#include "tst_managementapply.moc"
