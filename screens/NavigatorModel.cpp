/*
 * Presents a session's databases and their tables as a two-level tree, narrowed by a search text.
 * Session signals refresh the copies held here; a change of names, tables or search then goes
 * through relist(), which builds the wanted nodes and edits the shown ones towards them, with a
 * full reset only where order or duplicates forbid it. A change of the current database or table
 * merely announces changed data for the rows concerned. A table's index carries a pointer to its
 * database's node and a database's index carries null, which is how the methods tell the two
 * levels apart.
 */
#include "screens/NavigatorModel.h"

#include "controls/Palette.h"
#include "screens/DatabaseNavigator.h"
#include "session/ServerSession.h"

#include <QColor>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace Velmorant {

namespace {

// The result runs parallel to the tables, same order and length: listing() uses positions found
// among the folded names to index the tables themselves.
std::vector<QString> foldedNames(const std::vector<TableInfo> &tables)
{
    std::vector<QString> folded;
    folded.reserve(tables.size());
    for (const TableInfo &table : tables)
        folded.push_back(NavigatorRules::folded(table.name));
    return folded;
}

} // namespace

NavigatorModel::NavigatorModel(ServerSession *session, QObject *parent)
    : QAbstractItemModel(parent)
    , m_session(session)
{
    // Without a session nothing is filled or connected, and the tree stays empty.
    if (!m_session)
        return;
    m_currentDatabase = m_session->database();
    m_currentTable = m_session->selectedTable();
    // The catalogues must be filled before takeDatabases(), whose relist() reads them to give the
    // nodes their tables.
    for (auto loaded = m_session->tables().constBegin(); loaded != m_session->tables().constEnd();
         ++loaded)
        m_catalogues.insert(loaded.key(), Catalogue {*loaded, foldedNames(*loaded)});
    takeDatabases();
    connect(m_session, &ServerSession::databasesChanged, this, &NavigatorModel::takeDatabases);
    connect(m_session, &ServerSession::tablesChanged, this, &NavigatorModel::takeTables);
    connect(m_session, &ServerSession::databaseChanged, this, &NavigatorModel::takeCurrent);
    connect(m_session, &ServerSession::selectedTableChanged, this, &NavigatorModel::takeCurrent);
}

NavigatorModel::~NavigatorModel() = default;

void NavigatorModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    m_foldedSearch = NavigatorRules::folded(search);
    relist();
}

// Searches the listed nodes only, so a database that the search hides yields an invalid index.
QModelIndex NavigatorModel::databaseIndex(const QString &database) const
{
    for (const auto &node : m_listed) {
        if (node->name == database)
            return createIndex(node->row, 0, nullptr);
    }
    return {};
}

QModelIndex NavigatorModel::tableIndex(const QString &database, const QString &table) const
{
    const QModelIndex parent = databaseIndex(database);
    if (!parent.isValid())
        return {};
    const Node &listed = *m_listed[size_t(parent.row())];
    for (size_t row = 0; row < listed.tables.size(); ++row) {
        // The pointer is the same node that index() stores, so both ways of reaching a table give
        // equal indexes.
        if (listed.tables[row].name == table)
            return createIndex(int(row), 0, const_cast<Node *>(&listed));
    }
    return {};
}

bool NavigatorModel::isLoaded(const QString &database) const
{
    // True for a database loaded with no tables too, and independent of the search.
    return m_catalogues.contains(database);
}

// Null for a database row, but also for an invalid index, so callers check validity first.
const NavigatorModel::Node *NavigatorModel::node(const QModelIndex &index) const
{
    return static_cast<const Node *>(index.internalPointer());
}

QModelIndex NavigatorModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(m_listed.size()) ? createIndex(row, 0, nullptr) : QModelIndex();
    // Tables are leaves: a parent that carries a node is itself a table or the placeholder, and
    // has no children.
    if (node(parent) || parent.row() >= int(m_listed.size()))
        return {};
    Node *owner = m_listed[size_t(parent.row())].get();
    return row < owner->childCount() ? createIndex(row, 0, owner) : QModelIndex();
}

QModelIndex NavigatorModel::parent(const QModelIndex &child) const
{
    const Node *owner = child.isValid() ? node(child) : nullptr;
    // The row comes from the node and not from a search, so it is right only while renumber()
    // follows each change to m_listed.
    return owner ? createIndex(owner->row, 0, nullptr) : QModelIndex();
}

int NavigatorModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_listed.size());
    if (parent.column() != 0 || node(parent))
        return 0;
    return m_listed[size_t(parent.row())]->childCount();
}

int NavigatorModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant NavigatorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *owner = node(index);
    if (!owner) {
        const Node &database = *m_listed[size_t(index.row())];
        const bool current = database.name == m_currentDatabase;
        switch (role) {
        case Qt::DisplayRole:
        case DatabaseRole:
            return database.name;
        case KindRole:
            return QVariant::fromValue(Kind::Database);
        case SymbolRole:
            return QStringLiteral("cylinder.split.1x2");
        case CurrentRole:
            return current;
        case Qt::ForegroundRole:
            return current ? Palette::accent() : SystemColor::secondaryLabel();
        case Qt::AccessibleDescriptionRole:
            return QStringLiteral("Database");
        case IdentifierRole:
            return m_session ? NavigatorRules::rowIdentifier(m_session->id(), database.name)
                             : QVariant();
        default:
            return {};
        }
    }
    // A child row past the last table is the "No tables" placeholder. With no tables, row 0
    // already satisfies 0 >= 0 and lands here.
    if (size_t(index.row()) >= owner->tables.size()) {
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("No tables");
        case DatabaseRole:
            return owner->name;
        case KindRole:
            return QVariant::fromValue(Kind::NoTables);
        case SymbolRole:
            return QString();
        case CurrentRole:
            return false;
        case Qt::ForegroundRole:
            return Palette::muted();
        default:
            return {};
        }
    }
    const TableInfo &table = owner->tables[size_t(index.row())];
    // Both names must match, since two databases may hold tables of the same name.
    const bool current = table.name == m_currentTable && owner->name == m_currentDatabase;
    switch (role) {
    case Qt::DisplayRole:
        return table.name;
    case DatabaseRole:
        return owner->name;
    case KindRole:
        return QVariant::fromValue(Kind::Table);
    case SymbolRole:
        return table.isView() ? QStringLiteral("eye") : QStringLiteral("tablecells");
    case CurrentRole:
        return current;
    case Qt::ForegroundRole:
        return current ? Palette::accent() : SystemColor::secondaryLabel();
    case Qt::AccessibleDescriptionRole:
        // What the symbol shows.
        return table.isView() ? QStringLiteral("View") : QStringLiteral("Table");
    default:
        return {};
    }
}

Qt::ItemFlags NavigatorModel::flags(const QModelIndex &index) const
{
    // Rows are enabled but not selectable; the current one is marked through CurrentRole and the
    // foreground colour instead.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void NavigatorModel::takeDatabases()
{
    // Names are folded once here, so that a changed search needs to fold only its own text.
    m_databases.clear();
    for (const QString &name : m_session->databases())
        m_databases.emplace_back(name, NavigatorRules::folded(name));
    relist();
}

void NavigatorModel::takeTables()
{
    const TableMap &tables = m_session->tables();
    // Forgets databases the session no longer has loaded. erase() returns the next position, so
    // the iterator advances only when an entry is kept.
    for (auto kept = m_catalogues.begin(); kept != m_catalogues.end();) {
        if (tables.contains(kept.key()))
            ++kept;
        else
            kept = m_catalogues.erase(kept);
    }
    for (auto loaded = tables.constBegin(); loaded != tables.constEnd(); ++loaded) {
        const auto known = m_catalogues.find(loaded.key());
        if (known == m_catalogues.end())
            m_catalogues.insert(loaded.key(), Catalogue {*loaded, foldedNames(*loaded)});
        else if (known->tables != *loaded)
            *known = Catalogue {*loaded, foldedNames(*loaded)};
    }
    relist();
}

void NavigatorModel::takeCurrent()
{
    const QString database = m_session->database();
    const QString table = m_session->selectedTable();
    if (database == m_currentDatabase && table == m_currentTable)
        return;
    // The new names are stored before any dataChanged, because views may call data() in response
    // and must get the new state.
    const QString oldDatabase = std::exchange(m_currentDatabase, database);
    const QString oldTable = std::exchange(m_currentTable, table);
    const QList<int> roles {Qt::ForegroundRole, CurrentRole};
    const auto touch = [&](const QModelIndex &index) {
        // Rows that are not listed, such as a table hidden by the search, have nothing to repaint.
        if (index.isValid())
            emit dataChanged(index, index, roles);
    };
    if (oldDatabase != database) {
        touch(databaseIndex(oldDatabase));
        touch(databaseIndex(database));
    }
    // Touched even if the table's name is unchanged: whether a table is current depends on the
    // database as well.
    touch(tableIndex(oldDatabase, oldTable));
    touch(tableIndex(database, table));
}

std::unique_ptr<NavigatorModel::Node> NavigatorModel::listing(
    const QString &name, const QString &folded) const
{
    const auto loaded = m_catalogues.constFind(name);
    const bool isLoaded = loaded != m_catalogues.constEnd();
    // A null pointer tells the rules that the tables are not loaded, as distinct from loaded and
    // none found.
    const auto positions
        = NavigatorRules::listing(folded, isLoaded ? &loaded->folded : nullptr, m_foldedSearch);
    // No result means that the database is left out of the tree, whereas a result without
    // positions keeps it.
    if (!positions)
        return nullptr;
    auto listed = std::make_unique<Node>();
    listed->name = name;
    if (!isLoaded)
        return listed;
    // Taken from the whole catalogue and not from the matches, so a search that filters out every
    // table does not claim that the database has none.
    listed->empty = loaded->tables.empty();
    listed->tables.reserve(positions->size());
    for (size_t at : *positions)
        listed->tables.push_back(loaded->tables[at]);
    return listed;
}

void NavigatorModel::renumber()
{
    for (size_t row = 0; row < m_listed.size(); ++row)
        m_listed[row]->row = int(row);
}

// Swaps the children inside the existing node. The node itself must stay, since indexes of its
// tables hold its address and its own row remains in the view.
void NavigatorModel::replaceChildren(Node &shown, Node &&listed)
{
    if (shown.empty == listed.empty && shown.tables == listed.tables)
        return;
    const QModelIndex parent = createIndex(shown.row, 0, nullptr);
    // The count is taken before clearing, and the flag is cleared along with the tables, as the
    // placeholder is a row to be removed too.
    if (const int count = shown.childCount(); count > 0) {
        beginRemoveRows(parent, 0, count - 1);
        shown.tables.clear();
        shown.empty = false;
        endRemoveRows();
    }
    if (const int count = listed.childCount(); count > 0) {
        beginInsertRows(parent, 0, count - 1);
        shown.tables = std::move(listed.tables);
        shown.empty = listed.empty;
        endInsertRows();
    }
}

// Works in three steps: build the wanted nodes, decide whether the shown ones can be edited in
// place, then remove what is gone and insert what is new. Every change sits between its begin and
// end call, as Qt requires.
void NavigatorModel::relist()
{
    std::vector<std::unique_ptr<Node>> wanted;
    for (const auto &[name, folded] : m_databases) {
        if (auto listed = listing(name, folded))
            wanted.push_back(std::move(listed));
    }
    QHash<QString, int> wantedAt;
    wantedAt.reserve(qsizetype(wanted.size()));
    bool inPlace = true;
    for (size_t at = 0; at < wanted.size(); ++at) {
        // A name already in the map is a duplicate. Matching by name would then be ambiguous, so
        // editing in place is ruled out.
        inPlace = inPlace && !wantedAt.contains(wanted[at]->name);
        wantedAt.insert(wanted[at]->name, int(at));
    }
    // Rows that stay must stay in their order to be kept; a list that comes back in another
    // order, or names a database twice, is shown afresh.
    int last = -1;
    for (const auto &shown : m_listed) {
        const int at = wantedAt.value(shown->name, -1);
        if (at < 0)
            continue;
        // The wanted positions of surviving rows must rise. With A, B shown and B, A wanted they
        // are 1 then 0, which forces the reset.
        inPlace = inPlace && at > last;
        last = at;
    }
    if (!inPlace) {
        beginResetModel();
        m_listed = std::move(wanted);
        renumber();
        endResetModel();
        return;
    }

    // Runs from the bottom, so a removal does not shift rows still to be looked at. With A, B, C,
    // D shown and A, D wanted, D stays, rows 1 to 2 go in one step, and the walk resumes at row 0.
    for (int row = int(m_listed.size()) - 1; row >= 0;) {
        if (wantedAt.contains(m_listed[size_t(row)]->name)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !wantedAt.contains(m_listed[size_t(first - 1)]->name))
            --first;
        beginRemoveRows({}, first, row);
        m_listed.erase(m_listed.begin() + first, m_listed.begin() + row + 1);
        // Rows are renumbered before the end call, because views may ask for parents as soon as it
        // signals.
        renumber();
        endRemoveRows();
        row = first - 1;
    }

    size_t shownAt = 0;
    // What is left of the shown rows is now a subsequence of the wanted ones, so a differing name
    // can only mean a row to insert before shownAt.
    const auto survivorAt = [&](size_t at) {
        return shownAt < m_listed.size() && m_listed[shownAt]->name == wanted[at]->name;
    };
    for (size_t at = 0; at < wanted.size();) {
        if (survivorAt(at)) {
            replaceChildren(*m_listed[shownAt], std::move(*wanted[at]));
            ++shownAt;
            ++at;
            continue;
        }
        // Gathers a run of new rows. With A, D shown and A, B, C, D wanted, the run is positions 1
        // up to 3, inserted as rows 1 to 2; shownAt then becomes 3, where D now stands.
        size_t end = at;
        while (end < wanted.size() && !survivorAt(end))
            ++end;
        beginInsertRows({}, int(shownAt), int(shownAt + (end - at)) - 1);
        // Only the owning pointers move, so nodes already shown keep their addresses and the
        // indexes that point to them stay usable.
        m_listed.insert(m_listed.begin() + qsizetype(shownAt),
            std::make_move_iterator(wanted.begin() + qsizetype(at)),
            std::make_move_iterator(wanted.begin() + qsizetype(end)));
        renumber();
        endInsertRows();
        shownAt += end - at;
        // The entries just moved from are null now, so the walk must step past them before a name
        // is read again.
        at = end;
    }
}

} // namespace Velmorant
