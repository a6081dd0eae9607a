#pragma once

#include "core/ConnectionProfile.h"
#include "core/QueryLog.h"

#include <QByteArray>

#include <vector>

// The JSON forms of connections.json and history.json: compact arrays of records whose keys keep
// their fixed order, UUIDs in upper case, dates as seconds since 2001-01-01 00:00:00 UTC.
namespace Velmorant::JsonRecords {

// Throws AppError when a number cannot be written as JSON (not finite, or an invalid date).
QByteArray encodeProfiles(const std::vector<ConnectionProfile> &profiles);
QByteArray encodeHistory(const std::vector<QueryLog> &history);

// Strict: every required key present with its exact type. Throws AppError describing the first
// problem; the store shows it after "Could not load saved connections: ".
std::vector<ConnectionProfile> decodeProfiles(const QByteArray &json);
// Takes the bytes, so that a big file is let go of once it is parsed.
std::vector<QueryLog> decodeHistory(QByteArray json);

} // namespace Velmorant::JsonRecords
