#include "KeyboardFixture.h"

#include "screens/HistoryList.h"

#include <QAction>
#include <QClipboard>
#include <QMenuBar>
#include <QTextEdit>
#include <QTimer>

using namespace Velmorant;

// From the welcome screen to a copied cell and a history entry in the editor with the keyboard
// alone, against the test server; and the text of a history entry copied with the Edit menu's Copy.
class KeyboardOnlyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_app.make(QStringLiteral("kbd")); }
    void cleanupTestCase() { m_app.drop(); }
    void cleanup() { m_app.close(); }

    void welcomeToHistoryWithoutTheMouse();
    void historyTextCopiesWithTheEditMenu();

private:
    KeyboardFixture::Application m_app;
};

void KeyboardOnlyTest::welcomeToHistoryWithoutTheMouse()
{
    KeyboardFixture::PointerCount pointer;
    m_app.launch();
    QVERIFY(!QTest::currentTestFailed());
    m_app.openSavedConnection();
    QVERIFY(!QTest::currentTestFailed());
    ServerSession *session = m_app.session();
    m_app.openTable(QStringLiteral("items"));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(session->mode(), WorkspaceMode::Data);
    QCOMPARE(session->tableResult().rows.size(), 2);
    // Tab on to the data grid; the arrows go to the first row's name, Ctrl+C copies it.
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
    // Back on the navigator's table, whose menu the Menu key opens.
    NavigatorTree *tree = m_app.navigator()->tree();
    m_app.tabTo([tree](QWidget *focus) { return focus == tree; }, "the navigator's tree");
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(tree->currentIndex(),
        QModelIndex(m_app.navigator()->model()->tableIndex(m_app.database, u"items"_qs)));

    // The table's ready-made SELECT in a new tab, from the table menu, run with Ctrl+Return.
    m_app.press(Qt::Key_Menu);
    m_app.choose(QStringLiteral("SELECT in new tab"));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(session->mode(), WorkspaceMode::Query);
    const QString select = "SELECT * FROM `" + m_app.database + "`.`items`\nLIMIT 500;";
    QCOMPARE(session->tabs()[size_t(session->tabIndex())].sql, select);
    m_app.press(Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(!session->busy());
    QCOMPARE(session->error(), std::optional<QString>());
    QVERIFY(!m_app.store()->history().empty());
    QCOMPARE(m_app.store()->history().front().sql, select);
    // Into the editor, where Tab indents: Ctrl+Tab goes on, leaving the text as it was.
    m_app.tabTo(
        [](QWidget *focus) { return focus->objectName() == "sqlTextView"; }, "the SQL editor");
    QVERIFY(!QTest::currentTestFailed());
    m_app.press(Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QApplication::focusWidget()->objectName() != "sqlTextView");
    QCOMPARE(session->tabs()[size_t(session->tabIndex())].sql, select);

    // The history, from the Manage menu; its newest entry opens in the editor.
    m_app.tabTo(
        [](QWidget *focus) { return focus->objectName() == "manageButton"; }, "the Manage menu");
    QVERIFY(!QTest::currentTestFailed());
    // The button runs its menu in a loop of its own: the entry is chosen from inside it.
    QTimer::singleShot(0, this, [this] { m_app.choose(QStringLiteral("Query history")); });
    m_app.press(Qt::Key_Space);
    m_app.reactivate();
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("manageButton"));
    QCOMPARE(session->mode(), WorkspaceMode::History);
    m_app.tabTo([](QWidget *focus) { return focus->objectName() == "historyEntries"; },
        "the history's entries");
    QVERIFY(!QTest::currentTestFailed());
    const size_t tabs = session->tabs().size();
    m_app.press(Qt::Key_Return);
    QCOMPARE(session->mode(), WorkspaceMode::Query);
    QCOMPARE(session->tabs().size(), tabs + 1);
    const QueryTab &opened = session->tabs()[size_t(session->tabIndex())];
    QCOMPARE(opened.title, QStringLiteral("History"));
    QCOMPARE(opened.sql, select);

    QCOMPARE(pointer.events, 0);
}

void KeyboardOnlyTest::historyTextCopiesWithTheEditMenu()
{
    m_app.launch();
    QVERIFY(!QTest::currentTestFailed());
    AppStore *store = m_app.store();
    QueryLog entry;
    entry.connection = m_app.profile.name;
    entry.sql = QStringLiteral("SELECT name FROM items");
    store->record(entry);
    store->connect(store->profiles().front());
    QTRY_VERIFY_WITH_TIMEOUT(m_app.session() && m_app.session()->connected(), 20000);
    m_app.session()->setMode(WorkspaceMode::History);
    auto *list = m_app.root()->findChild<HistoryList *>(QStringLiteral("historyEntries"));
    QVERIFY(list);
    QTRY_VERIFY(list->isVisible());

    // "name" selected with a drag, as in any text view.
    const QRect sql = list->sqlRect(0);
    QTest::mouseMove(list->viewport(), sql.topLeft() + QPoint(2, 3));
    QTextEdit *text = list->sqlText(0);
    QVERIFY(text);
    const QFontMetrics metrics(text->document()->defaultFont());
    const int y = metrics.height() / 2;
    const int from = metrics.horizontalAdvance(QStringLiteral("SELECT "));
    const int to = metrics.horizontalAdvance(QStringLiteral("SELECT name"));
    QTest::mousePress(text->viewport(), Qt::LeftButton, {}, QPoint(from, y));
    QTest::mouseMove(text->viewport(), QPoint(to, y));
    QTest::mouseRelease(text->viewport(), Qt::LeftButton, {}, QPoint(to, y));
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("name"));

    // Ctrl+C is the Edit menu's Copy while the window has its menus; it reaches the text.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("name"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QAction *copy = nullptr;
    for (QAction *top : m_app.delegate->window()->menuBar()->actions()) {
        if (top->menu() && top->menu()->title() == "Edit") {
            for (QAction *item : top->menu()->actions()) {
                if (item->text() == "Copy")
                    copy = item;
            }
        }
    }
    QVERIFY(copy);
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("name"));
}

QTEST_MAIN(KeyboardOnlyTest)
#include "tst_keyboard_only.moc"
