#pragma once

#include "core/ColumnDefinition.h"

#include <QByteArray>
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
    // A literal default as the server evaluates it, read where the line may have lost some of
    // it (the metadata character set writes '?' for a character it lacks, and a binary
    // default's bytes come as they are): UTF-8 for a text column, the bytes of a binary one.
    std::optional<QByteArray> exactDefault;
    // The spatial reference of a geometry column, which the line leaves out; read with the line.
    std::optional<quint32> srid;

    const QString &id() const { return name; }
    // Its values are bytes, which results show as 0x and hexadecimal digits.
    bool holdsBytes() const { return isByteType(type); }
    bool generated() const
    {
        const QString upper = extra.toUpper();
        return upper.contains(u"VIRTUAL GENERATED") || upper.contains(u"STORED GENERATED");
    }

    friend bool operator==(const ColumnInfo &, const ColumnInfo &) = default;
};

} // namespace Velmorant
