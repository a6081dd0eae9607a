// "Open in editor" of a 20 MB history entry whose first line is 2.6 MB, as the history screen
// does it (a new tab with the entry's SQL, shown in the SQL editor of a connected session's
// window), against a plain Qt text view loading the same text in the same run. Prints the
// longest hold of the GUI thread, and the longest one after the editor first painted the text.
#include "bench/Heartbeat.h"
#include "bench/client/BenchSupport.h"
#include "controls/MonospacedFont.h"
#include "controls/SQLEditor.h"
#include "controls/SQLHighlighter.h"
#include "bench/screens/BenchServices.h"
#include "screens/SessionView.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

using namespace Velmorant;

namespace {

// Marks the heartbeat when the watched viewport first paints.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *viewport, Bench::Heartbeat &heartbeat)
        : m_heartbeat(heartbeat)
    {
        viewport->installEventFilter(this);
    }
    bool armed = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint) {
            armed = false;
            m_heartbeat.mark();
        }
        return false;
    }

private:
    Bench::Heartbeat &m_heartbeat;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString sql = Bench::dumpWithLongFirstLine(20'000'000);
    std::printf("the entry: %lld characters, first line %lld\n", qlonglong(sql.size()),
        qlonglong(sql.indexOf(u'\n')));

    QTemporaryDir folder;
    AppStore store(folder.path(), Bench::benchServices());
    ServerSession *session = Bench::connectedSession(store);
    if (!session)
        return 1;
    SessionView view(&store, session);
    view.resize(1180, 760);
    view.show();
    // The editor has been shown once, as after any query, so it has its size.
    session->setMode(WorkspaceMode::Query);
    Bench::runEvents(500);
    session->setMode(WorkspaceMode::History);
    Bench::runEvents(500);

    Bench::Heartbeat heartbeat;
    auto *editor = view.findChild<SQLEditor *>(QStringLiteral("queryEditor"));
    FirstPaint painted(editor->textView()->viewport(), heartbeat);
    const double held = heartbeat.hold(
        [&] {
            painted.armed = true;
            session->newTab(sql, QStringLiteral("History"));
        },
        [&] { return !editor->highlighter()->hasPendingBlocks() && !painted.armed; });
    const double after = heartbeat.longestAfterMark();

    QPlainTextEdit plain;
    plain.setFont(monospacedFont(15));
    plain.document()->setDocumentMargin(18);
    plain.resize(editor->textView()->size());
    plain.show();
    QApplication::processEvents();
    const double reference = heartbeat.hold([&] { plain.setPlainText(sql); }, [] { return true; });
    std::printf("open in editor: %.1f ms (plain view's load %.1f ms, %.2fx); after the editor "
                "first painted it, the longest hold %.1f ms\n",
        held, reference, held / reference, after);
    return editor->text() == sql ? 0 : 1;
}
