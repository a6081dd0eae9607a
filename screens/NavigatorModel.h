#pragma once

#include "core/TableInfo.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace Velmorant {

class ServerSession;

// The databases and tables of one session that the navigator's filter lets through, as a tree:
// one top-level row per listed database in the session's order, and below it its listed tables
// in the order of the loaded list, or one "No tables" row when the loaded list is empty. It
// follows the session in place: a new current database or table changes the data of the rows
// concerned, a filter or a new list inserts and removes rows.
class NavigatorModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { Database, Table, NoTables };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        // The name of the database a row belongs to.
        DatabaseRole,
        // The system symbol drawn before the text; empty for "No tables".
        SymbolRole,
        // Drawn in the accent colour: the current database, the open table of it.
        CurrentRole,
        // The identifier that the sidebar scrolls to, on database rows.
        IdentifierRole,
    };

    explicit NavigatorModel(ServerSession *session, QObject *parent = nullptr);
    ~NavigatorModel() override;

    const QString &search() const { return m_search; }
    void setSearch(const QString &search);

    QModelIndex databaseIndex(const QString &database) const;
    QModelIndex tableIndex(const QString &database, const QString &table) const;
    // Whether the database has a loaded table list, as the session has it.
    bool isLoaded(const QString &database) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // One listed database and what it lists below it.
    struct Node {
        QString name;
        bool empty = false;
        std::vector<TableInfo> tables;
        int row = 0;

        int childCount() const { return int(tables.size()) + (empty ? 1 : 0); }
    };
    // A loaded table list of the session, with its names folded once for the filter.
    struct Catalogue {
        std::vector<TableInfo> tables;
        std::vector<QString> folded;
    };

    const Node *node(const QModelIndex &index) const;
    void takeTables();
    void takeDatabases();
    void takeCurrent();
    // Brings the rows to what the session and the filter list now.
    void relist();
    std::unique_ptr<Node> listing(const QString &name, const QString &folded) const;
    void replaceChildren(Node &node, Node &&listed);
    void renumber();

    QPointer<ServerSession> m_session;
    QString m_search;
    QString m_foldedSearch;
    std::vector<std::pair<QString, QString>> m_databases;
    QHash<QString, Catalogue> m_catalogues;
    std::vector<std::unique_ptr<Node>> m_listed;
    // The current database and table as last announced, to tell which rows change with them.
    QString m_currentDatabase;
    QString m_currentTable;
};

} // namespace Velmorant
