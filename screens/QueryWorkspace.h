#pragma once

#include "core/ColumnInfo.h"
#include "core/QueryResult.h"
#include "core/QueryTab.h"
#include "core/TableInfo.h"
#include "session/ServerSession.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace Velmorant {

class NativeGrid;
class SQLEditor;
class ServerSession;
class TabScrollArea;

// The texts and rules of the SQL editor screen, apart from its widgets.
namespace QueryWorkspaceRules {

// The select button's text: the title, and " •" while the tab has unsaved changes.
QString tabLabel(const QueryTab &tab);
// The column names of the open table, then the tables of the current database.
QStringList completionWords(
    const std::vector<ColumnInfo> &columns, const std::vector<TableInfo> *tables);
bool gridEditable(bool busy, bool readOnly);
// "N rows · M columns".
QString countsText(const QueryResult &result);
// "Completed in 0.012s".
QString completedText(double elapsed);
// "Statement 1", "Statement 2" ...
QStringList resultSetLabels(qsizetype count);

struct TransactionItem {
    QString item;
    QString sql;
    QString title;
};
const std::vector<TransactionItem> &transactionItems();

} // namespace QueryWorkspaceRules

// The SQL editor mode of one session: its query tabs, the toolbar, the editor over the active
// tab's text and the results of that tab's last run. Everything shown lives in the session;
// the screen only redraws from it and calls its operations.
//
// Ctrl+Return is bound once per window, by the menu bar's "Run Query" action (which runs the
// active tab like the Run button, through run()); the editor takes the key itself while it has
// the focus, so that the selection runs. The Run button therefore carries no shortcut of its
// own: two shortcuts with one key in one window would be ambiguous and neither would fire.
class QueryWorkspace : public QWidget {
    Q_OBJECT
public:
    explicit QueryWorkspace(ServerSession *session, QWidget *parent = nullptr);
    ~QueryWorkspace() override;

    // None once the session is gone.
    ServerSession *session() const { return m_session; }

    QWidget *tabs() const { return m_tabStrip; }
    QWidget *resultHeader() const { return m_resultHeader; }
    SQLEditor *editor() const { return m_editor; }
    NativeGrid *grid() const { return m_grid; }

public slots:
    // The Run button's action: the active tab's whole text.
    void run();
    void explain();

private:
    void refresh();
    void refreshTabs();
    void refreshToolbar();
    void refreshEditor();
    void refreshResults();
    void selectTab(const QUuid &id);
    void writeText(const QString &text);
    void switchResultSet(int index);
    void openTransactionTab(const QueryWorkspaceRules::TransactionItem &item);
    const QueryTab *activeTab() const;

    QPointer<ServerSession> m_session;

    QWidget *m_tabStrip = nullptr;
    TabScrollArea *m_tabScroll = nullptr;
    QWidget *m_newTabButton = nullptr;
    QWidget *m_tabRow = nullptr;
    QHBoxLayout *m_tabLayout = nullptr;
    QString m_tabSignature;

    QWidget *m_toolbar = nullptr;
    QPushButton *m_runButton = nullptr;

    SQLEditor *m_editor = nullptr;
    // What the completions were last worked out from: with thousands of tables, an unchanged
    // catalogue is not listed anew at every change of the session.
    std::optional<TableMap> m_completedFrom;
    QString m_completedDatabase;
    std::vector<ColumnInfo> m_completedColumns;

    QWidget *m_resultHeader = nullptr;
    QComboBox *m_resultPicker = nullptr;
    QLabel *m_counts = nullptr;
    QLabel *m_truncated = nullptr;
    // The results as they were when the picker was last drawn.
    std::vector<QueryResult> m_pickerResults;

    QStackedWidget *m_resultArea = nullptr;
    QWidget *m_emptyPane = nullptr;
    QWidget *m_messagePane = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_elapsed = nullptr;
    NativeGrid *m_grid = nullptr;
};

} // namespace Velmorant
