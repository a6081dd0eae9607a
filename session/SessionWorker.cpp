#include "session/SessionWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include <pthread.h>

namespace Velmorant {

struct SessionWorker::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;

    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping)
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

SessionWorker::SessionWorker(QString label)
    : m_label(std::move(label))
    , m_queue(std::make_shared<Queue>())
{
    // The thread keeps its own reference: after a detach it may outlive this object.
    m_thread = std::thread([queue = m_queue] { queue->run(); });
    // Thread names are limited to 15 bytes; the full label stays available through label().
    pthread_setname_np(m_thread.native_handle(), "Velmorant");
}

SessionWorker::~SessionWorker()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
        dropped.swap(m_queue->jobs);
    }
    m_queue->wake.notify_all();
    if (isWorkerThread())
        m_thread.detach();
    else
        m_thread.join();
    // Dropped jobs die here, on the thread that ends the worker.
}

void SessionWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->stopping)
            return;
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}

} // namespace Velmorant
