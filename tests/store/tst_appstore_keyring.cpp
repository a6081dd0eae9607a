#include "core/AppError.h"
#include "core/JsonRecords.h"
#include "session/AppStore.h"
#include "tests/credentials/PrivateKeyring.h"
#include "tests/credentials/SecretTool.h"
#include "tests/session/SessionTestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Velmorant;
using namespace Velmorant::StoreFixture;

// The store over a keyring that refuses every change (all its collections locked). The profile
// file is written before the keyring and put back when the keyring fails, so the list, the file
// and the keyring stay as they were. Locking would upset the other tests sharing the keyring of
// ./scripts/with-services, so main() runs this test again in a D-Bus session of its own.
class AppStoreKeyringTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keyringFailureLeavesTheFile_data();
    void keyringFailureLeavesTheFile();

private:
    ConnectionProfile m_saved = serverProfile();
};

void AppStoreKeyringTest::initTestCase()
{
    QCOMPARE(qgetenv("HOME"), TestEnvironment::home().toUtf8());
    m_saved.name = QStringLiteral("Saved");
    QVERIFY(SecretTool::store(m_saved.id, "kept"));
    PrivateKeyring::lockEveryCollection();
}

void AppStoreKeyringTest::keyringFailureLeavesTheFile_data()
{
    // Whether connections.json holds the saved profile before; what is done; how the failure
    // reads.
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("failure");
    QTest::addRow("a new profile, no file yet") << false << "save new"
                                                << "Keychain could not";
    QTest::addRow("a new profile beside a saved one") << true << "save new"
                                                      << "Keychain could not";
    QTest::addRow("a saved profile") << true << "save saved"
                                     << "Keychain could not";
    QTest::addRow("removing a profile") << true << "remove"
                                        << "Could not access";
}

void AppStoreKeyringTest::keyringFailureLeavesTheFile()
{
    QFETCH(bool, fileBefore);
    QFETCH(QString, action);
    QFETCH(QString, failure);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString connections = folder.path() + QStringLiteral("/connections.json");
    const QByteArray before = JsonRecords::encodeProfiles({m_saved});
    if (fileBefore)
        QVERIFY(writeBytes(connections, before));
    auto agreeing = std::make_shared<SessionTest::ScriptedQuestions>();
    agreeing->action = [](const QString &, const QString &, const QString &) { return true; };
    AppStore store(folder.path(), {agreeing, {}});
    const std::vector<ConnectionProfile> listed = store.profiles();

    ConnectionProfile added = serverProfile();
    added.name = QStringLiteral("Added");
    ConnectionProfile edited = m_saved;
    edited.host = QStringLiteral("elsewhere.example.com");
    QString message;
    try {
        if (action == u"save new")
            store.save(added, QStringLiteral("new"));
        else if (action == u"save saved")
            store.save(edited, QStringLiteral("changed"));
    } catch (const AppError &error) {
        message = error.message();
    }
    if (action == u"remove") {
        store.remove(m_saved);
        message = store.error().value_or(QString());
    }
    QVERIFY2(message.startsWith(failure), qPrintable(message));
    QCOMPARE(store.profiles(), listed);
    if (fileBefore)
        QCOMPARE(fileBytes(connections), before);
    else
        QVERIFY(!QFileInfo::exists(connections));
    QCOMPARE(SecretTool::itemCount(m_saved.id), 1);
    QCOMPARE(SecretTool::itemCount(added.id), 0);
}

int main(int argc, char **argv)
{
    if (!PrivateKeyring::inside())
        return PrivateKeyring::rerunInside(argc, argv);
    QCoreApplication application(argc, argv);
    AppStoreKeyringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appstore_keyring.moc"
