#pragma once

#include <QWidget>

namespace Velmorant {

// A row drawn on the silver header gradient.
class GradientBar : public QWidget {
    Q_OBJECT
public:
    explicit GradientBar(QWidget *parent = nullptr);
    // A white hairline along the top edge.
    void setTopHighlight(bool on) { m_highlight = on; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_highlight = false;
};

} // namespace Velmorant
