#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace Velmorant::Bench {

// Beats every millisecond; the longest gap between two beats is how long the GUI thread was
// held away from its event loop.
class Heartbeat {
public:
    using Clock = std::chrono::steady_clock;

    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }

    // Runs the step from the event loop, then keeps the loop going until `done` has held for
    // 100 ms, so that what arrives and the paints that follow are counted too. Gives the longest
    // hold in milliseconds.
    double hold(const std::function<void()> &step, const std::function<bool()> &done)
    {
        QTimer::singleShot(0, [&] { step(); });
        m_last = Clock::now();
        m_longest = {};
        std::optional<Clock::time_point> doneSince;
        const auto start = Clock::now();
        while (!doneSince || Clock::now() - *doneSince < std::chrono::milliseconds(100)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (!done())
                doneSince.reset();
            else if (!doneSince)
                doneSince = Clock::now();
            if (Clock::now() - start > std::chrono::seconds(120))
                throw std::runtime_error("a step did not finish");
        }
        return std::chrono::duration<double, std::milli>(m_longest).count();
    }

private:
    QTimer m_timer;
    Clock::time_point m_last = Clock::now();
    Clock::duration m_longest {};
};

} // namespace Velmorant::Bench
