#pragma once

#include "screens/DialogQuestions.h"
#include "session/SessionServices.h"

#include <QString>
#include <QUuid>

#include <memory>

namespace Velmorant::Bench {

// The services of a benchmark's sessions: the application's dialogs, and root's empty password
// on the test server.
inline SessionServices benchServices()
{
    return {std::make_shared<DialogQuestions>(), [](const QUuid &) { return QString(); }};
}

} // namespace Velmorant::Bench
