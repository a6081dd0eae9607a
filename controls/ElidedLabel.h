#pragma once

#include <QLabel>

namespace Velmorant {

// One line of plain text shortened with an ellipsis when room runs out; text() keeps the whole
// text. Names are shown as stored: never read as markup.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode;
};

} // namespace Velmorant
