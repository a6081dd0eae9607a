/*
 * Edits one line of text that may be very long by laying out a stretch of it around the cursor, so
 * the cost of a key press in the layout doesn't grow with the text. User edits go through
 * replace(), which records an undo step, changes m_text, calls layOut() and reports through
 * edited(); cursor moves go through layOut() and tellCursor(). Cursor, anchor and stretch bounds
 * are positions in m_text, while the layout counts from m_start and also holds the preedit text at
 * the cursor. Code that changes the cursor or text reads caretOnScreen() first, because the old
 * layout is needed for it.
 */
#include "controls/LongTextField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace Velmorant {

namespace {

// Characters laid out on each side of the cursor when the stretch is placed, and how close the
// cursor may come to an end of the stretch before it is placed again: a field a few thousand
// pixels wide is always filled.
constexpr qsizetype reach = 4096;
// Must stay below `reach`: a stretch placed afresh leaves 4096 characters on each side, so the
// cursor can move 3072 of them before it comes closer than 1024 to an end and the stretch is
// placed again.
constexpr qsizetype margin = 1024;
// Room between the text and the edges of its area, as a line editor leaves.
constexpr int horizontalMargin = 2;
// With horizontalMargin it enters both the size hints and the placing of the text, so a change
// moves the field out of line with line editors beside it.
constexpr int verticalMargin = 1;

// Line breaks would start a new line in a layout of one line; they show as spaces, as a line
// editor shows them.
QString shownStretch(QStringView text)
{
    // One character is exchanged for exactly one other, so an offset in the layout stays an offset
    // from m_start. The copy alone is changed: m_text keeps its line breaks, and copying gives
    // them back.
    QString shown = text.toString();
    for (QChar &character : shown) {
        const char16_t code = character.unicode();
        if ((code < 0x20 && code != u'\t') || code == QChar::LineSeparator
            || code == QChar::ParagraphSeparator)
            character = u' ';
    }
    return shown;
}

// What a line editor takes as typed text: besides the printable characters, the formatting
// marks that keyboards type (zero-width joiners and non-joiners, direction marks) and the
// characters of private use.
bool isTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    // Formatting marks are let through before the modifiers are looked at, so a layout that types
    // them with Ctrl held still works.
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    // Ctrl with a letter gives a control character; AltGr gives Ctrl+Alt and real text.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier))
        return false;
    // A character beyond the first 65536 arrives as two code units, and the first on its own
    // doesn't count as printable, so the pair is tested as a pair.
    return first.isPrint() || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// The standard keys that keyPressEvent() acts on. handlesKey() claims them before the window's
// shortcuts can, so a key added to one of the two places belongs in the other as well.
const QKeySequence::StandardKey editingKeys[] = {
    QKeySequence::Copy,
    QKeySequence::Cut,
    QKeySequence::Paste,
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::SelectAll,
    QKeySequence::Delete,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::MoveToStartOfBlock,
    QKeySequence::MoveToEndOfBlock,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfBlock,
    QKeySequence::SelectEndOfBlock,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
};

} // namespace

// Sets the widget up as a line editor would be: focus by click and Tab, input methods on, fixed
// height.
LongTextField::LongTextField(QWidget *parent)
    : QWidget(parent)
{
    // A function-local static runs its initialiser once per process, so the factory is installed
    // with the first field and not again with later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&LongTextField::accessibleFor);
        return true;
    }();
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt then doesn't clear the background before painting, so paintEvent() has to fill the whole
    // widget itself; setFrame() turns this off while a frame is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    // Gives the layout its one line from the start: positionAt() and keepCaretVisible() take
    // lineAt(0) without asking whether there is one.
    layOut(0);
}

// Replaces the text from the program's side: the undo history goes, the cursor moves to the end,
// and textEdited is not emitted, unlike for edits through replace().
void LongTextField::setText(const QString &text)
{
#if QT_CONFIG(accessibility)
    // Sent while m_text still holds the old text, which the event carries beside the new one.
    if (text != m_text) {
        QAccessibleTextUpdateEvent event(this, 0, m_text, text);
        QAccessible::updateAccessibility(&event);
    }
#endif
    m_text = text;
    m_cursor = m_anchor = m_text.size();
    m_preedit.clear();
    m_undo.clear();
    m_redo.clear();
    m_stepEnds = true;
    // Makes layOut() choose a new stretch and ignore the old caret place. With 100000 characters
    // the cursor stands at 100000, so the stretch becomes 95904 to 100000; the scroll starts at 0
    // and keepCaretVisible() moves it to the caret.
    m_laidOut = false;
    m_scroll = 0;
    layOut(0);
}

// Takes positions out of range and brings them to the nearest end; a selection is dropped.
void LongTextField::setCursorPosition(qsizetype position)
{
    moveCursor(std::clamp<qsizetype>(position, 0, m_text.size()), false);
}

void LongTextField::setFrame(bool frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    // A panel may leave its corners to the parent.
    setAttribute(Qt::WA_OpaquePaintEvent, !frame);
    // The frame's width is part of both size hints, and it also narrows the text area, so the
    // scroll has to be checked again. The layout itself can stay, since its line doesn't wrap.
    updateGeometry();
    keepCaretVisible();
    update();
}

void LongTextField::setPlaceholderText(const QString &text)
{
    if (text == m_placeholder)
        return;
    m_placeholder = text;
    if (m_text.isEmpty())
        update();
}

QString LongTextField::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

// Measured as a line editor measures itself, so that the two line up in a form.
QSize LongTextField::sizeHint() const
{
    // The style may still change the font before the widget is first shown; polishing first makes
    // the metrics below the final ones.
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // Room for 17 letters x, and a height that fits a small icon too. With a font 12 pixels high
    // and icons of 16, the text height is max(12, 14, 14) = 14, plus 2 for the margins, and the
    // style adds its frame to these 16.
    const QSize text(metrics.horizontalAdvance(u'x') * 17 + 2 * horizontalMargin,
        std::max(metrics.height(), std::max(14, icon - 2)) + 2 * verticalMargin);
    const QStyleOptionFrame option = frameOption();
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this);
}

QSize LongTextField::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    // Narrower than the hint: room for the widest character of the font.
    const QSize text(
        metrics.maxWidth(), metrics.height() + std::max(2 * verticalMargin, metrics.leading()));
    const QStyleOptionFrame option = frameOption();
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this);
}

QVariant LongTextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Positions count in the laid-out stretch, which the surrounding text is.
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle:
        return caretRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // layOut() keeps the cursor inside the stretch, so it needs no clamping here.
        return int(m_cursor - m_start);
    case Qt::ImAnchorPosition:
        // The anchor may lie far outside the stretch, as after selectAll() on a long text, and is
        // reported at the nearer end. With a stretch from 95904 and the anchor at 0 the answer is
        // 0.
        return int(std::clamp(m_anchor, m_start, m_end) - m_start);
    case Qt::ImSurroundingText:
        return m_text.mid(m_start, m_end - m_start);
    case Qt::ImCurrentSelection:
        return selectedText();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void LongTextField::selectAll()
{
    // Taken before the cursor changes, since afterwards the old layout no longer describes where
    // the caret was seen.
    const qreal screen = caretOnScreen();
    m_anchor = 0;
    m_cursor = m_text.size();
    m_stepEnds = true;
    layOut(screen);
    tellCursor();
}

// Without a selection the clipboard keeps what it holds.
void LongTextField::copy() const
{
    if (hasSelectedText())
        QApplication::clipboard()->setText(selectedText());
}

void LongTextField::cut()
{
    if (!hasSelectedText())
        return;
    copy();
    removeSelection();
}

void LongTextField::paste()
{
    const QString text = QApplication::clipboard()->text();
    // Empty clipboard text with a selection still goes through, and then removes the selection.
    if (!text.isEmpty() || hasSelectedText())
        insert(text, Edit::Other);
}

// Takes the newest step back and moves it to m_redo. Steps hold positions in the text as it was
// right after them, so they have to be undone strictly from the back.
void LongTextField::undo()
{
    if (m_undo.empty())
        return;
    const qreal screen = caretOnScreen();
    Change change = std::move(m_undo.back());
    m_undo.pop_back();
    // The reverse of the edit: if "ab" replaced "x" at 5, the two characters at 5 become "x"
    // again.
    m_text.replace(change.position, change.inserted.size(), change.removed);
    // Both are restored, so text that was selected when it was replaced comes back selected.
    m_cursor = change.cursorBefore;
    m_anchor = change.anchorBefore;
    m_redo.push_back(std::move(change));
    m_stepEnds = true;
    layOut(screen);
    // `change` has been moved from, so its strings are read from their new place in m_redo.
    const Change &undone = m_redo.back();
    // What the step inserted is what has now been removed, hence the swapped strings; redo()
    // passes them the other way round.
    edited(undone.position, undone.inserted, undone.removed);
}

void LongTextField::redo()
{
    if (m_redo.empty())
        return;
    const qreal screen = caretOnScreen();
    Change change = std::move(m_redo.back());
    m_redo.pop_back();
    m_text.replace(change.position, change.removed.size(), change.inserted);
    // Lands after the inserted text, where replace() left the cursor when the edit was first made.
    m_cursor = m_anchor = change.position + change.inserted.size();
    m_undo.push_back(std::move(change));
    m_stepEnds = true;
    layOut(screen);
    const Change &redone = m_undo.back();
    edited(redone.position, redone.removed, redone.inserted);
}

// Puts `inserted` in place of [from, to), which must lie within the text with from <= to. The edit
// joins the last undo step when it carries on the same kind of edit at the same place; otherwise
// it starts a step. The cursor ends after the inserted text.
void LongTextField::replace(qsizetype from, qsizetype to, const QString &inserted, Edit edit)
{
    if (from == to && inserted.isEmpty())
        return;
    const qreal screen = caretOnScreen();
    const QString removed = m_text.mid(from, to - from);
    // The step this edit may join, or null. Moving the cursor, undo, redo and edits of kind Other
    // end a step, so what follows them is undone on its own.
    Change *last = m_stepEnds || m_undo.empty() || m_undo.back().edit != edit || edit == Edit::Other
        ? nullptr
        : &m_undo.back();
    // Typing goes on where the last step's text ends: "ab" inserted at 3 ends at 5, so a "c" typed
    // at 5 makes it "abc". Typing over a selection has from != to and starts a step.
    if (last && edit == Edit::Typing && from == to
        && from == last->position + last->inserted.size()) {
        last->inserted += inserted;
    } else if (last && edit == Edit::Backspace && last->inserted.isEmpty()
        && to == last->position) {
        // Backspace eats to the left, so the new piece goes in front and the step's position moves
        // with it: after "f" at 5, removing "e" at 4 gives "ef" at 4.
        last->removed.prepend(removed);
        last->position = from;
    } else if (last && edit == Edit::Delete && last->inserted.isEmpty() && from == last->position) {
        // With Delete the text behind closes up, so the next character is removed at the same
        // position and goes at the end.
        last->removed += removed;
    } else {
        // Has to come before the cursor is moved below, since undo() restores these two values. An
        // edit that joined a step keeps those of the step's first edit.
        m_undo.push_back({from, removed, inserted, m_cursor, m_anchor, edit});
    }
    // The redo steps hold positions in a text that no longer exists.
    m_redo.clear();
    m_stepEnds = edit == Edit::Other;
    m_text.replace(from, to - from, inserted);
    m_cursor = m_anchor = from + inserted.size();
    layOut(screen);
    // Comes last, so a receiver of textEdited finds text, cursor, history and layout in agreement.
    edited(from, removed, inserted);
}

void LongTextField::insert(const QString &text, Edit edit)
{
    replace(selectionStart(), selectionEnd(), text, edit);
}

void LongTextField::removeSelection()
{
    if (hasSelectedText())
        replace(selectionStart(), selectionEnd(), QString(), Edit::Other);
}

// Removes the selection if there is one and ignores `position`; else removes what lies between the
// cursor and `position`, on either side. When the two are equal, as for Backspace at the start of
// the text, replace() does nothing.
void LongTextField::removeTo(qsizetype position, Edit edit)
{
    if (hasSelectedText())
        removeSelection();
    else
        replace(std::min(m_cursor, position), std::max(m_cursor, position), QString(), edit);
}

// Selects the part first and then removes the selection, so the undo step records it as selected
// and undoing brings it back that way.
void LongTextField::removeAsSelection(qsizetype position)
{
    if (!hasSelectedText()) {
        m_anchor = m_cursor;
        m_cursor = position;
    }
    removeSelection();
}

// Moves the cursor to `position`, which must be within the text. With `select` the anchor stays
// and the selection stretches or shrinks; without it the anchor follows and the selection is
// empty.
void LongTextField::moveCursor(qsizetype position, bool select)
{
    const qreal screen = caretOnScreen();
    m_cursor = position;
    if (!select)
        m_anchor = position;
    m_stepEnds = true;
    layOut(screen);
    tellCursor();
}

// Gives the position one character or one word from `from`, which must lie in the stretch. The
// layout answers within the stretch, and wordEdgeBeyond() takes over when a word step comes to an
// end of it with more text beyond.
qsizetype LongTextField::step(qsizetype from, int direction, QTextLayout::CursorMode mode) const
{
    // The cursor is never near an end of the stretch unless the text ends there, so one
    // character from it stays inside the stretch. Without a preedit text the layout's positions
    // are the stretch's.
    const int inStretch = int(from - m_start);
    const int to = direction > 0 ? m_layout.nextCursorPosition(inStretch, mode)
                                 : m_layout.previousCursorPosition(inStretch, mode);
    // For a stretch from 10000 to 18192 inside a long word, the layout answers 8192, its own end.
    // That is 18192 in the text and no word edge, so the search goes on from there.
    const qsizetype position = m_start + to;
    // A word may run on past the stretch.
    if (mode == QTextLayout::SkipWords && direction > 0 && position >= m_end
        && m_end < m_text.size())
        return wordEdgeBeyond(m_end, 1);
    if (mode == QTextLayout::SkipWords && direction < 0 && position <= m_start && m_start > 0)
        return wordEdgeBeyond(m_start, -1);
    return std::clamp<qsizetype>(position, 0, m_text.size());
}

// Finds the start of the next word after `from`, or of one before it, in m_text itself. Without
// one the answer is the end or the start of the text. Going forward, `from` must be above 0, since
// the character before it is read too.
qsizetype LongTextField::wordEdgeBeyond(qsizetype from, int direction) const
{
    // Searched a slice at a time, so that a run of a megabyte costs no more than it must.
    constexpr qsizetype slice = 65536;
    const qsizetype size = m_text.size();
    if (direction > 0) {
        for (qsizetype start = from; start < size; start += slice) {
            const qsizetype length = std::min(slice, size - start);
            // The slice starts one character early, so the finder sees what stands before `start`,
            // and offset 1 is `start` itself. From 18192 the slice begins at 18191, and a boundary
            // at offset 9 is position 18200.
            QTextBoundaryFinder words(QTextBoundaryFinder::Word,
                QStringView(m_text).mid(start - 1, length + 1).toString());
            words.setPosition(1);
            for (qsizetype at = words.toNextBoundary(); at > 0; at = words.toNextBoundary()) {
                // Boundaries where a word merely ends are passed over. The end of a slice that
                // isn't the end of the text doesn't count either: the loop goes on with the next
                // slice.
                if (start - 1 + at >= size
                    || (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                    return start - 1 + at;
            }
        }
        return size;
    }
    for (qsizetype end = from; end > 0; end -= slice) {
        const qsizetype start = std::max<qsizetype>(0, end - slice);
        // One character past `end` is included, so the finder can judge the text around `end`
        // instead of meeting the end of its string there. From 200000 the first slice begins at
        // 134464.
        QTextBoundaryFinder words(
            QTextBoundaryFinder::Word, QStringView(m_text).mid(start, end - start + 1).toString());
        words.setPosition(end - start);
        for (qsizetype at = words.toPreviousBoundary(); at >= 0; at = words.toPreviousBoundary()) {
            if (start + at == 0)
                return 0;
            // The slice's own start is no boundary of the text.
            if (at == 0)
                break;
            if (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                return start + at;
        }
    }
    return 0;
}

// Turns a point of the widget into a position in m_text; only its x counts. A point outside the
// text's width gives the nearer end of the stretch.
qsizetype LongTextField::positionAt(const QPointF &point) const
{
    const QTextLine line = m_layout.lineAt(0);
    const int at = line.xToCursor(point.x() - origin().x());
    // The layout holds the preedit text, which m_text doesn't. With the stretch at 0, the cursor
    // at 5 and 3 characters being composed, a hit at 10 is position 7, and a hit from 6 to 8,
    // within the composed text, is the cursor's 5.
    const qsizetype caret = m_cursor - m_start, preedit = m_preedit.size();
    qsizetype inStretch = at;
    if (at > caret + preedit)
        inStretch = at - preedit;
    else if (at > caret)
        inStretch = caret;
    return std::clamp<qsizetype>(m_start + inStretch, 0, m_text.size());
}

// Selects what lies between the word boundaries around `position`, be it a word or the blanks
// between two. It looks no further than the stretch, so a longer word is selected up to the
// stretch's ends.
void LongTextField::selectWordAt(qsizetype position)
{
    const QString stretch = m_text.mid(m_start, m_end - m_start);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, stretch);
    const qsizetype inStretch = std::clamp<qsizetype>(position - m_start, 0, stretch.size());
    words.setPosition(inStretch);
    // A position on a boundary counts to what follows: in "one two", 4 and 5 both give 4 to 7,
    // while 3 gives the space, 3 to 4.
    qsizetype start = words.isAtBoundary() ? inStretch : words.toPreviousBoundary();
    words.setPosition(inStretch);
    qsizetype end = words.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = stretch.size();
    const qreal screen = caretOnScreen();
    m_anchor = m_start + start;
    m_cursor = m_start + end;
    m_stepEnds = true;
    layOut(screen);
    tellCursor();
}

// Lays out the stretch around the cursor anew after a change of text, cursor, preedit text, font
// or direction. `caretOnScreen` is where the caret was seen before the change; it matters when the
// stretch moves.
void LongTextField::layOut(qreal caretOnScreen)
{
    const qsizetype size = m_text.size();
    const qsizetype width = 2 * reach;
    qsizetype start = m_start;
    // The stretch may stay while the cursor is at least `margin` from each end that isn't an end
    // of the text. In 100000 characters with a start of 20000 that holds from 21024 to 27168; at
    // 27169 the new start is 23073. The test against `size` catches a text that has become
    // shorter.
    const bool placed = m_laidOut && start <= m_cursor && start <= size
        && (start == 0 || m_cursor - start >= margin)
        && (start + width >= size || start + width - m_cursor >= margin);
    if (!placed)
        start = std::max<qsizetype>(0, m_cursor - reach);
    // A stretch never cuts a character in two.
    if (start > 0 && start < size && m_text.at(start).isLowSurrogate())
        --start;
    // Worked out again even when the start stays, since an edit may have changed how much text
    // follows.
    qsizetype end = std::min(size, start + width);
    if (end < size && m_text.at(end).isLowSurrogate())
        ++end;
    // The first layout after construction or setText() has no earlier caret place to keep to.
    const bool moved = m_laidOut && !placed;
    m_start = start;
    m_end = end;

    m_layout.clearLayout();
    m_layout.setText(shownStretch(QStringView(m_text).mid(m_start, m_end - m_start)));
    m_layout.setFont(font());
    // The composed text is shown by the layout without being part of m_text, so it is in neither
    // the undo history nor text handed out.
    m_layout.setPreeditArea(int(m_cursor - m_start), m_preedit);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    m_layout.setTextOption(option);
    // Keeps the shaped text after endLayout(): caret places, hit tests and painting ask for it
    // again and again.
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    m_layout.createLine();
    m_layout.endLayout();
    m_laidOut = true;

    if (moved)
        m_scroll = caretX() - caretOnScreen;
    // m_scroll counts pixels from the start of the stretch, so a new start makes the old value
    // meaningless. With the caret now at 30000 in the line and seen at 200 before, the scroll
    // becomes 29800 and the view doesn't jump; the limits are applied after that.
    keepCaretVisible();
    restartBlinking();
    update();
}

// Changes m_scroll as little as needed for the caret to be inside the text area. It relies on the
// layout being up to date.
void LongTextField::keepCaretVisible()
{
    // At least 1, so that a field too narrow for its margins still gives usable limits.
    const qreal visible = std::max(1, textArea().width() - 2 * horizontalMargin);
    const qreal x = caretX();
    // With 200 pixels visible and the caret at 500, the scroll becomes 301 and the caret stands in
    // the last column, 199.
    if (x - m_scroll > visible - 1)
        m_scroll = x - visible + 1;
    if (x < m_scroll)
        m_scroll = x;
    // At the end of the text no empty room is left on the right while text lies to the left.
    if (m_end == m_text.size()) {
        // The extra pixel is the caret's after the last character. When the stretch stops before
        // the end of the text this limit is left out, as more text follows on the right.
        const qreal natural = m_layout.lineAt(0).naturalTextWidth() + 1;
        m_scroll = std::min(m_scroll, std::max<qreal>(0, natural - visible));
    }
    m_scroll = std::max<qreal>(0, m_scroll);
}

// The caret's x within the laid-out line, before scrolling. It stands after the preedit text,
// where the next composed character goes.
qreal LongTextField::caretX() const
{
    if (!m_laidOut)
        return 0;
    return m_layout.lineAt(0).cursorToX(int(m_cursor - m_start + m_preedit.size()));
}

// Where the laid-out line's top left corner lies in the widget, often far left of it once
// scrolled. Painting, hit tests and caret places all start from it. For an area 20 high and a line
// of 15 there are 3 pixels above and 2 below.
QPointF LongTextField::origin() const
{
    const QRect area = textArea();
    const int lineHeight
        = int(std::ceil(m_laidOut ? m_layout.lineAt(0).height() : fontMetrics().height()));
    // Placed as a line editor places its line.
    return QPointF(
        area.x() + horizontalMargin - m_scroll, area.y() + (area.height() - lineHeight + 1) / 2);
}

QRect LongTextField::caretRect() const
{
    const QPointF at = origin();
    const qreal lineHeight = m_laidOut ? m_layout.lineAt(0).height() : fontMetrics().height();
    // One pixel more on each side than the caret is wide, so a repaint of this rectangle covers it
    // even at a fractional x.
    return QRectF(at.x() + caretX() - 1, at.y(), 3, lineHeight).toAlignedRect();
}

// Null for a character outside the stretch, whose place isn't known without laying it out.
QRect LongTextField::characterRect(qsizetype position) const
{
    if (!m_laidOut || position < m_start || position >= m_end)
        return QRect();
    const QTextLine line = m_layout.lineAt(0);
    const QPointF at = origin();
    const int inStretch = int(position - m_start);
    const qreal left = line.cursorToX(inStretch);
    const qreal right = line.cursorToX(inStretch + 1);
    // In right-to-left text the character's far edge is the left one, so the smaller x is taken.
    return QRectF(at.x() + std::min(left, right), at.y(), std::abs(right - left), line.height())
        .toAlignedRect();
}

// Describes the field to the style. Size hints, text area and painting share it, so the three
// agree about the frame; a line width of 0 stands for none.
QStyleOptionFrame LongTextField::frameOption() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = contentsRect();
    option.lineWidth
        = m_frame ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return option;
}

QRect LongTextField::textArea() const
{
    const QStyleOptionFrame option = frameOption();
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

// Reports a finished edit: `removed` at `position` was replaced by `inserted`. At least one of the
// two must hold text, as replace() sees to by returning early.
void LongTextField::edited(qsizetype position, const QString &removed, const QString &inserted)
{
#if QT_CONFIG(accessibility)
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, int(position), inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, int(position), removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, int(position), removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
#else
    Q_UNUSED(position);
    Q_UNUSED(removed);
    Q_UNUSED(inserted);
#endif
    tellCursor();
    emit textEdited(m_text);
}

// Tells assistive tools about the cursor, or about the selection along with it. Edits and cursor
// moves both end here, after the layout is done.
void LongTextField::tellCursor()
{
#if QT_CONFIG(accessibility)
    if (hasSelectedText()) {
        QAccessibleTextSelectionEvent event(this, int(selectionStart()), int(selectionEnd()));
        event.setCursorPosition(int(m_cursor));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(this, int(m_cursor));
        QAccessible::updateAccessibility(&event);
    }
#endif
}

// Shows the caret at once, so it stays visible while keys move it, and starts the blinking over.
// The flash time covers showing and hiding, so 1000 ms gives a tick each 500; with 0 or less the
// caret stays steady.
void LongTextField::restartBlinking()
{
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

// Must agree with keyPressEvent(): a key claimed here is kept from the window's shortcuts.
bool LongTextField::handlesKey(const QKeyEvent *event) const
{
    if (event->key() == Qt::Key_Backspace || isTypedText(event))
        return true;
    return std::any_of(std::begin(editingKeys), std::end(editingKeys),
        [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

bool LongTextField::event(QEvent *event)
{
    // The window's shortcuts for these keys (the Edit menu's) would take them first.
    if (event->type() == QEvent::ShortcutOverride && handlesKey(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt send the key here as an ordinary key press.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void LongTextField::changeEvent(QEvent *event)
{
    // The layout was given its own font and direction, so it has to be built again for a change to
    // show.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        layOut(caretOnScreen());
    QWidget::changeEvent(event);
}

void LongTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QStyleOptionFrame panel = frameOption();
    if (m_frame)
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    else
        painter.fillRect(rect(), palette().brush(QPalette::Base));
    const QRect area = textArea();
    // The laid-out line is usually far wider than the field and starts left of it once scrolled;
    // the clip keeps it off the frame.
    painter.setClipRect(area);
    const QPointF at = origin();
    if (m_text.isEmpty() && m_preedit.isEmpty() && !m_placeholder.isEmpty()) {
        const QRect line(area.x() + horizontalMargin, int(at.y()),
            area.width() - 2 * horizontalMargin, fontMetrics().height());
        painter.setPen(palette().placeholderText().color());
        painter.setLayoutDirection(
            m_placeholder.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
            fontMetrics().elidedText(m_placeholder, Qt::ElideRight, line.width()));
        // Put back after the placeholder, which was drawn in the direction of its own text.
        painter.setLayoutDirection(layoutDirection());
    }
    painter.setPen(palette().color(QPalette::Text));
    QList<QTextLayout::FormatRange> formats;
    if (hasSelectedText()) {
        // The selection may reach beyond the stretch. With a stretch from 10000 to 18192 and 0 to
        // 12000 selected, the highlighted part is 0 to 2000 of the layout; a selection wholly
        // outside gives a length of 0.
        const qsizetype from = std::clamp(selectionStart(), m_start, m_end) - m_start;
        const qsizetype to = std::clamp(selectionEnd(), m_start, m_end) - m_start;
        QTextLayout::FormatRange selection;
        selection.start = int(from);
        selection.length = int(to - from);
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        formats.append(selection);
    }
    if (!m_preedit.isEmpty()) {
        QTextLayout::FormatRange composing;
        composing.start = int(m_cursor - m_start);
        composing.length = int(m_preedit.size());
        composing.format.setFontUnderline(true);
        formats.append(composing);
    }
    m_layout.draw(&painter, at, formats, QRectF(area));
    if (hasFocus() && m_caretShown)
        m_layout.drawCursor(&painter, at, int(m_cursor - m_start + m_preedit.size()), 1);
}

void LongTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width needs no new layout, since the line doesn't wrap, but it may leave the caret
    // outside the view.
    keepCaretVisible();
}

// The first branch that fits wins, so the standard keys come before typed text. Line, block and
// document are the same thing in a field of one line, and so share branches.
void LongTextField::keyPressEvent(QKeyEvent *event)
{
    const auto select = [this](qsizetype position) { moveCursor(position, true); };
    const auto move = [this](qsizetype position) { moveCursor(position, false); };
    const qsizetype size = m_text.size();
    if (event->matches(QKeySequence::Undo))
        undo();
    else if (event->matches(QKeySequence::Redo))
        redo();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::MoveToNextChar))
        move(step(m_cursor, 1, QTextLayout::SkipCharacters));
    else if (event->matches(QKeySequence::MoveToPreviousChar))
        move(step(m_cursor, -1, QTextLayout::SkipCharacters));
    else if (event->matches(QKeySequence::SelectNextChar))
        select(step(m_cursor, 1, QTextLayout::SkipCharacters));
    else if (event->matches(QKeySequence::SelectPreviousChar))
        select(step(m_cursor, -1, QTextLayout::SkipCharacters));
    else if (event->matches(QKeySequence::MoveToNextWord))
        move(step(m_cursor, 1, QTextLayout::SkipWords));
    else if (event->matches(QKeySequence::MoveToPreviousWord))
        move(step(m_cursor, -1, QTextLayout::SkipWords));
    else if (event->matches(QKeySequence::SelectNextWord))
        select(step(m_cursor, 1, QTextLayout::SkipWords));
    else if (event->matches(QKeySequence::SelectPreviousWord))
        select(step(m_cursor, -1, QTextLayout::SkipWords));
    else if (event->matches(QKeySequence::MoveToStartOfLine)
        || event->matches(QKeySequence::MoveToStartOfBlock)
        || event->matches(QKeySequence::MoveToStartOfDocument))
        move(0);
    else if (event->matches(QKeySequence::MoveToEndOfLine)
        || event->matches(QKeySequence::MoveToEndOfBlock)
        || event->matches(QKeySequence::MoveToEndOfDocument))
        move(size);
    else if (event->matches(QKeySequence::SelectStartOfLine)
        || event->matches(QKeySequence::SelectStartOfBlock)
        || event->matches(QKeySequence::SelectStartOfDocument))
        select(0);
    else if (event->matches(QKeySequence::SelectEndOfLine)
        || event->matches(QKeySequence::SelectEndOfBlock)
        || event->matches(QKeySequence::SelectEndOfDocument))
        select(size);
    else if (event->matches(QKeySequence::DeleteStartOfWord))
        removeAsSelection(step(m_cursor, -1, QTextLayout::SkipWords));
    else if (event->matches(QKeySequence::DeleteEndOfWord))
        removeAsSelection(step(m_cursor, 1, QTextLayout::SkipWords));
    else if (event->matches(QKeySequence::Delete))
        // Forward by a whole character as shown, as a line editor does.
        removeTo(step(m_cursor, 1, QTextLayout::SkipCharacters), Edit::Delete);
    else if (event->key() == Qt::Key_Backspace) {
        // Back by one code point, so that a combining mark goes on its own.
        qsizetype before = std::max<qsizetype>(0, m_cursor - 1);
        // An "a" followed by an emoji takes three code units. With the cursor at 3 the unit before
        // it is the second half of a pair, so `before` goes from 2 to 1 and the whole emoji is
        // removed.
        if (before > 0 && m_text.at(before).isLowSurrogate()
            && m_text.at(before - 1).isHighSurrogate())
            --before;
        removeTo(before, Edit::Backspace);
    } else if (isTypedText(event))
        insert(event->text(), Edit::Typing);
    else if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The desktops' other menu key, which the platform does not turn into a menu event.
        // Left to the parent, it would open the menu of the grid cell under the editor.
        const QPoint at = caretRect().center();
        // A menu opened by key has no mouse position, so it opens at the caret.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
        contextMenuEvent(&menuEvent);
    } else {
        // Returns before the accept() below, so that keys the field has no use for, such as
        // Escape, can go on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Handles both halves of composing: committed text goes into m_text as a typed edit, while text
// still being composed is kept in m_preedit and just laid out.
void LongTextField::inputMethodEvent(QInputMethodEvent *event)
{
    const qreal screen = caretOnScreen();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        qsizetype from = selectionStart(), to = selectionEnd();
        if (!hasSelectedText() && event->replacementLength() > 0) {
            // The range to replace counts from the cursor: with the cursor at 10, a start of -3
            // and a length of 3 mean 7 to 10. A selection takes precedence over it.
            from = std::clamp<qsizetype>(m_cursor + event->replacementStart(), 0, m_text.size());
            to = std::clamp<qsizetype>(from + event->replacementLength(), 0, m_text.size());
        }
        // Set before replace(), whose layout then already shows what remains to be composed after
        // the commit.
        m_preedit = event->preeditString();
        replace(from, to, event->commitString(), Edit::Typing);
        event->accept();
        return;
    }
    // Composing starts by taking the selected text away, as a line editor does.
    if (!event->preeditString().isEmpty())
        removeSelection();
    m_preedit = event->preeditString();
    layOut(screen);
    event->accept();
}

void LongTextField::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Qt reports the third click as a plain press, so it is told by the timer started at the
    // double click and by its nearness to that place.
    if (m_tripleClick.isActive()
        && (event->position() - m_doubleClickedAt).manhattanLength()
            < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    // With Shift the anchor stays, and the click extends the selection.
    moveCursor(positionAt(event->position()), event->modifiers() & Qt::ShiftModifier);
}

void LongTextField::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging past an edge moves the cursor beyond it, and the text scrolls along.
    if (event->buttons() & Qt::LeftButton)
        moveCursor(positionAt(event->position()), true);
}

void LongTextField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    selectWordAt(positionAt(event->position()));
    // Runs for the time a further click may take; mousePressEvent() checks whether it is still
    // active.
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    m_doubleClickedAt = event->position();
}

void LongTextField::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Which entries are enabled is decided as the menu opens.
    menu->addAction(QStringLiteral("Undo"), this, &LongTextField::undo)
        ->setEnabled(!m_undo.empty());
    menu->addAction(QStringLiteral("Redo"), this, &LongTextField::redo)
        ->setEnabled(!m_redo.empty());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Cut"), this, &LongTextField::cut)
        ->setEnabled(hasSelectedText());
    menu->addAction(QStringLiteral("Copy"), this, &LongTextField::copy)
        ->setEnabled(hasSelectedText());
    menu->addAction(QStringLiteral("Paste"), this, &LongTextField::paste)
        ->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Select All"), this, &LongTextField::selectAll)
        ->setEnabled(!m_text.isEmpty());
    menu->popup(event->globalPos());
    event->accept();
}

void LongTextField::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Reached with the keyboard, the whole text is taken, as in a line editor.
    const Qt::FocusReason reason = event->reason();
    // A click is left out, since the press sets the cursor itself, and a selection made earlier is
    // kept.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason)
        && !hasSelectedText())
        selectAll();
    restartBlinking();
    update();
}

void LongTextField::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_blink.stop();
    // As a line editor, the selection goes when the focus moves to another control, and stays
    // for a menu or another window.
    const Qt::FocusReason reason = event->reason();
    // Moving the cursor to where it already is drops the selection and ends the undo step.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
        && hasSelectedText())
        moveCursor(m_cursor, false);
    update();
}

void LongTextField::timerEvent(QTimerEvent *event)
{
    // The timer would repeat; stopping it at its first tick makes it run once.
    if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
        return;
    }
    if (event->timerId() != m_blink.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_caretShown = !m_caretShown;
    // A tick repaints just the caret's surroundings, not the whole text.
    update(caretRect());
}

// What a screen reader finds: an editable text with its value, cursor and selection, as a line
// editor gives them. Edits it makes are the user's, undone as any other.
class LongTextField::Accessible : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
public:
    explicit Accessible(LongTextField *field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
    }

    // The bases lie at different addresses in the object, and a void pointer loses its type, so
    // each pointer has to be cast to the exact interface asked for.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = kind == QAccessible::Value ? field()->text() : QString();
        // An empty value falls through to the base class, and an empty description then to the
        // placeholder.
        if (text.isEmpty())
            text = QAccessibleWidget::text(kind);
        if (text.isEmpty() && kind == QAccessible::Description)
            text = field()->placeholderText();
        return text;
    }

    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        // Goes through replace() and not the field's setText(), which would clear the undo history
        // and not emit textEdited.
        field()->replace(0, field()->m_text.size(), text, Edit::Other);
    }

    // The text interface.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        if (selectionIndex != 0)
            return;
        // No selection reads as -1 to -1, as a line editor's.
        const bool selected = field()->hasSelectedText();
        *startOffset = selected ? int(field()->selectionStart()) : -1;
        *endOffset = selected ? int(field()->selectionEnd()) : -1;
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        // The field has a single selection, so adding one replaces it.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        // The cursor stays where it is; the anchor joins it.
        if (selectionIndex == 0)
            field()->moveCursor(field()->m_cursor, false);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        // The first move sets the anchor, the second takes the cursor away from it. The start may
        // lie after the end, which leaves the cursor on the left.
        field()->moveCursor(clamped(startOffset), false);
        field()->moveCursor(clamped(endOffset), true);
    }
    int cursorPosition() const override { return int(field()->m_cursor); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        const qsizetype start = clamped(startOffset);
        // An end before the start gives an empty string.
        return field()->m_text.mid(start, std::max<qsizetype>(0, clamped(endOffset) - start));
    }
    int characterCount() const override { return int(field()->m_text.size()); }
    QRect characterRect(int offset) const override
    {
        const QRect rect = field()->characterRect(offset);
        // The field answers in its own coordinates, while assistive tools expect those of the
        // screen. A null rectangle stays null, so that it still means no place.
        return rect.isNull() ? rect : rect.translated(field()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return int(field()->positionAt(field()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The end is brought into view first and the start second, so the start is visible even
        // when the part is wider than the field. The cursor ends at the start, and a selection is
        // dropped.
        field()->setCursorPosition(endIndex);
        field()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

    // The editable text interface.
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override
    {
        field()->replace(clamped(offset), clamped(offset), text, Edit::Other);
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        // The offsets may come in either order, but replace() needs them ascending.
        const qsizetype start = clamped(startOffset), end = clamped(endOffset);
        field()->replace(std::min(start, end), std::max(start, end), text, Edit::Other);
    }

private:
    // The cast holds because accessibleFor() creates this object for a LongTextField.
    LongTextField *field() const { return static_cast<LongTextField *>(widget()); }
    // Offsets come from outside the program and may be out of range, while replace() and
    // moveCursor() take positions as they are.
    qsizetype clamped(int offset) const
    {
        return std::clamp<qsizetype>(offset, 0, field()->m_text.size());
    }
};

// Qt calls this with the class name of an object it needs an interface for. Null means that the
// object is not this factory's concern, and Qt looks further.
QAccessibleInterface *LongTextField::accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(staticMetaObject.className()) && object
        && object->isWidgetType())
        return new Accessible(static_cast<LongTextField *>(object));
    return nullptr;
}

} // namespace Velmorant
