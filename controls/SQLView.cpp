#include "controls/SQLView.h"

#include "controls/MonospacedFont.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace Velmorant {

namespace {

// Qt lays out a run without a break opportunity in time that grows with the square of its
// length when it wraps by words: a 1 MB hexadecimal value held the window for over a minute. A
// text holding such a run wraps anywhere, which Qt lays out in linear time.
constexpr qsizetype longestWordWrappedRun = 2000;

// How many characters two texts share at the start, and then at the end.
std::pair<qsizetype, qsizetype> sameEnds(const QString &one, const QString &other)
{
    const qsizetype shorter = std::min(one.size(), other.size());
    qsizetype start = 0;
    while (start < shorter && one[start] == other[start])
        ++start;
    qsizetype end = 0;
    while (end < shorter - start && one[one.size() - 1 - end] == other[other.size() - 1 - end])
        ++end;
    return {start, end};
}

} // namespace

SQLView::SQLView(int pixelSize, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_layingOut(new QTimer(this))
{
    setFont(monospacedFont(pixelSize));
    document()->setDefaultFont(font());
    layOutLeftToRight(document());
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setReadOnly(true);
    document()->setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // A paste can bring a long run too; only the inserted part can hold a new one.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        if (m_replacing || added <= longestWordWrappedRun
            || wordWrapMode() == QTextOption::WrapAnywhere)
            return;
        const QString text = document()->toRawText();
        const qsizetype from = std::max(0, position - int(longestWordWrappedRun));
        if (hasLongUnbrokenRun(QStringView(text).mid(from, added + 2 * longestWordWrappedRun)))
            wrapAnywhere(true);
    });
    m_layingOut->setInterval(0);
    connect(m_layingOut, &QTimer::timeout, this, &SQLView::layOutSome);
}

void SQLView::layOutLeftToRight(QTextDocument *document)
{
    QTextOption option = document->defaultTextOption();
    option.setAlignment(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    document->setDefaultTextOption(option);
}

QString SQLView::asDocumentText(const QString &text)
{
    QString converted = text;
    converted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    converted.replace(u'\r', u'\n');
    converted.replace(QChar::ParagraphSeparator, u'\n');
    converted.replace(QChar::LineSeparator, u'\n');
    return converted;
}

bool SQLView::hasLongUnbrokenRun(QStringView text)
{
    qsizetype run = 0;
    for (const QChar character : text) {
        if (character.isSpace())
            run = 0;
        else if (++run > longestWordWrappedRun)
            return true;
    }
    return false;
}

QString SQLView::rawText() const
{
    if (m_waiting)
        return *m_waiting;
    if (m_given)
        return *m_given;
    // toPlainText() would turn no-break spaces into spaces. Shift+Return puts a line separator
    // into the document, which the server would not read as a line break.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void SQLView::setSQL(const QString &text)
{
    QString wanted = asDocumentText(text);
    if (!isVisible()) {
        m_waiting = std::move(wanted);
        return;
    }
    m_waiting.reset();
    present(wanted);
}

void SQLView::present(const QString &wanted)
{
    if (m_given && *m_given == wanted)
        return;
    const bool anywhere = hasLongUnbrokenRun(wanted);
    const QString shown = rawText();
    const LineCuts before = m_lineCuts;
    qsizetype from = 0;
    qsizetype newTo = wanted.size();
    if (!m_given || anywhere != (wordWrapMode() == QTextOption::WrapAnywhere)) {
        // The places a line may break change with the wrapping: every line is cut afresh.
        m_lineCuts.cutAll(wanted);
    } else {
        const auto [prefix, suffix] = sameEnds(shown, wanted);
        std::tie(from, newTo) = m_lineCuts.follow(
            wanted, prefix, shown.size() - suffix, wanted.size() - suffix, anywhere);
    }
    const qsizetype oldTo = newTo - (wanted.size() - shown.size());
    const QString was = before.documentText(shown, from, oldTo);
    const QString becomes = m_lineCuts.documentText(wanted, from, newTo);
    const auto [same, sameAtEnd] = sameEnds(was, becomes);
    const qsizetype at = before.documentPosition(from) + same;

    // Never lays a long run out wrapped by words, not even for a moment.
    if (anywhere)
        wrapAnywhere(true);
    m_replacing = true;
    QTextCursor cursor(document());
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + was.size() - same - sameAtEnd), QTextCursor::KeepAnchor);
    cursor.insertText(becomes.mid(same, becomes.size() - same - sameAtEnd));
    m_replacing = false;
    m_given = wanted;
    if (!anywhere)
        wrapAnywhere(false);
    fitHeight();
    layOutRest();
}

void SQLView::layOutRest()
{
    m_firstUnlaidBlock = 0;
    if (m_given && isVisible())
        m_layingOut->start();
}

void SQLView::layOutSome()
{
    // Till the scroll bar measures the whole text, a block not laid out counts as one line.
    QElapsedTimer spent;
    spent.start();
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    QTextBlock block = document()->findBlockByNumber(m_firstUnlaidBlock);
    for (; block.isValid() && !spent.hasExpired(4); block = block.next()) {
        if (block.layout()->lineCount() == 0)
            layout->blockBoundingRect(block);
    }
    if (block.isValid() && isVisible())
        m_firstUnlaidBlock = block.blockNumber();
    else
        m_layingOut->stop();
}

QMimeData *SQLView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const qsizetype start = m_lineCuts.textPosition(cursor.selectionStart());
    const qsizetype end = m_lineCuts.textPosition(cursor.selectionEnd());
    auto *data = new QMimeData;
    data->setText(rawText().mid(start, end - start));
    return data;
}

void SQLView::keyPressEvent(QKeyEvent *event)
{
    // The two ends of the block break at a cut are one place of the text: a key that only went
    // from one to the other goes on, as it does across the wrap of a line.
    const int before = textCursor().position();
    QPlainTextEdit::keyPressEvent(event);
    const int after = textCursor().position();
    if (std::abs(after - before) == 1
        && m_lineCuts.textPosition(after) == m_lineCuts.textPosition(before))
        QPlainTextEdit::keyPressEvent(event);
}

void SQLView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_selectingBy = Unit::Word;
        selectWhole(Unit::Word);
    }
    m_doubleClicked.start();
    m_doubleClickedAt = event->position().toPoint();
}

void SQLView::mousePressEvent(QMouseEvent *event)
{
    // The third click selects a block, as Qt counts clicks: the whole line, as the user sees it.
    const bool third = event->button() == Qt::LeftButton && m_doubleClicked.isValid()
        && !m_doubleClicked.hasExpired(QApplication::doubleClickInterval())
        && (event->position().toPoint() - m_doubleClickedAt).manhattanLength()
            < QApplication::startDragDistance();
    QPlainTextEdit::mousePressEvent(event);
    m_selectingBy = third ? Unit::Line : Unit::Character;
    if (third)
        selectWhole(Unit::Line);
}

void SQLView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag after a double or triple click goes on by the words or blocks Qt selected on the
    // click, which end at cuts.
    QPlainTextEdit::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton)
        selectWhole(m_selectingBy);
}

std::pair<int, int> SQLView::wholeWords(int start, int end) const
{
    // Qt selects the words inside a block: a word that goes on across a cut is followed into the
    // blocks either side.
    const auto wordAt = [this](int position) {
        QTextCursor word(document());
        word.setPosition(position);
        word.select(QTextCursor::WordUnderCursor);
        return word;
    };
    for (QTextBlock block = document()->findBlock(start); start == block.position()
         && block.previous().isValid() && m_lineCuts.isCutAt(block.position() - 1);
         block = block.previous()) {
        const QTextCursor word = wordAt(block.position() - 2);
        if (!word.hasSelection() || word.selectionEnd() != block.position() - 1)
            break;
        start = word.selectionStart();
    }
    for (QTextBlock block = document()->findBlock(end);
         end == block.position() + block.length() - 1 && m_lineCuts.isCutAt(end);
         block = block.next()) {
        const QTextCursor word = wordAt(end + 1);
        if (!word.hasSelection() || word.selectionStart() != end + 1)
            break;
        end = word.selectionEnd();
    }
    return {start, end};
}

std::pair<int, int> SQLView::wholeLines(int start, int end) const
{
    // [start, end) covers whole blocks, with the line feed after the last one.
    QTextBlock first = document()->findBlock(start);
    while (first.previous().isValid() && m_lineCuts.isCutAt(first.position() - 1))
        first = first.previous();
    QTextBlock last = document()->findBlock(std::max(start, end - 1));
    while (last.next().isValid() && m_lineCuts.isCutAt(last.position() + last.length() - 1))
        last = last.next();
    const QTextBlock next = last.next();
    return {
        first.position(), next.isValid() ? next.position() : last.position() + last.length() - 1};
}

void SQLView::selectWhole(Unit unit)
{
    const QTextCursor cursor = textCursor();
    if (unit == Unit::Character || !cursor.hasSelection())
        return;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const auto [wholeStart, wholeEnd]
        = unit == Unit::Word ? wholeWords(start, end) : wholeLines(start, end);
    if (wholeStart == start && wholeEnd == end)
        return;
    QTextCursor whole(document());
    const bool backwards = cursor.position() < cursor.anchor();
    whole.setPosition(backwards ? wholeEnd : wholeStart);
    whole.setPosition(backwards ? wholeStart : wholeEnd, QTextCursor::KeepAnchor);
    // Setting the cursor would scroll to its end; the view stays where the pointer is.
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    setTextCursor(whole);
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
}

void SQLView::replaceWrapped(const QString &text, const std::function<void()> &replace)
{
    const bool longRun = hasLongUnbrokenRun(text);
    if (longRun)
        wrapAnywhere(true);
    m_replacing = true;
    replace();
    m_replacing = false;
    if (!longRun)
        wrapAnywhere(false);
}

void SQLView::wrapAnywhere(bool anywhere)
{
    const QTextOption::WrapMode mode
        = anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

void SQLView::fitHeightToText(int maximum)
{
    m_fittedMaximum = maximum;
    fitHeight();
}

void SQLView::fitHeight()
{
    if (m_fittedMaximum <= 0 || !isVisible())
        return;
    const QMargins frame = contentsMargins() + viewportMargins();
    const int chrome = frame.top() + frame.bottom() + int(2 * document()->documentMargin());
    int height = chrome;
    for (QTextBlock block = document()->firstBlock(); block.isValid() && height < m_fittedMaximum;
         block = block.next())
        height += int(std::ceil(blockBoundingRect(block).height()));
    height = std::min(height, m_fittedMaximum);
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

void SQLView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
    // A new width lays every block out again, as it shows.
    layOutRest();
}

void SQLView::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    if (m_waiting) {
        const QString wanted = *std::exchange(m_waiting, std::nullopt);
        present(wanted);
    }
    fitHeight();
    layOutRest();
}

} // namespace Velmorant
