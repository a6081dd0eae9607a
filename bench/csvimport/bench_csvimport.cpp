// A CSV file just under the size limit, read and checked as the choose action does, then turned
// into the import's batch statements.
#include "core/SQL.h"
#include "sheets/CSVImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace Velmorant;

// Times four phases on one generated file: reading, parsing, checking and building statements.
// Returns 1 if the file cannot be opened or written. No server is needed, as the statements go to
// a counting callback.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.csv"));
    QByteArray bytes("id,name,body\n");
    // A pass adds at most about 100 bytes, even with its extra row, so the margin of 200 keeps the
    // file below the limit.
    for (int i = 0; bytes.size() < CSVImport::maxFileBytes - 200; ++i) {
        bytes += QByteArray::number(i) + ",\"name " + QByteArray::number(i)
            + "\",\"a field with, a comma and \"\"quotes\"\" and \xC3\xBC\"\n";
        // Negative ids cannot meet those of the main rows: i = 0 gives -1 and i = 7 gives -8.
        // Plain -i would repeat id 0.
        if (i % 7 == 0)
            bytes += QByteArray::number(-i - 1) + ",\\N,it's plain\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    // Flushes buffered bytes to disk; without it the read below could miss the end of the file.
    file.close();

    // The names match the file's header line, in the same order.
    std::vector<ColumnInfo> columns(3);
    columns[0].name = QStringLiteral("id");
    columns[1].name = QStringLiteral("name");
    columns[2].name = QStringLiteral("body");

    QElapsedTimer timer;
    timer.start();
    const QString text = CSVImport::readFile(path);
    // Restarting returns the time so far and begins the next phase, so no span is counted twice.
    const qint64 read = timer.restart();
    const QList<CSVRow> rows = CSVImport::parse(text, columns);
    const QList<QStringList> texts = CSVImport::texts(rows);
    const qint64 parsed = timer.restart();
    const QList<CSVRow> chosen = CSVImport::rowsForImport(texts, rows);
    CSVImport::checkRows(chosen);
    const qint64 checked = timer.restart();
    qsizetype statementBytes = 0;
    // The first row is the header, passed separately to the import, and is left out of the printed
    // row count.
    const QList<CSVRow> data = chosen.sliced(1);
    qsizetype statements = 0;
    // The largest statement under the server's usual max_allowed_packet of 16 MB.
    CSVImport::importRows(
        [&](const QString &sql) {
            if (sql.startsWith(u"INSERT")) {
                // Counts UTF-16 units, so ü adds one here but two to the file size.
                statementBytes += sql.size();
                ++statements;
            }
        },
        SQL::qualified("shop", "items"), chosen.first(), data, true, 16 * 1024 * 1024 - 2);
    const qint64 built = timer.elapsed();
    std::printf("%lld bytes, %lld data rows\n", static_cast<long long>(bytes.size()),
        static_cast<long long>(data.size()));
    std::printf("read and decode: %lld ms\nparse, header check and state texts: %lld ms\n",
        static_cast<long long>(read), static_cast<long long>(parsed));
    std::printf("import checks: %lld ms\n%lld statements (%lld characters): %lld ms\n",
        static_cast<long long>(checked), static_cast<long long>(statements),
        static_cast<long long>(statementBytes), static_cast<long long>(built));
    return 0;
}
