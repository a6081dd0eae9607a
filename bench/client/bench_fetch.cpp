// query() against a plain libmariadb loop that streams the same rows without building a result:
// 10,000 rows by 10 mixed columns, and the drain of 1,000,000 rows past the 10,000-row cap.

#include "bench/client/BenchSupport.h"

#include <cstdio>
#include <stdexcept>

#include <mysql.h>

using namespace Velmorant;
using namespace Velmorant::Bench;

namespace {

// Connected with the same options that matter for throughput: TCP, utf8mb4, no TLS.
MYSQL *plainHandle()
{
    MYSQL *handle = mysql_init(nullptr);
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    const my_bool off = 0;
    mysql_options(handle, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(handle, MYSQL_OPT_SSL_ENFORCE, &off);
    // The character set is set only once the connection stands, since the || stops at a failed
    // connect. Either failure leaves its text in the handle for the exception.
    if (!mysql_real_connect(handle, "127.0.0.1", "root", "", nullptr, unsigned(serverPort()),
            nullptr, CLIENT_FOUND_ROWS)
        || mysql_set_character_set(handle, "utf8mb4") != 0)
        throw std::runtime_error(mysql_error(handle));
    return handle;
}

// Reads every row and touches every cell's length, building nothing.
uint64_t plainLoop(MYSQL *handle, const QByteArray &sql)
{
    if (mysql_real_query(handle, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        throw std::runtime_error(mysql_error(handle));
    // mysql_use_result leaves the rows on the server side and reads them one by one, so the result
    // must be read to its end before this handle can send another query.
    MYSQL_RES *result = mysql_use_result(handle);
    const unsigned int count = mysql_num_fields(result);
    mysql_fetch_fields(result);
    uint64_t bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths belong to the current row only and must be fetched again after each step. A
        // NULL cell is a null pointer and adds 0 to the sum.
        const unsigned long *lengths = mysql_fetch_lengths(result);
        for (unsigned int i = 0; i < count; ++i)
            bytes += row[i] ? lengths[i] : 0;
    }
    // mysql_fetch_row returns null both after the last row and on a lost connection; only the
    // error number tells them apart.
    if (mysql_errno(handle) != 0)
        throw std::runtime_error(mysql_error(handle));
    mysql_free_result(result);
    return bytes;
}

// Ten columns of mixed types, filled on the server. At 1,000,000 rows big reaches
// 1,000,003,000,000, which needs BIGINT, and every third row has NULL in maybe.
void fill(MySQLConnection &connection, const QString &table, int rows)
{
    connection.query(QStringLiteral(
        "CREATE TABLE %1 (id INT PRIMARY KEY, big BIGINT, name VARCHAR(40), note TEXT, "
        "amount DECIMAL(12,2), score DOUBLE, created DATETIME, day DATE, data VARBINARY(16), "
        "maybe VARCHAR(20) NULL)")
                         .arg(table));
    connection.query(QStringLiteral(
        "INSERT INTO %1 SELECT seq, seq * 1000003, CONCAT('name ', seq), REPEAT('n\u00e9', "
        "seq % 20), seq / 7, seq / 3.0, '2024-01-01' + INTERVAL seq SECOND, '2024-01-01' + "
        "INTERVAL seq % 1000 DAY, UNHEX(MD5(seq)), IF(seq % 3 = 0, NULL, 'x') "
        "FROM mysql.seq_1_to_%2")
                         .arg(table)
                         .arg(rows));
}

} // namespace

int main()
{
    MySQLConnection::initializeLibrary();
    MySQLConnection connection(rootProfile());
    connection.connect(QString());
    const QString database = uniqueName(QStringLiteral("vb_fetch"));
    connection.query(QStringLiteral("CREATE DATABASE ") + SQL::identifier(database));
    const QString small = SQL::qualified(database, QStringLiteral("small"));
    const QString large = SQL::qualified(database, QStringLiteral("large"));
    fill(connection, small, 10000);
    fill(connection, large, 1000000);
    MYSQL *plain = plainHandle();

    const QString smallQuery = QStringLiteral("SELECT * FROM ") + small;
    const QString largeQuery = QStringLiteral("SELECT * FROM ") + large;
    // Warm the buffer pool for both readers.
    plainLoop(plain, largeQuery.toUtf8());
    // The small table is read once outside the timing, through the same call that is timed below.
    connection.query(smallQuery);

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < 30; ++round) {
        auto start = std::chrono::steady_clock::now();
        // The result lives until the end of the round, so building it is timed but freeing it
        // falls in neither measurement.
        const QueryResult result = connection.query(smallQuery);
        ours.push_back(secondsSince(start));
        // Exactly 10,000 rows just fit the cap, so the result must be complete and not marked as
        // truncated.
        if (result.rows.size() != 10000 || result.truncated)
            throw std::runtime_error("unexpected result");
        start = std::chrono::steady_clock::now();
        plainLoop(plain, smallQuery.toUtf8());
        theirs.push_back(secondsSince(start));
    }
    const double fetchOurs = median(ours);
    const double fetchPlain = median(theirs);
    std::printf("fetch 10,000 rows x 10 columns: query() %.2f ms, plain loop %.2f ms, ratio %.2f\n",
        fetchOurs * 1e3, fetchPlain * 1e3, fetchOurs / fetchPlain);

    // The lists are used again, and leftover times of the small query would pull the medians of
    // the large one down.
    ours.clear();
    theirs.clear();
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        const QueryResult result = connection.query(largeQuery);
        ours.push_back(secondsSince(start));
        // Here the same 10,000 rows must come back marked as truncated, which proves that the cap
        // took effect and that the timing covers the drain.
        if (result.rows.size() != 10000 || !result.truncated)
            throw std::runtime_error("unexpected result");
        start = std::chrono::steady_clock::now();
        plainLoop(plain, largeQuery.toUtf8());
        theirs.push_back(secondsSince(start));
    }
    // Of five rounds the third fastest counts, so one or two slow outliers do not move the figure.
    const double drainOurs = median(ours);
    const double drainPlain = median(theirs);
    std::printf("drain 1,000,000 rows, cap 10,000: query() %.1f ms, plain loop %.1f ms, "
                "ratio %.2f\n",
        drainOurs * 1e3, drainPlain * 1e3, drainOurs / drainPlain);

    mysql_close(plain);
    connection.query(QStringLiteral("DROP DATABASE ") + SQL::identifier(database));
    return 0;
}
