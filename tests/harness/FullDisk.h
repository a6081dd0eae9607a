#pragma once

#include <QString>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>

namespace Velmorant::TestSupport {

// Files of this process stop growing at `bytes` while it lives, as on a full disk: a write that
// crosses the limit stops part way and the next one fails.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes = 4096)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // What the system says about such a write.
    static QString reason() { return qt_error_string(EFBIG); }

private:
    rlimit m_previous {};
    void (*m_signal)(int) = nullptr;
};

} // namespace Velmorant::TestSupport
