#include "app/SignalWatch.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace Velmorant {

namespace {

constexpr int watched[2] = {SIGINT, SIGTERM};
constexpr char signalled = 's';
constexpr char finished = 'f';

// What the handler may touch: a lock-free atomic and a pipe.
std::atomic<int> caughtSignal {0};
int wakeWriter = -1;

extern "C" void noteSignal(int number)
{
    const int saved = errno;
    caughtSignal.store(number);
    const char byte = signalled;
    [[maybe_unused]] const ssize_t written = ::write(wakeWriter, &byte, 1);
    errno = saved;
}

void wake(char byte)
{
    while (::write(wakeWriter, &byte, 1) < 0 && errno == EINTR) { }
}

} // namespace

SignalWatch::SignalWatch(std::function<void()> onSignal)
    : m_onSignal(std::move(onSignal))
{
    caughtSignal.store(0);
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    wakeWriter = m_wake[1];

    // The thread never takes the signals, so the handler runs on the main thread and its
    // blocking calls are the ones that return.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : watched)
        sigaddset(&signals, number);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &signals, &before);
    m_thread = std::thread([this] {
        char byte = 0;
        while (::read(m_wake[0], &byte, 1) == 1 && byte == signalled)
            m_onSignal();
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);

    struct sigaction action { };
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call the main thread is blocked in returns, so the run can go on to stop.
    action.sa_flags = 0;
    for (int index = 0; index < 2; ++index)
        sigaction(watched[index], &action, &m_previous[index]);
}

SignalWatch::~SignalWatch()
{
    for (int index = 0; index < 2; ++index)
        sigaction(watched[index], &m_previous[index], nullptr);
    wake(finished);
    m_thread.join();
    wakeWriter = -1;
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

int SignalWatch::caught()
{
    return caughtSignal.load();
}

void SignalWatch::endBySignal()
{
    const int number = caught();
    if (number == 0)
        return;
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

} // namespace Velmorant
