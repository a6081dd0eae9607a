#include "controls/SQLHighlighter.h"

#include "controls/Palette.h"
#include "core/UnicodeText.h"

#include <QEvent>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

namespace Velmorant {

namespace {

// Recolourings up to this many blocks are formatted with the edit, in a few milliseconds.
constexpr qsizetype immediateBlocks = 200;
// A slice of the rest leaves the events that wait for it unanswered no longer than this.
constexpr int sliceMilliseconds = 8;
// Edits up to this length are applied to the kept text; longer ones read the document's.
constexpr qsizetype typedLength = 4096;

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

// What "." refuses: the line terminators of Unicode regular expressions.
bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028
        || c == 0x2029;
}

// A document separates its blocks with paragraph separators where the text has line feeds;
// Shift+Return puts a line separator inside a block, which the editor hands on as a line feed.
bool isLineFeed(char16_t c)
{
    return c == u'\n' || c == 0x2028 || c == 0x2029;
}

enum Bit : uint8_t { KeywordBit = 1, QuotedBit = 2, CommentBit = 4 };

SQLColour colourOf(uint8_t bits)
{
    if (bits & CommentBit)
        return SQLColour::Comment;
    if (bits & QuotedBit)
        return SQLColour::Quoted;
    if (bits & KeywordBit)
        return SQLColour::Keyword;
    return SQLColour::Plain;
}

// Eight marks at a time: a recolouring that runs to the end of a script rewrites megabytes.
template <typename Change>
void changeBits(uint8_t *bits, qsizetype from, qsizetype to, Change change)
{
    qsizetype i = from;
    for (; i + 8 <= to; i += 8) {
        uint64_t word;
        std::memcpy(&word, bits + i, 8);
        word = change(word);
        std::memcpy(bits + i, &word, 8);
    }
    for (; i < to; ++i)
        bits[i] = uint8_t(change(bits[i]));
}

void setBit(uint8_t *bits, qsizetype from, qsizetype to, uint8_t bit)
{
    const uint64_t every = 0x0101010101010101ull * bit;
    changeBits(bits, from, to, [every](uint64_t word) { return word | every; });
}

void clearBit(uint8_t *bits, qsizetype from, qsizetype to, uint8_t bit)
{
    const uint64_t keep = ~(0x0101010101010101ull * bit);
    changeBits(bits, from, to, [keep](uint64_t word) { return word & keep; });
}

// Marks the keywords among the words that lie wholly within [from, to).
void markKeywords(QStringView text, qsizetype from, qsizetype to, uint8_t *bits)
{
    qsizetype i = from;
    while (i < to) {
        qsizetype width = 1;
        if (!isWordCharacter(codePointAt(text, i, width))) {
            i += width;
            continue;
        }
        const qsizetype start = i;
        bool ascii = true;
        while (i < to) {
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
            setBit(bits, start, i, KeywordBit);
    }
}

struct Match {
    qsizetype start;
    qsizetype end;
};

// Where a character comes next at or after a position, searched for once per stretch: the scans
// then move from quote to quote rather than character by character.
class NextOf {
public:
    explicit NextOf(char16_t c)
        : m_c(c)
    {
    }
    qsizetype at(QStringView text, qsizetype from)
    {
        // A scan may step back behind where it searched last (after a text that never closes).
        if (from < m_searched || m_at < from) {
            m_searched = from;
            m_at = text.indexOf(QChar(m_c), from);
            if (m_at < 0)
                m_at = text.size();
        }
        return m_at;
    }

private:
    char16_t m_c;
    qsizetype m_searched = 0;
    qsizetype m_at = -1;
};

// Quoted texts as a leftmost, backtracking regular expression finds them: a quote that never
// closes falls back to the last doubled quote inside it, or is no match at all and the search
// goes on after its opening character. Runs from `from` until `stop` finds, among the outer
// positions from one to another, one where the scan is back in step; answers that position.
template <typename Attempt, typename Stop>
qsizetype scanQuotes(QStringView text, qsizetype from, std::vector<Attempt> &attempts,
    std::vector<Match> &matches, Stop &&stop)
{
    const qsizetype n = text.size();
    NextOf single(u'\''), twice(u'"'), tick(u'`'), slash(u'\\');
    qsizetype i = from;
    while (i < n) {
        const qsizetype open = std::min({single.at(text, i), twice.at(text, i), tick.at(text, i)});
        // The scan stands at every position up to the next quote.
        const qsizetype inStep = stop(i, std::min(open, n - 1));
        if (inStep >= 0)
            return inStep;
        if (open >= n)
            return n;
        i = open;
        const char16_t quote = text[i].unicode();
        NextOf &close = quote == u'\'' ? single : quote == u'"' ? twice : tick;
        qsizetype j = i + 1, lastPair = -1, end = -1, extent = n + 1;
        while (j < n) {
            const qsizetype q = close.at(text, j);
            const qsizetype b = quote == u'`' ? n : slash.at(text, j);
            if (b < q) {
                if (b + 1 < n && !isLineTerminator(text[b + 1].unicode())) {
                    j = b + 2;
                    continue;
                }
                extent = b + 2;
                break;
            }
            if (q >= n)
                break;
            if (q + 1 < n && text[q + 1].unicode() == quote) {
                lastPair = q;
                j = q + 2;
                continue;
            }
            end = q + 1;
            extent = q + 2;
            break;
        }
        if (end < 0 && lastPair >= 0)
            end = lastPair + 1;
        attempts.push_back({i, end, extent});
        if (end < 0) {
            ++i;
            continue;
        }
        matches.push_back({i, end});
        i = end;
    }
    return n;
}

// Comments: "--" or "#" to the end of the line, or "/*" to the nearest "*/". Once a block
// comment finds no close, no later one can.
template <typename Attempt, typename Stop>
qsizetype scanComments(QStringView text, qsizetype from, bool &blocksClose,
    std::vector<Attempt> &attempts, std::vector<Match> &matches, Stop &&stop)
{
    const qsizetype n = text.size();
    const char16_t *data = text.utf16();
    qsizetype i = from;
    while (i < n) {
        if (stop(i, blocksClose))
            return i;
        const char16_t c = data[i];
        if (c == u'#' || (c == u'-' && i + 1 < n && data[i + 1] == u'-')) {
            qsizetype j = i;
            while (j < n && !isLineFeed(data[j]))
                ++j;
            attempts.push_back({i, j, j < n ? j + 1 : n + 1});
            matches.push_back({i, j});
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && data[i + 1] == u'*' && blocksClose) {
            const qsizetype close = text.indexOf(u"*/", i + 2);
            if (close >= 0) {
                attempts.push_back({i, close + 2, close + 2});
                matches.push_back({i, close + 2});
                i = close + 2;
                continue;
            }
            blocksClose = false;
            attempts.push_back({i, qsizetype(-1), n + 1});
        }
        ++i;
    }
    return n;
}

// The three passes over the whole text: the marks of every character and each pass's attempts.
template <typename Attempt>
void scanWhole(QStringView text, std::vector<uint8_t> &bits, std::vector<Attempt> &quotes,
    std::vector<Attempt> &comments)
{
    const qsizetype n = text.size();
    bits.assign(size_t(n), 0);
    markKeywords(text, 0, n, bits.data());
    auto never = [](qsizetype, bool) { return false; };
    auto nowhere = [](qsizetype, qsizetype) { return qsizetype(-1); };
    std::vector<Match> matches;
    quotes.clear();
    scanQuotes(text, 0, quotes, matches, nowhere);
    for (const Match &match : matches)
        setBit(bits.data(), match.start, match.end, QuotedBit);
    matches.clear();
    comments.clear();
    bool blocksClose = true;
    scanComments(text, 0, blocksClose, comments, matches, never);
    for (const Match &match : matches)
        setBit(bits.data(), match.start, match.end, CommentBit);
}

template <typename Attempt> qsizetype firstOpenComment(const std::vector<Attempt> &comments)
{
    for (const Attempt &attempt : comments) {
        if (attempt.end < 0)
            return attempt.start;
    }
    return -1;
}

} // namespace

void SQLHighlighter::Pass::index()
{
    reach.resize(attempts.size());
    qsizetype furthest = 0;
    for (size_t k = 0; k < attempts.size(); ++k) {
        furthest = std::max(furthest, attempts[k].extent);
        reach[k] = furthest;
    }
}

bool SQLHighlighter::Pass::visits(qsizetype position) const
{
    // The outer scan stands at every position except inside a match.
    auto after = std::lower_bound(attempts.begin(), attempts.end(), position,
        [](const Attempt &a, qsizetype at) { return a.start < at; });
    if (after == attempts.begin())
        return true;
    const Attempt &before = *std::prev(after);
    return before.end < 0 || position >= before.end;
}

qsizetype SQLHighlighter::Pass::restart(qsizetype position) const
{
    // The first attempt that read the edited text, or the edit itself.
    qsizetype from = position;
    const auto first = std::upper_bound(reach.begin(), reach.end(), position);
    if (first != reach.end()) {
        const Attempt &attempt = attempts[size_t(first - reach.begin())];
        from = std::min(from, attempt.start);
    }
    // The decision taken just before the edit may have looked at its first character.
    if (from == position && position > 0 && visits(position - 1))
        from = position - 1;
    return from;
}

SQLHighlighter::SQLHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document->parent())
{
    for (SQLColour kind : {SQLColour::Keyword, SQLColour::Quoted, SQLColour::Comment})
        m_formats[int(kind)].setForeground(colour(kind));
    m_text = document->toRawText();
    rebuildAll();
    m_slices.setSingleShot(true);
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &SQLHighlighter::formatSlice);
    // Connected before and after the highlighter's own handler, so that the scan is current
    // when the edited blocks are formatted, and the other changed blocks follow.
    connect(document, &QTextDocument::contentsChange, this, &SQLHighlighter::scan);
    setDocument(document);
    // The base class would format every block of a load or a paste before the view answers
    // again; the edited blocks wait with the others an edit recolours, shown ones first.
    disconnect(document, SIGNAL(contentsChange(int, int, int)), this,
        SLOT(_q_reformatBlocks(int, int, int)));
    connect(document, &QTextDocument::contentsChange, this, &SQLHighlighter::formatOthers);
    // Else the base class colours the whole text at the next pass of the event loop.
    if (!document->isEmpty())
        rehighlight();
}

void SQLHighlighter::showIn(QPlainTextEdit *view)
{
    if (m_view)
        m_view->viewport()->removeEventFilter(this);
    m_view = view;
    view->viewport()->installEventFilter(this);
}

void SQLHighlighter::rebuildAll()
{
    scanWhole(m_text, m_bits, m_quotes.attempts, m_comments.attempts);
    m_quotes.index();
    m_comments.index();
    m_firstOpenComment = firstOpenComment(m_comments.attempts);
}

std::vector<SQLColour> SQLHighlighter::classify(QStringView text)
{
    std::vector<uint8_t> bits;
    std::vector<Attempt> quotes, comments;
    scanWhole(text, bits, quotes, comments);
    std::vector<SQLColour> colours(bits.size());
    for (size_t i = 0; i < bits.size(); ++i)
        colours[i] = colourOf(bits[i]);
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

void SQLHighlighter::scan(int position, int removed, int added)
{
    if (m_formatting || (removed == 0 && added == 0))
        return;
    QTextDocument *doc = document();
    // The document ends with a paragraph separator that its raw text leaves out.
    const qsizetype oldSize = m_text.size(), n = doc->characterCount() - 1;
    // The edit as the document reports it, which is how the blocks' formats moved; when its
    // numbers do not add up, as the texts differ.
    qsizetype p = position, gone = removed, put = added;
    const bool reported
        = p >= 0 && p + gone <= oldSize && p + put <= n && oldSize - gone == n - put;
    if (reported && put <= typedLength) {
        // A key's worth of text is read from the document; copying out the whole script at every
        // key would cost more than the rest of the scan.
        QString typed(put, Qt::Uninitialized);
        for (qsizetype k = 0; k < put; ++k)
            typed[k] = doc->characterAt(int(p + k));
        if (QStringView(m_text).sliced(p, gone) == typed)
            return;
        m_text.replace(p, gone, typed);
    } else {
        QString text = doc->toRawText();
        const auto *oldData = reinterpret_cast<const char16_t *>(m_text.constData());
        const auto *newData = reinterpret_cast<const char16_t *>(text.constData());
        if (oldSize == n && std::equal(oldData, oldData + n, newData))
            return;
        if (!reported) {
            const qsizetype shortest = std::min(oldSize, n);
            p = std::mismatch(oldData, oldData + shortest, newData).first - oldData;
            qsizetype suffix = 0;
            while (
                suffix < shortest - p && oldData[oldSize - 1 - suffix] == newData[n - 1 - suffix])
                ++suffix;
            gone = oldSize - p - suffix;
            put = n - p - suffix;
        }
        m_text = std::move(text);
    }
    const QString &text = m_text;
    const auto *newData = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype delta = put - gone;

    // The old marks, moved with the text; the edited stretch starts blank. The marks before the
    // last edit lend their buffer, so that a key costs no script-sized allocation.
    std::vector<uint8_t> &bits = m_spareBits;
    bits.resize(size_t(n));
    std::copy(m_bits.begin(), m_bits.begin() + p, bits.begin());
    std::fill(bits.begin() + p, bits.begin() + p + put, uint8_t(0));
    std::copy(m_bits.begin() + p + gone, m_bits.end(), bits.begin() + p + put);

    qsizetype low = p, high = p + put;

    // Keywords: the words touching the edit.
    qsizetype wordStart = p, wordEnd = p + put;
    while (wordStart > 0) {
        qsizetype width = 1;
        qsizetype at = wordStart - 1;
        if (at > 0 && QChar::isLowSurrogate(newData[at]) && QChar::isHighSurrogate(newData[at - 1]))
            --at;
        if (!isWordCharacter(codePointAt(text, at, width)))
            break;
        wordStart = at;
    }
    while (wordEnd < n) {
        qsizetype width = 1;
        if (!isWordCharacter(codePointAt(text, wordEnd, width)))
            break;
        wordEnd += width;
    }
    clearBit(bits.data(), wordStart, wordEnd, KeywordBit);
    markKeywords(text, wordStart, wordEnd, bits.data());
    low = std::min(low, wordStart);
    high = std::max(high, wordEnd);

    // Quotes and comments: rescan from the first attempt the edit can change until the scan
    // stands where the old one stood, in the same state, past the edit.
    auto rescan = [&](Pass &pass, uint8_t bit, bool comments) {
        const qsizetype from = pass.restart(p);
        bool blocksClose = !comments || m_firstOpenComment < 0 || m_firstOpenComment >= from;
        // The scan only moves forward: the old attempt before it is followed, not searched for
        // at every character of a recolouring that runs to the end.
        auto next = std::lower_bound(pass.attempts.begin(), pass.attempts.end(), p + gone,
            [](const Attempt &a, qsizetype at) { return a.start < at; });
        qsizetype notBefore = p + put;
        auto inStep = [&](qsizetype at, bool closing) {
            if (at < notBefore)
                return false;
            const qsizetype old = at - delta;
            while (next != pass.attempts.end() && next->start < old)
                ++next;
            if (next != pass.attempts.begin()) {
                const Attempt &before = *std::prev(next);
                if (before.end >= 0 && old < before.end) {
                    notBefore = before.end + delta;
                    return false;
                }
            }
            if (comments && closing != (m_firstOpenComment < 0 || m_firstOpenComment >= old))
                return false;
            return true;
        };
        // The first outer position in [at, last] that is in step, or -1: inside an old match
        // the scan jumps to its end.
        auto inStepWithin = [&](qsizetype at, qsizetype last) {
            for (at = std::max(at, notBefore); at <= last; at = std::max(at + 1, notBefore)) {
                if (inStep(at, true))
                    return at;
            }
            return qsizetype(-1);
        };
        std::vector<Attempt> fresh;
        std::vector<Match> matches;
        const qsizetype to = comments
            ? scanComments(text, from, blocksClose, fresh, matches, inStep)
            : scanQuotes(text, from, fresh, matches, inStepWithin);
        clearBit(bits.data(), from, to, bit);
        for (const Match &match : matches)
            setBit(bits.data(), match.start, match.end, bit);

        const qsizetype oldTo = to == n ? oldSize : to - delta;
        std::vector<Attempt> attempts;
        attempts.reserve(pass.attempts.size() + fresh.size());
        auto keptBefore = std::lower_bound(pass.attempts.begin(), pass.attempts.end(), from,
            [](const Attempt &a, qsizetype at) { return a.start < at; });
        auto keptAfter = std::lower_bound(keptBefore, pass.attempts.end(), oldTo,
            [](const Attempt &a, qsizetype at) { return a.start < at; });
        attempts.insert(attempts.end(), pass.attempts.begin(), keptBefore);
        attempts.insert(attempts.end(), fresh.begin(), fresh.end());
        for (auto it = keptAfter; it != pass.attempts.end(); ++it)
            attempts.push_back(
                {it->start + delta, it->end < 0 ? it->end : it->end + delta, it->extent + delta});
        pass.attempts = std::move(attempts);
        pass.index();
        low = std::min(low, from);
        high = std::max(high, to);
    };
    rescan(m_quotes, QuotedBit, false);
    rescan(m_comments, CommentBit, true);
    m_firstOpenComment = firstOpenComment(m_comments.attempts);

    // The edited blocks, from the first to the last one the edit touched.
    const QTextBlock first = doc->findBlock(position);
    const QTextBlock last = doc->findBlock(position + added + (removed > 0 ? 1 : 0));
    const int coveredFrom = first.isValid() ? first.position() : 0;
    const int coveredTo = last.isValid() ? last.position() + last.length()
                                         : doc->lastBlock().position() + doc->lastBlock().length();
    // The lines whose colours changed, found in the text itself: asking the document for the
    // block of every line would cost more than the scan when the change runs far.
    auto changed = [&](qsizetype from, qsizetype to) {
        if (from < p + put && to > p)
            return true;
        const uint8_t *now = bits.data() + from;
        const uint8_t *was = m_bits.data() + (from < p ? from : from - delta);
        if (std::equal(now, now + (to - from), was))
            return false;
        for (qsizetype k = 0; k < to - from; ++k) {
            if (colourOf(now[k]) != colourOf(was[k]))
                return true;
        }
        return false;
    };
    const QStringView lines(text);
    std::vector<Span> marked;
    qsizetype line = low;
    while (line > 0 && !isLineFeed(newData[line - 1]))
        --line;
    while (line < high) {
        const qsizetype separator = lines.indexOf(QChar::ParagraphSeparator, line);
        const qsizetype next = separator < 0 ? n : separator + 1;
        // A line that the edit cut into is compared in two parts, each against its old place.
        const qsizetype from = std::max(line, low), to = std::min(next, high);
        const bool differs
            = from < p && to > p ? changed(from, p) || changed(p, to) : changed(from, to);
        if (differs) {
            if (!marked.empty() && marked.back().to == line)
                marked.back().to = next;
            else
                marked.push_back({line, next});
        }
        line = next;
    }
    m_bits.swap(m_spareBits);
    movePending(p, gone, put);
    addPending(marked);
    // The edited blocks' formats no longer fit their text.
    addPending({{coveredFrom, coveredTo}});
}

void SQLHighlighter::movePending(qsizetype position, qsizetype removed, qsizetype added)
{
    // Blocks still waiting keep their old formats, which moved with their text.
    const qsizetype editEnd = position + removed, delta = added - removed;
    std::vector<Span> moved;
    moved.reserve(m_pending.size());
    for (const Span &span : m_pending) {
        Span next = span;
        if (span.to > position && span.from < editEnd) {
            next = {std::min(span.from, position), std::max(span.to, editEnd) + delta};
        } else if (span.from >= editEnd) {
            next = {span.from + delta, span.to + delta};
        }
        if (next.to > next.from)
            moved.push_back(next);
    }
    m_pending.clear();
    addPending(moved);
}

void SQLHighlighter::addPending(const std::vector<Span> &spans)
{
    if (spans.empty())
        return;
    std::vector<Span> all;
    all.reserve(m_pending.size() + spans.size());
    std::merge(m_pending.begin(), m_pending.end(), spans.begin(), spans.end(),
        std::back_inserter(all), [](const Span &a, const Span &b) { return a.from < b.from; });
    m_pending.clear();
    for (const Span &span : all) {
        if (!m_pending.empty() && span.from <= m_pending.back().to)
            m_pending.back().to = std::max(m_pending.back().to, span.to);
        else
            m_pending.push_back(span);
    }
}

bool SQLHighlighter::fewPending() const
{
    // Every span holds a block at least.
    if (qsizetype(m_pending.size()) > immediateBlocks)
        return false;
    const QTextDocument *doc = document();
    qsizetype count = 0;
    for (const Span &span : m_pending) {
        const QTextBlock first = doc->findBlock(int(span.from));
        const QTextBlock last = doc->findBlock(int(span.to - 1));
        if (first.isValid())
            count += (last.isValid() ? last.blockNumber() : doc->blockCount() - 1)
                - first.blockNumber() + 1;
        if (count > immediateBlocks)
            return false;
    }
    return true;
}

void SQLHighlighter::formatOthers()
{
    if (m_formatting || m_pending.empty())
        return;
    if (fewPending()) {
        formatPending(0, std::numeric_limits<qsizetype>::max(), QDeadlineTimer::Forever);
        return;
    }
    // What the view shows is formatted before it is painted, in the filter.
    m_slices.start();
}

void SQLHighlighter::formatPending(
    qsizetype from, qsizetype to, QDeadlineTimer deadline, Painting painting)
{
    const QTextDocument *doc = document();
    std::vector<Span> left;
    bool stopped = false;
    bool repaint = false;
    m_formatting = true;
    for (const Span &span : m_pending) {
        if (stopped || span.to <= from || span.from >= to) {
            left.push_back(span);
            continue;
        }
        QTextBlock block = doc->findBlock(int(std::max(span.from, from)));
        if (block.isValid() && block.position() > span.from)
            left.push_back({span.from, block.position()});
        const qsizetype until = std::min(span.to, to);
        while (block.isValid() && block.position() < until) {
            // A painted line only needs painting again, unless it still has formats from when it
            // was short.
            if (paintsColours(block) && block.layout()->formats().isEmpty())
                repaint = true;
            else
                rehighlightBlock(block);
            block = block.next();
            if (deadline.hasExpired()) {
                stopped = true;
                break;
            }
        }
        const qsizetype done = block.isValid() ? block.position() : span.to;
        if (done < span.to)
            left.push_back({done, span.to});
    }
    m_formatting = false;
    m_pending = std::move(left);
    if (repaint && m_view && painting == Painting::Later)
        m_view->viewport()->update();
}

void SQLHighlighter::formatShown()
{
    if (m_formatting || !m_view || m_pending.empty())
        return;
    // The view scrolls by lines, so its scroll bar names the first line it shows. Asking it for
    // the position under a point would work out the character breaks of a whole long line.
    const QTextDocument *doc = document();
    QTextBlock block = doc->findBlockByLineNumber(m_view->verticalScrollBar()->value());
    if (!block.isValid())
        block = doc->firstBlock();
    const qsizetype top = block.position();
    qsizetype bottom = top;
    const qreal shown = m_view->viewport()->height();
    for (qreal height = 0; block.isValid() && height <= shown; block = block.next()) {
        height += doc->documentLayout()->blockBoundingRect(block).height();
        bottom = block.position() + block.length();
    }
    formatPending(top, bottom, QDeadlineTimer::Forever, Painting::Now);
}

void SQLHighlighter::formatSlice()
{
    formatPending(0, std::numeric_limits<qsizetype>::max(), QDeadlineTimer(sliceMilliseconds));
    if (!m_pending.empty())
        m_slices.start();
}

bool SQLHighlighter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_view && watched == m_view->viewport())
        formatShown();
    return QSyntaxHighlighter::eventFilter(watched, event);
}

SQLColour SQLHighlighter::colourRun(qsizetype position, qsizetype end, qsizetype &runEnd) const
{
    end = std::min(end, qsizetype(m_bits.size()));
    if (position < 0 || position >= end) {
        runEnd = std::max(position, end);
        return SQLColour::Plain;
    }
    const SQLColour kind = colourOf(m_bits[size_t(position)]);
    runEnd = position + 1;
    while (runEnd < end && colourOf(m_bits[size_t(runEnd)]) == kind)
        ++runEnd;
    return kind;
}

void SQLHighlighter::highlightBlock(const QString &text)
{
    if (paintsColours(currentBlock()))
        return;
    const qsizetype start = currentBlock().position();
    const qsizetype length = text.size();
    if (start < 0 || size_t(start + length) > m_bits.size())
        return;
    const uint8_t *bits = m_bits.data() + start;
    qsizetype i = 0;
    while (i < length) {
        const SQLColour kind = colourOf(bits[i]);
        qsizetype j = i + 1;
        while (j < length && colourOf(bits[j]) == kind)
            ++j;
        if (kind != SQLColour::Plain)
            setFormat(int(i), int(j - i), m_formats[int(kind)]);
        i = j;
    }
}

} // namespace Velmorant
