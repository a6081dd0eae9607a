#include "screens/AppDelegate.h"
#include "session/AppStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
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
    // Last: it runs the application's event loop to its end.
    void aSecondCopySaysSoAndEnds();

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

// Another copy of the program holds the store (here a store of this process on the default
// folder): launching says so and ends the application without making a window.
void AppDelegateTest::aSecondCopySaysSoAndEnds()
{
    AppStore running;
    QVERIFY(!running.inUseElsewhere());
    AppDelegate delegate;
    QString text;
    bool plain = false;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!alert)
            return;
        answer.stop();
        text = alert->text();
        plain = alert->textFormat() == Qt::PlainText;
        QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start();
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    // Ends a loop that nothing else ends, so that a failure does not hang.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 1);
    QCOMPARE(text,
        u"Velmorant is already running.\n\nAnother copy of Velmorant is using the saved connections in “"_qs
            + QDir::toNativeSeparators(running.folder())
            + u"”. Switch to that window, or quit it before starting Velmorant again."_qs);
    QVERIFY(plain);
    QCOMPARE(delegate.window(), nullptr);
}

QTEST_MAIN(AppDelegateTest)
#include "tst_app_delegate.moc"
