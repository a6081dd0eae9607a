#pragma once

#include "core/TLSMode.h"

#include <QString>
#include <QUuid>

#include <cstdint>

namespace Velmorant {

// One saved server connection; the password lives in the credential store, never here.
struct ConnectionProfile {
    QUuid id = QUuid::createUuid();
    QString name;
    QString host;
    int64_t port = 3306;
    QString user;
    QString database;
    TLSMode tls = TLSMode::Disabled;
    QString caPath;
    QString color = QStringLiteral("blue");
    bool readOnly = false;

    QString endpoint() const { return host + u':' + QString::number(port); }

    // Throws AppError with the first failing rule's message.
    void validate() const;

    friend bool operator==(const ConnectionProfile &, const ConnectionProfile &) = default;
};

} // namespace Velmorant
