#include "controls/SQLView.h"

#include "controls/MonospacedFont.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace Velmorant {

namespace {

// Qt lays out a run without a break opportunity in time that grows with the square of its
// length when it wraps by words: a 1 MB hexadecimal value held the window for over a minute. A
// text holding such a run wraps anywhere, which Qt lays out in linear time.
constexpr qsizetype longestWordWrappedRun = 2000;

} // namespace

SQLView::SQLView(int pixelSize, QWidget *parent)
    : QPlainTextEdit(parent)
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
    const QString shown = rawText();
    if (wanted == shown)
        return;
    const qsizetype shortest = std::min(shown.size(), wanted.size());
    qsizetype prefix = 0;
    while (prefix < shortest && shown[prefix] == wanted[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shortest - prefix
        && shown[shown.size() - 1 - suffix] == wanted[wanted.size() - 1 - suffix])
        ++suffix;
    replaceWrapped(wanted, [&] {
        QTextCursor cursor(document());
        cursor.setPosition(int(prefix));
        cursor.setPosition(int(shown.size() - suffix), QTextCursor::KeepAnchor);
        cursor.insertText(wanted.mid(prefix, wanted.size() - prefix - suffix));
    });
    fitHeight();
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
}

void SQLView::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    if (m_waiting) {
        const QString wanted = *std::exchange(m_waiting, std::nullopt);
        present(wanted);
    }
    fitHeight();
}

} // namespace Velmorant
