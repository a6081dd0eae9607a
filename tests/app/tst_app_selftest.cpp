/*
 * Runs the application with --self-test and holds its output to a golden file: 39 checks and a
 * summary make 40 lines.
 */
#include "AppProcess.h"

#include <QTest>

class AppSelfTestTest : public QObject {
    Q_OBJECT
private slots:
    void printsEveryCheckInOrder();
};

void AppSelfTestTest::printsEveryCheckInOrder()
{
    const AppRun run = runApp({QStringLiteral("--self-test")});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // Compared before the exit code, so a failing run shows its message first.
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.standardOutput.endsWith('\n'));
    const QList<QByteArray> lines = run.outputLines();
    QCOMPARE(lines.size(), 40);
    QCOMPARE(lines.last(), QByteArray("39 unit checks passed."));
    QCOMPARE(lines, goldenLines(QStringLiteral("unit-checks.txt")));
}

QTEST_APPLESS_MAIN(AppSelfTestTest)
#include "tst_app_selftest.moc"
