/*
 * Exercises MySQLConnection against live MariaDB servers and, for logins that must break off
 * early, against a scripted PlainGreetingServer. Qt Test runs initTestCase first and then the
 * other slots, repeating a slot for each row of its _data partner. Tests that examine the connect
 * itself build a MySQLConnection from a rootProfile, while the rest take an open session from
 * connectRoot and keep their tables in a ScratchDatabase. Expected errors come back from failureOf
 * as text, so a test can compare the message and then go on to check the state of the connection.
 * Several tests end with one more small query, which shows that the session is still in step with
 * the server.
 */
#include "client/MySQLConnection.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/client/PlainGreetingServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>

using namespace Velmorant;
using namespace Velmorant::ClientTest;

// QTest::addColumn and QFETCH carry values as QVariant, so a type used as a test column has to be
// registered with the meta-type system. The macro specialises a Qt template and therefore stands
// at global scope with fully qualified names, ahead of the first use of the types.
Q_DECLARE_METATYPE(Velmorant::TLSMode)
Q_DECLARE_METATYPE(Velmorant::Cell)
Q_DECLARE_METATYPE(Velmorant::ClientTest::PlainGreetingServer::Greeting)

// Connecting, TLS, the streamed query with its cap, fields, column definitions, against the
// disposable server.
class MySQLConnectionTest : public QObject {
    Q_OBJECT
private slots:
    // Private slots are what Qt Test discovers and runs, in the order of declaration. A slot whose
    // name ends in _data is not a test: it fills the table of rows for the slot with the same name
    // without the suffix, so the two names have to be changed together.
    void initTestCase();

    void tlsModes_data();
    void tlsModes();
    void verifyRejectsAHostNameTheCertificateDoesNotName();
    void verifyWithoutCAFileFailsBeforeAnyNetworkTraffic_data();
    void verifyWithoutCAFileFailsBeforeAnyNetworkTraffic();
    void verifyWithoutChosenCAUsesThePlatformBundle();
    void verifyChecksTheCAPathAsAPlainFilePath();
    void requireNeverLooksAtTheCAPath();
    void requiredTLSSendsNothingToAServerWithoutIt_data();
    void requiredTLSSendsNothingToAServerWithoutIt();
    void disabledTLSNeverSendsThePasswordInClear_data();
    void disabledTLSNeverSendsThePasswordInClear();
    void dialogLoginOfARealServerNeedsTLS_data();
    void dialogLoginOfARealServerNeedsTLS();
    void requiredTLSNeverLogsInToARealServerWithoutIt_data();
    void requiredTLSNeverLogsInToARealServerWithoutIt();
    void wrongPasswordIsALibraryError();
    void portOutsideRangeIsRefused_data();
    void portOutsideRangeIsRefused();
    void connectTwiceOpensAFreshSession();
    void sessionUsesUtf8mb4AndCountsMatchedRows();

    void closedConnectionRefusesWork();
    void closeTwiceIsHarmless();

    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void binaryValuesShowUpperCaseHex_data();
    void binaryValuesShowUpperCaseHex();
    void invalidUtf8IsRepairedNotRefused();
    void binaryRuleFollowsTypeAndCharacterSet();
    void fieldMetadataOfAliasedJoinedAndCalculatedColumns();
    void rowCap_data();
    void rowCap();
    void messagesOfSmallResults();
    void twoStatementsInOneTextFailOnTheServer();
    void procedureResultsLeaveTheConnectionUsable();
    void failingProcedureAfterRowsIsAFailureAndLeavesTheConnectionUsable();
    void statementKilledWhileStreamingFails();
    void killedConnectionStaysDead();
    void readOnlyProfileIsReadOnlyOnTheServer();
    void useSelectsTheDefaultDatabase();
    void columnsReadsDefinitions();
    void workOnAnotherThreadInsideAThreadScope();
};

// The client library is set up once here on the main thread, before any connection exists. Two
// later tests open connections on threads of their own, and the library's global setup is not
// something that several threads may race to perform.
void MySQLConnectionTest::initTestCase()
{
    MySQLConnection::initializeLibrary();
}

void MySQLConnectionTest::tlsModes_data()
{
    QTest::addColumn<TLSMode>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("encrypted");
    QTest::addRow("disabled is plain") << TLSMode::Disabled << "127.0.0.1" << false;
    QTest::addRow("require encrypts without verifying") << TLSMode::Require << "127.0.0.1" << true;
    // Verification compares the host name with the certificate, so this row connects to localhost,
    // while the rows that do not verify can use the numeric address.
    QTest::addRow("verify against the test CA") << TLSMode::Verify << "localhost" << true;
}

// Checks the encryption from both ends: what the connection object reports and what the server
// says about the same session. A client that merely believed it had TLS would fail the second
// half.
void MySQLConnectionTest::tlsModes()
{
    QFETCH(TLSMode, mode);
    QFETCH(QString, host);
    QFETCH(bool, encrypted);
    ConnectionProfile profile = rootProfile(mode, host);
    profile.caPath = TestEnvironment::caPath();
    MySQLConnection connection(profile);
    // Before the connect there is no session, so the cipher has to be empty. This also shows that
    // a cipher found later comes from the connect and not from the profile.
    QVERIFY(connection.cipher().isEmpty());
    connection.connect(QString());
    QCOMPARE(connection.cipher().isEmpty(), !encrypted);
    QVERIFY(connection.version().contains(u"MariaDB"));
    QVERIFY(connection.connectionID() != 0);

    const QueryResult status
        = connection.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_version'"));
    QCOMPARE(status.rows.size(), size_t(1));
    // The status value is an optional cell. value_or folds an SQL NULL into an empty string, and
    // Qt treats null and empty strings as equal, so the plain row passes with either.
    const QString tlsVersion = status.rows[0][1].value_or(QString());
    if (encrypted)
        QVERIFY2(tlsVersion == u"TLSv1.2" || tlsVersion == u"TLSv1.3", qPrintable(tlsVersion));
    else
        QCOMPARE(tlsVersion, QString());
    const QueryResult cipher
        = connection.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    // Both sides must name the same cipher. In the plain row both are empty, so the comparison
    // holds there too and needs no branch.
    QCOMPARE(cipher.rows[0][1].value_or(QString()), connection.cipher());
}

void MySQLConnectionTest::verifyRejectsAHostNameTheCertificateDoesNotName()
{
    // The certificate names localhost only.
    ConnectionProfile profile = rootProfile(TLSMode::Verify, QStringLiteral("127.0.0.1"));
    profile.caPath = TestEnvironment::caPath();
    MySQLConnection connection(profile);
    // The CA is the right one and only the host name differs, so the failure comes from the name
    // check. A refused connect must also leave the object closed: isOpen is false, and a query
    // gets the same message as on a connection that was not opened.
    const QString failure = failureOf([&] { connection.connect(QString()); });
    QVERIFY2(failure.startsWith(u"MySQL 2026: "), qPrintable(failure));
    QVERIFY(!connection.isOpen());
    QCOMPARE(failureOf([&] { connection.query(QStringLiteral("SELECT 1")); }),
        QStringLiteral("Connect to a server first."));
}

void MySQLConnectionTest::verifyWithoutCAFileFailsBeforeAnyNetworkTraffic_data()
{
    // The kind column tells the test what to create at the CA path. In the failure text %1 is
    // filled with that path, and the row without a placeholder keeps its text unchanged.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");
    QTest::addRow("missing") << u"missing"_qs
                             << u"Choose a CA certificate file for TLS verification."_qs;
    // Opening a FIFO would wait for a writer for ever.
    QTest::addRow("a FIFO") << u"fifo"_qs << u"The CA certificate \"%1\" is not a regular file."_qs;
    QTest::addRow("a folder") << u"folder"_qs
                              << u"The CA certificate \"%1\" is not a regular file."_qs;
}

void MySQLConnectionTest::verifyWithoutCAFileFailsBeforeAnyNetworkTraffic()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    QTemporaryDir folder;
    ConnectionProfile profile = rootProfile(TLSMode::Verify, QStringLiteral("localhost"));
    // The path lies in a new temporary folder, so nothing exists there until one of the branches
    // below creates it. The "missing" row takes neither branch. The folder and its content go away
    // with the QTemporaryDir object.
    profile.caPath = folder.filePath(QStringLiteral("ca.pem"));
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(profile.caPath).constData(), 0600), 0);
    if (kind == u"folder")
        QVERIFY(QDir().mkdir(profile.caPath));
    // Nothing listens on port 1: had the connect reached the network, it would fail there.
    profile.port = 1;
    MySQLConnection connection(profile);
    // The exact text matters here: an error from the network would carry other words, so equality
    // proves that the file check came first.
    QCOMPARE(failureOf([&] { connection.connect(QString()); }), failure.arg(profile.caPath));
    QVERIFY(!connection.isOpen());
}

void MySQLConnectionTest::verifyWithoutChosenCAUsesThePlatformBundle()
{
#ifdef Q_OS_MACOS
    QCOMPARE(MySQLConnection::defaultCAFile(), QStringLiteral("/etc/ssl/cert.pem"));
#else
    QCOMPARE(
        MySQLConnection::defaultCAFile(), QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
#endif
    // The path above is fixed at build time for each platform. On a system that keeps its bundle
    // elsewhere this line fails with a clear message, before the connect below could fail for the
    // wrong reason.
    QVERIFY2(QFile::exists(MySQLConnection::defaultCAFile()), "the platform CA bundle is missing");
    // The bundle exists, so the connect reaches the server; the bundle does not hold the test
    // CA, so verification, not the file check, refuses it.
    MySQLConnection connection(rootProfile(TLSMode::Verify, QStringLiteral("localhost")));
    const QString failure = failureOf([&] { connection.connect(QString()); });
    QVERIFY2(failure.startsWith(u"MySQL 2026: "), qPrintable(failure));
}

void MySQLConnectionTest::verifyChecksTheCAPathAsAPlainFilePath()
{
    // A relative name that starts with a colon is a file like any other, not a Qt resource.
    QTemporaryDir folder;
    const QString name = QStringLiteral(":test-ca.pem");
    // The copy is made through the full path, because QFile takes a name that begins with a colon
    // for a Qt resource. Only the profile below uses the bare name.
    QVERIFY(QFile::copy(TestEnvironment::caPath(), folder.path() + u'/' + name));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    ConnectionProfile profile = rootProfile(TLSMode::Verify, QStringLiteral("localhost"));
    profile.caPath = name;
    MySQLConnection connection(profile);
    const QString failure = failureOf([&] { connection.connect(QString()); });
    // The working folder is process-wide, so it is restored before the checks. A failing QCOMPARE
    // returns from the function at once, and the tests after it would otherwise run in a folder
    // that QTemporaryDir has removed. failureOf hands the connect error back as text, which lets
    // control reach this line.
    QDir::setCurrent(previous);
    QCOMPARE(failure, QStringLiteral("<no failure>"));
    QVERIFY(!connection.cipher().isEmpty());
}

// The path does not exist, so a connect that succeeds proves that this mode ignores it. The
// connect is not wrapped in failureOf: an error thrown here would itself end the test.
void MySQLConnectionTest::requireNeverLooksAtTheCAPath()
{
    ConnectionProfile profile = rootProfile(TLSMode::Require);
    profile.caPath = QStringLiteral("/nonexistent/ca.pem");
    MySQLConnection connection(profile);
    connection.connect(QString());
    QVERIFY(!connection.cipher().isEmpty());
}

namespace {

using Greeting = PlainGreetingServer::Greeting;

// A stand-in's conversation: what its greeting announces, and what it asks for once the client
// has answered the greeting.
struct StandIn {
    const char *name;
    Greeting greeting;
    const char *plugin;
    // Empty in the rows that script nothing beyond the greeting. One of the data functions below
    // derives an expectation from whether it is empty.
    QByteArray reply;
};

// Declares the columns that two data functions share. Rows are streamed in column order, so a
// caller's own column goes before or after this call exactly as its value stands in the row: mode
// comes before the three, answered comes after them.
void addStandInColumns()
{
    QTest::addColumn<Greeting>("greeting");
    QTest::addColumn<QByteArray>("plugin");
    QTest::addColumn<QByteArray>("reply");
}

// What the stand-in received from a client that connected with the mode and the password.
QByteArray receivedByStandIn(TLSMode mode, const QString &password, QString *failure)
{
    // QFETCH looks up the current data row by column name, so it works in a helper as well as in a
    // slot. The helper can therefore only be called from a test whose data function used
    // addStandInColumns.
    QFETCH(Greeting, greeting);
    QFETCH(QByteArray, plugin);
    QFETCH(QByteArray, reply);
    PlainGreetingServer server(plugin, greeting, reply);
    ConnectionProfile profile = rootProfile(mode);
    // The server object exists before the profile is completed, because its port is known only
    // then. It is also declared before the connection, so the connection is destroyed first and
    // its peer outlives it.
    profile.port = server.port();
    profile.caPath = TestEnvironment::caPath();
    MySQLConnection connection(profile);
    *failure = failureOf([&] { connection.connect(password); });
    // A connect that unexpectedly succeeds gives only a warning here, which does not fail a Qt
    // test. The failure comes from the callers, which both compare the text in *failure with a
    // fixed message.
    if (connection.isOpen())
        qWarning("the client stayed connected to the stand-in");
    return server.received();
}

} // namespace

// Every row expects the same outcome, so the table holds no expectation. The servers differ in how
// they ask for the password: by plugin name in the greeting, by a switch request afterwards, or by
// the old password request.
void MySQLConnectionTest::requiredTLSSendsNothingToAServerWithoutIt_data()
{
    QTest::addColumn<TLSMode>("mode");
    addStandInColumns();
    const QByteArray clearText = PlainGreetingServer::switchTo("mysql_clear_password");
    const StandIn standIns[] = {
        {"asking for the native plugin", Greeting::PluginAuthentication, "mysql_native_password",
            {}},
        {"asking for the clear-text plugin", Greeting::PluginAuthentication, "mysql_clear_password",
            {}},
        {"asking for the dialog plugin", Greeting::PluginAuthentication, "dialog", {}},
        {"without plugin authentication, then asking for clear text",
            Greeting::NoPluginAuthentication, "", clearText},
        {"without plugin authentication, then asking for the dialog",
            Greeting::NoPluginAuthentication, "", PlainGreetingServer::switchTo("dialog")},
        {"of the old password kind", Greeting::OldPassword, "",
            PlainGreetingServer::oldPasswordRequest()},
        {"of the old password kind, then asking for clear text", Greeting::OldPassword, "",
            clearText},
    };
    // Crosses both modes that demand TLS with the seven conversations, which gives 14 rows. The
    // printf-style name keeps them apart, for example "require, greeting asking for the native
    // plugin".
    for (const auto &[mode, modeName] :
        {std::pair(TLSMode::Require, "require"), std::pair(TLSMode::Verify, "verify")}) {
        for (const StandIn &standIn : standIns)
            QTest::addRow("%s, greeting %s", modeName, standIn.name)
                << mode << standIn.greeting << QByteArray(standIn.plugin) << standIn.reply;
    }
}

void MySQLConnectionTest::requiredTLSSendsNothingToAServerWithoutIt()
{
    QFETCH(TLSMode, mode);
    QString failure;
    const QByteArray received
        = receivedByStandIn(mode, QStringLiteral("stand-in secret"), &failure);
    // Not one byte may arrive, which rules out the user name as well as any form of the password.
    // Comparing the hex form makes a failure readable, since the bytes would be protocol data and
    // not text.
    QCOMPARE(received.toHex(), QByteArray());
    QCOMPARE(failure,
        QStringLiteral("The server did not establish TLS. The connection has been closed."));
}

void MySQLConnectionTest::disabledTLSNeverSendsThePasswordInClear_data()
{
    addStandInColumns();
    QTest::addColumn<bool>("answered");
    const QByteArray clearText = PlainGreetingServer::switchTo("mysql_clear_password");
    const QByteArray dialog = PlainGreetingServer::switchTo("dialog");
    const StandIn standIns[] = {
        {"the clear-text plugin in the greeting", Greeting::PluginAuthentication,
            "mysql_clear_password", {}},
        {"the dialog plugin in the greeting", Greeting::PluginAuthentication, "dialog", {}},
        {"clear text after the scramble", Greeting::PluginAuthentication, "mysql_native_password",
            clearText},
        {"the dialog after the scramble", Greeting::PluginAuthentication, "mysql_native_password",
            dialog},
        {"clear text without plugin authentication", Greeting::NoPluginAuthentication, "",
            clearText},
        {"the dialog without plugin authentication", Greeting::NoPluginAuthentication, "", dialog},
    };
    for (const StandIn &standIn : standIns) {
        // Asked for in the greeting, the method is refused before the client answers at all.
        const bool answered = !standIn.reply.isEmpty();
        // The flag follows from the script. "the dialog plugin in the greeting" has no reply, so
        // answered is false and the user name must not arrive. "the dialog after the scramble" has
        // one, so answered is true: the client has logged in with a scramble before it is asked
        // for more.
        QTest::addRow("%s", standIn.name)
            << standIn.greeting << QByteArray(standIn.plugin) << standIn.reply << answered;
    }
}

// Without TLS a client may still log in with a scramble, so unlike the test above this one cannot
// ask for silence. It searches the received bytes for the password and checks whether the user
// name arrived.
void MySQLConnectionTest::disabledTLSNeverSendsThePasswordInClear()
{
    QFETCH(bool, answered);
    const QString password = QStringLiteral("stand-in secret");
    QString failure;
    const QByteArray received = receivedByStandIn(TLSMode::Disabled, password, &failure);
    // The password is a distinctive text, so finding its UTF-8 bytes anywhere in the traffic can
    // only mean that it was sent as it is. On failure the hex of the whole conversation is
    // printed.
    QVERIFY2(!received.contains(password.toUtf8()), received.toHex().constData());
    // The stand-in kept the login it was given: the user name, and the scramble only.
    QCOMPARE(received.contains("root"), answered);
    QCOMPARE(failure,
        QStringLiteral("The server asked for the password in clear text on a connection without "
                       "TLS, so it was not sent. Choose Verify certificate or Require "
                       "encryption."));
}

void MySQLConnectionTest::dialogLoginOfARealServerNeedsTLS_data()
{
    QTest::addColumn<TLSMode>("mode");
    QTest::addColumn<QString>("failure");
    QTest::addRow("refused without TLS")
        << TLSMode::Disabled
        << QStringLiteral("The server asked for the password in clear text on a connection "
                          "without TLS, so it was not sent. Choose Verify certificate or Require "
                          "encryption.");
    // Over TLS the dialog answers, and the server's PAM turns the unknown account away.
    QTest::addRow("answered over TLS") << TLSMode::Require << QStringLiteral("MySQL 1045: ");
}

void MySQLConnectionTest::dialogLoginOfARealServerNeedsTLS()
{
    QFETCH(TLSMode, mode);
    QFETCH(QString, failure);
    // The server's PAM plugin asks for the password through the dialog plugin.
    auto admin = connectRoot();
    // IF NOT EXISTS lets the statement run once for each data row and again on a server that
    // already has the plugin.
    admin->query(QStringLiteral("INSTALL PLUGIN IF NOT EXISTS pam SONAME 'auth_pam'"));
    const QString account = uniqueName(QStringLiteral("vt_pam"));
    // SQL::value quotes the account name as a string literal, and the host part is appended as
    // fixed text. The same string serves CREATE USER and DROP USER, so both name the same account.
    const QString user = SQL::value(account) + QStringLiteral("@'localhost'");
    admin->query(QStringLiteral("CREATE USER ") + user
        + QStringLiteral(" IDENTIFIED VIA pam USING 'velmorant-test'"));
    ConnectionProfile profile = rootProfile(mode);
    profile.user = account;
    MySQLConnection connection(profile);
    const QString found = failureOf([&] { connection.connect(QStringLiteral("pam secret")); });
    // The account is dropped before any check, because a failing check returns from the function
    // and would leave it on the server. failureOf keeps the expected login error from skipping
    // this line. The comparison uses startsWith, so a row may hold either a full message or just
    // the code prefix.
    admin->query(QStringLiteral("DROP USER ") + user);
    QVERIFY2(found.startsWith(failure), qPrintable(found));
    QVERIFY(!connection.isOpen());
}

void MySQLConnectionTest::requiredTLSNeverLogsInToARealServerWithoutIt_data()
{
    QTest::addColumn<TLSMode>("mode");
    QTest::addColumn<QString>("host");
    QTest::addRow("require") << TLSMode::Require << "127.0.0.1";
    QTest::addRow("verify") << TLSMode::Verify << "localhost";
}

// The scripted servers show what the client sends, and this test adds a real server on a port that
// offers no TLS. The client reports the same message in both cases, so the server's own counter is
// used to prove that no login took place.
void MySQLConnectionTest::requiredTLSNeverLogsInToARealServerWithoutIt()
{
    QFETCH(TLSMode, mode);
    QFETCH(QString, host);
    ConnectionProfile plain = rootProfile();
    plain.port = TestEnvironment::plainPort();
    // The server counts a connection that ends before authentication as an aborted connect; a
    // login that succeeds, even one the client closes right after, is not counted.
    const auto abortedConnects = [&] {
        // Each sample opens its own ordinary login, which ends as a successful one and so does not
        // move the counter it reads.
        const QueryResult status = connectRoot(plain)->query(
            QStringLiteral("SHOW GLOBAL STATUS LIKE 'Aborted_connects'"));
        return status.rows.at(0).at(1).value_or(QString()).toLongLong();
    };
    const qlonglong before = abortedConnects();

    ConnectionProfile profile = rootProfile(mode, host);
    profile.port = plain.port;
    profile.caPath = TestEnvironment::caPath();
    MySQLConnection connection(profile);
    QCOMPARE(failureOf([&] { connection.connect(QString()); }),
        QStringLiteral("The server did not establish TLS. The connection has been closed."));
    QVERIFY(!connection.isOpen());
    // The server notes the end of the connection on its own thread.
    QTRY_COMPARE_WITH_TIMEOUT(abortedConnects(), before + 1, 5000);
}

void MySQLConnectionTest::wrongPasswordIsALibraryError()
{
    MySQLConnection connection(rootProfile());
    const QString failure = failureOf([&] { connection.connect(QStringLiteral("wrong")); });
    // Server errors reach the caller as "MySQL", the code, a colon and the server's text. Only the
    // start is compared, because the rest of the text depends on the host and the login.
    QVERIFY2(failure.startsWith(u"MySQL 1045: Access denied for user 'root'"), qPrintable(failure));
    QVERIFY(!connection.isOpen());
}

void MySQLConnectionTest::portOutsideRangeIsRefused_data()
{
    QTest::addColumn<qint64>("port");
    QTest::addRow("zero would mean the default port") << qint64(0);
    QTest::addRow("negative") << qint64(-1);
    // A port has 16 bits, so this value would wrap to the live server's port. With a port of 3307
    // it is 65536 + 3307 = 68843, which truncates to 3307: without the range check the connect
    // would succeed and the test would see no failure.
    QTest::addRow("above 65535 would wrap") << qint64(65536) + TestEnvironment::port();
}

void MySQLConnectionTest::portOutsideRangeIsRefused()
{
    QFETCH(qint64, port);
    ConnectionProfile profile = rootProfile();
    profile.port = port;
    MySQLConnection connection(profile);
    QCOMPARE(failureOf([&] { connection.connect(QString()); }),
        QStringLiteral("The port must be between 1 and 65535."));
    QVERIFY(!connection.isOpen());
}

// There is no close between the two connects, so the second one has to replace the session by
// itself. A user variable lives only as long as its session, which makes it a marker for a session
// that was carried over.
void MySQLConnectionTest::connectTwiceOpensAFreshSession()
{
    MySQLConnection connection(rootProfile());
    connection.connect(QString());
    const uint64_t first = connection.connectionID();
    connection.query(QStringLiteral("SET @marker = 1"));
    connection.connect(QString());
    QVERIFY(connection.connectionID() != first);
    const QueryResult marker = connection.query(QStringLiteral("SELECT @marker"));
    // An empty Cell stands for SQL NULL, the value of a user variable that was not set in this
    // session.
    QCOMPARE(marker.rows[0][0], Cell());
    const QueryResult id = connection.query(QStringLiteral("SELECT CONNECTION_ID()"));
    // The stored ID has to be renewed by the second connect. Asking the server detects an object
    // that still reports the ID of the first session.
    QCOMPARE(id.rows[0][0], Cell(QString::number(connection.connectionID())));
}

void MySQLConnectionTest::sessionUsesUtf8mb4AndCountsMatchedRows()
{
    ScratchDatabase db;
    auto connection = connectRoot();
    const QueryResult charset = connection->query(
        QStringLiteral("SELECT @@character_set_client, @@character_set_results, "
                       "@@character_set_connection, @@local_infile"));
    QCOMPARE(charset.rows[0][0], Cell(QStringLiteral("utf8mb4")));
    QCOMPARE(charset.rows[0][1], Cell(QStringLiteral("utf8mb4")));
    QCOMPARE(charset.rows[0][2], Cell(QStringLiteral("utf8mb4")));

    db.run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v INT)").arg(db.table(u"t"_qs)));
    db.run(QStringLiteral("INSERT INTO %1 VALUES (1, 5)").arg(db.table(u"t"_qs)));
    // An UPDATE that writes the stored value still counts the matched row.
    const QueryResult same = connection->query(
        QStringLiteral("UPDATE %1 SET v = 5 WHERE id = 1").arg(db.table(u"t"_qs)));
    // The row already holds 5, so the UPDATE matches one row and changes none. A server counts
    // changed rows by default and would report 0; the 1 shows that the connection asked for
    // matched rows. The message has no singular form, hence "1 rows".
    QCOMPARE(same.affected, uint64_t(1));
    QCOMPARE(same.message, QStringLiteral("1 rows affected"));

    // LOAD DATA LOCAL is off on the client side: the server would allow it.
    QCOMPARE(charset.rows[0][3], Cell(QStringLiteral("1")));
    const QString failure = failureOf([&] {
        connection->query(QStringLiteral("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE %1")
                              .arg(db.table(u"t"_qs)));
    });
    QVERIFY2(failure.startsWith(u"MySQL 4166: "), qPrintable(failure));
    QCOMPARE(db.run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(db.table(u"t"_qs))).rows[0][0],
        Cell(u"1"_qs));
}

// Covers both ways to have no session: an object that was not connected and one that was closed
// again. Both must give the same message and not pass a dead handle to the library.
void MySQLConnectionTest::closedConnectionRefusesWork()
{
    MySQLConnection never(rootProfile());
    const QString refusal = QStringLiteral("Connect to a server first.");
    QCOMPARE(failureOf([&] { never.query(QStringLiteral("SELECT 1")); }), refusal);
    QCOMPARE(failureOf([&] { never.use(QStringLiteral("mysql")); }), refusal);
    QCOMPARE(failureOf([&] { never.columns(QStringLiteral("mysql"), QStringLiteral("user")); }),
        refusal);

    MySQLConnection closed(rootProfile());
    closed.connect(QString());
    closed.close();
    QCOMPARE(failureOf([&] { closed.query(QStringLiteral("SELECT 1")); }), refusal);
    QCOMPARE(failureOf([&] { closed.use(QStringLiteral("mysql")); }), refusal);
}

// Closes an object before its first connect and then twice after it, and neither may throw. The
// version is compared after the last close, so it has to be kept by the object and not read from a
// live session.
void MySQLConnectionTest::closeTwiceIsHarmless()
{
    MySQLConnection connection(rootProfile());
    connection.close();
    connection.connect(QString());
    const QString version = connection.version();
    connection.close();
    connection.close();
    QVERIFY(!connection.isOpen());
    QCOMPARE(connection.version(), version);
}

void MySQLConnectionTest::valuesRoundTrip_data()
{
    QTest::addColumn<Cell>("value");
    QTest::addRow("apostrophe") << Cell(u"it's"_qs);
    QTest::addRow("backslash") << Cell(u"C:\\new\\table"_qs);
    // Joined from parts so that a real U+0000 lies between the letters. The string has length 3,
    // and code that treats the text as zero-terminated would cut it to 1.
    QTest::addRow("NUL inside") << Cell(QString(QStringLiteral("a") + QChar(0) + u"b"_qs));
    QTest::addRow("emoji outside the BMP") << Cell(u"\U0001F600 grin"_qs);
    QTest::addRow("combining mark after apostrophe") << Cell(QString(u"x'\u0301y"_qs));
    QTest::addRow("line breaks") << Cell(u"one\r\ntwo\n"_qs);
    QTest::addRow("empty text") << Cell(QString(u""_qs));
    // Empty text and NULL are separate rows because they must stay distinct: the first is a Cell
    // that holds an empty string, the second a Cell that holds nothing.
    QTest::addRow("NULL") << Cell();
}

void MySQLConnectionTest::valuesRoundTrip()
{
    QFETCH(Cell, value);
    ScratchDatabase db;
    const QString table = db.table(u"t"_qs);
    db.run(u"CREATE TABLE %1 (id INT PRIMARY KEY, txt LONGTEXT NULL) CHARACTER SET utf8mb4"_qs.arg(
        table));
    // The value travels inside the statement text, so this tests the quoting of SQL::value
    // together with the reading of results. The two-argument form of arg replaces both markers in
    // one pass, so a marker inside the value would not be filled in.
    db.run(u"INSERT INTO %1 VALUES (1, %2)"_qs.arg(table, SQL::value(value)));
    const QueryResult result = db.run(u"SELECT txt FROM %1"_qs.arg(table));
    QCOMPARE(result.rows.size(), size_t(1));
    QCOMPARE(result.rows[0][0], value);
    // An empty Cell must not be dereferenced, so the NULL row stops at the comparison above. The
    // sizes are counted in UTF-16 units: the emoji row has 7, two for the emoji and five for the
    // rest.
    if (value)
        QCOMPARE(result.rows[0][0]->size(), value->size());
}

void MySQLConnectionTest::binaryValuesShowUpperCaseHex_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<Cell>("shown");
    QTest::addRow("two bytes with a zero") << "X'00ab'" << Cell(u"0x00AB"_qs);
    // An empty value still shows the prefix, which tells it from NULL, where there is no text at
    // all.
    QTest::addRow("empty binary value") << "X''" << Cell(u"0x"_qs);
    QTest::addRow("NULL stays absent") << "NULL" << Cell();
    // Text stored in a binary column is shown as bytes too: A is 41 and z is 7A, which gives
    // 0x417A.
    QTest::addRow("text bytes") << "'Az'" << Cell(u"0x417A"_qs);
}

void MySQLConnectionTest::binaryValuesShowUpperCaseHex()
{
    QFETCH(QString, literal);
    QFETCH(Cell, shown);
    ScratchDatabase db;
    const QString table = db.table(u"b"_qs);
    db.run(u"CREATE TABLE %1 (vb VARBINARY(16) NULL, bl BLOB NULL)"_qs.arg(table));
    // The literal fills both places marked %2, so the two column types get the same bytes and must
    // show the same text.
    db.run(u"INSERT INTO %1 VALUES (%2, %2)"_qs.arg(table, literal));
    const QueryResult result = db.run(u"SELECT vb, bl FROM %1"_qs.arg(table));
    QVERIFY(result.fields[0].binary);
    QVERIFY(result.fields[1].binary);
    QCOMPARE(result.rows[0][0], shown);
    QCOMPARE(result.rows[0][1], shown);
}

void MySQLConnectionTest::invalidUtf8IsRepairedNotRefused()
{
    ScratchDatabase db;
    const QString table = db.table(u"l"_qs);
    db.run(u"CREATE TABLE %1 (v VARCHAR(10) CHARACTER SET latin1)"_qs.arg(table));
    // The bytes are a, FF and b. FF cannot occur in UTF-8, so it becomes one U+FFFD while its
    // neighbours survive, and the result has three characters. The column is still text and is not
    // turned into hex.
    db.run(u"INSERT INTO %1 VALUES (X'61FF62')"_qs.arg(table));
    // The setting below changes the whole session, so the test uses a connection of its own for it
    // and leaves the one behind db as it was.
    auto connection = connectRoot();
    // Without result conversion the latin1 byte FF reaches the client as it is stored.
    connection->query(u"SET character_set_results = NULL"_qs);
    const QueryResult result = connection->query(u"SELECT v FROM %1"_qs.arg(table));
    QVERIFY(!result.fields[0].binary);
    QCOMPARE(result.rows[0][0], Cell(QString(u"a\uFFFDb"_qs)));
}

void MySQLConnectionTest::binaryRuleFollowsTypeAndCharacterSet()
{
    ScratchDatabase db;
    const QString table = db.table(u"k"_qs);
    db.run(u"CREATE TABLE %1 (i INT, t TEXT, bl BLOB, bi BINARY(2), vb VARBINARY(4), bt BIT(3), "
           "j JSON, g GEOMETRY NULL)"_qs.arg(table));
    db.run(u"INSERT INTO %1 VALUES (7, 'txt', 'b', 'xy', 'v', b'101', '[1]', NULL)"_qs.arg(table));
    const QueryResult result = db.run(u"SELECT * FROM %1"_qs.arg(table));
    // In column order: INT and TEXT are text; BLOB, BINARY, VARBINARY and BIT are binary; JSON is
    // text, since MariaDB stores it as a long text; GEOMETRY is binary even though its value is
    // NULL.
    const std::vector<bool> expected = {false, false, true, true, true, true, false, true};
    QCOMPARE(result.fields.size(), expected.size());
    // The message names the column, because a failure inside a loop would otherwise not show which
    // type broke the rule.
    for (size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(result.fields[i].binary == expected[i], qPrintable(result.fields[i].name));
    // The type is a number written as text, here the one for an INT column.
    QCOMPARE(result.fields[0].type, QStringLiteral("3"));
    QCOMPARE(result.rows[0][0], Cell(u"7"_qs));
    QCOMPARE(result.rows[0][1], Cell(u"txt"_qs));
    QCOMPARE(result.rows[0][3], Cell(u"0x7879"_qs));
    // b'101' is 5 and BIT(3) fits in one byte, hence 0x05. In the same way 'xy' is the bytes 78
    // and 79.
    QCOMPARE(result.rows[0][5], Cell(u"0x05"_qs));
    QCOMPARE(result.rows[0][6], Cell(u"[1]"_qs));
    // An integer expression reports the binary character set and is still text.
    const QueryResult calculated = db.run(u"SELECT 1 + 1"_qs);
    QVERIFY(!calculated.fields[0].binary);
    QCOMPARE(calculated.rows[0][0], Cell(u"2"_qs));
}

void MySQLConnectionTest::fieldMetadataOfAliasedJoinedAndCalculatedColumns()
{
    ScratchDatabase db;
    db.run(u"CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL)"_qs.arg(
        db.table(u"a"_qs)));
    db.run(u"CREATE TABLE %1 (id INT PRIMARY KEY, a_id INT NULL)"_qs.arg(db.table(u"b"_qs)));
    db.run(u"INSERT INTO %1 VALUES (1, 'one')"_qs.arg(db.table(u"a"_qs)));
    db.run(u"INSERT INTO %1 VALUES (10, 1)"_qs.arg(db.table(u"b"_qs)));
    const QueryResult result
        = db.run(u"SELECT x.name AS label, y.id, y.a_id, x.id * 2 AS n FROM %1 AS x JOIN %2 AS y "
                 "ON y.a_id = x.id"_qs.arg(db.table(u"a"_qs), db.table(u"b"_qs)));
    QCOMPARE(result.fields.size(), size_t(4));

    // The query renames both the column and the table, so each of the four names differs from its
    // counterpart: label and x come from the query, name and a from the definition. An edit needs
    // the names from the definition, while the display uses the label.
    const Field &label = result.fields[0];
    QCOMPARE(label.name, QStringLiteral("label"));
    QCOMPARE(label.originalName, QStringLiteral("name"));
    QCOMPARE(label.table, QStringLiteral("a"));
    QCOMPARE(label.sourceAlias, QStringLiteral("x"));
    QCOMPARE(label.database, db.name());
    QVERIFY(!label.nullable);
    QVERIFY(!label.primary);
    QVERIFY(label.editable());

    const Field &id = result.fields[1];
    QCOMPARE(id.table, QStringLiteral("b"));
    QCOMPARE(id.sourceAlias, QStringLiteral("y"));
    QVERIFY(id.primary);
    QVERIFY(!id.nullable);
    QVERIFY(result.fields[2].nullable);

    // An expression comes from no column, so its table and original name are empty and it cannot
    // be edited. This holds although it is computed from x.id, which is a primary key. Its value
    // in the row is 1 * 2 = 2.
    const Field &calculated = result.fields[3];
    QCOMPARE(calculated.name, QStringLiteral("n"));
    QCOMPARE(calculated.table, QString());
    QCOMPARE(calculated.originalName, QString());
    QVERIFY(!calculated.editable());
    QCOMPARE(result.rows[0], (Row {u"one"_qs, u"10"_qs, u"1"_qs, u"2"_qs}));

    const QueryResult counted = db.run(u"SELECT COUNT(*) FROM %1"_qs.arg(db.table(u"a"_qs)));
    QCOMPARE(counted.fields[0].name, QStringLiteral("COUNT(*)"));
    QCOMPARE(counted.fields[0].table, QString());
    QCOMPARE(counted.fields[0].originalName, QString());
    QCOMPARE(counted.rows[0][0], Cell(u"1"_qs));
}

// The rows sit on both sides of the limit. 10000 rows with a cap of 10000 are complete, while
// 10001 rows keep 10000 and are marked as truncated, so the cut is known only once a further row
// has arrived. A cap of zero means keep nothing and not "no limit".
void MySQLConnectionTest::rowCap_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QString>("message");
    QTest::addRow("exactly the cap is complete")
        << 10000 << qint64(10000) << 10000 << false << "10000 rows";
    QTest::addRow("one past the cap")
        << 10001 << qint64(10000) << 10000 << true << "10000 rows · display limit reached";
    QTest::addRow("far past the cap is drained")
        << 250000 << qint64(10000) << 10000 << true << "10000 rows · display limit reached";
    QTest::addRow("a cap of zero keeps nothing")
        << 1 << qint64(0) << 0 << true << "0 rows · display limit reached";
}

void MySQLConnectionTest::rowCap()
{
    QFETCH(int, rows);
    QFETCH(qint64, cap);
    QFETCH(int, kept);
    QFETCH(bool, truncated);
    QFETCH(QString, message);
    auto connection = connectRoot();
    // The table name asks MariaDB's SEQUENCE engine for the numbers: seq_1_to_10001 yields 10001
    // rows without a table having to be created or filled.
    const QueryResult result = connection->query(
        u"SELECT seq, CONCAT('r', seq) FROM mysql.seq_1_to_%1"_qs.arg(rows), cap);
    QCOMPARE(int(result.rows.size()), kept);
    QCOMPARE(result.truncated, truncated);
    QCOMPARE(result.message, message);
    QCOMPARE(result.affected, uint64_t(0));
    // front and back need at least one row, which the cap of zero does not leave. With 10000 kept
    // the last row must be 10000 and r10000, which shows that the first rows were kept, in order
    // and without a gap.
    if (kept > 0) {
        QCOMPARE(result.rows.front(), (Row {u"1"_qs, u"r1"_qs}));
        QCOMPARE(
            result.rows.back(), (Row {QString::number(kept), u"r"_qs + QString::number(kept)}));
    }
    // Every dropped row was read: the connection is in step for the next statement.
    QCOMPARE(connection->query(u"SELECT 'next'"_qs).rows[0][0], Cell(u"next"_qs));
}

// The wording depends on whether the statement has a result set, not on the number of rows. A
// SELECT that finds nothing says "0 rows", while a DELETE that finds nothing says "0 rows
// affected" and has no fields.
void MySQLConnectionTest::messagesOfSmallResults()
{
    ScratchDatabase db;
    auto connection = connectRoot();
    const QueryResult one = connection->query(u"SELECT 1"_qs);
    QCOMPARE(one.message, QStringLiteral("1 rows"));
    QCOMPARE(one.statement, QStringLiteral("SELECT 1"));
    QVERIFY(one.elapsed >= 0);
    QCOMPARE(connection->query(u"SELECT 1 FROM DUAL WHERE 0"_qs).message, QStringLiteral("0 rows"));
    db.run(u"CREATE TABLE %1 (id INT)"_qs.arg(db.table(u"t"_qs)));
    const QueryResult none = connection->query(u"DELETE FROM %1"_qs.arg(db.table(u"t"_qs)));
    QCOMPARE(none.message, QStringLiteral("0 rows affected"));
    QVERIFY(none.fields.empty());
    const QueryResult two
        = connection->query(u"INSERT INTO %1 VALUES (1), (2)"_qs.arg(db.table(u"t"_qs)));
    QCOMPARE(two.affected, uint64_t(2));
    QCOMPARE(two.message, QStringLiteral("2 rows affected"));
}

// Several statements in one text are not enabled, so the server parses the text as a single
// statement and stops at the second SELECT with a syntax error. Neither runs, and the session can
// be used at once for the next query.
void MySQLConnectionTest::twoStatementsInOneTextFailOnTheServer()
{
    auto connection = connectRoot();
    const QString failure = failureOf([&] { connection->query(u"SELECT 1; SELECT 2"_qs); });
    QVERIFY2(failure.startsWith(u"MySQL 1064: "), qPrintable(failure));
    QCOMPARE(connection->query(u"SELECT 3"_qs).rows[0][0], Cell(u"3"_qs));
}

// A CALL sends each result set of the procedure and then a closing status. query returns only the
// first set, here the two rows of the UNION, but it has to read the others as well: the library
// refuses a new statement while results are still waiting.
void MySQLConnectionTest::procedureResultsLeaveTheConnectionUsable()
{
    ScratchDatabase db;
    db.run(u"CREATE PROCEDURE %1() BEGIN SELECT 1 AS a UNION SELECT 2; SELECT 'second'; END"_qs.arg(
        db.table(u"two_sets"_qs)));
    db.run(u"CREATE PROCEDURE %1() BEGIN DO 1; END"_qs.arg(db.table(u"no_rows"_qs)));
    auto connection = connectRoot();
    const QueryResult result = connection->query(u"CALL %1()"_qs.arg(db.table(u"two_sets"_qs)));
    QCOMPARE(result.rows.size(), size_t(2));
    QCOMPARE(result.message, QStringLiteral("2 rows"));
    QCOMPARE(connection->query(u"SELECT 'after'"_qs).rows[0][0], Cell(u"after"_qs));
    const QueryResult quiet = connection->query(u"CALL %1()"_qs.arg(db.table(u"no_rows"_qs)));
    // A procedure without a SELECT sends only the status, so there are no fields. The query after
    // it shows that this path leaves nothing unread either.
    QVERIFY(quiet.fields.empty());
    QCOMPARE(connection->query(u"SELECT 'again'"_qs).rows[0][0], Cell(u"again"_qs));
}

// The rows of the first SELECT arrive intact, and the error follows as the next result. A query
// that stopped after the first set would report success, so the remaining results have to be
// checked for errors as well as read.
void MySQLConnectionTest::failingProcedureAfterRowsIsAFailureAndLeavesTheConnectionUsable()
{
    ScratchDatabase db;
    db.run(u"CREATE PROCEDURE %1() BEGIN SELECT 1; SIGNAL SQLSTATE '45000' "
           "SET MESSAGE_TEXT = 'half done'; END"_qs.arg(db.table(u"p"_qs)));
    auto connection = connectRoot();
    QCOMPARE(failureOf([&] { connection->query(u"CALL %1()"_qs.arg(db.table(u"p"_qs))); }),
        QStringLiteral("MySQL 1644: half done"));
    QCOMPARE(connection->query(u"SELECT 'after'"_qs).rows[0][0], Cell(u"after"_qs));
}

void MySQLConnectionTest::statementKilledWhileStreamingFails()
{
    auto connection = connectRoot();
    // Taken before the second thread starts, so that thread gets a plain number and does not touch
    // a connection that is busy on this one.
    const uint64_t id = connection->connectionID();
    std::atomic<bool> stop = false;
    std::thread killer([&] {
        // Declared first and so destroyed last: the connection opened below is closed while the
        // thread is still registered with the client library.
        MySQLThreadScope scope;
        auto other = connectRoot();
        // Wait until the statement runs, then interrupt it.
        while (!stop) {
            // Waiting for the statement to appear in the process list prevents a kill that comes
            // too early and hits an idle session. The filter on the ID also keeps this query,
            // which contains the same words, from finding itself.
            const QueryResult list
                = other->query(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 "
                               "AND INFO LIKE 'SELECT a.seq%'"_qs.arg(id));
            if (list.rows[0][0] == Cell(u"1"_qs)) {
                // KILL QUERY ends the statement and leaves the session alive, which the last line
                // of the test relies on.
                other->query(u"KILL QUERY %1"_qs.arg(id));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    QString failure;
    try {
        // The join would give 1000000 * 1000 rows, a thousand million, so the statement is still
        // streaming when the other thread finds it.
        connection->query(u"SELECT a.seq FROM mysql.seq_1_to_1000000 a, mysql.seq_1_to_1000 b"_qs);
        failure = u"<no failure>"_qs;
    } catch (const AppError &error) {
        failure = error.message();
    }
    // Set before the join: if the statement ended before it was killed, the other thread would
    // otherwise poll for ever. The error was caught above and the checks come after the join,
    // because leaving the function with a joinable std::thread would terminate the process.
    stop = true;
    killer.join();
    QVERIFY2(failure.startsWith(u"MySQL 1317: "), qPrintable(failure));
    QCOMPARE(connection->query(u"SELECT 'alive'"_qs).rows[0][0], Cell(u"alive"_qs));
}

void MySQLConnectionTest::killedConnectionStaysDead()
{
    auto connection = connectRoot();
    auto other = connectRoot();
    other->query(u"KILL %1"_qs.arg(connection->connectionID()));
    // Several attempts are needed to detect a reconnect, since a connection that repairs itself
    // would fail once and then succeed. Which of the three codes appears depends on how the loss
    // is noticed.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString failure = failureOf([&] { connection->query(u"SELECT 1"_qs); });
        QVERIFY2(failure.startsWith(u"MySQL 2013: ") || failure.startsWith(u"MySQL 2006: ")
                || failure.startsWith(u"MySQL 1927: "),
            qPrintable(failure));
    }
    // No automatic reconnect: the server never saw a new session under this connection. A
    // killed thread may linger in the list for a moment under load, so wait for it to go.
    const QString count
        = u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1"_qs.arg(
            connection->connectionID());
    QTRY_COMPARE_WITH_TIMEOUT(other->query(count).rows[0][0], Cell(u"0"_qs), 10000);
}

// The profile's flag has to take effect in the server session and not just in the program. The
// INSERT is therefore sent as usual and must come back with a server error, and the session
// variable confirms the setting.
void MySQLConnectionTest::readOnlyProfileIsReadOnlyOnTheServer()
{
    ScratchDatabase db;
    db.run(u"CREATE TABLE %1 (id INT)"_qs.arg(db.table(u"t"_qs)));
    ConnectionProfile profile = rootProfile();
    profile.readOnly = true;
    auto connection = connectRoot(profile);
    const QString failure = failureOf(
        [&] { connection->query(u"INSERT INTO %1 VALUES (1)"_qs.arg(db.table(u"t"_qs))); });
    QVERIFY2(failure.startsWith(u"MySQL 1792: "), qPrintable(failure));
    QCOMPARE(connection->query(u"SELECT @@session.tx_read_only"_qs).rows[0][0], Cell(u"1"_qs));
    // Counted through the scratch database's own connection, so the result does not depend on the
    // read-only session.
    QCOMPARE(
        db.run(u"SELECT COUNT(*) FROM %1"_qs.arg(db.table(u"t"_qs))).rows[0][0], Cell(u"0"_qs));
}

void MySQLConnectionTest::useSelectsTheDefaultDatabase()
{
    ScratchDatabase db;
    auto connection = connectRoot();
    connection->use(db.name());
    QCOMPARE(connection->query(u"SELECT DATABASE()"_qs).rows[0][0], Cell(db.name()));
    // use changes only the session. The profile keeps the database it was given, here none, while
    // a database set in the profile is already selected after the connect, as the second half
    // shows.
    QCOMPARE(connection->profile().database, QString());
    const QString failure = failureOf([&] { connection->use(db.name() + u"_missing"_qs); });
    QVERIFY2(failure.startsWith(u"MySQL 1049: "), qPrintable(failure));

    ConnectionProfile profile = rootProfile();
    profile.database = db.name();
    auto withDefault = connectRoot(profile);
    QCOMPARE(withDefault->query(u"SELECT DATABASE()"_qs).rows[0][0], Cell(db.name()));
}

void MySQLConnectionTest::columnsReadsDefinitions()
{
    ScratchDatabase db;
    db.run(u"CREATE TABLE %1 (id INT NOT NULL PRIMARY KEY, name VARCHAR(20) COLLATE "
           "utf8mb4_bin NULL DEFAULT 'x' COMMENT 'the name', twice INT AS (id * 2) VIRTUAL, "
           "stamp TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)"_qs.arg(db.table(u"t"_qs)));
    auto connection = connectRoot();
    const std::vector<ColumnInfo> columns = connection->columns(db.name(), u"t"_qs);
    QCOMPARE(columns.size(), size_t(4));
    QCOMPARE(columns[0].name, QStringLiteral("id"));
    QCOMPARE(columns[0].type, QStringLiteral("int(11)"));
    QVERIFY(columns[0].primary);
    QVERIFY(!columns[0].nullable);
    // An INT has no collation and this one has no default, and both are reported as absent and not
    // as empty text. The name column below has both, so the two states can be told apart.
    QCOMPARE(columns[0].collation, std::optional<QString>());
    QCOMPARE(columns[0].defaultValue, std::optional<QString>());
    QCOMPARE(columns[1].collation, std::optional<QString>(u"utf8mb4_bin"_qs));
    QVERIFY(columns[1].nullable);
    QCOMPARE(columns[1].defaultValue, std::optional<QString>(u"x"_qs));
    QCOMPARE(columns[1].comment, QStringLiteral("the name"));
    QVERIFY(!columns[1].generated());
    QVERIFY(columns[2].generated());
    QCOMPARE(columns[3].comment, QString());
    // columns leaves the definition absent, and columnsWithDefinitions below fills it in.
    QCOMPARE(columns[1].definition, std::nullopt);
    const QString failure = failureOf([&] { connection->columns(db.name(), u"missing"_qs); });
    QVERIFY2(failure.startsWith(u"MySQL 1146: "), qPrintable(failure));

    // Each column with its own line of SHOW CREATE TABLE, also under a name that needs quoting.
    db.run(
        u"ALTER TABLE %1 ADD COLUMN `a``b, c` TEXT DEFAULT 'it''s' CHECK (`a``b, c` <> '')"_qs.arg(
            db.table(u"t"_qs)));
    const std::vector<ColumnInfo> lined = connection->columnsWithDefinitions(db.name(), u"t"_qs);
    QStringList lines;
    for (const ColumnInfo &column : lined)
        lines.append(column.name + u'=' + column.definition.value_or(u"<none>"_qs));
    // The expected lines are the server's own spelling: 'it''s' comes back with a backslash, and
    // types are in lower case. The primary key is missing from the id line because the server
    // prints it on a line of its own, and the commas that end the lines are not part of a
    // definition.
    QCOMPARE(lines,
        QStringList({u"id=`id` int(11) NOT NULL"_qs,
            u"name=`name` varchar(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT 'x' "
            "COMMENT 'the name'"_qs,
            u"twice=`twice` int(11) GENERATED ALWAYS AS (`id` * 2) VIRTUAL"_qs,
            u"stamp=`stamp` timestamp NOT NULL DEFAULT current_timestamp()"_qs,
            u"a`b, c=`a``b, c` text DEFAULT 'it\\'s' CHECK (`a``b, c` <> '')"_qs}));
}

void MySQLConnectionTest::workOnAnotherThreadInsideAThreadScope()
{
    QString value;
    std::thread worker([&] {
        MySQLThreadScope scope;
        // An exception that leaves a thread's function terminates the process, so an error is
        // turned into text. That text then fails the comparison below and shows the cause.
        try {
            auto connection = connectRoot();
            value = connection->query(u"SELECT 'worker'"_qs).rows[0][0].value_or(QString());
        } catch (const AppError &error) {
            value = error.message();
        }
    });
    // After the join the worker's write to value is visible here, so no lock is needed. The check
    // runs on the main thread, because a failing QCOMPARE in the worker would only return from the
    // lambda.
    worker.join();
    QCOMPARE(value, QStringLiteral("worker"));
}

// Builds a main with a QCoreApplication, so the test runs without a display. The include after it
// is needed because the class with Q_OBJECT is defined in a source file, and its generated code
// has to be compiled where that definition is visible.
QTEST_GUILESS_MAIN(MySQLConnectionTest)
#include "tst_mysqlconnection.moc"
