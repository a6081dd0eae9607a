/*
 * Pins down the defaults, validation, text forms and comparisons of the core value types, with no
 * server or window needed. Many checks come in pairs: a _data slot fills a table of inputs and
 * expected results, and the slot of the same name runs once for each row. The remaining slots
 * build a value, change it step by step and check after each change which rule now holds.
 */
#include "core/AppError.h"
#include "core/ColumnInfo.h"
#include "core/ConnectionProfile.h"
#include "core/Field.h"
#include "core/NameOrder.h"
#include "core/QueryLog.h"
#include "core/QueryResult.h"
#include "core/QueryTab.h"
#include "core/TLSMode.h"
#include "core/TableInfo.h"

#include <QTest>

using namespace Velmorant;

static Field fieldNamed(const QString &name)
{
    Field field;
    field.name = name;
    return field;
}

class ValueTypesTest : public QObject {
    Q_OBJECT
private slots:
    void newProfile();
    void validate_data();
    void validate();
    void endpoint();
    void tlsModes();
    void tlsFromRawValue_data();
    void tlsFromRawValue();
    void fieldEditable();
    void tableKinds();
    void generatedColumns_data();
    void generatedColumns();
    void nullAndEmptyStayApart();
    void newTabAndLog();
    void utf8TextHead_data();
    void utf8TextHead();
    void nameOrder_data();
    void nameOrder();
};

void ValueTypesTest::newProfile()
{
    const ConnectionProfile profile;
    QCOMPARE(profile.port, 3306);
    QCOMPARE(profile.tls, TLSMode::Disabled);
    QCOMPARE(profile.color, u"blue"_qs);
    QCOMPARE(profile.readOnly, false);
    QVERIFY(profile.name.isEmpty() && profile.host.isEmpty() && profile.user.isEmpty());
    QVERIFY(profile.database.isEmpty() && profile.caPath.isEmpty());
    QVERIFY(!profile.id.isNull());
    QVERIFY(ConnectionProfile().id != profile.id);
    // QFAIL is reached only if nothing is thrown. Host and user are empty here as well, so getting
    // the message about the name shows that the name is checked before them.
    try {
        profile.validate();
        QFAIL("a new profile passed validation");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), u"Give this connection a name."_qs);
    }
}

void ValueTypesTest::validate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    // 64 bits wide, so that rows can hold ports below zero and beyond 32 bits and see them refused
    // instead of cut to fit.
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    const QString name = u"Give this connection a name."_qs;
    const QString host = u"Enter the MySQL server hostname."_qs;
    const QString port = u"The port must be between 1 and 65535."_qs;
    const QString user = u"Enter a MySQL username."_qs;
    QTest::addRow("valid") << u"Local"_qs << u"db"_qs << qint64(3306) << u"root"_qs << QString();
    QTest::addRow("empty name") << QString() << u"db"_qs << qint64(3306) << u"root"_qs << name;
    QTest::addRow("name of two spaces") << u"  "_qs << u"db"_qs << qint64(3306) << u"u"_qs << name;
    QTest::addRow("name of a no-break space")
        << u"\u00a0"_qs << u"db"_qs << qint64(3306) << u"u"_qs << name;
    QTest::addRow("name of tab and ideographic space")
        << u"\t\u3000\u2003"_qs << u"db"_qs << qint64(3306) << u"u"_qs << name;
    // Spaces and tabs make a name blank, including the no-break and ideographic ones above, but
    // line breaks do not: a lone line feed, carriage return or line separator counts as content.
    QTest::addRow("name of a line feed passes")
        << u"\n"_qs << u"db"_qs << qint64(3306) << u"u"_qs << QString();
    QTest::addRow("name of a carriage return passes")
        << u"\r"_qs << u"db"_qs << qint64(3306) << u"u"_qs << QString();
    QTest::addRow("name of a line separator passes")
        << u"\u2028"_qs << u"db"_qs << qint64(3306) << u"u"_qs << QString();
    QTest::addRow("name with blanks around passes")
        << u" x\u00a0"_qs << u"db"_qs << qint64(3306) << u"u"_qs << QString();
    QTest::addRow("host of a tab") << u"Local"_qs << u"\t"_qs << qint64(3306) << u"u"_qs << host;
    QTest::addRow("host of a no-break space")
        << u"Local"_qs << u"\u00a0 "_qs << qint64(3306) << u"u"_qs << host;
    QTest::addRow("host of a line feed passes")
        << u"Local"_qs << u"\n"_qs << qint64(3306) << u"u"_qs << QString();
    QTest::addRow("port 0") << u"Local"_qs << u"db"_qs << qint64(0) << u"u"_qs << port;
    QTest::addRow("port -1") << u"Local"_qs << u"db"_qs << qint64(-1) << u"u"_qs << port;
    QTest::addRow("port 65536") << u"Local"_qs << u"db"_qs << qint64(65536) << u"u"_qs << port;
    // This is 2^32 + 1. Cut to 32 bits it would become 1, a valid port.
    QTest::addRow("port past 32 bits")
        << u"Local"_qs << u"db"_qs << qint64(4294967297) << u"u"_qs << port;
    QTest::addRow("port 1") << u"Local"_qs << u"db"_qs << qint64(1) << u"u"_qs << QString();
    QTest::addRow("port 65535") << u"Local"_qs << u"db"_qs << qint64(65535) << u"u"_qs << QString();
    QTest::addRow("empty user") << u"Local"_qs << u"db"_qs << qint64(3306) << QString() << user;
    // Unlike name and host, the user is refused only when empty, not when blank.
    QTest::addRow("user of one space passes")
        << u"Local"_qs << u"db"_qs << qint64(3306) << u" "_qs << QString();
    // These rows break two rules at once, and the message tells which is checked first. With
    // newProfile(), where name and host are both empty, they fix the order as name, host, port,
    // user.
    QTest::addRow("first failure wins: name before user")
        << QString() << u"db"_qs << qint64(3306) << QString() << name;
    QTest::addRow("first failure wins: host before port")
        << u"Local"_qs << QString() << qint64(0) << QString() << host;
    QTest::addRow("first failure wins: port before user")
        << u"Local"_qs << u"db"_qs << qint64(70000) << QString() << port;
}

void ValueTypesTest::validate()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(qint64, port);
    QFETCH(QString, user);
    QFETCH(QString, message);
    ConnectionProfile profile;
    profile.name = name;
    profile.host = host;
    profile.port = port;
    profile.user = user;
    // Kept to show that validate() only looks: trimming the name " x" or correcting a port would
    // make the last comparison fail, whether or not it threw.
    const ConnectionProfile before = profile;
    try {
        profile.validate();
        // An empty message marks a row that must pass. If such a row throws after all, the
        // comparison in the handler fails, as it expects an empty text.
        QVERIFY2(message.isEmpty(), "validation passed");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(profile, before);
}

void ValueTypesTest::endpoint()
{
    ConnectionProfile profile;
    profile.host = u"127.0.0.1"_qs;
    QCOMPARE(profile.endpoint(), u"127.0.0.1:3306"_qs);
    // The blanks around the host must survive: endpoint() joins host and port as they are.
    profile.host = u" db "_qs;
    profile.port = 13306;
    QCOMPARE(profile.endpoint(), u" db :13306"_qs);
}

void ValueTypesTest::tlsModes()
{
    QCOMPARE(TLSModes::allCases.size(), size_t(3));
    QCOMPARE(TLSModes::allCases[0], TLSMode::Verify);
    QCOMPARE(TLSModes::allCases[1], TLSMode::Require);
    QCOMPARE(TLSModes::allCases[2], TLSMode::Disabled);
    QCOMPARE(TLSModes::rawValue(TLSMode::Verify), u"Verify certificate"_qs);
    QCOMPARE(TLSModes::rawValue(TLSMode::Require), u"Require encryption"_qs);
    QCOMPARE(TLSModes::rawValue(TLSMode::Disabled), u"Disabled (local only)"_qs);
    QCOMPARE(TLSModes::displayName(TLSMode::Verify), u"Verify certificate"_qs);
    QCOMPARE(TLSModes::displayName(TLSMode::Require), u"Require encryption"_qs);
    // The one mode whose display name differs from its raw value, so the two functions cannot
    // stand in for each other.
    QCOMPARE(TLSModes::displayName(TLSMode::Disabled), u"Disabled — unencrypted"_qs);
}

void ValueTypesTest::tlsFromRawValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode"); // -1 for none
    // Covers the round trip: what rawValue() writes for a mode, fromRawValue() must read back as
    // that mode. The rows after the loop show that the match is exact.
    for (TLSMode mode : TLSModes::allCases)
        QTest::addRow("%s", qPrintable(TLSModes::rawValue(mode)))
            << TLSModes::rawValue(mode) << int(mode);
    QTest::addRow("display name") << u"Disabled — unencrypted"_qs << -1;
    QTest::addRow("other letter case") << u"verify certificate"_qs << -1;
    QTest::addRow("trailing space") << u"Require encryption "_qs << -1;
    QTest::addRow("case name") << u"disabled"_qs << -1;
    QTest::addRow("empty") << QString() << -1;
}

void ValueTypesTest::tlsFromRawValue()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    const std::optional<TLSMode> parsed = TLSModes::fromRawValue(text);
    QCOMPARE(parsed ? int(*parsed) : -1, mode);
}

void ValueTypesTest::fieldEditable()
{
    Field field = fieldNamed(u"id"_qs);
    QVERIFY(!field.editable());
    // A table alone is not enough; the original name has to be set too. The database may stay
    // empty, and a binary field is refused even with both present.
    field.table = u"t"_qs;
    QVERIFY(!field.editable());
    field.originalName = u"id"_qs;
    QVERIFY(field.editable());
    QVERIFY(field.database.isEmpty());
    field.binary = true;
    QVERIFY(!field.editable());
    QCOMPARE(fieldNamed(u"x"_qs).nullable, true);
}

void ValueTypesTest::tableKinds()
{
    TableInfo table;
    table.name = u"t"_qs;
    QCOMPARE(table.kind, u"BASE TABLE"_qs);
    QVERIFY(!table.isView());
    table.kind = u"VIEW"_qs;
    QVERIFY(table.isView());
    // Only the exact text VIEW counts: another letter case, a trailing space or a longer kind such
    // as SYSTEM VIEW gives false.
    table.kind = u"view"_qs;
    QVERIFY(!table.isView());
    table.kind = u"SYSTEM VIEW"_qs;
    QVERIFY(!table.isView());
    table.kind = u"VIEW "_qs;
    QVERIFY(!table.isView());
}

void ValueTypesTest::generatedColumns_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("generated");
    QTest::addRow("stored, lower case") << u"stored generated"_qs << true;
    QTest::addRow("virtual") << u"VIRTUAL GENERATED"_qs << true;
    QTest::addRow("inside other text") << u"x Stored Generated y"_qs << true;
    // MySQL reports this for a column whose default is an expression, which is not a generated
    // column. A search for the word GENERATED alone would wrongly match it.
    QTest::addRow("default generated with on update")
        << u"DEFAULT_GENERATED on update CURRENT_TIMESTAMP"_qs << false;
    QTest::addRow("auto increment") << u"auto_increment"_qs << false;
    QTest::addRow("empty") << QString() << false;
}

void ValueTypesTest::generatedColumns()
{
    QFETCH(QString, extra);
    QFETCH(bool, generated);
    ColumnInfo column;
    column.name = u"c"_qs;
    column.extra = extra;
    QCOMPARE(column.generated(), generated);
}

void ValueTypesTest::nullAndEmptyStayApart()
{
    QueryResult result;
    result.fields = {fieldNamed(u"a"_qs), fieldNamed(u"b"_qs)};
    // One empty text and one NULL, side by side. Both must come through the copy of the result as
    // they were, since an empty string is a value and NULL is the lack of one.
    result.rows = {Row {QString(u""_qs), std::nullopt}};
    const QueryResult copy = result;
    QVERIFY(copy.rows[0][0].has_value());
    QVERIFY(copy.rows[0][0]->isEmpty());
    QVERIFY(!copy.rows[0][1].has_value());
    QVERIFY(copy.rows[0][0] != copy.rows[0][1]);
    QCOMPARE(copy.columnNames(), (QStringList {u"a"_qs, u"b"_qs}));
    QVERIFY(QueryResult().id != result.id);
}

void ValueTypesTest::newTabAndLog()
{
    const QueryTab tab;
    QCOMPARE(tab.title, u"Query"_qs);
    QVERIFY(!tab.result && tab.results.empty());
    QCOMPARE(tab.resultIndex, 0);
    QCOMPARE(tab.dirty, false);

    // Taken before the log is built, so that its date has to fall between this moment and the
    // check. Equality is allowed because both may land in the same millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // id and date are not named here, so they take the defaults that the checks below look at.
    const QueryLog log {.connection = u"c"_qs,
        .database = u"d"_qs,
        .sql = u"s"_qs,
        .elapsed = 1,
        .rows = 2,
        .error = {}};
    QVERIFY(!log.error);
    QVERIFY(!log.id.isNull());
    QVERIFY(log.date >= before && log.date <= QDateTime::currentDateTimeUtc());
}

void ValueTypesTest::utf8TextHead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    const QString mixed = u"é€🔑a"_qs; // two, three and four bytes in UTF-8, then one
    // The text has 5 UTF-16 units: one each for é and €, two for the key, one for a. Lengths run
    // from 0 to 6, so 3 cuts the key's surrogate pair in half and 6 asks for more than there is.
    for (int length = 0; length <= mixed.size() + 1; ++length)
        QTest::addRow("mixed, %d units", length) << mixed << length;
    QTest::addRow("ASCII cut") << u"SELECT 1"_qs << 3;
    // Three units are one emoji and the first half of the next, so the cut must leave a lone
    // surrogate, just as QString::left() does.
    QTest::addRow("emoji only, between the pair") << u"🔑🔑🔑"_qs << 3;
    QTest::addRow("empty") << QString() << 5;
}

// A history row draws the head of its statement; held as UTF-8 it must be the same head.
void ValueTypesTest::utf8TextHead()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    const Utf8Text stored(text);
    // The length counts UTF-16 units, not the bytes held: for é€ a length of 1 must give é, which
    // is two bytes.
    QCOMPARE(stored.left(length), text.left(length));
    QCOMPARE(stored.toString(), text);
    QVERIFY(stored == text);
}

void ValueTypesTest::nameOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("order");
    QTest::addRow("digits by value") << u"t2"_qs << u"t10"_qs << -1;
    QTest::addRow("letter case ignored") << u"T1"_qs << u"t2"_qs << -1;
    QTest::addRow("same name, other case") << u"Orders"_qs << u"orders"_qs << 0;
    // Both runs have the value 7, so the order is 0 although the strings differ. A result of 0
    // therefore does not mean that two names are identical.
    QTest::addRow("leading zeros") << u"v07"_qs << u"v7"_qs << 0;
    QTest::addRow("longer run is larger") << u"a99"_qs << u"a100"_qs << -1;
    QTest::addRow("prefix first") << u"item"_qs << u"items"_qs << -1;
    QTest::addRow("digits before letters") << u"1a"_qs << u"a1"_qs << -1;
    // These are 2^64 and 2^64 + 1, too large for a 64-bit integer. Converting both with a function
    // that gives 0 on overflow would make them equal, so digit runs must be compared without that
    // limit.
    QTest::addRow("beyond 64 bits")
        << u"n18446744073709551616"_qs << u"n18446744073709551617"_qs << -1;
}

void ValueTypesTest::nameOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, order);
    const NameOrder names;
    // Reduces the result to -1, 0 or 1, since the rows state a direction and not a size: 5 gives 1
    // - 0 = 1.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    QCOMPARE(sign(names.compare(first, second)), order);
    // Swapping the names must turn the sign around; a sort relies on that to give a stable meaning
    // to before and after.
    QCOMPARE(sign(names.compare(second, first)), -order);
}

QTEST_GUILESS_MAIN(ValueTypesTest)
#include "tst_types.moc"
