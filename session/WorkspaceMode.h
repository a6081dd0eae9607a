/*
 * Names the panes of a session and converts between each mode and its visible title.
 * fromRawValue() searches allCases and compares with rawValue(), so the titles are written down
 * once. A new mode therefore needs an entry in both the array and the switch.
 */
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace Velmorant {

// The pane that a session shows; the raw value is the title the user sees.
enum class WorkspaceMode {
    Data,
    Structure,
    Indexes,
    Relations,
    Query,
    Builder,
    Server,
    Users,
    History
};

// Lets Qt's hash containers use the mode as a key; they find it by argument-dependent lookup.
inline size_t qHash(WorkspaceMode mode, size_t seed = 0) noexcept
{
    return std::hash<int>()(int(mode)) ^ seed;
}

namespace WorkspaceModes {

inline constexpr std::array<WorkspaceMode, 9> allCases = {
    WorkspaceMode::Data,
    WorkspaceMode::Structure,
    WorkspaceMode::Indexes,
    WorkspaceMode::Relations,
    WorkspaceMode::Query,
    WorkspaceMode::Builder,
    WorkspaceMode::Server,
    WorkspaceMode::Users,
    WorkspaceMode::History,
};

inline QString rawValue(WorkspaceMode mode)
{
    switch (mode) {
    case WorkspaceMode::Data:
        return QStringLiteral("Data");
    case WorkspaceMode::Structure:
        return QStringLiteral("Structure");
    case WorkspaceMode::Indexes:
        return QStringLiteral("Indexes");
    case WorkspaceMode::Relations:
        return QStringLiteral("Relations");
    case WorkspaceMode::Query:
        return QStringLiteral("SQL editor");
    case WorkspaceMode::Builder:
        return QStringLiteral("Query builder");
    case WorkspaceMode::Server:
        return QStringLiteral("Server");
    case WorkspaceMode::Users:
        return QStringLiteral("Users");
    case WorkspaceMode::History:
        // History leaves the switch and shares the final return with any value outside the enum.
        break;
    }
    return QStringLiteral("History");
}

// Only the exact title makes a mode: letter case and spaces count.
inline std::optional<WorkspaceMode> fromRawValue(const QString &text)
{
    for (WorkspaceMode mode : allCases) {
        if (rawValue(mode) == text)
            return mode;
    }
    // An unknown title gives no value instead of a default mode, so the caller decides on the
    // fallback.
    return std::nullopt;
}

} // namespace WorkspaceModes
} // namespace Velmorant
