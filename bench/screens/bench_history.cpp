#include "bench/client/BenchSupport.h"
#include "bench/screens/BenchServices.h"
#include "screens/SessionView.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace Velmorant;

namespace {

// From the user's menu item to the screen laid out and painted.
double openHistory(SessionView &view, ServerSession &session)
{
    session.setMode(WorkspaceMode::Query);
    QApplication::processEvents();
    view.repaint();
    QElapsedTimer timer;
    timer.start();
    view.findChild<QAction *>(QStringLiteral("historyAction"))->trigger();
    QApplication::processEvents();
    view.repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

QueryLog entryOf(const ConnectionProfile &profile, QString sql)
{
    QueryLog entry;
    entry.connection = profile.name;
    entry.sql = std::move(sql);
    return entry;
}

// A connected session over a store that holds `ordinary` short entries and, when given, a dump
// as the newest; a fresh session view opens its history a few times.
bool measure(const char *what, int ordinary, const QString &dump)
{
    QTemporaryDir folder;
    AppStore store(folder.path(), Bench::benchServices());
    ServerSession *session = Bench::connectedSession(store);
    if (!session)
        return false;
    const ConnectionProfile profile = session->profile();
    for (int i = 0; i < ordinary; ++i)
        store.record(
            entryOf(profile, QStringLiteral("SELECT id, name\nFROM items\nWHERE id = %1;").arg(i)));
    if (!dump.isEmpty())
        store.record(entryOf(profile, dump));
    // The screen's share of a new entry: the store's handlers in turn, then layout and paint. The
    // store's own file write is left out.
    QElapsedTimer handlers;
    double handled = 0;
    QObject::connect(&store, &AppStore::changed, &store, [&] { handlers.start(); });
    SessionView view(&store, session);
    QObject::connect(&store, &AppStore::changed, &store,
        [&] { handled = double(handlers.nsecsElapsed()) / 1e6; });
    view.resize(1180, 760);
    view.show();
    // The catalogue that the connection asked for arrives first.
    Bench::runEvents(500);
    std::vector<double> times;
    for (int i = 0; i < 9; ++i)
        times.push_back(openHistory(view, *session));
    std::printf("  %s: first %.1f ms, median %.1f ms, worst %.1f ms\n", what, times.front(),
        Bench::median(times), *std::max_element(times.begin(), times.end()));

    std::vector<double> refreshes;
    for (int i = 0; i < 9; ++i) {
        store.record(entryOf(profile, QStringLiteral("SELECT %1;").arg(i)));
        QElapsedTimer timer;
        timer.start();
        QApplication::processEvents();
        view.repaint();
        refreshes.push_back(handled + double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("    then a new entry while shown: first %.1f ms, median %.1f ms, worst %.1f ms\n",
        refreshes.front(), Bench::median(refreshes),
        *std::max_element(refreshes.begin(), refreshes.end()));
    return true;
}

} // namespace

// Opens the history screen of a connected session: one entry, a full history of 300 ordinary
// entries, and each with a 20 MB dump (first line 2.6 MB) as the newest entry; then records new
// entries while it is shown.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString big = Bench::dumpWithLongFirstLine(20'000'000);
    std::printf("the dump: %lld characters, first line %lld\n", qlonglong(big.size()),
        qlonglong(big.indexOf(u'\n')));
    std::printf("opening the history screen (menu item, layout and paint):\n");
    const bool connected = measure("1 ordinary entry", 1, QString())
        && measure("1 ordinary entry and the 20 MB dump", 1, big)
        && measure("300 ordinary entries", 300, QString())
        && measure("299 ordinary entries and the 20 MB dump", 299, big);
    return connected ? 0 : 1;
}
