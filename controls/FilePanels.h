#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Velmorant {

// The platform's open and save panels, run modally over the active window (GUI thread only).
// Each returns the chosen file's path, or none when the panel was declined.
namespace FilePanels {

// nameFilters empty: any file; defaultSuffix is added to a typed name without one.
std::optional<QString> askSave(
    const QString &suggestedName, const QStringList &nameFilters, const QString &defaultSuffix);
// One existing file; folders cannot be chosen.
std::optional<QString> askOpen(const QStringList &nameFilters);

} // namespace FilePanels
} // namespace Velmorant
