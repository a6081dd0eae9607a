#pragma once

#include "screens/HistoryModel.h"

#include <QUuid>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace Velmorant {

class HistoryList;
class HistoryModel;
class NativeGrid;
class SessionView;

// The server and users modes: a header and a read-only grid of the session's last catalogue or
// server request. The users mode adds account creation and the grant statements for review.
class AdminWorkspace : public QWidget {
    Q_OBJECT
public:
    AdminWorkspace(SessionView *view, QWidget *parent);
    void refresh();

    NativeGrid *grid() const { return m_grid; }

private:
    // The session's selected row where the user picked it in the list now shown, else -1: the
    // other grids share that row, and their index names no row of this list.
    qint64 pickedRow() const;
    void showGrants();
    void editGrants();

    SessionView *m_view;
    QLabel *m_title;
    QWidget *m_userButtons;
    QPushButton *m_createUser;
    QPushButton *m_showGrants;
    QPushButton *m_editGrants;
    NativeGrid *m_grid;
    // The result the user last picked a row in.
    QUuid m_pickedIn;
};

// This connection's query history, newest first, each entry with a button that reopens it.
class HistoryScreen : public QWidget {
    Q_OBJECT
public:
    HistoryScreen(SessionView *view, QWidget *parent);
    void refresh();

    // The entries on screen, in their order.
    const std::vector<QueryLog> &entries() const { return m_model->entries(); }
    HistoryModel *model() const { return m_model; }
    HistoryList *list() const { return m_list; }

private:
    void open(int row);

    SessionView *m_view;
    HistoryModel *m_model;
    HistoryList *m_list;
};

} // namespace Velmorant
