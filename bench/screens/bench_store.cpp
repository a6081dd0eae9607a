// The store over a long history of big scripts: 300 entries, five of them 20 MB dumps. It prints
// how long recording a short query holds the GUI thread while the history screen is shown
// (a 1 ms heartbeat, from the run's hand-over until everything it set off has been painted),
// and how the program starts over that history: the time from main to the window painted, when
// the history is in, and the resident memory then and at its peak. Each start runs in a fresh
// process of this benchmark, beside a start over a history of short entries for reference.

#include "bench/client/BenchSupport.h"
#include "bench/Heartbeat.h"
#include "core/JsonRecords.h"
#include "bench/screens/BenchServices.h"
#include "screens/AppDelegate.h"
#include "screens/SessionView.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Velmorant;
using namespace Velmorant::Bench;

namespace {

constexpr int entries = 300;
constexpr int dumps = 5;

// About `characters` of INSERT lines, as a dump tool writes them.
QString dump(qsizetype characters)
{
    QString text;
    text.reserve(characters + 100);
    for (int row = 0; text.size() < characters; ++row)
        text += QStringLiteral("INSERT INTO `t` VALUES (%1,'a value',0x00ff);\n").arg(row);
    return text;
}

QueryLog entryOf(const QString &connection, QString sql)
{
    QueryLog entry;
    entry.connection = connection;
    entry.database = QStringLiteral("shop");
    entry.sql = std::move(sql);
    entry.elapsed = 0.25;
    entry.rows = 1;
    return entry;
}

// A history file of 300 entries under the profile's name, the newest `big` of them dumps.
bool writeHistory(const QString &folder, const QString &connection, int big)
{
    std::vector<QueryLog> history;
    const QString text = big ? dump(20'000'000) : QString();
    for (int i = 0; i < entries; ++i) {
        history.push_back(i < big
                ? entryOf(connection, text)
                : entryOf(connection,
                    QStringLiteral("SELECT id, name\nFROM items\nWHERE id = %1;").arg(i)));
    }
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QStringLiteral("/history.json"));
    return file.open(QIODevice::WriteOnly) && file.write(JsonRecords::encodeHistory(history)) > 0
        && file.flush();
}

double megabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toDouble()
                / 1024.0;
    }
    return 0;
}

// One start of the program's window over the store in XDG_DATA_HOME, as main makes it.
int startChild(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmorant"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    AppDelegate delegate;
    double shown = 0;
    QTimer::singleShot(0, &delegate, [&] {
        delegate.applicationDidFinishLaunching();
        delegate.window()->repaint();
        shown = double(sinceMain.nsecsElapsed()) / 1e6;
    });
    while (!delegate.store() || delegate.store()->history().size() < size_t(entries)) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (sinceMain.elapsed() > 60000) {
            std::fprintf(stderr, "the history did not arrive\n");
            return 1;
        }
    }
    const double loaded = double(sinceMain.nsecsElapsed()) / 1e6;
    std::printf("window painted %.0f ms after main, history in after %.0f ms; resident %.0f MB, "
                "peak %.0f MB\n",
        shown, loaded, megabytes("VmRSS:"), megabytes("VmHWM:"));
    return 0;
}

bool start(const char *what, const QString &program, const QString &dataHome)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--start")});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return false;
    const QString file = dataHome + QStringLiteral("/Velmorant/history.json");
    std::printf("  %s (history.json %.0f MB): %s", what, double(QFileInfo(file).size()) / 1e6,
        child.readAllStandardOutput().constData());
    return true;
}

// Short queries recorded while the history screen shows a history with the dumps in it.
bool recording(const QString &folder)
{
    auto owned = std::make_unique<AppStore>(folder, benchServices());
    AppStore &store = *owned;
    const ConnectionProfile profile = rootProfile();
    ServerSession *session = store.session(profile);
    store.setSelected(profile.id);
    Heartbeat heartbeat;
    heartbeat.hold([&] { session->connect(); }, [&] { return !session->busy(); });
    if (!session->connected()) {
        std::fprintf(stderr, "no connection: %s\n",
            qPrintable(session->error().value_or(QStringLiteral("timed out"))));
        return false;
    }
    auto view = std::make_unique<SessionView>(&store, session);
    view->resize(1180, 760);
    view->show();
    heartbeat.hold([] {}, [&] { return store.history().size() == size_t(entries); });
    view->findChild<QAction *>(QStringLiteral("historyAction"))->trigger();
    heartbeat.hold([] {}, [] { return true; });
    std::vector<double> holds;
    for (int i = 0; i < 9; ++i) {
        holds.push_back(heartbeat.hold(
            [&] { store.record(entryOf(profile.name, QStringLiteral("SELECT %1;").arg(i))); },
            [] { return true; }));
    }
    std::printf(
        "recording a short query, the history screen shown: median %.1f ms, worst %.1f ms\n",
        median(holds), *std::max_element(holds.begin(), holds.end()));
    // As at the end of the program: the last entry reaches the file before the store is gone.
    store.record(entryOf(profile.name, QStringLiteral("SELECT 'last';")));
    QElapsedTimer ending;
    ending.start();
    view.reset();
    owned.reset();
    std::printf("ending the store right after a query (its history written out): %.0f ms\n",
        double(ending.nsecsElapsed()) / 1e6);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--start") == 0)
        return startChild(argc, argv);
    QApplication application(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    QTemporaryDir bigHome;
    QTemporaryDir shortHome;
    const QString name = rootProfile().name;
    if (!writeHistory(bigHome.path() + QStringLiteral("/Velmorant"), name, dumps)
        || !writeHistory(shortHome.path() + QStringLiteral("/Velmorant"), name, 0)) {
        std::fprintf(stderr, "the history files could not be written\n");
        return 1;
    }
    std::printf("%d entries, %d of them 20 MB dumps\n", entries, dumps);
    if (!recording(bigHome.path() + QStringLiteral("/Velmorant")))
        return 1;
    std::printf("starting the program:\n");
    const bool started = start("short entries only", program, shortHome.path())
        && start("with the dumps", program, bigHome.path());
    return started ? 0 : 1;
}
