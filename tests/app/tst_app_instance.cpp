#include "core/AppError.h"
#include "session/AppStore.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace Velmorant;

namespace {

// Whether the process holds a whole-file lock, as /proc/locks lists them. Asking this way takes
// no lock itself, so the program is never made to think another copy runs.
bool holdsFileLock(qint64 pid)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        qFatal("/proc/locks cannot be read");
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields.at(1) == "FLOCK" && fields.at(4).toLongLong() == pid)
            return true;
    }
    return false;
}

} // namespace

// The real program keeps other copies away from its store while it runs, and lets go of it when
// it ends, also when it is killed.
class AppInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void runningProgramKeepsItsStore();
};

void AppInstanceTest::runningProgramKeepsItsStore()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QString folder = data.path() + QStringLiteral("/Velmorant");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VELMORANT_EXECUTABLE), {});
    QVERIFY(program.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(holdsFileLock(program.processId()), 30000);

    {
        AppStore second(folder);
        QVERIFY(second.inUseElsewhere());
        QVERIFY(second.error());
        ConnectionProfile profile;
        profile.name = QStringLiteral("Mine");
        profile.host = QStringLiteral("localhost");
        profile.user = QStringLiteral("me");
        QVERIFY_THROWS_EXCEPTION(AppError, second.save(profile, QString()));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/connections.json")));
    }

    // A crash leaves no lock behind.
    QCOMPARE(::kill(pid_t(program.processId()), SIGKILL), 0);
    QVERIFY(program.waitForFinished(10000));
    AppStore next(folder);
    QVERIFY(!next.inUseElsewhere());
    QVERIFY(!next.error());
}

QTEST_MAIN(AppInstanceTest)
#include "tst_app_instance.moc"
