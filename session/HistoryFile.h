#pragma once

#include "core/QueryLog.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace Velmorant {

// history.json on a thread of its own, so that neither the start nor a run waits for the file.
// The file is read there once; every entry added afterwards is put first (at most `limit` are
// kept) and the whole history is written again, entries added during one write going into the
// next. The entries read and the outcome of each write are handed to the callbacks on the thread
// of `context`, which must outlive this object. What was added before the destructor is in the
// file when it returns.
class HistoryFile {
public:
    enum class Reading {
        // The file is read; one that does not decode is kept aside before the first write.
        Load,
        // It is not read (the profiles did not load either) and is kept aside before the first
        // write, so that a file the user could not see is not replaced.
        Skip,
    };
    using Loaded = std::function<void(std::vector<QueryLog>)>;
    // No text: the write succeeded. Otherwise why it failed.
    using Written = std::function<void(std::optional<QString>)>;

    HistoryFile(
        QString path, Reading reading, int limit, QObject *context, Loaded loaded, Written written);
    ~HistoryFile();
    HistoryFile(const HistoryFile &) = delete;
    HistoryFile &operator=(const HistoryFile &) = delete;

    void add(QueryLog entry);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
};

} // namespace Velmorant
