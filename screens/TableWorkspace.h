#pragma once

#include "session/WorkspaceMode.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace Velmorant {

class IconButton;
class NativeGrid;
class ServerSession;
class SessionView;

// One of the four mode tabs of the table workspace: a rounded label, filled in the accent colour
// while its mode is the session's.
class TableTab : public QAbstractButton {
    Q_OBJECT
public:
    TableTab(WorkspaceMode mode, QWidget *parent);

    WorkspaceMode mode() const { return m_mode; }
    bool isSelectedTab() const { return m_selected; }
    void setSelectedTab(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WorkspaceMode m_mode;
    bool m_selected = false;
};

// The pane of the table modes: the open table's title, the mode tabs, the data or schema toolbar
// and the grid with its paging footer. It writes the session's paging state and the view's sheet
// and schema selection; it changes nothing on the server by itself.
class TableWorkspace : public QWidget {
    Q_OBJECT
public:
    TableWorkspace(SessionView *view, QWidget *parent);

    void refresh();

    NativeGrid *dataGrid() const { return m_dataGrid; }
    NativeGrid *schemaGrid() const { return m_schemaGrid; }

private:
    QWidget *buildTitleBar();
    QWidget *buildTabs();
    QWidget *buildDataToolbar();
    QWidget *buildSchemaToolbar();
    QWidget *buildFooter();

    void chooseTab(WorkspaceMode mode);
    void submitFilter();
    void sortBy(const QString &column);
    void previousPage();
    void nextPage();
    void dropColumn();
    void dropIndex();
    void renameTable();
    void truncateTable();
    void dropTable();
    // A page-size change while the data toolbar is shown goes back to the first page.
    void queuePageSizeCheck();
    void checkPageSize();
    void trackPageSize();

    SessionView *m_view;

    QLabel *m_titleSymbol = nullptr;
    QString m_titleSymbolName;
    QLabel *m_title = nullptr;
    QWidget *m_titleBar = nullptr;
    QWidget *m_tabRow = nullptr;
    std::array<TableTab *, 4> m_tabs {};

    QStackedWidget *m_toolbars = nullptr;
    QWidget *m_dataToolbar = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_pageSize = nullptr;
    IconButton *m_insertRow = nullptr;
    IconButton *m_deleteRow = nullptr;

    QWidget *m_schemaToolbar = nullptr;
    QWidget *m_structureActions = nullptr;
    QWidget *m_indexActions = nullptr;
    QWidget *m_relationActions = nullptr;
    QPushButton *m_editColumn = nullptr;
    QPushButton *m_dropColumn = nullptr;
    QPushButton *m_dropIndex = nullptr;

    QStackedWidget *m_grids = nullptr;
    QWidget *m_dataArea = nullptr;
    NativeGrid *m_dataGrid = nullptr;
    NativeGrid *m_schemaGrid = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_pageLabel = nullptr;

    // The page size last seen while the data toolbar was shown; none while it is not.
    std::optional<qint64> m_shownPageSize;
    bool m_pageSizeQueued = false;
};

} // namespace Velmorant
