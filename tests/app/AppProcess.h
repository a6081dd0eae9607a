#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <functional>
#include <vector>

#include <unistd.h>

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

// Waits for a started process to end; whileRunning runs first, with the process under way.
inline AppRun finishApp(
    QProcess &process, int timeoutMilliseconds, const std::function<void()> &whileRunning)
{
    AppRun run;
    if (!process.waitForStarted(10000)) {
        qWarning("velmorant did not start: %s", qPrintable(process.errorString()));
        return run;
    }
    if (whileRunning)
        whileRunning();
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

inline AppRun runApp(const QStringList &arguments, int timeoutMilliseconds = 60000,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    const std::function<void()> &whileRunning = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORANT_EXECUTABLE), arguments);
    return finishApp(process, timeoutMilliseconds, whileRunning);
}

// QProcess hands arguments over as text, which cannot hold bytes that are not UTF-8: the child
// replaces itself with velmorant and these exact bytes once QProcess has set up its pipes.
inline AppRun runAppWithBytes(const QList<QByteArray> &arguments, int timeoutMilliseconds = 60000)
{
    QList<QByteArray> storage {QByteArray(VELMORANT_EXECUTABLE)};
    storage += arguments;
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QProcess process;
    process.setChildProcessModifier([&argv] {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    });
    process.start(QStringLiteral(VELMORANT_EXECUTABLE), {});
    return finishApp(process, timeoutMilliseconds, {});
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
