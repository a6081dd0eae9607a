#include "tests/app/AppProcess.h"
#include "tests/session/SessionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmorant;
using namespace Velmorant::SessionTest;

// Quit in the real program, driven through its own windows, while its work is under way.
class AppQuitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void quitStopsTheRunningStatement_data();
    void quitStopsTheRunningStatement();
    void quitDuringAnExportLeavesNothingHalfWritten();

private:
    // Starts the program on a store that holds one connection to the test server, with the
    // driver playing the scenario; returns once the driver has answered the quit question.
    void startDriven(QProcess &process, const QString &scenario, const QString &file = {},
        const QString &sql = {});
    QByteArray waitForStep(QProcess &process, const QByteArray &step);
    // The process has ended, or does so in a generous time.
    static bool finished(QProcess &process)
    {
        return process.state() == QProcess::NotRunning || process.waitForFinished(20000);
    }

    std::unique_ptr<Admin> m_admin;
    std::unique_ptr<ScratchDatabase> m_database;
    QTemporaryDir m_data;
    QByteArray m_driverOutput;
    QString m_quitBy;
};

void AppQuitTest::initTestCase()
{
    MySQLConnection::initializeLibrary();
    QVERIFY(m_data.isValid());
    m_admin = std::make_unique<Admin>();
    m_database = std::make_unique<ScratchDatabase>(*m_admin, QStringLiteral("vt_quit"));
    // Enough rows that the export is still being written when Quit comes.
    m_admin->run(QStringLiteral("CREATE TABLE ") + m_database->table(QStringLiteral("rows"))
        + QStringLiteral(" (id INT PRIMARY KEY, body VARCHAR(200))"));
    m_admin->run(QStringLiteral("INSERT INTO ") + m_database->table(QStringLiteral("rows"))
        + QStringLiteral(" SELECT seq, REPEAT('x', 150) FROM ")
        + m_database->table(QStringLiteral("seq_1_to_400000")));
}

void AppQuitTest::cleanupTestCase()
{
    m_database.reset();
    m_admin.reset();
}

void AppQuitTest::startDriven(
    QProcess &process, const QString &scenario, const QString &file, const QString &sql)
{
    QDir(m_data.path()).mkpath(QStringLiteral("Velmorant"));
    QFile connections(m_data.filePath(QStringLiteral("Velmorant/connections.json")));
    QVERIFY(connections.open(QIODevice::WriteOnly | QIODevice::Truncate));
    connections.write(QStringLiteral(
        "[{\"id\":\"%1\",\"name\":\"test server\",\"host\":\"127.0.0.1\",\"port\":%2,"
        "\"user\":\"root\",\"database\":\"%3\",\"tls\":\"Disabled (local only)\",\"caPath\":\"\","
        "\"color\":\"blue\",\"readOnly\":false}]")
                          .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                          .arg(TestEnvironment::port())
                          .arg(m_database->name())
                          .toUtf8());
    connections.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELMORANT_APP_DRIVER));
    environment.insert(QStringLiteral("VELMORANT_DRIVE"), scenario);
    environment.insert(QStringLiteral("VELMORANT_DRIVE_FILE"), file);
    environment.insert(QStringLiteral("VELMORANT_DRIVE_SQL"), sql);
    environment.insert(QStringLiteral("VELMORANT_DRIVE_QUIT"), m_quitBy);
    m_quitBy.clear();
    process.setProcessEnvironment(environment);
    m_driverOutput.clear();
    process.start(QStringLiteral(VELMORANT_EXECUTABLE), {});
    QVERIFY(process.waitForStarted(10000));
}

QByteArray AppQuitTest::waitForStep(QProcess &process, const QByteArray &step)
{
    const QByteArray line = "driver: " + step + '\n';
    QElapsedTimer timer;
    timer.start();
    while (!m_driverOutput.contains(line) && timer.elapsed() < 60000
        && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        m_driverOutput += process.readAllStandardError();
    }
    m_driverOutput += process.readAllStandardError();
    return m_driverOutput;
}

void AppQuitTest::quitStopsTheRunningStatement_data()
{
    QTest::addColumn<QString>("quitBy");
    QTest::addRow("Quit Velmorant (Ctrl+Q)") << "";
    QTest::addRow("closing the main window") << "close";
}

void AppQuitTest::quitStopsTheRunningStatement()
{
    QFETCH(QString, quitBy);
    // An update that waits for a row another client holds: the server would let it go on
    // after the program has gone, and write once the row is free.
    const QString table = m_database->table(QStringLiteral("rows"));
    const QString update
        = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET body = 'changed' WHERE id = 1");
    m_admin->run(QStringLiteral("START TRANSACTION"));
    auto release = qScopeGuard([this] { m_admin->run(QStringLiteral("COMMIT")); });
    m_admin->run(
        QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE id = 1 FOR UPDATE"));
    const auto waiting = [&] {
        return m_admin
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                    "INFO = ")
                + SQL::value(update))
            .value_or(QString());
    };
    QProcess process;
    m_quitBy = quitBy;
    startDriven(process, QStringLiteral("statement"), {}, update);
    QVERIFY2(waitForStep(process, "running").contains("driver: running"), m_driverOutput);
    QTRY_COMPARE_WITH_TIMEOUT(waiting(), QStringLiteral("1"), 30000);
    process.write("quit\n");
    QVERIFY2(waitForStep(process, "confirmed").contains("driver: confirmed"), m_driverOutput);

    // Not when the lock is given up, nor when the read timeout ends it.
    QVERIFY2(finished(process), m_driverOutput);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QTRY_COMPARE(waiting(), QStringLiteral("0"));
    release.dismiss();
    m_admin->run(QStringLiteral("COMMIT"));
    QCOMPARE(m_admin->scalar(
                 QStringLiteral("SELECT body FROM ") + table + QStringLiteral(" WHERE id = 1")),
        Cell(QString(150, u'x')));
}

void AppQuitTest::quitDuringAnExportLeavesNothingHalfWritten()
{
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const QString file = target.filePath(QStringLiteral("export.sql"));
    QProcess process;
    startDriven(process, QStringLiteral("export"), file);
    QVERIFY2(waitForStep(process, "confirmed").contains("driver: confirmed"), m_driverOutput);
    QVERIFY2(finished(process), m_driverOutput);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Neither the hidden partial file nor a cut-off export: at most a whole one, had it ended
    // before the stop reached it.
    const QStringList left = QDir(target.path()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(left.isEmpty() || left == QStringList {QStringLiteral("export.sql")},
        qPrintable(left.join(u' ')));
    if (!left.isEmpty()) {
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().endsWith("-- Export complete.\n"));
    }
}

QTEST_GUILESS_MAIN(AppQuitTest)
#include "tst_app_quit.moc"
