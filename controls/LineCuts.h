#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace Velmorant {

// Where a read-only text view cuts the long lines of its text into blocks of their own, so that
// Qt lays out and relays out a few kilobytes at a time instead of a whole megabyte: places inside
// lines, as positions in the text, where the wrap may break the line anyway. A block ends at
// each line feed and at each cut; the document holds one block break in place of each line feed
// and one more at each cut.
class LineCuts {
public:
    static constexpr qsizetype longest = 8192;

    // Cuts every line of `text` afresh: where it may wrap between words, else between characters.
    void cutAll(QStringView text);
    // Follows an edit that put text[start, newEnd) in place of what was [start, oldEnd) of the
    // text before: cuts inside the replaced part go, later ones move with the text, and those near
    // the edit are mended. A cut stays only where the view may break the line: any character
    // boundary when it wraps anywhere. Returns the part of `text` whose cuts may differ from
    // before; it holds [start, newEnd).
    std::pair<qsizetype, qsizetype> follow(
        QStringView text, qsizetype start, qsizetype oldEnd, qsizetype newEnd, bool anywhere);

    // [from, to) of the text as the document holds it, with a line feed for each block break.
    QString documentText(QStringView text, qsizetype from, qsizetype to) const;
    qsizetype documentPosition(qsizetype textPosition) const;
    qsizetype textPosition(qsizetype documentPosition) const;
    // Whether the block break at `documentPosition` is a cut, not a line feed of the text.
    bool isCutAt(qsizetype documentPosition) const;

private:
    std::vector<qsizetype> m_cuts; // ascending
};

} // namespace Velmorant
