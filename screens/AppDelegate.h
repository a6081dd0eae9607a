#pragma once

#include <QObject>

#include <memory>

class QMainWindow;

namespace Velmorant {

class AppStore;

// Where the application's own user interface starts: owns the store and the main window for the
// life of the process. Constructing it does nothing else, so that both come into being only once
// the event loop runs.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    QMainWindow *window() const { return m_window.get(); }
    AppStore *store() const { return m_store.get(); }

    // Called once from the first turn of the event loop.
    void applicationDidFinishLaunching();

private:
    // Declared before the window, so that the window goes first and never outlives the store
    // whose state it shows.
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<QMainWindow> m_window;
};

} // namespace Velmorant
