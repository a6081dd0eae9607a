/*
 * Assembles one session's screen and keeps it in step with the session. ServerSession::changed
 * leads to refresh(), which picks the body and the pane, lets the regions update themselves and
 * ends with the error alert. The management sheet has its own path: setSheet() stores the wanted
 * kind and refreshSheet() makes the open dialog match it. The view follows a single session for
 * its whole life; when that session is destroyed or no longer listed, release() closes the
 * dialogs, hides the regions and reports it once.
 */
#include "screens/SessionView.h"

#include "controls/Palette.h"
#include "screens/QueryBuilderView.h"
#include "screens/QueryWorkspace.h"
#include "screens/ServerScreens.h"
#include "screens/SessionFrame.h"
#include "screens/SessionRules.h"
#include "screens/TableWorkspace.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"
#include "sheets/ManagementView.h"

#include <QDialog>
#include <QMessageBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace Velmorant {

using namespace SessionLook;

// The session and store pointers are set before the children are built, because a child may ask
// the view for them in its own constructor, as TableWorkspace does.
SessionView::SessionView(AppStore *store, ServerSession *session, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_session(session)
{
    setObjectName(QStringLiteral("sessionView"));
    fill(this, Palette::background());

    m_topBar = new SessionTopBar(this, this);
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("sessionBody"));
    m_disconnected = new SessionDisconnectedPanel(this, m_body);

    auto *workspace = new QWidget(m_body);
    workspace->setObjectName(QStringLiteral("connectedWorkspace"));
    m_toolbar = new SessionToolbar(this, workspace);
    m_content = new QStackedWidget(workspace);
    m_content->setObjectName(QStringLiteral("contentPane"));
    m_tableWorkspace = new TableWorkspace(this, m_content);
    m_queryWorkspace = new QueryWorkspace(m_session, m_content);
    m_queryWorkspace->setObjectName(QStringLiteral("queryWorkspace"));
    m_builderView = new QueryBuilderView(m_session, m_content);
    m_builderView->setObjectName(QStringLiteral("queryBuilderView"));
    m_adminWorkspace = new AdminWorkspace(this, m_content);
    m_history = new HistoryScreen(this, m_content);
    for (QWidget *pane : {static_cast<QWidget *>(m_tableWorkspace), m_queryWorkspace, m_builderView,
             static_cast<QWidget *>(m_adminWorkspace), static_cast<QWidget *>(m_history)})
        m_content->addWidget(pane);
    auto *workspaceLayout = new QVBoxLayout(workspace);
    workspaceLayout->setContentsMargins(0, 0, 0, 0);
    workspaceLayout->setSpacing(0);
    workspaceLayout->addWidget(m_toolbar);
    workspaceLayout->addWidget(divider(workspace));
    workspaceLayout->addWidget(m_content, 1);

    // The order matters: refresh() reaches the connected workspace as widget(1), so the
    // disconnected panel has to be added first.
    m_body->addWidget(m_disconnected);
    m_body->addWidget(workspace);
    m_statusBar = new SessionStatusBar(this, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    layout->addWidget(divider(this));
    layout->addWidget(m_body, 1);
    layout->addWidget(m_statusBar);

    if (m_session) {
        QObject::connect(m_session, &ServerSession::changed, this, &SessionView::refresh);
        QObject::connect(m_session, &QObject::destroyed, this, &SessionView::release);
    }
    if (m_store) {
        // A store change that leaves the session listed refreshes just the history pane; the rest
        // follows the session's own signal.
        QObject::connect(m_store, &AppStore::changed, this, [this] {
            if (m_session && !sessionListed()) {
                release();
                return;
            }
            m_history->refresh();
        });
    }
    // Comes last because refresh() uses the regions and panes created above. Without a session it
    // returns at once.
    refresh();
}

// Child widgets are deleted by the base class destructor, when this class's members are already
// gone. Cutting the connections first keeps a late finished signal from running a handler on them.
SessionView::~SessionView()
{
    // A sheet or alert still open belongs to this view and goes with it.
    if (m_alert)
        m_alert->disconnect(this);
    if (m_sheetWidget)
        m_sheetWidget->disconnect(this);
}

bool SessionView::sessionListed() const
{
    if (!m_store || !m_session)
        return false;
    const auto found = m_store->sessions().find(m_session->id());
    // The pointer is compared as well as the id: a new session stored under the same id counts as
    // not listed, so the view releases its old one.
    return found != m_store->sessions().end() && found->second.get() == m_session.data();
}

// Can be reached from the session's destruction and from a store change, so the flag lets the
// first call win. The session pointer is cleared before the signals go out, and listeners already
// see a view without a session.
void SessionView::release()
{
    if (m_released)
        return;
    m_released = true;
    m_session = nullptr;
    if (m_alert) {
        QMessageBox *alert = m_alert;
        m_alert = nullptr;
        // Disconnecting before close() keeps the finished handler from running for a dialog that
        // is being taken down here.
        alert->disconnect(this);
        alert->close();
        alert->deleteLater();
    }
    if (m_sheetWidget) {
        QWidget *sheet = m_sheetWidget;
        m_sheetWidget = nullptr;
        m_presentedSheet.reset();
        sheet->disconnect(this);
        sheet->close();
        sheet->deleteLater();
    }
    const bool hadSheet = m_sheet.has_value();
    m_sheet.reset();
    if (hadSheet)
        emit sheetChanged();
    // Nothing is left to show until the root puts the view of the replacement in its place.
    for (QWidget *region : {static_cast<QWidget *>(m_topBar), static_cast<QWidget *>(m_body),
             static_cast<QWidget *>(m_statusBar)})
        region->hide();
    emit released();
}

void SessionView::setSheet(std::optional<ManagementSheet> kind)
{
    if (!m_session)
        kind.reset();
    m_sheet = kind;
    // Listeners run before the dialog is swapped: they read the new sheet(), while sheetWidget()
    // may still be the previous dialog.
    emit sheetChanged();
    refreshSheet();
}

// The number is a row of whatever the schema grid shows: a column under Structure, a metadata row
// under Indexes. It is announced even when it stays the same.
void SessionView::setStructureSelection(qint64 row)
{
    m_structureSelection = row;
    emit structureSelectionChanged();
    if (m_session)
        m_tableWorkspace->refresh();
}

std::optional<ColumnInfo> SessionView::sheetColumn() const
{
    if (!m_session)
        return std::nullopt;
    return SessionRules::sheetColumn(m_session->columns(), m_structureSelection);
}

void SessionView::refresh()
{
    if (!m_session)
        return;
    m_topBar->refresh();
    const bool connected = m_session->connected();
    QWidget *body = connected ? m_body->widget(1) : static_cast<QWidget *>(m_disconnected);
    if (m_body->currentWidget() != body)
        m_body->setCurrentWidget(body);
    m_disconnected->refresh();
    m_toolbar->refresh();

    QWidget *pane = nullptr;
    // A new mode needs a case here, or pane stays null.
    switch (m_session->mode()) {
    case WorkspaceMode::Data:
    case WorkspaceMode::Structure:
    case WorkspaceMode::Indexes:
    case WorkspaceMode::Relations:
        pane = m_tableWorkspace;
        break;
    case WorkspaceMode::Query:
        pane = m_queryWorkspace;
        break;
    case WorkspaceMode::Builder:
        pane = m_builderView;
        break;
    case WorkspaceMode::Server:
    case WorkspaceMode::Users:
        pane = m_adminWorkspace;
        break;
    case WorkspaceMode::History:
        pane = m_history;
        break;
    }
    if (m_content->currentWidget() != pane)
        m_content->setCurrentWidget(pane);
    // These three are refreshed even while hidden. The query and builder panes were given the
    // session directly and are not driven from here.
    m_tableWorkspace->refresh();
    m_adminWorkspace->refresh();
    m_history->refresh();
    m_statusBar->refresh();
    refreshAlert();
}

// Needs a live session, which refresh() has checked. One alert serves successive errors: if "A" is
// open and the error becomes "B", the same box changes its text.
void SessionView::refreshAlert()
{
    const std::optional<QString> &error = m_session->error();
    if (m_alert) {
        if (!error) {
            // The error was cleared elsewhere: the alert has nothing left to say.
            QMessageBox *alert = m_alert;
            m_alert = nullptr;
            alert->disconnect(this);
            alert->close();
            alert->deleteLater();
        } else if (m_alert->text() != *error) {
            m_alert->setText(*error);
        }
        return;
    }
    if (!error)
        return;
    auto *alert = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Database error"), *error, QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("databaseErrorAlert"));
    // The error's text as it is: never read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_alert = alert;
    // However the alert goes away, the error is shown once.
    QObject::connect(alert, &QDialog::finished, this, [this, alert] {
        // The alert is forgotten before the error is cleared, so a refresh set off by setError()
        // finds neither an alert nor an error and opens nothing.
        if (m_alert == alert)
            m_alert = nullptr;
        alert->deleteLater();
        if (m_session && m_session->error())
            m_session->setError(std::nullopt);
    });
    alert->open();
}

// Brings the dialog in line with m_sheet. Asking for the kind already open changes nothing; going
// from AddColumn to AddIndex removes the first dialog and opens a second.
void SessionView::refreshSheet()
{
    if (m_sheetWidget && m_presentedSheet != m_sheet) {
        // Another kind, or none: the open sheet goes first.
        QWidget *sheet = m_sheetWidget;
        m_sheetWidget = nullptr;
        m_presentedSheet.reset();
        sheet->disconnect(this);
        sheet->close();
        sheet->deleteLater();
    }
    if (!m_sheet || m_sheetWidget || !m_session)
        return;
    const ManagementSheet kind = *m_sheet;
    // The sheet tells through its dismiss action or, closed any other way, by finishing.
    auto presented = std::make_shared<QPointer<ManagementView>>();
    // The callback must exist before the sheet it refers to, hence the shared pointer filled in
    // after construction. It may run twice, from the dismiss action and from finished; the second
    // run no longer matches m_sheetWidget and returns.
    auto closed = [this, presented] {
        ManagementView *sheet = presented->data();
        if (!sheet || m_sheetWidget != sheet)
            return;
        sheet->deleteLater();
        m_sheetWidget = nullptr;
        m_presentedSheet.reset();
        m_sheet.reset();
        emit sheetChanged();
    };
    // The selected column is read once, at opening; a later change of selection is not passed to
    // an open sheet from here.
    auto *sheet = new ManagementView(m_session, kind, sheetColumn(), closed, this);
    *presented = sheet;
    sheet->setObjectName(QStringLiteral("managementSheet"));
    m_sheetWidget = sheet;
    m_presentedSheet = kind;
    QObject::connect(sheet, &QDialog::finished, this, closed);
    sheet->open();
}

} // namespace Velmorant
