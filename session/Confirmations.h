#pragma once

#include <QString>

#include <functional>

namespace Velmorant {

// Modal confirmations of the whole application (GUI thread only). Each returns whether the user
// agreed. A hook, when set, answers instead of the dialog, so that tests need no display.

// A warning alert: the title, the detail, the given button first and "Cancel" second.
bool confirmAction(const QString &title, const QString &detail, const QString &button);
// The same alert with "Run SQL" and "Cancel" and the SQL in a read-only monospaced preview.
bool confirmSQL(const QString &sql, const QString &title, const QString &detail);

using ConfirmActionHook
    = std::function<bool(const QString &title, const QString &detail, const QString &button)>;
using ConfirmSQLHook
    = std::function<bool(const QString &sql, const QString &title, const QString &detail)>;

// An empty hook restores the dialog.
void setConfirmActionHook(ConfirmActionHook hook);
void setConfirmSQLHook(ConfirmSQLHook hook);

} // namespace Velmorant
