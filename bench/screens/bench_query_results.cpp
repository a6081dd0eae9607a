// Big results in the query workspace against the test server: how long the GUI thread is held,
// measured by a 1 ms heartbeat from each step until what it set off has arrived and been
// painted, for eight 10,000 x 20 result sets in one tab and for one 10,000 x 500 result; and how
// much heap the window holds for a result next to what the session alone holds for it.

#include "bench/Heartbeat.h"
#include "bench/client/BenchSupport.h"
#include "controls/NativeGrid.h"
#include "controls/SQLEditor.h"
#include "bench/screens/BenchServices.h"
#include "screens/QueryWorkspace.h"
#include "session/ServerSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <malloc.h>

#include <cstdio>
#include <stdexcept>

using namespace Velmorant;
using namespace Velmorant::Bench;

namespace {

// SELECT of `columns` text columns over 10,000 rows of the sequence engine.
QString wideSelect(int columns, int seed)
{
    QStringList items {QStringLiteral("seq AS id")};
    for (int column = 1; column < columns; ++column)
        items.append(
            QStringLiteral("CONCAT('value ', seq, ' of %1') AS c%2").arg(seed).arg(column));
    return QStringLiteral("SELECT ") + items.join(QStringLiteral(", "))
        + QStringLiteral(" FROM seq_1_to_10000");
}

// The keys of the benchmark go into a comment at the end, so that the text still runs.
QString withComment(const QString &sql)
{
    return sql + QStringLiteral("\n-- ");
}

// The heap in use, big blocks (which malloc maps on their own) included.
double heapMegabytes()
{
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / (1 << 20);
}

struct Workbench {
    QString database = uniqueName(QStringLiteral("vb_results"));
    std::shared_ptr<ServerSession> session;
    Heartbeat heartbeat;

    Workbench()
    {
        MySQLConnection admin(rootProfile());
        admin.connect(QString());
        admin.query(QStringLiteral("CREATE DATABASE ") + SQL::identifier(database));
        session = ServerSession::create(rootProfile(), benchServices());
        session->connect();
        waitUntilFree();
        if (!session->connected())
            throw std::runtime_error("the session did not connect");
        session->chooseDatabase(database);
        waitUntilFree();
    }
    ~Workbench()
    {
        try {
            MySQLConnection admin(rootProfile());
            admin.connect(QString());
            admin.query(QStringLiteral("DROP DATABASE IF EXISTS ") + SQL::identifier(database));
        } catch (const std::exception &) {
        }
    }

    void waitUntilFree()
    {
        QTest::qWait(5);
        for (int waited = 0; session->busy(); waited += 5) {
            if (waited > 600000)
                throw std::runtime_error("the session stayed busy");
            QTest::qWait(5);
        }
        if (session->error())
            throw std::runtime_error(session->error()->toStdString());
    }

    const QueryTab &tab() const { return session->tabs()[size_t(session->tabIndex())]; }

    void setText(const QString &sql)
    {
        QueryTab edited = tab();
        edited.sql = sql;
        session->setTab(session->tabIndex(), edited);
    }

    // The step of running the active tab, held until its result is shown.
    double run(QueryWorkspace &workspace)
    {
        const QUuid before = tab().result ? tab().result->id : QUuid();
        return heartbeat.hold([&] { workspace.run(); },
            [&] {
                return !session->busy() && tab().result && tab().result->id != before
                    && workspace.grid()->result().id == tab().result->id;
            });
    }

    // Ten keys typed into the editor: the longest hold.
    double keys(QueryWorkspace &workspace)
    {
        SQLTextView *view = workspace.editor()->textView();
        view->setFocus();
        view->moveCursor(QTextCursor::End);
        double longest = 0;
        for (int key = 0; key < 10; ++key)
            longest = std::max(longest,
                heartbeat.hold([&] { QTest::keyClick(view, key % 2 ? Qt::Key_Space : Qt::Key_X); },
                    [] { return true; }));
        return longest;
    }
};

void eightResults(Workbench &bench)
{
    QueryWorkspace workspace(bench.session.get());
    workspace.resize(1280, 800);
    workspace.show();
    QStringList script;
    for (int seed = 0; seed < 8; ++seed)
        script.append(wideSelect(20, seed));
    bench.setText(withComment(script.join(QStringLiteral(";\n")) + u';'));
    const double arrives = bench.run(workspace);
    if (bench.tab().results.size() != 8)
        throw std::runtime_error("the script did not give eight results");
    std::printf("eight 10,000 x 20 results: arrive %.1f ms, a key in the editor %.1f ms\n", arrives,
        bench.keys(workspace));
}

void wideResult(Workbench &bench)
{
    // The session alone, without a window: the heap its result takes.
    bench.session->newTab(QString(), QStringLiteral("Session only"));
    bench.setText(wideSelect(500, 1));
    const double before = heapMegabytes();
    bench.session->run(std::nullopt);
    bench.waitUntilFree();
    const double sessionHeap = heapMegabytes() - before;
    bench.session->closeTab(bench.session->activeTab());
    const double released = heapMegabytes();

    QueryWorkspace workspace(bench.session.get());
    workspace.resize(1280, 800);
    workspace.show();
    if (!QTest::qWaitForWindowExposed(&workspace))
        throw std::runtime_error("the window was not shown");
    QTest::mouseClick(
        workspace.findChild<QToolButton *>(QStringLiteral("newTabButton")), Qt::LeftButton);
    bench.setText(withComment(wideSelect(500, 2)));
    const QUuid wideTab = bench.session->activeTab();
    const double arrives = bench.run(workspace);
    const double key = bench.keys(workspace);
    const double newTab = bench.heartbeat.hold(
        [&] {
            QTest::mouseClick(
                workspace.findChild<QToolButton *>(QStringLiteral("newTabButton")), Qt::LeftButton);
        },
        [&] { return bench.session->activeTab() != wideTab; });
    const double back = bench.heartbeat.hold(
        [&] {
            const QList<QAbstractButton *> selects
                = workspace.tabs()->findChildren<QAbstractButton *>(QStringLiteral("tabSelect"));
            for (qsizetype index = 0; index < qsizetype(bench.session->tabs().size()); ++index)
                if (bench.session->tabs()[size_t(index)].id == wideTab)
                    QTest::mouseClick(selects.at(index), Qt::LeftButton);
        },
        [&] {
            return bench.session->activeTab() == wideTab
                && workspace.grid()->result().id == bench.tab().result->id;
        });
    const double windowHeap = heapMegabytes() - released;
    const double replaced = bench.run(workspace);
    std::printf("one 10,000 x 500 result: arrives %.1f ms, a key in the editor %.1f ms, a new "
                "tab %.1f ms, back to its tab %.1f ms, the next result replaces it %.1f ms\n",
        arrives, key, newTab, back, replaced);
    std::printf("heap for the result: session alone %.0f MB, with the window %.0f MB (%.2fx)\n",
        sessionHeap, windowHeap, windowHeap / sessionHeap);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    MySQLConnection::initializeLibrary();
    try {
        Workbench bench;
        eightResults(bench);
        wideResult(bench);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "failed: %s\n", failure.what());
        return 1;
    }
    return 0;
}
