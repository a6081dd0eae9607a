#pragma once

#include "session/UserQuestions.h"

namespace Velmorant {

// The questions of the store, its sessions and their sheets as the user sees them: the
// application's confirmation alerts, the platform's file panels and the rename dialog, each run
// modally.
class DialogQuestions : public UserQuestions {
public:
    bool confirmAction(const QString &title, const QString &detail, const QString &button) override;
    bool confirmSQL(const QString &sql, const QString &title, const QString &detail) override;
    std::optional<QString> askSave(const SaveRequest &request) override;
    std::optional<QString> askOpen(const OpenRequest &request) override;
    std::optional<QString> askRename(const QString &current) override;
};

} // namespace Velmorant
