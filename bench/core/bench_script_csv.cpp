// Splits a 20 MB script and parses CSV texts of 5 to 50 MB, quoted as the export writes them and
// of short unquoted fields; prints MB/s (1 MB = 10^6 UTF-8 bytes) for the best of several runs.
#include "core/CSV.h"
#include "core/SQLScript.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>

using namespace Velmorant;

namespace {

// Pieces are appended whole, so the text ends on a finished statement and overshoots the size by
// less than one piece. The size is counted in UTF-16 units; é makes the UTF-8 form slightly
// larger.
QString makeScript(qsizetype bytes)
{
    QString script = QStringLiteral("-- Benchmark script\r\nSET NAMES utf8mb4;\n");
    for (int i = 0; script.size() < bytes; ++i) {
        switch (i % 8) {
        case 0:
            // The semicolon, the doubled quote and the backslashed quotes all lie inside one
            // string, so the statement ends at its last semicolon. At i = 8 the rows get ids 8 and
            // 9.
            script += QStringLiteral("INSERT INTO `orders` (`id`, `note`, `total`) VALUES (%1, "
                                     "'it''s; a \\'note\\' é', 12.50), (%2, NULL, -3);\n")
                          .arg(i)
                          .arg(i + 1);
            break;
        case 1:
            // Of the three semicolons, the one after the id ends the statement; the others sit in
            // comments.
            script += QStringLiteral("/* block; comment */ UPDATE `t` SET \"a\" = 'x' WHERE id "
                                     "= %1; # trailing; comment\n")
                          .arg(i);
            break;
        case 2:
            // MySQL needs white space after -- for a comment, so a--1 is arithmetic. Taken as a
            // comment, it would hide the semicolon that ends the statement.
            script += QStringLiteral("-- line comment; with semicolons\r\nSELECT `we``ird;name` "
                                     "FROM `shop`.`orders` WHERE a--1 > 0;\r\n");
            break;
        case 3:
            // While $$ is the delimiter, the semicolons in the body do not split it. The
            // lower-case command restores the semicolon, without which the following pieces would
            // run together.
            script += QStringLiteral("DELIMITER $$\nCREATE PROCEDURE p%1() BEGIN SELECT 1; "
                                     "SELECT 'a;b'; END$$\ndelimiter ;\n")
                          .arg(i);
            break;
        default:
            // Remainders 4 to 7 come here, so half of the pieces are plain inserts. One arg call
            // fills both places of %1.
            script += QStringLiteral("INSERT INTO `items` VALUES (%1, 'plain text value number "
                                     "%1', X'00ff', 'o''clock', \"dq\");\n")
                          .arg(i);
            break;
        }
    }
    return script;
}

// Lines that take the slow path of the DELIMITER test (text outside ASCII at their start,
// DELIMITER commands inside one long statement) and a huge string.
QString makeAdverseScript(qsizetype bytes)
{
    QString script;
    // The quotes balance within the repeated text and its last line break ends the -- comment;
    // otherwise the string opened below would start in the wrong state.
    while (script.size() < bytes / 2)
        script += QString::fromUtf8("ñame = 'été' AND x = 1\nDELIMITER ;\n\t  ÉTÉ -- c\n");
    script += u'\'';
    // For 20,000,000 this is a run of 10,000,000 semicolons inside one string, none of which may
    // end the statement.
    script += QString(bytes / 2, u';');
    script += QStringLiteral("';");
    return script;
}

QString makeQuotedCSV(qsizetype bytes)
{
    QueryResult result;
    for (const char *name : {"id", "name", "notes", "total", "missing"}) {
        Field field;
        field.name = QString::fromLatin1(name);
        result.fields.push_back(field);
    }
    // Sets the row count, not the exact size: 5,000,000 gives 68,494 rows, and their length varies
    // with the digits of i. The caller therefore measures the finished text.
    const qsizetype rowBytes = 73; // one row below as written
    // The notes value holds a comma, a line break and quotes, so it has to be quoted and a row
    // spans two lines. The last value is NULL.
    for (qsizetype i = 0; i * rowBytes < bytes; ++i)
        result.rows.push_back({QString::number(i), QStringLiteral("Customer %1 é").arg(i),
            QStringLiteral("one, two\nthree \"quoted\" line"), QStringLiteral("12.50"),
            std::nullopt});
    QString text = SQL::csv(result);
    // Unquoted fields and other line ends, as files from elsewhere have them.
    text += QStringLiteral("1,plain,text,3,\\N\n2,more,x\"y,4,\r");
    return text;
}

// Short numbers as a spreadsheet writes them: 17,1,22,333,4.5,...
QString makeUnquotedCSV(qsizetype bytes)
{
    QString text = QStringLiteral("a,b,c,d,e,f,g,h,i,j\r\n");
    // The remainders keep the numbers at one to four digits however long the text grows. Row 12345
    // reads 45,1,22,345,4.5,5,0,7,2345,3.25, ten fields like the header.
    for (qsizetype i = 0; text.size() < bytes; ++i)
        text += QStringLiteral("%1,1,22,%2,4.5,%3,0,7,%4,3.25\r\n")
                    .arg(i % 100)
                    .arg(i % 1000)
                    .arg(i % 10)
                    .arg(i % 10000);
    return text;
}

// Takes the fastest of five runs, which is the least disturbed by other load. The count is
// overwritten by each run, so the caller gets that of the last.
double bestSeconds(const std::function<qsizetype()> &run, qsizetype &count)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The callers' lambdas return just the size, so their result lists are freed inside the
        // timed span.
        count = run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main()
{
    const QString script = makeScript(20'000'000);
    // Measured once outside the timing, so the conversion to UTF-8 does not count towards the
    // split.
    const double scriptMB = script.toUtf8().size() / 1e6;
    qsizetype statements = 0;
    const double splitSeconds
        = bestSeconds([&] { return SQL::statements(script).size(); }, statements);
    std::printf("split %.1f MB script into %lld statements in %.3f s: %.0f MB/s\n", scriptMB,
        static_cast<long long>(statements), splitSeconds, scriptMB / splitSeconds);

    const QString adverse = makeAdverseScript(20'000'000);
    const double adverseMB = adverse.toUtf8().size() / 1e6;
    const double adverseSeconds
        = bestSeconds([&] { return SQL::statements(adverse).size(); }, statements);
    std::printf("split %.1f MB adverse script into %lld statements in %.3f s: %.0f MB/s\n",
        adverseMB, static_cast<long long>(statements), adverseSeconds, adverseMB / adverseSeconds);

    // Similar MB/s across the sizes means that parsing time grows in proportion to the length; a
    // falling rate would show worse growth.
    for (const qsizetype size : {5'000'000, 10'000'000, 20'000'000, 50'000'000}) {
        for (const bool quoted : {true, false}) {
            const QString csv = quoted ? makeQuotedCSV(size) : makeUnquotedCSV(size);
            const double csvMB = csv.toUtf8().size() / 1e6;
            qsizetype rows = 0;
            const double textSeconds = bestSeconds([&] { return SQL::parseCSV(csv).size(); }, rows);
            // Parses the same text again and overwrites rows, so the printed row count comes from
            // this call.
            const double fieldSeconds
                = bestSeconds([&] { return SQL::parseCSVFields(csv).size(); }, rows);
            std::printf("%s CSV, %.1f MB, %lld rows: texts %.0f MB/s, with quoting %.0f MB/s\n",
                quoted ? "quoted  " : "unquoted", csvMB, static_cast<long long>(rows),
                csvMB / textSeconds, csvMB / fieldSeconds);
        }
    }
    return 0;
}
