#pragma once

#include <QComboBox>

namespace Velmorant {

// The program's pop-up of entries. It never takes the wheel, focused or not: the wheel scrolls
// the form around it, so that scrolling past a picker just used never picks anything; the arrow
// keys still step a focused picker. An entry wider than the picker is shortened with an ellipsis
// rather than cut, and a number that ends it stays whole ("Stat… 2000").
class Picker : public QComboBox {
    Q_OBJECT
public:
    explicit Picker(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Velmorant
