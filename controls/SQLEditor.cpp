#include "controls/SQLEditor.h"

#include "controls/Palette.h"
#include "controls/SQLHighlighter.h"
#include "controls/UnicodeText.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmorant {

namespace {

bool isRunKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return && (event->modifiers() & Qt::ControlModifier);
}

bool isCompleteKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier);
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.category() == QChar::Mark_NonSpacing;
}

// Unicode code points after canonical normalisation, so upper-case ASCII sorts first.
bool codePointsLess(const QString &left, const QString &right)
{
    const QList<uint> a = left.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> b = right.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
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
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
        &SQLTextView::insertCompletion);
}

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
    if (words.isEmpty()) {
        m_completer->popup()->hide();
        return false;
    }
    QRect rect = cursorRect();
    rect.setWidth(m_completer->popup()->sizeHintForColumn(0)
        + m_completer->popup()->verticalScrollBar()->sizeHint().width() + 8);
    m_completer->complete(rect);
    m_completer->popup()->setCurrentIndex(m_completionModel->index(0));
    return true;
}

void SQLTextView::insertCompletion(const QString &word)
{
    QTextCursor cursor = textCursor();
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
            event->accept();
            return true;
        }
    }
    return SQLView::event(event);
}

void SQLTextView::keyPressEvent(QKeyEvent *event)
{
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
    if (event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier)) {
        if (!isReadOnly())
            insertPlainText(QStringLiteral("    "));
        event->accept();
        return;
    }
    SQLView::keyPressEvent(event);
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
    }
    m_view->setAccessibleName(editing == Editing::ReadOnly ? QStringLiteral("Generated SQL preview")
                                                           : QStringLiteral("SQL editor"));

    m_view->setOnRun([this] {
        if (m_onRun)
            m_onRun(m_view->selectedRawText());
    });
    m_view->setCompletionSource([this](const QString &partial) { return completionsFor(partial); });

    m_view->replaceWrapped(text, [&] {
        m_replacing = true;
        m_view->setPlainText(text);
        m_replacing = false;
    });
    m_shown = m_view->rawText();
    m_highlighter = new SQLHighlighter(m_view->document());
    m_highlighter->rehighlight();
    m_highlighter->showIn(m_view);

    connect(m_view->document(), &QTextDocument::contentsChange, this,
        [this](int, int removed, int added) {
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
    const QString wanted = SQLView::asDocumentText(text);
    const QString shown = m_view->rawText();
    if (sameText(wanted, shown))
        return;
    m_view->replaceWrapped(wanted, [&] {
        m_replacing = true;
        m_view->setPlainText(wanted);
        m_replacing = false;
    });
    m_shown = m_view->rawText();
}

QString SQLEditor::text() const
{
    return m_shown;
}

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
