/*
 * Drives a shown ConnectionSheet while the session bus address names a socket path that does not
 * exist, so neither reading nor writing a saved password can succeed. The address is set once for
 * the run, then each test gets a new temporary folder, store and sheet, torn down again
 * afterwards. The tests reach the sheet's controls by object name, press keys and click as a user
 * would, and then compare the sheet's state with what the store holds. The profile is handed to
 * the sheet but not added to the store, so an empty store afterwards proves that nothing was
 * saved.
 */
#include "session/AppStore.h"
#include "sheets/ConnectionRules.h"
#include "sheets/ConnectionSheet.h"
#include "sheets/RevealablePasswordField.h"
#include "tests/connsheet/SheetFixture.h"
#include "tests/controls/Screenshots.h"
#include "tests/controls/UserInput.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Velmorant;
using namespace Velmorant::SheetFixture;

// The sheet when the secret store cannot be reached: the session bus address leads nowhere.
class NoKeyringTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readFailureBlocksTestAndSave();
    void editingPasswordUnblocks();
    void failedKeyringSaveKeepsSheetOpen();
    void fieldsKeepALongPaste();

private:
    // Declared in order of dependence: the sheet holds a pointer to the store, and the store's
    // path lies in the folder. Members are destroyed in reverse order, so this order also holds if
    // cleanup did not run.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<ConnectionSheet> m_sheet;
};

void NoKeyringTest::initTestCase()
{
    // Before the first call into the secret store, which connects to the bus once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmorant-no-bus");
}

void NoKeyringTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<AppStore>(m_dir->path() + QStringLiteral("/store"));
    ConnectionProfile profile;
    profile.name = QStringLiteral("Nowhere");
    profile.host = QStringLiteral("127.0.0.1");
    // The tests count on nothing listening on this local port, so a connection attempt ends in an
    // error.
    profile.port = 1;
    profile.user = QStringLiteral("root");
    m_sheet = std::make_unique<ConnectionSheet>(m_store.get(), profile);
    m_sheet->show();
    QVERIFY(QTest::qWaitForWindowActive(m_sheet.get()));
}

void NoKeyringTest::cleanup()
{
    // The sheet goes before the store it points to, and the folder goes last because the store's
    // path is inside it.
    m_sheet.reset();
    m_store.reset();
    m_dir.reset();
}

void NoKeyringTest::readFailureBlocksTestAndSave()
{
    // Checked without waiting: the failed read must already be known when init returns.
    QVERIFY(m_sheet->passwordUnavailable());
    auto *error = control<QLabel>(m_sheet.get(), "errorLabel");
    QVERIFY(error->isVisible());
    // Start and end are compared separately because the reason between them comes from the secret
    // store and may vary.
    QVERIFY2(error->text().startsWith(QStringLiteral("Could not access the saved password: ")),
        qPrintable(error->text()));
    QVERIFY(error->text().endsWith(QStringLiteral(
        " Reopen connection settings to try again, or enter the database password yourself.")));
    QCOMPARE(textColour(error), ConnectionRules::errorColour());
    QVERIFY(!control<QPushButton>(m_sheet.get(), "testButton")->isEnabled());
    QVERIFY(!control<QPushButton>(m_sheet.get(), "saveButton")->isEnabled());
    QVERIFY(control<QPushButton>(m_sheet.get(), "cancelButton")->isEnabled());
    if (TestSupport::Screenshots::asked())
        QVERIFY(TestSupport::Screenshots().save(
            m_sheet.get(), QStringLiteral("connsheet-keyring-failure")));

    // Return reaches no disabled default button.
    QTest::keyClick(control<QLineEdit>(m_sheet.get(), "nameField"), Qt::Key_Return);
    QVERIFY(m_sheet->isVisible());
    QVERIFY(m_store->profiles().empty());
    // Nor does a direct call start a test or a save.
    m_sheet->test();
    QVERIFY(!m_sheet->testing());
    m_sheet->save();
    QVERIFY(m_store->profiles().empty());
}

void NoKeyringTest::editingPasswordUnblocks()
{
    // Taken before typing, so the label can be compared with it once the buttons are enabled
    // again.
    const QString failure = m_sheet->error();
    QTest::keyClicks(control<QLineEdit>(m_sheet.get(), "passwordSecureField"), QStringLiteral("x"));
    QVERIFY(!m_sheet->passwordUnavailable());
    QVERIFY(control<QPushButton>(m_sheet.get(), "testButton")->isEnabled());
    QVERIFY(control<QPushButton>(m_sheet.get(), "saveButton")->isEnabled());
    // The message stays until the next test or save.
    QCOMPARE(control<QLabel>(m_sheet.get(), "errorLabel")->text(), failure);

    QTest::mouseClick(control<QPushButton>(m_sheet.get(), "testButton"), Qt::LeftButton);
    // The click returns while the test is still running, and the old message must already be
    // cleared by then.
    QVERIFY(m_sheet->testing());
    QCOMPARE(m_sheet->error(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!m_sheet->testing(), 30000);
    // A client error for a failed connection shows that the typed password got the test past the
    // keyring failure and as far as the network.
    QVERIFY2(
        m_sheet->error().startsWith(QStringLiteral("MySQL 2002: ")), qPrintable(m_sheet->error()));
}

void NoKeyringTest::failedKeyringSaveKeepsSheetOpen()
{
    // Typing comes first, since the save button stays disabled until the password is edited.
    QTest::keyClicks(
        control<QLineEdit>(m_sheet.get(), "passwordSecureField"), QStringLiteral("pw"));
    QTest::mouseClick(control<QPushButton>(m_sheet.get(), "saveButton"), Qt::LeftButton);
    QVERIFY(m_sheet->isVisible());
    const QString error = control<QLabel>(m_sheet.get(), "errorLabel")->text();
    QVERIFY(!error.isEmpty());
    QVERIFY(control<QLabel>(m_sheet.get(), "errorLabel")->isVisible());
    // The password never went anywhere else: no profile, no file.
    QVERIFY(m_store->profiles().empty());
    QVERIFY(!QFile::exists(m_store->connectionsPath()));
    QVERIFY(!m_store->selected());
    // What was typed survives the failed save, so the user can try again without filling in the
    // sheet anew.
    QCOMPARE(control<QLineEdit>(m_sheet.get(), "nameField")->text(), QStringLiteral("Nowhere"));
    QCOMPARE(m_sheet->password(), QStringLiteral("pw"));
}

// The password field is tested with its own control.
void NoKeyringTest::fieldsKeepALongPaste()
{
    const qsizetype length = 40000;
    const QMap<QString, qsizetype> lengths = UserInput::lengthsAfterLongPaste(
        m_sheet.get(), length, m_sheet->findChild<RevealablePasswordField *>());
    // The map leaves out disabled and read-only fields, so a field missing from it would otherwise
    // go unnoticed.
    QStringList checked = lengths.keys();
    for (const char *field : {"nameField", "hostField", "portField", "userField", "databaseField"})
        QVERIFY2(checked.contains(QString::fromLatin1(field)), field);
    // The pasted text is letters, for the port too, so a validator fails here as does a length
    // limit: a field at QLineEdit's default would hold 32767, not 40000.
    for (auto field = lengths.begin(); field != lengths.end(); ++field)
        QVERIFY2(field.value() == length, qPrintable(field.key()));
}

QTEST_MAIN(NoKeyringTest)
#include "tst_connectionsheet_nokeyring.moc"
