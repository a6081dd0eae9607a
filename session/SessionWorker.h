#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <thread>

namespace Velmorant {

// One thread that runs the jobs posted to it one at a time, in the order they were posted.
class SessionWorker {
public:
    explicit SessionWorker(QString label);
    // Jobs not yet started are dropped. Waits for a running job unless called from the worker's
    // own thread, which it then lets finish on its own: a thread never joins itself.
    ~SessionWorker();

    SessionWorker(const SessionWorker &) = delete;
    SessionWorker &operator=(const SessionWorker &) = delete;

    void post(std::function<void()> job);
    const QString &label() const { return m_label; }
    bool isWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    struct Queue;
    QString m_label;
    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
};

} // namespace Velmorant
