#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmorant::TestSupport {

// A named pipe with a writer waiting on it. Code that opens the pipe for reading gets `content`
// and the end of the file at once, so a test of code that must never open it fails on what it
// read instead of waiting for ever; otherwise the destructor releases the writer.
class WaitingPipe {
public:
    WaitingPipe(const QString &path, QByteArray content)
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!m_made)
            return;
        m_writer = std::thread([this, content = std::move(content)] {
            // A reader that leaves early gives this write EPIPE, not the process SIGPIPE.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const int descriptor = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
            if (descriptor < 0)
                return;
            [[maybe_unused]] const ssize_t written
                = ::write(descriptor, content.constData(), size_t(content.size()));
            ::close(descriptor);
        });
    }
    ~WaitingPipe()
    {
        if (!m_made)
            return;
        // A reader that never waits lets a writer still blocked in open() go on.
        const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer.join();
        if (reader >= 0)
            ::close(reader);
        ::unlink(m_path.constData());
    }
    WaitingPipe(const WaitingPipe &) = delete;
    WaitingPipe &operator=(const WaitingPipe &) = delete;

    bool made() const { return m_made; }

private:
    QByteArray m_path;
    bool m_made = false;
    std::thread m_writer;
};

} // namespace Velmorant::TestSupport
