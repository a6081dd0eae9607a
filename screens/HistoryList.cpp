#include "screens/HistoryList.h"

#include "controls/Palette.h"
#include "screens/HistoryModel.h"
#include "screens/SessionFrame.h"
#include "screens/SessionRules.h"

#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

#include <algorithm>

namespace Velmorant {

using namespace SessionLook;

namespace {

// A row is padded 9 above and below, its three lines stand 8 apart, and the figures of its first
// line too; a 1-point hairline closes it.
constexpr int rowPadding = 9;
constexpr int lineSpacing = 8;
constexpr int figureSpacing = 8;
constexpr int hairline = 1;
// A plain line this much narrower than the row never wraps.
constexpr int roomToSpare = 32;
// Widths whose layout is kept at once.
constexpr int keptWidths = 8;

QLabel *sqlLabel(QWidget *parent)
{
    auto *sql = new QLabel(parent);
    sql->setTextFormat(Qt::PlainText);
    sql->setFont(textFont(13, QFont::Normal, true));
    sql->setWordWrap(true);
    // A line without a break (a dump's hex or a long value) is cut at the row's edge rather than
    // widening the list past the window.
    QSizePolicy fitted = sql->sizePolicy();
    fitted.setHorizontalPolicy(QSizePolicy::Ignored);
    sql->setSizePolicy(fitted);
    sql->setMaximumHeight(
        sql->fontMetrics().lineSpacing() * int(SessionRules::historyPreviewLines) + 2);
    sql->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sql->hide();
    return sql;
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

} // namespace

HistoryList::HistoryList(HistoryModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_figureFont(textFont(12))
    , m_figureHeight(QFontMetrics(m_figureFont).height())
    , m_sqlStamp(sqlLabel(this))
    , m_openStamp(new ButtonStamp(QStringLiteral("Open in editor"), this))
    , m_overlay(sqlLabel(this))
{
    setObjectName(QStringLiteral("historyEntries"));
    setAutoFillBackground(false);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_sqlStamp->setObjectName(QString());
    m_overlay->setObjectName(QStringLiteral("historySQLSelection"));
    m_openStamp->setFont(textFont(12));
    m_openStamp->setAutoDefault(false);
    m_openStamp->hide();
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryList::invalidate);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &HistoryList::invalidate);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &HistoryList::invalidate);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &HistoryList::invalidate);
}

void HistoryList::invalidate()
{
    m_layouts.clear();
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
    setFocusPolicy(m_model->rowCount() > 0 ? Qt::TabFocus : Qt::NoFocus);
    placeOverlay(-1);
    updateGeometry();
    update();
}

QUuid HistoryList::idOf(int row) const
{
    return m_model->index(row, 0).data(HistoryModel::IdRole).toUuid();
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
        const QFontMetrics sqlMetrics(m_sqlStamp->font());
        const QList<QStringView> lines = QStringView(preview).split(u'\n');
        made.lines = int(lines.size());
        for (const QStringView line : lines)
            made.widest = std::max(made.widest, sqlMetrics.horizontalAdvance(line.toString()));
        if (made.ellipsis)
            made.widest += sqlMetrics.horizontalAdvance(QString(u'\u2026'));
    }
    return *m_measures.insert(id, made);
}

int HistoryList::labelHeight(const QString &text, int width) const
{
    m_sqlStamp->setText(text);
    return std::clamp(m_sqlStamp->heightForWidth(width), 0, m_sqlStamp->maximumHeight());
}

int HistoryList::sqlHeight(int row, int width) const
{
    Measure &measured = measure(row);
    // Plain text whose every line fits, with room to spare, takes as many lines as it has: its
    // height is that of any such text, measured once. Anything else is laid out as the label would.
    if (measured.plain && measured.widest + roomToSpare < width) {
        const int key = measured.lines * 2 + (measured.ellipsis ? 1 : 0);
        auto found = m_plainHeights.constFind(key);
        if (found == m_plainHeights.constEnd()) {
            QStringList sample(measured.lines, QStringLiteral("x"));
            if (measured.ellipsis)
                sample.last() += u'\u2026';
            found = m_plainHeights.insert(key, labelHeight(sample.join(u'\n'), width));
        }
        return *found;
    }
    auto found = measured.heights.constFind(width);
    if (found != measured.heights.constEnd())
        return *found;
    if (measured.heights.size() >= keptWidths)
        measured.heights.clear();
    const int height
        = labelHeight(m_model->index(row, 0).data(HistoryModel::PreviewRole).toString(), width);
    measured.heights.insert(width, height);
    return height;
}

const HistoryList::Layout &HistoryList::layout(int width) const
{
    // The host asks at a few widths in turn (with and without the scroll bar, at its least): each
    // is kept until the list changes.
    auto found = m_layouts.find(width);
    if (found != m_layouts.end())
        return found->second;
    if (m_layouts.size() >= size_t(keptWidths))
        m_layouts.clear();
    Layout &made = m_layouts[width];
    const int rows = m_model->rowCount();
    made.tops.reserve(size_t(rows));
    const int fixed = 2 * rowPadding + m_figureHeight + 2 * lineSpacing
        + m_openStamp->sizeHint().height() + hairline;
    int y = 0;
    for (int row = 0; row < rows; ++row) {
        made.tops.push_back(y);
        y += fixed + sqlHeight(row, width);
    }
    made.height = y;
    return made;
}

int HistoryList::minimumWidth() const
{
    if (m_minimumWidth < 0) {
        m_minimumWidth = m_openStamp->sizeHint().width();
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_minimumWidth = std::max(m_minimumWidth, measure(row).figuresWidth);
    }
    return m_minimumWidth;
}

int HistoryList::heightForWidth(int width) const
{
    // Never narrower than the figures' line: the host scrolls sideways first. (Laying out every
    // statement at a width it is never shown at would cost the most.)
    return layout(std::max(width, minimumWidth())).height;
}

QSize HistoryList::sizeHint() const
{
    return QSize(minimumSizeHint().width(), heightForWidth(width()));
}

QSize HistoryList::minimumSizeHint() const
{
    // The height follows the width: the host asks for it at the width it gives.
    return QSize(minimumWidth(), 0);
}

int HistoryList::rowAt(int y) const
{
    const std::vector<int> &tops = layout().tops;
    if (tops.empty() || y < 0 || y >= layout().height)
        return -1;
    return int(std::upper_bound(tops.begin(), tops.end(), y) - tops.begin()) - 1;
}

QRect HistoryList::rowRect(int row) const
{
    const Layout &rows = layout();
    if (row < 0 || size_t(row) >= rows.tops.size())
        return {};
    const int bottom
        = size_t(row) + 1 < rows.tops.size() ? rows.tops[size_t(row) + 1] : rows.height;
    return QRect(0, rows.tops[size_t(row)], width(), bottom - rows.tops[size_t(row)]);
}

QRect HistoryList::sqlRect(int row) const
{
    const QRect area = rowRect(row);
    if (area.isNull())
        return {};
    return QRect(0, area.top() + rowPadding + m_figureHeight + lineSpacing, width(),
        sqlHeight(row, width()));
}

QRect HistoryList::openRect(int row) const
{
    const QRect sql = sqlRect(row);
    if (sql.isNull())
        return {};
    return QRect(QPoint(0, sql.bottom() + 1 + lineSpacing), m_openStamp->sizeHint());
}

std::vector<HistoryList::Figure> HistoryList::figures(int row, const QRect &line) const
{
    const QModelIndex index = m_model->index(row, 0);
    const QFontMetrics metrics(m_figureFont);
    std::vector<Figure> placed;
    // Date and time from the leading edge, the rest against the trailing one.
    int left = line.left();
    for (const int role : {HistoryModel::DateRole, HistoryModel::TimeRole}) {
        const QString text = index.data(role).toString();
        const int width = textWidth(metrics, text);
        placed.push_back(Figure {text, QRect(left, line.top(), width, line.height())});
        left += width + figureSpacing;
    }
    int right = line.right() + 1;
    for (const int role :
        {HistoryModel::ElapsedRole, HistoryModel::RowsRole, HistoryModel::DatabaseRole}) {
        const QString text = index.data(role).toString();
        const int width = textWidth(metrics, text);
        right -= width;
        placed.push_back(Figure {text, QRect(right, line.top(), width, line.height())});
        right -= figureSpacing;
    }
    return placed;
}

void HistoryList::paintEvent(QPaintEvent *event)
{
    const QRect area = event->rect();
    const int rows = m_model->rowCount();
    QPainter painter(this);
    for (int row = std::max(0, rowAt(area.top())); row < rows; ++row) {
        const QRect whole = rowRect(row);
        if (whole.top() > area.bottom())
            break;
        const QRect line(0, whole.top() + rowPadding, width(), m_figureHeight);
        painter.setFont(m_figureFont);
        painter.setPen(Palette::muted());
        // Drawn as written: no "&" becomes a mnemonic, no markup is read.
        for (const Figure &figure : figures(row, line))
            painter.drawText(figure.area, Qt::AlignLeft | Qt::AlignVCenter, figure.text);

        const QRect sql = sqlRect(row);
        if (row != m_overlayRow) {
            m_sqlStamp->setText(m_model->index(row, 0).data(HistoryModel::PreviewRole).toString());
            drawStamp(painter, m_sqlStamp, sql, devicePixelRatioF());
        }
        const QUuid id = idOf(row);
        m_openStamp->setDown(
            (m_pressedInside && m_pressed == id) || (m_spaceDown && m_focused == id));
        if (hasFocus() && m_focused == id)
            static_cast<ButtonStamp *>(m_openStamp)
                ->drawFocused(painter, openRect(row), devicePixelRatioF());
        else
            drawStamp(painter, m_openStamp, openRect(row), devicePixelRatioF());
        m_openStamp->setDown(false);

        painter.fillRect(
            QRect(0, whole.bottom() + 1 - hairline, width(), hairline), Palette::line());
    }
}

void HistoryList::placeOverlay(int row)
{
    m_overlayRow = row;
    if (row < 0) {
        m_overlay->hide();
        return;
    }
    m_overlay->setText(m_model->index(row, 0).data(HistoryModel::PreviewRole).toString());
    m_overlay->setGeometry(sqlRect(row));
    m_overlay->show();
}

void HistoryList::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    if (event->button() != Qt::LeftButton || row < 0 || !openRect(row).contains(at)) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = idOf(row);
    m_pressedInside = true;
    // As a button does, the pressed one takes the focus.
    m_focused = m_pressed;
    setFocus(Qt::MouseFocusReason);
    update(openRect(row));
    event->accept();
}

void HistoryList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    if (!m_pressed.isNull()) {
        // The button shows pressed only while the pointer is over it, as a real one does.
        const bool inside = row >= 0 && idOf(row) == m_pressed && openRect(row).contains(at);
        if (inside != m_pressedInside) {
            m_pressedInside = inside;
            update();
        }
        event->accept();
        return;
    }
    if (row >= 0 && row != m_overlayRow && sqlRect(row).contains(at)) {
        const int previous = m_overlayRow;
        placeOverlay(row);
        update(sqlRect(previous));
    }
    QWidget::mouseMoveEvent(event);
}

void HistoryList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed.isNull()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A click: pressed and released over the same row's button.
    const QUuid pressed = std::exchange(m_pressed, QUuid());
    m_pressedInside = false;
    event->accept();
    update();
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    if (row >= 0 && idOf(row) == pressed && openRect(row).contains(at))
        emit openRequested(row);
}

void HistoryList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_overlayRow >= 0)
        m_overlay->setGeometry(sqlRect(m_overlayRow));
}

int HistoryList::focusedRow() const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (idOf(row) == m_focused)
            return row;
    }
    return -1;
}

void HistoryList::focusRow(int row)
{
    m_focused = idOf(row);
    m_spaceDown = false;
    update();
    emit buttonFocused(openRect(row));
}

bool HistoryList::focusNextPrevChild(bool next)
{
    // Tab walks the rows' buttons one by one, as it did the buttons themselves.
    const int row = focusedRow() + (next ? 1 : -1);
    if (hasFocus() && focusedRow() >= 0 && row >= 0 && row < m_model->rowCount()) {
        focusRow(row);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void HistoryList::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    const int rows = m_model->rowCount();
    if (event->reason() == Qt::TabFocusReason || (focusedRow() < 0 && rows > 0))
        focusRow(0);
    else if (event->reason() == Qt::BacktabFocusReason)
        focusRow(rows - 1);
    else
        update();
}

void HistoryList::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_spaceDown = false;
    update();
}

void HistoryList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && focusedRow() >= 0) {
        if (!event->isAutoRepeat()) {
            m_spaceDown = true;
            update();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HistoryList::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_spaceDown) {
        m_spaceDown = false;
        update();
        event->accept();
        const int row = focusedRow();
        if (row >= 0)
            emit openRequested(row);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

} // namespace Velmorant
