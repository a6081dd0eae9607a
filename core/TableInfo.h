#pragma once

#include <QString>

namespace Velmorant {

// One table or view of a database.
struct TableInfo {
    QString name;
    QString kind = QStringLiteral("BASE TABLE");

    const QString &id() const { return name; }
    bool isView() const { return kind == u"VIEW"; }

    friend bool operator==(const TableInfo &, const TableInfo &) = default;
};

} // namespace Velmorant
