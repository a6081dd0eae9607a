#pragma once

#include "session/ServerSession.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;

namespace Velmorant {

class AppStore;
class NavigatorModel;
class NavigatorTree;

// The filter and texts of the database tree, apart from its widgets.
namespace NavigatorRules {

// Case-insensitive containment in the user's locale; the text is used as typed. The sidebar's
// search matches the same way.
bool matches(const QString &name, const QString &search);
// What matches compares: a name folded once serves every keystroke of the filter.
QString folded(const QString &name);
bool foldedMatches(const QString &foldedName, const QString &foldedSearch);
// What the filter lists of one database, every text folded: nothing when it is not listed, else
// the positions of its listed tables in its loaded list (`tables` null: never loaded). A database
// is listed by its own name, which lists all its tables, or by the loaded tables that match.
std::optional<std::vector<size_t>> listing(
    const QString &database, const std::vector<QString> *tables, const QString &search);
// "database-" + upper-case session id + "-" + database: what the sidebar scrolls to.
QString rowIdentifier(const QUuid &session, const QString &database);

} // namespace NavigatorRules

// The tree of one session's databases and tables that the sidebar shows inside the row of the
// selected, connected profile. It keeps only which databases are open, the filter text and the
// database opened last; everything else is read from the session.
class DatabaseNavigator : public QWidget {
    Q_OBJECT
public:
    using OpenCallback = std::function<void(const QString &database)>;

    // The store is taken for the screens' common shape; the navigator needs only the session.
    DatabaseNavigator(AppStore *store, ServerSession *session, QWidget *parent = nullptr);

    // Told, one turn of the event loop later, whenever the user opens a database.
    void setOnOpen(OpenCallback callback) { m_onOpen = std::move(callback); }

    ServerSession *session() const { return m_session; }
    NavigatorModel *model() const { return m_model; }
    NavigatorTree *tree() const { return m_tree; }
    const QSet<QString> &expanded() const { return m_expanded; }
    const QString &search() const { return m_search; }
    const QString &lastOpened() const { return m_lastOpened; }

    // The user's actions, as the tree reports them.
    void setExpanded(const QString &database, bool expanded);
    void clickDatabase(const QString &database);
    void openTable(const QString &database, const QString &table);
    void selectInNewTab(const QString &database, const QString &table);
    void copyQualifiedName(const QString &database, const QString &table);

private:
    void setSearch(const QString &text);
    void showTableMenu(const QString &database, const QString &table, const QPoint &global);
    void announce(const QString &database);
    void watchTableCounts();
    void loadWaiting();

    QPointer<ServerSession> m_session;
    OpenCallback m_onOpen;

    QSet<QString> m_expanded;
    QString m_search;
    QString m_lastOpened;
    // Table counts per database as last seen (-1: not loaded), to re-announce a new list.
    QMap<QString, qsizetype> m_tableCounts;
    // Expanded while the session was busy: loaded once it is free.
    QStringList m_waiting;

    QLineEdit *m_filter = nullptr;
    NavigatorModel *m_model = nullptr;
    NavigatorTree *m_tree = nullptr;
};

} // namespace Velmorant
