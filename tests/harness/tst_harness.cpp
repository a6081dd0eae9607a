/*
 * Makes one round trip through each of two services: a TCP connection to a local server that must
 * report itself as MariaDB, and a secret that one secret-tool process stores and a second one
 * reads back. The two tests share no state. The port and the home folder come from the
 * environment, and a missing value aborts the run.
 */
#include "tests/harness/TestEnvironment.h"

#include <QProcess>
#include <QTest>

#include <mysql.h>

using namespace Velmorant;

// Proves that the disposable server and the private keyring of ./scripts/test are reachable.
class HarnessTest : public QObject {
    Q_OBJECT
private slots:
    void serverAnswersOverTcp();
    void keyringStoresAndFindsASecret();
};

void HarnessTest::serverAnswersOverTcp()
{
    MYSQL *handle = mysql_init(nullptr);
    QVERIFY(handle);
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    // TCP is pinned, so an answer over a Unix socket cannot pass for one.
    mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
    const bool connected = mysql_real_connect(handle, "127.0.0.1", "root", "", nullptr,
                                              unsigned(TestEnvironment::port()), nullptr, 0);
    if (!connected) {
        // Copied before the close, since the message belongs to the handle.
        const QString error = QString::fromUtf8(mysql_error(handle));
        mysql_close(handle);
        QFAIL(qPrintable(error));
    }
    QCOMPARE(mysql_query(handle, "SELECT VERSION()"), 0);
    MYSQL_RES *result = mysql_store_result(handle);
    QVERIFY(result);
    MYSQL_ROW row = mysql_fetch_row(result);
    QVERIFY(row && row[0]);
    QVERIFY2(QByteArray(row[0]).contains("MariaDB"), row[0]);
    mysql_free_result(result);
    mysql_close(handle);
}

void HarnessTest::keyringStoresAndFindsASecret()
{
    // Checked before anything is stored, so the probe does not land in another home's keyring.
    QCOMPARE(qgetenv("HOME"), TestEnvironment::home().toUtf8());
    QProcess store;
    store.start(QStringLiteral("secret-tool"),
                {u"store"_qs, u"--label=harness"_qs, u"service"_qs, u"velmorant.harness"_qs,
                 u"account"_qs, u"probe"_qs});
    QVERIFY(store.waitForStarted());
    store.write("s3cret");
    // secret-tool reads the secret until its input ends.
    store.closeWriteChannel();
    QVERIFY(store.waitForFinished());
    QCOMPARE(store.exitCode(), 0);

    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {u"lookup"_qs, u"service"_qs, u"velmorant.harness"_qs, u"account"_qs, u"probe"_qs});
    QVERIFY(lookup.waitForFinished());
    QCOMPARE(lookup.exitCode(), 0);
    QCOMPARE(lookup.readAllStandardOutput(), QByteArray("s3cret"));
}

QTEST_GUILESS_MAIN(HarnessTest)
#include "tst_harness.moc"
