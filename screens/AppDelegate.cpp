#include "screens/AppDelegate.h"

#include "controls/PlainText.h"
#include "core/AppError.h"
#include "core/FileWrite.h"
#include "screens/DialogQuestions.h"
#include "screens/RootView.h"
#include "session/AppStore.h"
#include "session/WorkspaceMode.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

// The guide lives in this static library: name the resource so that the linker keeps it.
static void initialiseScreenResources()
{
    // The macro declares a function of the global namespace, so this wrapper has to stay outside
    // Velmorant; inside it the link would fail.
    Q_INIT_RESOURCE(screens);
}

namespace Velmorant {

namespace {

// The leading colon marks a compiled-in resource; guideFile tests for it to decide whether a copy
// on disk is needed.
const QString bundledGuide = QStringLiteral(":/velmorant/Guide.md");

// The text-editing commands go to whichever control has the keyboard focus.
void sendToFocus(const char *slot)
{
    QWidget *focus = QApplication::focusWidget();
    // An editable combo box keeps the focus itself; its text lives in its line edit.
    if (auto *combo = qobject_cast<QComboBox *>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    if (!focus)
        return;
    // The slot is looked up as, say, "undo()" before it is invoked, so a focused widget without
    // such a slot, a button for instance, ignores the command without a runtime warning.
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

} // namespace

AppDelegate::AppDelegate(SessionServices services)
    : m_services(std::move(services))
    , m_guideResource(bundledGuide)
{
    if (!m_services.questions)
        m_services.questions = std::make_shared<DialogQuestions>();
}

AppDelegate::~AppDelegate() = default;

// Takes a share of the screen up to a cap. A visible area of 1920 by 1040 gives 1460 by 936:
// 1804.8 is cut to the cap, 936 stays below it. Without a screen, 1440 by 900 is assumed, which
// gives 1353.6 by 810.
QSizeF AppDelegate::contentSize(const std::optional<QRectF> &visibleFrame)
{
    const QRectF frame = visibleFrame.value_or(QRectF(0, 0, 1440, 900));
    return QSizeF(std::min(0.94 * frame.width(), 1460.0), std::min(0.9 * frame.height(), 940.0));
}

QSize AppDelegate::minimumSize(const std::optional<QRectF> &visibleFrame, const QSize &frame)
{
    QSize least(1080, 680);
    if (!visibleFrame)
        return least;
    const QSize room = visibleFrame->toAlignedRect().size() - frame;
    return least.boundedTo(room).expandedTo(QSize(0, 0));
}

void AppDelegate::fitMinimumSize()
{
    QScreen *screen = m_window->screen();
    const std::optional<QRectF> visible
        = screen ? std::optional<QRectF>(screen->availableGeometry()) : std::nullopt;
    // Known once the desktop has framed the window; none before it is shown.
    const QSize frame = m_window->isVisible()
        ? m_window->frameGeometry().size() - m_window->geometry().size()
        : QSize(0, 0);
    const QSize least = minimumSize(visible, frame);
    if (least == m_window->minimumSize())
        return;
    m_window->setMinimumSize(least);
    // A window held larger by the least size before its frame was known comes back on screen.
    if (!visible || m_window->isFullScreen() || m_window->isMaximized()
        || visible->contains(m_window->frameGeometry()))
        return;
    const QSize room = visible->toAlignedRect().size() - frame;
    m_window->resize(m_window->size().boundedTo(room));
    QRect placed = m_window->frameGeometry();
    placed.moveCenter(visible->toAlignedRect().center());
    m_window->move(placed.topLeft());
}

void AppDelegate::followScreen()
{
    QObject::disconnect(m_screenWatch);
    if (QScreen *screen = m_window->screen())
        m_screenWatch = connect(
            screen, &QScreen::availableGeometryChanged, this, &AppDelegate::fitMinimumSize);
    fitMinimumSize();
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_store)
        return;
    initialiseScreenResources();
    m_store = std::make_unique<AppStore>(std::nullopt, m_services);
    if (m_store->inUseElsewhere()) {
        // One copy per store: a second would write the files from its own memory and lose what
        // the first one saves. Plain text, so that the folder's name is shown as it is.
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Velmorant"),
            QStringLiteral("Velmorant is already running.\n\n")
                + m_store->error().value_or(QString())
                + QStringLiteral(" Switch to that window, or quit it before starting Velmorant "
                                 "again."),
            QMessageBox::Ok);
        alert.setObjectName(QStringLiteral("alreadyRunningAlert"));
        alert.setTextFormat(Qt::PlainText);
        alert.exec();
        QCoreApplication::exit(1);
        return;
    }

    QScreen *screen = QGuiApplication::primaryScreen();
    std::optional<QRectF> visible;
    if (screen)
        visible = QRectF(screen->availableGeometry());
    const QSizeF size = contentSize(visible);

    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setWindowTitle(QStringLiteral("Velmorant"));
    fitMinimumSize();
    m_window->resize(qRound(size.width()), qRound(size.height()));
    m_window->installEventFilter(this);

    auto *content = new QWidget(m_window.get());
    content->setObjectName(QStringLiteral("windowContent"));
    auto *layout = new QVBoxLayout(content);
#ifdef Q_OS_MACOS
    // Room for the transparent title bar, which shows the window's own background.
    layout->setContentsMargins(0, 24, 0, 0);
#else
    // The system title bar and the menu bar sit above the content; a band would only add grey.
    layout->setContentsMargins(0, 0, 0, 0);
#endif
    m_root = new RootView(m_store.get(), content);
    layout->addWidget(m_root);
    m_window->setCentralWidget(content);

    if (screen) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }

    makeMenu();

    m_window->show();
    connect(m_window->windowHandle(), &QWindow::screenChanged, this, &AppDelegate::followScreen);
    followScreen();
    m_window->raise();
    m_window->activateWindow();
}

void AppDelegate::makeMenu()
{
    QMenuBar *bar = m_window->menuBar();
    bar->clear();
    const auto item = [this](QMenu *menu, const QString &title, QKeySequence key, auto action) {
        QAction *added = menu->addAction(verbatim(title));
        if (!key.isEmpty())
            added->setShortcut(key);
        added->setMenuRole(QAction::NoRole);
        connect(added, &QAction::triggered, this, action);
        return added;
    };

    QMenu *application = bar->addMenu(QStringLiteral("Velmorant"));
    item(application, QStringLiteral("About Velmorant"), QKeySequence(), [this] { about(); });
    application->addSeparator();
    item(application, QStringLiteral("Hide Velmorant"), QKeySequence(Qt::CTRL | Qt::Key_H),
        [this] { m_window->showMinimized(); });
    application->addSeparator();
    item(application, QStringLiteral("Quit Velmorant"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [this] { quit(); });

    QMenu *file = bar->addMenu(QStringLiteral("File"));
    item(file, QStringLiteral("New Connection…"), QKeySequence(Qt::CTRL | Qt::Key_N),
        [this] { newConnection(); });
    item(file, QStringLiteral("New Query Tab"), QKeySequence(Qt::CTRL | Qt::Key_T),
        [this] { newQuery(); });
    item(file, QStringLiteral("Open SQL Script…"), QKeySequence(Qt::CTRL | Qt::Key_O),
        [this] { openSQL(); });
    item(file, QStringLiteral("Save Query…"), QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { saveSQL(); });

    struct EditCommand {
        QString title;
        const char *slot;
        Qt::Key key;
    };
    // No Redo: the five commands below and no others.
    const EditCommand editing[] = {
        {QStringLiteral("Undo"), "undo", Qt::Key_Z},
        {QStringLiteral("Cut"), "cut", Qt::Key_X},
        {QStringLiteral("Copy"), "copy", Qt::Key_C},
        {QStringLiteral("Paste"), "paste", Qt::Key_V},
        {QStringLiteral("Select All"), "selectAll", Qt::Key_A},
    };
    QMenu *edit = bar->addMenu(QStringLiteral("Edit"));
    for (const EditCommand &command : editing) {
        const char *slot = command.slot;
        item(edit, command.title, QKeySequence(Qt::CTRL | command.key),
            [slot] { sendToFocus(slot); });
    }

    QMenu *query = bar->addMenu(QStringLiteral("Query"));
    // The one binding of Ctrl+Return; the SQL editor takes the key itself while it has focus.
    item(query, QStringLiteral("Run Query"), QKeySequence(Qt::CTRL | Qt::Key_Return),
        [this] { runQuery(); });
    item(query, QStringLiteral("Query Builder"), QKeySequence(Qt::CTRL | Qt::Key_B),
        [this] { builder(); });

    QMenu *view = bar->addMenu(QStringLiteral("View"));
#ifdef Q_OS_MACOS
    const QKeySequence fullScreenKey(Qt::META | Qt::CTRL | Qt::Key_F);
#else
    // Desktops here keep Meta+Ctrl+F for themselves; the platform's own binding reaches us, and
    // where it has none (X11, KDE) the Linux desktops' F11.
    const QKeySequence platformKey(QKeySequence::FullScreen);
    const QKeySequence fullScreenKey
        = platformKey.isEmpty() ? QKeySequence(Qt::Key_F11) : platformKey;
#endif
    item(view, QStringLiteral("Toggle Full Screen"), fullScreenKey, [this] { fullscreen(); });

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    item(help, QStringLiteral("Velmorant Guide"), QKeySequence(Qt::CTRL | Qt::Key_Question),
        [this] { guide(); });
}

// Null before launch and whenever the store has no active session; the session commands below then
// do nothing, although their menu entries stay enabled.
ServerSession *AppDelegate::active() const
{
    return m_store ? m_store->active() : nullptr;
}

void AppDelegate::newConnection()
{
    // The profile of an earlier edit is cleared before the form is asked for, so that the form
    // doesn't open on it.
    m_store->setEditingProfile(std::nullopt);
    m_store->setShowConnection(true);
}

void AppDelegate::newQuery()
{
    if (ServerSession *session = active())
        session->newTab(QString(), std::nullopt);
}

void AppDelegate::openSQL()
{
    if (ServerSession *session = active())
        session->importSQL();
}

void AppDelegate::saveSQL()
{
    if (ServerSession *session = active())
        session->saveQuery();
}

void AppDelegate::runQuery()
{
    if (ServerSession *session = active())
        session->run(std::nullopt);
}

void AppDelegate::builder()
{
    if (ServerSession *session = active())
        session->setMode(WorkspaceMode::Builder);
}

void AppDelegate::fullscreen()
{
    if (m_window->isFullScreen())
        m_window->showNormal();
    else
        m_window->showFullScreen();
}

void AppDelegate::about()
{
    // One panel at a time: asking again brings the open one forward.
    if (QMessageBox *shown = aboutPanel()) {
        shown->raise();
        return;
    }
    auto *panel = new QMessageBox(m_window.get());
    panel->setObjectName(QStringLiteral("aboutPanel"));
    // The panel frees itself when closed, which is why no member points to it and aboutPanel
    // searches for it by object name.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(QStringLiteral("About Velmorant"));
    panel->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    panel->setTextFormat(Qt::PlainText);
    panel->setText(QStringLiteral("Velmorant"));
    panel->setInformativeText(QStringLiteral(
        "Version 1.0\n\n"
        "A native workspace for MySQL and MariaDB servers.\n"
        "Browse databases, edit tables and results in place, build queries visually and "
        "manage accounts.\n"
        "Passwords stay in the system keyring."));
    panel->setStandardButtons(QMessageBox::Ok);
    // A panel beside the window, as the platform's own About panel is: the window stays usable.
    panel->setWindowModality(Qt::NonModal);
    panel->show();
}

QMessageBox *AppDelegate::aboutPanel() const
{
    if (!m_window)
        return nullptr;
    return m_window->findChild<QMessageBox *>(
        QStringLiteral("aboutPanel"), Qt::FindDirectChildrenOnly);
}

std::optional<QString> AppDelegate::guideFile() const
{
    initialiseScreenResources();
    QFile resource(guideResource());
    if (!resource.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (!guideResource().startsWith(u':'))
        return resource.fileName();
    // A compiled-in resource has no path that another application could open: copy it out.
    const QByteArray text = resource.readAll();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::nullopt;
    const QString path = folder + QStringLiteral("/Guide.md");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return path;
    existing.close();
    try {
        FileWrite::replace(path, text);
    } catch (const AppError &) {
        return std::nullopt;
    }
    return path;
}

void AppDelegate::guide()
{
    // A missing guide is silent, and so is the opener's answer.
    if (const std::optional<QString> path = guideFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(*path));
}

bool AppDelegate::applicationShouldTerminate()
{
    if (!m_store)
        return true;
    const auto &sessions = m_store->sessions();
    const bool busy = std::any_of(
        sessions.begin(), sessions.end(), [](const auto &entry) { return entry.second->busy(); });
    if (busy
        && !m_services.questions->confirmAction(QStringLiteral("Quit while a query is running?"),
            QStringLiteral("Closing the app closes its sessions. A statement already sent to "
                           "MySQL may continue on the server."),
            QStringLiteral("Quit")))
        return false;
    // The first question ran an event loop: look at the sessions as they are now.
    const auto &now = m_store->sessions();
    const bool unsaved = std::any_of(now.begin(), now.end(), [](const auto &entry) {
        const auto &tabs = entry.second->tabs();
        return std::any_of(tabs.begin(), tabs.end(), [](const QueryTab &tab) { return tab.dirty; });
    });
    if (unsaved)
        return m_services.questions->confirmAction(QStringLiteral("Quit with unsaved query tabs?"),
            QStringLiteral("Save query files before quitting if you want to keep these edits."),
            QStringLiteral("Quit without saving"));
    return true;
}

void AppDelegate::quit()
{
    if (m_terminating || !applicationShouldTerminate())
        return;
    terminate();
}

void AppDelegate::terminate()
{
    m_terminating = true;
    // Running statements are stopped as Cancel does, all at once, and the end waits a moment
    // for them: the server would carry them on, and an export leave its half-written file.
    if (m_store) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        for (const auto &[id, session] : m_store->sessions())
            session->cancel();
        for (const auto &[id, session] : m_store->sessions())
            session->finishBeforeQuit(deadline);
    }
    QCoreApplication::exit(0);
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The desktop's frame arrives with the window's first moves.
    if (watched == m_window.get() && event->type() == QEvent::Move)
        fitMinimumSize();
    if (watched == m_window.get() && event->type() == QEvent::Close && !m_terminating) {
        // The main window is the last window: closing it is a request to quit.
        if (applicationShouldTerminateAfterLastWindowClosed() && !applicationShouldTerminate()) {
            event->ignore();
            return true;
        }
        terminate();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Velmorant
