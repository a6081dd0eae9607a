#pragma once

#include "controls/SQLView.h"

#include <QTextLayout>

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCompleter;
class QPainter;
class QStringListModel;

namespace Velmorant {

class SQLHighlighter;

// The editable view of the SQL editor: Ctrl+Return runs, Tab inserts four spaces, Ctrl+Tab and
// Ctrl+Shift+Tab move the focus on and back.
class SQLTextView : public SQLView {
    Q_OBJECT
public:
    explicit SQLTextView(QWidget *parent = nullptr);

    void setOnRun(std::function<void()> handler) { m_onRun = std::move(handler); }
    // Asked for the words to offer for the partial word before the cursor.
    void setCompletionSource(std::function<QStringList(const QString &)> source)
    {
        m_completionSource = std::move(source);
    }

    // The selected text taken from the raw text; nothing when the selection is empty.
    std::optional<QString> selectedRawText() const;
    // The word before the cursor that completion replaces.
    QString partialWord() const;
    // Opens the completion list for the partial word; false when nothing is offered.
    bool complete();
    QCompleter *completer() const { return m_completer; }
    // Where the colours of lines too long for formats come from.
    void setColours(const SQLHighlighter *highlighter) { m_colours = highlighter; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void insertCompletion(const QString &word);
    void paintColoured(QPainter &painter, const QTextBlock &block, QPointF offset,
        const QList<QTextLayout::FormatRange> &selections, const QRect &exposed) const;

    std::function<void()> m_onRun;
    std::function<QStringList(const QString &)> m_completionSource;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_completionModel = nullptr;
    const SQLHighlighter *m_colours = nullptr;
};

// The SQL editor: a highlighted text view bound to a text, with completion of SQL phrases and
// the caller's words, and Ctrl+Return handing the selection (or nothing) to the run callback.
class SQLEditor : public QWidget {
    Q_OBJECT
public:
    enum class Editing { Editable, ReadOnly };

    explicit SQLEditor(
        const QString &text = {}, Editing editing = Editing::Editable, QWidget *parent = nullptr);

    static const QStringList &fixedCompletions();

    // The bound value from outside. A value equal to the shown text (as Unicode text) leaves the
    // view, its selection and the user's typing alone.
    void setText(const QString &text);
    QString text() const;

    void setCompletions(const QStringList &words) { m_completions = words; }
    const QStringList &completions() const { return m_completions; }
    // The words offered for a partial word, in the order they are shown.
    QStringList completionsFor(const QString &partial) const;

    // The binding's write: the whole raw text after every change the user makes.
    void setOnTextChanged(std::function<void(const QString &)> handler)
    {
        m_onTextChanged = std::move(handler);
    }
    void setOnRun(std::function<void(std::optional<QString>)> handler)
    {
        m_onRun = std::move(handler);
    }

    SQLTextView *textView() const { return m_view; }
    SQLHighlighter *highlighter() const { return m_highlighter; }

private:
    SQLTextView *m_view;
    SQLHighlighter *m_highlighter;
    QStringList m_completions;
    QString m_shown; // the view's raw text, kept current with every change
    std::function<void(const QString &)> m_onTextChanged;
    std::function<void(std::optional<QString>)> m_onRun;
    bool m_replacing = false;
};

} // namespace Velmorant
