#pragma once

#include <QBasicTimer>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <vector>

class QAccessibleInterface;
class QStyleOptionFrame;

namespace Velmorant {

// A one-line text field for texts of any length, such as the values a user types or pastes. A
// line editor lays out and draws its whole text on every key and every cursor move, which holds
// the window for a fifth of a second at a megabyte; this field lays out only a stretch of the
// text around the cursor, far wider than the field, so that a key costs the same at any length.
// Line breaks in the text show as spaces; the text keeps them.
class LongTextField : public QWidget {
    Q_OBJECT
public:
    explicit LongTextField(QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // Replaces the text, with the cursor at its end and no undo history.
    void setText(const QString &text);
    // With a frame the field draws a line editor's panel, as a form's field does; without one,
    // only the text on the base colour, as an editor inside a cell.
    void setFrame(bool frame);
    bool hasFrame() const { return m_frame; }
    // Shown while the text is empty.
    void setPlaceholderText(const QString &text);
    const QString &placeholderText() const { return m_placeholder; }
    qsizetype cursorPosition() const { return m_cursor; }
    void setCursorPosition(qsizetype position);
    bool hasSelectedText() const { return m_cursor != m_anchor; }
    QString selectedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void selectAll();
    void copy() const;
    void cut();
    void paste();
    void undo();
    void redo();

signals:
    // A change made by the user (keys, mouse, menu, clipboard, input method, a screen reader),
    // never by setText().
    void textEdited(const QString &text);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    class Accessible;
    static QAccessibleInterface *accessibleFor(const QString &className, QObject *object);

    // What made a change. A run of typing, of Backspace or of Delete is undone as one step, as
    // in a line editor.
    enum class Edit { Typing, Backspace, Delete, Other };
    // One step of the undo history: `removed` at `position` was replaced by `inserted`.
    struct Change {
        qsizetype position = 0;
        QString removed;
        QString inserted;
        qsizetype cursorBefore = 0;
        qsizetype anchorBefore = 0;
        Edit edit = Edit::Other;
    };

    qsizetype selectionStart() const { return std::min(m_cursor, m_anchor); }
    qsizetype selectionEnd() const { return std::max(m_cursor, m_anchor); }
    // Replaces [from, to) by the text and puts the cursor after it.
    void replace(qsizetype from, qsizetype to, const QString &inserted, Edit edit);
    void insert(const QString &text, Edit edit);
    void removeSelection();
    // Removes the selection, or else the text from the cursor to the position.
    void removeTo(qsizetype position, Edit edit);
    // Selects from the cursor to the position (the cursor going there), then removes the
    // selection; undone, the selection comes back.
    void removeAsSelection(qsizetype position);
    void moveCursor(qsizetype position, bool select);
    // The position one character, or one word, before or after the cursor.
    qsizetype step(qsizetype from, int direction, QTextLayout::CursorMode mode) const;
    // The next word start after `from`, or the one before it, looked for outside the stretch.
    qsizetype wordEdgeBeyond(qsizetype from, int direction) const;
    qsizetype positionAt(const QPointF &point) const;
    // Where the character at the position is drawn; empty when it lies outside the stretch.
    QRect characterRect(qsizetype position) const;
    void selectWordAt(qsizetype position);
    // Lays out the stretch around the cursor again; a stretch that moves keeps the cursor where
    // it was on screen.
    void layOut(qreal caretOnScreen);
    void keepCaretVisible();
    qreal caretX() const;
    qreal caretOnScreen() const { return caretX() - m_scroll; }
    QPointF origin() const;
    QRect caretRect() const;
    QStyleOptionFrame frameOption() const;
    // Where the text goes: inside the frame, if any.
    QRect textArea() const;
    void restartBlinking();
    bool handlesKey(const QKeyEvent *event) const;
    // Tells the user and screen readers of a change of [position, position + removed) to
    // `inserted`, and of where the cursor and the selection are.
    void edited(qsizetype position, const QString &removed, const QString &inserted);
    void tellCursor();

    QString m_text;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    QString m_preedit;
    std::vector<Change> m_undo;
    std::vector<Change> m_redo;
    // The next change starts a step of its own.
    bool m_stepEnds = true;

    // The laid-out stretch [m_start, m_end) of the text, and the x of the stretch's layout that
    // lies at the field's left edge.
    QTextLayout m_layout;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
    bool m_laidOut = false;
    qreal m_scroll = 0;

    QBasicTimer m_blink;
    bool m_caretShown = true;
    // Runs for a double click's time after one: a press near it then takes the whole text.
    QBasicTimer m_tripleClick;
    QPointF m_doubleClickedAt;
    bool m_frame = false;
    QString m_placeholder;
};

} // namespace Velmorant
