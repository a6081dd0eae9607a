// The database navigator on a big catalogue: 500 databases on the test server, one of them with
// 10,000 tables and one with a single table. For each step a user takes in the sidebar (expanding
// the database, one filter keystroke, opening a table, opening another) it prints the longest
// time the GUI thread went without coming back to its event loop, measured by a 1 ms heartbeat
// timer from the step's start until everything it set off has arrived and been painted. The
// catalogue is made here and dropped at the end.

#include "bench/Heartbeat.h"
#include "bench/client/BenchSupport.h"
#include "core/JsonRecords.h"
#include "bench/screens/BenchServices.h"
#include "screens/ConnectionsSidebar.h"
#include "screens/DatabaseNavigator.h"
#include "screens/NavigatorModel.h"
#include "screens/NavigatorTree.h"
#include "screens/RootView.h"
#include "session/AppStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace Velmorant;
using namespace Velmorant::Bench;

namespace {

constexpr int databaseCount = 500;
constexpr int bigTableCount = 10000;
constexpr int builders = 8;

using Clock = std::chrono::steady_clock;

QString tableName(int number)
{
    return QStringLiteral("t_%1").arg(number, 5, 10, QLatin1Char('0'));
}

// The databases of this run, the first with the big table list and the second with one table.
// Their names hold no digit but their number, so that a digit typed into the filter finds tables
// of the big database without finding the database itself.
struct Catalogue {
    QString prefix = QStringLiteral("vb_nav_") + letters(QUuid::createUuid());
    QStringList databases;

    static QString letters(const QUuid &id)
    {
        QString text;
        for (QChar hex : id.toString(QUuid::Id128).left(12))
            text += QChar(u'g' + QString(hex).toInt(nullptr, 16));
        return text;
    }

    QString big() const { return databases.at(0); }
    QString single() const { return databases.at(1); }

    void make()
    {
        const auto start = Clock::now();
        MySQLConnection admin(rootProfile());
        admin.connect(QString());
        for (int number = 0; number < databaseCount; ++number) {
            databases.append(prefix + QStringLiteral("_%1").arg(number, 3, 10, QLatin1Char('0')));
            admin.query(QStringLiteral("CREATE DATABASE ") + SQL::identifier(databases.back()));
        }
        admin.query(QStringLiteral("CREATE TABLE ") + SQL::qualified(single(), tableName(0))
            + QStringLiteral(" (id INT PRIMARY KEY)"));
        // Creating a table waits on the disk: several connections share the work.
        std::atomic<int> next = 0;
        std::atomic<bool> failed = false;
        std::vector<std::thread> threads;
        for (int builder = 0; builder < builders; ++builder) {
            threads.emplace_back([&] {
                try {
                    MySQLThreadScope scope;
                    MySQLConnection connection(rootProfile());
                    connection.connect(QString());
                    for (int number = next++; number < bigTableCount && !failed; number = next++)
                        connection.query(QStringLiteral("CREATE TABLE ")
                            + SQL::qualified(big(), tableName(number))
                            + QStringLiteral(" (id INT PRIMARY KEY) ENGINE=MEMORY"));
                } catch (const std::exception &) {
                    failed = true;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        if (failed)
            throw std::runtime_error("could not create the tables");
        std::printf("catalogue: %d databases, %d tables in one, made in %.0f s\n", databaseCount,
            bigTableCount, secondsSince(start));
    }

    void drop()
    {
        MySQLConnection admin(rootProfile());
        admin.connect(QString());
        for (const QString &database : databases)
            admin.query(QStringLiteral("DROP DATABASE IF EXISTS ") + SQL::identifier(database));
    }
};

// The window of a user connected to the test server.
struct Window {
    QTemporaryDir folder;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<RootView> root;
    ServerSession *session = nullptr;
    DatabaseNavigator *navigator = nullptr;

    void open(Heartbeat &heartbeat)
    {
        ConnectionProfile profile = rootProfile();
        profile.name = QStringLiteral("Big catalogue");
        QDir().mkpath(folder.path());
        QFile file(folder.path() + QStringLiteral("/connections.json"));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the profiles");
        file.write(JsonRecords::encodeProfiles({profile}));
        file.close();
        store = std::make_unique<AppStore>(folder.path(), benchServices());
        root = std::make_unique<RootView>(store.get());
        root->resize(1400, 900);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get()))
            throw std::runtime_error("the window was not shown");
        const double held = heartbeat.hold([&] { store->connect(store->profiles().front()); },
            [&] {
                session = store->active();
                return session && session->connected() && !session->busy();
            });
        navigator = root->sidebar()->row(profile.id)->navigator();
        std::printf("connect, %lld databases listed: %.1f ms\n",
            static_cast<long long>(navigator->model()->rowCount()), held);
    }

    NavigatorTree *tree() const { return navigator->tree(); }
    NavigatorModel *model() const { return navigator->model(); }

    void click(const QRect &area) const
    {
        if (area.isNull())
            throw std::runtime_error("the row is not drawn");
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, area.center());
    }
};

struct Figures {
    double expand = 0;
    double keystroke = 0;
    double erase = 0;
    double open = 0;
    double change = 0;
};

Figures steps(Window &window, Heartbeat &heartbeat, const QString &database, const QString &first,
    const QString &second)
{
    Figures figures;
    ServerSession *session = window.session;
    NavigatorModel *model = window.model();
    NavigatorTree *tree = window.tree();
    figures.expand = heartbeat.hold(
        [&] { window.click(tree->disclosureRect(model->databaseIndex(database))); },
        [&] {
            return !session->busy() && session->tables().contains(database)
                && !tree->rowRect(model->tableIndex(database, first)).isNull();
        });

    auto *filter = window.navigator->findChild<QLineEdit *>(QStringLiteral("navigatorFilter"));
    figures.keystroke = heartbeat.hold([&] { QTest::keyClick(filter, '7'); },
        [&] { return model->search() == QStringLiteral("7"); });
    figures.erase = heartbeat.hold([&] { QTest::keyClick(filter, Qt::Key_Backspace); },
        [&] { return model->search().isEmpty(); });

    const auto opened = [&](const QString &table) {
        return [&, table] {
            return !session->busy() && session->selectedTable() == table
                && session->database() == database;
        };
    };
    figures.open = heartbeat.hold(
        [&] { window.click(tree->rowRect(model->tableIndex(database, first))); }, opened(first));
    figures.change = heartbeat.hold(
        [&] { window.click(tree->rowRect(model->tableIndex(database, second))); }, opened(second));
    return figures;
}

void print(const char *label, const Figures &figures)
{
    std::printf("%s: expand %.1f ms, filter keystroke %.1f ms, erasing it %.1f ms, "
                "open a table %.1f ms, open another %.1f ms\n",
        label, figures.expand, figures.keystroke, figures.erase, figures.open, figures.change);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MySQLConnection::initializeLibrary();
    Catalogue catalogue;
    int status = 0;
    try {
        catalogue.make();
        Heartbeat heartbeat;
        Window window;
        window.open(heartbeat);
        // The one-table database has no second table: its "other" table is the same one again.
        print("one-table database",
            steps(window, heartbeat, catalogue.single(), tableName(0), tableName(0)));
        print("10,000-table database",
            steps(window, heartbeat, catalogue.big(), tableName(17), tableName(18)));
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "failed: %s\n", failure.what());
        status = 1;
    }
    catalogue.drop();
    return status;
}
