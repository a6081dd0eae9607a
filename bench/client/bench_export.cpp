// backup() against mariadb-dump --single-transaction --skip-extended-insert --hex-blob of the same
// database, at 200,000 and 1,000,000 rows in four tables: time ratio and peak memory of each.
// Each export runs in a child process of its own, so that its peak resident size is its own.

#include "bench/client/BenchSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Velmorant;
using namespace Velmorant::Bench;

namespace {

// Wall time runs from just before the spawn until the child is reaped; the peak is ru_maxrss,
// which Linux counts in kilobytes.
struct ChildRun {
    double seconds = 0;
    long peakKilobytes = 0;
};

// Runs argv with its standard output in outputPath (or inherited when empty) and measures it.
ChildRun runChild(const std::vector<std::string> &arguments, const std::string &outputPath)
{
    std::vector<char *> argv;
    // The pointers borrow the caller's strings, which outlive the spawn, and the list must end in
    // a null pointer.
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC makes each run replace the file of the one before, so its size is that of a single
    // dump.
    if (!outputPath.empty())
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Process start and connecting count in the time, for both programs alike.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    // wait4 returns the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children reaped so far, so a small run after a big one would show the
    // wrong figure.
    wait4(pid, &status, 0, &usage);
    ChildRun run;
    run.seconds = secondsSince(start);
    run.peakKilobytes = usage.ru_maxrss;
    // A signal or a non-zero exit status stops the benchmark, so a failed export never enters the
    // medians as a fast one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
    return run;
}

// Creates four tables with a quarter of the rows each: 200,000 gives 50,000 per table. The server
// makes the rows itself from MariaDB's sequence tables, so no row data is sent from here.
void fill(MySQLConnection &connection, const QString &database, int rows)
{
    const int each = rows / 4;
    const auto table
        = [&](const char *name) { return SQL::qualified(database, QString::fromLatin1(name)); };
    connection.query(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(64), "
                                    "amount DECIMAL(12,2), created DATETIME, note TEXT)")
                         .arg(table("orders")));
    // The notes hold quotes that a dump has to escape, and their length cycles: row 9 gets an
    // empty text, row 10 one repeat and row 17 eight.
    connection.query(QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('customer ', seq), seq / 7, "
                                    "'2024-01-01' + INTERVAL seq MINUTE, REPEAT('it''s ', seq % 9) "
                                    "FROM mysql.seq_1_to_%2")
                         .arg(table("orders"))
                         .arg(each));
    connection.query(QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, data VARBINARY(64), "
                                    "flag TINYINT, score DOUBLE)")
                         .arg(table("blobs")));
    // SHA2 with 256 yields 64 hex digits, so UNHEX stores 32 raw bytes per row, which gives the
    // export binary data to write.
    connection.query(QStringLiteral("INSERT INTO %1 SELECT seq, UNHEX(SHA2(seq, 256)), seq % 2, "
                                    "seq / 3.0 FROM mysql.seq_1_to_%2")
                         .arg(table("blobs"))
                         .arg(each));
    connection.query(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, a INT NULL, "
                                    "b VARCHAR(32), c DATE)")
                         .arg(table("events")));
    // Every fifth row has NULL in column a, so the export meets NULL as well as numbers.
    connection.query(QStringLiteral("INSERT INTO %1 SELECT seq, IF(seq % 5 = 0, NULL, seq), "
                                    "MD5(seq), '2000-01-01' + INTERVAL seq % 9000 DAY FROM "
                                    "mysql.seq_1_to_%2")
                         .arg(table("events"))
                         .arg(each));
    connection.query(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, payload BLOB, "
                                    "txt VARCHAR(200))")
                         .arg(table("notes")));
    // The text repeats a two-byte and a four-byte UTF-8 character up to 11 times: 22 characters,
    // well within VARCHAR(200).
    connection.query(QStringLiteral("INSERT INTO %1 SELECT seq, RANDOM_BYTES(32), "
                                    "REPEAT('\u00e9\U0001F600', seq % 12) FROM mysql.seq_1_to_%2")
                         .arg(table("notes"))
                         .arg(each));
}

// Runs in the spawned child, which shares no state with the parent and therefore starts the client
// library and connects for itself. An AppError passes up to main, which turns it into exit status
// 1.
int exportChild(const QString &database, const QString &path)
{
    MySQLConnection::initializeLibrary();
    MySQLConnection connection(rootProfile());
    connection.connect(QString());
    connection.backup(database, path);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The program starts itself again with "--export", a database and a path. This branch returns
    // before the parent's setup below, so the child's time and peak cover only its own export.
    if (argc == 4 && std::strcmp(argv[1], "--export") == 0) {
        try {
            return exportChild(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
        } catch (const AppError &error) {
            // The child inherits standard error, so the reason shows up there before runChild in
            // the parent throws its general "failed" message.
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }

    MySQLConnection::initializeLibrary();
    MySQLConnection connection(rootProfile());
    connection.connect(QString());
    // Removes itself and both export files when main returns.
    QTemporaryDir folder;
    const std::string port = std::to_string(serverPort());

    // Each size gets a database of its own, dropped before the next size is filled.
    for (const int rows : {200000, 1000000}) {
        const QString database = uniqueName(QStringLiteral("vb_export"));
        connection.query(QStringLiteral("CREATE DATABASE ") + SQL::identifier(database));
        fill(connection, database, rows);
        const std::string name = database.toStdString();
        const std::string ourFile = folder.filePath(QStringLiteral("ours.sql")).toStdString();
        const std::string dumpFile = folder.filePath(QStringLiteral("dump.sql")).toStdString();
        // Warm the buffer pool once so that neither side pays for the first read.
        runChild(
            {"mariadb-dump", "--no-defaults", "--protocol=tcp", "-h127.0.0.1", "-P" + port,
                "-uroot", "--single-transaction", "--skip-extended-insert", "--hex-blob", name},
            dumpFile);

        std::vector<double> oursTimes;
        std::vector<double> dumpTimes;
        long oursPeak = 0;
        long dumpPeak = 0;
        for (int round = 0; round < 3; ++round) {
            // The two programs take turns within a round, so a slow spell of the machine tends to
            // touch both. Ours writes to the path it is given, hence the empty output path;
            // mariadb-dump writes to standard output, which is redirected.
            const ChildRun ours = runChild({argv[0], "--export", name, ourFile}, std::string());
            const ChildRun dump = runChild(
                {"mariadb-dump", "--no-defaults", "--protocol=tcp", "-h127.0.0.1", "-P" + port,
                    "-uroot", "--single-transaction", "--skip-extended-insert", "--hex-blob", name},
                dumpFile);
            oursTimes.push_back(ours.seconds);
            dumpTimes.push_back(dump.seconds);
            // Memory is reported as the highest peak of the three rounds, while time is the middle
            // one.
            oursPeak = std::max(oursPeak, ours.peakKilobytes);
            dumpPeak = std::max(dumpPeak, dump.peakKilobytes);
        }
        const double ours = median(oursTimes);
        const double dump = median(dumpTimes);
        // The file sizes are those of the last round. A ratio above 1 means backup() was slower: 3
        // s against 2 s prints 1.50.
        std::printf("%d rows in 4 tables: backup() %.2f s (%.1f MB file, peak %ld KB), "
                    "mariadb-dump %.2f s (%.1f MB file, peak %ld KB), time ratio %.2f\n",
            rows, ours, double(QFile(QString::fromStdString(ourFile)).size()) / 1e6, oursPeak, dump,
            double(QFile(QString::fromStdString(dumpFile)).size()) / 1e6, dumpPeak, ours / dump);
        // Shows the line of the first size at once, even through a pipe, while the longer second
        // size is still running.
        std::fflush(stdout);
        connection.query(QStringLiteral("DROP DATABASE ") + SQL::identifier(database));
    }
    return 0;
}
