#pragma once

#include <QHash>
#include <QListView>
#include <QUuid>

#include <map>
#include <vector>

class QPushButton;
class QTextEdit;

namespace Velmorant {

class HistoryModel;

// The history model as its list: per entry a line of figures, the head of its statement and an
// "Open in editor" button, with a hairline below. An item view with a delegate that draws the
// rows, so that it takes the focus, keeps a current entry (Up, Down, Tab; Return and Space open
// it) and shows its entries to assistive tools; it makes no widget per row. The statement's text
// is selectable as in any text view: a selectable view of it lies over the entry under the
// pointer, and the one that holds a selection stays until the user makes another. A click on a
// row's button is reported, never acted on here.
class HistoryList : public QListView {
    Q_OBJECT
public:
    explicit HistoryList(HistoryModel *model, QWidget *parent = nullptr);

    // Where a row's parts are drawn, in the viewport's coordinates; null past the last row.
    QRect rowRect(int row) const;
    QRect sqlRect(int row) const;
    QRect openRect(int row) const;
    // The selectable view of a row's statement while one lies over it, else none.
    QTextEdit *sqlText(int row) const;

    // What the delegate measures and draws with.
    int rowHeight(int row) const;
    // The width the rows are laid out at, and the least that their figures and button need.
    int layoutWidth() const;
    int entriesWidth() const;
    bool covered(int row) const;
    bool drawnPressed(int row) const;
    bool drawnFocused(int row) const;
    QPushButton *buttonStamp() const { return m_openStamp; }
    const QFont &figureFont() const { return m_figureFont; }
    int figureHeight() const { return m_figureHeight; }
    const QFont &sqlFont() const { return m_sqlFont; }
    int sqlHeight(int row, int width) const;

public slots:
    // Ctrl+C and the Edit menu's Copy: the current entry's whole statement, or what the user
    // selected in its text.
    void copy();

signals:
    void openRequested(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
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
    // A selectable view of one entry's statement.
    struct Overlay {
        QTextEdit *text = nullptr;
        QUuid entry;
    };

    void invalidate();
    Measure &measure(int row) const;
    int textHeight(const QString &text, int width) const;
    QUuid idOf(int row) const;
    int rowOf(const QUuid &id) const;
    void place(Overlay &overlay, int row);
    void placeOverlays();
    void repaintRow(int row);

    HistoryModel *m_model;
    QFont m_figureFont;
    int m_figureHeight = 0;
    QFont m_sqlFont;
    QPushButton *m_openStamp;
    // Over the entry under the pointer, and over the entry whose text the user selected last.
    Overlay m_hover;
    Overlay m_held;

    mutable int m_minimumWidth = -1;
    mutable QHash<QUuid, Measure> m_measures;
    // The height of plain statements by their number of lines and closing ellipsis.
    mutable QHash<int, int> m_plainHeights;

    QUuid m_pressed;
    bool m_pressedInside = false;
    bool m_spaceDown = false;
};

} // namespace Velmorant
