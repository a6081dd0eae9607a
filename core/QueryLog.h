#pragma once

#include "core/Utf8Text.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace Velmorant {

// One entry of the query history.
struct QueryLog {
    QUuid id = QUuid::createUuid();
    QDateTime date = QDateTime::currentDateTimeUtc();
    QString connection;
    QString database;
    // The statements that ran; a dump of many megabytes is no rare entry.
    Utf8Text sql;
    double elapsed = 0;
    int64_t rows = 0;
    std::optional<QString> error;

    // Includes id, so two default-built entries are unequal.
    friend bool operator==(const QueryLog &, const QueryLog &) = default;
};

} // namespace Velmorant
