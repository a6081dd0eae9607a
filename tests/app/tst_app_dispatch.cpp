/*
 * Pins down how a list of command-line arguments becomes one decision: unit checks, integration
 * checks, icon making or the plain application. Each table row pairs the arguments with a whole
 * expected decision, built by small helpers, and a single test body compares the two field by
 * field. A second table covers the strict parser of decimal integers, whose refusals explain why
 * an unusable port counts as no request for integration checks. No process is started and no
 * application object is needed.
 */
#include "app/CommandLine.h"

#include <QTest>

#include <optional>

using namespace Velmorant;
using CommandLine::Decision;
using CommandLine::Mode;

// Lets a Decision travel through the test table as a column; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Velmorant::CommandLine::Decision)

namespace {

Decision unitChecks()
{
    return Decision {Mode::UnitChecks, 0, std::nullopt, {}};
}
Decision application()
{
    // A default-constructed Decision is the plain application start, which is also what unusable
    // arguments fall back to.
    return Decision {};
}
// `ca` keeps two cases apart: no value when no CA file was given, and an empty string when an
// empty one was.
Decision integration(int64_t port, std::optional<QString> ca = std::nullopt)
{
    return Decision {Mode::IntegrationChecks, port, std::move(ca), {}};
}
Decision makeIcon(const QString &folder)
{
    return Decision {Mode::MakeIcon, 0, std::nullopt, folder};
}

QStringList command(QStringList arguments)
{
    // The list is a copy, so the row's own arguments stay as written; the program path goes first,
    // as in a real argument list.
    arguments.prepend(QStringLiteral("/usr/bin/velmorant"));
    return arguments;
}

} // namespace

class DispatchTest : public QObject {
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
    void programPathTakesPartInTheSearch();
    void decimalInteger_data();
    void decimalInteger();
};

void DispatchTest::decide_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Decision>("expected");

    QTest::addRow("no arguments start the application") << command({}) << application();
    // Self-test is put last here and in the next row, so its win comes from precedence and not
    // from position.
    QTest::addRow("self-test wins after a usable port")
        << command({"--integration-test", "3306", "--self-test"}) << unitChecks();
    QTest::addRow("self-test wins over the icon")
        << command({"--make-icon", "out", "--self-test"}) << unitChecks();
    QTest::addRow("flags in any order")
        << command({"--ca", "ca.pem", "--integration-test", "3306"}) << integration(3306, "ca.pem");
    QTest::addRow("without --ca there is no CA file")
        << command({"--integration-test", "3306"}) << integration(3306);
    QTest::addRow("--ca as the last argument gives no CA file")
        << command({"--integration-test", "3306", "--ca"}) << integration(3306);
    // An empty argument is still an argument: the expected CA file is present and empty, unlike in
    // the row above.
    QTest::addRow("an empty CA argument is kept")
        << command({"--integration-test", "3306", "--ca", ""}) << integration(3306, "");
    QTest::addRow("only the first --ca counts")
        << command({"--ca", "first.pem", "--integration-test", "1", "--ca", "second.pem"})
        << integration(1, "first.pem");
    // The word after --ca is taken without a look at its form, so --make-icon becomes a file name
    // here and asks for no icon.
    QTest::addRow("the CA file is whatever follows --ca")
        << command({"--integration-test", "3306", "--ca", "--make-icon"})
        << integration(3306, "--make-icon");
    QTest::addRow("integration checks win over the icon")
        << command({"--make-icon", "out", "--integration-test", "3306"}) << integration(3306);
    QTest::addRow("plus sign") << command({"--integration-test", "+3306"}) << integration(3306);
    // The port is only parsed here, not checked against the range of real ports; this row and the
    // next expect the number as it is.
    QTest::addRow("minus one is handed on unchanged")
        << command({"--integration-test", "-1"}) << integration(-1);
    QTest::addRow("port beyond 65535 is handed on")
        << command({"--integration-test", "70000"}) << integration(70000);
    QTest::addRow("leading zeros")
        << command({"--integration-test", "0003306"}) << integration(3306);
    QTest::addRow("largest 64-bit value") << command({"--integration-test", "9223372036854775807"})
                                          << integration(9223372036854775807LL);
    // Taken from numeric_limits because C++ reads -9223372036854775808 as a minus applied to a
    // literal that is too large for the type.
    QTest::addRow("smallest 64-bit value")
        << command({"--integration-test", "-9223372036854775808"})
        << integration(std::numeric_limits<int64_t>::min());
    // 9223372036854775808 is 2^63, one more than an int64_t holds; it must be refused, not wrapped
    // or clamped.
    QTest::addRow("one beyond the 64-bit range")
        << command({"--integration-test", "9223372036854775808"}) << application();
    QTest::addRow("twenty nines") << command({"--integration-test", "99999999999999999999"})
                                  << application();
    QTest::addRow("trailing letter") << command({"--integration-test", "3306x"}) << application();
    QTest::addRow("leading space") << command({"--integration-test", " 3306"}) << application();
    QTest::addRow("trailing space") << command({"--integration-test", "3306 "}) << application();
    QTest::addRow("lone plus") << command({"--integration-test", "+"}) << application();
    QTest::addRow("lone minus") << command({"--integration-test", "-"}) << application();
    QTest::addRow("two signs") << command({"--integration-test", "+-1"}) << application();
    QTest::addRow("empty port") << command({"--integration-test", ""}) << application();
    QTest::addRow("hexadecimal") << command({"--integration-test", "0x10"}) << application();
    // These are decimal digits to Unicode, but only ASCII 0 to 9 make a port.
    QTest::addRow("digits of another script")
        << command({"--integration-test", QString::fromUtf8("٣٣٠٦")}) << application();
    QTest::addRow("--integration-test as the last argument")
        << command({"--integration-test"}) << application();
    QTest::addRow("unusable port falls through to the icon")
        << command({"--integration-test", "abc", "--make-icon", "out"}) << makeIcon("out");
    QTest::addRow("unusable port alone starts the application")
        << command({"--integration-test", "abc"}) << application();
    // The search stops at the first flag: its value x is no number, and the usable 3306 after the
    // second flag is not tried.
    QTest::addRow("only the first --integration-test counts")
        << command({"--integration-test", "x", "--integration-test", "3306"}) << application();
    // The value is strictly the next argument, here --ca; the 5 further on is not searched for.
    QTest::addRow("a flag is no port")
        << command({"--integration-test", "--ca", "5"}) << application();
    QTest::addRow("--make-icon alone starts the application")
        << command({"--make-icon"}) << application();
    QTest::addRow("the icon folder is whatever follows")
        << command({"--make-icon", "--ca"}) << makeIcon("--ca");
    QTest::addRow("only the first --make-icon counts")
        << command({"--make-icon", "a", "--make-icon", "b"}) << makeIcon("a");
    QTest::addRow("upper case is no flag") << command({"--SELF-TEST"}) << application();
    QTest::addRow("=1 is no flag") << command({"--self-test=1"}) << application();
    QTest::addRow("one dash is no flag") << command({"-self-test"}) << application();
    QTest::addRow("--integration-test=PORT is no flag")
        << command({"--integration-test=3306"}) << application();
    QTest::addRow("mixed case icon flag") << command({"--Make-Icon", "out"}) << application();
    QTest::addRow("other arguments are ignored")
        << command({"-psn_0_1", "stray", "--integration-test", "4000", "extra"})
        << integration(4000);
}

void DispatchTest::decide()
{
    QFETCH(QStringList, arguments);
    QFETCH(Decision, expected);
    const Decision decision = CommandLine::decide(arguments);
    // Compared as int, so that a mismatch prints numbers without a text conversion for Mode.
    QCOMPARE(int(decision.mode), int(expected.mode));
    QCOMPARE(decision.port, expected.port);
    // Presence is compared first: a mismatch ends the test here, so the dereference below cannot
    // meet an empty optional.
    QCOMPARE(decision.caFile.has_value(), expected.caFile.has_value());
    if (expected.caFile)
        QCOMPARE(*decision.caFile, *expected.caFile);
    QCOMPARE(decision.iconFolder, expected.iconFolder);
}

void DispatchTest::programPathTakesPartInTheSearch()
{
    // The search starts at the program path itself.
    const Decision decision = CommandLine::decide({QStringLiteral("--make-icon"), "out"});
    // With the flag in the place of the program path, a search that skipped the first entry would
    // end in the application mode instead.
    QCOMPARE(int(decision.mode), int(Mode::MakeIcon));
    QCOMPARE(decision.iconFolder, QStringLiteral("out"));
}

void DispatchTest::decimalInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int64_t>>("value");
    QTest::addRow("zero") << "0" << std::optional<int64_t>(0);
    QTest::addRow("minus zero") << "-0" << std::optional<int64_t>(0);
    QTest::addRow("plus") << "+12" << std::optional<int64_t>(12);
    QTest::addRow("minus") << "-12" << std::optional<int64_t>(-12);
    // The lowest value is -9223372036854775808; one below it gives no number.
    QTest::addRow("below the range") << "-9223372036854775809" << std::optional<int64_t>();
    QTest::addRow("plus beyond the range") << "+9223372036854775808" << std::optional<int64_t>();
    QTest::addRow("inner space") << "33 06" << std::optional<int64_t>();
    QTest::addRow("decimal point") << "3306.0" << std::optional<int64_t>();
    QTest::addRow("full-width digits") << QString::fromUtf8("３３０６") << std::optional<int64_t>();
    // The whole text has to be the number, so even a trailing line feed is refused.
    QTest::addRow("line feed") << "3306\n" << std::optional<int64_t>();
}

void DispatchTest::decimalInteger()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int64_t>, value);
    QCOMPARE(CommandLine::decimalInteger(text), value);
}

QTEST_APPLESS_MAIN(DispatchTest)
#include "tst_app_dispatch.moc"
