#pragma once

#include <QString>

namespace Velmorant {

// Modal confirmations of the whole application (GUI thread only). Each returns whether the user
// agreed.

// A warning alert: the title, the detail, the given button first and "Cancel" second.
bool confirmAction(const QString &title, const QString &detail, const QString &button);
// The same alert with "Run SQL" and "Cancel" and the SQL in a read-only monospaced preview.
bool confirmSQL(const QString &sql, const QString &title, const QString &detail);

} // namespace Velmorant
