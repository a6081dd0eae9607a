#pragma once

#include "controls/GradientBar.h"
#include "session/WorkspaceMode.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace Velmorant {

class ElidedLabel;
class IconButton;
class ServerSession;
class SessionView;
class Spinner;
class StatusDot;
class AppStore;

// Shared pieces of the session view's regions.
namespace SessionLook {

QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal);
QColor white(double opacity);
// A label drawing one symbol at the given size and colour.
QLabel *symbolLabel(const QString &symbol, int size, const QColor &colour, QWidget *parent);
void setTextColour(QWidget *widget, const QColor &colour);
// A 1-point hairline in the line colour.
QWidget *divider(QWidget *parent);
// Paints a plain colour behind the widget.
void fill(QWidget *widget, const QColor &colour);
// Compare before setting, so that a refresh touches only what changed.
void setShown(QWidget *widget, bool shown);
void setEnabledIfChanged(QWidget *widget, bool enabled);

} // namespace SessionLook

// The connection's name, where the user is in it, the transport and the connection menu.
class SessionTopBar : public GradientBar {
    Q_OBJECT
public:
    SessionTopBar(SessionView *view, QWidget *parent);
    void refresh();

private:
    SessionView *m_view;
    ElidedLabel *m_name;
    QLabel *m_databaseSlash;
    ElidedLabel *m_database;
    QLabel *m_tableSlash;
    ElidedLabel *m_table;
    QLabel *m_noDatabase;
    QWidget *m_badge;
    QLabel *m_badgeSymbol;
    QLabel *m_badgeText;
    QString m_badgeSymbolName;
    QLabel *m_version;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    QAction *m_connectAction;
    QAction *m_editAction;
};

// What a disconnected session shows instead of its workspace.
class SessionDisconnectedPanel : public QWidget {
    Q_OBJECT
public:
    SessionDisconnectedPanel(SessionView *view, QWidget *parent);
    void refresh();

private:
    SessionView *m_view;
    ElidedLabel *m_name;
    ElidedLabel *m_address;
    QWidget *m_connecting;
    QPushButton *m_connectButton;
    QLabel *m_tls;
};

// The mode buttons, the "Manage" and "Import / Export" menus and the navigator refresh.
class SessionToolbar : public QWidget {
    Q_OBJECT
public:
    SessionToolbar(SessionView *view, QWidget *parent);
    void refresh();

private:
    QToolButton *navButton(const QString &title, const QString &symbol, WorkspaceMode mode);
    QToolButton *menuButton(const QString &title, const QString &symbol, QMenu *menu);
    void refreshNavButton(QToolButton *button, WorkspaceMode mode);
    void refreshMenus();

    SessionView *m_view;
    QToolButton *m_queryButton;
    QToolButton *m_builderButton;
    QMenu *m_manage;
    QMenu *m_importExport;
    QAction *m_newTable;
    QAction *m_exportCSV;
    QAction *m_backup;
    QAction *m_importCSV;
};

// The last operation's outcome, the busy light, "Cancel query" and who is signed in.
class SessionStatusBar : public QWidget {
    Q_OBJECT
public:
    SessionStatusBar(SessionView *view, QWidget *parent);
    void refresh();

private:
    SessionView *m_view;
    Spinner *m_spinner;
    StatusDot *m_dot;
    ElidedLabel *m_status;
    QPushButton *m_cancel;
    QLabel *m_lock;
    QLabel *m_identity;
};

} // namespace Velmorant
