#pragma once

#include <functional>
#include <thread>

#include <signal.h>

namespace Velmorant {

// Turns SIGINT and SIGTERM during a command-line run into a stop that the run controls: the
// handler only notes the signal, a blocking call of the main thread returns (EINTR), and a
// thread of its own calls onSignal, which can break off what the run waits for elsewhere. The
// run then stops at its next step, cleans up, and ends the process with endBySignal(). One
// watch at a time; it must be made on the main thread before any other thread exists.
class SignalWatch {
public:
    explicit SignalWatch(std::function<void()> onSignal);
    // Stops the thread and puts the previous handling back.
    ~SignalWatch();

    SignalWatch(const SignalWatch &) = delete;
    SignalWatch &operator=(const SignalWatch &) = delete;

    // The signal that came, 0 while none did.
    static int caught();
    // Ends the process by the signal that came, as it would have ended without the watch, so
    // that a calling shell sees it; does nothing when none came.
    static void endBySignal();

private:
    std::function<void()> m_onSignal;
    int m_wake[2] = {-1, -1};
    struct sigaction m_previous[2] {};
    std::thread m_thread;
};

} // namespace Velmorant
