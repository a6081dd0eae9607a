#pragma once

#include <QString>

#include <optional>

namespace Velmorant {

// One column definition of a table as the server lists it.
struct ColumnInfo {
    QString name;
    QString type;
    bool nullable = true;
    bool primary = false;
    std::optional<QString> defaultValue;
    QString extra;
    std::optional<QString> collation;
    QString comment;
    // The column's line in SHOW CREATE TABLE, where the session read it.
    std::optional<QString> definition;

    const QString &id() const { return name; }
    bool generated() const
    {
        const QString upper = extra.toUpper();
        return upper.contains(u"VIRTUAL GENERATED") || upper.contains(u"STORED GENERATED");
    }

    friend bool operator==(const ColumnInfo &, const ColumnInfo &) = default;
};

} // namespace Velmorant
