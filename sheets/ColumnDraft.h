#pragma once

#include "core/ColumnInfo.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace Velmorant {

// One editable column of the column editor; the card's identity is its id.
struct ColumnDraft {
    QUuid id = QUuid::createUuid();
    QString name;
    QString type = QStringLiteral("VARCHAR(255)");
    bool nullable = true;
    bool primary = false;
    // AUTO_INCREMENT ("auto" is a keyword here).
    bool autoIncrement = false;
    // None writes no DEFAULT clause; the empty text is DEFAULT ''. A field cleared by the user
    // means none.
    std::optional<QString> defaultValue;
    // An edited column's literal default as the server holds it (UTF-8 of a text, the bytes of a
    // binary value): while defaultValue still shows it, it is written back as it was, also where
    // the field cannot show its bytes or its text reads like a keyword (CURRENT_TIMESTAMP).
    std::optional<QByteArray> literalDefault;

    // The one draft of an edited column: its flags, its type upper-cased and its default text,
    // both as its line of SHOW CREATE TABLE gives them where the column has one.
    static ColumnDraft fromColumn(const ColumnInfo &column);

    // literalDefault while the field still shows it.
    std::optional<QByteArray> keptDefault() const;

    friend bool operator==(const ColumnDraft &, const ColumnDraft &) = default;
};

namespace ColumnDrafts {

// The rows a new table starts with: an auto-increment BIGINT key "id" and a nullable "name".
std::vector<ColumnDraft> initial();

} // namespace ColumnDrafts
} // namespace Velmorant
