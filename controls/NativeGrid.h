#pragma once

#include "controls/LongTextField.h"
#include "core/QueryResult.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace Velmorant {

// The rows of one QueryResult as a table model: every value as text, SQL NULL as "NULL".
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    const QueryResult &result() const { return m_result; }
    bool isEditable() const { return m_editable; }
    bool isCellEditable(int column) const;

    // A new result with other columns: the view builds its columns afresh.
    void rebuild(const QueryResult &result);
    // A new result with the same columns: the rows are reloaded, the columns stay as they are.
    void reloadRows(const QueryResult &result);
    void setEditable(bool editable);
    // The text a cell shows until the caller hands a new result.
    void showTyped(int row, int column, const QString &text);

    // The text of a value of the result: the value itself, or "NULL" for SQL NULL.
    QString valueText(int row, int column) const;
    // The cell shows SQL NULL: its value is absent and nothing was typed into it since.
    bool showsNull(int row, int column) const;
    // What a cell shows: text typed into it since the result came, else its value's text.
    QString shownText(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static QString columnTitle(const Field &field);
    static QString columnToolTip(const Field &field);
    static int columnWidth(const Field &field);

private:
    const Cell *cell(int row, int column) const;

    QueryResult m_result;
    bool m_editable = false;
    QHash<quint64, QString> m_typed;
};

// The editor of one cell while it is edited: a field that stays quick whatever is typed or
// pasted into it, and never cuts it.
class GridCell : public LongTextField {
    Q_OBJECT
public:
    explicit GridCell(QWidget *parent = nullptr);

    qint64 rowIndex = 0;
    qint64 columnIndex = 0;
    // The text of the cell's value in the shown result ("NULL" for SQL NULL).
    QString original;
    // The result editing began in: the edit belongs to its row, whatever the grid shows later.
    QueryResult shown;
    // Set when editing begins; the model's later refreshes leave the typing alone.
    bool filled = false;
};

// The table view of the grid; asks its menu builder for the context menu of a cell.
class ResultsTable : public QTableView {
    Q_OBJECT
public:
    explicit ResultsTable(QWidget *parent = nullptr);

    // Given the row and the field index under the pointer (-1 for none); may answer no menu.
    std::function<QMenu *(qint64 row, qint64 column)> menuBuilder;
    // Copies the value of a cell, given its row and field index.
    std::function<void(qint64 row, qint64 column)> cellCopier;

    // Replaces the selection with this one row.
    void selectOnlyRow(int row);
    // Ends an open edit: the editor hands over its text, then closes.
    void finishEditing(QWidget *editor);

public slots:
    // Ctrl+C and the Edit menu's Copy: the current cell, as "Copy cell" does. It stays current,
    // and drawn so, when a re-read after a save unselects its row.
    void copy();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The menu of the cell at a point of the viewport; false when there is none.
    bool popUpMenu(QPoint at);
};

// The results grid: one QueryResult as a table, edited in place. It never talks to a server:
// edits, selections and sort requests go to the callbacks, and the caller answers with a new
// result. Each setter compares before it touches the view, so that an unchanged value leaves
// the columns, the selection and an open editor alone.
class NativeGrid : public QWidget {
    Q_OBJECT
public:
    // Given the result the edit began in: row and column are positions in it.
    using EditHandler = std::function<void(
        const QueryResult &shown, qint64 row, qint64 column, std::optional<QString>)>;
    using SelectHandler = std::function<void(qint64 row)>;
    using SortHandler = std::function<void(const QString &name)>;

    explicit NativeGrid(QWidget *parent = nullptr);
    ~NativeGrid() override;

    // A result with other rows or columns first ends an open edit, which goes to the row it
    // was begun on; rows that still hold its record in its place leave it open.
    void setResult(const QueryResult &result);
    void setEditable(bool editable);
    // A row of the result to select, or -1 to clear the table's selection. A result with other
    // columns drops the selection and this row: they were indexes into the old result.
    void setSelectedRow(qint64 row);
    void setOnEdit(EditHandler handler) { m_onEdit = std::move(handler); }
    void setOnSelect(SelectHandler handler) { m_onSelect = std::move(handler); }
    void setOnSort(SortHandler handler) { m_onSort = std::move(handler); }

    const QueryResult &result() const { return m_model->result(); }
    bool isEditable() const { return m_model->isEditable(); }
    // The table's selected row, -1 for none.
    qint64 tableSelectedRow() const;

    ResultsTable *table() const { return m_table; }
    ResultsModel *model() const { return m_model; }

    // The context menu of a cell (owned by the caller), or none outside the result.
    QMenu *menu(qint64 row, qint64 column);

private:
    friend class GridCellDelegate;
    void commitEdit(const GridCell &cell);
    // Commits and closes an open edit, if there is one.
    void endEdit();
    // Whether the record of the open edit sits in the same row of these rows, unchanged in the
    // edited cell: the edit then goes on over them.
    bool editedRecordStays(const QueryResult &result) const;
    void applySelection();
    void forgetRowsBeyond(qint64 rows);
    void rebuildColumns(const QueryResult &result);
    static void copyCell(const QueryResult &shown, qint64 row, qint64 column);
    static void copyRow(const QueryResult &shown, qint64 row);

    ResultsTable *m_table;
    ResultsModel *m_model;
    QStringList m_fieldNames;
    bool m_built = false;
    qint64 m_selectedRow = -1;
    QPointer<GridCell> m_editor;
    // Edits handed over but not yet delivered to the caller.
    int m_pendingEdits = 0;
    EditHandler m_onEdit;
    SelectHandler m_onSelect;
    SortHandler m_onSort;
};

// Paints the cells (no widget per cell) and makes a GridCell for the one being edited.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridCellDelegate(NativeGrid *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    NativeGrid *m_grid;
};

} // namespace Velmorant
