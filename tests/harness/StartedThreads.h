#pragma once

#include <QDir>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Velmorant::TestSupport {

// The threads that a piece of code starts, told apart by the kernel's thread ids of this process
// before and after it. A test of work that ends on a thread of its own waits until they have
// ended: by then everything they queued for this thread is queued.
class StartedThreads {
public:
    template <typename Start> explicit StartedThreads(Start &&start)
    {
        const QSet<QString> before = running();
        start();
        m_started = running() - before;
    }

    bool ended() const { return !running().intersects(m_started); }

private:
    static QSet<QString> running()
    {
        const QStringList ids
            = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return QSet<QString>(ids.begin(), ids.end());
    }

    QSet<QString> m_started;
};

} // namespace Velmorant::TestSupport
