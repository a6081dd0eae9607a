/*
 * Keeps track of the open databases and the filter text, and turns the tree's signals into
 * requests to the session. A filter edit goes on to the model; a row event reaches a method here
 * that updates the open set, asks the session for what is needed and gives the set back to the
 * tree. A database expanded while the session is busy waits in a queue, taken up again when
 * busyChanged finds the session free. When tablesChanged brings another table count for the
 * database opened last, it is announced again. The matching rules at the top use no widgets.
 */
#include "screens/DatabaseNavigator.h"

#include "controls/Palette.h"
#include "controls/Symbols.h"
#include "controls/TextField.h"
#include "core/SQL.h"
#include "screens/NavigatorModel.h"
#include "screens/NavigatorTree.h"
#include "session/ReviewStatements.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace Velmorant {

namespace NavigatorRules {

bool matches(const QString &name, const QString &search)
{
    return foldedMatches(folded(name), folded(search));
}

QString folded(const QString &name)
{
    // Upper case in the user's locale folds what a plain case-insensitive test misses ("ß" and
    // "SS") and follows the locale's own letters (the Turkish dotted and dotless i).
    return QLocale().toUpper(name);
}

bool foldedMatches(const QString &foldedName, const QString &foldedSearch)
{
    // An empty search is contained in every name, so it matches everything.
    return foldedName.contains(foldedSearch, Qt::CaseInsensitive);
}

// Takes text that is already folded and does not fold it again. With database "SHOP" and tables
// "ORDERS" and "USERS", the search "SHO" matches the database and gives {0, 1}, "ORD" gives {0},
// and "XYZ" gives nullopt.
std::optional<std::vector<size_t>> listing(
    const QString &database, const std::vector<QString> *tables, const QString &search)
{
    const bool byName = search.isEmpty() || foldedMatches(database, search);
    // With no loaded list only the database's own name can match. An empty vector means listed
    // without tables, nullopt means not listed at all.
    if (!tables)
        return byName ? std::optional<std::vector<size_t>>(std::vector<size_t>()) : std::nullopt;
    std::vector<size_t> listed;
    for (size_t at = 0; at < tables->size(); ++at) {
        if (byName || foldedMatches((*tables)[at], search))
            listed.push_back(at);
    }
    if (!byName && listed.empty())
        return std::nullopt;
    return listed;
}

// Only the id is upper-cased; the database keeps its case, so "shop" and "Shop" get different
// identifiers.
QString rowIdentifier(const QUuid &session, const QString &database)
{
    return QStringLiteral("database-") + session.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral("-") + database;
}

} // namespace NavigatorRules

// The session may be null: the filter and the tree are still built, but nothing is connected to a
// session.
DatabaseNavigator::DatabaseNavigator(AppStore *, ServerSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("databaseNavigator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *filterRow = new QWidget(this);
    auto *filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(8, 7, 8, 7);
    auto *filterIcon = new QLabel(filterRow);
    filterIcon->setPixmap(
        Symbols::icon(QStringLiteral("line.3.horizontal.decrease"), Palette::muted())
            .pixmap(12, 12));
    m_filter = new TextField(filterRow);
    m_filter->setObjectName(QStringLiteral("navigatorFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter databases & tables"));
    // A screen reader gives the placeholder only as the description.
    m_filter->setAccessibleName(QStringLiteral("Filter databases & tables"));
    m_filter->setFrame(false);
    QFont filterFont = font();
    filterFont.setPixelSize(12);
    m_filter->setFont(filterFont);
    QPalette filterColours = m_filter->palette();
    filterColours.setColor(QPalette::Base, Qt::transparent);
    filterColours.setColor(QPalette::Text, Palette::muted());
    m_filter->setPalette(filterColours);
    filterLayout->addWidget(filterIcon);
    filterLayout->addWidget(m_filter, 1);
    layout->addWidget(filterRow);
    // textEdited fires only for the user's typing, so text set from code would not reach
    // setSearch.
    connect(m_filter, &QLineEdit::textEdited, this, &DatabaseNavigator::setSearch);

    // Made before the navigator's own connections: its rows are current when they run.
    m_model = new NavigatorModel(m_session, this);
    m_tree = new NavigatorTree(m_model, this);
    m_tree->setAccessibleName(QStringLiteral("Databases & tables"));
    layout->addWidget(m_tree);
    connect(m_tree, &NavigatorTree::expansionRequested, this, &DatabaseNavigator::setExpanded);
    connect(m_tree, &NavigatorTree::databaseClicked, this, &DatabaseNavigator::clickDatabase);
    connect(m_tree, &NavigatorTree::tableClicked, this, &DatabaseNavigator::openTable);
    connect(m_tree, &NavigatorTree::tableMenuRequested, this, &DatabaseNavigator::showTableMenu);

    if (m_session) {
        // Lists loaded before this navigator was made are recorded now; otherwise the first
        // tablesChanged would see them go from -1 to their size and take them for new.
        for (auto found = m_session->tables().constBegin(); found != m_session->tables().constEnd();
             ++found)
            m_tableCounts.insert(found.key(), qsizetype(found->size()));
        connect(
            m_session, &ServerSession::tablesChanged, this, &DatabaseNavigator::watchTableCounts);
        connect(m_session, &ServerSession::busyChanged, this, [this] {
            // One turn later: the work that just ended may hand the session straight on.
            if (!m_waiting.isEmpty() && !m_session->busy())
                QTimer::singleShot(0, this, &DatabaseNavigator::loadWaiting);
        });
    }
}

void DatabaseNavigator::setSearch(const QString &text)
{
    m_search = text;
    m_model->setSearch(text);
}

void DatabaseNavigator::setExpanded(const QString &database, bool expanded)
{
    // Collapsing leaves the name in m_waiting and in m_lastOpened. loadWaiting and
    // watchTableCounts therefore both check m_expanded before they act on it.
    if (!expanded) {
        m_expanded.remove(database);
        m_tree->showExpanded(m_expanded);
        return;
    }
    m_expanded.insert(database);
    m_lastOpened = database;
    // A list that is already loaded is not asked for again, even if it is empty. While the session
    // is busy the name is queued, once at most.
    if (m_session && !m_session->tables().contains(database)) {
        if (!m_session->busy())
            m_session->loadTables(database);
        else if (!m_waiting.contains(database))
            m_waiting.append(database);
    }
    // This announcement does not wait for the tables; when their list arrives, watchTableCounts
    // announces the database a second time.
    announce(database);
    m_tree->showExpanded(m_expanded);
}

void DatabaseNavigator::loadWaiting()
{
    // Checked afresh because this runs a turn after the session became free. On return the queue
    // is untouched and waits for a later busyChanged.
    if (!m_session || m_session->busy() || !m_session->connected())
        return;
    // Names that were collapsed, have left the session's databases or got their tables meanwhile
    // are dropped. The first one still wanted is loaded and ends the call: with "a" collapsed in
    // the queue a, b, c, "a" is dropped, "b" is loaded and "c" stays queued.
    while (!m_waiting.isEmpty()) {
        const QString database = m_waiting.takeFirst();
        if (m_expanded.contains(database) && m_session->databases().contains(database)
            && !m_session->tables().contains(database)) {
            m_session->loadTables(database);
            return;
        }
    }
}

// A click only ever opens: on a database that is already open it chooses it again and collapses
// nothing. Unlike setExpanded, it leaves the table list to the session's chooseDatabase.
void DatabaseNavigator::clickDatabase(const QString &database)
{
    m_expanded.insert(database);
    m_lastOpened = database;
    if (m_session)
        m_session->chooseDatabase(database);
    announce(database);
    m_tree->showExpanded(m_expanded);
}

void DatabaseNavigator::openTable(const QString &database, const QString &table)
{
    // selectTable takes the table first, the reverse of this method's order; both are strings, so
    // a swap would still compile.
    if (m_session)
        m_session->selectTable(table, database);
}

void DatabaseNavigator::selectInNewTab(const QString &database, const QString &table)
{
    if (m_session)
        m_session->newTab(ReviewStatements::selectStatement(database, table), table);
}

void DatabaseNavigator::copyQualifiedName(const QString &database, const QString &table)
{
    QGuiApplication::clipboard()->setText(SQL::qualified(database, table));
}

void DatabaseNavigator::showTableMenu(
    const QString &database, const QString &table, const QPoint &global)
{
    // Not run in a loop of its own: the navigator may go while it is open (a lost connection),
    // and takes its menu along.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tableMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions capture the names by value: popup returns at once, and the references passed in
    // may be gone when an item is chosen.
    menu->addAction(
        QStringLiteral("Open data"), this, [this, database, table] { openTable(database, table); });
    menu->addAction(QStringLiteral("SELECT in new tab"), this,
        [this, database, table] { selectInNewTab(database, table); });
    menu->addAction(QStringLiteral("Copy qualified name"), this,
        [this, database, table] { copyQualifiedName(database, table); });
    menu->popup(global);
}

void DatabaseNavigator::announce(const QString &database)
{
    // The timer is bound to this navigator, so nothing is called once it is destroyed. m_onOpen is
    // read when the timer fires, so a callback set later in the same turn is still told.
    QTimer::singleShot(0, this, [this, database] {
        if (m_onOpen)
            m_onOpen(database);
    });
}

void DatabaseNavigator::watchTableCounts()
{
    const TableMap &tables = m_session->tables();
    // Databases recorded earlier are added to the session's current ones, so that one that has
    // disappeared is noticed too. The names are copied first because the loop below changes
    // m_tableCounts.
    QStringList names = m_session->databases();
    for (auto known = m_tableCounts.constBegin(); known != m_tableCounts.constEnd(); ++known) {
        if (!names.contains(known.key()))
            names.append(known.key());
    }
    for (const QString &name : names) {
        const auto loaded = tables.constFind(name);
        // -1 stands for not loaded and differs from 0, a loaded list without tables; an empty list
        // that arrives therefore still counts as a change.
        const qsizetype count = loaded == tables.constEnd() ? -1 : qsizetype(loaded->size());
        const qsizetype before = m_tableCounts.value(name, -1);
        if (count == before)
            continue;
        if (count < 0)
            m_tableCounts.remove(name);
        else
            m_tableCounts.insert(name, count);
        // Only a row that is shown watches its count.
        if (name == m_lastOpened && m_expanded.contains(name)
            && m_model->databaseIndex(name).isValid())
            announce(name);
    }
}

} // namespace Velmorant
