#include "screens/HistoryList.h"

#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "controls/SQLView.h"
#include "screens/HistoryModel.h"
#include "screens/SessionFrame.h"
#include "screens/SessionRules.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace Velmorant {

using namespace SessionLook;

namespace {

// A row is padded 9 above and below, its three lines stand 8 apart, and the figures of its first
// line too; a 1-point hairline closes it. The list keeps 23 points at its sides and 12 below
// its last row.
constexpr int rowPadding = 9;
constexpr int lineSpacing = 8;
constexpr int figureSpacing = 8;
constexpr int hairline = 1;
constexpr int sideMargin = 23;
constexpr int endMargin = 12;
// A plain line this much narrower than the row never wraps.
constexpr int roomToSpare = 32;
// Widths whose heights are kept at once.
constexpr int keptWidths = 8;

// A statement laid out as the SQL views lay it out, wrapped at words: the entries show only
// the head of a statement.
void layOutAsSQL(QTextDocument *document, const QFont &font)
{
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    SQLView::layOutLeftToRight(document);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document->setDefaultTextOption(option);
}

QPixmap clearImage(const QSize &size, qreal ratio)
{
    QPixmap image(size * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// Draws a hidden widget at an area as it would draw itself there. Rendered through an image: a
// widget drawn straight onto another's painter is placed by where that one sits in its window.
void drawStamp(QPainter &painter, QWidget *stamp, const QRect &area, qreal ratio)
{
    stamp->resize(area.size());
    QPixmap image = clearImage(area.size(), ratio);
    stamp->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.drawPixmap(area.topLeft(), image);
}

// The row's button as a real one is drawn, here with the keyboard focus on it.
class ButtonStamp : public QPushButton {
public:
    using QPushButton::QPushButton;

    void drawFocused(QPainter &painter, const QRect &area, qreal ratio)
    {
        resize(area.size());
        QPixmap image = clearImage(area.size(), ratio);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        QPainter imagePainter(&image);
        style()->drawControl(QStyle::CE_PushButton, &option, &imagePainter, this);
        imagePainter.end();
        painter.drawPixmap(area.topLeft(), image);
    }
};

int textWidth(const QFontMetrics &metrics, const QString &text)
{
    return metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text).width();
}

QTextEdit *selectableText(QWidget *parent, const QFont &font, const QColor &colour)
{
    auto *text = new QTextEdit(parent);
    text->setObjectName(QStringLiteral("historySQLSelection"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Reached by a click, not by Tab: Tab walks the entries.
    text->setFocusPolicy(Qt::ClickFocus);
    text->setFrameShape(QFrame::NoFrame);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setAutoFillBackground(false);
    text->viewport()->setAutoFillBackground(false);
    QPalette colours = text->palette();
    colours.setColor(QPalette::Text, colour);
    colours.setBrush(QPalette::Base, Qt::transparent);
    text->setPalette(colours);
    layOutAsSQL(text->document(), font);
    text->hide();
    return text;
}

// Draws the entries: the figures, the head of the statement, the button and the hairline.
class HistoryDelegate : public QStyledItemDelegate {
public:
    explicit HistoryDelegate(HistoryList *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
        layOutAsSQL(&m_sql, list->sqlFont());
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(m_list->entriesWidth(), m_list->rowHeight(index.row()));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        const int row = index.row();
        const QRect whole = m_list->rowRect(row);
        if (whole.isNull())
            return;
        painter->save();
        const QRect line(
            whole.left(), whole.top() + rowPadding, whole.width(), m_list->figureHeight());
        painter->setFont(m_list->figureFont());
        painter->setPen(Palette::muted());
        // Drawn as written: no "&" becomes a mnemonic, no markup is read.
        const QFontMetrics metrics(m_list->figureFont());
        int left = line.left();
        for (const int role : {HistoryModel::DateRole, HistoryModel::TimeRole}) {
            const QString text = index.data(role).toString();
            const int width = textWidth(metrics, text);
            painter->drawText(QRect(left, line.top(), width, line.height()),
                Qt::AlignLeft | Qt::AlignVCenter, text);
            left += width + figureSpacing;
        }
        int right = line.right() + 1;
        for (const int role :
            {HistoryModel::ElapsedRole, HistoryModel::RowsRole, HistoryModel::DatabaseRole}) {
            const QString text = index.data(role).toString();
            const int width = textWidth(metrics, text);
            right -= width;
            painter->drawText(QRect(right, line.top(), width, line.height()),
                Qt::AlignLeft | Qt::AlignVCenter, text);
            right -= figureSpacing;
        }

        const QRect sql = m_list->sqlRect(row);
        if (!m_list->covered(row)) {
            m_sql.setPlainText(index.data(HistoryModel::PreviewRole).toString());
            layOutAsSQL(&m_sql, m_list->sqlFont());
            m_sql.setTextWidth(sql.width());
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette = option.palette;
            context.palette.setColor(QPalette::Text, option.palette.color(QPalette::WindowText));
            painter->translate(sql.topLeft());
            painter->setClipRect(QRect(QPoint(), sql.size()), Qt::IntersectClip);
            m_sql.documentLayout()->draw(painter, context);
            painter->setClipping(false);
            painter->translate(-sql.topLeft());
        }

        auto *stamp = static_cast<ButtonStamp *>(m_list->buttonStamp());
        const qreal ratio = m_list->devicePixelRatioF();
        stamp->setDown(m_list->drawnPressed(row));
        if (m_list->drawnFocused(row))
            stamp->drawFocused(*painter, m_list->openRect(row), ratio);
        else
            drawStamp(*painter, stamp, m_list->openRect(row), ratio);
        stamp->setDown(false);

        painter->fillRect(
            QRect(whole.left(), whole.bottom() + 1 - hairline, whole.width(), hairline),
            Palette::line());
        painter->restore();
    }

private:
    HistoryList *m_list;
    // The statement of the row being drawn.
    mutable QTextDocument m_sql;
};

} // namespace

HistoryList::HistoryList(HistoryModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_figureFont(textFont(12))
    , m_figureHeight(QFontMetrics(m_figureFont).height())
    , m_sqlFont(monospacedFont(13))
    , m_openStamp(new ButtonStamp(QStringLiteral("Open in editor"), this))
{
    setObjectName(QStringLiteral("historyEntries"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setViewportMargins(sideMargin, 0, sideMargin, 0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setFocusPolicy(Qt::StrongFocus);
    m_openStamp->setFont(textFont(12));
    m_openStamp->setAutoDefault(false);
    m_openStamp->setFocusPolicy(Qt::NoFocus);
    m_openStamp->hide();
    const QColor sqlColour = palette().color(QPalette::WindowText);
    for (Overlay *overlay : {&m_hover, &m_held}) {
        overlay->text = selectableText(viewport(), m_sqlFont, sqlColour);
        overlay->text->installEventFilter(this);
        overlay->text->viewport()->installEventFilter(this);
    }
    setItemDelegate(new HistoryDelegate(this));
    setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryList::invalidate);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &HistoryList::invalidate);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &HistoryList::invalidate);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &HistoryList::invalidate);
}

void HistoryList::invalidate()
{
    m_minimumWidth = -1;
    // Entries never change: what was measured of those still listed stays good.
    QHash<QUuid, Measure> kept;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QUuid id = idOf(row);
        auto found = m_measures.find(id);
        if (found != m_measures.end())
            kept.insert(id, std::move(*found));
    }
    m_measures = std::move(kept);
    m_pressed = QUuid();
    m_spaceDown = false;
    // The selection stays with its entry wherever the entry now is; a gone entry takes it.
    for (Overlay *overlay : {&m_hover, &m_held}) {
        if (!overlay->entry.isNull() && rowOf(overlay->entry) < 0)
            place(*overlay, -1);
    }
    scheduleDelayedItemsLayout();
}

QUuid HistoryList::idOf(int row) const
{
    return m_model->index(row, 0).data(HistoryModel::IdRole).toUuid();
}

int HistoryList::rowOf(const QUuid &id) const
{
    if (id.isNull())
        return -1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (idOf(row) == id)
            return row;
    }
    return -1;
}

HistoryList::Measure &HistoryList::measure(int row) const
{
    const QModelIndex index = m_model->index(row, 0);
    const QUuid id = index.data(HistoryModel::IdRole).toUuid();
    auto found = m_measures.find(id);
    if (found != m_measures.end())
        return *found;
    Measure made;
    const QFontMetrics figureMetrics(m_figureFont);
    // Rounded up a point per figure: it only tells when the list must scroll sideways.
    made.figuresWidth = 4 * figureSpacing;
    for (const int role : {HistoryModel::DateRole, HistoryModel::TimeRole,
             HistoryModel::DatabaseRole, HistoryModel::RowsRole, HistoryModel::ElapsedRole})
        made.figuresWidth += figureMetrics.horizontalAdvance(index.data(role).toString()) + 1;

    QString preview = index.data(HistoryModel::PreviewRole).toString();
    made.ellipsis = preview.endsWith(u'\u2026');
    if (made.ellipsis)
        preview.chop(1);
    made.plain = !preview.isEmpty() && std::all_of(preview.cbegin(), preview.cend(), [](QChar c) {
        return c == u'\n' || (c >= u' ' && c <= u'~');
    });
    if (made.plain) {
        const QFontMetrics sqlMetrics(m_sqlFont);
        const QList<QStringView> lines = QStringView(preview).split(u'\n');
        made.lines = int(lines.size());
        for (const QStringView line : lines)
            made.widest = std::max(made.widest, sqlMetrics.horizontalAdvance(line.toString()));
        if (made.ellipsis)
            made.widest += sqlMetrics.horizontalAdvance(QString(u'\u2026'));
    }
    return *m_measures.insert(id, made);
}

int HistoryList::textHeight(const QString &text, int width) const
{
    QTextDocument document;
    layOutAsSQL(&document, m_sqlFont);
    document.setPlainText(text);
    layOutAsSQL(&document, m_sqlFont);
    document.setTextWidth(width);
    // At most the preview's lines, and a little room below them.
    const int most
        = QFontMetrics(m_sqlFont).lineSpacing() * int(SessionRules::historyPreviewLines) + 2;
    return std::clamp(qRound(document.size().height()), 0, most);
}

int HistoryList::sqlHeight(int row, int width) const
{
    Measure &measured = measure(row);
    // Plain text whose every line fits, with room to spare, takes as many lines as it has: its
    // height is that of any such text, measured once. Anything else is laid out at the width.
    if (measured.plain && measured.widest + roomToSpare < width) {
        const int key = measured.lines * 2 + (measured.ellipsis ? 1 : 0);
        auto found = m_plainHeights.constFind(key);
        if (found == m_plainHeights.constEnd()) {
            QStringList sample(measured.lines, QStringLiteral("x"));
            if (measured.ellipsis)
                sample.last() += u'\u2026';
            found = m_plainHeights.insert(key, textHeight(sample.join(u'\n'), width));
        }
        return *found;
    }
    auto found = measured.heights.constFind(width);
    if (found != measured.heights.constEnd())
        return *found;
    if (measured.heights.size() >= keptWidths)
        measured.heights.clear();
    const int height
        = textHeight(m_model->index(row, 0).data(HistoryModel::PreviewRole).toString(), width);
    measured.heights.insert(width, height);
    return height;
}

int HistoryList::entriesWidth() const
{
    if (m_minimumWidth < 0) {
        m_minimumWidth = m_openStamp->sizeHint().width();
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_minimumWidth = std::max(m_minimumWidth, measure(row).figuresWidth);
    }
    return m_minimumWidth;
}

int HistoryList::layoutWidth() const
{
    // Never narrower than the figures' line: the list scrolls sideways first. (Laying out every
    // statement at a width it is never shown at would cost the most.)
    return std::max(viewport()->width(), entriesWidth());
}

int HistoryList::rowHeight(int row) const
{
    const int fixed = 2 * rowPadding + m_figureHeight + 2 * lineSpacing
        + m_openStamp->sizeHint().height() + hairline;
    const bool last = row == m_model->rowCount() - 1;
    return fixed + sqlHeight(row, layoutWidth()) + (last ? endMargin : 0);
}

QRect HistoryList::rowRect(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    QRect area = visualRect(m_model->index(row, 0));
    if (area.isNull())
        return {};
    if (row == m_model->rowCount() - 1)
        area.setBottom(area.bottom() - endMargin);
    return area;
}

QRect HistoryList::sqlRect(int row) const
{
    const QRect area = rowRect(row);
    if (area.isNull())
        return {};
    return QRect(area.left(), area.top() + rowPadding + m_figureHeight + lineSpacing, area.width(),
        sqlHeight(row, area.width()));
}

QRect HistoryList::openRect(int row) const
{
    const QRect sql = sqlRect(row);
    if (sql.isNull())
        return {};
    return QRect(QPoint(sql.left(), sql.bottom() + 1 + lineSpacing), m_openStamp->sizeHint());
}

QTextEdit *HistoryList::sqlText(int row) const
{
    for (const Overlay *overlay : {&m_held, &m_hover}) {
        if (overlay->text->isVisible() && row >= 0 && overlay->entry == idOf(row))
            return overlay->text;
    }
    return nullptr;
}

bool HistoryList::covered(int row) const
{
    return sqlText(row) != nullptr;
}

bool HistoryList::drawnPressed(int row) const
{
    const QUuid id = idOf(row);
    return (m_pressedInside && m_pressed == id)
        || (m_spaceDown && hasFocus() && currentIndex().row() == row);
}

bool HistoryList::drawnFocused(int row) const
{
    return hasFocus() && currentIndex().row() == row;
}

void HistoryList::repaintRow(int row)
{
    if (row >= 0)
        viewport()->update(visualRect(m_model->index(row, 0)));
}

void HistoryList::place(Overlay &overlay, int row)
{
    const int before = rowOf(overlay.entry);
    if (row < 0) {
        overlay.entry = QUuid();
        overlay.text->hide();
        repaintRow(before);
        return;
    }
    const QUuid id = idOf(row);
    if (overlay.entry != id) {
        overlay.entry = id;
        overlay.text->setPlainText(
            m_model->index(row, 0).data(HistoryModel::PreviewRole).toString());
        layOutAsSQL(overlay.text->document(), m_sqlFont);
    }
    overlay.text->setGeometry(sqlRect(row));
    overlay.text->show();
    repaintRow(before);
    repaintRow(row);
}

void HistoryList::placeOverlays()
{
    for (Overlay *overlay : {&m_held, &m_hover}) {
        const int row = rowOf(overlay->entry);
        if (row >= 0)
            overlay->text->setGeometry(sqlRect(row));
    }
}

void HistoryList::updateGeometries()
{
    QListView::updateGeometries();
    placeOverlays();
}

void HistoryList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Statements wrap anew at another width, and the rows' heights change with them.
    scheduleDelayedItemsLayout();
}

bool HistoryList::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel over a statement scrolls the list, never the statement's few lines in its box:
    // left unaccepted, it goes on to the list.
    const bool overlay = watched == m_hover.text || watched == m_held.text
        || watched == m_hover.text->viewport() || watched == m_held.text->viewport();
    if (overlay && event->type() == QEvent::Wheel) {
        event->ignore();
        return true;
    }
    // A press in the text under the pointer starts another selection: the one held till now goes,
    // and this text holds the new one.
    if (event->type() == QEvent::MouseButtonPress && watched == m_hover.text->viewport()
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        QTextCursor cursor = m_held.text->textCursor();
        cursor.clearSelection();
        m_held.text->setTextCursor(cursor);
        std::swap(m_hover, m_held);
        place(m_hover, -1);
    }
    return QListView::eventFilter(watched, event);
}

void HistoryList::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int row = indexAt(at).row();
    if (event->button() == Qt::LeftButton && row >= 0 && openRect(row).contains(at)) {
        m_pressed = idOf(row);
        m_pressedInside = true;
        repaintRow(row);
    }
    // The row under the pointer becomes the current one, and the list takes the focus.
    QListView::mousePressEvent(event);
}

void HistoryList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Two clicks, as on any button.
    mousePressEvent(event);
}

void HistoryList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int row = indexAt(at).row();
    if (!m_pressed.isNull()) {
        // The button shows pressed only while the pointer is over it, as a real one does.
        const bool inside = row >= 0 && idOf(row) == m_pressed && openRect(row).contains(at);
        if (inside != m_pressedInside) {
            m_pressedInside = inside;
            repaintRow(rowOf(m_pressed));
        }
    } else if (row >= 0 && sqlRect(row).contains(at) && idOf(row) != m_held.entry) {
        place(m_hover, row);
    }
    QListView::mouseMoveEvent(event);
}

void HistoryList::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_pressed.isNull())
        return;
    // A click: pressed and released over the same row's button.
    const QUuid pressed = std::exchange(m_pressed, QUuid());
    m_pressedInside = false;
    const QPoint at = event->position().toPoint();
    const int row = indexAt(at).row();
    repaintRow(rowOf(pressed));
    if (row >= 0 && idOf(row) == pressed && openRect(row).contains(at))
        emit openRequested(row);
}

void HistoryList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    m_spaceDown = false;
    QListView::currentChanged(current, previous);
    repaintRow(previous.row());
    repaintRow(current.row());
}

bool HistoryList::focusNextPrevChild(bool next)
{
    // Tab walks the rows' buttons one by one, as it did the buttons themselves.
    const int row = currentIndex().row() + (next ? 1 : -1);
    if (hasFocus() && currentIndex().isValid() && row >= 0 && row < m_model->rowCount()) {
        setCurrentIndex(m_model->index(row, 0));
        return true;
    }
    return QListView::focusNextPrevChild(next);
}

void HistoryList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    const int rows = m_model->rowCount();
    if (rows > 0 && event->reason() == Qt::TabFocusReason)
        setCurrentIndex(m_model->index(0, 0));
    else if (rows > 0 && event->reason() == Qt::BacktabFocusReason)
        setCurrentIndex(m_model->index(rows - 1, 0));
    else if (rows > 0 && !currentIndex().isValid() && event->reason() != Qt::MouseFocusReason)
        // A click makes the row under the pointer current itself.
        setCurrentIndex(m_model->index(0, 0));
    repaintRow(currentIndex().row());
}

void HistoryList::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    m_spaceDown = false;
    repaintRow(currentIndex().row());
}

void HistoryList::copy()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    if (m_held.entry == idOf(current.row()) && m_held.text->textCursor().hasSelection()) {
        m_held.text->copy();
        return;
    }
    // The entry shows only the head of its statement; the copy is all of it.
    QGuiApplication::clipboard()->setText(current.data(HistoryModel::SqlRole).toString());
}

void HistoryList::keyPressEvent(QKeyEvent *event)
{
    // The view's own copy takes the shortened text that is shown.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    const int row = currentIndex().row();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (row >= 0 && plain && event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat()) {
            m_spaceDown = true;
            repaintRow(row);
        }
        event->accept();
        return;
    }
    if (row >= 0 && plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        emit openRequested(row);
        return;
    }
    QListView::keyPressEvent(event);
}

void HistoryList::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_spaceDown) {
        m_spaceDown = false;
        event->accept();
        const int row = currentIndex().row();
        repaintRow(row);
        if (row >= 0)
            emit openRequested(row);
        return;
    }
    QListView::keyReleaseEvent(event);
}

} // namespace Velmorant
