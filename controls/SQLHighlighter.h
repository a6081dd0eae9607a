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
// right. The whole-text scan is linear and cheap; only the blocks whose colours changed are
// formatted again, so typing in a large script stays smooth.
class SQLHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SQLHighlighter(QTextDocument *document);

    // One colour per UTF-16 unit of `text`. Line feeds and paragraph separators end lines.
    static std::vector<SQLColour> classify(QStringView text);

    static QColor colour(SQLColour kind);

    // The colour that the scan gave the character at a document position.
    SQLColour colourAt(int position) const;

protected:
    void highlightBlock(const QString &text) override;

private:
    void scan(int position, int removed, int added);
    void formatOthers();

    QString m_text;
    std::vector<SQLColour> m_colours;
    std::vector<int> m_pending;
    bool m_formatting = false;
    QTextCharFormat m_formats[4];
};

} // namespace Velmorant
