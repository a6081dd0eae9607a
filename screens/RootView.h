#pragma once

#include <QPointer>
#include <QWidget>

class QMessageBox;
class QSplitter;
class QStackedLayout;

namespace Velmorant {

class AppStore;
class ConnectionSheet;
class ConnectionsSidebar;
class ServerSession;

// The main window's content: the connections sidebar, and beside it the active session's view
// or the welcome screen. It also presents the connection sheet while the store asks for it and
// the store's error alert.
class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimum = 235;
    static constexpr int sidebarIdeal = 265;
    static constexpr int sidebarMaximum = 350;
    static constexpr int detailMinimum = 780;

    explicit RootView(AppStore *store, QWidget *parent = nullptr);

    ConnectionsSidebar *sidebar() const { return m_sidebar; }
    // The widget in the detail pane: a SessionView or the WelcomeView.
    QWidget *detail() const;
    // The open sheet and alert, null while none is shown.
    ConnectionSheet *connectionSheet() const;
    QMessageBox *errorAlert() const;

private:
    void refresh();
    void refreshDetail();
    void presentSheet();
    void presentAlert();

    AppStore *m_store;
    QSplitter *m_splitter = nullptr;
    ConnectionsSidebar *m_sidebar = nullptr;
    QWidget *m_detailPane = nullptr;
    QStackedLayout *m_detailLayout = nullptr;
    QPointer<QWidget> m_detail;
    // The session the detail pane shows; null for the welcome screen.
    QPointer<ServerSession> m_detailSession;
    bool m_detailIsWelcome = false;
    QPointer<ConnectionSheet> m_sheet;
    QPointer<QMessageBox> m_alert;
    bool m_sheetQueued = false;
    bool m_alertQueued = false;
};

} // namespace Velmorant
