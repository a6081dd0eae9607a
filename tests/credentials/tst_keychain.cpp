/*
 * Drives Keychain against a running Secret Service and checks the outcome from outside through
 * SecretTool, which plants, reads and counts items on its own. Two states matter: the item in the
 * service and the password that Keychain remembers within the process. Several tests change one
 * behind the back of the other to see which of them answers. Each test draws a random UUID as its
 * key, so no item or remembered value of one test reaches another.
 */
#include "core/AppError.h"
#include "core/Keychain.h"
#include "tests/credentials/SecretTool.h"
#include "tests/harness/FailureOf.h"
#include "tests/harness/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace Velmorant;

// The credential store against a real Secret Service (gnome-keyring in a throw-away HOME).
class KeychainTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void savedPasswordIsFoundByOtherPrograms();
    void savingAgainUpdatesTheOneItem();
    void savingOverAnItemOfAnotherProgramKeepsOneItem();
    void savingTheEmptyPasswordRemovesTheItemAndCachesNone();
    void savingTheEmptyPasswordWithoutItemSucceeds();
    void removingAMissingItemSucceeds();
    void removingDropsTheItemAndTheNextLoadAsksAgain();
    void loadReadsTheStoreOncePerRun();
    void loadWithoutItemIsEmptyAndCached();
    void loadDecodesUtf8_data();
    void loadDecodesUtf8();
    void loadRefusesBytesThatAreNotUtf8_data();
    void loadRefusesBytesThatAreNotUtf8();
    void noPasswordReachesAFileUnderHome();
};

// Qt Test runs this first, and a failed check here skips the other tests. Comparing HOME therefore
// keeps them from writing to the keyring of the account that happens to run them.
void KeychainTest::initTestCase()
{
    QCOMPARE(qgetenv("HOME"), TestEnvironment::home().toUtf8());
    // libsecret's own backend choice would honour this and write a file; the store must not.
    SecretTool::environment().remove(QStringLiteral("SECRET_BACKEND"));
    qputenv("SECRET_BACKEND", "file");
}

void KeychainTest::savedPasswordIsFoundByOtherPrograms()
{
    const QUuid id = QUuid::createUuid();
    const QString password = QStringLiteral("s3cret Ünïcode 🔑");
    Keychain::save(password, id);
    QCOMPARE(SecretTool::lookup(id), std::optional(password.toUtf8()));
    QCOMPARE(SecretTool::itemCount(id), 1);
    const QByteArray listing = SecretTool::search(id);
    QVERIFY2(listing.contains("label = "), listing.constData());
    // The listing shows label and attributes ahead of the secret, and a Secret Service does not
    // protect those as it does the secret. The password must therefore not appear before "secret =
    // ".
    QVERIFY(!listing.left(listing.indexOf("secret = ")).contains(password.toUtf8()));
    QCOMPARE(Keychain::load(id), password);
}

void KeychainTest::savingAgainUpdatesTheOneItem()
{
    const QUuid id = QUuid::createUuid();
    Keychain::save(QStringLiteral("first"), id);
    Keychain::save(QStringLiteral("second"), id);
    QCOMPARE(SecretTool::lookup(id), std::optional(QByteArray("second")));
    QCOMPARE(SecretTool::itemCount(id), 1);
    QCOMPARE(Keychain::load(id), u"second"_qs);
}

void KeychainTest::savingOverAnItemOfAnotherProgramKeepsOneItem()
{
    const QUuid id = QUuid::createUuid();
    // Planted with the tool, so the save meets an item under this id that Keychain did not create.
    // A save that failed to match it would add a second one, and the count would be 2.
    QVERIFY(SecretTool::store(id, "planted"));
    Keychain::save(QStringLiteral("mine"), id);
    QCOMPARE(SecretTool::lookup(id), std::optional(QByteArray("mine")));
    QCOMPARE(SecretTool::itemCount(id), 1);
}

void KeychainTest::savingTheEmptyPasswordRemovesTheItemAndCachesNone()
{
    const QUuid id = QUuid::createUuid();
    Keychain::save(QStringLiteral("doomed"), id);
    Keychain::save(QString(), id);
    QCOMPARE(SecretTool::lookup(id), std::nullopt);
    // The count of 0 tells a deleted item from one left behind with an empty secret.
    QCOMPARE(SecretTool::itemCount(id), 0);
    // An item appearing behind the store's back stays unseen: the next load makes no lookup.
    QVERIFY(SecretTool::store(id, "planted"));
    QCOMPARE(Keychain::load(id), QString());
}

void KeychainTest::savingTheEmptyPasswordWithoutItemSucceeds()
{
    const QUuid id = QUuid::createUuid();
    QCOMPARE(failureOf([&] { Keychain::save(QString(), id); }), u"<no failure>"_qs);
    QCOMPARE(SecretTool::lookup(id), std::nullopt);
}

void KeychainTest::removingAMissingItemSucceeds()
{
    const QUuid id = QUuid::createUuid();
    QCOMPARE(failureOf([&] { Keychain::remove(id); }), u"<no failure>"_qs);
    QCOMPARE(failureOf([&] { Keychain::remove(id); }), u"<no failure>"_qs);
}

void KeychainTest::removingDropsTheItemAndTheNextLoadAsksAgain()
{
    const QUuid id = QUuid::createUuid();
    Keychain::save(QStringLiteral("old"), id);
    // This load makes Keychain remember "old". After the removal a kept password would give "old"
    // again and a remembered absence would give empty text, so "new" below proves that neither was
    // kept. Saving the empty password differs: it leaves the absence remembered.
    QCOMPARE(Keychain::load(id), u"old"_qs);
    Keychain::remove(id);
    QCOMPARE(SecretTool::lookup(id), std::nullopt);
    QVERIFY(SecretTool::store(id, "new"));
    QCOMPARE(Keychain::load(id), u"new"_qs);
}

void KeychainTest::loadReadsTheStoreOncePerRun()
{
    const QUuid id = QUuid::createUuid();
    QVERIFY(SecretTool::store(id, "first"));
    QCOMPARE(Keychain::load(id), u"first"_qs);
    QVERIFY(SecretTool::store(id, "changed elsewhere"));
    QCOMPARE(Keychain::load(id), u"first"_qs);
}

void KeychainTest::loadWithoutItemIsEmptyAndCached()
{
    const QUuid id = QUuid::createUuid();
    QCOMPARE(Keychain::load(id), QString());
    QVERIFY(SecretTool::store(id, "late"));
    QCOMPARE(Keychain::load(id), QString());
}

void KeychainTest::loadDecodesUtf8_data()
{
    QTest::addColumn<QString>("password");
    QTest::addRow("plain ASCII") << u"hunter2"_qs;
    QTest::addRow("umlauts and an emoji") << u"pässwörd 🔑"_qs;
    // The stored bytes are the password itself, so nothing may be normalised: dropping the mark as
    // an encoding signature, or trimming the blanks of the next row, would give a different
    // password.
    QTest::addRow("leading byte-order mark is kept") << u"\uFEFFbom"_qs;
    QTest::addRow("blanks around are kept") << u"  spaced\t"_qs;
    QTest::addRow("line feed inside") << u"two\nlines"_qs;
}

void KeychainTest::loadDecodesUtf8()
{
    QFETCH(QString, password);
    const QUuid id = QUuid::createUuid();
    QVERIFY(SecretTool::store(id, password.toUtf8()));
    QCOMPARE(Keychain::load(id), password);
}

void KeychainTest::loadRefusesBytesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addRow("Latin-1 byte") << QByteArray("caf\xe9");
    QTest::addRow("lone continuation byte") << QByteArray("\x80");
    QTest::addRow("byte-order mark of UTF-16") << QByteArray("\xff\xfeq");
    QTest::addRow("overlong slash") << QByteArray("\xc0\xaf");
    QTest::addRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
    QTest::addRow("sequence cut at the end") << QByteArray("ok\xe2\x82");
}

void KeychainTest::loadRefusesBytesThatAreNotUtf8()
{
    QFETCH(QByteArray, stored);
    const QUuid id = QUuid::createUuid();
    QVERIFY(SecretTool::store(id, stored));
    // Shows that the tool stored the raw bytes unchanged, so the failure below comes from decoding
    // them in Keychain.
    QCOMPARE(SecretTool::lookup(id), std::optional(stored));
    QCOMPARE(
        failureOf([&] { Keychain::load(id); }), u"The saved password could not be decoded."_qs);
    // The failure is not cached: a repaired item is read on the next load.
    QVERIFY(SecretTool::store(id, "repaired"));
    QCOMPARE(Keychain::load(id), u"repaired"_qs);
}

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void KeychainTest::noPasswordReachesAFileUnderHome()
{
    const QString keyringFile
        = TestEnvironment::home() + u"/.local/share/keyrings/login.keyring"_qs;
    // Empty when the keyring file does not exist yet, as contentOf returns no bytes for a file it
    // cannot open; this is why the content after the saves is also checked for being non-empty.
    const QByteArray keyringBefore = contentOf(keyringFile);
    const QByteArray first = "Velmorant-first-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QByteArray second = "Velmorant-second-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QUuid id = QUuid::createUuid();
    Keychain::save(QString::fromUtf8(first), id);
    Keychain::save(QString::fromUtf8(second), id);
    // The second save replaced the first marker, so it is stored once more under another id to
    // have both markers live during the scan.
    Keychain::save(QString::fromUtf8(first), QUuid::createUuid());
    QCOMPARE(SecretTool::lookup(id), std::optional(second));
    // The keyring wrote the items to its file, encrypted: the scan below does see them.
    const QByteArray keyringAfter = contentOf(keyringFile);
    QVERIFY(!keyringAfter.isEmpty());
    QVERIFY(keyringAfter != keyringBefore);

    int scanned = 0;
    // Hidden is needed to descend into .local, where the keyring file lies. System also lists
    // sockets, pipes and the like, which the isFile test skips, as opening a pipe could block.
    QDirIterator files(TestEnvironment::home(), QDir::Files | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!files.fileInfo().isFile())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Other tests sharing this HOME may remove their files meanwhile.
            QVERIFY2(!file.exists(), qPrintable(path));
            continue;
        }
        const QByteArray content = file.readAll();
        QVERIFY2(!content.contains(first) && !content.contains(second), qPrintable(path));
        ++scanned;
    }
    // Without this an empty walk would pass having looked at nothing.
    QVERIFY(scanned > 0);
}

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
