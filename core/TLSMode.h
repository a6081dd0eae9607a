#pragma once

#include <QString>

#include <array>
#include <optional>

namespace Velmorant {

// The TLS policy of a profile; the raw value is what profiles store.
enum class TLSMode { Verify, Require, Disabled };

namespace TLSModes {

inline constexpr std::array<TLSMode, 3> allCases
    = {TLSMode::Verify, TLSMode::Require, TLSMode::Disabled};

inline QString rawValue(TLSMode mode)
{
    switch (mode) {
    case TLSMode::Verify:
        return QStringLiteral("Verify certificate");
    case TLSMode::Require:
        return QStringLiteral("Require encryption");
    case TLSMode::Disabled:
        break;
    }
    return QStringLiteral("Disabled (local only)");
}

// A mode's identity in lists is its raw value.
inline QString id(TLSMode mode)
{
    return rawValue(mode);
}

inline QString displayName(TLSMode mode)
{
    if (mode == TLSMode::Disabled)
        return QStringLiteral("Disabled — unencrypted");
    return rawValue(mode);
}

// Only an exact raw value makes a mode.
inline std::optional<TLSMode> fromRawValue(const QString &text)
{
    for (TLSMode mode : allCases) {
        if (rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}

} // namespace TLSModes
} // namespace Velmorant
