#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <map>
#include <vector>

class QLabel;
class QPushButton;

namespace Velmorant {

class HistoryModel;

// Draws the history model as its list: per entry a line of figures, the head of its statement
// and an "Open in editor" button, with a hairline below. It makes no widget per row: a hidden
// label and button, set up as a row's own would be, are drawn at each row in view, and one
// selectable label follows the pointer onto the statement it is over so its text can still be
// selected. The host scrolls it; a click on a row's button is reported, never acted on here.
class HistoryList : public QWidget {
    Q_OBJECT
public:
    explicit HistoryList(HistoryModel *model, QWidget *parent = nullptr);

    // Where a row's parts are drawn, in this widget's coordinates; null past the last row.
    QRect rowRect(int row) const;
    QRect sqlRect(int row) const;
    QRect openRect(int row) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void openRequested(int row);
    // The keyboard focus moved to the button at this area.
    void buttonFocused(const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Where every row goes at one width.
    struct Layout {
        std::vector<int> tops;
        int height = 0;
    };
    // What one entry needs of room, measured once: entries never change.
    struct Measure {
        int figuresWidth = 0;
        // Printable ASCII lines, but for a closing ellipsis: their number and the widest.
        bool plain = false;
        bool ellipsis = false;
        int lines = 0;
        int widest = 0;
        // The statement's height by width, where it is not plain or may wrap.
        QHash<int, int> heights;
    };
    // One row's figures, placed along its first line.
    struct Figure {
        QString text;
        QRect area;
    };

    void invalidate();
    const Layout &layout(int width) const;
    const Layout &layout() const { return layout(width()); }
    Measure &measure(int row) const;
    int minimumWidth() const;
    int labelHeight(const QString &text, int width) const;
    int sqlHeight(int row, int width) const;
    int rowAt(int y) const;
    QUuid idOf(int row) const;
    std::vector<Figure> figures(int row, const QRect &line) const;
    void placeOverlay(int row);
    int focusedRow() const;
    void focusRow(int row);

    HistoryModel *m_model;
    QFont m_figureFont;
    int m_figureHeight = 0;
    QLabel *m_sqlStamp;
    QPushButton *m_openStamp;
    QLabel *m_overlay;
    int m_overlayRow = -1;

    mutable std::map<int, Layout> m_layouts;
    mutable int m_minimumWidth = -1;
    mutable QHash<QUuid, Measure> m_measures;
    // The height of plain statements by their number of lines and closing ellipsis.
    mutable QHash<int, int> m_plainHeights;

    QUuid m_pressed;
    bool m_pressedInside = false;
    // The entry whose button has the keyboard focus while the list has it.
    QUuid m_focused;
    bool m_spaceDown = false;
};

} // namespace Velmorant
