#pragma once

#include "core/Field.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace Velmorant {

// A cell: an absent value is SQL NULL, never the empty text.
using Cell = std::optional<QString>;
// Rows are implicitly shared, and so is each row: a tab, its list of results, the grid and a
// snapshot taken for a write all hold the one copy of the cells, and changing one cell copies
// only that row.
using Row = QList<Cell>;

// The result of one statement; every row has exactly one value per field.
struct QueryResult {
    QUuid id = QUuid::createUuid();
    std::vector<Field> fields;
    QList<Row> rows;
    uint64_t affected = 0;
    double elapsed = 0;
    bool truncated = false;
    QString message;
    QString statement;

    QStringList columnNames() const
    {
        QStringList names;
        names.reserve(qsizetype(fields.size()));
        for (const Field &field : fields)
            names.append(field.name);
        return names;
    }

    friend bool operator==(const QueryResult &, const QueryResult &) = default;
};

} // namespace Velmorant
