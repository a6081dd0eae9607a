/*
 * Turns saved connections and query history into JSON arrays of flat objects, and turns such
 * arrays back into records. Encoding appends straight to one byte buffer, record by record in a
 * fixed key order. Decoding checks the bytes, parses the whole document, then reads each element
 * through an object that knows its position, so that an error can name the entry. A failure on
 * either side throws AppError and the caller gets no partial list. The key names are spelled out
 * separately in the encoding and decoding functions, so a change to one side needs the same change
 * to the other.
 */
#include "core/JsonRecords.h"

#include "core/AppError.h"
#include "core/TLSMode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace Velmorant::JsonRecords {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceMilliseconds = 978307200000;
// Beyond this a date's milliseconds no longer fit a double exactly.
constexpr double dateLimitSeconds = 9.0e12;

// Without braces the text has 36 characters, the length that Reader::uuid insists on; that check
// takes either letter case.
QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// QJsonObject sorts its keys, and the files keep a fixed order, so records are written by hand.
class Writer {
public:
    // Writes no comma before the bracket, so it suits only the outermost array. It must be the
    // first call: separate() looks at the last byte written and needs one to be there.
    void beginArray() { m_out += '['; }
    void endArray() { m_out += ']'; }
    void beginObject()
    {
        separate();
        m_out += '{';
    }
    void endObject() { m_out += '}'; }

    void string(const char *name, const QString &text)
    {
        key(name);
        writeString(text);
    }
    void utf8(const char *name, const QByteArray &bytes)
    {
        key(name);
        writeUtf8(bytes);
    }
    void integer(const char *name, qint64 number)
    {
        key(name);
        m_out += QByteArray::number(number);
    }
    // Writes the shortest decimal text that reads back as the same double, whatever the locale.
    // JSON has no form for NaN or infinity, so those throw with `what` as the subject of the
    // message.
    void real(const char *name, double number, const char *what)
    {
        if (!std::isfinite(number))
            throw AppError(QString::fromLatin1(what) + QStringLiteral(" is not a finite number."));
        key(name);
        // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
        // room and its error code needs no check.
        char buffer[32];
        const auto result = std::to_chars(std::begin(buffer), std::end(buffer), number);
        m_out.append(buffer, result.ptr - buffer);
    }
    void boolean(const char *name, bool flag)
    {
        key(name);
        m_out += flag ? "true" : "false";
    }

    void reserve(qsizetype size) { m_out.reserve(size); }
    // Moves the buffer out, so nothing may be written through this Writer afterwards.
    QByteArray take() { return std::move(m_out); }

private:
    // A comma goes before every element but the first of its array or object.
    void separate()
    {
        // The last byte alone decides. Text that ends in a bracket cannot mislead it, because a
        // string value always ends with its closing quote.
        if (m_out.back() != '[' && m_out.back() != '{')
            m_out += ',';
    }

    // The name goes out without escaping, so it must be plain ASCII with no quote, backslash or
    // control character.
    void key(const char *name)
    {
        separate();
        m_out += '"';
        m_out += name;
        m_out += "\":";
    }

    // Copies runs of plain characters in one conversion and breaks them only at a character that
    // needs an escape. For a/b it flushes "a", writes \/ and leaves "b" to the final flush.
    void writeString(const QString &text)
    {
        m_out += '"';
        qsizetype plainStart = 0;
        auto flush = [&](qsizetype end) {
            if (end > plainStart)
                m_out += QStringView(text).sliced(plainStart, end - plainStart).toUtf8();
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            // A high half counts as paired when a low half follows, a low half when a high half
            // precedes. In high, high, low the first is alone and the other two form a pair.
            // Neither half of a pair ends a run, so toUtf8() is never handed half of one.
            const bool pairedSurrogate = QChar::isHighSurrogate(c)
                ? i + 1 < text.size() && text[i + 1].isLowSurrogate()
                : QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate();
            // Lone surrogates, which UTF-8 cannot carry, are written as escapes.
            const bool loneSurrogate = QChar::isSurrogate(c) && !pairedSurrogate;
            if (!needsEscape(c) && !loneSurrogate)
                continue;
            flush(i);
            plainStart = i + 1;
            writeEscape(c);
        }
        flush(text.size());
        m_out += '"';
    }

    // The same form as writeString, from text that is UTF-8 already.
    void writeUtf8(const QByteArray &bytes)
    {
        // The bytes are copied without a check, so they must be valid UTF-8 for the output to be
        // so.
        m_out += '"';
        const char *plainStart = bytes.constData();
        const char *end = plainStart + bytes.size();
        for (const char *at = plainStart; at != end; ++at) {
            // Bytes of multi-byte sequences are all 0x80 or above: none is ever escaped.
            if (!needsEscape(uchar(*at)))
                continue;
            m_out.append(plainStart, at - plainStart);
            plainStart = at + 1;
            writeEscape(uchar(*at));
        }
        m_out.append(plainStart, end - plainStart);
        m_out += '"';
    }

    // JSON demands an escape for the quote, the backslash and everything below 0x20. The slash may
    // stand either way, and readers take both forms.
    static bool needsEscape(char16_t c) { return c < 0x20 || c == u'"' || c == u'\\' || c == u'/'; }

    void writeEscape(char16_t c)
    {
        switch (c) {
        case u'"':
            m_out += "\\\"";
            return;
        case u'\\':
            m_out += "\\\\";
            return;
        case u'/':
            m_out += "\\/";
            return;
        case u'\b':
            m_out += "\\b";
            return;
        case u'\f':
            m_out += "\\f";
            return;
        case u'\n':
            m_out += "\\n";
            return;
        case u'\r':
            m_out += "\\r";
            return;
        case u'\t':
            m_out += "\\t";
            return;
        default:
            // Other control characters, and lone surrogates.
            m_out += "\\u";
            m_out += QByteArray::number(c, 16).rightJustified(4, '0');
        }
    }

    QByteArray m_out;
};

QJsonArray parseArray(const QByteArray &json)
{
    // The parser would repair bad bytes into U+FFFD; a damaged file must not load as if whole.
    // Checked in slices, so that a big file is never held as UTF-16 as well.
    QStringDecoder utf8(QStringDecoder::Utf8);
    constexpr qsizetype slice = 1 << 20;
    // The decoder keeps its state between slices, so a character cut in two by a slice boundary is
    // not taken for an error.
    for (qsizetype at = 0; at < json.size() && !utf8.hasError(); at += slice) {
        // The decoder works only when its result is taken.
        const QString part
            = utf8.decode(QByteArrayView(json).sliced(at, std::min(slice, json.size() - at)));
    }
    if (utf8.hasError())
        throw AppError(QStringLiteral("The data is not valid UTF-8 text."));
    QJsonParseError error;
    // Empty input fails here as invalid JSON; a list without records has to be written as [].
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        throw AppError(QStringLiteral("The data is not valid JSON (%1 at offset %2).")
                           .arg(error.errorString())
                           .arg(error.offset));
    }
    if (!document.isArray())
        throw AppError(QStringLiteral("The data is not a JSON array."));
    return document.array();
}

// One record being read, so that every failure names the entry and the key.
class Reader {
public:
    // The index counts from 0, and messages show it counted from 1.
    Reader(const QJsonValue &value, qsizetype index)
        : m_index(index)
    {
        if (!value.isObject())
            throw AppError(QStringLiteral("Entry %1 is not a JSON object.").arg(index + 1));
        m_object = value.toObject();
    }

    QString string(const char *key) const
    {
        const QJsonValue value = required(key);
        if (!value.isString())
            throw wrongType(key, "a string");
        return value.toString();
    }

    // A missing key and a null both mean no value, while any other type than a string is still an
    // error. An empty string counts as a value.
    std::optional<QString> optionalString(const char *key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            throw wrongType(key, "a string");
        return value.toString();
    }

    qint64 integer(const char *key) const
    {
        // For 1.5 the two calls give 0 and 1, so the value is refused; for 3306 both give 3306.
        const QJsonValue value = required(key);
        // toInteger() answers its default for anything that is not a whole qint64.
        if (!value.isDouble() || value.toInteger(0) != value.toInteger(1))
            throw wrongType(key, "an integer");
        return value.toInteger();
    }

    double real(const char *key) const
    {
        const QJsonValue value = required(key);
        if (!value.isDouble())
            throw wrongType(key, "a number");
        return value.toDouble();
    }

    bool boolean(const char *key) const
    {
        const QJsonValue value = required(key);
        if (!value.isBool())
            throw wrongType(key, "true or false");
        return value.toBool();
    }

    QUuid uuid(const char *key) const
    {
        const QString text = string(key);
        // QUuid::fromString gives the null UUID for bad text as for all zeros: check the form.
        bool wellFormed = text.size() == 36;
        // Hyphens must stand at 8, 13, 18 and 23, and hexadecimal digits everywhere else. A UUID
        // of all zeros has that form and is accepted.
        for (qsizetype i = 0; wellFormed && i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (i == 8 || i == 13 || i == 18 || i == 23)
                wellFormed = c == u'-';
            else
                wellFormed = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')
                    || (c >= u'A' && c <= u'F');
        }
        if (!wellFormed)
            throw fail(key, "is not a UUID");
        return QUuid::fromString(text);
    }

    QDateTime date(const char *key) const
    {
        const double seconds = real(key);
        // The limit gives 9.0e15 milliseconds, just under 2^53 (about 9.007e15), and keeps llround
        // within range. Written as a negation, the test also refuses NaN.
        if (!(std::fabs(seconds) <= dateLimitSeconds))
            throw fail(key, "is out of range");
        // Rounded, not cut off: 1.005 * 1000.0 comes out just below 1005, and truncation would
        // lose a millisecond.
        const qint64 milliseconds = qint64(std::llround(seconds * 1000.0));
        return QDateTime::fromMSecsSinceEpoch(referenceMilliseconds + milliseconds, Qt::UTC);
    }

    // Returns the error instead of throwing it, so callers write the throw themselves. With index
    // 2 the text reads: Entry 3: "port" is missing.
    AppError fail(const char *key, const char *problem) const
    {
        return AppError(QStringLiteral("Entry %1: \"%2\" %3.")
                            .arg(m_index + 1)
                            .arg(QLatin1String(key), QLatin1String(problem)));
    }

private:
    QJsonValue required(const char *key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            throw fail(key, "is missing");
        if (value.isNull())
            throw fail(key, "is null");
        return value;
    }

    AppError wrongType(const char *key, const char *expected) const
    {
        // The joined bytes live until the end of this statement, by which time fail() has copied
        // them into its message.
        return fail(key, (QByteArray("is not ") + expected).constData());
    }

    QJsonObject m_object;
    qsizetype m_index;
};

} // namespace

QByteArray encodeProfiles(const std::vector<ConnectionProfile> &profiles)
{
    Writer writer;
    writer.beginArray();
    for (const ConnectionProfile &profile : profiles) {
        writer.beginObject();
        writer.string("id", uuidText(profile.id));
        writer.string("name", profile.name);
        writer.string("host", profile.host);
        writer.integer("port", profile.port);
        writer.string("user", profile.user);
        writer.string("database", profile.database);
        writer.string("tls", TLSModes::rawValue(profile.tls));
        writer.string("caPath", profile.caPath);
        writer.string("color", profile.color);
        writer.boolean("readOnly", profile.readOnly);
        writer.endObject();
    }
    writer.endArray();
    return writer.take();
}

QByteArray encodeHistory(const std::vector<QueryLog> &history)
{
    Writer writer;
    // Two bytes for the brackets, then each statement's length plus a flat allowance for its other
    // fields. It is only an estimate: many escapes or long names make the buffer grow further.
    qsizetype size = 2;
    for (const QueryLog &entry : history)
        size += entry.sql.utf8().size() + 256;
    writer.reserve(size);
    writer.beginArray();
    for (const QueryLog &entry : history) {
        if (!entry.date.isValid())
            throw AppError(QStringLiteral("A history entry has no valid date."));
        writer.beginObject();
        writer.string("id", uuidText(entry.id));
        // The inverse of Reader::date: half past the first second of 2001 UTC is 1500 milliseconds
        // here and is written as 1.5. Earlier dates come out negative.
        const qint64 milliseconds = entry.date.toMSecsSinceEpoch() - referenceMilliseconds;
        writer.real("date", double(milliseconds) / 1000.0, "A history entry's date");
        writer.string("connection", entry.connection);
        writer.string("database", entry.database);
        writer.utf8("sql", entry.sql.utf8());
        writer.real("elapsed", entry.elapsed, "A history entry's elapsed time");
        writer.integer("rows", entry.rows);
        // Without an error the key is left out altogether, which optionalString() reads back as no
        // value.
        if (entry.error)
            writer.string("error", *entry.error);
        writer.endObject();
    }
    writer.endArray();
    return writer.take();
}

// Checks that each value is present and has the right type; the port's range and blank names are
// the concern of ConnectionProfile::validate(), which is not called here.
std::vector<ConnectionProfile> decodeProfiles(const QByteArray &json)
{
    const QJsonArray array = parseArray(json);
    std::vector<ConnectionProfile> profiles;
    profiles.reserve(size_t(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        const Reader record(array.at(i), i);
        ConnectionProfile profile;
        profile.id = record.uuid("id");
        profile.name = record.string("name");
        profile.host = record.string("host");
        profile.port = record.integer("port");
        profile.user = record.string("user");
        profile.database = record.string("database");
        // An unknown mode fails the load instead of falling back to the default, which is
        // TLSMode::Disabled.
        const std::optional<TLSMode> tls = TLSModes::fromRawValue(record.string("tls"));
        if (!tls)
            throw record.fail("tls", "is not a known TLS mode");
        profile.tls = *tls;
        profile.caPath = record.string("caPath");
        profile.color = record.string("color");
        profile.readOnly = record.boolean("readOnly");
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

std::vector<QueryLog> decodeHistory(QByteArray json)
{
    const QJsonArray array = parseArray(json);
    // The parsed array no longer needs the text, so it is let go before the records are built.
    // Memory is freed only if the caller moved its bytes in, since a QByteArray copy shares them.
    json = QByteArray();
    std::vector<QueryLog> history;
    history.reserve(size_t(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        const Reader record(array.at(i), i);
        QueryLog entry;
        entry.id = record.uuid("id");
        entry.date = record.date("date");
        entry.connection = record.string("connection");
        entry.database = record.string("database");
        entry.sql = Utf8Text::fromUtf8(record.string("sql").toUtf8());
        entry.elapsed = record.real("elapsed");
        entry.rows = record.integer("rows");
        entry.error = record.optionalString("error");
        history.push_back(std::move(entry));
    }
    return history;
}

} // namespace Velmorant::JsonRecords
