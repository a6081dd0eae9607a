/*
 * A plain value keeping an editor tab's text together with its results; copying a tab copies their
 * rows too.
 */
#pragma once

#include "core/QueryResult.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace Velmorant {

// One tab of the SQL editor.
struct QueryTab {
    QUuid id = QUuid::createUuid();
    QString title = QStringLiteral("Query");
    QString sql;
    std::optional<QueryResult> result;
    std::vector<QueryResult> results;
    int64_t resultIndex = 0;
    bool dirty = false;

    // Includes id, so two fresh tabs are unequal; finding tabs equal means walking every stored
    // cell.
    friend bool operator==(const QueryTab &, const QueryTab &) = default;
};

} // namespace Velmorant
