/*
 * Gives a splitter handles that paint a panel-coloured strip with a one-pixel line through it;
 * QSplitter gets them by calling createHandle().
 */
#include "controls/HairlineSplitter.h"

#include "controls/Palette.h"

#include <QPainter>
#include <QSplitterHandle>

namespace Velmorant {

namespace {

constexpr int gripWidth = 5;

class HairlineHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::panel());
        const QRect area = rect();
        // orientation() is the splitter's: Vertical stacks the widgets, so the line runs across.
        // In a strip 5 pixels high the centre is row 2, leaving two pixels on either side.
        const QRect line = orientation() == Qt::Vertical
            ? QRect(area.left(), area.center().y(), area.width(), 1)
            : QRect(area.center().x(), area.top(), 1, area.height());
        painter.fillRect(line, Palette::line());
    }
};

} // namespace

HairlineSplitter::HairlineSplitter(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(gripWidth);
}

QSplitterHandle *HairlineSplitter::createHandle()
{
    return new HairlineHandle(orientation(), this);
}

} // namespace Velmorant
