#include "core/AppError.h"
#include "core/Keychain.h"
#include "tests/credentials/PrivateKeyring.h"
#include "tests/credentials/SecretTool.h"
#include "tests/harness/FailureOf.h"
#include "tests/harness/TestEnvironment.h"

#include <QTest>

// GLib names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

using namespace Velmorant;

namespace {

// The access message with the service's own reason in the middle.
bool isAccessFailure(const QString &message)
{
    const QString head = QStringLiteral("Could not access the saved password: ");
    const QString tail = QStringLiteral(
        " Reopen connection settings to try again, or enter the database password yourself.");
    return message.startsWith(head) && message.endsWith(tail)
        && message.size() > head.size() + tail.size()
        && !message.contains(QStringLiteral("Keychain error"));
}

} // namespace

// The credential store over a keyring that is locked and stays locked, as when the user
// dismisses the unlock prompt (here no prompter can run at all). Locked items must make every
// operation fail; passing them over as "no item" would cache a missing password or report a
// removal that did not happen. Locking would upset the other tests sharing the keyring of
// ./scripts/with-services, so main() runs this test again in a D-Bus session of its own.
class KeychainLockedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loadFailsAndIsNotCached();
    void removeFailsAndKeepsTheItem();
    void savingTheEmptyPasswordFailsAndCachesNothing();
    void savingAPasswordFails();
    void missingItemIsStillNoItem();

private:
    QUuid m_loaded = QUuid::createUuid();
    QUuid m_removed = QUuid::createUuid();
    QUuid m_emptied = QUuid::createUuid();
    QUuid m_saved = QUuid::createUuid();
};

void KeychainLockedTest::initTestCase()
{
    QCOMPARE(qgetenv("HOME"), TestEnvironment::home().toUtf8());
    for (const QUuid &id : {m_loaded, m_removed, m_emptied, m_saved})
        QVERIFY(SecretTool::store(id, "planted"));
    PrivateKeyring::lockEveryCollection();
    // Nobody can read the items now, and they are still there.
    QCOMPARE(SecretTool::lookup(m_loaded), std::nullopt);
    QCOMPARE(SecretTool::itemCount(m_loaded), 1);
}

void KeychainLockedTest::loadFailsAndIsNotCached()
{
    const QString first = failureOf([&] { Keychain::load(m_loaded); });
    QVERIFY2(isAccessFailure(first), qPrintable(first));
    const QString second = failureOf([&] { Keychain::load(m_loaded); });
    QCOMPARE(second, first);
}

void KeychainLockedTest::removeFailsAndKeepsTheItem()
{
    const QString message = failureOf([&] { Keychain::remove(m_removed); });
    QVERIFY2(isAccessFailure(message), qPrintable(message));
    QCOMPARE(SecretTool::itemCount(m_removed), 1);
}

void KeychainLockedTest::savingTheEmptyPasswordFailsAndCachesNothing()
{
    const QString message = failureOf([&] { Keychain::save(QString(), m_emptied); });
    QVERIFY2(isAccessFailure(message), qPrintable(message));
    QCOMPARE(SecretTool::itemCount(m_emptied), 1);
    const QString load = failureOf([&] { Keychain::load(m_emptied); });
    QVERIFY2(isAccessFailure(load), qPrintable(load));
}

void KeychainLockedTest::savingAPasswordFails()
{
    QCOMPARE(failureOf([&] { Keychain::save(QStringLiteral("new"), m_saved); }),
        QStringLiteral("Keychain could not update the password (%1).").arg(SECRET_ERROR_IS_LOCKED));
    const QString load = failureOf([&] { Keychain::load(m_saved); });
    QVERIFY2(isAccessFailure(load), qPrintable(load));
}

void KeychainLockedTest::missingItemIsStillNoItem()
{
    const QUuid id = QUuid::createUuid();
    QString loaded = QStringLiteral("<not loaded>");
    QCOMPARE(failureOf([&] { loaded = Keychain::load(id); }), u"<no failure>"_qs);
    QCOMPARE(loaded, QString());
    QCOMPARE(failureOf([&] { Keychain::remove(id); }), u"<no failure>"_qs);
}

int main(int argc, char **argv)
{
    if (!PrivateKeyring::inside())
        return PrivateKeyring::rerunInside(argc, argv);
    KeychainLockedTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_locked.moc"
