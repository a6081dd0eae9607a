/*
 * Tests the reporting helpers of CheckOutput by the bytes that reach standard output and the
 * errors that are thrown. Each output test passes an action to a capture helper, which points the
 * process's output descriptor at a temporary file while the action runs, and then compares the
 * bytes. The check for expected failures looks at return values alone.
 */
#include "app/CheckOutput.h"
#include "core/AppError.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <functional>
#include <stdexcept>

#include <unistd.h>

using namespace Velmorant;

namespace {

// What the action writes to standard output, caught at the file descriptor.
QByteArray standardOutputOf(const std::function<void()> &action)
{
    QTemporaryFile capture;
    if (!capture.open())
        qFatal("cannot make a capture file");
    // Text already buffered in stdout must leave first, or it would land in the capture file.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    try {
        action();
    } catch (...) {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        throw;
    }
    // Flushed while the descriptor still points at the capture file; later, the text would go to
    // the real output.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The redirected descriptor shares its offset with `capture`, which now stands at the end; a
    // second handle reads from the start.
    QFile written(capture.fileName());
    if (!written.open(QIODevice::ReadOnly))
        qFatal("cannot read the capture file");
    return written.readAll();
}

} // namespace

class CheckOutputTest : public QObject {
    Q_OBJECT
private slots:
    void passedCheckPrintsItsLine();
    void failedCheckThrowsAndPrintsNothing();
    void linesAreUtf8();
    void anyErrorCountsAsTheExpectedFailure();
};

void CheckOutputTest::passedCheckPrintsItsLine()
{
    const QByteArray written
        = standardOutputOf([] { CheckOutput::expect(true, QStringLiteral("a check")); });
    QCOMPARE(written, QByteArray("PASS: a check\n"));
}

void CheckOutputTest::failedCheckThrowsAndPrintsNothing()
{
    QString message;
    const QByteArray written = standardOutputOf([&] {
        // Caught inside the action, so that the captured bytes still come back for comparison.
        try {
            CheckOutput::expect(false, QStringLiteral("stale cell updates are rejected"));
        } catch (const AppError &error) {
            message = error.message();
        }
    });
    QCOMPARE(message, QStringLiteral("FAIL: stale cell updates are rejected"));
    QCOMPARE(written, QByteArray());
}

void CheckOutputTest::linesAreUtf8()
{
    const QByteArray written
        = standardOutputOf([] { CheckOutput::line(QString::fromUtf8("broom \xF0\x9F\xA7\xB9")); });
    QCOMPARE(written, QByteArray("broom \xF0\x9F\xA7\xB9\n"));
}

void CheckOutputTest::anyErrorCountsAsTheExpectedFailure()
{
    QVERIFY(CheckOutput::fails([] { throw AppError(QStringLiteral("Simulated cancellation")); }));
    QVERIFY(CheckOutput::fails([] { throw std::runtime_error("platform"); }));
    QVERIFY(!CheckOutput::fails([] {}));
}

QTEST_APPLESS_MAIN(CheckOutputTest)
#include "tst_app_check_output.moc"
