/*
 * Runs the secret-tool command to read, plant and count keyring items without going through the
 * store under test. Lookup, store and search add the same attribute pairs and go through run(),
 * which starts a new process each time in one shared environment. A process that cannot start or
 * finish aborts the test program, while a nonzero exit code is handed back to the caller.
 */
#pragma once

#include "core/SecretStore.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>
#include <QUuid>

#include <optional>

// The keyring as another program sees it, through secret-tool and the real session bus.
namespace Velmorant::SecretTool {

struct Run {
    int exitCode = -1;
    QByteArray output;
};

// A copy of the process environment, taken on the first call. Changes made through the reference
// affect later runs, but a later qputenv does not reach it.
inline QProcessEnvironment &environment()
{
    static QProcessEnvironment instance = QProcessEnvironment::systemEnvironment();
    return instance;
}

inline Run run(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("secret-tool"), arguments);
    if (!process.waitForStarted())
        qFatal("secret-tool did not start");
    process.write(input);
    // secret-tool reads the secret up to end of file, so without this a store would wait until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        qFatal("secret-tool did not finish");
    return {process.exitCode(), process.readAllStandardOutput()};
}

inline QStringList attributes(const QUuid &id)
{
    return {QStringLiteral("service"), SecretStore::service, QStringLiteral("account"),
        SecretStore::account(id)};
}

// The stored bytes, or nothing when no item exists.
inline std::optional<QByteArray> lookup(const QUuid &id)
{
    const Run result = run(QStringList {QStringLiteral("lookup")} + attributes(id));
    if (result.exitCode != 0)
        return std::nullopt;
    return result.output;
}

inline bool store(const QUuid &id, const QByteArray &secret)
{
    return run(QStringList {QStringLiteral("store"), QStringLiteral("--label=planted")}
                   + attributes(id),
               secret)
               .exitCode
        == 0;
}

// Every item with the id's attributes, as secret-tool lists them (one block per item).
inline QByteArray search(const QUuid &id)
{
    return run(QStringList {QStringLiteral("search"), QStringLiteral("--all")} + attributes(id))
        .output;
}

inline int itemCount(const QUuid &id)
{
    int count = 0;
    // Each item's block opens with a header line starting with "[/"; the other lines add nothing.
    for (const QByteArray &line : search(id).split('\n'))
        count += line.startsWith("[/") ? 1 : 0;
    return count;
}

} // namespace Velmorant::SecretTool
