#pragma once

#include <QComboBox>

namespace Velmorant {

// The program's pop-up of entries. The wheel changes its entry only once the user has focused
// it; over a picker without focus the wheel scrolls the form around it, so that scrolling past
// a picker never picks anything.
class Picker : public QComboBox {
    Q_OBJECT
public:
    explicit Picker(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace Velmorant
