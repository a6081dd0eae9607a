#pragma once

#include <QPlainTextEdit>

#include <functional>
#include <optional>

namespace Velmorant {

// A plain-text view of SQL: monospaced, every line laid out left to right whatever script it
// starts with (a line that starts with Hebrew would otherwise read mirrored), and wrapped so
// that a run without a break never stalls the window. Read-only and selectable as made; the SQL
// editor's view makes it editable.
class SQLView : public QPlainTextEdit {
    Q_OBJECT
public:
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
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void wrapAnywhere(bool anywhere);
    void fitHeight();
    void present(const QString &wanted);

    std::optional<QString> m_waiting; // set while hidden
    int m_fittedMaximum = 0;
    bool m_replacing = false;
};

} // namespace Velmorant
