#pragma once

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
class QTimer;
class QToolButton;

namespace Velmorant {

class IconButton;
class ServerSession;
class SessionView;
class AppStore;

// Shared pieces of the session view's regions.
namespace SessionLook {

QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);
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

// A row drawn on the silver header gradient.
class GradientBar : public QWidget {
    Q_OBJECT
public:
    explicit GradientBar(QWidget *parent = nullptr);
    // The white hairline along the top edge of the session's top bar.
    void setTopHighlight(bool on) { m_highlight = on; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_highlight = false;
};

// One line of text shortened in the middle when room runs out; text() keeps the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode;
};

// The indeterminate progress indicator; it turns only while it is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    int m_step = 0;
    QTimer *m_timer;
};

// The round status light of the status bar.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(QWidget *parent = nullptr);
    void setColour(const QColor &colour);
    const QColor &colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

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
