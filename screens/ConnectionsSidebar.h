#pragma once

#include "core/ConnectionProfile.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace Velmorant {

class AppStore;
class DatabaseNavigator;
class ServerSession;

// The sidebar's rules, apart from its widgets.
namespace SidebarRules {

// Name or host contains the search text, case-insensitively; the text is used as typed.
bool profileVisible(const ConnectionProfile &profile, const QString &search);
std::vector<ConnectionProfile> visibleProfiles(
    const std::vector<ConnectionProfile> &profiles, const QString &search);

// Which items of a row's context menu are enabled, given the row's session (null: none yet).
struct RowMenu {
    bool connect = false;
    bool disconnect = false;
    bool edit = false;
    friend bool operator==(const RowMenu &, const RowMenu &) = default;
};
RowMenu rowMenu(const ServerSession *session);

// The profile that "Duplicate connection" hands to the sheet: a new id and " copy" after the name.
ConnectionProfile duplicate(const ConnectionProfile &profile);

} // namespace SidebarRules

// One saved profile in the sidebar: the clickable row, its context menu and, while the profile
// is selected and connected, the database navigator below it.
class ConnectionRow : public QWidget {
    Q_OBJECT
public:
    ConnectionRow(AppStore *store, const ConnectionProfile &profile, QWidget *parent = nullptr);

    const ConnectionProfile &profile() const { return m_profile; }
    DatabaseNavigator *navigator() const;

    void setProfile(const ConnectionProfile &profile);
    void refresh();

    // The row's click: selects the profile and makes its session; connects nothing.
    void click();
    // The context menu as it stands now; the caller owns it.
    QMenu *makeMenu(QWidget *parent);

    // The row's face: a button that takes the keyboard focus.
    QWidget *button() const;

    // Scrolls the sidebar so that the line `top` of a widget of this row's navigator comes to
    // the top: where a database row is drawn.
    std::function<void(QWidget *target, int top)> onScrollTo;
    // Scrolls the sidebar so that an area of a widget of this row comes into view.
    std::function<void(QWidget *target, const QRect &area)> onReveal;
    // The keyboard moves on from this row: ±1 to the next row up or down, ±2 to the first or
    // last.
    std::function<void(int step)> onStep;
    std::function<void()> onFocused;

protected:
    void contextMenuEvent(class QContextMenuEvent *event) override;
    void paintEvent(class QPaintEvent *event) override;

private:
    ServerSession *session() const;
    void showMenu();

    AppStore *m_store;
    ConnectionProfile m_profile;

    QWidget *m_button = nullptr;
    QWidget *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_lock = nullptr;
    QLabel *m_endpoint = nullptr;
    QLabel *m_chevron = nullptr;
    QWidget *m_spinner = nullptr;
    QPointer<DatabaseNavigator> m_navigator;
    QPointer<ServerSession> m_navigatorSession;
    QString m_shownState;
};

// The left column of the main window: the saved connections, a search field and the navigator
// of the selected, connected profile.
class ConnectionsSidebar : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionsSidebar(AppStore *store, QWidget *parent = nullptr);

    const QString &search() const { return m_search; }
    // The rows shown, in order.
    std::vector<ConnectionRow *> rows() const;
    ConnectionRow *row(const QUuid &profile) const;

    // The "New connection" button's action.
    void newConnection();

private:
    void refresh();
    void setSearch(const QString &text);
    void scrollTo(QWidget *target, int line);
    void reveal(QWidget *target, const QRect &area);
    void step(ConnectionRow *from, int step);
    // One row takes Tab, the others only clicks: Tab reaches the list once and the arrow keys
    // move in it. That row is the focused one, else the selected one, else the first shown.
    void chooseTabStop();

    AppStore *m_store;
    QString m_search;

    QLineEdit *m_searchField = nullptr;
    QWidget *m_add = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QMap<QUuid, ConnectionRow *> m_rows;
};

} // namespace Velmorant
