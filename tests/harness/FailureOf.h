#pragma once

#include "core/AppError.h"

#include <QString>

namespace Velmorant {

// The message of the AppError that call throws, or "<no failure>" when it throws none.
template <typename Call> QString failureOf(Call call)
{
    try {
        call();
    } catch (const AppError &error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace Velmorant
