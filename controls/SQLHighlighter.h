#pragma once

#include <QColor>
#include <QStringView>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <cstdint>
#include <vector>

namespace Velmorant {

// What a character of SQL text is coloured as.
enum class SQLColour : uint8_t { Plain, Keyword, Quoted, Comment };

// Colours an SQL document as three passes over the whole text would (keywords, then quoted
// texts, then comments, a later pass winning), so that quotes and comments spanning lines colour
// right. An edit rescans only from the first match attempt that read the edited text until the
// scan falls back in step with the previous one, and only blocks whose colours changed are
// formatted again, so typing in a large script stays smooth.
class SQLHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SQLHighlighter(QTextDocument *document);

    // One colour per UTF-16 unit of `text`. Line feeds and paragraph separators end lines.
    static std::vector<SQLColour> classify(QStringView text);

    static QColor colour(SQLColour kind);

protected:
    void highlightBlock(const QString &text) override;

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

    void scan(int position, int removed, int added);
    void formatOthers();
    void rebuildAll();

    QString m_text;
    std::vector<uint8_t> m_bits; // per character: keyword, quoted and comment bits
    Pass m_quotes;
    Pass m_comments;
    qsizetype m_firstOpenComment = -1; // a block comment that nothing closes, if any
    std::vector<int> m_pending;
    bool m_formatting = false;
    QTextCharFormat m_formats[4];
};

} // namespace Velmorant
