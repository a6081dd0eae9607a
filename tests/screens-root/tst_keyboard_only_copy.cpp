#include "KeyboardFixture.h"

#include <QClipboard>

using namespace Velmorant;

// The copying step of the keyboard-only walk through the application: a cell of a table's data,
// reached and copied with the keys alone, through the window's Ctrl+C.
class KeyboardOnlyCopyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_app.make(QStringLiteral("kbdcopy")); }
    void cleanupTestCase() { m_app.drop(); }
    void cleanup() { m_app.close(); }

    void copyingACellWithoutTheMouse();

private:
    KeyboardFixture::Application m_app;
};

void KeyboardOnlyCopyTest::copyingACellWithoutTheMouse()
{
    KeyboardFixture::PointerCount pointer;
    m_app.launch();
    QVERIFY(!QTest::currentTestFailed());
    m_app.openSavedConnection();
    QVERIFY(!QTest::currentTestFailed());
    m_app.openTable(QStringLiteral("items"));
    QVERIFY(!QTest::currentTestFailed());

    // Tab on to the data grid; the arrows go to the first row's name.
    m_app.tabTo(
        [](QWidget *focus) { return focus->objectName() == "resultsTable" && focus->isVisible(); },
        "the data grid");
    QVERIFY(!QTest::currentTestFailed());
    auto *grid = qobject_cast<QAbstractItemView *>(QApplication::focusWidget());
    QVERIFY(grid);
    for (int presses = 0; presses < 4 && grid->currentIndex().row() != 0; ++presses)
        m_app.press(Qt::Key_Down);
    for (int presses = 0; presses < 4 && grid->currentIndex().column() != 1; ++presses)
        m_app.press(Qt::Key_Right);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(grid->currentIndex().column(), 1);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    m_app.press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("anchor"));

    QCOMPARE(pointer.events, 0);
}

QTEST_MAIN(KeyboardOnlyCopyTest)
#include "tst_keyboard_only_copy.moc"
