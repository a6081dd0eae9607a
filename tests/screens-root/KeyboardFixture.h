#pragma once

#include "RootFixture.h"

#include "client/MySQLConnection.h"
#include "screens/AppDelegate.h"
#include "screens/ConnectionsSidebar.h"
#include "screens/DatabaseNavigator.h"
#include "screens/NavigatorModel.h"
#include "screens/NavigatorTree.h"
#include "screens/RootView.h"
#include "session/AppStore.h"
#include "tests/harness/TestEnvironment.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

// The whole application driven from the keyboard alone, as a user who never touches the mouse:
// a saved profile of the test server with a database of this run, the main window as the program
// opens it, and a count of every pointer event that reaches it.
namespace Velmorant::KeyboardFixture {

// Counts the pointer's presses, releases, double clicks and wheel turns, and the context menus
// it asks for.
class PointerCount : public QObject {
public:
    PointerCount() { qApp->installEventFilter(this); }
    ~PointerCount() override { qApp->removeEventFilter(this); }

    int events = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            ++events;
            break;
        case QEvent::ContextMenu:
            if (static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse)
                ++events;
            break;
        default:
            break;
        }
        return false;
    }
};

class Application {
public:
    // A database with one table of two rows; the profile of the server is saved.
    void make(const QString &tag)
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        qputenv("XDG_CACHE_HOME", (m_data.path() + "/cache").toUtf8());
        database = tag + "_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
        profile = RootFixture::profile("Test server", "127.0.0.1", TestEnvironment::port());
        m_scope = std::make_unique<MySQLThreadScope>();
        m_admin = std::make_unique<MySQLConnection>(profile);
        m_admin->connect(QString());
        m_admin->query("CREATE DATABASE `" + database + "`");
        m_admin->query(
            "CREATE TABLE `" + database + "`.`items` (id INT PRIMARY KEY, name VARCHAR(20))");
        m_admin->query("INSERT INTO `" + database + "`.`items` VALUES (1, 'anchor'), (2, NULL)");
        RootFixture::writeProfiles(m_data.path() + "/Velmorant", {profile});
    }

    void drop()
    {
        if (m_admin)
            m_admin->query("DROP DATABASE IF EXISTS `" + database + "`");
        m_admin.reset();
        m_scope.reset();
    }

    void launch()
    {
        // The application's own dialogs; root's password is empty.
        delegate = std::make_unique<AppDelegate>(
            SessionServices {nullptr, [](const QUuid &) { return QString(); }});
        delegate->applicationDidFinishLaunching();
        QMainWindow *window = delegate->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    void close()
    {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppStore *store() const { return delegate->store(); }
    RootView *root() const { return delegate->rootView(); }
    ServerSession *session() const { return store()->active(); }
    DatabaseNavigator *navigator() const
    {
        ConnectionRow *row = root()->sidebar()->row(profile.id);
        return row ? row->navigator() : nullptr;
    }

    // Presses a key on whatever has the keyboard, as the window system would deliver it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : delegate->window(), key, modifiers);
    }

    // Presses Tab until the keyboard reaches a widget that `wanted` takes.
    void tabTo(const std::function<bool(QWidget *)> &wanted, const char *what) const
    {
        for (int presses = 0; presses < 120; ++presses) {
            QWidget *focus = QApplication::focusWidget();
            if (focus && wanted(focus))
                return;
            press(Qt::Key_Tab);
        }
        QVERIFY2(QApplication::focusWidget() && wanted(QApplication::focusWidget()), what);
    }

    // Chooses an entry of the menu open now with the arrow keys and Return.
    void choose(const QString &entry) const
    {
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        for (int presses = 0; presses < 20; ++presses) {
            if (menu->activeAction() && menu->activeAction()->text() == entry)
                break;
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QVERIFY2(menu->activeAction() && menu->activeAction()->text() == entry, qPrintable(entry));
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        reactivate();
    }

    // A window manager hands the activation back to the window once a pop-up has gone; the
    // offscreen platform's late notice of the pop-up's own activation leaves no window active.
    void reactivate() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        delegate->window()->windowHandle()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(delegate->window()));
    }

    // From the welcome screen: Tab to the saved connection, open it, and connect from its menu.
    void openSavedConnection()
    {
        QVERIFY(qobject_cast<QWidget *>(root()->detail()));
        QCOMPARE(root()->detail()->objectName(), QStringLiteral("welcomeView"));
        tabTo([](QWidget *focus) { return focus->objectName() == "connectionButton"; },
            "the saved connection");
        press(Qt::Key_Return);
        QCOMPARE(store()->selected(), std::optional<QUuid>(profile.id));
        QVERIFY(session());
        press(Qt::Key_Menu);
        choose(QStringLiteral("Connect"));
        QTRY_VERIFY_WITH_TIMEOUT(session()->connected() && !session()->busy(), 20000);
        QTRY_VERIFY(navigator() && navigator()->isVisible());
    }

    // Into the navigator's tree, to the database, open it, and open its table's data.
    void openTable(const QString &table)
    {
        NavigatorTree *tree = navigator()->tree();
        tabTo([tree](QWidget *focus) { return focus == tree; }, "the navigator's tree");
        NavigatorModel *model = navigator()->model();
        const QModelIndex wanted = model->databaseIndex(database);
        QVERIFY(wanted.isValid());
        for (int presses = 0; presses < 100 && tree->currentIndex() != wanted; ++presses)
            press(Qt::Key_Down);
        QCOMPARE(tree->currentIndex(), QModelIndex(wanted));
        press(Qt::Key_Right);
        QTRY_VERIFY(model->tableIndex(database, table).isValid() && !session()->busy());
        press(Qt::Key_Right);
        const QModelIndex entry = model->tableIndex(database, table);
        for (int presses = 0; presses < 100 && tree->currentIndex() != entry; ++presses)
            press(Qt::Key_Down);
        QCOMPARE(tree->currentIndex(), QModelIndex(entry));
        press(Qt::Key_Return);
        QTRY_VERIFY(session()->selectedTable() == table && !session()->busy());
        QCOMPARE(session()->database(), database);
    }

    QString database;
    ConnectionProfile profile;
    std::unique_ptr<AppDelegate> delegate;

private:
    QTemporaryDir m_data;
    std::unique_ptr<MySQLThreadScope> m_scope;
    std::unique_ptr<MySQLConnection> m_admin;
};

} // namespace Velmorant::KeyboardFixture
