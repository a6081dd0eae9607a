#include "controls/NativeGrid.h"

#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "controls/Symbols.h"
#include "core/CSV.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmorant {

namespace {

const QString nullText = QStringLiteral("NULL");
const QString keySign = QStringLiteral("\u26BF ");

// Longer texts are shown cut, and the tooltip too: a tooltip of a megabyte would stall the
// window. Editing and copying always use the whole value.
constexpr qsizetype shownLimit = 2000;

// Made once: the model hands the font out for every painted cell.
const QFont &cellFont()
{
    static const QFont font = monospacedFont(14);
    return font;
}

const QFont &headerFont()
{
    static const QFont font = [] {
        QFont made = QApplication::font();
        made.setPixelSize(13);
        made.setWeight(QFont::Medium);
        return made;
    }();
    return font;
}

quint64 cellKey(int row, int column)
{
    return (quint64(quint32(row)) << 32) | quint32(column);
}

// One line per cell: line breaks show as a return sign, very long texts are cut first.
QString oneLine(const QString &text)
{
    QString line = text.left(shownLimit);
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\u21B5"));
    for (char16_t lineBreak : {u'\n', u'\r', u'\u2028', u'\u2029'})
        line.replace(QChar(lineBreak), QChar(0x21B5));
    return line;
}

int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Column headers; where the font has no key sign, the key column shows the bundled key symbol
// in front of its name instead of an empty box.
class ResultsHeader : public QHeaderView {
public:
    explicit ResultsHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (!option->text.startsWith(keySign) || fontMetrics().inFontUcs4(0x26BF))
            return;
        option->text = option->text.mid(keySign.size());
        option->icon = Symbols::icon(QStringLiteral("key.horizontal"), Palette::muted());
        option->iconAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
};

} // namespace

// --- ResultsModel

bool ResultsModel::isCellEditable(int column) const
{
    return m_editable && column >= 0 && size_t(column) < m_result.fields.size()
        && m_result.fields[size_t(column)].editable();
}

void ResultsModel::rebuild(const QueryResult &result)
{
    beginResetModel();
    m_result = result;
    m_typed.clear();
    endResetModel();
}

void ResultsModel::reloadRows(const QueryResult &result)
{
    const int oldRows = rowCount(), newRows = int(result.rows.size());
    if (newRows < oldRows) {
        beginRemoveRows({}, newRows, oldRows - 1);
        m_result.rows.resize(size_t(newRows));
        endRemoveRows();
    }
    m_result = result;
    if (newRows > oldRows) {
        // The rows are in place already; the view only needs to hear of them.
        beginInsertRows({}, oldRows, newRows - 1);
        endInsertRows();
    }
    m_typed.clear();
    if (newRows > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(newRows - 1, columnCount() - 1));
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void ResultsModel::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    m_typed.clear();
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ResultsModel::showTyped(int row, int column, const QString &text)
{
    const quint64 key = cellKey(row, column);
    if (text == valueText(row, column)) {
        // Typed back to the value: the cell looks as the result says (a NULL grey again).
        if (!m_typed.remove(key))
            return;
    } else {
        const auto typed = m_typed.constFind(key);
        if (typed != m_typed.constEnd() && *typed == text)
            return;
        m_typed.insert(key, text);
    }
    emit dataChanged(index(row, column), index(row, column));
}

const Cell *ResultsModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_result.rows.size() || column < 0
        || size_t(column) >= m_result.fields.size())
        return nullptr;
    const Row &values = m_result.rows[row];
    // A short row breaks the result's invariant; its missing values show as NULL.
    return column < values.size() ? &values[column] : nullptr;
}

QString ResultsModel::valueText(int row, int column) const
{
    const Cell *value = cell(row, column);
    return value && value->has_value() ? **value : nullText;
}

bool ResultsModel::showsNull(int row, int column) const
{
    const Cell *value = cell(row, column);
    return (!value || !value->has_value())
        && (m_typed.isEmpty() || !m_typed.contains(cellKey(row, column)));
}

QString ResultsModel::shownText(int row, int column) const
{
    if (!m_typed.isEmpty()) {
        const auto typed = m_typed.constFind(cellKey(row, column));
        if (typed != m_typed.constEnd())
            return *typed;
    }
    return valueText(row, column);
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_result.rows.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_result.fields.size());
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Cell *value = cell(index.row(), index.column());
    const bool isNull = !value || !value->has_value();
    switch (role) {
    case Qt::DisplayRole:
        return oneLine(shownText(index.row(), index.column()));
    case Qt::EditRole:
        return shownText(index.row(), index.column());
    case Qt::ForegroundRole:
        return showsNull(index.row(), index.column()) ? SystemColor::tertiaryLabel()
                                                      : SystemColor::label();
    case Qt::ToolTipRole:
        if (isNull)
            return QStringLiteral("SQL NULL");
        return (*value)->size() > shownLimit ? (*value)->left(shownLimit) + u'…' : **value;
    case Qt::FontRole:
        return cellFont();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::AccessibleTextRole:
        return m_result.fields[size_t(index.column())].name + QStringLiteral(", row ")
            + QString::number(index.row() + 1);
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const Field &field = m_result.fields[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return columnTitle(field);
    case Qt::ToolTipRole:
        return columnToolTip(field);
    case Qt::FontRole:
        return headerFont();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isCellEditable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QString ResultsModel::columnTitle(const Field &field)
{
    return field.primary ? keySign + field.name : field.name;
}

QString ResultsModel::columnToolTip(const Field &field)
{
    if (!field.editable())
        return QStringLiteral("Calculated or metadata column");
    return field.database + u'.' + field.table + u'.' + field.originalName;
}

int ResultsModel::columnWidth(const Field &field)
{
    const int characters = graphemeCount(field.name);
    return std::max(std::min(8 * characters + 45, 300), 140);
}

// --- GridCell

GridCell::GridCell(QWidget *parent)
    : LongTextField(parent)
{
    setFont(cellFont());
}

// --- ResultsTable

ResultsTable::ResultsTable(QWidget *parent)
    : QTableView(parent)
{
    // The arrows move between cells; Tab goes on to the next control, as elsewhere in the window.
    setTabKeyNavigation(false);
}

void ResultsTable::selectOnlyRow(int row)
{
    // The current cell moves along, so that the arrow keys go on from this row; the view does
    // not scroll to it.
    int column = currentIndex().column();
    if (column < 0)
        column = horizontalHeader()->logicalIndex(0);
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(model()->index(row, std::max(column, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setAutoScroll(scrolls);
}

void ResultsTable::finishEditing(QWidget *editor)
{
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void ResultsTable::copy()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !cellCopier)
        return;
    cellCopier(current.row(), current.column());
}

void ResultsTable::keyPressEvent(QKeyEvent *event)
{
    // The view's own copy takes the shown text, which is cut and has its line breaks replaced.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    // The desktops' other key for a context menu; the platform turns only the Menu key into one.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        if (currentIndex().isValid())
            popUpMenu(visualRect(currentIndex()).center());
        return;
    }
    QTableView::keyPressEvent(event);
}

void ResultsTable::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard: the menu of the current cell.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    if (keyboard && !currentIndex().isValid())
        return;
    if (popUpMenu(keyboard ? visualRect(currentIndex()).center() : event->pos()))
        event->accept();
}

bool ResultsTable::popUpMenu(QPoint at)
{
    const int row = rowAt(at.y());
    if (row >= 0)
        selectOnlyRow(row);
    // The logical index is the field's index, wherever the user dragged its column.
    const int column = columnAt(at.x());
    QMenu *menu = menuBuilder ? menuBuilder(row, column) : nullptr;
    if (!menu)
        return false;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(at));
    return true;
}

// --- GridCellDelegate

GridCellDelegate::GridCellDelegate(NativeGrid *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

QWidget *GridCellDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new GridCell(parent);
    m_grid->m_editor = editor;
    return editor;
}

void GridCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *cell = qobject_cast<GridCell *>(editor);
    // Filled once, when editing begins: later refreshes of the model leave the typing alone.
    if (!cell || cell->filled)
        return;
    const ResultsModel *model = m_grid->model();
    cell->filled = true;
    cell->rowIndex = index.row();
    cell->columnIndex = index.column();
    cell->shown = model->result();
    // Compared with the result's value, not with text typed earlier that the caller has not
    // answered yet.
    cell->original = model->valueText(index.row(), index.column());
    cell->setText(model->shownText(index.row(), index.column()));
    cell->selectAll();
}

void GridCellDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *, const QModelIndex &) const
{
    if (const auto *cell = qobject_cast<GridCell *>(editor))
        m_grid->commitEdit(*cell);
}

void GridCellDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    if (m_grid->m_editor == editor)
        m_grid->m_editor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void GridCellDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem shifted = option;
    shifted.rect.adjust(4, 0, -2, 0);
    if (m_grid->model()->showsNull(index.row(), index.column())) {
        // A highlighted row draws all its text in one colour; SQL NULL stays the fainter one, so
        // that it never looks like the text "NULL".
        QColor faint = shifted.palette.color(QPalette::HighlightedText);
        faint.setAlphaF(0.55f);
        shifted.palette.setColor(QPalette::HighlightedText, faint);
    }
    QStyledItemDelegate::paint(painter, shifted, index);
    // Vertical grid lines only, in the separator colour at an opacity of 0.35.
    QColor line = SystemColor::separator();
    line.setAlphaF(0.35f);
    painter->save();
    painter->setPen(line);
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

// --- NativeGrid

NativeGrid::NativeGrid(QWidget *parent)
    : QWidget(parent)
    , m_table(new ResultsTable(this))
    , m_model(new ResultsModel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    m_table->setObjectName(QStringLiteral("resultsTable"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new GridCellDelegate(this));
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(false);
    m_table->setSortingEnabled(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setCornerButtonEnabled(false);

    QPalette colours = m_table->palette();
    colours.setColor(QPalette::Base, SystemColor::textBackground());
    colours.setColor(QPalette::AlternateBase, SystemColor::alternateRow());
    colours.setColor(QPalette::Text, SystemColor::label());
    colours.setColor(QPalette::Highlight, Palette::accent());
    colours.setColor(QPalette::HighlightedText, Qt::white);
    m_table->setPalette(colours);

    QHeaderView *rows = m_table->verticalHeader();
    rows->setVisible(false);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(33);
    rows->setDefaultSectionSize(33);

    m_table->setHorizontalHeader(new ResultsHeader(m_table));
    QHeaderView *columns = m_table->horizontalHeader();
    columns->setSectionsMovable(true);
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    columns->setSortIndicatorShown(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    columns->setMinimumSectionSize(85);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setFont(headerFont());

    connect(columns, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section < 0 || size_t(section) >= result().fields.size() || !m_onSort)
            return;
        const QString name = result().fields[size_t(section)].name;
        // The sort replaces the rows: an edit goes first, to the row it was begun on, and the
        // request follows it. The press has usually ended the edit already, by taking the focus.
        endEdit();
        if (m_pendingEdits == 0) {
            m_onSort(name);
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, name] {
                if (m_onSort)
                    m_onSort(name);
            },
            Qt::QueuedConnection);
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // What the table shows now is the row wanted: a refresh that re-applies the stored row
        // before the caller's answer arrives must not pull a click back to the old row.
        m_selectedRow = tableSelectedRow();
        if (m_onSelect)
            m_onSelect(m_selectedRow);
    });

    QPointer<NativeGrid> self(this);
    m_table->menuBuilder = [self](qint64 row, qint64 column) -> QMenu * {
        return self ? self->menu(row, column) : nullptr;
    };
    m_table->cellCopier = [self](qint64 row, qint64 column) {
        if (self)
            copyCell(self->result(), row, column);
    };
}

NativeGrid::~NativeGrid()
{
    // Ended while the grid is whole: an editor left open would report to it while it is taken
    // apart. Its edit goes nowhere, as the grid's callbacks go with it.
    endEdit();
}

qint64 NativeGrid::tableSelectedRow() const
{
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void NativeGrid::setResult(const QueryResult &result)
{
    const QueryResult &old = m_model->result();
    // Every redraw of a caller hands its result again: rows it shares are the rows shown, with
    // nothing to compare cell by cell.
    const bool sameRows
        = old.id == result.id && (old.rows.isSharedWith(result.rows) || old.rows == result.rows);
    const bool sameFields = old.fields == result.fields;
    const QStringList names = result.columnNames();
    const bool sameColumns
        = m_built && m_model->columnCount() == int(result.fields.size()) && m_fieldNames == names;
    if (!sameFields || !sameColumns || (!sameRows && !editedRecordStays(result)))
        endEdit();
    bool dropped = false;
    if (sameColumns) {
        // Same columns: the user's widths and order stay. Fields of the same names may still
        // differ (key, origin), so their titles and tooltips are refreshed too.
        if (!sameRows || !sameFields) {
            forgetRowsBeyond(qint64(result.rows.size()));
            m_model->reloadRows(result);
        }
    } else {
        // Another result: its rows are not the ones selected so far, neither in the table nor
        // in the row the caller last asked for.
        dropped = tableSelectedRow() >= 0;
        rebuildColumns(result);
        m_fieldNames = names;
        m_selectedRow = -1;
    }
    m_built = true;
    if (dropped && m_onSelect)
        m_onSelect(-1);
    applySelection();
}

void NativeGrid::rebuildColumns(const QueryResult &result)
{
    {
        // The reset drops the selection silently; the caller reports it.
        const QSignalBlocker quiet(m_table->selectionModel());
        m_model->rebuild(result);
    }
    QHeaderView *columns = m_table->horizontalHeader();
    for (int section = 0; section < columns->count(); ++section) {
        const int visual = columns->visualIndex(section);
        if (visual != section)
            columns->moveSection(visual, section);
    }
    for (size_t k = 0; k < result.fields.size(); ++k)
        columns->resizeSection(int(k), ResultsModel::columnWidth(result.fields[k]));
}

void NativeGrid::forgetRowsBeyond(qint64 rows)
{
    // Left to itself, a single-selection view moves the selection to a neighbour of a removed
    // current row, reporting a row that nobody chose.
    QItemSelectionModel *selection = m_table->selectionModel();
    if (tableSelectedRow() >= rows)
        selection->clearSelection();
    if (selection->currentIndex().row() >= rows)
        selection->clearCurrentIndex();
}

void NativeGrid::setEditable(bool editable)
{
    m_model->setEditable(editable);
}

void NativeGrid::setSelectedRow(qint64 row)
{
    m_selectedRow = row;
    // The caller's "no row" clears what the table shows; otherwise its delete or edit
    // controls would be off while a row still looks chosen.
    if (row < 0 && m_table->selectionModel()->hasSelection())
        m_table->selectionModel()->clearSelection();
    applySelection();
}

void NativeGrid::applySelection()
{
    const qint64 rows = qint64(result().rows.size());
    QItemSelectionModel *selection = m_table->selectionModel();
    if (rows == 0) {
        if (selection->hasSelection())
            selection->clearSelection();
        return;
    }
    if (m_selectedRow >= 0 && m_selectedRow < rows && m_selectedRow != tableSelectedRow())
        m_table->selectOnlyRow(int(m_selectedRow));
}

void NativeGrid::commitEdit(const GridCell &cell)
{
    const QString text = cell.text();
    const qint64 row = cell.rowIndex, column = cell.columnIndex;
    m_model->showTyped(int(row), int(column), text);
    // Exactly as stored: a canonically equivalent text is another value to the server.
    if (text == cell.original)
        return;
    // Delivered after the editor has closed, so that a caller answering with a new result at
    // once does not pull the model away under the closing editor.
    ++m_pendingEdits;
    QMetaObject::invokeMethod(
        this,
        [this, shown = cell.shown, row, column, text] {
            --m_pendingEdits;
            if (m_onEdit)
                m_onEdit(shown, row, column, text);
        },
        Qt::QueuedConnection);
}

bool NativeGrid::editedRecordStays(const QueryResult &result) const
{
    const GridCell *editing = m_editor;
    if (!editing)
        return false;
    const qint64 row = editing->rowIndex, column = editing->columnIndex;
    const QueryResult &shown = editing->shown;
    if (row >= shown.rows.size() || row >= result.rows.size()
        || column >= qint64(shown.fields.size()))
        return false;
    const Row &before = shown.rows[row], &now = result.rows[row];
    if (column >= before.size() || column >= now.size() || before[column] != now[column])
        return false;
    // The record is known by its table's key: with the same key values in the same place, the
    // rows read again (after a save, most often) still hold it where it was edited.
    const Field &edited = shown.fields[size_t(column)];
    bool keyed = false;
    for (qsizetype index = 0; index < qsizetype(shown.fields.size()); ++index) {
        const Field &field = shown.fields[size_t(index)];
        if (!field.primary || field.database != edited.database || field.table != edited.table
            || field.sourceAlias != edited.sourceAlias)
            continue;
        if (index >= before.size() || index >= now.size() || before[index] != now[index])
            return false;
        keyed = true;
    }
    return keyed;
}

void NativeGrid::endEdit()
{
    if (m_editor)
        m_table->finishEditing(m_editor);
}

QMenu *NativeGrid::menu(qint64 row, qint64 column)
{
    // The entries act on the rows the menu was opened over, which finished work may replace
    // while it is open.
    const QueryResult shown = result();
    if (row < 0 || row >= qint64(shown.rows.size()) || column < 0
        || column >= qint64(shown.fields.size()))
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("gridMenu"));
    QPointer<NativeGrid> self(this);
    menu->addAction(
        QStringLiteral("Copy cell"), this, [shown, row, column] { copyCell(shown, row, column); });
    menu->addAction(QStringLiteral("Copy row as CSV"), this, [shown, row] { copyRow(shown, row); });
    if (m_model->isCellEditable(int(column))) {
        menu->addSeparator();
        // Offered for NOT NULL columns too: the server refuses, and the caller reports it.
        menu->addAction(QStringLiteral("Set to NULL"), this, [self, shown, row, column] {
            if (self && self->m_onEdit)
                self->m_onEdit(shown, row, column, std::nullopt);
        });
    }
    return menu;
}

void NativeGrid::copyCell(const QueryResult &shown, qint64 row, qint64 column)
{
    if (row < 0 || row >= qint64(shown.rows.size()) || column < 0
        || column >= qint64(shown.rows[size_t(row)].size()))
        return;
    const Cell &value = shown.rows[size_t(row)][size_t(column)];
    QApplication::clipboard()->setText(value.value_or(nullText));
}

void NativeGrid::copyRow(const QueryResult &shown, qint64 row)
{
    if (row < 0 || row >= qint64(shown.rows.size()))
        return;
    QueryResult single;
    single.id = shown.id;
    single.fields = shown.fields;
    single.rows = {shown.rows[size_t(row)]};
    QStringList lines = SQL::csv(single).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty())
        lines.removeFirst();
    QApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")));
}

} // namespace Velmorant
