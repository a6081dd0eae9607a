#pragma once

#include "controls/LineCuts.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <functional>
#include <optional>
#include <utility>

class QTimer;

namespace Velmorant {

// A plain-text view of SQL: monospaced, every line laid out left to right whatever script it
// starts with (a line that starts with Hebrew would otherwise read mirrored), and wrapped so
// that a run without a break never stalls the window. Read-only and selectable as made; the SQL
// editor's view makes it editable. A text given by setSQL is held with its long lines cut into
// short blocks, which Qt lays out as they show and the rest while the window is idle; selecting
// and copying give the text as it was given.
class SQLView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr qsizetype longestBlock = LineCuts::longest;
    explicit SQLView(int pixelSize, QWidget *parent = nullptr);

    // Shows the text, unless it is already shown. A hidden view takes it when it is shown, and a
    // shown one changes only the lines that differ: laying out a line of a megabyte costs more
    // than a key may.
    void setSQL(const QString &text);
    // The text with its no-break spaces and other characters as given, lines ended by line feeds;
    // in a hidden view, the text it will show.
    QString rawText() const;
    // At most this many pixels tall, and no taller than the text; 0 leaves the height to the
    // layout.
    void fitHeightToText(int maximum);

    // Lays every line of the document out from the left, left to right, whatever script it
    // starts with; a right-to-left stretch inside a line still reads right to left within itself.
    static void layOutLeftToRight(QTextDocument *document);
    // Text as the document holds it: every line break becomes one line feed.
    static QString asDocumentText(const QString &text);
    // Whether wrapping at word boundaries would lay the text out in quadratic time.
    static bool hasLongUnbrokenRun(QStringView text);

    // Runs `replace`, which puts `text` in place of the whole text, with the wrapping the new
    // text needs. A change of wrapping lays the whole text out again: wrapping by words starts
    // only once a text with a long run has gone, and stops before one comes.
    void replaceWrapped(const QString &text, const std::function<void()> &replace);

protected:
    // The selection as the text has it: no-break spaces kept, no line feed at a cut.
    QMimeData *createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void wrapAnywhere(bool anywhere);
    void fitHeight();
    void present(const QString &wanted);
    void layOutRest();
    void layOutSome();
    // What a click and a drag from it select.
    enum class Unit { Character, Word, Line };
    // The selection grown to whole words, or lines, across cuts.
    std::pair<int, int> wholeWords(int start, int end) const;
    std::pair<int, int> wholeLines(int start, int end) const;
    void selectWhole(Unit unit);

    std::optional<QString> m_waiting; // set while hidden
    // What setSQL shows; the editor's view, which the user edits, has none and no cuts.
    std::optional<QString> m_given;
    LineCuts m_lineCuts;
    QTimer *m_layingOut;
    int m_firstUnlaidBlock = 0;
    QElapsedTimer m_doubleClicked;
    QPoint m_doubleClickedAt;
    Unit m_selectingBy = Unit::Character;
    int m_fittedMaximum = 0;
    bool m_replacing = false;
};

} // namespace Velmorant
