#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <memory>

namespace Velmorant::TestSupport {

// Runs every step this thread has queued so far (queued calls, zero-delay timers), by waiting
// for a marker queued behind them. A test that checks that a queued step changes nothing drains
// them so, instead of waiting a fixed time and hoping they ran.
[[nodiscard]] inline bool runQueuedSteps(int timeoutMs = 30000)
{
    auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [reached] { *reached = true; });
    return QTest::qWaitFor([&reached] { return *reached; }, timeoutMs);
}

} // namespace Velmorant::TestSupport
