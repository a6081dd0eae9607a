/*
 * Serves logged queries to item views as a flat list. A new list replaces the old one whole,
 * inside a model reset, and data() works out each text when it is asked for instead of storing it.
 * SessionRules words the preview, row count and duration, while date and time follow the default
 * QLocale.
 */
#include "screens/HistoryModel.h"

#include "screens/SessionRules.h"

#include <QLocale>

namespace Velmorant {

void HistoryModel::setEntries(std::vector<QueryLog> entries)
{
    // An empty first list equals the initial m_entries, so m_filled lets it through: the first
    // call resets even when there is nothing to show.
    if (m_filled && entries == m_entries)
        return;
    m_filled = true;
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    // The cast turns a negative row into a huge number, so one comparison rejects both ends.
    if (!index.isValid() || index.model() != this || size_t(index.row()) >= m_entries.size())
        return {};
    const QueryLog &entry = m_entries[size_t(index.row())];
    switch (role) {
    // One more than the limit is taken, so a longer statement still arrives longer than one that
    // just fits.
    case Qt::DisplayRole:
    case PreviewRole:
        // The preview reads only the head: a dump of many megabytes is not decoded to draw it.
        return SessionRules::historyPreview(
            entry.sql.left(SessionRules::historyPreviewCharacters + 1));
    case SqlRole:
        return entry.sql.toString();
    case DateRole:
        return QLocale().toString(entry.date.toLocalTime().date(), QLocale::ShortFormat);
    case TimeRole:
        return QLocale().toString(entry.date.toLocalTime().time(), QLocale::ShortFormat);
    case DatabaseRole:
        return entry.database;
    case RowsRole:
        return SessionRules::historyRowsText(entry.rows);
    case ElapsedRole:
        return SessionRules::historyElapsedText(entry.elapsed);
    case Qt::AccessibleDescriptionRole: {
        // The figures line, as it reads.
        QStringList figures;
        // Asks data() again for each figure, so this text matches the row's. Empty figures are
        // dropped, which avoids a doubled comma.
        for (const int shown : {DateRole, TimeRole, DatabaseRole, RowsRole, ElapsedRole}) {
            const QString text = data(index, shown).toString();
            if (!text.isEmpty())
                figures.append(text);
        }
        return figures.join(QStringLiteral(", "));
    }
    case IdRole:
        return entry.id;
    default:
        return {};
    }
}

} // namespace Velmorant
