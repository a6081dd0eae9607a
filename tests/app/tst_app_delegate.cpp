/*
 * Checks that the application delegate builds nothing when constructed and makes its store, data
 * folder and main window once told that launching has finished. The cases share one temporary data
 * home, set before the first of them runs. Qt Test runs them in declaration order, so the check
 * for an absent folder has to come before those that launch.
 */
#include "screens/AppDelegate.h"
#include "session/AppStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Velmorant;

class AppDelegateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void constructionMakesNothing();
    void launchingMakesTheStoreAndTheWindow();
    void launchingWaitsForTheEventLoop();

private:
    QTemporaryDir m_data;
};

void AppDelegateTest::initTestCase()
{
    // The store's default folder lives under the data home; keep it away from the real one.
    QVERIFY(m_data.isValid());
    qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
}

void AppDelegateTest::constructionMakesNothing()
{
    AppDelegate delegate;
    QCOMPARE(delegate.store(), nullptr);
    QCOMPARE(delegate.window(), nullptr);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    QVERIFY(!QFileInfo::exists(m_data.filePath(QStringLiteral("Velmorant"))));
}

void AppDelegateTest::launchingMakesTheStoreAndTheWindow()
{
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    QVERIFY(delegate.store());
    const QString expected
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velmorant";
    QCOMPARE(delegate.store()->folder(), expected);
    QVERIFY(QFileInfo(expected).isDir());

    QMainWindow *window = delegate.window();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Velmorant"));
    QVERIFY(window->isVisible());
    QCOMPARE(QApplication::topLevelWidgets().count(window), 1);
}

void AppDelegateTest::launchingWaitsForTheEventLoop()
{
    // The way main hands over: queued before the loop runs, done on its first turn.
    AppDelegate delegate;
    // With the delegate as context object, the call is dropped if the delegate is destroyed first.
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    // A zero timer fires only from the event loop, so nothing has run yet.
    QCOMPARE(delegate.window(), nullptr);
    // QTRY_VERIFY turns the event loop while it retries, which lets the queued call run.
    QTRY_VERIFY(delegate.window() && delegate.window()->isVisible());
    QVERIFY(delegate.store());
}

QTEST_MAIN(AppDelegateTest)
#include "tst_app_delegate.moc"
