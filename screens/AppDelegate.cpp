#include "screens/AppDelegate.h"

#include "session/AppStore.h"

#include <QMainWindow>

namespace Velmorant {

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_store)
        return;
    m_store = std::make_unique<AppStore>();
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setWindowTitle(QStringLiteral("Velmorant"));
    m_window->resize(1100, 720);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace Velmorant
