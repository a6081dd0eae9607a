#pragma once

#include <QString>

namespace Velmorant {

// One result column, as the server describes it.
struct Field {
    QString name;
    QString type; // the client library's column type code as decimal text
    bool primary = false;
    bool nullable = true;
    bool binary = false;
    QString database;
    QString table;
    QString originalName;
    QString sourceAlias;

    const QString &id() const { return name; }
    bool editable() const { return !table.isEmpty() && !originalName.isEmpty() && !binary; }

    friend bool operator==(const Field &, const Field &) = default;
};

} // namespace Velmorant
