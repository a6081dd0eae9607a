#pragma once

#include "core/ColumnInfo.h"

#include <QMap>
#include <QStringList>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace Velmorant {

class LongTextField;
class ManagementView;
class RevealablePasswordField;

// One kind's form in the management sheet. It edits the sheet's state and shows it again in
// refresh(), which compares before it sets so that typing survives.
class ManagementForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh() = 0;
};

// The form of the sheet's kind.
ManagementForm *createManagementForm(ManagementView &view, QWidget *parent);

// Database name and character set.
class DatabaseForm : public ManagementForm {
    Q_OBJECT
public:
    DatabaseForm(ManagementView &view, QWidget *parent);
    void refresh() override;

private:
    ManagementView &m_view;
    QLineEdit *m_name;
    QComboBox *m_charset;
};

// Index name, uniqueness and one checkbox per column of the selected table.
class IndexForm : public ManagementForm {
    Q_OBJECT
public:
    IndexForm(ManagementView &view, QWidget *parent);
    void refresh() override;

private:
    void rebuildColumns();

    ManagementView &m_view;
    QLineEdit *m_name;
    QCheckBox *m_unique;
    QVBoxLayout *m_columnsLayout;
    std::vector<ColumnInfo> m_shownColumns;
    QMap<QString, QCheckBox *> m_boxes;
};

// One value mode and value per non-generated column of the selected table.
class RowForm : public ManagementForm {
    Q_OBJECT
public:
    RowForm(ManagementView &view, QWidget *parent);
    void refresh() override;

private:
    struct Line {
        QComboBox *mode;
        LongTextField *value;
    };
    void rebuildRows();

    ManagementView &m_view;
    QVBoxLayout *m_rowsLayout;
    QWidget *m_rows = nullptr;
    std::vector<ColumnInfo> m_shownColumns;
    QMap<QString, Line> m_lines;
};

// User name, client host and password of a new account.
class AccountForm : public ManagementForm {
    Q_OBJECT
public:
    AccountForm(ManagementView &view, QWidget *parent);
    void refresh() override;

private:
    ManagementView &m_view;
    QLineEdit *m_user;
    QLineEdit *m_host;
    RevealablePasswordField *m_password;
};

} // namespace Velmorant
