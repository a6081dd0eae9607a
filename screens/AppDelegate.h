#pragma once

#include "session/SessionServices.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QMainWindow;
class QMessageBox;

namespace Velmorant {

class AppStore;
class RootView;
class ServerSession;

// Where the application's own user interface starts: owns the store and the main window for the
// life of the process, builds the menu bar and decides whether the application may quit.
// Constructing it does nothing else, so that both come into being only once the event loop runs.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The services go to the store; without questions, the dialogs ask them.
    explicit AppDelegate(SessionServices services = {});
    ~AppDelegate() override;

    QMainWindow *window() const { return m_window.get(); }
    AppStore *store() const { return m_store.get(); }
    RootView *rootView() const { return m_root; }

    // The window's content size for the visible part of the screen (none: no screen).
    static QSizeF contentSize(const std::optional<QRectF> &visibleFrame);
    // The least content size: 1080 × 680, but never more than the visible part of the screen
    // holds once the window's frame is drawn around it (a 1600 × 1000 screen at 150 % leaves
    // 1067 × 667).
    static QSize minimumSize(const std::optional<QRectF> &visibleFrame, const QSize &frame);

    // Called once from the first turn of the event loop.
    void applicationDidFinishLaunching();

    // The menu actions.
    void newConnection();
    void newQuery();
    void openSQL();
    void saveSQL();
    void runQuery();
    void builder();
    void fullscreen();
    void about();
    void guide();

    // The quit decision: true lets the application end now.
    bool applicationShouldTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // "Quit Velmorant": asks the quit decision, then ends the event loop.
    void quit();

    // The About panel while it is shown.
    QMessageBox *aboutPanel() const;

    // Where this delegate finds the guide: "Guide.md" among the application's resources unless
    // pointed elsewhere.
    const QString &guideResource() const { return m_guideResource; }
    void setGuideResource(const QString &path) { m_guideResource = path; }
    // The guide as a file that other applications can open, none when the resource is missing.
    std::optional<QString> guideFile() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeMenu();
    ServerSession *active() const;
    // Keeps the least size within the window's screen as it, its visible part and the frame
    // that the desktop draws become known or change.
    void fitMinimumSize();
    void followScreen();
    // Stops the sessions' work, then ends the event loop.
    void terminate();

    SessionServices m_services;
    QString m_guideResource;
    // Declared before the window, so that the window goes first and never outlives the store
    // whose state it shows.
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<QMainWindow> m_window;
    RootView *m_root = nullptr;
    QMetaObject::Connection m_screenWatch;
    // Set once the quit decision has allowed the end: the closing windows ask no more.
    bool m_terminating = false;
};

} // namespace Velmorant
