/*
 * Draws the databases and their tables and turns clicks and keys into signals, leaving the host to
 * decide what opens. The delegate's shape() is the one source of row heights: the view's layout,
 * the painting, the rectangles used for hit tests and contentHeight() all go through it. The set
 * last given to showExpanded() rules which databases are open, and syncExpanded() presses it onto
 * the view whenever that set or the rows change. Whatever alters a height must end in relayout(),
 * because the total height is cached and the host sizes the widget by it.
 */
#include "screens/NavigatorTree.h"

#include "controls/Palette.h"
#include "controls/Symbols.h"
#include "screens/NavigatorModel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace Velmorant {

namespace {

// Database rows are padded 5 left and right and their faces 5 above and below; their tables sit in
// a box padded 4 above and below and 3 at the sides, 1 apart, each face padded 6 above and below
// and on the leading side; database rows stand 6 apart.
constexpr int rowMargin = 5;
constexpr int rowSpacing = 6;
constexpr int boxVertical = 4;
constexpr int boxSide = 3;
constexpr int boxRadius = 5;
constexpr int tableSpacing = 1;
// The disclosure size and gap also bound the click strip in hitAt() and count in the minimum
// width, so a change here moves the click target along with the drawing.
constexpr int disclosureSize = 16;
constexpr int disclosureGap = 2;
constexpr int chevronSize = 10;
constexpr int symbolSize = 13;
constexpr int symbolGap = 7;
constexpr int headerPadding = 5;
constexpr int tablePadding = 6;
constexpr int tableLeading = 6;
constexpr int nonePadding = 5;

QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// An invalid index has no data and would come back as Database, the first value of the enum.
// Callers therefore compare with Table or NoTables, and tell a database row by its missing parent.
NavigatorModel::Kind kindOf(const QModelIndex &index)
{
    return index.data(NavigatorModel::KindRole).value<NavigatorModel::Kind>();
}

// A row of the tree from top to bottom: the room above its face (the space between databases,
// the box's padding or the space between tables), the face, and the room below it (the box's
// padding, or the empty box of an open database that lists nothing yet).
struct RowShape {
    int above = 0;
    int face = 0;
    int below = 0;

    int height() const { return above + face + below; }
};

// Draws the rows as the navigator looks: no selection, the current database and table in the
// accent colour, and the current row ringed while the keyboard is used.
class NavigatorDelegate : public QStyledItemDelegate {
public:
    explicit NavigatorDelegate(NavigatorTree *tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }

    // The width is nominal, since face() spans the viewport whatever the row's own width is. Only
    // the height counts for the layout.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(1, shape(*m_tree, index).height());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

    static RowShape shape(const NavigatorTree &tree, const QModelIndex &index);
    static QRect face(const NavigatorTree &tree, const QRect &row, const QModelIndex &index);

private:
    // Not const, although painting is: symbol() fills the tree's pixmap cache on first use.
    NavigatorTree *m_tree;
};

// Spacing belongs to the rows themselves, so a row's shape depends on its position and on its
// neighbours. A database's only table is both first and last and gets 4 above and 4 below; with
// three tables the rows get 4, 1 and 1 above and only the third has 4 below. Inserting or removing
// a row can thus change the height of another one.
RowShape NavigatorDelegate::shape(const NavigatorTree &tree, const QModelIndex &index)
{
    const QModelIndex parent = index.parent();
    const QAbstractItemModel *model = index.model();
    if (!parent.isValid()) {
        const bool emptyBox = tree.isExpanded(index) && model->rowCount(index) == 0;
        return RowShape {
            index.row() > 0 ? rowSpacing : 0, tree.headerHeight(), emptyBox ? 2 * boxVertical : 0};
    }
    const bool last = index.row() == model->rowCount(parent) - 1;
    const bool none = kindOf(index) == NavigatorModel::Kind::NoTables;
    return RowShape {index.row() == 0 ? boxVertical : tableSpacing,
        none ? tree.noneHeight() : tree.tableHeight(), last ? boxVertical : 0};
}

// Takes only the vertical position from the row and measures the sides from the viewport: 5 in for
// a database, 8 for a row in the box. In a viewport 200 wide the faces are 190 and 184 wide. The
// width stops at zero when the viewport is narrower than the insets.
QRect NavigatorDelegate::face(const NavigatorTree &tree, const QRect &row, const QModelIndex &index)
{
    const int inset = index.parent().isValid() ? rowMargin + boxSide : rowMargin;
    const RowShape parts = shape(tree, index);
    return QRect(inset, row.top() + parts.above, std::max(0, tree.viewport()->width() - 2 * inset),
        parts.face);
}

void NavigatorDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const RowShape parts = shape(*m_tree, index);
    const QRect area = face(*m_tree, row, index);
    const bool header = !index.parent().isValid();
    painter->save();
    painter->setClipRect(row, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 209));
    const int boxWidth = std::max(0, m_tree->viewport()->width() - 2 * rowMargin);
    if (!header) {
        // This row's share of its database's box, rounded where the box begins and ends: the
        // parts past the row reach beyond the corners, and the clip keeps them off.
        const int top = index.row() == 0 ? row.top() : row.top() - 2 * boxRadius;
        // A middle row 29 high at y 100 draws a box from 90 to 139. With a radius of 5 its corners
        // end outside the clip at 100 and 129, so only straight sides show and the rows join into
        // one box.
        const int bottom = row.bottom() + 1 + (parts.below > 0 ? 0 : 2 * boxRadius);
        painter->drawRoundedRect(
            QRect(rowMargin, top, boxWidth, bottom - top), boxRadius, boxRadius);
    } else if (parts.below > 0) {
        painter->drawRoundedRect(
            QRect(rowMargin, area.bottom() + 1, boxWidth, parts.below), boxRadius, boxRadius);
    }

    const QString text = index.data().toString();
    const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
    int textLeft = area.left();
    // Centres within the face, not the row, so the spacing above and below does not shift the
    // symbols. In a face 26 high a 13 pixel symbol starts 6 below its top.
    const auto centred = [&](int size) { return area.top() + (area.height() - size) / 2; };
    if (header) {
        const int inset = (disclosureSize - chevronSize) / 2;
        painter->drawPixmap(
            QRect(area.left() + inset, centred(chevronSize), chevronSize, chevronSize),
            m_tree->symbol(m_tree->isExpanded(index) ? QStringLiteral("chevron.down")
                                                     : QStringLiteral("chevron.right"),
                Palette::muted(), chevronSize));
        textLeft += disclosureSize + disclosureGap;
        painter->drawPixmap(QRect(textLeft, centred(symbolSize), symbolSize, symbolSize),
            m_tree->symbol(index.data(NavigatorModel::SymbolRole).toString(), colour, symbolSize));
        textLeft += symbolSize + symbolGap;
        painter->setFont(index.data(NavigatorModel::CurrentRole).toBool() ? m_tree->currentFont()
                                                                          : m_tree->nameFont());
    } else if (kindOf(index) == NavigatorModel::Kind::NoTables) {
        textLeft += nonePadding;
        painter->setFont(m_tree->noneFont());
    } else {
        textLeft += tableLeading;
        painter->drawPixmap(QRect(textLeft, centred(symbolSize), symbolSize, symbolSize),
            m_tree->symbol(
                index.data(NavigatorModel::SymbolRole).toString(), Palette::muted(), symbolSize));
        textLeft += symbolSize + symbolGap;
        painter->setFont(m_tree->nameFont());
    }
    // QRect::right() is the last pixel inside, hence the 1 added to get the full width. The text
    // starts where the branches above left textLeft: for a database at 5 + 16 + 2 + 13 + 7 = 43.
    const QRect textArea(textLeft, area.top(), area.right() + 1 - textLeft, area.height());
    // Drawn as written: no "&" becomes a mnemonic.
    painter->setPen(colour);
    painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        painter->fontMetrics().elidedText(text, Qt::ElideRight, textArea.width()));

    if (m_tree->showsCurrent() && index == m_tree->currentIndex()) {
        // Half the pen's width is 0.75, so the inset below keeps the whole stroke inside the face,
        // where the row's clip cannot cut it.
        painter->setPen(QPen(Palette::accent(), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(area).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    painter->restore();
}

} // namespace

NavigatorTree::NavigatorTree(NavigatorModel *model, QWidget *parent)
    : QTreeView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("navigatorTree"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setExpandsOnDoubleClick(false);
    // There is still a current index without a selection; the keyboard code and the ring work on
    // that alone.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The view does not take ownership of a delegate; it lives as long as the tree because the
    // tree is its parent.
    setItemDelegate(new NavigatorDelegate(this));
    // The heights come from the fonts, so they are taken before the model brings rows to measure.
    takeFonts();
    setModel(m_model);
    connect(this, &QTreeView::expanded, this,
        [this](const QModelIndex &index) { reportExpansion(index, true); });
    connect(this, &QTreeView::collapsed, this,
        [this](const QModelIndex &index) { reportExpansion(index, false); });
    // Connected after setModel(), so the view's own slots have already handled the change when
    // this runs. The open rows are set first, because the heights measured afterwards depend on
    // them.
    const auto rowsChanged = [this] {
        syncExpanded();
        relayout();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
}

// The early return spares a new layout when the host hands back the same set. Names without a row
// are kept in the set and take effect once such a row appears.
void NavigatorTree::showExpanded(const QSet<QString> &expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    syncExpanded();
    relayout();
}

void NavigatorTree::syncExpanded()
{
    // The view's own open rows follow the navigator's names; rows that come back with a filter
    // or a new list open again.
    const bool wasSyncing = std::exchange(m_syncing, true);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex database = m_model->index(row, 0);
        const bool open = m_expanded.contains(database.data().toString());
        if (isExpanded(database) != open)
            setExpanded(database, open);
    }
    // Put back rather than cleared, so that a nested call does not lift the guard of the outer
    // one. While it is set, reportExpansion() ignores the signals that setExpanded() causes here.
    m_syncing = wasSyncing;
}

// Runs after the view has already opened or closed the row, for instance on the plus key that
// keyPressEvent() leaves to the base class. If the host answers the signal at once through
// showExpanded(), the sync below finds nothing to undo; if it answers later, the row goes back
// until then.
void NavigatorTree::reportExpansion(const QModelIndex &index, bool expanded)
{
    if (m_syncing || !index.isValid() || index.parent().isValid())
        return;
    emit expansionRequested(index.data().toString(), expanded);
    // The navigator decides: a request it does not follow is undone.
    syncExpanded();
}

// Sizes are fixed in pixels, so only the other traits of the widget's font carry over. With a name
// font 16 high, a header is max(16, 16 + 10) = 26 and a table 16 + 12 = 28. Call relayout() after
// this once rows exist.
void NavigatorTree::takeFonts()
{
    m_nameFont = pixelFont(font(), 13);
    m_currentFont = pixelFont(font(), 13, QFont::DemiBold);
    m_noneFont = pixelFont(font(), 12);
    const int nameHeight = QFontMetrics(m_nameFont).height();
    m_headerHeight = std::max(disclosureSize, nameHeight + 2 * headerPadding);
    m_tableHeight = nameHeight + 2 * tablePadding;
    m_noneHeight = QFontMetrics(m_noneFont).height() + 2 * nonePadding;
}

// The cached height is dropped first, since updateGeometry() leads the host's layout to ask for
// the size hints again and they read it.
void NavigatorTree::relayout()
{
    m_height = -1;
    // Row heights hang on their neighbours and on what is open: all are measured again.
    scheduleDelayedItemsLayout();
    updateGeometry();
    viewport()->update();
}

// Adds up the shapes instead of asking the view for positions, so the result does not wait for the
// delayed layout. With headers of 26 and tables of 28, two databases of which the first is open
// with two tables give 26 + (4 + 28) + (1 + 28 + 4) + (6 + 26) = 123. The sum is kept until
// relayout() resets it to -1.
int NavigatorTree::contentHeight() const
{
    if (m_height >= 0)
        return m_height;
    int height = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex database = m_model->index(row, 0);
        height += NavigatorDelegate::shape(*this, database).height();
        if (!isExpanded(database))
            continue;
        for (int child = 0; child < m_model->rowCount(database); ++child)
            height += NavigatorDelegate::shape(*this, m_model->index(child, 0, database)).height();
    }
    m_height = height;
    return height;
}

// The base class works out scroll ranges of its own, so they are zeroed after it has run.
void NavigatorTree::updateGeometries()
{
    QTreeView::updateGeometries();
    // All rows are shown: the tree never scrolls itself.
    verticalScrollBar()->setRange(0, 0);
    horizontalScrollBar()->setRange(0, 0);
}

// Gives the face alone, without the spacing that visualRect() includes. Indexes of another model
// and rows under a closed database yield a null rectangle, which hitAt() and the other rectangles
// rely on.
QRect NavigatorTree::rowRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_model)
        return {};
    if (index.parent().isValid() && !isExpanded(index.parent()))
        return {};
    const QRect row = visualRect(index);
    if (row.isNull() || row.height() <= 0)
        return {};
    return NavigatorDelegate::face(*this, row, index);
}

// A square centred in the header line: in a header 26 high it starts 5 below the top. Null for a
// row that is not a database.
QRect NavigatorTree::disclosureRect(const QModelIndex &database) const
{
    const QRect header = database.parent().isValid() ? QRect() : rowRect(database);
    if (header.isNull())
        return {};
    return QRect(header.left(), header.top() + (header.height() - disclosureSize) / 2,
        disclosureSize, disclosureSize);
}

QRect NavigatorTree::databaseRect(const QModelIndex &database) const
{
    QRect area = database.parent().isValid() ? QRect() : rowRect(database);
    if (area.isNull() || !isExpanded(database))
        return area;
    const int children = m_model->rowCount(database);
    if (children == 0) {
        // Open with nothing in it yet: the header and its empty box.
        area.setBottom(area.bottom() + 2 * boxVertical);
        return area;
    }
    // The last row's whole rectangle is used, not its face, so the box's lower padding of 4 is
    // included.
    area.setBottom(visualRect(m_model->index(children - 1, 0, database)).bottom());
    return area;
}

QSize NavigatorTree::sizeHint() const
{
    return minimumSizeHint();
}

// Also serves as the preferred size. With the fixed vertical policy this makes the widget as tall
// as its rows, so a layout has to ask again whenever they change.
QSize NavigatorTree::minimumSizeHint() const
{
    // Names end in an ellipsis rather than widen the sidebar.
    return QSize(2 * rowMargin + disclosureSize + disclosureGap + symbolSize + 24, contentHeight());
}

// The base view calls this when the current row moves, which is how arrow keys reach the host's
// scrolling. The rectangle is mapped from the viewport to this widget, as the signal promises.
void NavigatorTree::scrollTo(const QModelIndex &index, ScrollHint)
{
    const QRect row = visualRect(index);
    if (!row.isNull())
        emit revealRequested(QRect(viewport()->mapTo(this, row.topLeft()), row.size()));
}

// Rendered once per name, colour and size. The reference points into the hash, and a later call
// that inserts may invalidate it, so use it before asking for another symbol.
const QPixmap &NavigatorTree::symbol(const QString &name, const QColor &colour, int size)
{
    const QString key = name + u'|' + QString::number(colour.rgba()) + u'|' + QString::number(size);
    auto found = m_symbols.find(key);
    if (found == m_symbols.end())
        found = m_symbols.insert(
            key, Symbols::icon(name, colour).pixmap(QSize(size, size), devicePixelRatioF()));
    return *found;
}

// Tests against the face, so a click in the space between rows hits nothing, and neither does one
// on the "No tables" row. The result holds names rather than indexes and stays comparable when
// rows change between press and release.
NavigatorTree::Hit NavigatorTree::hitAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    const QRect area = rowRect(index);
    if (area.isNull() || !area.contains(point))
        return {};
    if (!index.parent().isValid()) {
        // The strip runs over the header's full height, not just the drawn square: with the face
        // at 5, x from 5 to 22 toggles and 23 onwards is the label.
        const bool disclosure = point.x() < area.left() + disclosureSize + disclosureGap;
        return Hit {disclosure ? Part::Disclosure : Part::Database, index.data().toString(), {}};
    }
    if (kindOf(index) != NavigatorModel::Kind::Table)
        return {};
    return Hit {Part::Table, index.parent().data().toString(), index.data().toString()};
}

// Any other button leaves an empty hit, which cancels a click begun with the left one. Using the
// mouse also hides the keyboard ring.
void NavigatorTree::press(QMouseEvent *event)
{
    m_keyboardUsed = false;
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit();
}

void NavigatorTree::mousePressEvent(QMouseEvent *event)
{
    press(event);
    QTreeView::mousePressEvent(event);
}

// The base class's press handler is called on purpose in place of its double-click handler. A
// double click on a table thus sends tableClicked() twice, once for each release.
void NavigatorTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Two clicks, as on any button: the second press counts like the first.
    press(event);
    QTreeView::mousePressEvent(event);
}

void NavigatorTree::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_pressed.part == Part::None)
        return;
    // A click: pressed and released over the same part of a row.
    const Hit pressed = std::exchange(m_pressed, Hit());
    if (hitAt(event->position().toPoint()) != pressed)
        return;
    switch (pressed.part) {
    case Part::Disclosure:
        // Asks for the opposite of the host's set, not of the view's state; nothing opens until
        // showExpanded() is called.
        emit expansionRequested(pressed.database, !m_expanded.contains(pressed.database));
        break;
    case Part::Database:
        emit databaseClicked(pressed.database);
        break;
    case Part::Table:
        emit tableClicked(pressed.database, pressed.table);
        break;
    case Part::None:
        break;
    }
}

// The keyboard's menu belongs to the current row, wherever the pointer is. Off a table the event
// is ignored, so that a parent widget can handle it.
void NavigatorTree::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        showCurrentMenu();
        return;
    }
    const Hit hit = hitAt(event->pos());
    if (hit.part != Part::Table) {
        event->ignore();
        return;
    }
    event->accept();
    emit tableMenuRequested(hit.database, hit.table, event->globalPos());
}

// Sends the same signals as a mouse click, so the host needs no separate path for the keyboard. A
// "No tables" row does nothing.
void NavigatorTree::openCurrent()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    if (!current.parent().isValid())
        emit databaseClicked(current.data().toString());
    else if (kindOf(current) == NavigatorModel::Kind::Table)
        emit tableClicked(current.parent().data().toString(), current.data().toString());
}

void NavigatorTree::showCurrentMenu()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || kindOf(current) != NavigatorModel::Kind::Table)
        return;
    // Below the table's name, as if it had been clicked there.
    const QRect area = rowRect(current);
    // The same offsets as in paint(): a table's name starts at 8 + 6 + 13 + 7 = 34.
    const QPoint at(area.left() + tableLeading + symbolSize + symbolGap, area.bottom());
    emit tableMenuRequested(
        current.parent().data().toString(), current.data().toString(), viewport()->mapToGlobal(at));
}

// Handles the menu, arrow and activation keys itself and accepts them even when they have no
// effect, such as Left on a closed database. That keeps the base class from opening rows or
// activating them on its own. Up, Down and the rest go on to it.
void NavigatorTree::keyPressEvent(QKeyEvent *event)
{
    if (!m_keyboardUsed) {
        m_keyboardUsed = true;
        viewport()->update();
    }
    const QModelIndex current = currentIndex();
    const bool database = current.isValid() && !current.parent().isValid();
    const bool open = database && m_expanded.contains(current.data().toString());
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (current.isValid() && menuKey) {
        showCurrentMenu();
        event->accept();
        return;
    }
    // Keys of the numeric pad carry KeypadModifier and should count as plain, Enter there
    // included.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Zero matches no case, so without a current row, or with a modifier held, the key falls
    // through to the base class.
    switch (current.isValid() && plain ? event->key() : 0) {
    case Qt::Key_Left:
        // Closes an open database; from a table, goes up to its database.
        if (open)
            emit expansionRequested(current.data().toString(), false);
        else if (!database)
            setCurrentIndex(current.parent());
        event->accept();
        return;
    case Qt::Key_Right:
        // Opens a closed database; in an open one, goes down to its first row.
        if (database && !open)
            emit expansionRequested(current.data().toString(), true);
        else if (database && m_model->rowCount(current) > 0)
            setCurrentIndex(m_model->index(0, 0, current));
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        openCurrent();
        event->accept();
        return;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

// Arriving by Tab or a shortcut shows the ring at once. Other reasons leave the flag as it was, so
// returning to the window brings the ring back if the keyboard was last in use.
void NavigatorTree::focusInEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason)
        m_keyboardUsed = true;
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void NavigatorTree::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    // The flag survives the loss of focus, but showsCurrent() also needs the focus, so a repaint
    // removes the ring.
    viewport()->update();
}

void NavigatorTree::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // New metrics first, then the layout that measures with them.
        takeFonts();
        relayout();
    }
    QTreeView::changeEvent(event);
}

} // namespace Velmorant
