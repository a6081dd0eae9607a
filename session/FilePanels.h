#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace Velmorant {

// The open and save panels of the file actions. Tests replace them with hooks that answer at once;
// without a hook the platform's file dialogs run modally.
namespace FilePanels {

struct SaveRequest {
    QString suggestedName;
    QStringList nameFilters; // empty: any file
    QString defaultSuffix; // added to a typed name without one
};

struct OpenRequest {
    QStringList nameFilters; // empty: any file
};

// A chosen file's path, or nothing when the panel was declined.
using SaveHook = std::function<std::optional<QString>(const SaveRequest &)>;
using OpenHook = std::function<std::optional<QString>(const OpenRequest &)>;

std::optional<QString> askSave(const SaveRequest &request);
std::optional<QString> askOpen(const OpenRequest &request);

// An empty hook brings back the platform's dialog.
void setSaveHook(SaveHook hook);
void setOpenHook(OpenHook hook);

// A name offered in a save panel that comes from the server: a path separator in it must not
// pick another folder.
QString safeFileName(const QString &name);

} // namespace FilePanels
} // namespace Velmorant
