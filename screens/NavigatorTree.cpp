/*
 * Draws the navigator model as one widget without a child widget per row, and turns clicks back
 * into database and table names. A cached layout lists every visible line from top to bottom with
 * its position and height. Painting, hit testing and the rectangle functions all read that cache,
 * so they agree on where a row is. Changes to rows, expansion or font mark it stale and it is
 * rebuilt on next use, while changed data only repaints the rows concerned. Clicks are emitted as
 * signals; expansion changes only through setExpanded().
 */
#include "screens/NavigatorTree.h"

#include "controls/Palette.h"
#include "controls/Symbols.h"
#include "screens/NavigatorModel.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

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
constexpr int tableSpacing = 1;
// From the left edge of a header come a 16 pixel disclosure area, a gap of 2, a 13 pixel symbol
// and a gap of 7, so the name starts 38 pixels in.
constexpr int disclosureSize = 16;
constexpr int disclosureGap = 2;
constexpr int chevronSize = 10;
constexpr int symbolSize = 13;
constexpr int symbolGap = 7;
constexpr int headerPadding = 5;
constexpr int tablePadding = 6;
constexpr int tableLeading = 6;
constexpr int nonePadding = 5;

// Sized in pixels rather than points, so the text keeps its proportion to the pixel spacings
// above.
QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// An index that has no kind reads as Database, the enum's zero value.
NavigatorModel::Kind kindOf(const QModelIndex &index)
{
    return index.data(NavigatorModel::KindRole).value<NavigatorModel::Kind>();
}

} // namespace

NavigatorTree::NavigatorTree(NavigatorModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("navigatorTree"));
    // The vertical policy is fixed, so the height comes from sizeHint() and each updateGeometry()
    // lets the parent's layout follow the rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    takeFonts();
    connect(m_model, &QAbstractItemModel::modelReset, this, &NavigatorTree::invalidate);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &NavigatorTree::invalidate);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &NavigatorTree::invalidate);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &NavigatorTree::invalidate);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &NavigatorTree::repaintRows);
}

// Expansion is held by database name, not by row, so it outlasts a reset or a filter that takes
// the row away and brings it back.
void NavigatorTree::setExpanded(const QSet<QString> &expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    invalidate();
}

void NavigatorTree::takeFonts()
{
    m_nameFont = pixelFont(font(), 13);
    m_currentFont = pixelFont(font(), 13, QFont::DemiBold);
    m_noneFont = pixelFont(font(), 12);
    const int nameHeight = QFontMetrics(m_nameFont).height();
    // A header is never lower than its disclosure area. A name height of 16 gives headers of 26
    // and table rows of 28.
    m_headerHeight = std::max(disclosureSize, nameHeight + 2 * headerPadding);
    m_tableHeight = nameHeight + 2 * tablePadding;
    m_noneHeight = QFontMetrics(m_noneFont).height() + 2 * nonePadding;
}

// Only marks the layout; several model signals in a row cost one rebuild, made when a size, a
// rectangle or a paint next asks for it.
void NavigatorTree::invalidate()
{
    m_stale = true;
    updateGeometry();
    update();
}

// With headers of 26 and table rows of 28, take two databases, the first expanded with two tables.
// The headers are at 0 and 97, the tables at 30 and 59, the box runs from 26 to 91 and the height
// is 123.
const NavigatorTree::Layout &NavigatorTree::layout() const
{
    if (!m_stale)
        return m_layout;
    m_stale = false;
    Layout &made = m_layout;
    made.lines.clear();
    made.boxes.clear();
    const int databases = m_model->rowCount();
    // Both vectors are indexed by database row. An entry of -1 in firstChildLine means collapsed
    // or without children, and readers must test for it.
    made.headerLine.assign(size_t(databases), -1);
    made.firstChildLine.assign(size_t(databases), -1);
    int y = 0;
    for (int row = 0; row < databases; ++row) {
        if (row > 0)
            y += rowSpacing;
        const QModelIndex database = m_model->index(row, 0);
        made.headerLine[size_t(row)] = int(made.lines.size());
        made.lines.push_back(Line {y, m_headerHeight, row, -1});
        y += m_headerHeight;
        if (!m_expanded.contains(database.data().toString()))
            continue;
        const int top = y;
        y += boxVertical;
        const int children = m_model->rowCount(database);
        // "No tables" is only ever the one row of a database.
        const bool none = children == 1
            && kindOf(m_model->index(0, 0, database)) == NavigatorModel::Kind::NoTables;
        if (children > 0)
            made.firstChildLine[size_t(row)] = int(made.lines.size());
        for (int child = 0; child < children; ++child) {
            if (child > 0)
                y += tableSpacing;
            const int height = none ? m_noneHeight : m_tableHeight;
            made.lines.push_back(Line {y, height, row, child});
            y += height;
        }
        y += boxVertical;
        // Added even when there are no children: an expanded database whose tables are not loaded
        // shows an empty box 8 high.
        made.boxes.push_back(Box {top, y});
    }
    made.height = y;
    return made;
}

void NavigatorTree::repaintRows(const QModelIndex &first, const QModelIndex &last)
{
    for (int row = first.row(); row <= last.row(); ++row) {
        // Rows of a collapsed database have no line, so their area is null and nothing is
        // repainted for them.
        const QRect area = rowRect(m_model->index(row, 0, first.parent()));
        if (!area.isNull())
            update(area);
    }
}

QRect NavigatorTree::lineRect(const Line &line) const
{
    // Headers are inset by 5 and table rows by 8: in a widget 200 wide they are 190 and 184 wide.
    const int inset = line.child < 0 ? rowMargin : rowMargin + boxSide;
    return QRect(inset, line.top, std::max(0, width() - 2 * inset), line.height);
}

QRect NavigatorTree::boxRect(const Box &box) const
{
    return QRect(rowMargin, box.top, std::max(0, width() - 2 * rowMargin), box.bottom - box.top);
}

QRect NavigatorTree::rowRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_model)
        return {};
    const Layout &rows = layout();
    const QModelIndex parent = index.parent();
    if (!parent.isValid()) {
        if (size_t(index.row()) >= rows.headerLine.size())
            return {};
        return lineRect(rows.lines[size_t(rows.headerLine[size_t(index.row())])]);
    }
    if (size_t(parent.row()) >= rows.firstChildLine.size())
        return {};
    const int first = rows.firstChildLine[size_t(parent.row())];
    if (first < 0 || size_t(first + index.row()) >= rows.lines.size())
        return {};
    const Line &line = rows.lines[size_t(first + index.row())];
    // A child row past the end of its database would land on the next header's line. Checking both
    // numbers turns that into a null area.
    if (line.database != parent.row() || line.child != index.row())
        return {};
    return lineRect(line);
}

QRect NavigatorTree::disclosureRect(const QModelIndex &database) const
{
    const QRect header = database.parent().isValid() ? QRect() : rowRect(database);
    if (header.isNull())
        return {};
    // Centred in the header: with a height of 26 it starts 5 below the top.
    return QRect(header.left(), header.top() + (header.height() - disclosureSize) / 2,
        disclosureSize, disclosureSize);
}

// Covers the header together with the box of its tables; for a collapsed database it is the header
// alone.
QRect NavigatorTree::databaseRect(const QModelIndex &database) const
{
    QRect area = database.parent().isValid() ? QRect() : rowRect(database);
    const Layout &rows = layout();
    // The area is tested first because an index that is not a listed database has no entry to read
    // here.
    const int first = area.isNull() ? -1 : rows.firstChildLine[size_t(database.row())];
    if (first < 0 && !area.isNull() && m_expanded.contains(database.data().toString())) {
        // Expanded with nothing in it yet: the header and its empty box.
        area.setBottom(area.bottom() + 2 * boxVertical);
    } else if (first >= 0) {
        const int children = m_model->rowCount(database);
        const Line &last = rows.lines[size_t(first + children - 1)];
        // QRect's bottom is its last pixel, hence the 1 taken off: a last table at 59 with a
        // height of 28 gives 90, the last pixel of a box that ends at 91.
        area.setBottom(last.top + last.height + boxVertical - 1);
    }
    return area;
}

QSize NavigatorTree::sizeHint() const
{
    return minimumSizeHint();
}

QSize NavigatorTree::minimumSizeHint() const
{
    // Names end in an ellipsis rather than widen the sidebar.
    return QSize(2 * rowMargin + disclosureSize + disclosureGap + symbolSize + 24, layout().height);
}

// Gives the first line that ends below y, by binary search over the rising line ends. In a gap
// that is the line after it, and past the last line it is the number of lines, so callers check
// both.
int NavigatorTree::lineAt(int y) const
{
    const std::vector<Line> &lines = layout().lines;
    const auto found = std::lower_bound(lines.begin(), lines.end(), y,
        [](const Line &line, int at) { return line.top + line.height <= at; });
    return int(found - lines.begin());
}

// Renders each symbol once per name, colour and size. The reference holds only until the next
// insertion, so it is used at once.
const QPixmap &NavigatorTree::symbol(const QString &name, const QColor &colour, int size)
{
    const QString key = name + u'|' + QString::number(colour.rgba()) + u'|' + QString::number(size);
    auto found = m_symbols.find(key);
    if (found == m_symbols.end())
        found = m_symbols.insert(
            key, Symbols::icon(name, colour).pixmap(QSize(size, size), devicePixelRatioF()));
    return *found;
}

void NavigatorTree::paintEvent(QPaintEvent *event)
{
    const QRect area = event->rect();
    const Layout &rows = layout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 209));
    // Boxes are drawn before the lines so that they lie behind the table rows.
    for (const Box &box : rows.boxes) {
        if (box.bottom >= area.top() && box.top <= area.bottom())
            painter.drawRoundedRect(boxRect(box), 5, 5);
    }

    // Starts at the first line that reaches into the exposed area and stops at the first one below
    // it, so the cost follows what is visible, not the length of the list.
    for (size_t at = size_t(lineAt(area.top())); at < rows.lines.size(); ++at) {
        const Line &line = rows.lines[at];
        if (line.top > area.bottom())
            break;
        const QRect face = lineRect(line);
        const QModelIndex database = m_model->index(line.database, 0);
        const QModelIndex index
            = line.child < 0 ? database : m_model->index(line.child, 0, database);
        const QString text = index.data().toString();
        const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
        int textLeft = face.left();
        const auto centred = [&](int size) { return face.top() + (face.height() - size) / 2; };
        if (line.child < 0) {
            // The display text of a header is its database name, the same string that m_expanded
            // holds.
            const bool expanded = m_expanded.contains(text);
            const int inset = (disclosureSize - chevronSize) / 2;
            painter.drawPixmap(
                QRect(face.left() + inset, centred(chevronSize), chevronSize, chevronSize),
                symbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                    Palette::muted(), chevronSize));
            textLeft += disclosureSize + disclosureGap;
            painter.drawPixmap(QRect(textLeft, centred(symbolSize), symbolSize, symbolSize),
                symbol(index.data(NavigatorModel::SymbolRole).toString(), colour, symbolSize));
            textLeft += symbolSize + symbolGap;
            painter.setFont(
                index.data(NavigatorModel::CurrentRole).toBool() ? m_currentFont : m_nameFont);
        } else if (kindOf(index) == NavigatorModel::Kind::NoTables) {
            textLeft += nonePadding;
            painter.setFont(m_noneFont);
        } else {
            textLeft += tableLeading;
            painter.drawPixmap(QRect(textLeft, centred(symbolSize), symbolSize, symbolSize),
                symbol(index.data(NavigatorModel::SymbolRole).toString(), Palette::muted(),
                    symbolSize));
            textLeft += symbolSize + symbolGap;
            painter.setFont(m_nameFont);
        }
        // The right edge of a QRect is its last pixel, hence the 1 added. In a widget 200 wide a
        // header runs from 5 to 194, its name starts at 43 and has 152 pixels.
        const QRect textArea(textLeft, face.top(), face.right() + 1 - textLeft, face.height());
        // Drawn as written: no "&" becomes a mnemonic.
        painter.setPen(colour);
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(text, Qt::ElideRight, textArea.width()));
        painter.setPen(Qt::NoPen);
    }
}

NavigatorTree::Hit NavigatorTree::hitAt(const QPoint &point) const
{
    const std::vector<Line> &lines = layout().lines;
    const size_t at = size_t(lineAt(point.y()));
    // The line found may start below the point, which then lies in a gap between rows and hits
    // nothing.
    if (at >= lines.size() || lines[at].top > point.y())
        return {};
    const Line &line = lines[at];
    const QRect face = lineRect(line);
    if (point.x() < face.left() || point.x() > face.right())
        return {};
    const QModelIndex database = m_model->index(line.database, 0);
    if (line.child < 0) {
        // The gap after the chevron counts as part of it, so the first 18 pixels of a header
        // toggle and the rest picks the database.
        const bool disclosure = point.x() < face.left() + disclosureSize + disclosureGap;
        return Hit {disclosure ? Part::Disclosure : Part::Database, database.data().toString(), {}};
    }
    const QModelIndex table = m_model->index(line.child, 0, database);
    // The "No tables" row takes no clicks and opens no menu.
    if (kindOf(table) != NavigatorModel::Kind::Table)
        return {};
    return Hit {Part::Table, database.data().toString(), table.data().toString()};
}

void NavigatorTree::mousePressEvent(QMouseEvent *event)
{
    const Hit hit = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit();
    // Presses on gaps or with other buttons go to the base class, which ignores them so that the
    // parent widget can have them.
    if (hit.part == Part::None) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = hit;
    event->accept();
}

void NavigatorTree::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed.part == Part::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A click: pressed and released over the same row.
    const Hit pressed = std::exchange(m_pressed, Hit());
    event->accept();
    // Compared by part and names, not by position: if the rows moved under a still pointer, the
    // release meets another row and no click is sent.
    if (hitAt(event->position().toPoint()) != pressed)
        return;
    switch (pressed.part) {
    case Part::Disclosure:
        emit disclosureClicked(pressed.database);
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

void NavigatorTree::contextMenuEvent(QContextMenuEvent *event)
{
    const Hit hit = hitAt(event->pos());
    if (hit.part != Part::Table) {
        // Ignored so that the event goes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    emit tableMenuRequested(hit.database, hit.table, event->globalPos());
}

void NavigatorTree::changeEvent(QEvent *event)
{
    // The derived fonts and row heights are copies made from the widget's font, so they are taken
    // again before the layout is rebuilt with them.
    if (event->type() == QEvent::FontChange) {
        takeFonts();
        invalidate();
    }
    QWidget::changeEvent(event);
}

} // namespace Velmorant
