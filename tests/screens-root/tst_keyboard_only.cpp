#include "KeyboardFixture.h"

#include "screens/HistoryList.h"
#include "screens/HistoryModel.h"

#include <QAction>
#include <QClipboard>
#include <QMenuBar>
#include <QTextEdit>
#include <QTimer>

using namespace Velmorant;

// From the welcome screen to a copied cell and a history entry in the editor with the keyboard
// alone, against the test server; and what Ctrl+C and the Edit menu's Copy take of a history
// entry.
class KeyboardOnlyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_app.make(QStringLiteral("kbd")); }
    void cleanupTestCase() { m_app.drop(); }
    void cleanup() { m_app.close(); }

    void welcomeToHistoryWithoutTheMouse();
    void historyTextCopiesWithTheEditMenu();
    void historyEntryCopiesItsWholeStatement_data();
    void historyEntryCopiesItsWholeStatement();

private:
    // The Edit menu's Copy of the window.
    QAction *editCopy() const;
    // Opens the history of the saved connection, which holds these entries, newest last.
    HistoryList *showHistory(const QStringList &entries);

    KeyboardFixture::Application m_app;
};

QAction *KeyboardOnlyTest::editCopy() const
{
    for (QAction *top : m_app.delegate->window()->menuBar()->actions()) {
        if (top->menu() && top->menu()->title() == "Edit") {
            for (QAction *item : top->menu()->actions()) {
                if (item->text() == "Copy")
                    return item;
            }
        }
    }
    return nullptr;
}

HistoryList *KeyboardOnlyTest::showHistory(const QStringList &entries)
{
    m_app.launch();
    if (QTest::currentTestFailed())
        return nullptr;
    AppStore *store = m_app.store();
    for (const QString &sql : entries) {
        QueryLog entry;
        entry.connection = m_app.profile.name;
        entry.sql = sql;
        store->record(entry);
    }
    store->connect(store->profiles().front());
    if (!QTest::qWaitFor([this] { return m_app.session() && m_app.session()->connected(); }, 20000))
        return nullptr;
    m_app.session()->setMode(WorkspaceMode::History);
    auto *list = m_app.root()->findChild<HistoryList *>(QStringLiteral("historyEntries"));
    if (!list || !QTest::qWaitFor([list] { return list->isVisible(); }, 5000))
        return nullptr;
    return list;
}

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
    // Ctrl+C copies the entry's statement, Return opens it in the editor.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    m_app.press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), select);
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
    HistoryList *list = showHistory({QStringLiteral("SELECT name FROM items")});
    QVERIFY(list);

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
    QAction *copy = editCopy();
    QVERIFY(copy);
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("name"));
}

void KeyboardOnlyTest::historyEntryCopiesItsWholeStatement_data()
{
    QTest::addColumn<bool>("menu");
    QTest::newRow("Ctrl+C") << false;
    QTest::newRow("Edit menu's Copy") << true;
}

void KeyboardOnlyTest::historyEntryCopiesItsWholeStatement()
{
    QFETCH(bool, menu);
    // More lines than an entry shows: it draws their head and an ellipsis.
    QStringList lines;
    for (int line = 1; line <= 8; ++line)
        lines.append(QStringLiteral("SELECT %1 AS line_%1;").arg(line));
    const QString script = lines.join(u'\n');
    const QString single = QStringLiteral("SELECT name FROM items");
    HistoryList *list = showHistory({script, single});
    QVERIFY(list);
    QAction *copy = editCopy();
    QVERIFY(copy);
    const auto copied = [&] {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        if (menu)
            copy->trigger();
        else
            m_app.press(Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    };

    // The newest entry is current once Tab reaches the list; the arrows go to the older one.
    m_app.tabTo([list](QWidget *focus) { return focus == list; }, "the history's entries");
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(copied(), single);
    m_app.press(Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QVERIFY(list->currentIndex().data(HistoryModel::PreviewRole).toString().endsWith(u'\u2026'));
    QCOMPARE(copied(), script);

    // Text selected in the entry's statement is what is copied while that entry is current.
    // A move to where the pointer already is reaches nothing: it comes from the entry's figures.
    const QPoint figures = list->rowRect(1).topLeft() + QPoint(4, 12);
    QTest::mouseMove(list->viewport(), figures);
    QTest::mouseMove(list->viewport(), list->sqlRect(1).topLeft() + QPoint(2, 3));
    QTextEdit *text = list->sqlText(1);
    QVERIFY(text);
    const QFontMetrics metrics(text->document()->defaultFont());
    const int y = metrics.height() / 2;
    const QPoint from(metrics.horizontalAdvance(QStringLiteral("SELECT 1 AS ")), y);
    const QPoint to(metrics.horizontalAdvance(QStringLiteral("SELECT 1 AS line_1")), y);
    QTest::mousePress(text->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(text->viewport(), to);
    QTest::mouseRelease(text->viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("line_1"));
    // A click on the entry's line of figures gives the keyboard back to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, figures);
    QVERIFY(list->hasFocus());
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(copied(), QStringLiteral("line_1"));
    m_app.press(Qt::Key_Up);
    QCOMPARE(copied(), single);
}

QTEST_MAIN(KeyboardOnlyTest)
#include "tst_keyboard_only.moc"
