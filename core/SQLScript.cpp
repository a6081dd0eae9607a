#include "core/SQLScript.h"

#include "core/AppError.h"
#include "core/SQL.h"

#include <QStringView>

#include <algorithm>
#include <optional>
#include <vector>

namespace Velmorant::SQL {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView stripBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Does the line starting at `start` hold a DELIMITER command? Returns the new delimiter, or
// nothing when the line is no command; for a command, sets `lineEnd` to the position of the
// line's line feed (or the end of the text).
std::optional<QString> delimiterCommand(QStringView text, qsizetype start, qsizetype &lineEnd)
{
    static const QString word = QStringLiteral("DELIMITER ");
    qsizetype first = start;
    while (first < text.size() && isBlank(text[first]))
        ++first;

    // Upper-casing ASCII maps one character to one, so an ASCII start that does not spell the
    // word rules the line out without looking for its end. Anything else takes the full test.
    bool ascii = true;
    for (qsizetype i = first; i < text.size() && i < first + word.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n')
            break;
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        if (text.size() - first < word.size()
            || text.sliced(first, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return std::nullopt;
    }

    lineEnd = text.indexOf(u'\n', first);
    if (lineEnd < 0)
        lineEnd = text.size();
    // Files opened by users often have CRLF line ends: the carriage return ends the line too.
    qsizetype contentEnd = lineEnd;
    if (lineEnd < text.size() && contentEnd > first && text[contentEnd - 1] == u'\r')
        --contentEnd;
    const QStringView line = stripBlanks(text.sliced(first, contentEnd - first));
    // Upper-casing never shortens a character, so the word can only come from the first few.
    if (!line.left(2 * word.size()).toString().toUpper().startsWith(word))
        return std::nullopt;
    return stripBlanks(line.sliced(std::min(line.size(), word.size()))).toString();
}

// One statement and the stretch of the script that it owns: from the end of the statement
// before it (dropped ones included) to the end of its own delimiter.
struct Piece {
    QString text;
    qsizetype begin = 0;
    qsizetype end = 0;
};

std::vector<Piece> split(const QString &script)
{
    enum class Mode { Normal, Quote, LineComment, BlockComment };

    const QStringView text(script);
    const qsizetype size = text.size();
    Mode mode = Mode::Normal;
    char16_t quote = 0;
    bool lineStart = true;
    QString delimiter = QStringLiteral(";");
    std::vector<Piece> result;

    // The statement being collected is `collected` plus the text from `pending` to the scan.
    QString collected;
    qsizetype pending = 0;
    qsizetype owned = 0;
    const auto finishStatement = [&](qsizetype end, qsizetype ownedEnd) {
        collected.append(text.sliced(pending, end - pending));
        QString statement = collected.trimmed();
        if (!statement.isEmpty() && !commentOnly(statement))
            result.push_back(Piece {std::move(statement), owned, ownedEnd});
        collected.clear();
        owned = ownedEnd;
    };

    qsizetype i = 0;
    while (i < size) {
        const char16_t c = text[i].unicode();
        switch (mode) {
        case Mode::LineComment:
            if (c == u'\n') {
                mode = Mode::Normal;
                lineStart = true;
            }
            ++i;
            continue;
        case Mode::BlockComment:
            if (c == u'*' && i + 1 < size && text[i + 1] == u'/') {
                mode = Mode::Normal;
                i += 2;
            } else {
                ++i;
            }
            continue;
        case Mode::Quote:
            // The server reads no escape inside a backtick identifier: only a doubled backtick
            // stays inside it.
            if (c == u'\\' && quote != u'`' && i + 1 < size) {
                i += 2;
            } else if (c == quote) {
                if (i + 1 < size && text[i + 1] == quote) {
                    i += 2;
                } else {
                    mode = Mode::Normal;
                    ++i;
                }
            } else {
                ++i;
            }
            continue;
        case Mode::Normal:
            break;
        }

        if (lineStart) {
            qsizetype lineEnd = 0;
            if (const std::optional<QString> next = delimiterCommand(text, i, lineEnd)) {
                if (next->isEmpty())
                    throw AppError(QStringLiteral("DELIMITER cannot be empty."));
                delimiter = *next;
                collected.append(text.sliced(pending, i - pending));
                i = lineEnd < size ? lineEnd + 1 : size;
                pending = i;
                continue;
            }
        }
        lineStart = c == u'\n';

        if (c == u'\'' || c == u'"' || c == u'`') {
            mode = Mode::Quote;
            quote = c;
            ++i;
        } else if (c == u'#') {
            mode = Mode::LineComment;
            ++i;
        } else if (c == u'-' && i + 1 < size && text[i + 1] == u'-'
            && (i + 2 == size || text[i + 2].isSpace())) {
            mode = Mode::LineComment;
            ++i;
        } else if (c == u'/' && i + 1 < size && text[i + 1] == u'*') {
            mode = Mode::BlockComment;
            i += 2;
        } else if (c == delimiter.front().unicode() && size - i >= delimiter.size()
            && text.sliced(i, delimiter.size()) == delimiter) {
            finishStatement(i, i + delimiter.size());
            i += delimiter.size();
            pending = i;
        } else {
            ++i;
        }
    }

    if (mode == Mode::Quote || mode == Mode::BlockComment)
        throw AppError(
            QStringLiteral("The SQL contains an unterminated string, identifier, or comment."));
    finishStatement(size, size);
    return result;
}

} // namespace

QStringList statements(const QString &script)
{
    QStringList texts;
    for (Piece &piece : split(script))
        texts.append(std::move(piece.text));
    return texts;
}

std::optional<QString> statementAt(const QString &script, qsizetype position)
{
    std::vector<Piece> pieces = split(script);
    if (pieces.empty())
        return std::nullopt;
    for (Piece &piece : pieces) {
        if (piece.begin <= position && position <= piece.end)
            return std::move(piece.text);
    }
    return std::move(pieces.front().text);
}

} // namespace Velmorant::SQL
