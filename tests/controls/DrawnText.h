#pragma once

#include <QAccessible>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextItem>
#include <QTextLayout>

#include <vector>

namespace Velmorant::DrawnTextTest {

// The text a label shows, as Qt hands it to assistive tools: markup that the label renders is
// gone from it, so "<b>x</b>" read as rich text comes back as "x".
inline QString shownText(QLabel &label)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&label);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Whether a view draws the line of the block that holds `position` from left to right: its first
// character stands left of its last. A line laid out right to left reads mirrored, its first
// character at the right edge.
inline bool drawnLeftToRight(const QPlainTextEdit &view, int position)
{
    const QTextBlock block = view.document()->findBlock(position);
    // Asking for the block's extent lays it out, as painting it would.
    view.document()->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(0);
    const int last = block.length() - 2;
    return line.isValid() && last > 0
        && line.lineNumber() == block.layout()->lineForTextPosition(last).lineNumber()
        && line.cursorToX(0) < line.cursorToX(last);
}

// One run of text as a widget painted it, and the box its glyphs fill, in the widget's
// coordinates: a text wider than the room it was given shows as a box past that room.
struct Piece {
    QString text;
    QRectF area;
};

namespace Detail {

class Recorder : public QPaintEngine {
public:
    Recorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawPath(const QPainterPath &) override { }
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        const QRectF box(
            at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        pieces.push_back(Piece {item.text(), m_transform.mapRect(box)});
    }

    std::vector<Piece> pieces;

private:
    QTransform m_transform;
};

class Device : public QPaintDevice {
public:
    explicit Device(const QSize &size)
        : m_size(size)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_recorder; }
    Recorder &recorder() { return m_recorder; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    mutable Recorder m_recorder;
};

} // namespace Detail

// Every run of text that the widget (and the children drawn with it) paints, in painting order.
inline std::vector<Piece> paintedTexts(QWidget &widget)
{
    Detail::Device device(widget.size());
    widget.render(&device);
    return device.recorder().pieces;
}

} // namespace Velmorant::DrawnTextTest
