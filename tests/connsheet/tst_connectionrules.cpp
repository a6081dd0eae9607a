/*
 * Checks the ConnectionRules functions that decide the sheet's texts, heights and enabled actions,
 * without building a widget. The table-driven tests come in pairs: the _data function fills rows
 * and columns, and Qt Test runs its namesake once per row, which fetches the columns by name and
 * compares them with the function's result. The tests share no state, so one can run alone or in
 * another order.
 */
#include "client/MySQLConnection.h"
#include "sheets/ConnectionRules.h"

#include <QTest>

using namespace Velmorant;
using namespace Velmorant::ConnectionRules;

// Table columns carry their values through Qt's meta-type system, which these declarations make
// aware of the types. The macro specialises a global template, so it has to stay outside any
// namespace.
Q_DECLARE_METATYPE(Velmorant::TLSMode)
Q_DECLARE_METATYPE(Velmorant::ConnectionRules::Tone)
Q_DECLARE_METATYPE(std::optional<int64_t>)

class ConnectionRulesTest : public QObject {
    Q_OBJECT
private slots:
    void titleFollowsEditing();
    void formHeightAndHelp_data();
    void formHeightAndHelp();
    void portFromText_data();
    void portFromText();
    void portTextRoundTrips();
    void testReport_data();
    void testReport();
    void actionsEnabled_data();
    void actionsEnabled();
};

void ConnectionRulesTest::titleFollowsEditing()
{
    QCOMPARE(title(false), QStringLiteral("New connection"));
    QCOMPARE(title(true), QStringLiteral("Connection settings"));
}

void ConnectionRulesTest::formHeightAndHelp_data()
{
    QTest::addColumn<TLSMode>("mode");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("caRow");
    QTest::addColumn<QString>("help");
    QTest::addColumn<Tone>("tone");
    // The two heights differ by 463 - 418 = 45 pixels, the space the form gains with the CA row.
    // The help text is built from defaultCAFile(), so this row does not depend on where the bundle
    // lies.
    QTest::addRow("verify shows the CA row and names the bundle in use")
        << TLSMode::Verify << 463 << true
        << QStringLiteral("Uses the system's ") + MySQLConnection::defaultCAFile()
            + QStringLiteral(" when no custom CA is selected. Hostname verification is enabled.")
        << Tone::Muted;
    QTest::addRow("require warns in orange")
        << TLSMode::Require << 418 << false
        << QStringLiteral("Encrypts traffic without verifying the server certificate.")
        << Tone::Warning;
    QTest::addRow("disabled points to verify")
        << TLSMode::Disabled << 418 << false
        << QStringLiteral(
               "Traffic is unencrypted. Choose Verify certificate for a server that supports TLS.")
        << Tone::Muted;
}

void ConnectionRulesTest::formHeightAndHelp()
{
    QFETCH(TLSMode, mode);
    QFETCH(int, height);
    QFETCH(bool, caRow);
    QFETCH(QString, help);
    QFETCH(Tone, tone);
    QCOMPARE(formHeight(mode), height);
    QCOMPARE(showsCARow(mode), caRow);
    QCOMPARE(tlsHelp(mode).text, help);
    QCOMPARE(tlsHelp(mode).tone, tone);
}

void ConnectionRulesTest::portFromText_data()
{
    // An empty optional means the text is not a 64-bit whole number. A number outside the port
    // range still comes back as it is, because refusing it is left to validation.
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int64_t>>("port");
    QTest::addRow("plain number") << QStringLiteral("3307") << std::optional<int64_t>(3307);
    QTest::addRow("leading zeros") << QStringLiteral("003306") << std::optional<int64_t>(3306);
    QTest::addRow("zero is a number for validation to refuse")
        << QStringLiteral("0") << std::optional<int64_t>(0);
    QTest::addRow("negative number") << QStringLiteral("-1") << std::optional<int64_t>(-1);
    QTest::addRow("plus sign") << QStringLiteral("+80") << std::optional<int64_t>(80);
    QTest::addRow("beyond the port range still a number")
        << QStringLiteral("65536") << std::optional<int64_t>(65536);
    // 9223372036854775807 is 2^63 - 1, the last value that fits. The rows for one more and for far
    // more expect no value, not a wrapped or clamped one.
    QTest::addRow("largest 64-bit number") << QStringLiteral(
        "9223372036854775807") << std::optional<int64_t>(std::numeric_limits<int64_t>::max());
    QTest::addRow("smallest 64-bit number") << QStringLiteral(
        "-9223372036854775808") << std::optional<int64_t>(std::numeric_limits<int64_t>::min());
    QTest::addRow("one beyond 64 bits")
        << QStringLiteral("9223372036854775808") << std::optional<int64_t>();
    QTest::addRow("far beyond 64 bits")
        << QStringLiteral("99999999999999999999999") << std::optional<int64_t>();
    QTest::addRow("empty") << QString() << std::optional<int64_t>();
    QTest::addRow("sign alone") << QStringLiteral("-") << std::optional<int64_t>();
    QTest::addRow("letters") << QStringLiteral("abc") << std::optional<int64_t>();
    // The text has to be a number as a whole: a leading 3306 is not picked out of it.
    QTest::addRow("digits then letters") << QStringLiteral("3306ab") << std::optional<int64_t>();
    QTest::addRow("inner blank") << QStringLiteral("33 06") << std::optional<int64_t>();
    QTest::addRow("leading blank") << QStringLiteral(" 3306") << std::optional<int64_t>();
    QTest::addRow("fraction") << QStringLiteral("3306.5") << std::optional<int64_t>();
    QTest::addRow("grouping") << QStringLiteral("3,306") << std::optional<int64_t>();
    QTest::addRow("other script's digits") << QStringLiteral("٣٣٠٦") << std::optional<int64_t>();
}

void ConnectionRulesTest::portFromText()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int64_t>, port);
    // The namespace is spelled out because inside this class the plain name finds the test method,
    // which hides the function under test.
    QCOMPARE(ConnectionRules::portFromText(text), port);
}

void ConnectionRulesTest::portTextRoundTrips()
{
    // 65535 is the top of the port range, and -7 shows that portText() writes out an invalid port
    // too, without clamping it.
    for (int64_t port : {int64_t(1), int64_t(3306), int64_t(65535), int64_t(-7)}) {
        QCOMPARE(ConnectionRules::portFromText(portText(port)), std::optional<int64_t>(port));
    }
    // Pins the exact spelling, which the round trip alone would not: "03306" also parses back to
    // 3306.
    QCOMPARE(portText(3306), QStringLiteral("3306"));
}

void ConnectionRulesTest::testReport_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<QString>("report");
    // An empty cipher is what marks a connection as unencrypted; the report then ends in words of
    // its own instead of a cipher name.
    QTest::addRow("without TLS") << QStringLiteral("10.11.6-MariaDB") << QString()
                                 << QStringLiteral(
                                        "Connected · MySQL 10.11.6-MariaDB · unencrypted TCP");
    QTest::addRow("with TLS") << QStringLiteral("8.0.36")
                              << QStringLiteral("TLS_AES_256_GCM_SHA384")
                              << QStringLiteral(
                                     "Connected · MySQL 8.0.36 · TLS_AES_256_GCM_SHA384");
}

void ConnectionRulesTest::testReport()
{
    QFETCH(QString, version);
    QFETCH(QString, cipher);
    QFETCH(QString, report);
    QCOMPARE(ConnectionRules::testReport(version, cipher), report);
}

void ConnectionRulesTest::actionsEnabled_data()
{
    QTest::addColumn<bool>("testing");
    QTest::addColumn<bool>("passwordUnavailable");
    QTest::addColumn<bool>("enabled");
    // The rows cover all four combinations: either condition alone is enough to disable the
    // actions.
    QTest::addRow("idle") << false << false << true;
    QTest::addRow("testing") << true << false << false;
    QTest::addRow("password unavailable") << false << true << false;
    QTest::addRow("both") << true << true << false;
}

void ConnectionRulesTest::actionsEnabled()
{
    QFETCH(bool, testing);
    QFETCH(bool, passwordUnavailable);
    QFETCH(bool, enabled);
    QCOMPARE(ConnectionRules::actionsEnabled(testing, passwordUnavailable), enabled);
}

// Creates only a QCoreApplication, so these tests run without a display. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ConnectionRulesTest)
#include "tst_connectionrules.moc"
