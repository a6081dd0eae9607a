#include "core/SQL.h"

#include "core/AppError.h"

#include <QStringView>

namespace Velmorant::SQL {

namespace {

// Canonically equivalent texts are equal; letter case still counts.
bool sameText(const QString &a, const QString &b)
{
    return a == b
        || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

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

char32_t codePointAt(QStringView text, qsizetype at, qsizetype *length)
{
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[at + 1]);
    }
    *length = 1;
    return c.unicode();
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
    // Checked per code unit, so a combining mark after an apostrophe cannot hide it.
    for (QChar c : *text) {
        const char16_t unit = c.unicode();
        if (unit == u'\'' || unit == u'\\' || unit == 0 || unit == u'\n' || unit == u'\r') {
            return QStringLiteral("CONVERT(X'") + QString::fromLatin1(text->toUtf8().toHex())
                + QStringLiteral("' USING utf8mb4)");
        }
    }
    return u'\'' + *text + u'\'';
}

QString defaultLiteral(const QString &text)
{
    const QString literal = value(text);
    if (literal.startsWith(u"CONVERT("))
        return QStringLiteral("X'") + QString::fromLatin1(text.toUtf8().toHex()) + u'\'';
    return literal;
}

QString escapedText(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'\'';
    for (QChar c : text) {
        if (c == u'\\')
            quoted += QStringLiteral("\\\\");
        else if (c == u'\'')
            quoted += QStringLiteral("''");
        else if (c == QChar(u'\0'))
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
        const char32_t codePoint = codePointAt(text, at, &length);
        if (!QChar::isLetter(codePoint) && !(at > start && isMark(codePoint)))
            break;
        at += length;
    }
    return text.sliced(start, at - start).toString().toUpper();
}

bool requiresReview(const QString &statement)
{
    const QString keyword = leadingKeyword(statement);
    for (const QString &readOnly : readOnlyKeywords) {
        if (keyword == readOnly)
            return false;
    }
    return true;
}

bool commentOnly(const QString &text)
{
    return contentStart(text) == text.size();
}

} // namespace Velmorant::SQL
