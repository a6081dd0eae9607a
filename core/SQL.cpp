#include "core/SQL.h"

#include "core/AppError.h"
#include "core/UnicodeText.h"

#include <QStringView>

#include <algorithm>

namespace Velmorant::SQL {

namespace {

bool startsWithAt(QStringView text, qsizetype at, QStringView prefix)
{
    return text.sliced(at).startsWith(prefix);
}

// "/*!" (MySQL, MariaDB) and "/*M!" (MariaDB) hide statement text that the server runs.
bool executableCommentAt(QStringView text, qsizetype at)
{
    return startsWithAt(text, at, u"/*!") || startsWithAt(text, at, u"/*M!");
}

// Where the content starts after leading whitespace and comments: the end of the text when
// there is nothing else, or the opening of an executable or unterminated block comment.
// Each step moves forward only, so a long run of comments costs one pass; a block comment ends
// at the first "*/" after its opening, as the server reads it. QChar::isSpace is the Unicode
// White_Space set: what trimming whitespace and line breaks removes, and what ICU's \s matches.
qsizetype contentStart(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at].isSpace()) {
            ++at;
        } else if (startsWithAt(text, at, u"--") || startsWithAt(text, at, u"#")) {
            const qsizetype lineFeed = text.indexOf(u'\n', at);
            if (lineFeed < 0)
                return text.size();
            at = lineFeed + 1;
        } else if (startsWithAt(text, at, u"/*") && !executableCommentAt(text, at)) {
            const qsizetype end = text.indexOf(u"*/", at + 2);
            if (end < 0)
                return at;
            at = end + 2;
        } else {
            break;
        }
    }
    return at;
}

bool isMark(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Texts the server could read as syntax or escapes inside quotes. Checked per code unit, so a
// combining mark after an apostrophe cannot hide it.
bool needsHex(const QString &text)
{
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\'' || unit == u'\\' || unit == 0 || unit == u'\n' || unit == u'\r')
            return true;
    }
    return false;
}

// How the session's mode reads a backslash between quotes: NO_BACKSLASH_ESCAPES makes it a
// plain character everywhere, ANSI_QUOTES makes "..." a name, which takes no escapes.
struct QuoteRules {
    bool backslashInApostrophes = true;
    bool backslashInDoubleQuotes = true;
};

// Every way the modes can read the quotes of a statement.
constexpr QuoteRules everyQuoteReading[] = {{true, true}, {true, false}, {false, false}};

// Where the quote that opens at `at` ends: after its closing quote, or at the end of the text.
// A quote is escaped by doubling it, and by a backslash where the rules say so.
qsizetype quoteEnd(QStringView text, qsizetype at, QuoteRules rules)
{
    const QChar quote = text[at];
    const bool backslash = quote == u'\'' ? rules.backslashInApostrophes
        : quote == u'"'                   ? rules.backslashInDoubleQuotes
                                          : false;
    qsizetype position = at + 1;
    while (position < text.size()) {
        const QChar c = text[position];
        if (backslash && c == u'\\') {
            position += 2;
        } else if (c == quote) {
            if (position + 1 < text.size() && text[position + 1] == quote)
                position += 2;
            else
                return position + 1;
        } else {
            ++position;
        }
    }
    return text.size();
}

bool isWordCharacter(QChar c)
{
    // The server takes every character beyond ASCII as part of a name.
    return c.unicode() >= 0x80 || c.isLetterOrNumber() || c == u'_' || c == u'$';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Where a number with a point or an exponent that starts at `at` ends, as the server reads it:
// a word may follow it directly (1.5INTO is 1.5 and INTO). `at` when there is none there; plain
// digits followed by letters are one name to the server (1INTO).
qsizetype numberEnd(QStringView text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    bool point = false;
    if (end < text.size() && text[end] == u'.'
        && (end > at || (end + 1 < text.size() && isDigit(text[end + 1])))) {
        point = true;
        ++end;
        while (end < text.size() && isDigit(text[end]))
            ++end;
    }
    if (end > at && end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-'))
            ++exponent;
        if (exponent < text.size() && isDigit(text[exponent])) {
            while (exponent < text.size() && isDigit(text[exponent]))
                ++exponent;
            return exponent;
        }
    }
    return point ? end : at;
}

// "--" opens a comment only when an ASCII blank or control character follows it, or nothing.
bool lineCommentAt(QStringView text, qsizetype at)
{
    if (text[at] == u'#')
        return true;
    if (!startsWithAt(text, at, u"--"))
        return false;
    return at + 2 == text.size() || text[at + 2].unicode() <= u' ';
}

// True when, read with the rules, the statement holds INTO OUTFILE or INTO DUMPFILE where the
// server runs it: outside quotes and plain comments, also inside executable comments.
bool writesFileUnder(QStringView text, QuoteRules rules)
{
    bool afterInto = false;
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text[at];
        if (c == u'\'' || c == u'"' || c == u'`') {
            at = quoteEnd(text, at, rules);
            afterInto = false;
        } else if (executableCommentAt(text, at)) {
            // Its content is code; the version number in front of it is no word.
            at += text[at + 2] == u'M' ? 4 : 3;
            while (at < text.size() && isDigit(text[at]))
                ++at;
        } else if (startsWithAt(text, at, u"/*")) {
            const qsizetype end = text.indexOf(u"*/", at + 2);
            if (end < 0)
                return false;
            at = end + 2;
        } else if (startsWithAt(text, at, u"*/")) {
            // The end of an executable comment.
            at += 2;
        } else if (lineCommentAt(text, at)) {
            // The server's reader also stops at a NUL.
            while (at < text.size() && text[at] != u'\n' && text[at] != QChar(u'\0'))
                ++at;
        } else if (const qsizetype end = numberEnd(text, at); end > at) {
            at = end;
            afterInto = false;
        } else if (isWordCharacter(c)) {
            const qsizetype start = at;
            while (at < text.size() && isWordCharacter(text[at]))
                ++at;
            const QStringView word = text.sliced(start, at - start);
            if (afterInto
                && (word.compare(u"OUTFILE", Qt::CaseInsensitive) == 0
                    || word.compare(u"DUMPFILE", Qt::CaseInsensitive) == 0))
                return true;
            afterInto = word.compare(u"INTO", Qt::CaseInsensitive) == 0;
        } else {
            if (!c.isSpace())
                afterInto = false;
            ++at;
        }
    }
    return false;
}

// X'..' of the text's UTF-8 bytes.
QString hexLiteral(const QString &text)
{
    return QStringLiteral("X'") + QString::fromLatin1(text.toUtf8().toHex()) + u'\'';
}

// SELECT … INTO OUTFILE and INTO DUMPFILE write a file on the server host, which even a READ
// ONLY transaction allows. The statement is read as every mode could read its quotes.
bool writesFile(const QString &statement)
{
    return std::any_of(std::begin(everyQuoteReading), std::end(everyQuoteReading),
        [&](QuoteRules rules) { return writesFileUnder(statement, rules); });
}

} // namespace

QString identifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'`', QStringLiteral("``"));
    return u'`' + quoted + u'`';
}

QString qualified(const QString &database, const QString &name)
{
    return identifier(database) + u'.' + identifier(name);
}

QString value(const std::optional<QString> &text)
{
    if (!text)
        return QStringLiteral("NULL");
    if (text->isEmpty())
        return QStringLiteral("''");
    if (needsHex(*text)) {
        // The introducer leaves the literal coercible, like a quoted text: the column's own
        // collation decides a comparison, where CONVERT(... USING utf8mb4) would insist on the
        // connection's and fail against any other utf8mb4 collation.
        return QStringLiteral("_utf8mb4 ") + hexLiteral(*text);
    }
    return u'\'' + *text + u'\'';
}

std::optional<QStringView> shownBinaryDigits(QStringView shown)
{
    if (!shown.startsWith(u"0x") || shown.size() % 2 != 0)
        return std::nullopt;
    for (const QChar character : shown.sliced(2)) {
        const char16_t c = character.unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return std::nullopt;
    }
    return shown.sliced(2);
}

QString defaultLiteral(const QString &text)
{
    // The introducer form stays a literal in a DEFAULT clause, and its bytes are read as UTF-8
    // whatever the column's character set, where a bare X'..' would give a latin1 column the
    // UTF-8 bytes as its characters.
    return value(text);
}

QString quotedText(const QString &text, Backslashes backslashes)
{
    const bool escape = backslashes == Backslashes::Escape;
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'\'';
    for (QChar c : text) {
        if (c == u'\'')
            quoted += QStringLiteral("''");
        else if (escape && c == u'\\')
            quoted += QStringLiteral("\\\\");
        else if (escape && c == QChar(u'\0'))
            quoted += QStringLiteral("\\0");
        else
            quoted += c;
    }
    quoted += u'\'';
    return quoted;
}

QString rowPredicate(const std::vector<Field> &fields, const Row &row, const QStringList &primary)
{
    if (primary.isEmpty()) {
        throw AppError(QStringLiteral("This table has no primary key. Use SQL to edit it without "
                                      "risking an ambiguous row match."));
    }
    QStringList terms;
    for (const QString &key : primary) {
        size_t position = 0;
        while (position < fields.size() && !sameText(fields[position].name, key))
            ++position;
        if (position >= fields.size() || position >= size_t(row.size())) {
            throw AppError(QStringLiteral("The primary-key column ") + key
                + QStringLiteral(" is missing from this result."));
        }
        terms.append(identifier(key) + QStringLiteral(" <=> ") + value(row[position]));
    }
    return terms.join(QStringLiteral(" AND "));
}

QString leadingKeyword(const QString &statement)
{
    const QStringView text(statement);
    qsizetype at = contentStart(text);
    // Letters of any script; a combining mark stays with its letter, so "SELECT" followed by a
    // mark is not SELECT.
    const qsizetype start = at;
    while (at < text.size()) {
        qsizetype length = 0;
        const char32_t codePoint = codePointAt(text, at, length);
        if (!QChar::isLetter(codePoint) && !(at > start && isMark(codePoint)))
            break;
        at += length;
    }
    return text.sliced(start, at - start).toString().toUpper();
}

bool requiresReview(const QString &statement)
{
    const QString keyword = leadingKeyword(statement);
    const bool readOnly = std::find(readOnlyKeywords.begin(), readOnlyKeywords.end(), keyword)
        != readOnlyKeywords.end();
    return !readOnly || writesFile(statement);
}

bool commentOnly(const QString &text)
{
    return contentStart(text) == text.size();
}

} // namespace Velmorant::SQL
