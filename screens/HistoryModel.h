#pragma once

#include "core/QueryLog.h"

#include <QAbstractListModel>

#include <vector>

namespace Velmorant {

// One connection's history entries as a list, newest first, with the texts a row shows by role;
// the whole statement stays in the entry for the editor.
class HistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // The statement as the row draws it, cut to its head (also the display role).
        PreviewRole = Qt::UserRole + 1,
        // The whole statement.
        SqlRole,
        DateRole,
        TimeRole,
        DatabaseRole,
        RowsRole,
        ElapsedRole,
        IdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<QueryLog> &entries() const { return m_entries; }
    // The store publishes far more often than the list changes: an equal list resets nothing.
    void setEntries(std::vector<QueryLog> entries);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<QueryLog> m_entries;
    bool m_filled = false;
};

} // namespace Velmorant
