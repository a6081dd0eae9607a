#pragma once

#include "core/ColumnInfo.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"
#include "sheets/ManagementSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace Velmorant {

class SessionTopBar;
class SessionStatusBar;
class SessionToolbar;
class SessionDisconnectedPanel;
class TableWorkspace;
class AdminWorkspace;
class HistoryScreen;

// The detail pane of one saved connection: top bar, the connect panel or the workspace toolbar
// with the pane of the session's mode, and the status bar. It shows the session's errors in the
// "Database error" alert and presents the management sheet for its `sheet` kind.
//
// The store owns the session; once the store no longer lists it, the view lets go of it and
// shows nothing until the root replaces the view.
class SessionView : public QWidget {
    Q_OBJECT
public:
    SessionView(AppStore *store, ServerSession *session, QWidget *parent = nullptr);
    ~SessionView() override;

    // None once the store has dropped the session.
    ServerSession *session() const { return m_session; }
    AppStore *store() const { return m_store; }

    // The kind of management sheet on screen, none for no sheet.
    const std::optional<ManagementSheet> &sheet() const { return m_sheet; }
    void setSheet(std::optional<ManagementSheet> kind);

    // The selected row of the table workspace's schema grid, -1 for none.
    qint64 structureSelection() const { return m_structureSelection; }
    void setStructureSelection(qint64 row);

    // The column handed to the sheet: the session's column at structureSelection, if any.
    std::optional<ColumnInfo> sheetColumn() const;

    // The open management sheet (for tests and the main window), none while no sheet is shown.
    QWidget *sheetWidget() const { return m_sheetWidget; }
    // The open "Database error" alert, none while no error is shown.
    QMessageBox *errorAlert() const { return m_alert; }

signals:
    void sheetChanged();
    void structureSelectionChanged();
    // The store dropped the session; the view is empty from now on.
    void released();

private:
    void refresh();
    void refreshAlert();
    void refreshSheet();
    void release();
    bool sessionListed() const;

    QPointer<AppStore> m_store;
    QPointer<ServerSession> m_session;
    std::optional<ManagementSheet> m_sheet;
    qint64 m_structureSelection = -1;

    SessionTopBar *m_topBar = nullptr;
    QStackedWidget *m_body = nullptr;
    SessionDisconnectedPanel *m_disconnected = nullptr;
    SessionToolbar *m_toolbar = nullptr;
    QStackedWidget *m_content = nullptr;
    TableWorkspace *m_tableWorkspace = nullptr;
    QWidget *m_queryWorkspace = nullptr;
    QWidget *m_builderView = nullptr;
    AdminWorkspace *m_adminWorkspace = nullptr;
    HistoryScreen *m_history = nullptr;
    SessionStatusBar *m_statusBar = nullptr;

    QPointer<QMessageBox> m_alert;
    QPointer<QWidget> m_sheetWidget;
    std::optional<ManagementSheet> m_presentedSheet;
    bool m_released = false;
};

} // namespace Velmorant
