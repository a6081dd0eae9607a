#pragma once

#include "session/UserQuestions.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace Velmorant {

// What a session takes from outside the engine, handed in where it is made; the store hands its
// own to every session it makes.
struct SessionServices {
    // Reads a profile's password; throws AppError when it cannot.
    using PasswordLoader = std::function<QString(const QUuid &profileId)>;

    // Whom to ask. None: nobody, and every question is declined.
    std::shared_ptr<UserQuestions> questions;
    // Where connect() and cancel() read the password. None: the credential store.
    PasswordLoader loadPassword;
};

} // namespace Velmorant
