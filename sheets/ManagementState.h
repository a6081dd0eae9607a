#pragma once

#include "core/ColumnInfo.h"
#include "sheets/ColumnDraft.h"
#include "sheets/ManagementSheet.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Velmorant {

// What the management sheet's forms edit; one value per open sheet, main thread only.
struct ManagementState {
    QString name; // database, table, index or account user name: one meaning per kind
    QString charset = QStringLiteral("utf8mb4");
    bool unique = false;
    std::vector<ColumnDraft> columns = ColumnDrafts::initial(); // never empty
    QSet<QString> selected; // index columns
    QMap<QString, QString> values; // row values by column name
    QMap<QString, QString> valueModes; // "Default" (also when absent), "Value" or "NULL"
    QString error;
    QString password;
    QString host = QStringLiteral("%");
    QList<QStringList> csvRows; // header first
    QString csvName;
    bool csvNull = true;

    // The state a sheet of this kind opens with: an edited column becomes the one draft, a new
    // column is one blank draft, every other kind keeps the two rows of a new table.
    static ManagementState opening(ManagementSheet kind, const std::optional<ColumnInfo> &column)
    {
        ManagementState state;
        if (kind == ManagementSheet::ModifyColumn && column)
            state.columns = {ColumnDraft::fromColumn(*column)};
        else if (kind == ManagementSheet::AddColumn)
            state.columns = {ColumnDraft()};
        return state;
    }

    QString valueMode(const QString &column) const
    {
        return valueModes.value(column, QStringLiteral("Default"));
    }
};

} // namespace Velmorant
