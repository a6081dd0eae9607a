/*
 * Drives the connection sheet through its widgets, by key presses and clicks, and checks what it
 * shows, what the store holds and what reaches the keyring. init gives a test a fresh store in a
 * temporary folder, open shows a sheet on that store, and waitForTest lets a running connection
 * test finish. Where the outcome depends on the MySQL server, reference makes a connection of its
 * own and the sheet's text is compared with what that reports. The keyring outlives the temporary
 * folder, so ids are gathered in m_stored and cleanup removes their passwords after closing the
 * sheet and the store.
 */
#include "client/MySQLConnection.h"
#include "controls/IconButton.h"
#include "controls/Palette.h"
#include "core/AppError.h"
#include "core/Keychain.h"
#include "session/AppStore.h"
#include "sheets/ConnectionRules.h"
#include "sheets/ConnectionSheet.h"
#include "sheets/RevealablePasswordField.h"
#include "tests/client/PlainGreetingServer.h"
#include "tests/connsheet/SheetFixture.h"
#include "tests/controls/Screenshots.h"
#include "tests/controls/UserInput.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/harness/StartedThreads.h"
#include "tests/harness/TestEnvironment.h"
#include "tests/session/SessionTestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Velmorant;
using namespace Velmorant::SheetFixture;

namespace {

// Describes the same server as the values fillLocal types. Keep the two in step:
// testSucceedsWithoutTLS fills a sheet with fillLocal and compares it with a reference made from
// this profile. TLS is left at its default, Disabled, and the CA path and database stay unset.
ConnectionProfile localProfile()
{
    ConnectionProfile profile;
    profile.name = QStringLiteral("Local");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = TestEnvironment::port();
    profile.user = QStringLiteral("root");
    return profile;
}

// What the client itself reports for a profile: the expected outcome of the sheet's test.
struct Reference {
    // Filled only after a successful connect, like cipher. The cipher is also empty after a
    // successful connect without TLS, so an empty cipher alone does not tell a failure; look at
    // failure for that.
    QString version;
    QString cipher;
    QString failure;
};

// Connects on the calling thread and returns once the attempt has ended. An AppError becomes the
// failure text, so callers can compare refusals as easily as successes; another type of exception
// would leave the function.
Reference reference(const ConnectionProfile &profile, const QString &password)
{
    Reference found;
    MySQLConnection connection(profile);
    try {
        // If this throws, the two lines below are skipped and version and cipher stay empty.
        connection.connect(password);
        found.version = connection.version();
        found.cipher = connection.cipher();
    } catch (const AppError &error) {
        found.failure = error.message();
    }
    return found;
}

// Stores a password with the command-line tool, past the process's own cache.
void storeWithSecretTool(const QUuid &id, const QByteArray &password)
{
    // The checks in this helper return from the helper, not from the test that called it. A
    // failure is recorded, but the caller goes on with its next line.
    QProcess store;
    // The account is the id in upper case without braces. It has to be spelled as the application
    // looks it up, or the sheet would find no password for the profile.
    store.start(QStringLiteral("secret-tool"),
        {QStringLiteral("store"), QStringLiteral("--label=Velmorant test"),
            QStringLiteral("service"), QStringLiteral("local.velmorant.credentials"),
            QStringLiteral("account"), id.toString(QUuid::WithoutBraces).toUpper()});
    QVERIFY(store.waitForStarted());
    store.write(password);
    // The tool reads the password from its standard input up to the end. Closing the channel marks
    // that end; without it the tool would go on reading and the wait below would run out.
    store.closeWriteChannel();
    QVERIFY(store.waitForFinished(20000));
    QCOMPARE(store.exitCode(), 0);
}

} // namespace

// Lets an optional path travel as a column of the chooseCAFile table.
Q_DECLARE_METATYPE(std::optional<QString>)

class ConnectionSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these three by name: initTestCase runs once before the tests, init and cleanup
    // run around each test, and around each row of a test that has a table. A slot ending in _data
    // fills the table for the test of the same name, so the two have to be renamed together.
    void initTestCase();
    void init();
    void cleanup();

    void newConnectionDefaults();
    void savedProfileFillsFormAndPassword();
    void verifyModeShowsCARowAndKeepsPathWhenHidden();
    void tlsPickerIgnoresTheWheelUnlessFocused();
    void chooseCAFile_data();
    void chooseCAFile();
    void portTyping_data();
    void portTyping();
    void validationMessagesInRed_data();
    void validationMessagesInRed();
    void testSucceedsWithoutTLS();
    void testWithTLS_data();
    void testWithTLS();
    void testWithoutTLSKeepsThePasswordFromAClearTextLogin_data();
    void testWithoutTLSKeepsThePasswordFromAClearTextLogin();
    void failedTestClearsReport_data();
    void failedTestClearsReport();
    void failedValidationKeepsEarlierReport();
    void testUsesValuesAsStarted();
    void reportAfterCloseIsDropped();
    void saveNewProfileWithPassword();
    void saveEditedProfileKeepsIdAndColour();
    void saveStoresWhatThePasswordFieldHolds_data();
    void saveStoresWhatThePasswordFieldHolds();
    void saveFailureKeepsSheetOpen_data();
    void saveFailureKeepsSheetOpen();
    void returnSavesUnlessDisabled();
    void escapeAndCancelDismiss();

private:
    ConnectionSheet *open(const ConnectionProfile &profile);
    void fillLocal();
    void waitForTest();
    // These three look the control up in m_sheet at each call, so a sheet must be open. A missing
    // or misspelled name ends the whole run in control, so the result needs no null check.
    QLabel *errorLabel() { return control<QLabel>(m_sheet.get(), "errorLabel"); }
    QLabel *testMessageLabel() { return control<QLabel>(m_sheet.get(), "testMessageLabel"); }
    QPushButton *button(const char *name) { return control<QPushButton>(m_sheet.get(), name); }

    // The order of these members matters: destruction runs backwards, so the sheet goes before the
    // store it points to, and the folder goes last. cleanup resets them in the same order.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the store, so a test can put in another handler after the store has been built
    // and the sheet will meet it.
    std::shared_ptr<SessionTest::ScriptedQuestions> m_questions;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<ConnectionSheet> m_sheet;
    // Ids whose passwords cleanup takes out of the keyring. Add an id before anything can store a
    // password for it, so that a test stopping halfway still leaves nothing behind.
    QList<QUuid> m_stored;
};

void ConnectionSheetTest::initTestCase()
{
    // Done once, before the first connection, since the MySQL client library has to be initialised
    // before several threads use it.
    MySQLConnection::initializeLibrary();
    // A fixed style with its own palette keeps the heights and colours the tests compare from
    // depending on the desktop's theme.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void ConnectionSheetTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_questions = std::make_shared<SessionTest::ScriptedQuestions>();
    // By default a file panel ends the run, so a test that opens one by mistake is noticed at
    // once. chooseCAFile puts its own handler in place. The return after qFatal is there for the
    // lambda's return type.
    m_questions->open = [](const UserQuestions::OpenRequest &) -> std::optional<QString> {
        qFatal("An open panel ran that no test answers");
        return std::nullopt;
    };
    // The store's folder lies in the temporary directory made above, so a test starts without
    // profiles, whatever the one before it saved.
    m_store = std::make_unique<AppStore>(
        m_dir->path() + QStringLiteral("/store"), SessionServices {m_questions, {}});
    QVERIFY(!m_store->error());
}

void ConnectionSheetTest::cleanup()
{
    // The sheet is null when a test stopped before opening one, and after
    // reportAfterCloseIsDropped, which destroys it itself. waitForTest reads m_sheet and must not
    // run then.
    if (m_sheet)
        waitForTest();
    // The sheet was given a plain pointer to the store, so it has to go first.
    m_sheet.reset();
    m_store.reset();
    // The list can hold ids without a stored password, and the same id twice:
    // savedProfileFillsFormAndPassword adds one itself and open adds it again. Removing must
    // therefore cope with an item that is not there.
    for (const QUuid &id : std::as_const(m_stored))
        Keychain::remove(id);
    m_stored.clear();
    m_questions.reset();
    m_dir.reset();
}

// Replaces the sheet of an earlier call, so pointers to that sheet and its controls are no longer
// valid afterwards. Tests may keep the returned pointer, but m_sheet stays the owner.
ConnectionSheet *ConnectionSheetTest::open(const ConnectionProfile &profile)
{
    m_stored.append(profile.id);
    m_sheet = std::make_unique<ConnectionSheet>(m_store.get(), profile);
    m_sheet->show();
    // Keyboard focus needs an active window, and several tests check or rely on focus. QVERIFY
    // cannot be used here, because it returns without a value and this function returns a pointer.
    if (!QTest::qWaitForWindowActive(m_sheet.get()))
        qFatal("The sheet did not become active");
    return m_sheet.get();
}

// Replaces name, host, port and user in the sheet that is open. Password, database and TLS mode
// keep what they had, so a test that needs another port, for instance, retypes it after this call.
void ConnectionSheetTest::fillLocal()
{
    retype(m_sheet.get(), "nameField", QStringLiteral("Local"));
    retype(m_sheet.get(), "hostField", QStringLiteral("127.0.0.1"));
    retype(m_sheet.get(), "portField", QString::number(TestEnvironment::port()));
    retype(m_sheet.get(), "userField", QStringLiteral("root"));
}

// Runs the event loop until the sheet reports the end of its test, for up to 30 seconds; returns
// at once if none is running. A timeout marks the test as failed but returns only from this
// function, so the caller's next lines still run.
void ConnectionSheetTest::waitForTest()
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_sheet->testing(), 30000);
}

void ConnectionSheetTest::newConnectionDefaults()
{
    // With no profile set for editing in the store, this gives a new one. It is kept to be
    // compared with the sheet's profile further down.
    const ConnectionProfile fresh = ConnectionSheet::profileToEdit(*m_store);
    ConnectionSheet *sheet = open(fresh);
    QCOMPARE(sheet->width(), 620);
    QCOMPARE(sheet->font().pixelSize(), 15);
    QCOMPARE(control<QLabel>(sheet, "sheetTitle")->font().pixelSize(), 25);
    QCOMPARE(control<QLabel>(sheet, "sheetTitle")->text(), QStringLiteral("New connection"));
    QCOMPARE(control<QLineEdit>(sheet, "portField")->text(), QStringLiteral("3306"));
    QLabel *portNote = control<QLabel>(sheet, "portNote");
    QCOMPARE(portNote->text(), QStringLiteral("Default 3306"));
    QVERIFY(portNote->isVisible());
    auto *tls = control<QComboBox>(sheet, "tlsPicker");
    QCOMPARE(tls->count(), 3);
    QCOMPARE(tls->itemText(0), QStringLiteral("Verify certificate"));
    QCOMPARE(tls->itemText(1), QStringLiteral("Require encryption"));
    QCOMPARE(tls->itemText(2), QStringLiteral("Disabled — unencrypted"));
    QCOMPARE(tls->currentText(), QStringLiteral("Disabled — unencrypted"));
    QLabel *help = control<QLabel>(sheet, "tlsHelp");
    QCOMPARE(help->text(),
        QStringLiteral(
            "Traffic is unencrypted. Choose Verify certificate for a server that supports TLS."));
    QCOMPARE(textColour(help), Palette::muted());
    QVERIFY(!control<QLineEdit>(sheet, "caPathField")->isVisible());
    // The form's height without the CA row. The row adds 45, which gives the 463 checked in
    // verifyModeShowsCARowAndKeepsPathWhenHidden, so a change of layout touches both tests.
    QCOMPARE(control<QFrame>(sheet, "connectionForm")->height(), 418);
    QCOMPARE(control<QLineEdit>(sheet, "passwordSecureField")->text(), QString());
    QVERIFY(control<QLineEdit>(sheet, "passwordSecureField")->isVisible());
    QVERIFY(!control<QCheckBox>(sheet, "readOnlyToggle")->isChecked());
    QCOMPARE(control<QLabel>(sheet, "keyringNote")->text(),
        QStringLiteral("Passwords are stored in the system keyring."));
    QCOMPARE(control<QLabel>(sheet, "keyringNote")->font().pixelSize(), 13);
    // The key is drawn at the note's size.
    QCOMPARE(
        control<QLabel>(sheet, "keyringSymbol")->pixmap().deviceIndependentSize(), QSizeF(13, 13));
    QVERIFY(!errorLabel()->isVisible());
    QVERIFY(!testMessageLabel()->isVisible());
    QVERIFY(!control<QProgressBar>(sheet, "testProgress")->isVisible());
    QVERIFY(button("testButton")->isEnabled());
    QVERIFY(button("saveButton")->isEnabled());
    // The default button of a dialog takes the Return key pressed in a line edit;
    // returnSavesUnlessDisabled relies on this.
    QVERIFY(button("saveButton")->isDefault());
    QCOMPARE(button("chooseCAButton")->text(), QStringLiteral("Choose…"));
    // Filling the controls must not write anything back: after opening, the profile still equals
    // the one passed in, including its id.
    QCOMPARE(sheet->profile(), fresh);
    // The first field takes the keyboard, not the password.
    QTRY_VERIFY(control<QLineEdit>(sheet, "nameField")->hasFocus());
    if (TestSupport::Screenshots::asked())
        QVERIFY(TestSupport::Screenshots().save(sheet, QStringLiteral("connsheet-new")));
}

void ConnectionSheetTest::savedProfileFillsFormAndPassword()
{
    ConnectionProfile saved;
    saved.name = QStringLiteral("Shop replica");
    saved.host = QStringLiteral("db.example.test");
    saved.port = 3307;
    saved.user = QStringLiteral("reader");
    saved.database = QStringLiteral("shop");
    saved.tls = TLSMode::Require;
    saved.readOnly = true;
    // Recorded before the password is stored, so cleanup removes it even if the test stops before
    // open.
    m_stored.append(saved.id);
    // Written by another process, so the sheet can only show this password by reading the keyring.
    // The ä takes two bytes in UTF-8 and would come out wrong if the bytes were decoded as
    // Latin-1.
    storeWithSecretTool(saved.id, "stored pässword");
    // Has to come before profileToEdit, which returns the profile being edited if there is one.
    m_store->setEditingProfile(saved);

    ConnectionSheet *sheet = open(ConnectionSheet::profileToEdit(*m_store));
    QCOMPARE(control<QLabel>(sheet, "sheetTitle")->text(), QStringLiteral("Connection settings"));
    QCOMPARE(control<QLineEdit>(sheet, "nameField")->text(), saved.name);
    QCOMPARE(control<QLineEdit>(sheet, "hostField")->text(), saved.host);
    QCOMPARE(control<QLineEdit>(sheet, "portField")->text(), QStringLiteral("3307"));
    QCOMPARE(control<QLineEdit>(sheet, "userField")->text(), saved.user);
    QCOMPARE(control<QLineEdit>(sheet, "databaseField")->text(), saved.database);
    QCOMPARE(control<QComboBox>(sheet, "tlsPicker")->currentText(),
        QStringLiteral("Require encryption"));
    QLabel *help = control<QLabel>(sheet, "tlsHelp");
    QCOMPARE(
        help->text(), QStringLiteral("Encrypts traffic without verifying the server certificate."));
    // This mode encrypts but does not check who answers, so its help text stands in the warning
    // colour, where the other two modes use the muted one.
    QCOMPARE(textColour(help), ConnectionRules::warningColour());
    QVERIFY(control<QCheckBox>(sheet, "readOnlyToggle")->isChecked());
    QCOMPARE(control<QLineEdit>(sheet, "passwordSecureField")->text(),
        QStringLiteral("stored pässword"));
    QCOMPARE(sheet->password(), QStringLiteral("stored pässword"));
    QVERIFY(!sheet->passwordUnavailable());
    QVERIFY(!errorLabel()->isVisible());

    // The title follows the store while the sheet is open.
    m_store->setEditingProfile(std::nullopt);
    QCOMPARE(control<QLabel>(sheet, "sheetTitle")->text(), QStringLiteral("New connection"));
}

void ConnectionSheetTest::verifyModeShowsCARowAndKeepsPathWhenHidden()
{
    ConnectionSheet *sheet = open(ConnectionProfile());
    fillLocal();
    // Measured with TLS disabled and the CA row hidden. The sheet must grow by 45 from here and
    // come back to exactly this height.
    const int shortHeight = sheet->height();
    auto *tls = control<QComboBox>(sheet, "tlsPicker");
    // Up from "Disabled" twice, as the keyboard moves through the picker.
    QTest::keyClick(tls, Qt::Key_Up);
    QCOMPARE(sheet->profile().tls, TLSMode::Require);
    QTest::keyClick(tls, Qt::Key_Up);
    QCOMPARE(sheet->profile().tls, TLSMode::Verify);
    auto *caPath = control<QLineEdit>(sheet, "caPathField");
    QVERIFY(caPath->isVisible());
    QVERIFY(button("chooseCAButton")->isVisible());
    QCOMPARE(control<QLabel>(sheet, "tlsHelp")->text(),
        QStringLiteral("Uses the system's /etc/ssl/certs/ca-certificates.crt when no custom CA is "
                       "selected. Hostname verification is enabled."));
    QCOMPARE(textColour(control<QLabel>(sheet, "tlsHelp")), Palette::muted());
    QCOMPARE(control<QFrame>(sheet, "connectionForm")->height(), 463);
    QCOMPARE(sheet->height(), shortHeight + 45);
    if (TestSupport::Screenshots::asked())
        QVERIFY(TestSupport::Screenshots().save(sheet, QStringLiteral("connsheet-verify")));

    retype(caPath, QStringLiteral("/etc/velmorant/ca.pem"));
    QCOMPARE(sheet->profile().caPath, QStringLiteral("/etc/velmorant/ca.pem"));
    // Two steps down lead from Verify past Require back to Disabled, which hides the row again.
    QTest::keyClick(tls, Qt::Key_Down);
    QTest::keyClick(tls, Qt::Key_Down);
    QCOMPARE(sheet->profile().tls, TLSMode::Disabled);
    QVERIFY(!caPath->isVisible());
    QCOMPARE(control<QFrame>(sheet, "connectionForm")->height(), 418);
    QCOMPARE(sheet->height(), shortHeight);
    // Hiding the row must not clear its value: someone who switches TLS off and on again finds the
    // path still there.
    QCOMPARE(sheet->profile().caPath, QStringLiteral("/etc/velmorant/ca.pem"));

    // The path is saved along with the Disabled mode too, so it also survives closing the sheet.
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QCOMPARE(m_store->profiles().size(), size_t(1));
    QCOMPARE(m_store->profiles().front().caPath, QStringLiteral("/etc/velmorant/ca.pem"));
    QCOMPARE(m_store->profiles().front().tls, TLSMode::Disabled);
}

void ConnectionSheetTest::tlsPickerIgnoresTheWheelUnlessFocused()
{
    ConnectionSheet *sheet = open(ConnectionSheet::profileToEdit(*m_store));
    // Puts the focus somewhere other than the picker, which is the case under test.
    control<QLineEdit>(sheet, "hostField")->setFocus();
    auto *tls = control<QComboBox>(sheet, "tlsPicker");
    // Disabled is the last of the three entries, so a turn one way could not change it even if the
    // picker did react. Turning both ways makes sure the way that could change it is tried.
    for (int notches : {1, -1}) {
        UserInput::turnWheel(sheet, UserInput::centreOf(tls), notches);
        QCOMPARE(tls->currentText(), QStringLiteral("Disabled — unencrypted"));
        QVERIFY(!control<QLineEdit>(sheet, "caPathField")->isVisible());
    }
}

void ConnectionSheetTest::chooseCAFile_data()
{
    // What the file panel returns; an empty optional stands for a cancelled panel. The second
    // column is the path expected afterwards, with /old/ca.pem as the path before.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("path");
    QTest::addRow("chosen file replaces the path") << std::optional<QString>(
        QStringLiteral("/tmp/chosen ca.pem")) << QStringLiteral("/tmp/chosen ca.pem");
    QTest::addRow("cancelled panel keeps the path")
        << std::optional<QString>() << QStringLiteral("/old/ca.pem");
}

void ConnectionSheetTest::chooseCAFile()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, path);
    ConnectionProfile profile;
    // Verify mode shows the CA row, and with it the button the test clicks.
    profile.tls = TLSMode::Verify;
    profile.caPath = QStringLiteral("/old/ca.pem");
    ConnectionSheet *sheet = open(profile);
    int asked = 0;
    // Takes the place of the handler from init that ends the run. The check inside sits in a small
    // lambda of its own because QVERIFY returns without a value, while this handler has to return
    // an answer. The count shows that one click opens one panel.
    m_questions->open = [&](const UserQuestions::OpenRequest &request) {
        ++asked;
        // Any type of file.
        [&] { QVERIFY(request.nameFilters.isEmpty()); }();
        return answer;
    };
    QTest::mouseClick(button("chooseCAButton"), Qt::LeftButton);
    QCOMPARE(asked, 1);
    QCOMPARE(sheet->profile().caPath, path);
    QCOMPARE(control<QLineEdit>(sheet, "caPathField")->text(), path);
}

void ConnectionSheetTest::portTyping_data()
{
    // The keys to type, whether they go after the 3306 already there or replace it, and the port
    // the profile must hold afterwards.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("append");
    QTest::addColumn<qint64>("port");
    QTest::addRow("letters after the number leave it") << QStringLiteral("ab") << true << 3306LL;
    QTest::addRow("a new number replaces it") << QStringLiteral("3307") << false << 3307LL;
    // Typed key by key over the selected 3306, the port becomes 3, then 33. The x makes no number,
    // so 33 stays.
    QTest::addRow("digits then a letter keep the digits") << QStringLiteral("33x") << false << 33LL;
    QTest::addRow("letters alone leave it") << QStringLiteral("abc") << false << 3306LL;
    // Here retype selects the text and presses Backspace. An empty field gives no number, so the
    // port stays 3306.
    QTest::addRow("an empty field leaves it") << QString() << false << 3306LL;
    QTest::addRow("zero is taken for validation to refuse") << QStringLiteral("0") << false << 0LL;
}

void ConnectionSheetTest::portTyping()
{
    QFETCH(QString, typed);
    QFETCH(bool, append);
    QFETCH(qint64, port);
    ConnectionSheet *sheet = open(ConnectionProfile());
    auto *field = control<QLineEdit>(sheet, "portField");
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    if (append) {
        // Moves the cursor behind the 3306 without selecting, so the letters are added there and
        // do not replace the number.
        field->end(false);
        QTest::keyClicks(field, typed);
    } else {
        retype(field, typed);
    }
    // Checked while the field still has the focus: the profile follows the typing and does not
    // wait for the field to be left.
    QCOMPARE(sheet->profile().port, port);
    // Leaving the field shows the port as it stands.
    control<QLineEdit>(sheet, "nameField")->setFocus();
    QTRY_COMPARE(field->text(), QString::number(port));
}

void ConnectionSheetTest::validationMessagesInRed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::addRow("blank name") << QStringLiteral("   ") << QStringLiteral("h")
                                << QStringLiteral("3306") << QStringLiteral("u")
                                << QStringLiteral("Give this connection a name.");
    // Everything is wrong in this row, yet one message is expected: the name is checked first and
    // the first fault found is the one shown.
    QTest::addRow("name before host") << QString() << QString() << QStringLiteral("0") << QString()
                                      << QStringLiteral("Give this connection a name.");
    QTest::addRow("blank host") << QStringLiteral("n") << QStringLiteral("  ")
                                << QStringLiteral("3306") << QStringLiteral("u")
                                << QStringLiteral("Enter the MySQL server hostname.");
    // Zero and 65536 in the next row lie just outside the range at either end. Both can be typed,
    // so it is validation that has to refuse them.
    QTest::addRow("port zero") << QStringLiteral("n") << QStringLiteral("h") << QStringLiteral("0")
                               << QStringLiteral("u")
                               << QStringLiteral("The port must be between 1 and 65535.");
    QTest::addRow("port above range")
        << QStringLiteral("n") << QStringLiteral("h") << QStringLiteral("65536")
        << QStringLiteral("u") << QStringLiteral("The port must be between 1 and 65535.");
    QTest::addRow("empty user") << QStringLiteral("n") << QStringLiteral("h")
                                << QStringLiteral("3306") << QString()
                                << QStringLiteral("Enter a MySQL username.");
}

void ConnectionSheetTest::validationMessagesInRed()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, user);
    QFETCH(QString, message);
    ConnectionSheet *sheet = open(ConnectionProfile());
    retype(sheet, "nameField", name);
    retype(sheet, "hostField", host);
    retype(sheet, "portField", port);
    retype(sheet, "userField", user);

    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    // Checked straight after the click, without waiting: invalid values are refused before a
    // connection is tried, so the sheet never enters the running state.
    QVERIFY(!sheet->testing());
    QVERIFY(!control<QProgressBar>(sheet, "testProgress")->isVisible());
    QVERIFY(errorLabel()->isVisible());
    QCOMPARE(errorLabel()->text(), message);
    QCOMPARE(textColour(errorLabel()), ConnectionRules::errorColour());
    QVERIFY(errorLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QCOMPARE(errorLabel()->font().pixelSize(), 14);

    // Saving must refuse the same values with the same message, and leave the store without a
    // profile, a selection or even a connections file.
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QCOMPARE(errorLabel()->text(), message);
    QVERIFY(sheet->isVisible());
    QVERIFY(m_store->profiles().empty());
    QVERIFY(!m_store->selected());
    QVERIFY(!QFile::exists(m_store->connectionsPath()));
}

void ConnectionSheetTest::testSucceedsWithoutTLS()
{
    ConnectionSheet *sheet = open(ConnectionProfile());
    fillLocal();
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    // The report comes back through the event loop, so the running state is visible first.
    QVERIFY(sheet->testing());
    QVERIFY(control<QProgressBar>(sheet, "testProgress")->isVisible());
    QVERIFY(!button("testButton")->isEnabled());
    QVERIFY(!button("saveButton")->isEnabled());
    QVERIFY(button("cancelButton")->isEnabled());
    waitForTest();

    // Made once the sheet's test is over, with the same values. The version is the server's own,
    // so the test holds for whichever server it runs against.
    const Reference expected = reference(localProfile(), QString());
    QVERIFY2(expected.failure.isEmpty(), qPrintable(expected.failure));
    // Makes sure the connection really ran without TLS; in that case the sheet writes "unencrypted
    // TCP" where the cipher would stand.
    QCOMPARE(expected.cipher, QString());
    QCOMPARE(sheet->error(), QString());
    QCOMPARE(testMessageLabel()->text(),
        QStringLiteral("Connected · MySQL ") + expected.version
            + QStringLiteral(" · unencrypted TCP"));
    QVERIFY(testMessageLabel()->isVisible());
    QCOMPARE(textColour(testMessageLabel()), Palette::accent());
    QVERIFY(!errorLabel()->isVisible());
    QVERIFY(!control<QProgressBar>(sheet, "testProgress")->isVisible());
    QVERIFY(button("testButton")->isEnabled());
    QVERIFY(button("saveButton")->isEnabled());
    // A test saves nothing.
    QVERIFY(m_store->profiles().empty());
    // A test makes a connection of its own; it must not leave a session in the store or a password
    // in the keyring.
    QVERIFY(m_store->sessions().empty());
    QVERIFY(!StoreFixture::keyringSecret(sheet->profile().id));
}

void ConnectionSheetTest::testWithTLS_data()
{
    QTest::addColumn<TLSMode>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("withCA");
    QTest::addRow("required") << TLSMode::Require << QStringLiteral("127.0.0.1") << false;
    QTest::addRow("verified against the name in the certificate")
        << TLSMode::Verify << QStringLiteral("localhost") << true;
}

void ConnectionSheetTest::testWithTLS()
{
    QFETCH(TLSMode, mode);
    QFETCH(QString, host);
    QFETCH(bool, withCA);
    ConnectionProfile profile = localProfile();
    profile.host = host;
    profile.tls = mode;
    if (withCA)
        profile.caPath = TestEnvironment::caPath();
    ConnectionSheet *sheet = open(profile);
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    waitForTest();

    const Reference expected = reference(profile, QString());
    QVERIFY2(expected.failure.isEmpty(), qPrintable(expected.failure));
    // Without this check, two connections that both ran unencrypted could agree with each other
    // and the test would prove nothing about TLS.
    QVERIFY(!expected.cipher.isEmpty());
    QCOMPARE(sheet->error(), QString());
    QCOMPARE(testMessageLabel()->text(),
        QStringLiteral("Connected · MySQL ") + expected.version + QStringLiteral(" · ")
            + expected.cipher);
}

void ConnectionSheetTest::testWithoutTLSKeepsThePasswordFromAClearTextLogin_data()
{
    // Both plugins make the client send the password as readable text, which must not happen
    // without TLS.
    QTest::addColumn<QByteArray>("plugin");
    QTest::addRow("clear-text plugin") << QByteArray("mysql_clear_password");
    QTest::addRow("dialog plugin") << QByteArray("dialog");
}

void ConnectionSheetTest::testWithoutTLSKeepsThePasswordFromAClearTextLogin()
{
    QFETCH(QByteArray, plugin);
    ClientTest::PlainGreetingServer server(plugin);
    ConnectionSheet *sheet = open(ConnectionProfile());
    fillLocal();
    // Comes after fillLocal, which types the port of the MySQL server; this sends the sheet to the
    // local greeting server instead.
    retype(sheet, "portField", QString::number(server.port()));
    QTest::keyClicks(control<QLineEdit>(sheet, "passwordSecureField"), QStringLiteral("s3cret"));
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    waitForTest();

    // Searches the raw bytes the server got. The error text alone would not show that the password
    // stayed back. On failure the bytes are printed in hexadecimal.
    QVERIFY2(!server.received().contains("s3cret"), server.received().toHex().constData());
    QCOMPARE(errorLabel()->text(),
        QStringLiteral("The server asked for the password in clear text on a connection without "
                       "TLS, so it was not sent. Choose Verify certificate or Require "
                       "encryption."));
    QVERIFY(errorLabel()->isVisible());
    QCOMPARE(sheet->testMessage(), QString());
}

void ConnectionSheetTest::failedTestClearsReport_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    // A negative port means that the one in the sheet is kept. Port 1 is expected to have no
    // server behind it, which gives the 2002 error.
    QTest::addColumn<qint64>("port");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QString>("prefix");
    // The prefix stops after the @ because the server puts the client's host there, and that
    // differs between machines. The full text is compared with the reference's.
    QTest::addRow("wrong password")
        << QStringLiteral("not-the-password") << QStringLiteral("127.0.0.1") << qint64(-1) << false
        << QStringLiteral("MySQL 1045: Access denied for user 'root'@");
    QTest::addRow("unreachable server") << QString() << QStringLiteral("127.0.0.1") << qint64(1)
                                        << false << QStringLiteral("MySQL 2002: ");
    QTest::addRow("certificate not made for the address")
        << QString() << QStringLiteral("127.0.0.1") << qint64(-1) << true
        << QStringLiteral("MySQL ");
}

void ConnectionSheetTest::failedTestClearsReport()
{
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(qint64, port);
    QFETCH(bool, verify);
    QFETCH(QString, prefix);
    // The first test succeeds and puts up a report, so that there is something for the failing one
    // to clear.
    ConnectionSheet *sheet = open(localProfile());
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    waitForTest();
    QVERIFY(testMessageLabel()->isVisible());

    retype(control<QLineEdit>(sheet, "passwordSecureField"), password);
    retype(sheet, "hostField", host);
    if (port > 0)
        retype(sheet, "portField", QString::number(port));
    if (verify) {
        auto *tls = control<QComboBox>(sheet, "tlsPicker");
        // Home picks the first entry, Verify. This has to come before the CA path is typed, since
        // the row is hidden in the other modes.
        QTest::keyClick(tls, Qt::Key_Home);
        QCOMPARE(sheet->profile().tls, TLSMode::Verify);
        // With the proper CA given, the issuer is accepted, so what remains to fail is the name:
        // the certificate does not cover 127.0.0.1.
        retype(sheet, "caPathField", TestEnvironment::caPath());
    }
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    QVERIFY(sheet->testing());
    // The old report goes as soon as the new test starts, not when its result arrives, so it
    // cannot be taken for the result of the running test.
    QVERIFY(!testMessageLabel()->isVisible());
    QCOMPARE(sheet->testMessage(), QString());
    QVERIFY(control<QProgressBar>(sheet, "testProgress")->isVisible());
    waitForTest();

    // Built from the sheet's own profile, so it holds the values just typed. The password is
    // passed separately because the profile does not carry it.
    const Reference expected = reference(sheet->profile(), password);
    QVERIFY(!expected.failure.isEmpty());
    // Guards the reference itself: it must have failed for the reason this row is about, or equal
    // texts below would mean little.
    QVERIFY2(expected.failure.startsWith(prefix), qPrintable(expected.failure));
    QCOMPARE(errorLabel()->text(), expected.failure);
    QVERIFY(errorLabel()->isVisible());
    QVERIFY(!testMessageLabel()->isVisible());
    QVERIFY(button("testButton")->isEnabled());
}

void ConnectionSheetTest::failedValidationKeepsEarlierReport()
{
    ConnectionSheet *sheet = open(localProfile());
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    waitForTest();
    const QString report = sheet->testMessage();
    QVERIFY(report.startsWith(QStringLiteral("Connected · MySQL ")));

    retype(sheet, "nameField", QString());
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    QVERIFY(!sheet->testing());
    QCOMPARE(errorLabel()->text(), QStringLiteral("Give this connection a name."));
    // Refused values start no test, so the report of the last one still stands next to the new
    // error. Compare failedTestClearsReport, where a test does start and the report goes.
    QVERIFY(testMessageLabel()->isVisible());
    QCOMPARE(testMessageLabel()->text(), report);
}

void ConnectionSheetTest::testUsesValuesAsStarted()
{
    ConnectionSheet *sheet = open(localProfile());
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    QVERIFY(sheet->testing());
    // The fields stay usable, but the running test has its own copies.
    retype(control<QLineEdit>(sheet, "passwordSecureField"), QStringLiteral("changed meanwhile"));
    retype(sheet, "portField", QStringLiteral("1"));
    QCOMPARE(sheet->profile().port, 1);
    waitForTest();
    // Either change would have made the connection fail: the server's root user has no password
    // here, and nothing is expected to listen on port 1. Success shows that neither was used.
    QCOMPARE(sheet->error(), QString());
    QVERIFY(sheet->testMessage().startsWith(QStringLiteral("Connected · MySQL ")));
}

void ConnectionSheetTest::reportAfterCloseIsDropped()
{
    ConnectionSheet *sheet = open(localProfile());
    // Wraps the click so that the thread it starts can be followed after the sheet, which could
    // otherwise be asked, is gone.
    const TestSupport::StartedThreads test(
        [this] { QTest::mouseClick(button("testButton"), Qt::LeftButton); });
    QVERIFY(sheet->testing());
    // From here on the sheet pointer must not be used. cleanup sees the null m_sheet and skips its
    // wait, which is why this test waits for the thread itself.
    m_sheet.reset();
    // The thread finishes and reports into nothing; the store is untouched.
    QTRY_VERIFY_WITH_TIMEOUT(test.ended(), 30000);
    // A report already queued is delivered only when the event loop runs. Running it here makes a
    // late report arrive within this test, where reaching for the destroyed sheet would show.
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(m_store->profiles().empty());
    QVERIFY(m_store->sessions().empty());
}

void ConnectionSheetTest::saveNewProfileWithPassword()
{
    ConnectionSheet *sheet = open(ConnectionSheet::profileToEdit(*m_store));
    // Read before saving, to show that the new profile keeps the id it had in the sheet and that
    // the password is filed under it.
    const QUuid id = sheet->profile().id;
    fillLocal();
    retype(sheet, "databaseField", QStringLiteral("inventory"));
    auto *readOnly = control<QCheckBox>(sheet, "readOnlyToggle");
    // On the box itself: the row is wider than its title.
    QTest::mouseClick(readOnly, Qt::LeftButton, {}, QPoint(8, readOnly->height() / 2));
    QVERIFY(sheet->profile().readOnly);
    QTest::keyClicks(control<QLineEdit>(sheet, "passwordSecureField"), QStringLiteral("pa55 w0rd"));
    QCOMPARE(sheet->password(), QStringLiteral("pa55 w0rd"));

    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    // A saved sheet is hidden but not destroyed, since m_sheet still owns it, so its result can be
    // read.
    QVERIFY(!sheet->isVisible());
    QCOMPARE(sheet->result(), int(QDialog::Accepted));
    QCOMPARE(m_store->profiles().size(), size_t(1));
    const ConnectionProfile &saved = m_store->profiles().front();
    QCOMPARE(saved.id, id);
    QCOMPARE(saved.name, QStringLiteral("Local"));
    QCOMPARE(saved.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(saved.port, TestEnvironment::port());
    QCOMPARE(saved.user, QStringLiteral("root"));
    QCOMPARE(saved.database, QStringLiteral("inventory"));
    QVERIFY(saved.readOnly);
    QCOMPARE(m_store->selected(), std::optional<QUuid>(id));
    // Saving creates a session for the profile but does not connect it. This check also guards the
    // at call below, which throws for an id that is not there.
    QVERIFY(m_store->sessions().count(id));
    QVERIFY(!m_store->sessions().at(id)->connected());

    const QByteArray file = StoreFixture::fileBytes(m_store->connectionsPath());
    // Finding the name shows that the file was really written; otherwise the missing password on
    // the next line would prove nothing.
    QVERIFY(file.contains("\"Local\""));
    QVERIFY(!file.contains("pa55"));
    QCOMPARE(StoreFixture::keyringSecret(id), std::optional<QByteArray>("pa55 w0rd"));
}

void ConnectionSheetTest::saveEditedProfileKeepsIdAndColour()
{
    ConnectionProfile saved = localProfile();
    // The test sets the colour only here and touches no control for it, so the sheet has to carry
    // it over from the profile it was given.
    saved.color = QStringLiteral("green");
    m_store->save(saved, QStringLiteral("first"));
    m_store->setEditingProfile(saved);
    ConnectionSheet *sheet = open(ConnectionSheet::profileToEdit(*m_store));
    // The stored password must be in the field first. Emptying it below is then a real change, not
    // a field that was blank from the start.
    QCOMPARE(control<QLineEdit>(sheet, "passwordSecureField")->text(), QStringLiteral("first"));
    retype(sheet, "nameField", QStringLiteral("Renamed"));
    retype(control<QLineEdit>(sheet, "passwordSecureField"), QString());

    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(m_store->profiles().size(), size_t(1));
    QCOMPARE(m_store->profiles().front().id, saved.id);
    QCOMPARE(m_store->profiles().front().name, QStringLiteral("Renamed"));
    QCOMPARE(m_store->profiles().front().color, QStringLiteral("green"));
    // An emptied password removes the stored one.
    QCOMPARE(StoreFixture::keyringSecret(saved.id), std::optional<QByteArray>());
}

void ConnectionSheetTest::saveStoresWhatThePasswordFieldHolds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("revealed");
    QTest::addColumn<QString>("typed");
    // How often undo and then redo are pressed after typing. The last column is the text the field
    // must hold then, which is also what must be stored.
    QTest::addColumn<int>("undos");
    QTest::addColumn<int>("redos");
    QTest::addColumn<QString>("holds");
    // One undo takes back all three letters, because a line edit joins keys typed in a row into
    // one step.
    QTest::addRow("typing undone in the masked field")
        << QString() << false << u"abc"_qs << 1 << 0 << QString();
    QTest::addRow("typing undone in the plain field")
        << QString() << true << u"abc"_qs << 1 << 0 << QString();
    // Undo in a masked field only ever empties it.
    QTest::addRow("a saved password retyped, then undone in the masked field")
        << u"first"_qs << false << u"second"_qs << 1 << 0 << QString();
    // The first undo takes the typing back, the second the text it replaced.
    QTest::addRow("a saved password retyped, then undone in the plain field")
        << u"first"_qs << true << u"second"_qs << 2 << 0 << u"first"_qs;
    // The undo leaves the field empty and the redo brings abc back, so abc is what must be stored.
    QTest::addRow("undone, then redone") << QString() << true << u"abc"_qs << 1 << 1 << u"abc"_qs;
}

void ConnectionSheetTest::saveStoresWhatThePasswordFieldHolds()
{
    QFETCH(QString, stored);
    QFETCH(bool, revealed);
    QFETCH(QString, typed);
    QFETCH(int, undos);
    QFETCH(int, redos);
    QFETCH(QString, holds);
    // An empty stored value means a new connection, whose fields are typed by fillLocal below.
    // Otherwise the profile is saved first and opened for editing, with its values already in the
    // form.
    if (!stored.isEmpty()) {
        const ConnectionProfile saved = localProfile();
        m_store->save(saved, stored);
        m_store->setEditingProfile(saved);
    }
    ConnectionSheet *sheet = open(ConnectionSheet::profileToEdit(*m_store));
    if (stored.isEmpty())
        fillLocal();
    const QUuid id = sheet->profile().id;
    QLineEdit *field = control<QLineEdit>(sheet, "passwordSecureField");
    // The eye button swaps the masked field for a plain one, a separate widget with its own undo
    // history. Further keys have to go to that one, once it has the focus.
    if (revealed) {
        QTest::mouseClick(control<IconButton>(sheet, "passwordEyeButton"), Qt::LeftButton);
        field = control<QLineEdit>(sheet, "passwordPlainField");
        QTRY_VERIFY(field->hasFocus());
    }
    // Selects the whole text, so the typing replaces a loaded password; in an empty field it
    // changes nothing.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, typed);
    for (int count = 0; count < undos; ++count)
        QTest::keySequence(field, QKeySequence::Undo);
    for (int count = 0; count < redos; ++count)
        QTest::keySequence(field, QKeySequence::Redo);
    // Checked before saving, so a failure tells whether the editing or the storing went wrong.
    QCOMPARE(field->text(), holds);

    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QVERIFY(!sheet->isVisible());
    const std::optional<QByteArray> secret = StoreFixture::keyringSecret(id);
    // An empty password leaves no item.
    QCOMPARE(secret, holds.isEmpty() ? std::nullopt : std::optional(holds.toUtf8()));
}

void ConnectionSheetTest::saveFailureKeepsSheetOpen_data()
{
    QTest::addColumn<bool>("fileFails");
    QTest::addRow("invalid profile") << false;
    QTest::addRow("connections file cannot be written") << true;
}

void ConnectionSheetTest::saveFailureKeepsSheetOpen()
{
    QFETCH(bool, fileFails);
    ConnectionSheet *sheet = open(ConnectionProfile());
    fillLocal();
    QTest::keyClicks(control<QLineEdit>(sheet, "passwordSecureField"), QStringLiteral("kept"));
    // The message for the invalid profile, whose user is emptied below. When the file fails, the
    // message caught from the probe takes its place.
    QString expected = QStringLiteral("Enter a MySQL username.");
    if (fileFails) {
        // A folder where the file belongs makes writing it fail.
        QVERIFY(QDir().mkpath(m_store->connectionsPath()));
        try {
            // A second store in a folder of its own runs into the same failure, which gives the
            // expected text without spelling out a system message here. The sheet's text must
            // equal it although the two stores write to different paths, so this works only while
            // the message does not contain the path.
            AppStore probe(m_dir->path() + QStringLiteral("/probe"));
            QVERIFY(QDir().mkpath(probe.connectionsPath()));
            probe.save(sheet->profile(), QString());
            QFAIL("Writing over a folder succeeded");
        } catch (const AppError &error) {
            expected = error.message();
        }
    } else {
        retype(sheet, "userField", QString());
    }
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QVERIFY(sheet->isVisible());
    QCOMPARE(errorLabel()->text(), expected);
    QVERIFY(errorLabel()->isVisible());
    // A failed save must not go halfway: no selection and no session may remain.
    QVERIFY(!m_store->selected());
    QVERIFY(m_store->sessions().empty());
    // The typed values, the password included, stay in place so that the user can correct the
    // fault and save again.
    QCOMPARE(control<QLineEdit>(sheet, "nameField")->text(), QStringLiteral("Local"));
    QCOMPARE(control<QLineEdit>(sheet, "passwordSecureField")->text(), QStringLiteral("kept"));
    QCOMPARE(sheet->password(), QStringLiteral("kept"));
}

void ConnectionSheetTest::returnSavesUnlessDisabled()
{
    ConnectionSheet *sheet = open(localProfile());
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    QVERIFY(sheet->testing());
    // Save is disabled while a test runs, so Return must neither close the sheet nor store
    // anything. The same key works once the test is over.
    QTest::keyClick(control<QLineEdit>(sheet, "nameField"), Qt::Key_Return);
    QVERIFY(sheet->isVisible());
    QVERIFY(m_store->profiles().empty());
    waitForTest();

    QTest::keyClick(control<QLineEdit>(sheet, "nameField"), Qt::Key_Return);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(sheet->result(), int(QDialog::Accepted));
    QCOMPARE(m_store->profiles().size(), size_t(1));
}

void ConnectionSheetTest::escapeAndCancelDismiss()
{
    int dismissed = 0;
    // Built without open, which passes no dismiss action. The steps open would do, recording the
    // id and waiting for the window, are therefore repeated here.
    m_sheet = std::make_unique<ConnectionSheet>(
        m_store.get(), localProfile(), nullptr, [&] { ++dismissed; });
    m_stored.append(m_sheet->profile().id);
    m_sheet->show();
    QVERIFY(QTest::qWaitForWindowActive(m_sheet.get()));
    retype(m_sheet.get(), "nameField", QStringLiteral("Typed"));
    QTest::keyClick(control<QLineEdit>(m_sheet.get(), "nameField"), Qt::Key_Escape);
    // With a dismiss action the sheet calls it and leaves the closing to it, so the same sheet can
    // take the Cancel click next. The count of two shows that each way calls it once.
    QCOMPARE(dismissed, 1);
    QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
    QCOMPARE(dismissed, 2);
    QVERIFY(m_store->profiles().empty());
    QVERIFY(!m_store->selected());
    QVERIFY(!StoreFixture::keyringSecret(m_sheet->profile().id));

    // Without a dismiss action of its own the sheet closes itself, rejected.
    ConnectionSheet *sheet = open(localProfile());
    // open has replaced the first sheet, so this one stands alone. Its Escape must not reach the
    // action above.
    QTest::keyClick(control<QLineEdit>(sheet, "nameField"), Qt::Key_Escape);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(sheet->result(), int(QDialog::Rejected));
    QVERIFY(m_store->profiles().empty());
}

// Creates the QApplication the widgets need and runs the slots. The class is declared in a source
// file, so the moc output has to be included below it.
QTEST_MAIN(ConnectionSheetTest)
#include "tst_connectionsheet.moc"
