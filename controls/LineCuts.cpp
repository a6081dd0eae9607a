#include "controls/LineCuts.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace Velmorant {

namespace {

constexpr qsizetype longest = LineCuts::longest;
// A piece beside a cut is at least this long: a cut never leaves a sliver of a line in a block of
// its own, and a cut is never near the change that follows it in the text.
constexpr qsizetype shortest = longest / 4;
// Cuts fall about this far into a piece, which leaves keys room before it must be cut again.
constexpr qsizetype usual = longest * 3 / 4;
// The characters either side of a place that decide whether a line may break there.
constexpr qsizetype breakContext = 64;

using Range = std::pair<qsizetype, qsizetype>;

// The places in part of one line where it may break.
class Breaks {
public:
    Breaks(QStringView text, Range line, qsizetype from, qsizetype to,
        QTextBoundaryFinder::BoundaryType type)
        : m_offset(std::max(line.first, from - breakContext))
        , m_finder(type,
              text.sliced(m_offset, std::min(line.second, to + breakContext) - m_offset).toString())
    {
    }

    // The last place in [from, to], or -1.
    qsizetype last(qsizetype from, qsizetype to)
    {
        m_finder.setPosition(to - m_offset);
        const qsizetype at
            = m_finder.isAtBoundary() ? m_finder.position() : m_finder.toPreviousBoundary();
        return at != -1 && at + m_offset >= from ? at + m_offset : -1;
    }

    bool isAt(qsizetype position)
    {
        m_finder.setPosition(position - m_offset);
        return m_finder.isAtBoundary();
    }

private:
    qsizetype m_offset;
    QTextBoundaryFinder m_finder;
};

QTextBoundaryFinder::BoundaryType breakType(bool anywhere)
{
    return anywhere ? QTextBoundaryFinder::Grapheme : QTextBoundaryFinder::Line;
}

// Appends the cuts of [start, end), part of `line`, to `cuts`. False when the part is too short
// to stand beside a cut that stays before or after it.
bool cutPart(QStringView text, Range line, Range part, bool cutBefore, bool cutAfter,
    std::vector<qsizetype> &cuts)
{
    const auto [start, end] = part;
    if (end - start <= longest)
        return (!cutBefore && !cutAfter) || end - start >= shortest;
    for (qsizetype at = start; end - at > longest;) {
        const qsizetype latest = std::min(at + longest, end - shortest);
        // Where the line may wrap between words, when it can: a cut ends a screen line early,
        // and then not inside a word.
        qsizetype cut = -1;
        for (const auto type : {QTextBoundaryFinder::Line, QTextBoundaryFinder::Grapheme}) {
            Breaks breaks(text, line, at + shortest, latest, type);
            cut = breaks.last(at + longest / 2, at + usual);
            if (cut == -1)
                cut = breaks.last(at + shortest, latest);
            if (cut != -1)
                break;
        }
        if (cut == -1)
            cut = text[latest].isLowSurrogate() ? latest - 1 : latest;
        cuts.push_back(cut);
        at = cut;
    }
    return true;
}

// Calls `visit` for each line part of [from, to) with the bounds of its line and whether a cut
// that stays ends it before or after; stops at the first false.
template <typename Visit>
bool forEachPart(QStringView text, Range region, Range line, const Visit &visit)
{
    const auto [from, to] = region;
    for (qsizetype at = from;;) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end == -1 || end > to)
            end = to;
        const Range partLine {at == from ? line.first : at, end == to ? line.second : end};
        if (!visit(Range {at, end}, partLine, at == from && from != line.first,
                end == to && to != line.second))
            return false;
        if (end == to)
            return true;
        at = end + 1;
    }
}

} // namespace

void LineCuts::cutAll(QStringView text)
{
    m_cuts.clear();
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end == -1)
            end = text.size();
        cutPart(text, {start, end}, {start, end}, false, false, m_cuts);
        start = end + 1;
    }
}

std::pair<qsizetype, qsizetype> LineCuts::follow(
    QStringView text, qsizetype start, qsizetype oldEnd, qsizetype newEnd, bool anywhere)
{
    // A cut at the edit may come to stand at a line feed or at the start or end of a line, where
    // it would hold an empty block: it goes, and the piece it leaves is looked at below.
    const auto insideLine = [text](qsizetype at) {
        return at > 0 && at < text.size() && text[at] != u'\n' && text[at - 1] != u'\n';
    };
    std::vector<qsizetype> cuts;
    cuts.reserve(m_cuts.size());
    for (const qsizetype cut : m_cuts) {
        if (cut < start)
            cuts.push_back(cut);
        else if (cut == start && insideLine(cut))
            cuts.push_back(cut);
        else if (cut >= oldEnd && (cut > oldEnd || insideLine(newEnd)))
            cuts.push_back(cut + newEnd - oldEnd);
    }
    m_cuts = std::move(cuts);

    const Range line {start == 0 ? 0 : text.lastIndexOf(u'\n', start - 1) + 1,
        text.indexOf(u'\n', newEnd) == -1 ? text.size() : text.indexOf(u'\n', newEnd)};
    const qsizetype before = std::lower_bound(m_cuts.begin(), m_cuts.end(), start) - m_cuts.begin();
    const qsizetype after = std::upper_bound(m_cuts.begin(), m_cuts.end(), newEnd) - m_cuts.begin();
    const auto size = qsizetype(m_cuts.size());
    const QTextBoundaryFinder::BoundaryType type = breakType(anywhere);
    // The cuts next to the change may no longer fall where the line may break, or leave a piece
    // too long or too short: the pieces from two cuts before it to two after are looked at, and
    // cut afresh, with more around them, till the cuts that stay let them.
    for (qsizetype reach = 2;; ++reach) {
        const Range region {before >= reach && m_cuts[before - reach] > line.first
                ? m_cuts[before - reach]
                : line.first,
            after + reach - 1 < size && m_cuts[after + reach - 1] < line.second
                ? m_cuts[after + reach - 1]
                : line.second};
        const auto inside
            = [&](qsizetype at) { return std::upper_bound(m_cuts.begin(), m_cuts.end(), at); };
        const bool fits = forEachPart(
            text, region, line, [&](Range part, Range partLine, bool cutBefore, bool cutAfter) {
                bool besideCut = cutBefore;
                qsizetype pieceStart = part.first;
                for (auto cut = inside(part.first);; ++cut) {
                    const bool cutHere = cut != m_cuts.end() && *cut < part.second;
                    const qsizetype length = (cutHere ? *cut : part.second) - pieceStart;
                    if (length > longest
                        || ((besideCut || cutHere || cutAfter) && length < shortest))
                        return false;
                    if (!cutHere)
                        return true;
                    if (!Breaks(text, partLine, *cut, *cut, type).isAt(*cut))
                        return false;
                    pieceStart = *cut;
                    besideCut = true;
                }
            });
        if (fits)
            return region;
        std::vector<qsizetype> mended;
        if (forEachPart(
                text, region, line, [&](Range part, Range partLine, bool cutBefore, bool cutAfter) {
                    return cutPart(text, partLine, part, cutBefore, cutAfter, mended);
                })) {
            const auto first = inside(region.first);
            const auto last = std::lower_bound(first, m_cuts.end(), region.second);
            m_cuts.insert(m_cuts.erase(first, last), mended.begin(), mended.end());
            return region;
        }
    }
}

QString LineCuts::documentText(QStringView text, qsizetype from, qsizetype to) const
{
    QString shown;
    shown.reserve(to - from + 16);
    qsizetype at = from;
    for (auto cut = std::lower_bound(m_cuts.begin(), m_cuts.end(), from);
         cut != m_cuts.end() && *cut < to; ++cut) {
        shown += text.sliced(at, *cut - at);
        shown += u'\n';
        at = *cut;
    }
    shown += text.sliced(at, to - at);
    return shown;
}

qsizetype LineCuts::documentPosition(qsizetype textPosition) const
{
    return textPosition
        + (std::lower_bound(m_cuts.begin(), m_cuts.end(), textPosition) - m_cuts.begin());
}

namespace {

// How many of the cuts' block breaks come before `documentPosition`: the break of the n-th cut
// stands at its text position plus n.
qsizetype breaksBefore(const std::vector<qsizetype> &cuts, qsizetype documentPosition)
{
    qsizetype low = 0;
    qsizetype high = qsizetype(cuts.size());
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (cuts[middle] + middle < documentPosition)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

qsizetype LineCuts::textPosition(qsizetype documentPosition) const
{
    return documentPosition - breaksBefore(m_cuts, documentPosition);
}

bool LineCuts::isCutAt(qsizetype documentPosition) const
{
    const qsizetype before = breaksBefore(m_cuts, documentPosition);
    return before < qsizetype(m_cuts.size()) && m_cuts[before] + before == documentPosition;
}

} // namespace Velmorant
