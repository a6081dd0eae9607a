#pragma once

#include <QColor>
#include <QDeadlineTimer>
#include <QPointer>
#include <QStringView>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTimer>

#include <cstdint>
#include <vector>

class QPlainTextEdit;

namespace Velmorant {

// What a character of SQL text is coloured as.
enum class SQLColour : uint8_t { Plain, Keyword, Quoted, Comment };

// Colours an SQL document as three passes over the whole text would (keywords, then quoted
// texts, then comments, a later pass winning), so that quotes and comments spanning lines colour
// right. An edit rescans only from the first match attempt that read the edited text until the
// scan falls back in step with the previous one, and only blocks whose colours changed are
// formatted again, so typing in a large script stays smooth. When an edit recolours more than a
// screenful (a quote opened at the top of a dump), the blocks a view is about to paint are
// formatted first and the rest in short slices between events. Lines longer than
// `paintedLength` get no formats: the view paints their colours (see `colourRun`).
class SQLHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SQLHighlighter(QTextDocument *document);

    // The view that shows the document: every block it paints gets its colours first.
    void showIn(QPlainTextEdit *view);
    // Blocks whose colours are known but not yet applied.
    bool hasPendingBlocks() const { return !m_pending.empty(); }

    // Formats cut a line of dumped rows into tens of thousands of ranges, each laid out and
    // shaped on its own whenever Qt lays the line out again, at every key typed into it; longer
    // lines are painted in their colours over a layout without formats.
    static constexpr int paintedLength = 10000;
    static bool paintsColours(const QTextBlock &block) { return block.length() > paintedLength; }
    // The colour of the document's text at `position`, and where that colour ends: at the first
    // position before `end` with another colour, else at `end`.
    SQLColour colourRun(qsizetype position, qsizetype end, qsizetype &runEnd) const;

    // One colour per UTF-16 unit of `text`. Line feeds and paragraph separators end lines.
    static std::vector<SQLColour> classify(QStringView text);

    static QColor colour(SQLColour kind);

protected:
    void highlightBlock(const QString &text) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One match attempt of a pass: where it started, where its match ends (-1 when it failed)
    // and how far it read, so that an edit knows which earlier decisions it can change.
    struct Attempt {
        qsizetype start;
        qsizetype end;
        qsizetype extent;
    };
    struct Pass {
        std::vector<Attempt> attempts;
        std::vector<qsizetype> reach; // running maximum of the extents
        void index();
        bool visits(qsizetype position) const;
        qsizetype restart(qsizetype position) const;
    };

    // Positions [from, to) of the document whose blocks wait to be formatted.
    struct Span {
        qsizetype from;
        qsizetype to;
    };

    void scan(int position, int removed, int added);
    void movePending(qsizetype position, qsizetype removed, qsizetype added);
    void addPending(const std::vector<Span> &spans);
    bool fewPending() const;
    void formatOthers();
    enum class Painting { Later, Now };
    void formatPending(
        qsizetype from, qsizetype to, QDeadlineTimer deadline, Painting painting = Painting::Later);
    void formatShown();
    void formatSlice();
    void rebuildAll();

    QString m_text;
    std::vector<uint8_t> m_bits; // per character: keyword, quoted and comment bits
    std::vector<uint8_t> m_spareBits;
    Pass m_quotes;
    Pass m_comments;
    qsizetype m_firstOpenComment = -1; // a block comment that nothing closes, if any
    std::vector<Span> m_pending; // in order, apart from one another
    QTimer m_slices;
    QPointer<QPlainTextEdit> m_view;
    bool m_formatting = false;
    QTextCharFormat m_formats[4];
};

} // namespace Velmorant
