#pragma once

#include "core/ColumnInfo.h"
#include "sheets/ColumnDraft.h"
#include "sheets/ManagementSheet.h"
#include "sheets/ManagementState.h"
#include "sheets/SchemaStatements.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Velmorant {

class ManagementForm;
class ServerSession;
class SQLView;

// The one modal sheet of the administration tasks: the kind's form, the statement it builds,
// confirmation, and the work handed to the session. The presenter opens it while its sheet
// value holds the kind and clears that value in `dismiss`.
class ManagementView : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 760;

    // dismiss runs after the sheet has closed itself (Cancel, Escape, a successful change).
    ManagementView(ServerSession *session, ManagementSheet kind,
        std::optional<ColumnInfo> column = std::nullopt, std::function<void()> dismiss = {},
        QWidget *parent = nullptr);
    ~ManagementView() override;

    ServerSession *session() const { return m_session; }
    ManagementSheet kind() const { return m_kind; }
    const std::optional<ColumnInfo> &column() const { return m_column; }
    QString title() const { return ManagementSheets::title(m_kind); }
    static QStringList types() { return SchemaStatements::types(); }

    // The forms edit the state in place and then call stateEdited().
    ManagementState &state() { return m_state; }
    const ManagementState &state() const { return m_state; }
    void stateEdited();
    void setError(const QString &error);

    // The kind's statement for the current state and session; throws AppError.
    QString generatedSQL() const;
    QString columnSQL(const ColumnDraft &draft) const;
    // The statement, or the hint when it cannot be built.
    QString previewText() const;
    QString targetPath() const;

    // The primary button's action; never throws.
    void apply();
    // Closes the sheet, then tells the presenter.
    void dismiss();
    // Escape and the window's close button cancel.
    void reject() override;

signals:
    // After every redraw from the session or the state.
    void refreshed();

private:
    void build();
    void refresh();
    void fitFormArea();
    SchemaStatements::Target target() const;
    void applyStatement();
    bool dependsOnSqlMode() const;
    // Confirms and runs the statement; `readMode` is the mode it was just written for, which the
    // session must still have when it runs.
    void confirmStatement(const std::optional<QStringList> &readMode);
    void applyAccount();
    void showingFailures(const std::function<void()> &step);

    ServerSession *m_session;
    ManagementSheet m_kind;
    std::optional<ColumnInfo> m_column;
    std::function<void()> m_onDismiss;
    ManagementState m_state;
    // The sensitive words of the session's SQL mode, as last read.
    QStringList m_sqlMode;
    bool m_dismissed = false;

    QLabel *m_path = nullptr;
    QScrollArea *m_formArea = nullptr;
    ManagementForm *m_form = nullptr;
    QLabel *m_error = nullptr;
    QToolButton *m_previewToggle = nullptr;
    SQLView *m_preview = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
};

} // namespace Velmorant
