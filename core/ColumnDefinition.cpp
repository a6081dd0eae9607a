/*
 * Takes a CREATE TABLE statement apart into its column definitions, and one definition into its
 * default, its JSON mark and the clauses left over. columnLines walks the statement and maps
 * column names to definition texts; ColumnDefinition::parse takes one such text, cuts it into
 * tokens and moves an index over them clause by clause. Both rest on the same scanners for quoted
 * runs, block comments and bracketed groups, which return the position just after the run, or the
 * end of the text when it is not closed. The type checks at the end look only at a type's leading
 * word.
 */
#include "core/ColumnDefinition.h"

#include <QRegularExpression>
#include <QStringView>

#include <utility>
#include <vector>

namespace Velmorant {

namespace {

// One piece of a column definition, spelled as in the line with its quotes or brackets. Its start
// is not stored: it is end less the length of written.
struct Token {
    enum class Kind { Word, Identifier, Text, Group, Comment };
    Kind kind;
    QString written;
    qsizetype end; // in the line, after the token
};

// The end of the quoted run that opens at `at`. The server writes its texts with backslash
// escapes and doubled quotes, whatever the session's SQL mode.
qsizetype quotedEnd(QStringView line, qsizetype at)
{
    const QChar quote = line[at];
    // Inside backticks or double quotes a backslash is an ordinary character, and only doubling
    // the quote escapes it.
    const bool escapes = quote == u'\'';
    qsizetype i = at + 1;
    while (i < line.size()) {
        if (escapes && line[i] == u'\\') {
            i += 2;
        } else if (line[i] == quote) {
            // In 'it''s' the quotes at 3 and 4 are a pair and are stepped over; the one at 6
            // closes the run, so 7 is returned.
            if (i + 1 < line.size() && line[i + 1] == quote)
                i += 2;
            else
                return i + 1;
        } else {
            ++i;
        }
    }
    return line.size();
}

// Past the "*/" of the block comment that opens at `at`.
qsizetype commentEnd(QStringView line, qsizetype at)
{
    const qsizetype close = line.indexOf(u"*/", at + 2);
    return close < 0 ? line.size() : close + 2;
}

// Expects an opening bracket at `at` and returns the position after its partner. Quoted runs are
// jumped over whole, so the bracket inside enum('a)','b') does not end the group.
qsizetype groupEnd(QStringView line, qsizetype at)
{
    int depth = 0;
    qsizetype i = at;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c == u'\'' || c == u'`' || c == u'"') {
            i = quotedEnd(line, i);
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return line.size();
}

bool endsWord(QChar c)
{
    return c.isSpace() || c == u'(' || c == u')' || c == u',' || c == u'`' || c == u'"'
        || c == u'\'';
}

// Commas and white space between tokens are dropped, while those inside a group or a quoted run
// stay in its text. A group is one token however deeply it nests.
std::vector<Token> tokens(QStringView line)
{
    std::vector<Token> list;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c.isSpace() || c == u',') {
            ++i;
            continue;
        }
        Token::Kind kind = Token::Kind::Word;
        // A token takes at least one character, so a stray closing bracket becomes a word and the
        // loop still moves on.
        qsizetype end = i + 1;
        if (c == u'`' || c == u'"') {
            kind = Token::Kind::Identifier;
            end = quotedEnd(line, i);
        } else if (c == u'\'') {
            kind = Token::Kind::Text;
            end = quotedEnd(line, i);
        } else if (c == u'(') {
            kind = Token::Kind::Group;
            end = groupEnd(line, i);
        } else if (c == u'/' && i + 1 < line.size() && line[i + 1] == u'*') {
            kind = Token::Kind::Comment;
            end = commentEnd(line, i);
        } else {
            while (end < line.size() && !endsWord(line[end]))
                ++end;
            // b'101', x'ff': one literal.
            if (end < line.size() && line[end] == u'\'')
                end = quotedEnd(line, end);
        }
        list.push_back({kind, line.sliced(i, end - i).toString(), end});
        i = end;
    }
    return list;
}

// What a backslash before `c` stands for in a quoted text.
QChar escaped(QChar c)
{
    static constexpr std::pair<char16_t, char16_t> escapes[]
        = {{u'0', u'\0'}, {u'b', u'\b'}, {u'n', u'\n'}, {u'r', u'\r'}, {u't', u'\t'}, {u'Z', 0x1a}};
    for (const auto &[letter, meaning] : escapes) {
        if (c == letter)
            return QChar(meaning);
    }
    // Other characters stand for themselves, which turns an escaped quote or backslash into the
    // plain one.
    return c;
}

// Decodes a single-quoted token. The first and last characters are taken to be its quotes and are
// left out, and the look-ahead stays short of the closing one.
QString unquotedText(const QString &written)
{
    QString text;
    const qsizetype end = written.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = written[i];
        if (c == u'\'' && i + 1 < end && written[i + 1] == u'\'') {
            text += c;
            ++i;
        } else if (c == u'\\' && i + 1 < end) {
            const QChar next = written[++i];
            // \% and \_ keep their backslash for LIKE patterns, as the server reads them.
            if (next == u'%' || next == u'_')
                text += c;
            text += escaped(next);
        } else {
            text += c;
        }
    }
    return text;
}

// Needs at least two characters, the quotes themselves; columnLines checks this before it calls.
// The name "a""b" becomes a"b.
QString unquotedIdentifier(const QString &written)
{
    const QChar quote = written.front();
    return written.sliced(1, written.size() - 2).replace(QString(2, quote), QString(quote));
}

// False past the end of the list, so callers may look one or two tokens ahead without checking the
// size first.
bool isWord(const std::vector<Token> &list, size_t at, QStringView word)
{
    return at < list.size() && list[at].kind == Token::Kind::Word
        && list[at].written.compare(word, Qt::CaseInsensitive) == 0;
}

// The brackets are part of the comparison, and so is any space between them.
bool isGroup(const std::vector<Token> &list, size_t at, QStringView written)
{
    return at < list.size() && list[at].kind == Token::Kind::Group
        && list[at].written.compare(written, Qt::CaseInsensitive) == 0;
}

bool isNumber(const QString &written)
{
    // The pattern must cover the whole word: -1.5e3 and 5. are numbers, while .5 and 0x1F are not.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(
        QStringLiteral("[-+]?[0-9]+(?:\\.[0-9]*)?(?:[eE][-+]?[0-9]+)?")));
    return number.match(written).hasMatch();
}

// Past CURRENT_TIMESTAMP or CURRENT_TIMESTAMP() at `at`; `at` itself when something else, a
// precision included, stands there.
size_t currentTimestampEnd(const std::vector<Token> &list, size_t at)
{
    // Callers compare the result with `at` to learn whether it matched. From 3 it returns 4 for
    // the bare word, 5 with empty brackets, and 3 again for CURRENT_TIMESTAMP(6).
    if (!isWord(list, at, u"CURRENT_TIMESTAMP"))
        return at;
    if (isGroup(list, at + 1, u"()"))
        return at + 2;
    return at + 1 < list.size() && list[at + 1].kind == Token::Kind::Group ? at : at + 1;
}

// Reads the value after DEFAULT at `at`; returns where the next clause starts.
size_t readDefault(const std::vector<Token> &list, size_t at, ColumnDefinition &definition)
{
    using Default = ColumnDefinition::Default;
    // The caller has checked that a token stands here. Each path below returns a position beyond
    // it, which keeps the loop in parse moving.
    const Token &value = list[at];
    if (value.kind == Token::Kind::Text) {
        definition.defaultKind = Default::Literal;
        definition.defaultText = unquotedText(value.written);
        return at + 1;
    }
    if (value.kind == Token::Kind::Group) {
        definition.defaultKind = Default::Expression;
        // The expression keeps its outer brackets.
        definition.defaultText = value.written;
        return at + 1;
    }
    if (isWord(list, at, u"NULL")) {
        definition.defaultKind = Default::Null;
        return at + 1;
    }
    // Numbers only: a bit or hexadecimal literal (b'101') counts as an expression, since the form
    // would write its spelling back as a text.
    if (value.kind == Token::Kind::Word && isNumber(value.written)) {
        definition.defaultKind = Default::Literal;
        definition.defaultText = value.written;
        return at + 1;
    }
    // _utf8mb4'text', _binary'bytes'
    if (value.written.startsWith(u'_') && at + 1 < list.size()
        && list[at + 1].kind == Token::Kind::Text) {
        definition.defaultKind = Default::Literal;
        definition.defaultText = unquotedText(list[at + 1].written);
        return at + 2;
    }
    // A function's arguments are a token of their own, so uuid() takes two and is joined again
    // here. CURRENT_TIMESTAMP(6) also comes out as an expression with its precision, since
    // currentTimestampEnd refuses it.
    const bool call = at + 1 < list.size() && list[at + 1].kind == Token::Kind::Group;
    definition.defaultText = value.written + (call ? list[at + 1].written : QString());
    definition.defaultKind
        = currentTimestampEnd(list, at) != at ? Default::CurrentTimestamp : Default::Expression;
    return at + (call ? 2 : 1);
}

// The words that open a clause of their own after the type.
bool opensClause(const std::vector<Token> &list, size_t at)
{
    for (QStringView word : {u"CHARACTER", u"CHARSET", u"COLLATE", u"NOT", u"NULL", u"DEFAULT",
             u"AUTO_INCREMENT", u"ON", u"COMMENT", u"CHECK", u"INVISIBLE"}) {
        if (isWord(list, at, word))
            return true;
    }
    // A block comment thus starts an attribute of its own instead of joining the one before it.
    return at < list.size() && list[at].kind == Token::Kind::Comment;
}

// The tokens from `begin` up to `end` as the line has them.
QString written(const QString &line, const std::vector<Token> &list, size_t begin, size_t end)
{
    // Cutting from the line rather than joining the tokens keeps the spaces and commas that
    // tokens() dropped. The range must hold at least one token.
    const qsizetype from = list[begin].end - list[begin].written.size();
    return line.sliced(from, list[end - 1].end - from);
}

} // namespace

// The first token is taken as the column's name. Character set, nullability, AUTO_INCREMENT, a
// plain ON UPDATE CURRENT_TIMESTAMP and the comment are stepped over without being recorded; what
// no branch knows goes to otherAttributes. A blank line gives a default-made definition.
ColumnDefinition ColumnDefinition::parse(const QString &line)
{
    ColumnDefinition definition;
    const std::vector<Token> list = tokens(line);
    if (list.empty())
        return definition;
    // The quotes stay on, because the JSON check further down names the column in its quoted form.
    const QString quotedName = list[0].written;
    size_t at = 1;
    // The type and what its text carries (sizes, values, UNSIGNED, ZEROFILL, compression): the
    // draft's type stands for all of it.
    const bool hasType = at < list.size() && list[at].kind == Token::Kind::Word;
    const QString typeName = hasType ? list[at].written.toLower() : QString();
    if (hasType)
        ++at;
    // A size such as (10,2) or the value list of an enum is one group, so one step passes it.
    if (at < list.size() && list[at].kind == Token::Kind::Group)
        ++at;
    while (isWord(list, at, u"UNSIGNED") || isWord(list, at, u"SIGNED")
        || isWord(list, at, u"ZEROFILL")
        || (at < list.size() && list[at].kind == Token::Kind::Comment
            && list[at].written.contains(u"COMPRESSED", Qt::CaseInsensitive)))
        ++at;

    bool binary = false;
    QString jsonCheck;
    while (at < list.size()) {
        if (isWord(list, at, u"CHARACTER") && isWord(list, at + 1, u"SET")) {
            // This step may land beyond the list when the line stops short; the loop condition and
            // isWord both allow for that.
            at += 3;
        } else if (isWord(list, at, u"CHARSET")) {
            at += 2;
        } else if (isWord(list, at, u"COLLATE")) {
            // Remembered only for the JSON decision after the loop; if there are several COLLATE
            // clauses, the last one counts.
            binary = isWord(list, at + 1, u"utf8mb4_bin");
            at += 2;
        } else if (isWord(list, at, u"NOT") && isWord(list, at + 1, u"NULL")) {
            at += 2;
        } else if (isWord(list, at, u"NULL") || isWord(list, at, u"AUTO_INCREMENT")) {
            ++at;
        } else if (isWord(list, at, u"DEFAULT") && at + 1 < list.size()) {
            at = readDefault(list, at + 1, definition);
        } else if (isWord(list, at, u"ON") && isWord(list, at + 1, u"UPDATE")
            && currentTimestampEnd(list, at + 2) != at + 2) {
            at = currentTimestampEnd(list, at + 2);
        } else if (isWord(list, at, u"COMMENT") && at + 1 < list.size()
            && list[at + 1].kind == Token::Kind::Text) {
            at += 2;
        } else if (isWord(list, at, u"CHECK") && at + 1 < list.size()
            && list[at + 1].kind == Token::Kind::Group) {
            const QString clause = written(line, list, at, at + 2);
            // The first check that is exactly json_valid on this column is held back until the
            // collation is known. Any other check, a second identical one included, is kept as an
            // attribute at once.
            if (jsonCheck.isEmpty()
                && list[at + 1].written
                    == QStringLiteral("(json_valid(") + quotedName + QStringLiteral("))"))
                jsonCheck = clause;
            else
                definition.otherAttributes.append(clause);
            at += 2;
        } else {
            // The first token is taken unconditionally, even if it opens a clause, or the loop
            // would stand still on one that no branch accepted. ON UPDATE CURRENT_TIMESTAMP(6)
            // ends up here and is kept whole.
            const size_t begin = at++;
            while (at < list.size() && !opensClause(list, at))
                ++at;
            definition.otherAttributes.append(written(line, list, begin, at));
        }
    }
    // A longtext column with the utf8mb4_bin collation and this check counts as JSON, and the
    // check is then implied and not listed. Otherwise the check goes back among the attributes,
    // after the others.
    if (!jsonCheck.isEmpty()) {
        definition.json = typeName == u"longtext" && binary;
        if (!definition.json)
            definition.otherAttributes.append(jsonCheck);
    }
    return definition;
}

bool ColumnDefinition::literalMayBeInexact() const
{
    // The replacement character, and often a question mark, is what remains of a character that a
    // conversion could not represent. A literal that really contains a question mark answers true
    // as well, hence "may".
    return defaultKind == Default::Literal
        && (defaultText.contains(u'?') || defaultText.contains(QChar::ReplacementCharacter));
}

// The keys are unquoted names and the values the definitions as written, name included. The map is
// sorted by name, so the table's column order is not kept.
QMap<QString, QString> columnLines(const QString &createTable)
{
    // Read as the server wrote it, not line by line: a name, a comment or a default may hold a
    // line feed, a comma or a bracket.
    QMap<QString, QString> lines;
    const QStringView text(createTable);
    // A view's or a sequence's statement has no column lines; a bracket in it opens something else.
    if (!text.startsWith(u"CREATE TABLE ") && !text.startsWith(u"CREATE TEMPORARY TABLE "))
        return lines;
    qsizetype at = 0;
    // Finds the bracket that opens the column list; a bracket inside a quoted table name is jumped
    // over. If there is none, the loop below does not run and the map stays empty.
    while (at < text.size() && text[at] != u'(') {
        const QChar c = text[at];
        at = c == u'`' || c == u'"' || c == u'\'' ? quotedEnd(text, at) : at + 1;
    }
    ++at;
    while (at < text.size()) {
        while (at < text.size() && text[at].isSpace())
            ++at;
        const qsizetype begin = at;
        // Only a comma or closing bracket at the list's own level ends an entry. The comma in
        // decimal(10,2) lies in a group and the one in a default lies in a quoted run, so neither
        // splits the column.
        while (at < text.size() && text[at] != u',' && text[at] != u')') {
            const QChar c = text[at];
            if (c == u'`' || c == u'"' || c == u'\'')
                at = quotedEnd(text, at);
            else if (c == u'(')
                at = groupEnd(text, at);
            else if (c == u'/' && at + 1 < text.size() && text[at + 1] == u'*')
                at = commentEnd(text, at);
            else
                ++at;
        }
        QStringView definition = text.sliced(begin, at - begin);
        while (!definition.isEmpty() && definition.back().isSpace())
            definition.chop(1);
        // Column entries start with a quoted name, whereas keys and constraints start with a word
        // such as PRIMARY and are left out here.
        if (!definition.isEmpty() && (definition.front() == u'`' || definition.front() == u'"')) {
            const qsizetype nameEnd = quotedEnd(definition, 0);
            const QString name = nameEnd >= 2
                ? unquotedIdentifier(definition.first(nameEnd).toString())
                : QString();
            // A lone opening quote gives a nameEnd of 1 and no entry; if a name comes twice, the
            // first definition stays.
            if (nameEnd >= 2 && !lines.contains(name))
                lines.insert(name, definition.toString());
        }
        // The bracket that closes the column list ends the reading, so the table options after it
        // are not looked at.
        if (at >= text.size() || text[at] == u')')
            break;
        ++at;
    }
    return lines;
}

namespace {

// The type's leading word in lower case: "varchar" for "VARCHAR(10)".
QString typeWord(const QString &type)
{
    // Stops at the first character that is not a letter, so "int unsigned" gives "int"; a type
    // that starts with a space gives an empty word, which matches no list.
    qsizetype letters = 0;
    while (letters < type.size() && type[letters].isLetter())
        ++letters;
    return type.first(letters).toLower();
}

const QStringList &spatialTypes()
{
    static const QStringList types = {QStringLiteral("geometry"), QStringLiteral("point"),
        QStringLiteral("linestring"), QStringLiteral("polygon"), QStringLiteral("multipoint"),
        QStringLiteral("multilinestring"), QStringLiteral("multipolygon"),
        QStringLiteral("geometrycollection")};
    return types;
}

} // namespace

bool isSpatialType(const QString &type)
{
    return spatialTypes().contains(typeWord(type));
}

// Spatial types count as byte types too, so whatever isSpatialType accepts is accepted here.
// VARBINARY(16) is matched by its leading word, whatever its case or length.
bool isByteType(const QString &type)
{
    static const QStringList types = {QStringLiteral("binary"), QStringLiteral("varbinary"),
        QStringLiteral("tinyblob"), QStringLiteral("blob"), QStringLiteral("mediumblob"),
        QStringLiteral("longblob"), QStringLiteral("bit")};
    const QString word = typeWord(type);
    return types.contains(word) || spatialTypes().contains(word);
}

} // namespace Velmorant
