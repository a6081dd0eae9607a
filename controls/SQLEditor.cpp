/*
 * Provides the SQL editing widget: an outer QWidget that binds a text to a view, and the inner
 * view that handles keys, completion and the painting of coloured lines. A user edit runs from the
 * document's contentsChange signal to the stored text and on to the caller's text callback, while
 * setText goes the other way with that callback held back by a flag. The view reaches its owner
 * only through the run and completion callbacks, and it reads colours from the highlighter it was
 * given. The highlighter is created before the first text and before the outer widget connects to
 * the document, so its scan of an edit runs before the caller hears of it.
 */
#include "controls/SQLEditor.h"

#include "controls/Palette.h"
#include "controls/SQLHighlighter.h"
#include "core/UnicodeText.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmorant {

namespace {

// The modifiers are masked, not compared, so Ctrl+Shift+Return counts as well.
bool isRunKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return && (event->modifiers() & Qt::ControlModifier);
}

bool isCompleteKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier);
}

// Looks at a single UTF-16 unit. Non-spacing marks count so that a letter typed as base plus
// combining accent does not cut the word in two.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.category() == QChar::Mark_NonSpacing;
}

} // namespace

SQLTextView::SQLTextView(QWidget *parent)
    : SQLView(15, parent)
{
    // With the document margin of 18, 20 points of inset beside the text.
    setViewportMargins(2, 0, 2, 0);
    m_completionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_completionModel, this);
    m_completer->setWidget(this);
    // The completion source has already narrowed the words, so the completer must show the model
    // as it stands instead of filtering it by a prefix that is never set here.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
        &SQLTextView::insertCompletion);
}

// Cursor positions serve directly as indexes into rawText(), so that text must keep one character
// for each document position, block separators included.
std::optional<QString> SQLTextView::selectedRawText() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    return rawText().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
}

QString SQLTextView::partialWord() const
{
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    const int end = cursor.positionInBlock();
    int start = end;
    // Walks back from the cursor within its block and stops at the first other character: with the
    // cursor at the end of "users.na" the result is "na". After a space or at the start of a block
    // it is empty, and the source is then asked with an empty word.
    while (start > 0 && isWordCharacter(line.at(start - 1)))
        --start;
    return line.mid(start, end - start);
}

bool SQLTextView::complete()
{
    if (isReadOnly() || !m_completionSource)
        return false;
    const QStringList words = m_completionSource(partialWord());
    m_completionModel->setStringList(words);
    // A list left open from an earlier request would go on offering words that no longer fit, so
    // it is closed when there is nothing to show.
    if (words.isEmpty()) {
        m_completer->popup()->hide();
        return false;
    }
    // The popup takes its width from this rectangle, so it is made wide enough for the longest row
    // and a scroll bar; the cursor's own rectangle is only a few pixels wide.
    QRect rect = cursorRect();
    rect.setWidth(m_completer->popup()->sizeHintForColumn(0)
        + m_completer->popup()->verticalScrollBar()->sizeHint().width() + 8);
    m_completer->complete(rect);
    // The first row is made current so that Return can take it without an arrow key first.
    m_completer->popup()->setCurrentIndex(m_completionModel->index(0));
    return true;
}

void SQLTextView::insertCompletion(const QString &word)
{
    QTextCursor cursor = textCursor();
    // Selects the partial word backwards from the cursor so that insertText replaces it: for "sel"
    // three characters are selected and "SELECT" takes their place. Replacing the whole word also
    // brings in the letter case of the offered word.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(partialWord().size()));
    cursor.insertText(word);
    setTextCursor(cursor);
}

bool SQLTextView::event(QEvent *event)
{
    // Take Ctrl+Return before the window's Run action sees it as its shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isRunKey(key) || isCompleteKey(key)) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which then
            // arrives in keyPressEvent.
            event->accept();
            return true;
        }
    }
    return SQLView::event(event);
}

void SQLTextView::keyPressEvent(QKeyEvent *event)
{
    // While its list is open, QCompleter sends keys to this view first and acts on them itself
    // only if they come back ignored. This test must come before the run and Tab handling, or Tab
    // would indent instead of reaching the list.
    if (m_completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The completer's list takes these.
            event->ignore();
            return;
        default:
            break;
        }
    }
    if (isRunKey(event)) {
        if (m_onRun)
            m_onRun();
        event->accept();
        return;
    }
    if (isCompleteKey(event)) {
        complete();
        event->accept();
        return;
    }
    // Tab indents, so Ctrl+Tab and Ctrl+Shift+Tab are the keys that go on to the next or the
    // previous control.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && (event->modifiers() & Qt::ControlModifier)) {
        // Calls the QWidget version by name because QPlainTextEdit's override refuses to move the
        // focus while the text is editable and Tab does not change focus. Shift+Tab may arrive as
        // Key_Backtab, so both the key and the modifier decide the direction.
        QWidget::focusNextPrevChild(
            event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    // A read-only view still accepts Tab, without inserting anything.
    if (event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier)) {
        if (!isReadOnly())
            insertPlainText(QStringLiteral("    "));
        event->accept();
        return;
    }
    SQLView::keyPressEvent(event);
}

// The first loop asks whether a block in view needs its colours painted. If one does, the entire
// viewport is painted here, ordinary blocks included, because the base class cannot be told to
// leave out single blocks.
void SQLTextView::paintEvent(QPaintEvent *event)
{
    // Lines without a painted colour are drawn by the base class alone.
    bool painted = false;
    const int bottom = viewport()->rect().bottom();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && !painted;
         block = block.next()) {
        painted = m_colours && SQLHighlighter::paintsColours(block);
        if (blockBoundingGeometry(block).translated(contentOffset()).top() > bottom)
            break;
    }
    if (!painted) {
        SQLView::paintEvent(event);
        return;
    }

    // As the base class paints, with the colours of the long lines drawn here.
    QPainter painter(viewport());
    QPointF offset(contentOffset());
    QRect exposed = event->rect();
    const QRect viewportRect = viewport()->rect();
    const bool editable = !isReadOnly();
    const qreal maximumWidth = document()->documentLayout()->documentSize().width();
    painter.setBrushOrigin(offset);
    // The right margin stays clear of full-width selections.
    const int maxX = int(offset.x() + std::max(qreal(viewportRect.width()), maximumWidth)
        - document()->documentMargin() + cursorWidth());
    // With an offset of 0, a width of 600, a margin of 18 and a cursor 1 wide, nothing is drawn to
    // the right of 583.
    exposed.setRight(std::min(exposed.right(), maxX));
    painter.setClipRect(exposed);
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    painter.setPen(context.palette.text().color());

    QTextBlock block = firstVisibleBlock();
    while (block.isValid()) {
        const QRectF rect = blockBoundingRect(block).translated(offset);
        QTextLayout *layout = block.layout();
        if (!block.isVisible()) {
            offset.ry() += rect.height();
            block = block.next();
            continue;
        }
        if (rect.bottom() >= exposed.top() && rect.top() <= exposed.bottom()) {
            const QBrush background = block.blockFormat().background();
            if (background != Qt::NoBrush) {
                QRectF contents = rect;
                contents.setWidth(std::max(rect.width(), maximumWidth));
                painter.fillRect(contents, background);
            }
            QList<QTextLayout::FormatRange> selections;
            const int start = block.position();
            const int length = block.length();
            for (const QAbstractTextDocumentLayout::Selection &range : context.selections) {
                // Selection ends are made relative to the block and may lie outside it. For a
                // block at 100 with length 20, a selection from 90 to 105 becomes -10 to 5 and is
                // kept; one that ends at 100 gives 0 and is dropped.
                const int from = range.cursor.selectionStart() - start;
                const int to = range.cursor.selectionEnd() - start;
                if (from < length && to > 0 && to > from) {
                    selections.append({from, to - from, range.format});
                } else if (!range.cursor.hasSelection()
                    && range.format.hasProperty(QTextFormat::FullWidthSelection)
                    && block.contains(range.cursor.position())) {
                    // A full-width selection needs only a position to name its line.
                    const QTextLine line
                        = layout->lineForTextPosition(range.cursor.position() - start);
                    QTextLayout::FormatRange whole {
                        line.textStart(), line.textLength(), range.format};
                    // The block length counts its separator. A block of 10 characters has length
                    // 11, so a last line ending at 10 is stretched by one to take in the
                    // separator.
                    if (whole.start + whole.length == length - 1)
                        ++whole.length;
                    selections.append(whole);
                }
            }
            const bool drawCursor
                = (editable || (textInteractionFlags() & Qt::TextSelectableByKeyboard))
                && context.cursorPosition >= start && context.cursorPosition < start + length;
            bool drawCursorAsBlock = drawCursor && overwriteMode();
            if (drawCursorAsBlock) {
                // At the end of a block there is no character to invert, so overwrite mode falls
                // back to the thin cursor there.
                if (context.cursorPosition == start + length - 1) {
                    drawCursorAsBlock = false;
                } else {
                    QTextLayout::FormatRange cell {context.cursorPosition - start, 1, {}};
                    cell.format.setForeground(palette().base());
                    cell.format.setBackground(palette().text());
                    selections.append(cell);
                }
            }
            if (m_colours && SQLHighlighter::paintsColours(block))
                paintColoured(painter, block, offset, selections, exposed);
            else
                layout->draw(&painter, offset, selections, exposed);
            if ((drawCursor && !drawCursorAsBlock)
                || (editable && context.cursorPosition < -1
                    && !layout->preeditAreaText().isEmpty())) {
                int position = context.cursorPosition;
                // Values below -1 name a place inside the input method's uncommitted text, counted
                // down from -2: -2 is the start of that area and -5 is three characters into it.
                if (position < -1)
                    position = layout->preeditAreaPosition() - (position + 2);
                else
                    position -= start;
                layout->drawCursor(&painter, offset, position, cursorWidth());
            }
        }
        // Blocks outside the exposed area must add their height too, or those below would be drawn
        // too high.
        offset.ry() += rect.height();
        if (offset.y() > viewportRect.height())
            break;
        block = block.next();
    }
    if (backgroundVisible() && !block.isValid() && offset.y() <= exposed.bottom()
        && (centerOnScroll() || verticalScrollBar()->maximum() == verticalScrollBar()->minimum()))
        painter.fillRect(QRect(QPoint(exposed.left(), int(offset.y())), exposed.bottomRight()),
            palette().window());
}

// Draws in two layers: first the layout draws backgrounds and selected text, then each colour run
// is drawn as glyphs on top. Only lines that meet the exposed area are handled, which matters for
// a block that wraps into very many lines.
void SQLTextView::paintColoured(QPainter &painter, const QTextBlock &block, QPointF offset,
    const QList<QTextLayout::FormatRange> &selections, const QRect &exposed) const
{
    QTextLayout *layout = block.layout();
    const QPointF origin = offset + layout->position();
    // The shown lines: from the first that reaches into the exposed area.
    int first = 0, past = layout->lineCount();
    // Lines lie in order of height, so halving the range finds the first exposed one without
    // visiting those above it. If every line ends above the area, first reaches lineCount() and
    // nothing is drawn.
    while (first < past) {
        const int middle = (first + past) / 2;
        const QTextLine line = layout->lineAt(middle);
        if (origin.y() + line.y() + line.height() < exposed.top())
            first = middle + 1;
        else
            past = middle;
    }
    int last = first;
    while (last + 1 < layout->lineCount()
        && origin.y() + layout->lineAt(last + 1).y() <= exposed.bottom())
        ++last;
    if (first >= layout->lineCount())
        return;
    const int shownFrom = layout->lineAt(first).textStart();
    // One more than the last shown character, so that a selection of just the block's separator
    // still counts. For "abc" on one line this gives 4, and a range starting at 3 is shown.
    const int shownTo = layout->lineAt(last).textStart() + layout->lineAt(last).textLength() + 1;

    // Backgrounds and selected text as the layout draws them, the other text in no colour, to be
    // drawn below in its own. Drawing works out the whole line's items again, so it is left out
    // when no selection shows.
    std::vector<std::pair<int, int>> covered; // text a selection draws in its own colour, in order
    bool selectionShown = false;
    for (const QTextLayout::FormatRange &range : selections) {
        if (range.start >= shownTo || range.start + range.length <= shownFrom)
            continue;
        selectionShown = true;
        // A selection that sets only a background leaves its text transparent in the first layer,
        // so that text is not recorded as covered and gets its own colour below.
        if (range.format.hasProperty(QTextFormat::ForegroundBrush))
            covered.emplace_back(range.start, range.start + range.length);
    }
    // The cutting of runs below moves only forward, so it needs the covered stretches in order of
    // their start.
    std::sort(covered.begin(), covered.end());
    if (selectionShown) {
        painter.save();
        painter.setPen(QPen(Qt::transparent));
        layout->draw(&painter, offset, selections, exposed);
        painter.restore();
    }

    const QColor plain = palette().text().color();
    const int start = block.position();
    for (int index = first; index <= last; ++index) {
        const QTextLine line = layout->lineAt(index);
        int from = line.textStart();
        const int to = from + line.textLength();
        while (from < to) {
            qsizetype runEnd = 0;
            // The highlighter counts in document positions and the layout from the start of the
            // block, hence start is added going in and taken off again coming out.
            const SQLColour kind = m_colours->colourRun(start + from, start + to, runEnd);
            const int end = int(runEnd - start);
            painter.setPen(kind == SQLColour::Plain ? plain : SQLHighlighter::colour(kind));
            // The run apart from what a selection draws.
            int piece = from;
            // Draws the gaps between covered stretches. For a run from 0 to 10 with 3 to 5
            // covered, glyphs 0 to 3 are drawn here and piece moves to 5, leaving 5 to 10 for the
            // code after the loop. Taking the maximum keeps piece from moving back when stretches
            // overlap.
            for (const auto &[coveredFrom, coveredTo] : covered) {
                if (coveredTo <= piece || coveredFrom >= end)
                    continue;
                if (coveredFrom > piece) {
                    for (const QGlyphRun &glyphs : line.glyphRuns(piece, coveredFrom - piece))
                        painter.drawGlyphRun(origin, glyphs);
                }
                piece = std::max(piece, coveredTo);
            }
            if (piece < end) {
                // Glyph positions already include the line's place within the layout, so only the
                // layout's origin is passed.
                for (const QGlyphRun &glyphs : line.glyphRuns(piece, end - piece))
                    painter.drawGlyphRun(origin, glyphs);
            }
            from = end;
        }
    }
}

const QStringList &SQLEditor::fixedCompletions()
{
    static const QStringList words = {
        QStringLiteral("SELECT"),
        QStringLiteral("FROM"),
        QStringLiteral("WHERE"),
        QStringLiteral("LEFT JOIN"),
        QStringLiteral("INNER JOIN"),
        QStringLiteral("GROUP BY"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("LIMIT"),
        QStringLiteral("INSERT INTO"),
        QStringLiteral("UPDATE"),
        QStringLiteral("DELETE FROM"),
        QStringLiteral("SHOW TABLES"),
        QStringLiteral("EXPLAIN"),
        QStringLiteral("COUNT(*)"),
    };
    return words;
}

SQLEditor::SQLEditor(const QString &text, Editing editing, QWidget *parent)
    : QWidget(parent)
    , m_view(new SQLTextView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_view->setObjectName(QStringLiteral("sqlTextView"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setTabChangesFocus(false);
    QPalette colours = m_view->palette();
    colours.setColor(QPalette::Base, SystemColor::textBackground());
    colours.setColor(QPalette::Window, SystemColor::textBackground());
    colours.setColor(QPalette::Text, SystemColor::label());
    m_view->setPalette(colours);
    m_view->setAutoFillBackground(true);
    m_view->document()->setDocumentMargin(18);
    if (editing == Editing::Editable) {
        m_view->setReadOnly(false);
        m_view->setTextInteractionFlags(Qt::TextEditorInteraction);
        m_view->document()->setUndoRedoEnabled(true);
    }
    m_view->setAccessibleName(editing == Editing::ReadOnly ? QStringLiteral("Generated SQL preview")
                                                           : QStringLiteral("SQL editor"));

    // The handler is looked up when the key is pressed, so setOnRun may be called, or called
    // again, at any time after construction.
    m_view->setOnRun([this] {
        if (m_onRun)
            m_onRun(m_view->selectedRawText());
    });
    m_view->setCompletionSource([this](const QString &partial) { return completionsFor(partial); });

    // Made before the text comes, which it then colours as an edit: shown lines first.
    m_highlighter = new SQLHighlighter(m_view->document());
    m_highlighter->showIn(m_view);
    m_view->setColours(m_highlighter);
    m_view->replaceWrapped(text, [&] {
        m_replacing = true;
        m_view->setPlainText(text);
        m_replacing = false;
    });
    m_shown = m_view->rawText();

    connect(m_view->document(), &QTextDocument::contentsChange, this,
        [this](int, int removed, int added) {
            // A replacement made by setText is not a user edit; reporting it would send the bound
            // value straight back to its source.
            if (m_replacing || (removed == 0 && added == 0))
                return;
            m_shown = m_view->rawText();
            if (m_onTextChanged)
                m_onTextChanged(m_shown);
        });
}

void SQLEditor::setText(const QString &text)
{
    // Every redraw hands the bound text back; its own echo costs one comparison.
    if (text == m_shown)
        return;
    // Catches values that differ from the shown text only in form. Replacing the text for those
    // would needlessly reset the cursor and the undo history, as setPlainText does. m_shown then
    // stays the view's own text.
    const QString wanted = SQLView::asDocumentText(text);
    const QString shown = m_view->rawText();
    if (sameText(wanted, shown))
        return;
    m_view->replaceWrapped(wanted, [&] {
        m_replacing = true;
        m_view->setPlainText(wanted);
        m_replacing = false;
    });
    // Read back from the view instead of copied from the argument, so that text() and the next
    // comparison use exactly what the view reports.
    m_shown = m_view->rawText();
}

QString SQLEditor::text() const
{
    return m_shown;
}

// Matches the start of the whole phrase without regard to case: "in" finds "INNER JOIN" and
// "INSERT INTO", but "by" finds no fixed phrase. An empty word matches everything. A caller's word
// equal to a fixed one is listed twice, since duplicates are kept.
QStringList SQLEditor::completionsFor(const QString &partial) const
{
    const QString prefix = partial.toLower();
    QStringList kept;
    for (const QStringList *list : {&fixedCompletions(), &m_completions}) {
        for (const QString &word : *list) {
            if (word.toLower().startsWith(prefix))
                kept.append(word);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), codePointsLess);
    return kept;
}

} // namespace Velmorant
