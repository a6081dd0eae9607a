#pragma once

#include <QSplitter>

namespace Velmorant {

// A split view whose divider shows as a hairline in the shared look's line colour, inside a
// strip a few pixels wide that the pointer can find and drag.
class HairlineSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit HairlineSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    QSplitterHandle *createHandle() override;
};

} // namespace Velmorant
