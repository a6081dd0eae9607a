#include "bench/client/BenchSupport.h"
#include "screens/SessionView.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Velmorant;

namespace {

// A dump of about `bytes` characters whose first line alone is 2.6 MB of rows.
QString dump(qsizetype bytes)
{
    QString text = QStringLiteral("INSERT INTO `t` VALUES ");
    text.reserve(bytes + 200);
    for (int row = 0; text.size() < 2'600'000; ++row)
        text += QStringLiteral("(%1,'a value',0x00ff),").arg(row);
    text += QStringLiteral("(0,'last',NULL);\n");
    for (int row = 0; text.size() < bytes; ++row)
        text += QStringLiteral("INSERT INTO `t` VALUES (%1,'a value',0x00ff);\n").arg(row);
    return text;
}

bool settle(ServerSession &session)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!session.busy())
            return true;
    } while (timer.elapsed() < 15000);
    return false;
}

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

// A fresh session view over what the store holds, its history opened a few times.
void measure(AppStore &store, ServerSession &session, const char *what)
{
    SessionView view(&store, &session);
    view.resize(1180, 760);
    view.show();
    QApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < 9; ++i)
        times.push_back(openHistory(view, session));
    std::printf("  %s: first %.1f ms, median %.1f ms, worst %.1f ms\n", what, times.front(),
        Bench::median(times), *std::max_element(times.begin(), times.end()));
}

QueryLog entryOf(const ConnectionProfile &profile, QString sql)
{
    QueryLog entry;
    entry.connection = profile.name;
    entry.sql = std::move(sql);
    return entry;
}

} // namespace

// Opens the history screen of a connected session: one entry, a full history of 300 ordinary
// entries, and the same with a 20 MB dump (first line 2.6 MB) as the newest entry.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ServerSession::setPasswordLoader([](const QUuid &) { return QString(); });
    QTemporaryDir folder;
    AppStore store(folder.path());
    const ConnectionProfile profile = Bench::rootProfile();
    ServerSession *session = store.session(profile);
    store.setSelected(profile.id);
    session->connect();
    if (!settle(*session) || !session->connected()) {
        std::fprintf(stderr, "no connection: %s\n",
            qPrintable(session->error().value_or(QStringLiteral("timed out"))));
        return 1;
    }
    auto ordinary = [&](int i) {
        return entryOf(
            profile, QStringLiteral("SELECT id, name\nFROM items\nWHERE id = %1;").arg(i));
    };
    std::printf("opening the history screen (menu item, layout and paint):\n");
    store.record(ordinary(0));
    measure(store, *session, "1 ordinary entry");
    const QueryLog big = entryOf(profile, dump(20'000'000));
    store.record(big);
    measure(store, *session, "1 ordinary entry and the 20 MB dump");
    // A history of 300 entries, rows made as the runs come in.
    for (int i = 1; i < 299; ++i)
        store.record(ordinary(i));
    store.record(entryOf(profile, QStringLiteral("SELECT 1;")));
    measure(store, *session, "300 ordinary entries");
    store.record(big);
    measure(store, *session, "299 ordinary entries and the 20 MB dump");
    std::printf("the dump: %lld characters, first line %lld\n", qlonglong(big.sql.size()),
        qlonglong(big.sql.indexOf(u'\n')));
    return 0;
}
