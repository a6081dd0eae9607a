#include "controls/SQLHighlighter.h"

#include "controls/Palette.h"

#include <QTextDocument>

#include <algorithm>
#include <array>
#include <string_view>

namespace Velmorant {

namespace {

constexpr std::array<std::string_view, 71> keywords = {
    "select",
    "from",
    "where",
    "join",
    "left",
    "right",
    "inner",
    "outer",
    "on",
    "and",
    "or",
    "not",
    "null",
    "is",
    "as",
    "limit",
    "offset",
    "order",
    "group",
    "by",
    "having",
    "asc",
    "desc",
    "distinct",
    "insert",
    "into",
    "values",
    "update",
    "set",
    "delete",
    "create",
    "alter",
    "drop",
    "table",
    "database",
    "index",
    "primary",
    "key",
    "references",
    "constraint",
    "default",
    "auto_increment",
    "if",
    "exists",
    "show",
    "describe",
    "explain",
    "start",
    "transaction",
    "commit",
    "rollback",
    "use",
    "count",
    "sum",
    "avg",
    "min",
    "max",
    "like",
    "in",
    "case",
    "when",
    "then",
    "else",
    "end",
    "union",
    "all",
    "with",
    "truncate",
    "user",
    "grant",
    "revoke",
};

bool isKeyword(std::string_view folded)
{
    return std::find(keywords.begin(), keywords.end(), folded) != keywords.end();
}

// Word characters as Unicode regular expressions see them: letters, marks, decimal digits,
// connector punctuation and the two joiners.
bool isWordCharacter(char32_t c)
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_';
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

char32_t codePointAt(QStringView text, qsizetype i, qsizetype &width)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    width = 1;
    return c;
}

// What "." refuses: the line terminators of Unicode regular expressions.
bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028
        || c == 0x2029;
}

// A document separates its blocks with paragraph separators where the text has line feeds.
bool isLineFeed(char16_t c)
{
    return c == u'\n' || c == 0x2029;
}

void markKeywords(QStringView text, SQLColour *out)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype width = 1;
        if (!isWordCharacter(codePointAt(text, i, width))) {
            i += width;
            continue;
        }
        const qsizetype start = i;
        bool ascii = true;
        while (i < n) {
            const char32_t c = codePointAt(text, i, width);
            if (!isWordCharacter(c))
                break;
            ascii = ascii && c < 128;
            i += width;
        }
        const qsizetype length = i - start;
        if (length < 2)
            continue;
        bool found = false;
        if (ascii && length <= 14) {
            char folded[14];
            for (qsizetype k = 0; k < length; ++k) {
                const char c = char(text[start + k].unicode());
                folded[k] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            }
            found = isKeyword(std::string_view(folded, size_t(length)));
        } else if (!ascii && length <= 42) {
            // Case-insensitive matching folds letters such as the long s and the Kelvin sign.
            const QString folded = text.mid(start, length).toString().toCaseFolded();
            if (folded.size() <= 14) {
                const QByteArray latin = folded.toLatin1();
                found = folded == QLatin1String(latin)
                    && isKeyword(std::string_view(latin.constData(), size_t(latin.size())));
            }
        }
        if (found)
            std::fill(out + start, out + i, SQLColour::Keyword);
    }
}

// Quoted texts as a leftmost, backtracking regular expression finds them: a quote that never
// closes falls back to the last doubled quote inside it, or is no match at all.
void markQuoted(QStringView text, SQLColour *out)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t quote = text[i].unicode();
        if (quote != u'\'' && quote != u'"' && quote != u'`') {
            ++i;
            continue;
        }
        qsizetype j = i + 1, lastPair = -1, end = -1;
        while (j < n) {
            const char16_t c = text[j].unicode();
            if (c == quote) {
                if (j + 1 < n && text[j + 1].unicode() == quote) {
                    lastPair = j;
                    j += 2;
                    continue;
                }
                end = j + 1;
                break;
            }
            if (c == u'\\' && quote != u'`') {
                if (j + 1 < n && !isLineTerminator(text[j + 1].unicode())) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        if (end < 0 && lastPair >= 0)
            end = lastPair + 1;
        if (end < 0) {
            ++i;
            continue;
        }
        std::fill(out + i, out + end, SQLColour::Quoted);
        i = end;
    }
}

void markComments(QStringView text, SQLColour *out)
{
    const qsizetype n = text.size();
    const char16_t *data = text.utf16();
    bool blockCommentsClose = true;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = data[i];
        if (c == u'#' || (c == u'-' && i + 1 < n && data[i + 1] == u'-')) {
            qsizetype j = i;
            while (j < n && !isLineFeed(data[j]))
                ++j;
            std::fill(out + i, out + j, SQLColour::Comment);
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && data[i + 1] == u'*' && blockCommentsClose) {
            const qsizetype close = text.indexOf(u"*/", i + 2);
            if (close >= 0) {
                std::fill(out + i, out + close + 2, SQLColour::Comment);
                i = close + 2;
                continue;
            }
            // Nothing closes it, nor any later opening.
            blockCommentsClose = false;
        }
        ++i;
    }
}

} // namespace

SQLHighlighter::SQLHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document->parent())
{
    for (SQLColour kind : {SQLColour::Keyword, SQLColour::Quoted, SQLColour::Comment})
        m_formats[int(kind)].setForeground(colour(kind));
    m_text = document->toRawText();
    m_colours = classify(m_text);
    // Connected before and after the highlighter's own handler, so that the scan is current
    // when the edited blocks are formatted, and the other changed blocks follow.
    connect(document, &QTextDocument::contentsChange, this, &SQLHighlighter::scan);
    setDocument(document);
    connect(document, &QTextDocument::contentsChange, this, &SQLHighlighter::formatOthers);
}

std::vector<SQLColour> SQLHighlighter::classify(QStringView text)
{
    std::vector<SQLColour> colours(size_t(text.size()), SQLColour::Plain);
    markKeywords(text, colours.data());
    markQuoted(text, colours.data());
    markComments(text, colours.data());
    return colours;
}

QColor SQLHighlighter::colour(SQLColour kind)
{
    switch (kind) {
    case SQLColour::Keyword:
        return QColor::fromRgbF(0.02f, 0.40f, 0.37f);
    case SQLColour::Quoted:
        return QColor::fromRgbF(0.61f, 0.31f, 0.06f);
    case SQLColour::Comment:
        return SystemColor::secondaryLabel();
    case SQLColour::Plain:
        break;
    }
    return SystemColor::label();
}

SQLColour SQLHighlighter::colourAt(int position) const
{
    if (position < 0 || size_t(position) >= m_colours.size())
        return SQLColour::Plain;
    return m_colours[size_t(position)];
}

void SQLHighlighter::scan(int position, int removed, int added)
{
    m_pending.clear();
    if (m_formatting || (removed == 0 && added == 0))
        return;
    QString text = document()->toRawText();
    const qsizetype oldSize = m_text.size(), newSize = text.size();
    const auto *oldData = reinterpret_cast<const char16_t *>(m_text.constData());
    const auto *newData = reinterpret_cast<const char16_t *>(text.constData());
    if (oldSize == newSize && std::equal(oldData, oldData + oldSize, newData))
        return;
    // Align old and new colours around the edit as the document reports it, which is how the
    // blocks' formats moved; when its numbers do not add up, around the changed text.
    qsizetype prefix = position, suffix = newSize - position - added;
    if (position < 0 || suffix < 0 || position + removed > oldSize
        || oldSize - removed != newSize - added) {
        const qsizetype shortest = std::min(oldSize, newSize);
        prefix = std::mismatch(oldData, oldData + shortest, newData).first - oldData;
        suffix = 0;
        while (suffix < shortest - prefix
            && oldData[oldSize - 1 - suffix] == newData[newSize - 1 - suffix])
            ++suffix;
    }

    std::vector<SQLColour> colours = classify(text);

    // The blocks that the highlighter formats anyway, as it reckons them.
    QTextDocument *doc = document();
    const QTextBlock first = doc->findBlock(position);
    QTextBlock last = doc->findBlock(position + added + (removed > 0 ? 1 : 0));
    const int coveredFrom = first.isValid() ? first.position() : 0;
    const int coveredTo = last.isValid() ? last.position() + last.length()
                                         : doc->lastBlock().position() + doc->lastBlock().length();

    auto markFrom = [&](qsizetype at) {
        const QTextBlock block = doc->findBlock(int(at));
        if (!block.isValid())
            return newSize;
        if (block.position() < coveredFrom || block.position() >= coveredTo)
            m_pending.push_back(block.blockNumber());
        return qsizetype(block.position() + block.length());
    };
    // Before the edit, positions agree; after it, they are shifted by the change in length.
    const SQLColour *oldColours = m_colours.data(), *newColours = colours.data();
    qsizetype at = 0;
    while (at < prefix) {
        const qsizetype differs
            = std::mismatch(oldColours + at, oldColours + prefix, newColours + at).first
            - oldColours;
        if (differs >= prefix)
            break;
        at = markFrom(differs);
    }
    const qsizetype shift = oldSize - newSize;
    at = std::max(at, newSize - suffix);
    while (at < newSize) {
        const qsizetype differs
            = std::mismatch(newColours + at, newColours + newSize, oldColours + at + shift).first
            - newColours;
        if (differs >= newSize)
            break;
        at = markFrom(differs);
    }
    m_text = std::move(text);
    m_colours = std::move(colours);
}

void SQLHighlighter::formatOthers()
{
    if (m_formatting || m_pending.empty())
        return;
    std::vector<int> pending;
    pending.swap(m_pending);
    m_formatting = true;
    for (int number : pending) {
        const QTextBlock block = document()->findBlockByNumber(number);
        if (block.isValid())
            rehighlightBlock(block);
    }
    m_formatting = false;
}

void SQLHighlighter::highlightBlock(const QString &text)
{
    const qsizetype start = currentBlock().position();
    const qsizetype length = text.size();
    if (start < 0 || size_t(start + length) > m_colours.size())
        return;
    const SQLColour *colours = m_colours.data() + start;
    qsizetype i = 0;
    while (i < length) {
        const SQLColour kind = colours[i];
        qsizetype j = i + 1;
        while (j < length && colours[j] == kind)
            ++j;
        if (kind != SQLColour::Plain)
            setFormat(int(i), int(j - i), m_formats[int(kind)]);
        i = j;
    }
}

} // namespace Velmorant
