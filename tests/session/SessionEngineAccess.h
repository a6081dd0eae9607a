#pragma once

#include "session/ServerSession.h"

#include <QString>

#include <utility>

namespace Velmorant {

// The tests' way to the session's work engine, which otherwise only the session's own named
// actions use: tests of the engine hand it tasks of their own.
struct SessionEngineAccess {
    template <typename Task, typename Done>
    static void perform(ServerSession &session, const QString &label, Task task, Done done)
    {
        session.perform(label, std::move(task), std::move(done));
    }
};

} // namespace Velmorant
