/*
 * Runs AppStore through QtTest slots and checks what it leaves in three places: its own state in
 * memory, connections.json and history.json in its folder, and the passwords in the keyring.
 * Before a test, init() supplies a fresh temporary directory and a scripted answer to the store's
 * questions, and the test then builds its own stores on folder(). Profiles are checked straight
 * after save() or remove(), while history is loaded and written on the store's own thread, so
 * tests poll for historyLoaded() and for the file's content. Tests that open a folder again end
 * the earlier store first, because a second live store on one folder is refused. The tests that
 * connect sessions need the test server, and those that store a password remove it themselves or
 * check that it has gone.
 */
#include "core/AppError.h"
#include "core/JsonRecords.h"
#include "core/Keychain.h"
#include "session/AppStore.h"
#include "tests/session/SessionEngineAccess.h"
#include "tests/session/SessionTestSupport.h"
#include "tests/harness/WaitingPipe.h"
#include "tests/store/StoreFixture.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

using namespace Velmorant;
using namespace Velmorant::StoreFixture;

namespace {

// One well-formed entry in compact form. Several tests make their own input by replacing exact
// pieces of this text, such as "rows":1 or the id, so a change of spacing, key order or values
// here makes those replacements miss without any error.
const QByteArray validHistory
    = R"([{"id":"0F8E2B6A-5C1D-4E7F-9A3B-2D6C8E1F4A5B","date":788918400.5,"connection":"Shop","database":"shop","sql":"SELECT 1","elapsed":0.25,"rows":1}])";

// The number shows up in the statement, the elapsed time and the row count, so logEntry(7) is
// "SELECT 7" with 0.007 and 7 rows. The id is not set here; the tests count on two entries having
// different ids.
QueryLog logEntry(int number)
{
    QueryLog entry;
    entry.connection = QStringLiteral("Shop");
    entry.database = QStringLiteral("shop");
    entry.sql = QStringLiteral("SELECT %1").arg(number);
    entry.elapsed = 0.001 * number;
    entry.rows = number;
    return entry;
}

QJsonArray fileArray(const QString &path)
{
    // A file that is missing, empty or not valid JSON gives an empty array, not a failure. That
    // lets callers poll with QTRY_COMPARE while the file has yet to be written.
    return QJsonDocument::fromJson(fileBytes(path)).array();
}

// The statement of the newest entry in a history file.
QString newestStatement(const QString &path)
{
    // With no entry, first() is an undefined value, which turns into an empty object and then an
    // empty string. Polling for a statement therefore just goes on until the file holds it.
    return fileArray(path).first().toObject().value(u"sql").toString();
}

// Starts a slow statement so that the session stays busy for about two seconds.
void makeBusy(ServerSession *session)
{
    // The work goes through the session's own perform step, so busy() is what a real operation
    // would make it. The result is dropped, and nothing reaches the history from here.
    SessionEngineAccess::perform(
        *session, QStringLiteral("Waiting…"),
        [](MySQLConnection &connection) {
            return connection.query(QStringLiteral("SELECT SLEEP(2)"));
        },
        [](QueryResult) {});
}

// Returns void because the QtTest macros inside leave the function with a plain return when they
// fail.
void connectAndWait(ServerSession *session)
{
    session->connect();
    // The end of busy() says just that the attempt is over, whether it worked or not. The next
    // check tells the two apart and prints the session's error, or its status when there is no
    // error.
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
    QVERIFY2(session->connected(), qPrintable(session->error().value_or(session->status())));
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name without it, and
// that test then runs once per row, with init() and cleanup() around each run.
class AppStoreTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, ahead of the first test, so the client library is set up before a session on any
    // thread opens a connection.
    void initTestCase() { MySQLConnection::initializeLibrary(); }
    void init();
    void cleanup();

    void newFolderIsCreatedEmpty();
    void folderThatCannotBeMadeIsReported();
    void folderIsOwnerOnly_data();
    void folderIsOwnerOnly();
    void connectionsFileHoldsExactBytesAndNoPassword();
    void saveReplacesInPlaceAndAppends();
    void emptyPasswordRemovesKeyringItem();
    void invalidProfileChangesNothing();
    void missingConnectionsKeepsHistory();
    void unreadableConnectionsAreKeptAside_data();
    void unreadableConnectionsAreKeptAside();
    void unreadableHistoryIsKeptAside_data();
    void unreadableHistoryIsKeptAside();
    void pipeInPlaceOfAFileIsNeverOpened_data();
    void pipeInPlaceOfAFileIsNeverOpened();
    void historyErrorKey();
    void historyIsCappedNewestFirst();
    void longHistoryFileLoadsWhole();
    void removeAsksAndRemovesPassword();
    void removeKeepsOtherSelection();
    void removeWhileBusyIsRefused();
    void saveWhileBusyIsRefused();
    void saveCarriesTabsToNewSession();
    void sessionsAreReusedAndRelayed();
    void connectOnlySelectsConnectedSession();
    void runReachesHistoryFile();
    void historyIsReadAndWrittenOffTheCallersThread();
    void historyRecordedUntilTheEndIsInTheFile();
    void failedHistoryWriteIsReported();
    void failedFileWriteLeavesTheKeyring_data();
    void failedFileWriteLeavesTheKeyring();
    void secondStoreOnAFolderChangesNothing();

private:
    // A path inside the temporary directory that does not exist at first. Each test decides what
    // the store finds there: nothing, a folder with prepared files, or even a plain file.
    QString folder() const { return m_dir->path() + QStringLiteral("/store"); }
    // The store's questions go to the test; its sessions read passwords from the keyring.
    SessionServices asking() const { return {m_asking, {}}; }

    // Held by pointer so that init() can replace it for each test; resetting it deletes the
    // directory with all that the stores wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_questions;
    // Read when a question is asked, not when the store is made, so a test can change the answer
    // between two calls on the same store.
    bool m_answer = true;
    std::shared_ptr<SessionTest::ScriptedQuestions> m_asking;
};

void AppStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_questions.clear();
    m_answer = true;
    m_asking = std::make_shared<SessionTest::ScriptedQuestions>();
    // Keeps the three texts of a question as one string, "title|detail|button", so a test can
    // compare the whole question at once, or see from an empty list that none was asked.
    m_asking->action = [this](const QString &title, const QString &detail, const QString &button) {
        m_questions.append(title + u'|' + detail + u'|' + button);
        return m_answer;
    };
}

void AppStoreTest::cleanup()
{
    // The stores are locals of the test functions and have ended by now, so nothing is still
    // writing into the directory when it is deleted.
    m_asking.reset();
    m_dir.reset();
}

void AppStoreTest::newFolderIsCreatedEmpty()
{
    // Four levels are missing here, "store", "a", "b" and "Velmorant", so the store has to make
    // the whole path and not just the last folder.
    const QString nested = folder() + QStringLiteral("/a/b/Velmorant");
    AppStore store(nested, asking());
    QVERIFY(QFileInfo(nested).isDir());
    QVERIFY(store.profiles().empty());
    QVERIFY(store.history().empty());
    QVERIFY(!store.error());
    QVERIFY(!store.selected());
    QVERIFY(!store.showConnection());
    QVERIFY(!store.editingProfile());
    QVERIFY(!store.active());
}

void AppStoreTest::folderThatCannotBeMadeIsReported()
{
    // A plain file takes the folder's name, so the folder can neither be made nor used. The
    // constructor has to come back with error() set instead of throwing.
    QVERIFY(writeBytes(folder(), "a file where the folder should be"));
    AppStore store(folder(), asking());
    QVERIFY(store.error());
    QVERIFY2(store.error()->startsWith(u"Could not load saved connections: "),
        qPrintable(*store.error()));
    QVERIFY(store.profiles().empty());
    QVERIFY(store.history().empty());
    // save() reports failure by throwing AppError, unlike the constructor. Reaching QFAIL means it
    // claimed success, and the last comparison shows that the file in the way kept its bytes.
    try {
        store.save(serverProfile(), QString());
        QFAIL("a profile was written into a file");
    } catch (const AppError &) {
    }
    QCOMPARE(fileBytes(folder()), QByteArray("a file where the folder should be"));
}

void AppStoreTest::folderIsOwnerOnly_data()
{
    // The mode of a store folder that exists before, -1 for none; the mode it has afterwards.
    QTest::addColumn<int>("existing");
    QTest::addColumn<unsigned>("mode");
    QTest::addRow("a new folder") << -1 << 0700u;
    // The rule in these rows is who else may write: 0777 and 0770 let others write and are cut to
    // 0700, while 0755 lets them read but not write and stays as it was.
    QTest::addRow("writable by everyone") << 0777 << 0700u;
    QTest::addRow("writable by the group") << 0770 << 0700u;
    QTest::addRow("readable by others is left") << 0755 << 0755u;
    QTest::addRow("owner-only is left") << 0700 << 0700u;
}

void AppStoreTest::folderIsOwnerOnly()
{
    QFETCH(int, existing);
    QFETCH(unsigned, mode);
    const QString parent = folder() + QStringLiteral("/share");
    const QString nested = parent + QStringLiteral("/Velmorant");
    if (existing >= 0) {
        QVERIFY(QDir().mkpath(nested));
        // The mode is set with chmod because the one given by mkpath() depends on the process's
        // umask, which would turn 0777 into something narrower before the store sees it.
        QCOMPARE(::chmod(QFile::encodeName(nested).constData(), mode_t(existing)), 0);
    }
    // Under a mask that takes nothing away, a folder made without care is everyone's.
    const mode_t previousMask = ::umask(0);
    {
        AppStore store(nested, asking());
        QVERIFY(!store.error());
        store.save(serverProfile(), QString());
    }
    ::umask(previousMask);
    QCOMPARE(posixMode(nested), mode);
    if (existing < 0)
        QCOMPARE(posixMode(parent), 0700u);
    // The file is for its owner alone in every row, also in the 0755 folder that others can enter
    // and although the umask was 0 when it was written.
    QCOMPARE(posixMode(nested + QStringLiteral("/connections.json")), 0600u);
}

void AppStoreTest::connectionsFileHoldsExactBytesAndNoPassword()
{
    ConnectionProfile profile;
    // A fixed id makes the file's bytes predictable. It is given in lower case on purpose: the
    // file and the keyring account both use upper case.
    profile.id = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    profile.name = QStringLiteral("Shop");
    profile.host = QStringLiteral("db.example.com");
    profile.port = 3307;
    profile.user = QStringLiteral("app");
    profile.database = QStringLiteral("shop");
    profile.tls = TLSMode::Require;
    profile.caPath = QStringLiteral("/etc/ca.pem");
    profile.color = QStringLiteral("green");
    profile.readOnly = true;
    const QString password = uniqueName(QStringLiteral("pw-"));
    {
        // The store ends with this block. The folder is then free for the second store below,
        // which would otherwise be refused as a second user of it.
        AppStore store(folder(), asking());
        store.save(profile, password);
    }

    // Compared byte for byte, so key order, the lack of spaces and the escaped slashes count too:
    // the path /etc/ca.pem is stored with a backslash before each slash, and TLSMode::Require as
    // the text "Require encryption".
    const QByteArray expected
        = R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Shop","host":"db.example.com","port":3307,"user":"app","database":"shop","tls":"Require encryption","caPath":"\/etc\/ca.pem","color":"green","readOnly":true}])";
    const QString connections = folder() + QStringLiteral("/connections.json");
    QCOMPARE(fileBytes(connections), expected);
    QCOMPARE(posixMode(connections), 0600u);
    QCOMPARE(keyringSecret(profile.id), std::optional<QByteArray>(password.toUtf8()));

    // Looks at every file in the folder, hidden ones included, not just connections.json. The
    // password has a random part, so a match could not come from other content by chance.
    for (const QString &name : filesBelow(folder()))
        QVERIFY2(!fileBytes(folder() + u'/' + name).contains(password.toUtf8()), qPrintable(name));

    AppStore reloaded(folder(), asking());
    QVERIFY(!reloaded.error());
    QCOMPARE(reloaded.profiles().size(), size_t(1));
    QCOMPARE(reloaded.profiles().front(), profile);
    // The keyring item lies outside the temporary directory, so cleanup() does not take it away.
    Keychain::remove(profile.id);
}

void AppStoreTest::saveReplacesInPlaceAndAppends()
{
    AppStore store(folder(), asking());
    std::vector<ConnectionProfile> saved;
    for (const char *name : {"one", "two", "three"}) {
        ConnectionProfile profile = serverProfile();
        profile.name = QString::fromLatin1(name);
        store.save(profile, QString());
        saved.push_back(profile);
    }
    // The id stays the same while the host changes, which makes this save an edit. The profile has
    // to keep its place between "one" and "three", in memory and in the file; a new id would have
    // been appended.
    saved[1].host = QStringLiteral("other.example.com");
    store.save(saved[1], QString());
    QCOMPARE(store.profiles(), saved);
    const QJsonArray file = fileArray(store.connectionsPath());
    QCOMPARE(file.size(), 3);
    QCOMPARE(file.at(1).toObject().value(u"host").toString(), u"other.example.com"_qs);
    QCOMPARE(file.at(2).toObject().value(u"name").toString(), u"three"_qs);
    QVERIFY(!store.selected());
    QVERIFY(!store.showConnection());
}

void AppStoreTest::emptyPasswordRemovesKeyringItem()
{
    AppStore store(folder(), asking());
    ConnectionProfile profile = serverProfile();
    store.save(profile, QStringLiteral("first"));
    QCOMPARE(keyringSecret(profile.id), std::optional<QByteArray>("first"));
    // An empty password is an instruction to forget the stored one, not a sign that it is
    // unchanged. A caller that edits a profile has to pass the password again to keep it.
    store.save(profile, QString());
    QCOMPARE(keyringSecret(profile.id), std::nullopt);
}

void AppStoreTest::invalidProfileChangesNothing()
{
    AppStore store(folder(), asking());
    ConnectionProfile profile = serverProfile();
    // A host of blanks counts as no host. The check has to come before any change, so afterwards
    // there is no profile, no file and no keyring item, although a password was given.
    profile.host = QStringLiteral(" \t");
    try {
        store.save(profile, QStringLiteral("secret"));
        QFAIL("an invalid profile was saved");
    } catch (const AppError &failure) {
        QCOMPARE(failure.message(), u"Enter the MySQL server hostname."_qs);
    }
    QVERIFY(store.profiles().empty());
    QVERIFY(!QFileInfo::exists(store.connectionsPath()));
    QCOMPARE(keyringSecret(profile.id), std::nullopt);
}

void AppStoreTest::missingConnectionsKeepsHistory()
{
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(writeBytes(folder() + QStringLiteral("/history.json"), validHistory));
    AppStore store(folder(), asking());
    // A missing connections.json is an ordinary first start: no error, and history.json is still
    // loaded. A connections.json that exists but cannot be read also keeps the history from being
    // read.
    QVERIFY(!store.error());
    QVERIFY(store.profiles().empty());
    QTRY_VERIFY(store.historyLoaded());
    QCOMPARE(store.history().size(), size_t(1));
    QCOMPARE(store.history().front().sql, u"SELECT 1"_qs);
    QCOMPARE(store.history().front().id.toString(QUuid::WithoutBraces).toUpper(),
        u"0F8E2B6A-5C1D-4E7F-9A3B-2D6C8E1F4A5B"_qs);
}

void AppStoreTest::unreadableConnectionsAreKeptAside_data()
{
    // One valid object without the array's brackets. The rows below break a single thing each, so
    // a row that loads points at the one check that let it through.
    const QByteArray good
        = R"json({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Shop","host":"h","port":3306,"user":"u","database":"","tls":"Disabled (local only)","caPath":"","color":"blue","readOnly":false})json";
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("not JSON") << QByteArray("this is not json");
    // The bracket and the first 59 characters of the object remain, so the text stops right after
    // "name":"Shop", in the middle of the object.
    QTest::addRow("truncated") << (QByteArray("[") + good).left(60);
    QTest::addRow("object instead of array") << good;
    QTest::addRow("port as text") << ("[" + QByteArray(good).replace("3306", "\"3306\"") + "]");
    QTest::addRow("missing color")
        << ("[" + QByteArray(good).replace(R"("color":"blue",)", "") + "]");
    QTest::addRow("null name") << ("[" + QByteArray(good).replace(R"("Shop")", "null") + "]");
    // The TLS text has to match in full: "Disabled" alone is not taken for "Disabled (local
    // only)", nor replaced by a default.
    QTest::addRow("unknown TLS mode")
        << ("[" + QByteArray(good).replace("Disabled (local only)", "Disabled") + "]");
    QTest::addRow("id not a UUID")
        << ("[" + QByteArray(good).replace("6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "shop") + "]");
}

void AppStoreTest::unreadableConnectionsAreKeptAside()
{
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(folder()));
    const QString connections = folder() + QStringLiteral("/connections.json");
    const QString history = folder() + QStringLiteral("/history.json");
    QVERIFY(writeBytes(connections, content));
    QVERIFY(writeBytes(history, validHistory));

    AppStore store(folder(), asking());
    QVERIFY(store.error());
    QVERIFY2(store.error()->startsWith(u"Could not load saved connections: "),
        qPrintable(*store.error()));
    // The prefix alone would not help a user, so some reason has to follow it. Its wording is left
    // open because it differs from row to row.
    QVERIFY(store.error()->size() > int(strlen("Could not load saved connections: ")));
    QVERIFY(store.profiles().empty());
    QVERIFY(store.history().empty());

    // The first save has to move the unreadable file to a new name before it writes its own.
    // Without that step the old bytes, which may still be repairable by hand, would be lost.
    store.save(serverProfile(), QString());
    const QStringList kept
        = QDir(folder()).entryList({QStringLiteral("connections.json.unreadable-*")});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(fileBytes(folder() + u'/' + kept.front()), content);
    QCOMPARE(fileArray(connections).size(), 1);

    // history.json was never read, so its first rewrite keeps it too.
    QTRY_VERIFY(store.historyLoaded());
    // historyLoaded() turns true even though the file was skipped. The copy set aside is named
    // "not-loaded" here, not "unreadable", because its content was never looked at.
    store.record(logEntry(11));
    QTRY_COMPARE(newestStatement(history), u"SELECT 11"_qs);
    const QStringList keptHistory
        = QDir(folder()).entryList({QStringLiteral("history.json.not-loaded-*")});
    QCOMPARE(keptHistory.size(), 1);
    QCOMPARE(fileBytes(folder() + u'/' + keptHistory.front()), validHistory);

    // Only the first write moves a file aside.
    store.save(serverProfile(), QString());
    store.record(logEntry(2));
    QTRY_COMPARE(newestStatement(history), u"SELECT 2"_qs);
    // The pattern needs something after ".json", so it leaves out the two live files. Two matches
    // are one copy of each file; a third would mean that a later write had set aside a file the
    // store had written itself.
    QCOMPARE(QDir(folder()).entryList({QStringLiteral("*.json.*")}).size(), 2);
}

void AppStoreTest::unreadableHistoryIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("not JSON") << QByteArray("{{{");
    // The last ten characters are "rows":1}] and so the text ends after the comma that follows the
    // elapsed time, with object and array both open.
    QTest::addRow("truncated") << validHistory.left(validHistory.size() - 10);
    QTest::addRow("rows as text")
        << QByteArray(validHistory).replace(R"("rows":1)", R"("rows":"1")");
    QTest::addRow("missing sql") << QByteArray(validHistory).replace(R"("sql":"SELECT 1",)", "");
    QTest::addRow("date as text") << QByteArray(validHistory).replace("788918400.5", "\"today\"");
    // The error key may be absent, null or text, as historyErrorKey() shows, but a number makes
    // the whole file unreadable.
    QTest::addRow("error as number")
        << QByteArray(validHistory).replace(R"("rows":1)", R"("rows":1,"error":5)");
}

void AppStoreTest::unreadableHistoryIsKeptAside()
{
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(folder()));
    const QString history = folder() + QStringLiteral("/history.json");
    QVERIFY(writeBytes(history, content));

    AppStore store(folder(), asking());
    // An unreadable history is not reported in error(), unlike unreadable connections. The store
    // starts with an empty history, and the old file is kept under a new name at the first write.
    QVERIFY(!store.error());
    QTRY_VERIFY(store.historyLoaded());
    QVERIFY(store.history().empty());

    store.record(logEntry(7));
    QTRY_COMPARE(newestStatement(history), u"SELECT 7"_qs);
    const QStringList kept
        = QDir(folder()).entryList({QStringLiteral("history.json.unreadable-*")});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(fileBytes(folder() + u'/' + kept.front()), content);
    QCOMPARE(fileArray(history).size(), 1);
    QCOMPARE(posixMode(history), 0600u);
}

void AppStoreTest::pipeInPlaceOfAFileIsNeverOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    QTest::addRow("connections.json")
        << "connections.json"
        << R"json([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Shop","host":"h","port":3306,"user":"u","database":"","tls":"Disabled (local only)","caPath":"","color":"blue","readOnly":false}])json"_qba
        << QString::fromUtf8(
               "Could not load saved connections: “connections.json” is not a regular file.");
    // The expected error is empty because a history that cannot be read is not reported; only the
    // connections row has a message.
    QTest::addRow("history.json") << "history.json" << validHistory << QString();
}

// A named pipe under a store file's name would hold its reader until something writes to it:
// the store starts, loads and ends without opening it, as with a file it cannot read. (A store
// that opens it reads the content that waits in it, and fails here instead of hanging.)
void AppStoreTest::pipeInPlaceOfAFileIsNeverOpened()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QVERIFY(QDir().mkpath(folder()));
    TestSupport::WaitingPipe pipe(folder() + u'/' + name, content);
    QVERIFY(pipe.made());
    {
        // The store lives in a block inside the pipe's lifetime, so its end is tested against the
        // pipe as well. No question is expected, so none of the scripted services are passed.
        AppStore store(folder());
        QTRY_VERIFY(store.historyLoaded());
        QCOMPARE(store.error().value_or(QString()), error);
        QVERIFY(store.profiles().empty());
        QVERIFY(store.history().empty());
    }
}

void AppStoreTest::historyErrorKey()
{
    QVERIFY(QDir().mkpath(folder()));
    QByteArray stored = validHistory;
    stored.replace(R"("rows":1})", R"("rows":1,"error":null})");
    QVERIFY(writeBytes(folder() + QStringLiteral("/history.json"), stored));
    {
        AppStore store(folder(), asking());
        QTRY_VERIFY(store.historyLoaded());
        QCOMPARE(store.history().size(), size_t(1));
        QCOMPARE(store.history().front().error, std::nullopt);
        // Recording forces a rewrite of the whole file, including the entry that was read with
        // "error":null. That entry has to come out without the key, leaving id, date, connection,
        // database, sql, elapsed and rows, the seven counted below.
        store.record(logEntry(3));
        QTRY_COMPARE(fileArray(store.historyPath()).size(), 2);
        const QJsonArray written = fileArray(store.historyPath());
        for (const QJsonValue &entry : written) {
            QVERIFY(!entry.toObject().contains(u"error"));
            QCOMPARE(entry.toObject().keys().size(), 7);
        }
        QVERIFY(!fileBytes(store.historyPath()).contains("error"));
    }
    QByteArray failed = validHistory;
    failed.replace(R"("rows":1})", R"("rows":1,"error":"Table gone"})");
    // The first store ended with its block, so the file can be replaced and read afresh by the
    // next one. This time the error is a text and has to be kept.
    QVERIFY(writeBytes(folder() + QStringLiteral("/history.json"), failed));
    AppStore store(folder(), asking());
    QTRY_VERIFY(store.historyLoaded());
    QCOMPARE(store.history().front().error, std::optional<QString>(u"Table gone"_qs));
}

void AppStoreTest::historyIsCappedNewestFirst()
{
    AppStore store(folder(), asking());
    std::vector<QUuid> ids;
    // One more than the cap of 300. Entry 301 ends up in front, entry 1 falls off the end, and
    // entry 2, which is ids[1], becomes the last. The loop does not wait for historyLoaded()
    // first.
    for (int number = 1; number <= 301; ++number) {
        const QueryLog entry = logEntry(number);
        ids.push_back(entry.id);
        store.record(entry);
    }
    QCOMPARE(store.history().size(), size_t(300));
    QCOMPARE(store.history().front().id, ids.back());
    QCOMPARE(store.history().back().id, ids[1]);
    const auto idText = [](const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); };
    // Written after the last entry came.
    QTRY_COMPARE(fileArray(store.historyPath()).first().toObject().value(u"id").toString(),
        idText(ids.back()));
    const QJsonArray written = fileArray(store.historyPath());
    QCOMPARE(written.size(), 300);
    QCOMPARE(written.first().toObject().value(u"id").toString(), idText(ids.back()));
    QCOMPARE(written.last().toObject().value(u"id").toString(), idText(ids[1]));
    QVERIFY(!fileBytes(store.historyPath()).contains(idText(ids[0]).toUtf8()));
    QCOMPARE(posixMode(store.historyPath()), 0600u);
}

void AppStoreTest::longHistoryFileLoadsWhole()
{
    QByteArray items;
    for (int number = 0; number < 305; ++number) {
        if (number)
            items += ',';
        // Takes off the outer brackets of the one-entry array and gives the object an id of its
        // own, so the 305 joined objects are distinct entries.
        items += QByteArray(validHistory)
                     .mid(1, validHistory.size() - 2)
                     .replace("0F8E2B6A-5C1D-4E7F-9A3B-2D6C8E1F4A5B",
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8());
    }
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(writeBytes(folder() + QStringLiteral("/history.json"), '[' + items + ']'));
    AppStore store(folder(), asking());
    QTRY_VERIFY(store.historyLoaded());
    // Loading does not apply the cap; recording does. The 305 entries all show until the next
    // record() makes 306 and cuts the list to 300.
    QCOMPARE(store.history().size(), size_t(305));
    const QueryLog entry = logEntry(1);
    store.record(entry);
    QCOMPARE(store.history().size(), size_t(300));
    QCOMPARE(store.history().front().id, entry.id);
    QTRY_COMPARE(fileArray(store.historyPath()).size(), 300);
    // A long file is still a readable one, so no copy of it may be set aside when it is rewritten.
    QVERIFY(QDir(folder()).entryList({QStringLiteral("history.json.*")}).isEmpty());
}

void AppStoreTest::removeAsksAndRemovesPassword()
{
    AppStore store(folder(), asking());
    ConnectionProfile profile = serverProfile();
    profile.name = QStringLiteral("Billing");
    store.save(profile, QStringLiteral("hunter2"));
    ServerSession *session = store.session(profile);
    store.setSelected(profile.id);
    QCOMPARE(store.active(), session);

    // A declined question has to leave everything in place: the profile, its session and its
    // password. The same call with the answer yes then removes all three and clears the selection.
    m_answer = false;
    store.remove(profile);
    QCOMPARE(m_questions,
        QStringList {
            u"Remove Billing?|This removes the saved connection and its keyring password. It "
            "does not change anything on the server.|Remove connection"_qs});
    QCOMPARE(store.profiles().size(), size_t(1));
    QCOMPARE(store.sessions().size(), size_t(1));
    QCOMPARE(keyringSecret(profile.id), std::optional<QByteArray>("hunter2"));

    m_answer = true;
    store.remove(profile);
    QVERIFY(store.profiles().empty());
    QVERIFY(store.sessions().empty());
    QVERIFY(!store.selected());
    QVERIFY(!store.active());
    QVERIFY(!store.error());
    QCOMPARE(keyringSecret(profile.id), std::nullopt);
    // Removing the last profile leaves a file with an empty array, not a missing file.
    QCOMPARE(fileBytes(store.connectionsPath()), QByteArray("[]"));
    QCOMPARE(posixMode(store.connectionsPath()), 0600u);
}

void AppStoreTest::removeKeepsOtherSelection()
{
    AppStore store(folder(), asking());
    ConnectionProfile kept = serverProfile();
    ConnectionProfile removed = serverProfile();
    store.save(kept, QString());
    store.save(removed, QString());
    store.setSelected(kept.id);
    store.remove(removed);
    QCOMPARE(store.selected(), std::optional<QUuid>(kept.id));
    QCOMPARE(store.profiles(), std::vector<ConnectionProfile> {kept});
}

void AppStoreTest::removeWhileBusyIsRefused()
{
    AppStore store(folder(), asking());
    const ConnectionProfile profile = serverProfile();
    store.save(profile, QString());
    ServerSession *session = store.session(profile);
    connectAndWait(session);
    makeBusy(session);
    QVERIFY(session->busy());
    store.remove(profile);
    QCOMPARE(store.error(),
        std::optional<QString>(u"Wait for this connection's current operation to finish."_qs));
    // The refusal comes before the question, so the user is not asked to confirm something that
    // cannot be done.
    QVERIFY(m_questions.isEmpty());
    QCOMPARE(store.profiles().size(), size_t(1));
    QCOMPARE(store.sessions().at(profile.id).get(), session);
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
}

void AppStoreTest::saveWhileBusyIsRefused()
{
    AppStore store(folder(), asking());
    const ConnectionProfile profile = serverProfile();
    store.save(profile, QString());
    ServerSession *session = store.session(profile);
    connectAndWait(session);
    const QByteArray fileBefore = fileBytes(store.connectionsPath());
    makeBusy(session);

    // Has the same id as the saved profile, so this is an edit that would replace the busy
    // session. The refusal has to leave profile list, file, keyring and session object as they
    // were.
    ConnectionProfile readOnly = profile;
    readOnly.readOnly = true;
    try {
        store.save(readOnly, QStringLiteral("new"));
        QFAIL("a profile was saved while its session was busy");
    } catch (const AppError &failure) {
        QCOMPARE(failure.message(), u"Wait for this connection's current operation to finish."_qs);
    }
    QCOMPARE(store.profiles(), std::vector<ConnectionProfile> {profile});
    QCOMPARE(fileBytes(store.connectionsPath()), fileBefore);
    QCOMPARE(keyringSecret(profile.id), std::nullopt);
    QCOMPARE(store.sessions().at(profile.id).get(), session);

    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
    // The very same call works once the session is idle, which shows that being busy was the sole
    // reason for the refusal.
    store.save(readOnly, QStringLiteral("new"));
    QCOMPARE(store.sessions().at(profile.id)->profile(), readOnly);
    QCOMPARE(keyringSecret(profile.id), std::optional<QByteArray>("new"));
    Keychain::remove(profile.id);
}

void AppStoreTest::saveCarriesTabsToNewSession()
{
    AppStore store(folder(), asking());
    ConnectionProfile profile = serverProfile();
    store.save(profile, QString());
    ServerSession *old = store.session(profile);
    store.setSelected(profile.id);
    old->newTab(QStringLiteral("SELECT 'unsaved draft';"), QStringLiteral("Draft"));
    QueryTab draft = old->tabs().back();
    draft.dirty = true;
    // A session starts with one tab, so the one just added has index 1. Marking it as dirty lets
    // the test see that unsaved state is carried over along with the text.
    old->setTab(1, draft);
    connectAndWait(old);
    // Copied before the save, because the old session is not read again once the store has
    // replaced it.
    const std::vector<QueryTab> tabs = old->tabs();
    const QUuid activeTab = old->activeTab();
    QSignalSpy oldDisconnected(old, &ServerSession::connectedChanged);

    profile.host = QStringLiteral("localhost");
    store.save(profile, QString());
    // The replaced session is disconnected by the save itself, once. The new one starts out
    // unconnected but with the same tabs and the same active tab.
    QCOMPARE(oldDisconnected.size(), 1);
    // A session's profile never changes, so this is a new session.
    ServerSession *replacement = store.session(profile);
    QCOMPARE(store.active(), replacement);
    QCOMPARE(replacement->profile(), profile);
    QVERIFY(!replacement->connected());
    QCOMPARE(replacement->tabs(), tabs);
    QCOMPARE(replacement->activeTab(), activeTab);
    QVERIFY(replacement->tabs().at(1).dirty);
}

void AppStoreTest::sessionsAreReusedAndRelayed()
{
    AppStore store(folder(), asking());
    const ConnectionProfile profile = serverProfile();
    // Selecting a profile does not make a session for it. active() stays null until session() or
    // connect() has made one.
    store.setSelected(profile.id);
    QVERIFY(!store.active());
    QVERIFY(store.sessions().empty());

    ServerSession *session = store.session(profile);
    QCOMPARE(store.session(profile), session);
    QCOMPARE(store.active(), session);
    ConnectionProfile renamed = profile;
    renamed.name = QStringLiteral("Renamed");
    // Sessions are found by the profile's id alone, so a renamed copy gets the existing session,
    // which still has the old name. It takes save() to put a changed profile into use.
    QCOMPARE(store.session(renamed)->profile().name, profile.name);

    QSignalSpy storeChanged(&store, &AppStore::changed);
    session->setMode(WorkspaceMode::History);
    QVERIFY(storeChanged.size() >= 1);
}

void AppStoreTest::connectOnlySelectsConnectedSession()
{
    AppStore store(folder(), asking());
    const ConnectionProfile profile = serverProfile();
    store.connect(profile);
    ServerSession *session = store.active();
    QVERIFY(session);
    QCOMPARE(store.selected(), std::optional<QUuid>(profile.id));
    QVERIFY(session->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
    QVERIFY(session->connected());

    // With the selection cleared, a second connect() on a session that is already connected has to
    // do no more than select it again: it is not busy afterwards and its status has not changed.
    store.setSelected(std::nullopt);
    QSignalSpy statusChanged(session, &ServerSession::statusChanged);
    store.connect(profile);
    QCOMPARE(store.selected(), std::optional<QUuid>(profile.id));
    QVERIFY(!session->busy());
    QCOMPARE(statusChanged.size(), 0);
}

void AppStoreTest::runReachesHistoryFile()
{
    AppStore store(folder(), asking());
    const ConnectionProfile profile = serverProfile();
    store.save(profile, QString());
    ServerSession *session = store.session(profile);
    connectAndWait(session);
    session->run(QStringLiteral("SELECT 42 AS answer"));
    QTRY_VERIFY_WITH_TIMEOUT(!session->busy(), 20000);
    // The entry is in memory as soon as the session is idle, so it is compared directly. The file
    // is polled for, because the store's thread writes it later.
    QCOMPARE(store.history().size(), size_t(1));
    QCOMPARE(store.history().front().sql, u"SELECT 42 AS answer"_qs);
    QTRY_COMPARE(fileArray(store.historyPath()).size(), 1);
    const QJsonArray written = fileArray(store.historyPath());
    QCOMPARE(written.at(0).toObject().value(u"connection").toString(), profile.name);
    QCOMPARE(posixMode(store.historyPath()), 0600u);
}

// The caller's thread writes files as "nobody" while this lives: it can no longer write in the
// store's folder, which the store's own thread, made before, still can.
class CallerWritesAsNobody {
public:
    CallerWritesAsNobody()
        : m_previous(uid_t(::setfsuid(65534)))
    {
    }
    ~CallerWritesAsNobody() { ::setfsuid(m_previous); }
    CallerWritesAsNobody(const CallerWritesAsNobody &) = delete;
    CallerWritesAsNobody &operator=(const CallerWritesAsNobody &) = delete;

    // setfsuid() does not report failure. Passing -1, which is not a valid id, changes nothing and
    // returns the current one, so this is a way to read it.
    static bool inForce() { return ::setfsuid(uid_t(-1)) == 65534; }

private:
    uid_t m_previous;
};

// The store comes back before history.json is read, and what is recorded is written by the
// store's thread: the calling thread could not have written it.
void AppStoreTest::historyIsReadAndWrittenOffTheCallersThread()
{
    if (::geteuid() != 0)
        QSKIP("the calling thread is made to write as another user, which needs root");
    QVERIFY(QDir().mkpath(folder()));
    const QString history = folder() + QStringLiteral("/history.json");
    QVERIFY(writeBytes(history, validHistory));

    QueryLog recorded = logEntry(5);
    AppStore store(folder(), asking());
    // Checked without waiting, straight after the constructor: the store may not have read the
    // file on the caller's time.
    QVERIFY(store.history().empty());
    QVERIFY(!store.historyLoaded());
    {
        CallerWritesAsNobody nobody;
        QVERIFY(CallerWritesAsNobody::inForce());
        // Proves that the calling thread really cannot create a file in the folder. Without this,
        // the test would pass just as well if record() wrote the file on this thread.
        QVERIFY(!QFile(folder() + QStringLiteral("/probe")).open(QIODevice::WriteOnly));
        store.record(recorded);
    }
    // The new entry comes first, the ones read from the file after it.
    QTRY_COMPARE(store.history().size(), size_t(2));
    QCOMPARE(store.history().front().id, recorded.id);
    QCOMPARE(store.history().back().sql, u"SELECT 1"_qs);
    QTRY_COMPARE(fileBytes(history), JsonRecords::encodeHistory(store.history()));
    QCOMPARE(store.error(), std::nullopt);
}

void AppStoreTest::historyRecordedUntilTheEndIsInTheFile()
{
    std::vector<QueryLog> expected;
    {
        AppStore store(folder(), asking());
        QTRY_VERIFY(store.historyLoaded());
        for (int number = 1; number <= 50; ++number)
            store.record(logEntry(number));
        // Taken while the store still lives; right after this the block ends it with writes
        // possibly still waiting.
        expected = store.history();
    }
    // Compared once, without polling: the destructor has to return only after the last recorded
    // entry is in the file.
    QCOMPARE(fileBytes(folder() + QStringLiteral("/history.json")),
        JsonRecords::encodeHistory(expected));
}

void AppStoreTest::failedHistoryWriteIsReported()
{
    AppStore store(folder(), asking());
    QTRY_VERIFY(store.historyLoaded());
    store.record(logEntry(1));
    // Waits for the first write to land, so that the bytes taken next are the file's settled
    // content and not an earlier state.
    QTRY_COMPARE(newestStatement(store.historyPath()), u"SELECT 1"_qs);
    const QByteArray before = fileBytes(store.historyPath());
    QueryLog big = logEntry(2);
    // With 8192 characters the statement alone is longer than the 4096 bytes that FullDisk lets a
    // file have, so this write has to fail, and the old file has to survive it whole.
    big.sql = QString(8192, u'x');
    {
        FullDisk full(4096);
        store.record(big);
        QTRY_COMPARE(store.error(),
            std::optional<QString>(u"Could not save the query history: "_qs + FullDisk::reason()));
    }
    QCOMPARE(fileBytes(store.historyPath()), before);
    // The entry stays, and the next write that can be made holds it.
    store.setError(std::nullopt);
    // The list is now 3, 2, 1 with the newest first, so the entry whose write failed is at index
    // 1. The error was cleared just before, so the last check shows that a write that works sets
    // none.
    store.record(logEntry(3));
    QTRY_COMPARE(fileArray(store.historyPath()).size(), 3);
    QCOMPARE(fileArray(store.historyPath()).at(1).toObject().value(u"sql").toString(),
        big.sql.toString());
    QVERIFY(!store.error());
}

void AppStoreTest::failedFileWriteLeavesTheKeyring_data()
{
    // "save new", "save edited" or "remove" of a profile saved before, with the password "kept";
    // connections.json can grow to `limit` bytes only, too few for what the action writes.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("limit");
    QTest::addRow("saving a new profile") << "save new" << 0;
    QTest::addRow("saving a saved profile") << "save edited" << 0;
    // Removing the one profile writes "[]", two bytes and shorter than the file before, so the
    // limit has to be 1 for that write to fail.
    QTest::addRow("removing a profile") << "remove" << 1;
}

// The file is written before the keyring: when it cannot be, no password is stored for a profile
// that is not in the file, and none is removed for one that stays there.
void AppStoreTest::failedFileWriteLeavesTheKeyring()
{
    QFETCH(QString, action);
    QFETCH(int, limit);
    AppStore store(folder(), asking());
    const ConnectionProfile saved = serverProfile();
    store.save(saved, QStringLiteral("kept"));
    const QByteArray before = fileBytes(store.connectionsPath());
    ConnectionProfile other = serverProfile();
    other.name = QStringLiteral("A second connection with a longer name");
    ConnectionProfile edited = saved;
    edited.host = QStringLiteral("a-host-with-a-longer-name.example.com");

    QString failure;
    {
        // A limit of 0 in the table stands for the present size of the file. Both saves write more
        // than that, through a second profile or a longer host, and so run into it.
        FullDisk full(limit ? rlim_t(limit) : rlim_t(before.size()));
        try {
            if (action == u"save new")
                store.save(other, QStringLiteral("new"));
            else if (action == u"save edited")
                store.save(edited, QStringLiteral("changed"));
        } catch (const AppError &error) {
            failure = error.message();
        }
        // remove() does not throw; it leaves its message in error(). Both ways end up in the same
        // variable, so one comparison serves all three rows.
        if (action == u"remove") {
            store.remove(saved);
            failure = store.error().value_or(QString());
        }
    }
    QCOMPARE(failure, FullDisk::reason());
    QCOMPARE(fileBytes(store.connectionsPath()), before);
    QCOMPARE(store.profiles(), std::vector<ConnectionProfile> {saved});
    QCOMPARE(keyringSecret(saved.id), std::optional<QByteArray>("kept"));
    QCOMPARE(keyringSecret(other.id), std::nullopt);
    Keychain::remove(saved.id);
}

// Two copies of the program on one store: the one that came second must not write the files from
// its own memory, which does not hold what the first saves.
void AppStoreTest::secondStoreOnAFolderChangesNothing()
{
    // Held by pointer so that the test can end this store while it goes on, and then open the
    // folder again.
    auto first = std::make_unique<AppStore>(folder(), asking());
    QTRY_VERIFY(first->historyLoaded());
    const QString inUse = u"Another copy of Velmorant is using the saved connections in “"_qs
        + QDir::toNativeSeparators(folder()) + u"”."_qs;
    {
        AppStore second(folder(), asking());
        QVERIFY(second.inUseElsewhere());
        QCOMPARE(second.error(), std::optional<QString>(inUse));

        const ConnectionProfile mine = serverProfile();
        first->save(mine, QStringLiteral("mine"));
        first->record(logEntry(1));
        // The first store's write has to be finished before the files are read for comparison, or
        // its own late write would look like a change made by the second.
        QTRY_COMPARE(newestStatement(first->historyPath()), u"SELECT 1"_qs);
        const QByteArray connections = fileBytes(first->connectionsPath());
        const QByteArray history = fileBytes(first->historyPath());

        ConnectionProfile theirs = serverProfile();
        theirs.name = QStringLiteral("Theirs");
        QString refused;
        try {
            second.save(theirs, QStringLiteral("theirs"));
        } catch (const AppError &error) {
            refused = error.message();
        }
        QCOMPARE(refused, inUse);
        // record() has no way to refuse by exception, and remove() reports through error()
        // instead. What counts for both is that the files and the keyring stay as the first store
        // left them.
        second.record(logEntry(2));
        second.remove(mine);
        QCOMPARE(second.error(), std::optional<QString>(inUse));

        QCOMPARE(fileBytes(first->connectionsPath()), connections);
        QCOMPARE(fileBytes(first->historyPath()), history);
        QCOMPARE(keyringSecret(mine.id), std::optional<QByteArray>("mine"));
        QCOMPARE(keyringSecret(theirs.id), std::nullopt);
        Keychain::remove(mine.id);
    }
    // The folder is free again once the first has gone.
    first.reset();
    AppStore next(folder(), asking());
    QVERIFY(!next.inUseElsewhere());
    QVERIFY(!next.error());
    // The one profile is the one the first store saved; the refused "Theirs" did not reach the
    // file.
    QCOMPARE(next.profiles().size(), size_t(1));
}

// Makes a QCoreApplication without a display. The tests need its event loop, which the QTRY macros
// keep running while they wait.
QTEST_GUILESS_MAIN(AppStoreTest)
#include "tst_appstore.moc"
