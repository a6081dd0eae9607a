/*
 * Keeps the query history file up to date from a worker thread that owns the full list of entries.
 * The constructor starts the thread, which reads the file once and then sleeps until entries are
 * queued or the object is being destroyed. Callers only append to a locked queue; the worker
 * merges what it finds there, rewrites the file and posts the outcome to the context's thread.
 */
#include "session/HistoryFile.h"

#include "core/AppError.h"
#include "core/FileWrite.h"
#include "core/JsonRecords.h"
#include "session/StoreFiles.h"

#include <QFileInfo>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <pthread.h>

namespace Velmorant {

// State shared by the owner and the worker. The mutex guards only added and stopping: the fields
// above it are set before the thread starts, and keepReason is used by the worker alone.
struct HistoryFile::Queue {
    QString path;
    Reading reading;
    size_t limit;
    QObject *context = nullptr;
    Loaded loaded;
    Written written;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueryLog> added;
    bool stopping = false;

    // Why the file on disk must be kept aside before it is first replaced; none: it need not.
    std::optional<QString> keepReason;

    template <typename Call> void report(Call call)
    {
        // Queued, so the callback runs from the event loop of context's thread and never on the
        // worker.
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    }

    std::vector<QueryLog> read()
    {
        if (reading == Reading::Skip) {
            keepReason = QStringLiteral("not-loaded");
            return {};
        }
        const QFileInfo file(path);
        // exists() follows links and is false for a dangling one. That case goes on to the read
        // instead of counting as an empty history.
        if (!file.exists() && !file.isSymLink())
            return {};
        try {
            return JsonRecords::decodeHistory(StoreFiles::readWhole(path));
        } catch (const AppError &) {
            keepReason = QStringLiteral("unreadable");
            return {};
        }
    }

    std::optional<QString> write(const std::vector<QueryLog> &entries)
    {
        std::optional<QString> failure;
        try {
            const QByteArray data = JsonRecords::encodeHistory(entries);
            // Encoding comes first, so a failure there moves nothing. If keepAside throws, the
            // replace is skipped and keepReason stays set, so the next write tries again.
            if (keepReason) {
                StoreFiles::keepAside(path, *keepReason);
                keepReason.reset();
            }
            FileWrite::replace(path, data, StoreFiles::ownerOnly);
        } catch (const AppError &error) {
            failure = error.message();
        }
        // Whatever the write gave, as the file may have been there before.
        if (!keepReason) {
            try {
                StoreFiles::restrictToOwner(path);
            } catch (const AppError &) {
            }
        }
        return failure;
    }

    void run()
    {
        std::vector<QueryLog> entries = read();
        // The callback gets a copy, because the worker needs its own list for every later write.
        report([loaded = loaded, entries]() mutable { loaded(std::move(entries)); });
        for (;;) {
            std::deque<QueryLog> batch;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !added.empty(); });
                // Woken with nothing queued means stopping. Entries still queued at that point are
                // written first, and the next round ends here.
                if (added.empty())
                    return;
                // Taking the batch under the lock leaves the file work outside it, so add() does
                // not wait for the disk.
                batch.swap(added);
            }
            // The batch is oldest first and the list newest first: A then B added to a list
            // holding C gives B, A, C. Beyond the limit the oldest entries drop off the end.
            for (QueryLog &entry : batch) {
                entries.insert(entries.begin(), std::move(entry));
                if (entries.size() > limit)
                    entries.resize(limit);
            }
            report([written = written, failure = write(entries)] { written(failure); });
        }
    }
};

HistoryFile::HistoryFile(
    QString path, Reading reading, int limit, QObject *context, Loaded loaded, Written written)
    : m_queue(std::make_shared<Queue>())
{
    m_queue->path = std::move(path);
    m_queue->reading = reading;
    m_queue->limit = size_t(limit);
    m_queue->context = context;
    m_queue->loaded = std::move(loaded);
    m_queue->written = std::move(written);
    m_thread = std::thread([queue = m_queue] { queue->run(); });
    // Thread names are limited to 15 bytes.
    pthread_setname_np(m_thread.native_handle(), "Velmorant");
}

HistoryFile::~HistoryFile()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
    }
    m_queue->wake.notify_all();
    // Waits for the last write. The reports it posted may still be undelivered when this returns.
    m_thread.join();
}

void HistoryFile::add(QueryLog entry)
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->added.push_back(std::move(entry));
    }
    m_queue->wake.notify_one();
}

} // namespace Velmorant
