/*
 * Checks the splitting of SQL text into single statements, and the lookup of the statement at a
 * cursor position. Table rows give a script with its expected statements, failure message or
 * statement, and a slot of matching name runs once for each row. SQL::statements either returns
 * the list or throws AppError, so the slots call it inside a try block and turn an unwanted
 * outcome into a test failure. Two further tests build their scripts in code: one bounds the
 * running time on a large script, the other checks general properties on random input.
 */
#include "core/AppError.h"
#include "core/SQLScript.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <optional>

// QtTest keeps row values in QVariant, so std::optional<QString> has to be known to the meta-type
// system before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace Velmorant;

namespace {
// Compared as a whole string in fails() and in the random test, so a change of wording in the
// splitter has to be made here too.
const QString unterminated
    = QStringLiteral("The SQL contains an unterminated string, identifier, or comment.");
}

// QtTest calls the private slots in declaration order. A slot ending in _data is not a test
// itself: it fills the table for the slot named without that ending.
class SqlScriptTest : public QObject {
    Q_OBJECT

private slots:
    void splits_data();
    void splits();
    void fails_data();
    void fails();
    void statementAtPosition_data();
    void statementAtPosition();
    void longScriptsSplitInOnePass();
    void randomScriptsEndCleanly();
};

void SqlScriptTest::splits_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    // Quotes
    QTest::addRow("semicolon inside apostrophes")
        << "SELECT ';' AS x; SELECT 2;" << QStringList {"SELECT ';' AS x", "SELECT 2"};
    QTest::addRow("semicolon inside double quotes")
        << "SELECT \"a;b\"; SELECT 2" << QStringList {"SELECT \"a;b\"", "SELECT 2"};
    // The first semicolon outside a quote or comment ends statement one. The comment behind it
    // already belongs to statement two, and its own semicolon does not split.
    QTest::addRow("semicolon inside backticks and a comment")
        << "SELECT `a;b` FROM `t`; -- ; comment\nSELECT 3;"
        << QStringList {"SELECT `a;b` FROM `t`", "-- ; comment\nSELECT 3"};
    // A doubled quote is a quote character within the string. Read as a close and a fresh open it
    // would give the same split here, since the semicolon stays quoted either way.
    QTest::addRow("doubled apostrophe keeps the string open")
        << "SELECT 'can''t; break';SELECT 1;" << QStringList {"SELECT 'can''t; break'", "SELECT 1"};
    QTest::addRow("doubled double quote keeps the string open")
        << "SELECT \"a\"\";b\";SELECT 1" << QStringList {"SELECT \"a\"\";b\"", "SELECT 1"};
    QTest::addRow("doubled backtick keeps the identifier open")
        << "SELECT `a``;b`;SELECT 1" << QStringList {"SELECT `a``;b`", "SELECT 1"};
    QTest::addRow("backslash escapes an apostrophe")
        << "SELECT 'a\\';b';SELECT 2" << QStringList {"SELECT 'a\\';b'", "SELECT 2"};
    QTest::addRow("backslash escapes a double quote")
        << "SELECT \"a\\\";b\";SELECT 2" << QStringList {"SELECT \"a\\\";b\"", "SELECT 2"};
    // The backslash is an ordinary character here, so the backtick after it closes the identifier
    // and the semicolon splits. Treated as an escape, it would leave the identifier open to the
    // end of the text.
    QTest::addRow("backslash is no escape inside backticks")
        << "SELECT 1 AS `a\\`;SELECT 2" << QStringList {"SELECT 1 AS `a\\`", "SELECT 2"};
    QTest::addRow("other quote kinds inside a quote")
        << "SELECT '\"`', \"'\";SELECT 2" << QStringList {"SELECT '\"`', \"'\"", "SELECT 2"};

    // Comments
    QTest::addRow("trailing comment after the last statement") << "SELECT 1;\n-- Export complete.\n"
                                                               << QStringList {"SELECT 1"};
    QTest::addRow("trailing comment without a line feed")
        << "SELECT 1; -- done" << QStringList {"SELECT 1"};
    QTest::addRow("trailing hash comment") << "SELECT 1;\n# done" << QStringList {"SELECT 1"};
    QTest::addRow("trailing block comment") << "SELECT 1; /* done */" << QStringList {"SELECT 1"};
    // At the end of the text nothing has to follow the two dashes: they count as a comment, and a
    // rest made only of comments yields no statement.
    QTest::addRow("double dash at the very end of the text")
        << "SELECT 1;\n--" << QStringList {"SELECT 1"};
    // The same dashes are kept when real SQL stands before them, because comments are never cut
    // out of a statement.
    QTest::addRow("statement ending in a double dash")
        << "SELECT 1 --" << QStringList {"SELECT 1 --"};
    QTest::addRow("line comment holding a semicolon stays with the next statement")
        << "SELECT 1; -- a;b\nSELECT 2;" << QStringList {"SELECT 1", "-- a;b\nSELECT 2"};
    QTest::addRow("hash comment holding a semicolon")
        << "SELECT 1 # a;b\n;SELECT 2" << QStringList {"SELECT 1 # a;b", "SELECT 2"};
    // Two dashes open a comment only before a blank, a control character or the end of the text.
    // Here an x follows, so the semicolon after it still splits.
    QTest::addRow("double dash before a letter is text")
        << "SELECT 1 --x;SELECT 2" << QStringList {"SELECT 1 --x", "SELECT 2"};
    QTest::addRow("double dash before a digit is text")
        << "SELECT 5--1;SELECT 2" << QStringList {"SELECT 5--1", "SELECT 2"};
    // The tab makes this a comment, which hides the first semicolon. The second one, on the next
    // line, ends the statement, and trimming removes the line feed before it.
    QTest::addRow("double dash before a tab is a comment")
        << "SELECT 1 --\t;\n;SELECT 2" << QStringList {"SELECT 1 --\t;", "SELECT 2"};
    QTest::addRow("double dash before a no-break space is a comment")
        << QString::fromUtf8("SELECT 1 --\u00a0;\nSELECT 2;")
        << QStringList {QString::fromUtf8("SELECT 1 --\u00a0;\nSELECT 2")};
    QTest::addRow("semicolon inside a block comment")
        << "SELECT /* ; */ 1;" << QStringList {"SELECT /* ; */ 1"};
    // The asterisk of the opening mark cannot serve the closing mark as well. The comment
    // therefore runs on past the semicolon to the later asterisk and slash.
    QTest::addRow("slash asterisk slash does not close the comment")
        << "SELECT 1 /*/ ; */;SELECT 2" << QStringList {"SELECT 1 /*/ ; */", "SELECT 2"};
    QTest::addRow("executable comment is a statement")
        << "/*!40101 SET NAMES utf8mb4 */;" << QStringList {"/*!40101 SET NAMES utf8mb4 */"};
    QTest::addRow("leading comment stays with its statement")
        << "-- c\nSELECT 1;" << QStringList {"-- c\nSELECT 1"};
    // Both semicolons end a stretch without any SQL. Such stretches are left out rather than
    // returned as empty or comment-only statements.
    QTest::addRow("whitespace and comments only")
        << " \n-- a\n# b\n/* c */\n;\n;" << QStringList {};
    QTest::addRow("empty text") << "" << QStringList {};
    QTest::addRow("statement without a final delimiter is trimmed")
        << "  SELECT 1 \n\t" << QStringList {"SELECT 1"};

    // DELIMITER
    QTest::addRow("DELIMITER with a routine")
        << "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END$$\nDELIMITER ;\n"
           "SELECT 3;"
        << QStringList {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "SELECT 3"};
    QTest::addRow("DELIMITER in lower case")
        << "delimiter $$\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END$$\ndelimiter ;\n"
           "SELECT 3;"
        << QStringList {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "SELECT 3"};
    QTest::addRow("DELIMITER in mixed case")
        << "DeLiMiTeR //\nSELECT 1//" << QStringList {"SELECT 1"};
    // Upper-cased, the dotless i is a plain I.
    QTest::addRow("DELIMITER spelled with dotless i") << QString::fromUtf8(
        "delımıter $$\nSELECT 1; SELECT 2$$") << QStringList {"SELECT 1; SELECT 2"};
    QTest::addRow("DELIMITER indented with spaces and tabs")
        << "  \tDELIMITER $$\nSELECT 1; SELECT 2$$" << QStringList {"SELECT 1; SELECT 2"};
    QTest::addRow("DELIMITER with blanks around the delimiter")
        << "DELIMITER   $$ \t\nSELECT 1$$" << QStringList {"SELECT 1"};
    // The word counts as a command only at the start of a line, with blanks at most before it.
    // After "SELECT 1;" it is plain text, so the semicolon stays the delimiter and ends statement
    // two.
    QTest::addRow("DELIMITER after a delimiter on the same line is text")
        << "SELECT 1; DELIMITER $$\nSELECT 2;"
        << QStringList {"SELECT 1", "DELIMITER $$\nSELECT 2"};
    // The command line is taken out of the middle of the statement and the text on both sides is
    // joined. "SELECT 1" and "FROM dual" end up on adjacent lines, closed by the new delimiter.
    QTest::addRow("DELIMITER line inside an unfinished statement")
        << "SELECT 1\nDELIMITER $$\nFROM dual$$" << QStringList {"SELECT 1\nFROM dual"};
    QTest::addRow("DELIMITER followed by a tab is text")
        << "DELIMITER\t$$\nSELECT 1;" << QStringList {"DELIMITER\t$$\nSELECT 1"};
    QTest::addRow("DELIMITER alone is text")
        << "DELIMITER\nSELECT 1;" << QStringList {"DELIMITER\nSELECT 1"};
    QTest::addRow("DELIMITER with trailing spaces only is text")
        << "DELIMITER   \nSELECT 1;" << QStringList {"DELIMITER   \nSELECT 1"};
    QTest::addRow("DELIMITER at the end of the text")
        << "SELECT 1;\nDELIMITER $$" << QStringList {"SELECT 1"};
    // The comment read before the command is kept and leads the next statement. The semicolon
    // stays in the result because by then only $$ splits.
    QTest::addRow("DELIMITER after a line comment")
        << "# x\nDELIMITER $$\nSELECT 1;$$" << QStringList {"# x\nSELECT 1;"};
    QTest::addRow("DELIMITER inside a multi-line string is text")
        << "SELECT 'a\nDELIMITER $$\n';" << QStringList {"SELECT 'a\nDELIMITER $$\n'"};
    QTest::addRow("DELIMITER after a block comment on the same line is text")
        << "/* x */DELIMITER $$\n;" << QStringList {"/* x */DELIMITER $$"};
    // The second command replaces the first, so $$ is ordinary text when the scan reaches it and
    // only // ends the statement.
    QTest::addRow("two DELIMITER lines in a row")
        << "DELIMITER $$\nDELIMITER //\nSELECT 1$$ 2//" << QStringList {"SELECT 1$$ 2"};
    QTest::addRow("semicolon no longer ends a statement")
        << "DELIMITER $$\nSELECT 1; SELECT 2$$" << QStringList {"SELECT 1; SELECT 2"};
    // A delimiter needs no blank or line end around it, and the x left over at the end is a
    // statement without a delimiter.
    QTest::addRow("multi-character delimiter wherever it stands")
        << "DELIMITER $$\nSELECT 1$$SELECT 2 $$ x" << QStringList {"SELECT 1", "SELECT 2", "x"};
    // No word boundary is needed: the ab within tabx splits it into a t that ends the first
    // statement and an x that forms the second.
    QTest::addRow("delimiter inside a word")
        << "DELIMITER ab\nSELECT 1 FROM tabx" << QStringList {"SELECT 1 FROM t", "x"};
    QTest::addRow("delimiter compared with letter case")
        << "DELIMITER END\nSELECT 1 end; SELECT 2END" << QStringList {"SELECT 1 end; SELECT 2"};
    QTest::addRow("delimiter inside a string does not split")
        << "DELIMITER $$\nSELECT '$$'$$" << QStringList {"SELECT '$$'"};
    // Quotes are recognised before the delimiter is compared. Each apostrophe thus opens or closes
    // a string, and the whole text comes back as one statement.
    QTest::addRow("delimiter that begins with a quote never ends a statement")
        << "DELIMITER '\nSELECT 1'x'" << QStringList {"SELECT 1'x'"};
    // Before a letter two dashes are no comment, which leaves them free to match as the delimiter.
    QTest::addRow("delimiter of two dashes before a letter")
        << "DELIMITER --\nSELECT 1--SELECT 2" << QStringList {"SELECT 1", "SELECT 2"};
    QTest::addRow("delimiter with characters outside ASCII")
        << QString::fromUtf8("DELIMITER §\nSELECT 'é'§SELECT 2§")
        << QStringList {QString::fromUtf8("SELECT 'é'"), "SELECT 2"};

    // CRLF line ends
    QTest::addRow("CRLF script with DELIMITER")
        << "DELIMITER $$\r\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\r\nDELIMITER ;\r\n"
           "SELECT 3;\r\n"
        << QStringList {"CREATE PROCEDURE p() BEGIN SELECT 1; END", "SELECT 3"};
    // With the carriage return taken into the delimiter, the $$ before a blank would not match and
    // both SELECTs would come back as one statement.
    QTest::addRow("CRLF DELIMITER leaves the carriage return out of the delimiter")
        << "DELIMITER $$\r\nSELECT 1$$ SELECT 2$$" << QStringList {"SELECT 1", "SELECT 2"};
    QTest::addRow("CRLF DELIMITER at the end of the text")
        << "DELIMITER //\r\nSELECT 1//" << QStringList {"SELECT 1"};
    QTest::addRow("CRLF DELIMITER with trailing spaces")
        << "DELIMITER //  \r\nSELECT 1//" << QStringList {"SELECT 1"};
    // Once the blank and the carriage return are set aside no delimiter is left, so the line is
    // text and the semicolon goes on splitting.
    QTest::addRow("CRLF DELIMITER with trailing spaces only is text")
        << "DELIMITER \r\nSELECT 1;" << QStringList {"DELIMITER \r\nSELECT 1"};
    QTest::addRow("CRLF line comment") << "SELECT 1; -- note\r\nSELECT 2;\r\n"
                                       << QStringList {"SELECT 1", "-- note\r\nSELECT 2"};
    QTest::addRow("CRLF comment before DELIMITER")
        << "-- a\r\nDELIMITER $$\r\nSELECT 1$$" << QStringList {"-- a\r\nSELECT 1"};
    QTest::addRow("CRLF trailing comment") << "SELECT 1;\r\n-- Export complete.\r\n"
                                           << QStringList {"SELECT 1"};
}

void SqlScriptTest::splits()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    try {
        QCOMPARE(SQL::statements(script), expected);
    } catch (const AppError &error) {
        // An exception that left the slot would end the whole run. Caught here, it fails just this
        // row and shows its message.
        QFAIL(qPrintable(error.message()));
    }
}

void SqlScriptTest::fails_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    QTest::addRow("unclosed apostrophe") << "SELECT 'oops" << unterminated;
    QTest::addRow("unclosed double quote") << "SELECT \"oops" << unterminated;
    QTest::addRow("unclosed backtick") << "SELECT `oops" << unterminated;
    QTest::addRow("unclosed block comment") << "SELECT 1 /* oops" << unterminated;
    QTest::addRow("slash asterisk slash alone") << "/*/" << unterminated;
    // The SQL ends in a backslash and an apostrophe. The escape takes the apostrophe, so nothing
    // closes the string.
    QTest::addRow("backslash before the closing quote at the end")
        << "SELECT 'oops\\'" << unterminated;
    // The escape has no character left to take. The scan has to stop at the end of the text and
    // report the open string.
    QTest::addRow("backslash as the last character") << "SELECT 'a\\" << unterminated;
    // The last two backticks are a pair inside the identifier, not a close followed by a new open.
    QTest::addRow("doubled backtick at the end") << "SELECT `a``" << unterminated;
    QTest::addRow("unclosed quote after a DELIMITER")
        << "DELIMITER $$\nSELECT 'x$$" << unterminated;
    // One open quote fails the whole script: the two finished statements before it are not handed
    // back.
    QTest::addRow("unclosed quote after finished statements")
        << "SELECT 1; SELECT 2; 'x" << unterminated;
    QTest::addRow("unclosed executable comment") << "/*!40101 SET NAMES utf8mb4;" << unterminated;
}

void SqlScriptTest::fails()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    try {
        const QStringList statements = SQL::statements(script);
        // QFAIL records the failure and returns from the slot without throwing, so the catch block
        // below does not see it. The joined list shows how the script was split instead.
        QFAIL(qPrintable("no failure, statements: " + statements.join(" | ")));
    } catch (const AppError &error) {
        QCOMPARE(error.message(), message);
    }
}

void SqlScriptTest::statementAtPosition_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("position");
    QTest::addColumn<std::optional<QString>>("expected");
    // The first semicolon is at index 8 and the second at 23, and the text is 25 characters long.
    // Positions lie between characters, so 9 is just behind the first semicolon and 10 just before
    // DELETE.
    const QString two = QStringLiteral("SELECT 1;\nDELETE FROM t;\n");
    QTest::addRow("start of the script") << two << 0 << std::optional<QString>("SELECT 1");
    QTest::addRow("just behind the semicolon") << two << 9 << std::optional<QString>("SELECT 1");
    QTest::addRow("start of the second line")
        << two << 10 << std::optional<QString>("DELETE FROM t");
    QTest::addRow("inside the second statement")
        << two << 15 << std::optional<QString>("DELETE FROM t");
    QTest::addRow("behind the last semicolon")
        << two << 24 << std::optional<QString>("DELETE FROM t");
    // 25 is the end of the text, behind the last line feed, where no statement lies. The lookup
    // then falls back to the first statement.
    QTest::addRow("blank line at the end: the first")
        << two << 25 << std::optional<QString>("SELECT 1");
    QTest::addRow("position past the end: the first")
        << two << 400 << std::optional<QString>("SELECT 1");
    // 18 is the end of this text too, but the open statement reaches up to it and is chosen.
    QTest::addRow("without a final delimiter")
        << QStringLiteral("SELECT 1; SELECT 2") << 18 << std::optional<QString>("SELECT 2");
    // Position 14 is inside the comment. That stretch gives no statement, so the first one is the
    // answer and not the nearest.
    QTest::addRow("comment-only stretch: the first") << QStringLiteral(
        "SELECT 1; /* note */; SELECT 2;") << 14 << std::optional<QString>("SELECT 1");
    QTest::addRow("semicolon inside a quote") << QStringLiteral("SELECT 'a;b'; SELECT 2;") << 10
                                              << std::optional<QString>("SELECT 'a;b'");
    // Position 30 is just before the 2 of SELECT 2. The semicolon behind it does not split under
    // $$, so both SELECTs come back as one statement.
    QTest::addRow("after a DELIMITER line")
        << QStringLiteral("SELECT 1;\nDELIMITER $$\nSELECT 2; SELECT 3$$\nSELECT 4$$") << 30
        << std::optional<QString>("SELECT 2; SELECT 3");
    QTest::addRow("no statement at all")
        << QStringLiteral("-- only a comment\n") << 3 << std::optional<QString>();
}

void SqlScriptTest::statementAtPosition()
{
    QFETCH(QString, script);
    QFETCH(int, position);
    QFETCH(std::optional<QString>, expected);
    try {
        QCOMPARE(SQL::statementAt(script, position), expected);
    } catch (const AppError &error) {
        QFAIL(qPrintable(error.message()));
    }
}

// A scan that went back over collected text would take minutes here.
void SqlScriptTest::longScriptsSplitInOnePass()
{
    QString script;
    // Each round adds one statement that starts with the same three letters as a delimiter command
    // and has a semicolon inside quotes. The one that splits stands on a line of its own after the
    // comment.
    for (int i = 0; i < 100000; ++i)
        script += QStringLiteral("delete from t where a = 'x;y' -- c\n;\n");
    script += QStringLiteral("DELIMITER $$\nSELECT '");
    script += QString(2000000, u';');
    script += QStringLiteral("'$$");
    QElapsedTimer timer;
    timer.start();
    const QStringList statements = SQL::statements(script);
    // 100000 short statements and the single long one behind the DELIMITER line.
    QCOMPARE(statements.size(), 100001);
    QCOMPARE(statements.front(), QStringLiteral("delete from t where a = 'x;y' -- c"));
    // "SELECT '" has 8 characters, then come 2000000 semicolons and the closing apostrophe:
    // 2000009.
    QCOMPARE(statements.back().size(), 2000009);
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed()) + " ms"));
}

// Scripts made of the characters the scan reacts to either split into trimmed, non-empty
// statements or fail with the unterminated message; nothing else may come out.
void SqlScriptTest::randomScriptsEndCleanly()
{
    // Single characters stand beside whole marks so that marks also arise across pieces: "/"
    // followed by "*" opens a comment, and "DELIMITER " followed by "$$" can form a command line.
    const QStringList pieces = {"'", "\"", "`", "\\", ";", "#", "-", "--", "-- ", "/*", "*/", "/",
        "*", "\n", "\r\n", "\r", " ", "\t", "x", "DELIMITER ", "delimiter", "$$", "é"};
    // The fixed seed gives the same scripts on every run, so a failing one can be reproduced.
    QRandomGenerator random(20261219);
    int failures = 0;
    for (int round = 0; round < 20000; ++round) {
        QString script;
        // bounded(16) gives 0 to 15, so empty scripts occur as well.
        const int length = random.bounded(16);
        for (int i = 0; i < length; ++i)
            script += pieces[random.bounded(int(pieces.size()))];
        try {
            for (const QString &statement : SQL::statements(script)) {
                QVERIFY2(
                    !statement.isEmpty() && statement == statement.trimmed(), qPrintable(script));
            }
        } catch (const AppError &error) {
            QCOMPARE(error.message(), unterminated);
            ++failures;
        }
    }
    // Both ways out were taken.
    QVERIFY(failures > 0 && failures < 20000);
}

// The splitter needs no window system, so a main function without a GUI application is enough. The
// moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SqlScriptTest)
#include "tst_sqlscript.moc"
