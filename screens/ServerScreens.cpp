/*
 * Draws the admin and history screens from the session that SessionView names at the moment, and
 * turns clicks into calls on that session or its view. refresh() and the handlers that need the
 * session fetch it anew and return without one, so neither screen keeps a session pointer that
 * could go stale. The admin screen pairs the session's selected row, which other grids share, with
 * the id of the result it was picked in. Its button states and its grant statements both depend on
 * that pair. Statements and reopened history entries leave these screens as text handed to
 * newTab().
 */
#include "screens/ServerScreens.h"

#include "controls/NativeGrid.h"
#include "controls/Palette.h"
#include "screens/HistoryList.h"
#include "screens/SessionFrame.h"
#include "screens/SessionRules.h"
#include "screens/SessionView.h"
#include "session/AppStore.h"
#include "session/ReviewStatements.h"
#include "session/ServerSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Velmorant {

using namespace SessionLook;

namespace {

// With auto-default off, Return in a surrounding dialog does not pick one of these buttons.
QPushButton *headerButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// C++ initialises members in the order the class declares them, not the order of this list.
// m_userButtons must therefore stay declared before the three buttons that take it as their
// parent.
AdminWorkspace::AdminWorkspace(SessionView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_title(new QLabel(this))
    , m_userButtons(new QWidget(this))
    , m_createUser(
          headerButton(QStringLiteral("Create user\u2026"), "createUserButton", m_userButtons))
    , m_showGrants(headerButton(QStringLiteral("Show grants"), "showGrantsButton", m_userButtons))
    , m_editGrants(
          headerButton(QStringLiteral("Edit grants\u2026"), "editGrantsButton", m_userButtons))
    , m_grid(new NativeGrid(this))
{
    setObjectName(QStringLiteral("adminWorkspace"));
    m_title->setObjectName(QStringLiteral("adminTitle"));
    m_title->setFont(textFont(18, QFont::DemiBold));
    m_grid->setObjectName(QStringLiteral("adminGrid"));

    auto *buttons = new QHBoxLayout(m_userButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addWidget(m_createUser);
    buttons->addWidget(m_showGrants);
    buttons->addWidget(m_editGrants);
    connect(m_createUser, &QPushButton::clicked, this,
        [this] { m_view->setSheet(ManagementSheet::CreateUser); });
    connect(m_showGrants, &QPushButton::clicked, this, &AdminWorkspace::showGrants);
    connect(m_editGrants, &QPushButton::clicked, this, &AdminWorkspace::editGrants);

    // The grid reports a row below 0 for no selection.
    m_grid->setOnSelect([this](qint64 row) {
        ServerSession *session = m_view->session();
        if (!session)
            return;
        // Stored before the session's row changes, because a refresh caused by that change reads
        // this id through pickedRow(). Picking row 3 stores the result's id and pickedRow() gives
        // 3; row -1 stores a null id and pickedRow() gives -1.
        m_pickedIn = row >= 0 ? session->metadata().id : QUuid();
        // Another grid may have left the same index in the session: the buttons follow anyway.
        if (session->selectedRow() != row)
            session->setSelectedRow(row);
        else
            refresh();
    });

    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    headerLayout->addWidget(m_title);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_userButtons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_grid, 1);
}

void AdminWorkspace::refresh()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    const bool users = session->mode() == WorkspaceMode::Users;
    const QString title = SessionRules::adminTitle(session->mode());
    if (m_title->text() != title) {
        m_title->setText(title);
        m_grid->table()->setAccessibleName(title);
    }
    // isVisibleTo(this) tells whether the buttons would show if this screen did, so the comparison
    // also holds while the screen itself is hidden.
    if (m_userButtons->isVisibleTo(this) != users)
        m_userButtons->setVisible(users);
    const bool readOnly = session->profile().readOnly;
    const qint64 row = pickedRow();
    const bool selected = row >= 0;
    // A read-only profile with a picked row leaves only "Show grants" enabled, since the other two
    // lead to changes on the server.
    setEnabledIfChanged(m_createUser, !readOnly);
    setEnabledIfChanged(m_showGrants, selected);
    setEnabledIfChanged(m_editGrants, selected && !readOnly);

    // In other modes the grid keeps what it had. The result is set before the row, because the row
    // is an index into that result.
    if (session->mode() == WorkspaceMode::Server || users) {
        m_grid->setResult(session->metadata());
        m_grid->setEditable(false);
        m_grid->setSelectedRow(row);
    }
}

// If another grid moves the session's row to 5, or a new result with another id arrives, the ids
// differ or the row belongs to that other pick; only a matching id lets the row through.
qint64 AdminWorkspace::pickedRow() const
{
    const ServerSession *session = m_view->session();
    if (!session || m_pickedIn.isNull() || session->metadata().id != m_pickedIn)
        return -1;
    return session->selectedRow();
}

void AdminWorkspace::showGrants()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    // An empty optional means there is no statement for this row, and then no tab opens.
    if (const std::optional<QString> sql
        = ReviewStatements::showGrantsStatement(session->metadata(), pickedRow()))
        session->newTab(*sql, QStringLiteral("User grants"));
}

void AdminWorkspace::editGrants()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    if (const std::optional<QString> sql = ReviewStatements::editGrantsStatement(
            session->metadata(), pickedRow(), session->database()))
        session->newTab(*sql, QStringLiteral("Edit grants"));
}

// The list takes the model in its constructor, so m_model has to be declared before m_list.
HistoryScreen::HistoryScreen(SessionView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_model(new HistoryModel(this))
    , m_list(new HistoryList(m_model, this))
{
    setObjectName(QStringLiteral("historyScreen"));
    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(23, 23, 23, 23);
    auto *title = new QLabel(QStringLiteral("Query history"), header);
    m_list->setAccessibleName(title->text());
    title->setFont(textFont(19, QFont::DemiBold));
#ifdef Q_OS_MACOS
    const QString machine = QStringLiteral("Mac");
#else
    const QString machine = QStringLiteral("computer");
#endif
    auto *note
        = new QLabel(QStringLiteral("Last 300 queries \u00b7 stored on this ") + machine, header);
    note->setObjectName(QStringLiteral("historyNote"));
    note->setFont(textFont(13));
    setTextColour(note, Palette::muted());
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    headerLayout->addWidget(note);

    connect(m_list, &HistoryList::openRequested, this, &HistoryScreen::open);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_list, 1);
}

void HistoryScreen::refresh()
{
    ServerSession *session = m_view->session();
    AppStore *store = m_view->store();
    if (!session || !store)
        return;
    // Entries are chosen by the profile's name, so the name decides which history appears here.
    m_model->setEntries(SessionRules::historyFor(store->history(), session->profile().name));
}

void HistoryScreen::open(int row)
{
    ServerSession *session = m_view->session();
    // The sign is tested before the cast to size_t. With three entries, rows 0 to 2 pass and row 3
    // returns.
    if (!session || row < 0 || size_t(row) >= entries().size())
        return;
    // Copied first: the new tab changes the store, and with it the list.
    const QString sql = entries()[size_t(row)].sql.toString();
    session->newTab(sql, QStringLiteral("History"));
}

} // namespace Velmorant
