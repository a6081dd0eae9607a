#pragma once

#include <QColor>
#include <QWidget>

namespace Velmorant {

// A small round light in one colour.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(QWidget *parent = nullptr);
    void setColour(const QColor &colour);
    const QColor &colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

} // namespace Velmorant
