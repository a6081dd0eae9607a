#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

// Runs the velmorant executable to its end and keeps what it wrote.
struct AppRun {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray standardOutput;
    QByteArray standardError;

    // Lines of standard output; every line must end in a line feed, the last one included.
    QList<QByteArray> outputLines() const
    {
        QList<QByteArray> lines = standardOutput.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

inline AppRun runApp(const QStringList &arguments, int timeoutMilliseconds = 60000,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORANT_EXECUTABLE), arguments);
    AppRun run;
    if (!process.waitForStarted(10000)) {
        qWarning("velmorant did not start: %s", qPrintable(process.errorString()));
        return run;
    }
    if (!process.waitForFinished(timeoutMilliseconds)) {
        qWarning("velmorant did not finish in time");
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

// Reads a golden list of lines kept beside the tests.
inline QList<QByteArray> goldenLines(const QString &name)
{
    QFile file(QStringLiteral(VELMORANT_TEST_DATA) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
