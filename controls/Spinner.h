#pragma once

#include <QWidget>

class QTimer;

namespace Velmorant {

// The indeterminate progress indicator: spokes round the centre, fading behind the leading one.
// It turns only while it is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    // How the spokes look and how fast they turn; lengths in pixels from the centre.
    struct Spokes {
        int count = 12;
        double inner = 0;
        double outer = 0;
        double width = 1.5;
        // The opacity of the spoke furthest behind the leading one.
        double faintest = 0.15;
        int stepMilliseconds = 80;
    };
    // Twelve spokes in proportion to the size.
    static Spokes wheel(int size);

    explicit Spinner(int size, QWidget *parent = nullptr);
    Spinner(int size, const Spokes &spokes, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    Spokes m_spokes;
    int m_step = 0;
    QTimer *m_timer;
};

} // namespace Velmorant
