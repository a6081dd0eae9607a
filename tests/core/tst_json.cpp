/*
 * Pins down the JSON text that JsonRecords writes for connection profiles and query history, and
 * the refusals it gives when reading. Byte tests compare whole output with literal arrays,
 * round-trip tests encode and decode again, and refusal tests feed altered text and check the
 * message of the AppError. The altered texts come from profileObject and historyObject, which each
 * hold one valid object and swap a piece of it. A slot ending in _data fills a table, and Qt Test
 * then runs the slot of the same name without that ending once for each row.
 */
#include "core/AppError.h"
#include "core/JsonRecords.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Velmorant;

class JsonRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void profileBytes();
    void profilesRoundTrip();
    void profilesHoldNoPassword();
    void profileReadingIsLenientWhereAllowed();
    void refusedProfiles_data();
    void refusedProfiles();
    void historyBytes();
    void historyRoundTrip();
    void historyStatementIsWrittenAsEveryText_data();
    void historyStatementIsWrittenAsEveryText();
    void historyErrorKey();
    void refusedHistory_data();
    void refusedHistory();
    void nonFiniteNumbersAreNotWritten();
};

// Given in lower case although the expected output has upper-case digits, so the byte comparisons
// also settle the letter case the encoder writes.
static const QUuid fixedId = QUuid::fromString(u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs);

// Starts from a valid profile object and swaps every occurrence of the first text for the second,
// so a row states only its deviation: "port":3306 replaced by "port":true gives a profile that is
// wrong in that one place. An empty first text returns the valid object unchanged.
static QByteArray profileObject(const QByteArray &replace, const QByteArray &with)
{
    QByteArray object
        = "{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"name\":\"n\",\"host\":\"h\","
          "\"port\":3306,\"user\":\"u\",\"database\":\"\",\"tls\":\"Disabled (local only)\","
          "\"caPath\":\"\",\"color\":\"blue\",\"readOnly\":false}";
    if (!replace.isEmpty()) {
        // A text that does not occur would leave the object valid, and the row would then test
        // something other than its name says. Ending the whole run shows such a mismatch at once,
        // for instance after the fixture above is edited.
        if (!object.contains(replace))
            qFatal("fixture has no %s", replace.constData());
        object.replace(replace, with);
    }
    return object;
}

// Works like profileObject for one history entry. The object has no "error" key because that key
// is optional; tests that need it swap "rows":1 for the same text followed by an error.
static QByteArray historyObject(const QByteArray &replace, const QByteArray &with)
{
    QByteArray object
        = "{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"date\":1.5,"
          "\"connection\":\"c\",\"database\":\"d\",\"sql\":\"SELECT 1\",\"elapsed\":0.25,"
          "\"rows\":1}";
    if (!replace.isEmpty()) {
        if (!object.contains(replace))
            qFatal("fixture has no %s", replace.constData());
        object.replace(replace, with);
    }
    return object;
}

// Fixes key order, the lack of blanks and the escapes: a quote becomes \" and a slash becomes \/.
// Port, color and database are not set here, so 3306, "blue" and the empty text come from the
// defaults of ConnectionProfile, and a change to those defaults breaks this test. An empty text is
// written out, not left out.
void JsonRecordsTest::profileBytes()
{
    ConnectionProfile profile;
    profile.id = fixedId;
    profile.name = u"Local \"dev\""_qs;
    profile.host = u"127.0.0.1"_qs;
    profile.user = u"root"_qs;
    profile.tls = TLSMode::Verify;
    profile.caPath = u"/etc/ca.pem"_qs;
    profile.readOnly = true;
    QCOMPARE(JsonRecords::encodeProfiles({profile}),
        QByteArray(
            "[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"name\":\"Local \\\"dev\\\"\","
            "\"host\":\"127.0.0.1\",\"port\":3306,\"user\":\"root\",\"database\":\"\","
            "\"tls\":\"Verify certificate\",\"caPath\":\"\\/etc\\/ca.pem\",\"color\":\"blue\","
            "\"readOnly\":true}]"));
    // No profiles still give a JSON array. Writing nothing would not do, since the reader refuses
    // empty input (the "empty file" row).
    QCOMPARE(JsonRecords::encodeProfiles({}), QByteArray("[]"));
}

void JsonRecordsTest::profilesRoundTrip()
{
    std::vector<ConnectionProfile> profiles(4);
    profiles[0].name = u"quote \" backslash \\ slash / tab \t nl \n cr \r"_qs;
    // The text holds a NUL, so its length has to come from the array; a conversion that stops at
    // the terminator would keep only "nul ". std::size also counts the closing NUL of the literal,
    // hence the minus 1.
    const char16_t controls[] = u"nul \0 bell \a esc \x1b";
    profiles[0].host = QStringView(controls, qsizetype(std::size(controls)) - 1).toString();
    profiles[0].user = u"Grüße \u00a0 \u2028 \U0001F600"_qs;
    profiles[0].tls = TLSMode::Require;
    profiles[1].tls = TLSMode::Verify;
    // The largest 64-bit integer, 2^63 - 1, has no exact double; passing it through one would
    // round it to 2^63. Getting it back unchanged shows that integers keep full precision. The
    // port of -1 below shows that the reader accepts any integer here, not just usable port
    // numbers.
    profiles[1].port = std::numeric_limits<qint64>::max();
    profiles[1].readOnly = true;
    profiles[1].color = u"red"_qs;
    profiles[1].database = u"shop"_qs;
    profiles[1].caPath = u"C:\\ca.pem"_qs;
    profiles[2].port = -1;
    profiles[3].id = QUuid();
    const QByteArray json = JsonRecords::encodeProfiles(profiles);
    // The first name contains a line feed, which must appear as the two characters \n, so a raw
    // one would mean a missing escape or indented output. The check for a colon and blank works
    // because no value in these profiles contains that pair.
    QVERIFY(!json.contains('\n'));
    QVERIFY(!json.contains(": "));
    QCOMPARE(JsonRecords::decodeProfiles(json), profiles);
}

void JsonRecordsTest::profilesHoldNoPassword()
{
    ConnectionProfile profile;
    profile.name = u"Example"_qs;
    profile.host = u"localhost"_qs;
    profile.user = u"u"_qs;
    // Lower-casing the output lets one search find "password" in any letter case. The TLS text and
    // the id below are compared in lower case for the same reason, and QUuid::toString gives
    // lower-case digits anyway.
    const QByteArray json = JsonRecords::encodeProfiles({profile}).toLower();
    QVERIFY(!json.contains("password"));
    QVERIFY(json.contains("\"tls\":\"disabled (local only)\""));
    QVERIFY(json.contains(profile.id.toString(QUuid::WithoutBraces).toLatin1()));
}

void JsonRecordsTest::profileReadingIsLenientWhereAllowed()
{
    // Other keys are ignored, lower-case UUIDs read, and whitespace between tokens is fine.
    const QByteArray json = "[\n  "
        + profileObject("\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\"",
            "\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\","
            "\"password\":\"x\",\"extra\":[1,{}]")
        + "\n]";
    const std::vector<ConnectionProfile> profiles = JsonRecords::decodeProfiles(json);
    QCOMPARE(profiles.size(), size_t(1));
    QCOMPARE(profiles[0].id, fixedId);
    QCOMPARE(profiles[0].tls, TLSMode::Disabled);
    QCOMPARE(profiles[0].port, 3306);

    // The all-zero UUID is well formed and reads as the null QUuid. The reader checks the form of
    // an id, not whether it identifies anything.
    const QByteArray zero = "["
        + profileObject(
            "0F8FAD5B-D9CB-469F-A165-70867728950E", "00000000-0000-0000-0000-000000000000")
        + "]";
    QCOMPARE(JsonRecords::decodeProfiles(zero).at(0).id, QUuid());
    QCOMPARE(JsonRecords::decodeProfiles("[]").size(), size_t(0));
}

// An empty message in a row means that any non-empty error text will do; it is used where the
// input is not JSON at all. The other rows require the exact text.
void JsonRecordsTest::refusedProfiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    const QByteArray good = profileObject({}, {});
    QTest::addRow("not JSON") << QByteArray("[{") << QString();
    QTest::addRow("empty file") << QByteArray() << QString();
    QTest::addRow("trailing garbage") << "[" + good + "]x" << QString();
    // The byte 0xFF cannot occur in UTF-8, so this input is sound JSON apart from its encoding and
    // must get the encoding message, not a syntax message.
    QTest::addRow("invalid UTF-8") << "[" + profileObject("\"name\":\"n\"", "\"name\":\"\xff\"")
            + "]" << u"The data is not valid UTF-8 text."_qs;
    QTest::addRow("an object, not an array") << good << u"The data is not a JSON array."_qs;
    // Entries are counted from 1 in messages, so the empty array behind one good object is entry
    // 2.
    QTest::addRow("entry not an object")
        << "[" + good + ",[]]" << u"Entry 2 is not a JSON object."_qs;
    // These names run in step with the values below, and each joined pair must match the fixture
    // text exactly, as "database":"" does for index 5. A new key in profileObject needs an entry
    // in both arrays and a higher loop bound.
    const char *keys[]
        = {"id", "name", "host", "port", "user", "database", "tls", "caPath", "color", "readOnly"};
    const QByteArray values[] = {"\"0F8FAD5B-D9CB-469F-A165-70867728950E\"", "\"n\"", "\"h\"",
        "3306", "\"u\"", "\"\"", "\"Disabled (local only)\"", "\"\"", "\"blue\"", "false"};
    for (int i = 0; i < 10; ++i) {
        const QByteArray pair = '"' + QByteArray(keys[i]) + "\":" + values[i];
        QByteArray missing = good;
        // One comma has to go with the pair or the rest would be refused as bad syntax. The last
        // key has its comma in front, so index 9 removes ,"readOnly":false while index 3 removes
        // "port":3306, with the comma behind it.
        missing.replace(i == 9 ? "," + pair : pair + ",", "");
        QTest::addRow("missing %s", keys[i])
            << "[" + missing + "]" << QStringLiteral("Entry 1: \"%1\" is missing.").arg(keys[i]);
        QTest::addRow("null %s", keys[i])
            << "[" + profileObject(pair, '"' + QByteArray(keys[i]) + "\":null") + "]"
            << QStringLiteral("Entry 1: \"%1\" is null.").arg(keys[i]);
    }
    // Puts the altered object behind a good one, so the message has to name entry 2, and one bad
    // entry must refuse the whole list. The row name is passed through "%s" because addRow treats
    // its first argument as a format.
    const auto wrong = [&](const char *name, const QByteArray &from, const QByteArray &to,
                           const QString &message) {
        QTest::addRow("%s", name) << "[" + good + "," + profileObject(from, to) + "]" << message;
    };
    wrong("port as a string", "\"port\":3306", "\"port\":\"3306\"",
        u"Entry 2: \"port\" is not an integer."_qs);
    wrong("port with a fraction", "\"port\":3306", "\"port\":3306.5",
        u"Entry 2: \"port\" is not an integer."_qs);
    // 1e30 is a whole number but far above the 64-bit limit of about 9.2e18. It must be refused
    // with the same message as a fraction, not clamped or wrapped.
    wrong("port beyond 64 bits", "\"port\":3306", "\"port\":1e30",
        u"Entry 2: \"port\" is not an integer."_qs);
    wrong("port as a boolean", "\"port\":3306", "\"port\":true",
        u"Entry 2: \"port\" is not an integer."_qs);
    wrong("name as a number", "\"name\":\"n\"", "\"name\":5",
        u"Entry 2: \"name\" is not a string."_qs);
    wrong("readOnly as a string", "\"readOnly\":false", "\"readOnly\":\"false\"",
        u"Entry 2: \"readOnly\" is not true or false."_qs);
    wrong("readOnly as a number", "\"readOnly\":false", "\"readOnly\":0",
        u"Entry 2: \"readOnly\" is not true or false."_qs);
    wrong("color as an object", "\"color\":\"blue\"", "\"color\":{}",
        u"Entry 2: \"color\" is not a string."_qs);
    // The stored TLS text must match exactly, letter case included, unlike the digits of a UUID.
    // Neither the display name nor the name of the enum case is accepted in its place.
    wrong("tls in other letter case", "\"Disabled (local only)\"", "\"disabled (local only)\"",
        u"Entry 2: \"tls\" is not a known TLS mode."_qs);
    wrong("tls as the display name", "\"Disabled (local only)\"", "\"Disabled — unencrypted\"",
        u"Entry 2: \"tls\" is not a known TLS mode."_qs);
    wrong("tls as a case name", "\"Disabled (local only)\"", "\"disabled\"",
        u"Entry 2: \"tls\" is not a known TLS mode."_qs);
    // Only the 36-character form with hyphens is an id. The form in braces is refused even though
    // QUuid can parse it.
    const QByteArray uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const QString badId = u"Entry 2: \"id\" is not a UUID."_qs;
    wrong("id not a UUID", uuid, "nope", badId);
    wrong("id empty", uuid, "", badId);
    wrong("id in braces", uuid, "{" + uuid + "}", badId);
    wrong("id with a non-hex digit", uuid, "0G8FAD5B-D9CB-469F-A165-70867728950E", badId);
    wrong("id without hyphens", uuid, "0F8FAD5BD9CB469FA16570867728950E", badId);
    wrong("id one digit short", uuid, "0F8FAD5B-D9CB-469F-A165-70867728950", badId);
    // The doubled backslash puts a JSON escape into the input, so the decoded id is 36 valid
    // characters followed by a real line feed. A check that tolerates a line break at the end
    // would let it through.
    wrong("id with a line feed", uuid, uuid + "\\n", badId);
    wrong("id as a number", '"' + uuid + '"', "7", u"Entry 2: \"id\" is not a string."_qs);
}

// The decoder must throw: if it returns, QFAIL fails the row. Only AppError is caught, so an
// exception of another kind does not count as a refusal.
void JsonRecordsTest::refusedProfiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    try {
        JsonRecords::decodeProfiles(json);
        QFAIL("read without a failure");
    } catch (const AppError &error) {
        QVERIFY(!error.message().isEmpty());
        if (!message.isEmpty())
            QCOMPARE(error.message(), message);
    }
}

// Dates are written as seconds since the start of 2001 in UTC. One second and 500 ms after that
// gives 1.5, and the start of 2024 is 8400 days later, 8400 * 86400 = 725760000, written without a
// fraction. The "error" key is absent while the error is unset and comes last once it is set.
void JsonRecordsTest::historyBytes()
{
    QueryLog entry {.id = fixedId,
        .date = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC),
        .connection = u"Local"_qs,
        .database = u"shop"_qs,
        .sql = u"SELECT 'a'\nFROM t"_qs,
        .elapsed = 0.004,
        .rows = 12,
        .error = {}};
    QCOMPARE(JsonRecords::encodeHistory({entry}),
        QByteArray("[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"date\":1.5,"
                   "\"connection\":\"Local\",\"database\":\"shop\",\"sql\":\"SELECT 'a'\\nFROM t\","
                   "\"elapsed\":0.004,\"rows\":12}]"));
    entry.error = u"MySQL 1146: no"_qs;
    entry.date = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    QCOMPARE(JsonRecords::encodeHistory({entry}),
        QByteArray("[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"date\":725760000,"
                   "\"connection\":\"Local\",\"database\":\"shop\",\"sql\":\"SELECT 'a'\\nFROM t\","
                   "\"elapsed\":0.004,\"rows\":12,\"error\":\"MySQL 1146: no\"}]"));
}

void JsonRecordsTest::historyRoundTrip()
{
    // The entries cover the edges of each number. The 1999 date lies before the zero point of
    // 2001, by 366 days and 1.001 seconds, so it is stored as the negative number -31622401.001
    // and must still come back to the millisecond.
    std::vector<QueryLog> history {
        QueryLog {.connection = u"a"_qs,
            .database = u""_qs,
            .sql = u"SELECT 1"_qs,
            .elapsed = 0.1234567,
            .rows = 3,
            .error = {}},
        QueryLog {.date = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 999), Qt::UTC),
            .connection = u"b"_qs,
            .database = u"d"_qs,
            .sql = u"UPDATE t SET a = '\\' -- é\r\n"_qs,
            .elapsed = 0,
            .rows = -1,
            .error = u""_qs},
        QueryLog {.date = QDateTime(QDate(2026, 12, 19), QTime(3, 4, 5, 678), Qt::UTC),
            .connection = u"c"_qs,
            .database = u"d"_qs,
            .sql = u"x"_qs,
            .elapsed = 90.5,
            .rows = std::numeric_limits<qint64>::max(),
            .error = u"failed"_qs},
    };
    // This entry keeps the default date of QueryLog. Rebuilding it from its milliseconds in UTC
    // gives it the same form as the dates of the other two entries before the comparison.
    history[0].date = QDateTime::fromMSecsSinceEpoch(history[0].date.toMSecsSinceEpoch(), Qt::UTC);
    const std::vector<QueryLog> read
        = JsonRecords::decodeHistory(JsonRecords::encodeHistory(history));
    QCOMPARE(read, history);
    // An empty error text is still an error text. It must come back as a present, empty string and
    // not as nullopt, which stands for a missing key.
    QCOMPARE(read[1].error, std::optional<QString>(u""_qs));
}

void JsonRecordsTest::historyStatementIsWrittenAsEveryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("quotes and slashes") << u"a \"b\" \\ c / d"_qs;
    QTest::addRow("named controls") << u"\b\f\n\r\t"_qs;
    // 0x1F is the last control character that JSON requires to be escaped, while 0x7F may stand as
    // it is, so this row covers both sides of that border.
    QTest::addRow("other controls") << QString::fromUtf16(u"\x01\x1f\x7f");
    QTest::addRow("beyond ASCII") << u"café 🔑 \u2028 שלום"_qs;
    QTest::addRow("empty") << QString();
}

// The statement is kept as UTF-8 and written by its own path: the file must not tell.
void JsonRecordsTest::historyStatementIsWrittenAsEveryText()
{
    QFETCH(QString, text);
    QueryLog entry {.id = fixedId,
        .date = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC),
        .connection = text,
        .database = u"d"_qs,
        .sql = text,
        .elapsed = 0,
        .rows = 0,
        .error = {}};
    const QByteArray json = JsonRecords::encodeHistory({entry});
    // Cuts the output right behind each key: "connection": is 13 characters long with its quotes
    // and colon, and "sql": is 6. Quotes inside the test texts are escaped, so they cannot be
    // mistaken for these keys.
    const QByteArray connection = json.mid(json.indexOf("\"connection\":") + 13);
    const QByteArray sql = json.mid(json.indexOf("\"sql\":") + 6);
    // Both sides are cut to the length of the written connection, closing quote included. A
    // statement written longer, shorter or with another escape therefore differs within that
    // length.
    QCOMPARE(sql.left(connection.indexOf(",\"database\"")),
        connection.left(connection.indexOf(",\"database\"")));
    QCOMPARE(JsonRecords::decodeHistory(json).at(0).sql, text);
}

// For "error" a missing key and null mean the same, no error, whereas null is refused for the
// required keys. The writer always chooses to leave the key out.
void JsonRecordsTest::historyErrorKey()
{
    const QueryLog entry {.connection = u"c"_qs,
        .database = u"d"_qs,
        .sql = u"s"_qs,
        .elapsed = 1,
        .rows = 1,
        .error = {}};
    QVERIFY(!JsonRecords::encodeHistory({entry}).contains("error"));

    const QByteArray withNull
        = "[" + historyObject("\"rows\":1", "\"rows\":1,\"error\":null") + "]";
    const std::vector<QueryLog> read = JsonRecords::decodeHistory(withNull);
    QCOMPARE(read.size(), size_t(1));
    QCOMPARE(read[0].error, std::nullopt);
    QCOMPARE(read[0].date, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC));
    QCOMPARE(read[0].elapsed, 0.25);

    const QByteArray withText
        = "[" + historyObject("\"rows\":1", "\"rows\":1,\"error\":\"e\"") + "]";
    QCOMPARE(JsonRecords::decodeHistory(withText).at(0).error, std::optional<QString>(u"e"_qs));

    // Dates written with finer fractions still read, to the millisecond.
    const QByteArray fine = "[" + historyObject("\"date\":1.5", "\"date\":725760000.123456") + "]";
    QCOMPARE(JsonRecords::decodeHistory(fine).at(0).date,
        QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 123), Qt::UTC));
}

// The list of required keys leaves out "error", which may be missing or null. All rows carry an
// exact message, because none of them breaks the JSON syntax.
void JsonRecordsTest::refusedHistory_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    const QByteArray good = historyObject({}, {});
    const char *keys[] = {"id", "date", "connection", "database", "sql", "elapsed", "rows"};
    const QByteArray values[] = {"\"0F8FAD5B-D9CB-469F-A165-70867728950E\"", "1.5", "\"c\"",
        "\"d\"", "\"SELECT 1\"", "0.25", "1"};
    for (int i = 0; i < 7; ++i) {
        const QByteArray pair = '"' + QByteArray(keys[i]) + "\":" + values[i];
        QByteArray missing = good;
        // As with profiles, the comma goes with the removed pair; here "rows" at index 6 is the
        // last key.
        missing.replace(i == 6 ? "," + pair : pair + ",", "");
        QTest::addRow("missing %s", keys[i])
            << "[" + missing + "]" << QStringLiteral("Entry 1: \"%1\" is missing.").arg(keys[i]);
        QTest::addRow("null %s", keys[i])
            << "[" + historyObject(pair, '"' + QByteArray(keys[i]) + "\":null") + "]"
            << QStringLiteral("Entry 1: \"%1\" is null.").arg(keys[i]);
    }
    const auto wrong = [&](const char *name, const QByteArray &from, const QByteArray &to,
                           const QString &message) {
        QTest::addRow("%s", name) << "[" + good + "," + historyObject(from, to) + "]" << message;
    };
    wrong("date as text", "\"date\":1.5", "\"date\":\"2001-01-01T00:00:01Z\"",
        u"Entry 2: \"date\" is not a number."_qs);
    // 1e300 is valid JSON and a finite double, but that many seconds cannot be held as 64-bit
    // milliseconds, so the reader must check the range before it converts.
    wrong("date out of range", "\"date\":1.5", "\"date\":1e300",
        u"Entry 2: \"date\" is out of range."_qs);
    wrong("elapsed as text", "\"elapsed\":0.25", "\"elapsed\":\"0.25\"",
        u"Entry 2: \"elapsed\" is not a number."_qs);
    wrong("rows with a fraction", "\"rows\":1", "\"rows\":1.5",
        u"Entry 2: \"rows\" is not an integer."_qs);
    // An optional key is still checked when it has a value: anything but null or a string is
    // refused.
    wrong("error as a number", "\"rows\":1", "\"rows\":1,\"error\":5",
        u"Entry 2: \"error\" is not a string."_qs);
    wrong("sql as an array", "\"sql\":\"SELECT 1\"", "\"sql\":[\"SELECT 1\"]",
        u"Entry 2: \"sql\" is not a string."_qs);
    wrong("id not a UUID", "0F8FAD5B-D9CB-469F-A165-70867728950E", "x",
        u"Entry 2: \"id\" is not a UUID."_qs);
    QTest::addRow("not an array") << good << u"The data is not a JSON array."_qs;
}

void JsonRecordsTest::refusedHistory()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    try {
        JsonRecords::decodeHistory(json);
        QFAIL("read without a failure");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), message);
    }
}

// JSON has no notation for NaN or infinity, so the encoder has to throw instead of writing text
// that no reader would take back.
void JsonRecordsTest::nonFiniteNumbersAreNotWritten()
{
    QueryLog entry {.connection = u"c"_qs,
        .database = u"d"_qs,
        .sql = u"s"_qs,
        .elapsed = std::nan(""),
        .rows = 1,
        .error = {}};
    QVERIFY_THROWS_EXCEPTION(AppError, JsonRecords::encodeHistory({entry}));
    entry.elapsed = std::numeric_limits<double>::infinity();
    QVERIFY_THROWS_EXCEPTION(AppError, JsonRecords::encodeHistory({entry}));
    // The elapsed time is made finite again so that the invalid date alone can cause the last
    // failure.
    entry.elapsed = 1;
    entry.date = QDateTime();
    QVERIFY_THROWS_EXCEPTION(AppError, JsonRecords::encodeHistory({entry}));
}

QTEST_GUILESS_MAIN(JsonRecordsTest)
#include "tst_json.moc"
