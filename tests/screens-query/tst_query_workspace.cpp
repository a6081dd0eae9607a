/*
 * Drives the query screen with simulated mouse, key and wheel input and compares what arrives in
 * the session, on the database server and in the widgets. One connected session and one scratch
 * database with a three-row table serve the whole run, while the workspace widget is built anew
 * around each test function or data row. A typical test puts SQL into a tab, through the session
 * or the editor, starts a run, waits with settle() and then checks tabs against widgets. Since
 * session and table outlive a test, init() and cleanup() reset the session, but changed rows stay
 * changed for later tests.
 */
#include "controls/IconButton.h"
#include "controls/NativeGrid.h"
#include "controls/Palette.h"
#include "controls/SmallLabel.h"
#include "controls/SQLEditor.h"
#include "screens/DialogQuestions.h"
#include "screens/QueryWorkspace.h"
#include "tests/controls/DrawnText.h"
#include "tests/controls/Screenshots.h"
#include "tests/controls/UserInput.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/session/SessionTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace Velmorant;
using namespace Velmorant::SessionTest;

// Qt Test calls the private slots in the order they are declared here, and a slot ending in _data
// supplies the rows for the slot of the same name. The order matters for cellEditReachesServer,
// which renames row 1 for good: threeStatementsOfferThreeResultSets still expects the name
// 'anchor' and so has to stay ahead of it. The tests after it rely on the number of rows and on
// the columns, not on that name.
class QueryWorkspaceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tabLabel_data();
    void tabLabel();
    void counts_data();
    void counts();
    void completedText_data();
    void completedText();
    void completionWords();

    void controlTexts();
    void oneTabHasNoCloseButton();
    void newTabIsNumberedAfterTheOthers();
    void activeTabStaysInSight();
    void wheelMovesAFullStrip();
    void typingReachesTheTabAndMarksItDirty();
    void editorTabIndentsAndCtrlTabMovesOn_data();
    void editorTabIndentsAndCtrlTabMovesOn();
    void editorRunsTheSelectionOrTheWholeTab();
    void shiftReturnLinesRunAsTyped_data();
    void shiftReturnLinesRunAsTyped();
    void windowActionRunsWholeTabOutsideEditor();
    void runButtonRunsWholeTabAndIsDisabledWhileBusy();
    void confirmedRunIsNeverDroppedWhileBusy_data();
    void confirmedRunIsNeverDroppedWhileBusy();
    void resultsAppearInTheGrid();
    void threeStatementsOfferThreeResultSets();
    void resultSetPickerIgnoresTheWheelUnlessFocused();
    void resultSetPickerShowsTheWholeNumber_data();
    void resultSetPickerShowsTheWholeNumber();
    void oneResultShowsNoPicker();
    void explainOpensAndRunsATab();
    void explainTakesOneStatement_data();
    void explainTakesOneStatement();
    void transactionItemsOpenTabsOnly_data();
    void transactionItemsOpenTabsOnly();
    void closingTabs();
    void tabKeyWalksTheTabsInTheirOrder();
    void selectingATabClearsTheGridSelection();
    void gridSelectionFollowsEveryPick();
    void gridEditsFollowBusyAndReadOnly();
    void truncatedResultAndEmptyState();
    void cellEditReachesServer();
    void resultsAreSharedAcrossKeysAndTabs();
    void fileButtonsReachTheSession();
    void dividerShowsBetweenEditorAndResults();
    void screenshot();

private:
    // Returns a copy, so a change to it reaches the session only when it is handed back through
    // setTab(); the tests therefore read, modify and write. It needs tabIndex() to name an
    // existing tab, which resetTabs() arranges.
    QueryTab activeTab() const { return m_session->tabs()[size_t(m_session->tabIndex())]; }
    // Gives the strip's buttons as they are at the moment of the call, so tests call it again
    // after adding, closing or changing tabs instead of keeping an earlier list. The tests read
    // the result in strip order: front() is the first tab, back() the last.
    QList<QAbstractButton *> tabButtons(QueryWorkspace &workspace, const char *name) const
    {
        return workspace.tabs()->findChildren<QAbstractButton *>(QString::fromLatin1(name));
    }
    // Leaves the session with one empty tab.
    void resetTabs();
    // Runs the SQL as the active tab's text and waits for the results.
    void runInActiveTab(const QString &sql);
    // The visible part of the strip, and the part of it that the active tab covers once the
    // layouts have given it its full width.
    QRect stripView() const;
    QRect activeTabArea() const;
    // An invalid area means that no tab is both marked active and laid out yet; it counts as not
    // in sight, which lets QTRY_VERIFY keep waiting instead of accepting an empty rectangle.
    bool activeTabInSight() const
    {
        const QRect area = activeTabArea();
        return area.isValid() && stripView().contains(area);
    }

    // Declared in order of dependence: the database is made from the admin connection, the session
    // works in that database, and the workspace keeps a plain pointer to the session. Taking them
    // down must go the other way round.
    std::unique_ptr<Admin> m_admin;
    std::unique_ptr<ScratchDatabase> m_database;
    std::shared_ptr<ServerSession> m_session;
    std::unique_ptr<QueryWorkspace> m_workspace;
    // Shared by the session of the fixture and by the extra sessions some tests create, so the
    // counters and handlers set on it are seen by whichever of them asks a question.
    std::shared_ptr<ConfirmRecorder> m_confirm = std::make_shared<ConfirmRecorder>();
};

// Builds what the whole run shares. The three rows and their values are the basis for later
// checks: three rows in the grid, 'buoy' in the second one, and a count of 3 after statements that
// must not have deleted anything.
void QueryWorkspaceTest::initTestCase()
{
    // A question the test leaves unanswered is the real dialog.
    m_confirm->dialogs = std::make_shared<DialogQuestions>();
    m_admin = std::make_unique<Admin>();
    m_database = std::make_unique<ScratchDatabase>(*m_admin, QStringLiteral("vt_query"));
    m_admin->run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(40), "
                                "price DECIMAL(8,2))")
                     .arg(m_database->table(QStringLiteral("items"))));
    m_admin->run(QStringLiteral("INSERT INTO %1 VALUES (1, 'anchor', 12.50), (2, 'buoy', 3.10), "
                                "(3, 'compass', 48.00)")
                     .arg(m_database->table(QStringLiteral("items"))));
    m_session = connectedSession(rootProfile(), services(m_confirm));
    // The tests write plain 'items' in their SQL, which works because this database is the
    // session's current one. The admin connection has no such choice made here, so its statements
    // spell the table out through m_database->table(). The choice runs in the background, hence
    // the settle() that follows.
    m_session->chooseDatabase(m_database->name());
    QVERIFY(settle(*m_session));
    QVERIFY(m_session->tables().contains(m_database->name()));
}

void QueryWorkspaceTest::cleanupTestCase()
{
    // The workspace goes first because it points at the session without owning it, then the
    // session that uses the database, then the database, which was constructed from the admin
    // object.
    m_workspace.reset();
    m_session.reset();
    m_database.reset();
    m_admin.reset();
}

// Runs before each test function and each data row. The tabs are reset before the workspace is
// created, so the widget starts out from a single empty tab and not from what the last test left
// behind.
void QueryWorkspaceTest::init()
{
    resetTabs();
    m_confirm->asked = 0;
    m_confirm->answer = true;
    m_workspace = std::make_unique<QueryWorkspace>(m_session.get());
    m_workspace->resize(1000, 700);
    m_workspace->show();
}

// The workspace is destroyed before the session settles, so work a test left under way finishes
// without a screen attached. Clearing the error keeps a failure that one test provoked on purpose
// from tripping the checks for no error in the next.
void QueryWorkspaceTest::cleanup()
{
    m_workspace.reset();
    QVERIFY(settle(*m_session));
    m_session->setError(std::nullopt);
}

// Replacing the whole list drops tabs, texts and results of the previous test at once. The new tab
// has a new id, so it must also be made active, and a row number chosen in an old result is taken
// back with -1, which stands for no row.
void QueryWorkspaceTest::resetTabs()
{
    QueryTab tab;
    tab.title = QStringLiteral("Query 1");
    m_session->setTabs({tab});
    m_session->setActiveTab(tab.id);
    m_session->setSelectedRow(-1);
}

// Sets the text through the session, not by typing, so neither the editor's focus nor its
// selection matters. A QVERIFY that fails here marks the test as failed but returns from this
// helper alone; the caller's next lines still run.
void QueryWorkspaceTest::runInActiveTab(const QString &sql)
{
    QueryTab tab = activeTab();
    tab.sql = sql;
    m_session->setTab(m_session->tabIndex(), tab);
    m_workspace->run();
    QVERIFY(settle(*m_session));
}

// The scroll area's viewport is the part of the strip that can be seen. Its origin is mapped to
// the workspace so that the result can be compared with activeTabArea(), which uses the same
// coordinates.
QRect QueryWorkspaceTest::stripView() const
{
    QWidget *viewport = m_workspace->tabs()->findChild<QScrollArea *>()->viewport();
    return QRect(viewport->mapTo(m_workspace.get(), QPoint()), viewport->size());
}

// Finds the active tab by its dynamic property "active" and returns its full rectangle, including
// any part scrolled out of view. With no match it returns a null rectangle.
QRect QueryWorkspaceTest::activeTabArea() const
{
    for (QWidget *tab : m_workspace->tabs()->findChildren<QWidget *>(u"tab"_qs)) {
        // A tab that has just been added can still be narrower than its contents need. Such a
        // width would make a tab look fully visible too early, so it is passed over until the
        // layout has run.
        if (tab->property("active").toBool() && tab->isVisible()
            && tab->width() >= tab->minimumSizeHint().width())
            return QRect(tab->mapTo(m_workspace.get(), QPoint()), tab->size());
    }
    return QRect();
}

void QueryWorkspaceTest::tabLabel_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("label");
    QTest::addRow("saved tab shows its title") << "orders · Builder" << false << "orders · Builder";
    QTest::addRow("unsaved tab gets a bullet") << "Query 2" << true << "Query 2 •";
    // The label is the title, a space and the bullet, without a special case for an empty title:
    // "" becomes " •", two characters.
    QTest::addRow("empty title still gets the bullet") << "" << true << " •";
}

void QueryWorkspaceTest::tabLabel()
{
    QFETCH(QString, title);
    QFETCH(bool, dirty);
    QFETCH(QString, label);
    QueryTab tab;
    tab.title = title;
    tab.dirty = dirty;
    QCOMPARE(QueryWorkspaceRules::tabLabel(tab), label);
}

// Pins down the plain wording: the numbers go in as they are, so one row reads "1 rows" and ten
// thousand reads "10000 rows". The notice for a truncated result is worded separately and does
// group its thousands.
void QueryWorkspaceTest::counts_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("text");
    QTest::addRow("no singular for one") << 1 << 1 << "1 rows · 1 columns";
    QTest::addRow("empty result") << 0 << 0 << "0 rows · 0 columns";
    QTest::addRow("no grouping of thousands") << 10000 << 3 << "10000 rows · 3 columns";
}

void QueryWorkspaceTest::counts()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, text);
    QueryResult result;
    result.fields.resize(size_t(columns));
    // Only the sizes count for this text, so the cells stay empty: 10000 and 3 give ten thousand
    // rows of three cells each.
    result.rows = QList<Row>(rows, Row(columns));
    QCOMPARE(QueryWorkspaceRules::countsText(result), text);
}

void QueryWorkspaceTest::completedText_data()
{
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("text");
    QTest::addRow("twelve milliseconds") << 0.012 << "Completed in 0.012s";
    // Three decimals are always printed and the last one is rounded, not cut: 1.23456 gives 1.235,
    // where cutting would give 1.234.
    QTest::addRow("rounds to three decimals") << 1.23456 << "Completed in 1.235s";
    QTest::addRow("zero") << 0.0 << "Completed in 0.000s";
}

void QueryWorkspaceTest::completedText()
{
    QFETCH(double, elapsed);
    QFETCH(QString, text);
    QCOMPARE(QueryWorkspaceRules::completedText(elapsed), text);
}

// Column names come first and table names after them, both in the order given, without sorting. A
// null table list is allowed and leaves the columns alone.
void QueryWorkspaceTest::completionWords()
{
    ColumnInfo id;
    id.name = QStringLiteral("id");
    ColumnInfo name;
    name.name = QStringLiteral("name");
    std::vector<TableInfo> tables {
        TableInfo {QStringLiteral("orders")}, TableInfo {QStringLiteral("items")}};
    QCOMPARE(QueryWorkspaceRules::completionWords({id, name}, &tables),
        QStringList({"id", "name", "orders", "items"}));
    QCOMPARE(QueryWorkspaceRules::completionWords({id}, nullptr), QStringList({"id"}));

    // The screen offers the current database's tables.
    QVERIFY(m_workspace->editor()->completions().contains(u"items"_qs));
}

// Fixes the wording that users and screen readers meet. The widgets are looked up by object name,
// so renaming one in the workspace breaks these tests even when nothing changes on screen.
void QueryWorkspaceTest::controlTexts()
{
    auto *run = m_workspace->findChild<QPushButton *>(u"runButton"_qs);
    QCOMPARE(run->text(), u"Run"_qs);
    QVERIFY(run->toolTip().isEmpty());
    QCOMPARE(m_workspace->findChild<QPushButton *>(u"explainButton"_qs)->text(), u"Explain"_qs);
    QStringList items;
    for (QAction *action :
        m_workspace->findChild<QToolButton *>(u"transactionMenu"_qs)->menu()->actions())
        items.append(action->text());
    QCOMPARE(items, QStringList({"START TRANSACTION", "COMMIT", "ROLLBACK"}));
    // Only the end of the hint is compared, which leaves its beginning, ahead of " runs selection
    // or script", open.
    QVERIFY(m_workspace->findChild<QLabel *>(u"runHint"_qs)
                ->text()
                .endsWith(u" runs selection or script"_qs));

    const QList<std::pair<const char *, QString>> icons {
        {"newTabButton", u"New query tab"_qs},
        {"openButton", u"Open SQL file"_qs},
        {"saveButton", u"Save query"_qs},
        {"exportButton", u"Export result as CSV"_qs},
    };
    // The icon buttons carry no visible text to compare, so their title is checked together with
    // the tooltip, and both must be the same. A name that finds no button is reported by that
    // name.
    for (const auto &[name, title] : icons) {
        auto *button = m_workspace->findChild<IconButton *>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        QCOMPARE(button->title(), title);
        QCOMPARE(button->toolTip(), title);
    }
    QCOMPARE(m_workspace->resultHeader()->findChild<SmallLabel *>()->caption(), u"Results"_qs);
    QCOMPARE(m_workspace->findChild<QComboBox *>(u"resultSetPicker"_qs)->accessibleName(),
        u"Result set"_qs);
}

// Close buttons depend on the number of tabs: none with one tab, and one on each tab as soon as
// there are two. The session keeps the same rule by itself, so closing the last tab through it has
// no effect.
void QueryWorkspaceTest::oneTabHasNoCloseButton()
{
    QCOMPARE(tabButtons(*m_workspace, "tabSelect").size(), 1);
    QCOMPARE(tabButtons(*m_workspace, "tabClose").size(), 0);
    // A title with an ampersand is shown as stored, not as a mnemonic.
    QueryTab tab = activeTab();
    tab.title = QStringLiteral("R&D");
    m_session->setTab(0, tab);
    QAbstractButton *select = tabButtons(*m_workspace, "tabSelect").front();
    // Qt reads a single ampersand in a button's text as the mark of a mnemonic, so the button
    // holds "R&&D" to draw "R&D". The accessible name is not drawn that way and keeps the single
    // one.
    QCOMPARE(select->text(), u"R&&D"_qs);
    QCOMPARE(select->accessibleName(), u"R&D"_qs);

    // The only tab cannot be closed by the session either.
    m_session->closeTab(activeTab().id);
    QCOMPARE(m_session->tabs().size(), size_t(1));

    QTest::mouseClick(m_workspace->findChild<QToolButton *>(u"newTabButton"_qs), Qt::LeftButton);
    QCOMPARE(m_session->tabs().size(), size_t(2));
    QCOMPARE(tabButtons(*m_workspace, "tabClose").size(), 2);
}

// The number in the new title comes from how many tabs there are, not from the titles in use: with
// "Query 1", "Anything" and "Else" open, the fourth tab becomes "Query 4" although no "Query 2" or
// "Query 3" exists.
void QueryWorkspaceTest::newTabIsNumberedAfterTheOthers()
{
    m_session->newTab(QStringLiteral("SELECT 2"), QStringLiteral("Anything"));
    m_session->newTab(QString(), QStringLiteral("Else"));
    QTest::mouseClick(m_workspace->findChild<QToolButton *>(u"newTabButton"_qs), Qt::LeftButton);
    QCOMPARE(m_session->tabs().size(), size_t(4));
    const QueryTab tab = activeTab();
    QCOMPARE(tab.title, u"Query 4"_qs);
    QCOMPARE(tab.sql, QString());
    QCOMPARE(m_session->tabs().back().id, m_session->activeTab());
    const QList<QAbstractButton *> selects = tabButtons(*m_workspace, "tabSelect");
    QCOMPARE(selects.size(), 4);
    QCOMPARE(selects.back()->text(), u"Query 4"_qs);
    // The "active" property sits on the tab widget around the select button, so it is read from
    // the button's parent. Checking the first tab as well shows that the mark has moved and was
    // not merely added.
    QVERIFY(selects.back()->parentWidget()->property("active").toBool());
    QVERIFY(!selects.front()->parentWidget()->property("active").toBool());
}

// Follows the strip's scroll position through new tabs, a hidden screen, a change of active tab
// and a narrower window. These checks wait with QTRY, because a tab gets its place from the layout
// only after control has returned to the event loop.
void QueryWorkspaceTest::activeTabStaysInSight()
{
    m_workspace->resize(560, 700);
    QVERIFY(QTest::qWaitForWindowExposed(m_workspace.get()));
    // Each new tab, from the strip's button or from the session (as a reviewed statement comes),
    // is the active one and in full view once it has its place.
    auto *newTab = m_workspace->findChild<QToolButton *>(u"newTabButton"_qs);
    // Even counts click the strip's button and odd ones go through the session, so both ways of
    // adding a tab are tried at several fill levels. The loop ends with nine tabs, more than a 560
    // pixel wide window can show.
    for (int count = 2; count <= 9; ++count) {
        if (count % 2)
            m_session->newTab(QStringLiteral("TRUNCATE TABLE t"), QStringLiteral("SQL change"));
        else
            QTest::mouseClick(newTab, Qt::LeftButton);
        QCOMPARE(m_session->tabs().size(), size_t(count));
        QTRY_VERIFY2(activeTabInSight(), qPrintable(QString::number(count)));
    }
    // Makes sure the test had something to prove: with the top left corner of the first tab out of
    // view, the strip really has scrolled. If all nine tabs fitted, the checks above would pass
    // without any scrolling.
    QVERIFY(!stripView().contains(
        QRect(m_workspace->tabs()->findChildren<QWidget *>(u"tab"_qs).front()->mapTo(
                  m_workspace.get(), QPoint()),
            QSize(1, 1))));

    // A tab opened while the screen is not shown is in view when it comes back.
    m_workspace->hide();
    m_session->setActiveTab(m_session->tabs().front().id);
    m_session->newTab(QStringLiteral("DROP TABLE t"), QStringLiteral("SQL change"));
    m_workspace->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_workspace.get()));
    QTRY_VERIFY(activeTabInSight());

    // Selecting the first tab brings it back, and a narrower window keeps the active tab in view.
    m_session->setActiveTab(m_session->tabs().front().id);
    QTRY_VERIFY(activeTabInSight());
    // A tab from the middle, so that neither end of the scroll range happens to be the right
    // position after the window shrinks from 560 to 420.
    m_session->setActiveTab(m_session->tabs()[5].id);
    m_workspace->resize(420, 700);
    QTRY_VERIFY(activeTabInSight());
}

// With ten tabs in 560 pixels the strip cannot show both ends. The wheel is tried over different
// child widgets of a tab because an event goes to the widget under the pointer first, and one that
// kept it would stop the strip from moving.
void QueryWorkspaceTest::wheelMovesAFullStrip()
{
    m_workspace->resize(560, 700);
    QVERIFY(QTest::qWaitForWindowExposed(m_workspace.get()));
    for (int count = 2; count <= 10; ++count)
        m_session->newTab(QString(), std::nullopt);
    QTRY_VERIFY(activeTabInSight());
    const QList<QWidget *> tabs = m_workspace->tabs()->findChildren<QWidget *>(u"tab"_qs);
    // True when the whole tab is visible, not just part of it. The list of tabs can be kept
    // through this test because no tab is added or closed once it has been taken.
    const auto inSight = [&](int index) {
        return stripView().contains(
            QRect(tabs[index]->mapTo(m_workspace.get(), QPoint()), tabs[index]->size()));
    };
    QVERIFY(!inSight(0));
    QVERIFY(inSight(int(tabs.size()) - 1));

    // Over a tab's title, over the gap beside it, and over its close button.
    const QList<QPoint> places = {
        tabs.back()->findChild<QWidget *>(u"tabSelect"_qs)->mapTo(m_workspace.get(), QPoint(8, 8)),
        tabs.back()->mapTo(m_workspace.get(), QPoint(4, 20)),
        tabs.back()->findChild<QWidget *>(u"tabClose"_qs)->mapTo(m_workspace.get(), QPoint(4, 4)),
    };
    // For each place the strip is wheeled to its start and back to its end. Being back at the end
    // is what puts the next place, also on the last tab, under the pointer again.
    for (const QPoint &place : places) {
        QVERIFY(stripView().contains(place));
        // The distance moved by one notch is not fixed here; the loop stops as soon as the tab is
        // in view. The limit of 40 turns ends it when the wheel has no effect, and the check after
        // it then fails.
        for (int turn = 0; turn < 40 && !inSight(0); ++turn)
            UserInput::turnWheel(m_workspace.get(), place, 1);
        QVERIFY(inSight(0));
        for (int turn = 0; turn < 40 && !inSight(int(tabs.size()) - 1); ++turn)
            UserInput::turnWheel(m_workspace.get(), place, -1);
        QVERIFY(inSight(int(tabs.size()) - 1));
    }
    // The wheel moved the strip only: the active tab stays the last one.
    QCOMPARE(m_session->activeTab(), m_session->tabs().back().id);
}

// Each row names the widget that must have the focus afterwards and the text the tab must hold.
// Both are needed: a key that moves the focus must not also indent, so the text stays "SELECT 1",
// while Tab puts four spaces in front of it.
void QueryWorkspaceTest::editorTabIndentsAndCtrlTabMovesOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("text");
    const Qt::KeyboardModifiers controlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::addRow("Tab indents") << int(Qt::Key_Tab) << Qt::KeyboardModifiers() << "sqlTextView"
                                 << "    SELECT 1";
    QTest::addRow("Ctrl+Tab goes on to the results")
        << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << "exportButton"
        << "SELECT 1";
    QTest::addRow("Ctrl+Shift+Tab goes back to the toolbar")
        << int(Qt::Key_Tab) << controlShift << "saveButton"
        << "SELECT 1";
    // The key as the X server gives it.
    QTest::addRow("Ctrl+Shift+Backtab goes back to the toolbar")
        << int(Qt::Key_Backtab) << controlShift << "saveButton"
        << "SELECT 1";
}

// The editor keeps Tab for indenting; Ctrl+Tab and Ctrl+Shift+Tab take the keyboard out of it.
void QueryWorkspaceTest::editorTabIndentsAndCtrlTabMovesOn()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, focus);
    QFETCH(QString, text);
    runInActiveTab(u"SELECT 1"_qs);
    // QApplication::focusWidget() is null unless one of the application's windows is active, so
    // the window has to be active before the focus can be followed.
    QApplication::setActiveWindow(m_workspace.get());
    QVERIFY(QTest::qWaitForWindowActive(m_workspace.get()));
    SQLTextView *view = m_workspace->editor()->textView();
    view->setFocus();
    // The indent goes in at the cursor, so the cursor is placed at the start to get the four
    // spaces ahead of the statement.
    view->moveCursor(QTextCursor::Start);
    QTest::keyClick(view, Qt::Key(key), modifiers);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(activeTab().sql, text);
}

// Follows typed text from the editor into the session's tab and back to the strip's label. The
// dirty flag records that something was typed, not that the text differs from what was saved, so
// typing a letter and deleting it sets the flag although the text is the same as before.
void QueryWorkspaceTest::typingReachesTheTabAndMarksItDirty()
{
    SQLTextView *view = m_workspace->editor()->textView();
    view->setFocus();
    QTest::keyClicks(view, u"SELECT 1"_qs);
    QCOMPARE(activeTab().sql, u"SELECT 1"_qs);
    QVERIFY(activeTab().dirty);

    // Saved, then a character typed and deleted: still unsaved.
    QueryTab tab = activeTab();
    tab.dirty = false;
    m_session->setTab(m_session->tabIndex(), tab);
    QCOMPARE(tabButtons(*m_workspace, "tabSelect").front()->text(), u"Query 1"_qs);
    QTest::keyClick(view, Qt::Key_X);
    QTest::keyClick(view, Qt::Key_Backspace);
    QCOMPARE(activeTab().sql, u"SELECT 1"_qs);
    QVERIFY(activeTab().dirty);
    QCOMPARE(tabButtons(*m_workspace, "tabSelect").front()->text(), u"Query 1 •"_qs);

    // One keystroke is two writes of the tabs, the text and then the flag; a no-break space
    // reaches the tab as typed.
    int writes = 0;
    // The signal is counted because other parts of the screen react to each write; the number is
    // part of what is being tested, not just the final state.
    const auto counter
        = connect(m_session.get(), &ServerSession::tabsChanged, this, [&] { ++writes; });
    QTest::keyClicks(view, QString(QChar(0x00A0)));
    // Disconnected ahead of the comparisons, since a failing QCOMPARE returns at once and the
    // shared session would then keep a lambda that refers to a counter that no longer exists.
    disconnect(counter);
    QCOMPARE(writes, 2);
    QCOMPARE(activeTab().sql, u"SELECT 1"_qs + QChar(0x00A0));
    QTest::keyClick(view, Qt::Key_Backspace);

    // Switching tabs shows the other tab's text; the first keeps its own.
    const QUuid first = m_session->activeTab();
    m_session->newTab(QStringLiteral("SHOW TABLES"), std::nullopt);
    QCOMPARE(m_workspace->editor()->text(), u"SHOW TABLES"_qs);
    QTest::mouseClick(tabButtons(*m_workspace, "tabSelect").front(), Qt::LeftButton);
    QCOMPARE(m_session->activeTab(), first);
    QCOMPARE(m_workspace->editor()->text(), u"SELECT 1"_qs);
}

// Ctrl+Return in the editor runs the selected text if there is a selection and the whole text if
// there is none. The two lines return different columns, "seven" and "name", so the result tells
// which of them ran.
void QueryWorkspaceTest::editorRunsTheSelectionOrTheWholeTab()
{
    SQLEditor *editor = m_workspace->editor();
    SQLTextView *view = editor->textView();
    view->setFocus();
    QTest::keyClicks(view, u"SELECT 7 AS seven;"_qs);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, u"SELECT name FROM items ORDER BY id"_qs);
    QCOMPARE(activeTab().sql, u"SELECT 7 AS seven;\nSELECT name FROM items ORDER BY id"_qs);

    // Select the second line only.
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    // Going from the end back to the start of the line with the anchor kept selects exactly the
    // last line, so the cursor ends up in front of its own selection.
    cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(activeTab().results.size(), size_t(1));
    QCOMPARE(activeTab().result->columnNames(), QStringList({"name"}));
    QCOMPARE(activeTab().result->rows.size(), size_t(3));
    // The text itself is unchanged by the run.
    QCOMPARE(activeTab().sql, u"SELECT 7 AS seven;\nSELECT name FROM items ORDER BY id"_qs);

    // No selection: the whole text, two statements.
    cursor.clearSelection();
    // The cursor now stands in the second line with nothing selected. Two results show that its
    // position does not narrow the run to the statement it is in.
    view->setTextCursor(cursor);
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(activeTab().results.size(), size_t(2));
    QCOMPARE(activeTab().results[0].columnNames(), QStringList({"seven"}));
}

void QueryWorkspaceTest::shiftReturnLinesRunAsTyped_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addRow("comment line, then the statement") << u"-- note"_qs << u"SELECT 1 AS one"_qs;
    QTest::addRow("statement over two lines") << u"SELECT 1 AS one"_qs << u"FROM dual"_qs;
}

// Qt's text widgets store a Shift+Return break as the character U+2028, not as a line feed. The
// tab must hold a line feed all the same: without it, "-- note" and the statement behind it would
// be one single comment for the server and no column "one" would come back.
void QueryWorkspaceTest::shiftReturnLinesRunAsTyped()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    SQLTextView *view = m_workspace->editor()->textView();
    view->setFocus();
    QTest::keyClicks(view, first);
    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view, second);
    QCOMPARE(activeTab().sql, first + u'\n' + second);
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(activeTab().results.size(), size_t(1));
    QCOMPARE(activeTab().result->columnNames(), QStringList({"one"}));
}

// Checks that the editor and a window-wide shortcut share Ctrl+Return without both acting on it. A
// second workspace is built over the same session, in a window with the action, and the counter
// tells which of the two handled the key.
void QueryWorkspaceTest::windowActionRunsWholeTabOutsideEditor()
{
    // The menu bar's one Ctrl+Return action, as the main window has it.
    QWidget window;
    auto *workspace = new QueryWorkspace(m_session.get(), &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(workspace);
    auto *action = new QAction(QStringLiteral("Run Query"), &window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    action->setShortcutContext(Qt::WindowShortcut);
    int fired = 0;
    connect(action, &QAction::triggered, workspace, [&] {
        ++fired;
        workspace->run();
    });
    window.addAction(action);
    window.resize(900, 600);
    window.show();
    // A shortcut with window context answers only while its own window is active, and the
    // fixture's workspace is also on screen, so this window is made the active one.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QueryTab tab = activeTab();
    tab.sql = QStringLiteral("SELECT 1 AS a;\nSELECT 2 AS b");
    m_session->setTab(m_session->tabIndex(), tab);

    // In the editor with a selection: the editor takes the key and runs the selection.
    SQLTextView *view = workspace->editor()->textView();
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(settle(*m_session));
    // Zero shows that the key never became a shortcut. Were the action to fire as well, the whole
    // tab would run and two results would come back instead of the one with column "b".
    QCOMPARE(fired, 0);
    QCOMPARE(activeTab().results.size(), size_t(1));
    QCOMPARE(activeTab().result->columnNames(), QStringList({"b"}));

    // Elsewhere in the window the action fires once and runs the whole tab.
    auto *newTab = workspace->findChild<QToolButton *>(u"newTabButton"_qs);
    // The focus must leave the editor, or it would take the key again. Any other control of the
    // window serves the purpose.
    workspace->findChild<QPushButton *>(u"explainButton"_qs)->setFocus();
    QTRY_VERIFY(!view->hasFocus());
    QTest::keyClick(newTab->window(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(settle(*m_session));
    QCOMPARE(fired, 1);
    QCOMPARE(activeTab().results.size(), size_t(2));
}

// Runs a first query so that an editable result is on screen, then a slow one, and looks at the
// controls while the second is still under way. What could start another statement or edit a cell
// is off; what touches only tabs, text or the shown result stays on.
void QueryWorkspaceTest::runButtonRunsWholeTabAndIsDisabledWhileBusy()
{
    QueryTab tab = activeTab();
    tab.sql = QStringLiteral("SELECT id FROM items");
    m_session->setTab(m_session->tabIndex(), tab);
    m_workspace->run();
    QVERIFY(settle(*m_session));
    QVERIFY(m_workspace->grid()->isEditable());
    tab = activeTab();
    // The pause of 0.4 seconds keeps the session busy for the checks that follow. No settle() may
    // come between the click and those checks, since it would wait until the run is over.
    tab.sql = QStringLiteral("SELECT SLEEP(0.4) AS pause;\nSELECT 3 AS three");
    m_session->setTab(m_session->tabIndex(), tab);
    auto *run = m_workspace->findChild<QPushButton *>(u"runButton"_qs);
    QVERIFY(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    QVERIFY(m_session->busy());
    QVERIFY(!run->isEnabled());
    // The previous result stays shown, without editing, while the run is under way.
    QVERIFY(!m_workspace->grid()->isEditable());
    QCOMPARE(m_workspace->grid()->result().columnNames(), QStringList({"id"}));
    QVERIFY(!m_workspace->findChild<QPushButton *>(u"explainButton"_qs)->isEnabled());
    QVERIFY(!m_workspace->findChild<QToolButton *>(u"transactionMenu"_qs)->isEnabled());
    // The tab strip, the header and the editor stay usable.
    QVERIFY(m_workspace->findChild<QToolButton *>(u"newTabButton"_qs)->isEnabled());
    QVERIFY(m_workspace->findChild<QToolButton *>(u"exportButton"_qs)->isEnabled());
    QVERIFY(!m_workspace->editor()->textView()->isReadOnly());
    QVERIFY(settle(*m_session));
    QVERIFY(run->isEnabled());
    QCOMPARE(activeTab().results.size(), size_t(2));
    QCOMPARE(activeTab().result->columnNames(), QStringList({"three"}));
}

void QueryWorkspaceTest::confirmedRunIsNeverDroppedWhileBusy_data()
{
    QTest::addColumn<bool>("busyWhenPressed");
    QTest::addRow("busy when Ctrl+Return is pressed") << true;
    QTest::addRow("busy by the time Run SQL is clicked") << false;
}

// The question about changing data opens an event loop of its own, so the session can be idle when
// the key is pressed and busy when the answer comes. Both rows must end alike: the question is
// asked, the confirmed DELETE is refused with a visible error, and it is not kept back to run
// later.
void QueryWorkspaceTest::confirmedRunIsNeverDroppedWhileBusy()
{
    QFETCH(bool, busyWhenPressed);
    // The real question, answered by a click on its button.
    m_confirm->sql = nullptr;
    // Puts the recorder's own answers back on every way out of this function, including an early
    // return from a failed check, as the recorder is shared with the tests that follow.
    const auto recordAgain = qScopeGuard([this] { m_confirm->install(); });
    const QString slow = QStringLiteral("SELECT SLEEP(30) AS pause");
    int asked = 0;
    // The key press below does not return until the question is answered, so the answer has to
    // come from a timer that fires inside the dialog's event loop. As a child of the workspace,
    // the timer goes away with it in cleanup().
    auto *poll = new QTimer(m_workspace.get());
    poll->setInterval(10);
    connect(poll, &QTimer::timeout, this, [&, poll] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before anything else, so that the timer cannot fire again and answer twice while
        // the click is being handled. It also keeps the count of questions exact.
        poll->stop();
        ++asked;
        // Work that the question's event loop lets through, as a click in the navigator would.
        if (!busyWhenPressed)
            m_session->run(slow);
        QVERIFY(m_session->busy());
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == u"Run SQL"_qs)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    poll->start();

    if (busyWhenPressed) {
        QueryTab tab = activeTab();
        // The slow statement runs in the first tab and the DELETE is typed into a second one, so
        // the refusal comes from the connection being busy, not from the tab.
        tab.sql = slow;
        m_session->setTab(m_session->tabIndex(), tab);
        QTest::mouseClick(m_workspace->findChild<QPushButton *>(u"runButton"_qs), Qt::LeftButton);
        QVERIFY(m_session->busy());
    }
    QTest::mouseClick(m_workspace->findChild<QToolButton *>(u"newTabButton"_qs), Qt::LeftButton);
    SQLTextView *view = m_workspace->editor()->textView();
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QTest::keyClicks(view, QStringLiteral("DELETE FROM items WHERE id = 3"));
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);

    // Refused where the user sees it, and nothing is left to run later.
    QCOMPARE(asked, 1);
    QCOMPARE(m_session->error(),
        std::optional<QString>(
            u"Wait for this connection's current operation to finish, then try again."_qs));
    // The slow statement has reached the server before it can be killed.
    QTRY_COMPARE(
        m_admin->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                       "WHERE ID = %1 AND INFO = ")
                            .arg(m_session->connectionID())
            + SQL::value(slow)),
        Cell(u"1"_qs));
    // Ends the 30 second statement early. The wait above is what makes this reliable: the process
    // list shows the statement under this connection's id, so it is running on the server by the
    // time it is cancelled.
    m_session->cancel();
    QVERIFY(settle(*m_session));
    // Asked after the session has settled, when a DELETE that had been queued behind the slow
    // statement would have run. Three rows still there prove that none was.
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT COUNT(*) FROM ")
                 + m_database->table(QStringLiteral("items"))),
        Cell(u"3"_qs));
    QVERIFY(!activeTab().result);
}

// Covers the way from no result to a filled grid. The result area is a stack of pages, so the test
// compares the current page and not just whether the grid exists.
void QueryWorkspaceTest::resultsAppearInTheGrid()
{
    auto *area = m_workspace->findChild<QStackedWidget *>(u"resultArea"_qs);
    QCOMPARE(area->currentWidget()->objectName(), u"emptyResults"_qs);
    QVERIFY(!m_workspace->findChild<QLabel *>(u"resultCounts"_qs)->isVisible());

    runInActiveTab(QStringLiteral("SELECT id, name, price FROM items ORDER BY id"));
    QCOMPARE(area->currentWidget(), m_workspace->grid());
    NativeGrid *grid = m_workspace->grid();
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->model()->columnCount(), 3);
    QCOMPARE(grid->model()->valueText(1, 1), u"buoy"_qs);
    auto *counts = m_workspace->findChild<QLabel *>(u"resultCounts"_qs);
    QVERIFY(counts->isVisible());
    QCOMPARE(counts->text(), u"3 rows · 3 columns"_qs);
    QVERIFY(!m_workspace->findChild<QLabel *>(u"truncatedLabel"_qs)->isVisible());
    QVERIFY(grid->isEditable());

    // Selecting a row in the grid reaches the session.
    grid->table()->selectRow(2);
    // The row number is the position in the result, counted from 0, so the third row gives 2.
    QCOMPARE(m_session->selectedRow(), 2);
}

// Runs two queries and an UPDATE. After a script the last result is the one shown, here the UPDATE
// with no columns, so the area shows its message page and the counts read "0 rows · 0 columns".
// The UPDATE sets the price to itself and leaves the data as it was.
void QueryWorkspaceTest::threeStatementsOfferThreeResultSets()
{
    const QString table = m_database->table(QStringLiteral("items"));
    QueryTab tab = activeTab();
    tab.sql = QStringLiteral(
        "SELECT id FROM %1 ORDER BY id;\nSELECT name, price FROM %1 WHERE id = 1;\n"
        "UPDATE %1 SET price = price WHERE id = 2")
                  .arg(table);
    m_session->setTab(m_session->tabIndex(), tab);
    m_workspace->run();
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));

    auto *picker = m_workspace->findChild<QComboBox *>(u"resultSetPicker"_qs);
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->count(), 3);
    QCOMPARE(picker->itemText(0), u"Statement 1"_qs);
    QCOMPARE(picker->itemText(2), u"Statement 3"_qs);
    QCOMPARE(picker->currentIndex(), 2);
    QCOMPARE(
        m_workspace->findChild<QLabel *>(u"resultCounts"_qs)->text(), u"0 rows · 0 columns"_qs);
    auto *area = m_workspace->findChild<QStackedWidget *>(u"resultArea"_qs);
    QCOMPARE(area->currentWidget()->objectName(), u"messageResults"_qs);
    // Time and message differ from run to run, so the expected texts are made from the result
    // itself.
    const QueryResult last = *activeTab().result;
    QCOMPARE(m_workspace->findChild<QLabel *>(u"resultMessage"_qs)->text(), last.message);
    QCOMPARE(m_workspace->findChild<QLabel *>(u"resultElapsed"_qs)->text(),
        QString::asprintf("Completed in %.3fs", last.elapsed));

    const TestSupport::Screenshots screenshots;
    QVERIFY(screenshots.save(m_workspace.get(), u"query-message"_qs));

    // Choosing the second entry shows it, in two writes; nothing runs again.
    int writes = 0;
    const auto counter
        = connect(m_session.get(), &ServerSession::tabsChanged, this, [&] { ++writes; });
    QVERIFY(UserInput::pickEntry(picker, 1));
    disconnect(counter);
    QCOMPARE(writes, 2);
    QVERIFY(!m_session->busy());
    QCOMPARE(activeTab().resultIndex, 1);
    // The tab holds the list of results and, next to it, the one on show. The index and the shown
    // result must change together, which explains the two writes counted above.
    QCOMPARE(*activeTab().result, activeTab().results[1]);
    QCOMPARE(area->currentWidget(), m_workspace->grid());
    QCOMPARE(m_workspace->grid()->model()->valueText(0, 0), u"anchor"_qs);
    QCOMPARE(
        m_workspace->findChild<QLabel *>(u"resultCounts"_qs)->text(), u"1 rows · 2 columns"_qs);
    QCOMPARE(picker->currentIndex(), 1);
}

// Scrolling past the picker must not switch the result. The focus is elsewhere during the test,
// and index, tab and grid are all compared, since a change in one of them alone would leave the
// screen at odds with the session.
void QueryWorkspaceTest::resultSetPickerIgnoresTheWheelUnlessFocused()
{
    runInActiveTab(QStringLiteral("SELECT 1 AS one;\nSELECT 2 AS two;\nSELECT 3 AS three"));
    auto *picker = m_workspace->findChild<QComboBox *>(u"resultSetPicker"_qs);
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->currentIndex(), 2);
    // Both directions are tried. The last entry is selected, so one of them has no entry to move
    // to and would prove nothing on its own.
    for (int notches : {1, -1}) {
        UserInput::turnWheel(m_workspace.get(), UserInput::centreOf(picker), notches);
        QCOMPARE(picker->currentIndex(), 2);
        QCOMPARE(activeTab().resultIndex, 2);
        QCOMPARE(m_workspace->grid()->result().columnNames(), QStringList({"three"}));
    }
}

void QueryWorkspaceTest::resultSetPickerShowsTheWholeNumber_data()
{
    QTest::addColumn<int>("statements");
    QTest::addRow("12 statements") << 12;
    QTest::addRow("2,000 statements") << 2000;
}

// The picker is 120 pixels wide at any number of statements, so a long entry may not fit. The test
// reads the texts the widget paints, because currentText() gives the full entry even when the
// drawn one is shortened.
void QueryWorkspaceTest::resultSetPickerShowsTheWholeNumber()
{
    QFETCH(int, statements);
    // As in the window, whose font the workspace inherits.
    QFont font = m_workspace->font();
    font.setPixelSize(15);
    m_workspace->setFont(font);
    QStringList script;
    for (int number = 1; number <= statements; ++number)
        script.append(QStringLiteral("SELECT %1 AS n;").arg(number));
    runInActiveTab(script.join(u'\n'));
    QCOMPARE(activeTab().results.size(), size_t(statements));
    auto *picker = m_workspace->findChild<QComboBox *>(u"resultSetPicker"_qs);
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->width(), 120);
    QCOMPARE(picker->currentText(), QStringLiteral("Statement %1").arg(statements));

    QStyleOptionComboBox option;
    option.initFrom(picker);
    // The style decides where the text field ends and the arrow begins, so the limit for the drawn
    // text is asked from it and not taken from the widget's width.
    const QRect field = picker->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker);
    QString drawn;
    // The entry may be painted in several pieces. They are joined in painting order, and each must
    // end inside the field, with one pixel allowed for rounding.
    for (const DrawnTextTest::Piece &piece : DrawnTextTest::paintedTexts(*picker)) {
        drawn += piece.text;
        QVERIFY2(piece.area.right() <= field.right() + 1, qPrintable(piece.text));
    }
    // Whole, or the word shortened with an ellipsis before the number, which is never cut.
    QVERIFY2(drawn.endsWith(u' ' + QString::number(statements)), qPrintable(drawn));
    QVERIFY2(drawn == picker->currentText()
            || (drawn.contains(u'\u2026') && drawn.startsWith(QStringLiteral("Stat"))),
        qPrintable(drawn));
}

// With a single result there is nothing to choose between. The picker still exists and is merely
// hidden, so it is found first and then checked for visibility.
void QueryWorkspaceTest::oneResultShowsNoPicker()
{
    runInActiveTab(QStringLiteral("SELECT 1"));
    QCOMPARE(activeTab().results.size(), size_t(1));
    QVERIFY(!m_workspace->findChild<QComboBox *>(u"resultSetPicker"_qs)->isVisible());
}

// Explain puts its statement into a new tab and runs it there, leaving the first tab's text and
// result as they were. The leading comment and the empty line go along unchanged, since the server
// skips comments between EXPLAIN and the statement.
void QueryWorkspaceTest::explainOpensAndRunsATab()
{
    const QString sql = QStringLiteral("-- the cheap ones\n\nSELECT * FROM items WHERE price < 20");
    QueryTab tab = activeTab();
    tab.sql = sql;
    m_session->setTab(m_session->tabIndex(), tab);
    m_workspace->run();
    QVERIFY(settle(*m_session));
    // A copy taken before Explain is pressed, to compare the first tab with afterwards.
    const QueryTab before = activeTab();
    QVERIFY(before.result);

    // The whole text, whatever the editor has selected.
    SQLTextView *view = m_workspace->editor()->textView();
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    // Only the last line is selected, which is the whole statement here but not the whole text;
    // the comment in the new tab's SQL shows that the selection was not used.
    view->setTextCursor(cursor);
    QTest::mouseClick(m_workspace->findChild<QPushButton *>(u"explainButton"_qs), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(m_session->tabs().size(), size_t(2));
    const QueryTab explained = activeTab();
    QCOMPARE(explained.title, u"Explain"_qs);
    QCOMPARE(explained.sql, QStringLiteral("EXPLAIN ") + sql);
    QVERIFY(explained.result);
    QVERIFY(explained.result->columnNames().contains(u"select_type"_qs));
    QCOMPARE(m_session->tabs().front().sql, before.sql);
    QCOMPARE(m_session->tabs().front().result, before.result);
}

// The statement explained is the one the cursor stands in. In the third row the DELETE begins at
// position 38 in the editor but at 41 in the tab, because three line breaks before it are two
// characters long there. Position 38 in the tab's text is still the semicolon of the SELECT, so an
// unconverted position would explain the wrong statement.
void QueryWorkspaceTest::explainTakesOneStatement_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("explained");
    const QString two
        = QStringLiteral("SELECT * FROM items WHERE price < 20;\nDELETE FROM items WHERE id = 1;");
    QTest::addRow("cursor in the first statement")
        << two << QKeySequence(Qt::CTRL | Qt::Key_Home)
        << "EXPLAIN SELECT * FROM items WHERE price < 20";
    QTest::addRow("cursor in the second statement")
        << two << QKeySequence(Qt::CTRL | Qt::Key_End) << "EXPLAIN DELETE FROM items WHERE id = 1";
    // A loaded file keeps its CR LF line breaks in the tab, where the editor holds one line feed
    // for each: the cursor counts fewer characters than the tab's text has before it.
    QTest::addRow("cursor at the start of a line, CR LF line breaks")
        << QStringLiteral(
               "SELECT *\r\nFROM items\r\nWHERE price < 20;\r\nDELETE FROM items WHERE id = 1;")
        << QKeySequence(Qt::CTRL | Qt::Key_End, QKeyCombination(Qt::Key_Home))
        << "EXPLAIN DELETE FROM items WHERE id = 1";
}

// The click gives the editor the keyboard and the key sequence then moves the cursor, as a user
// would do it. The expected text is the bare statement behind "EXPLAIN ", without its semicolon or
// the line breaks around it.
void QueryWorkspaceTest::explainTakesOneStatement()
{
    QFETCH(QString, script);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, explained);
    QueryTab tab = activeTab();
    tab.sql = script;
    m_session->setTab(m_session->tabIndex(), tab);
    SQLTextView *view = m_workspace->editor()->textView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton);
    QTest::keySequence(view, keys);
    QTest::mouseClick(m_workspace->findChild<QPushButton *>(u"explainButton"_qs), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(activeTab().title, u"Explain"_qs);
    QCOMPARE(activeTab().sql, explained);
    // Nothing but the plan: no question about changing data, and every row still there.
    QCOMPARE(m_confirm->asked, 0);
    QCOMPARE(activeTab().results.size(), size_t(1));
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT COUNT(*) FROM %1")
                                 .arg(m_database->table(QStringLiteral("items")))),
        Cell(u"3"_qs));
}

void QueryWorkspaceTest::transactionItemsOpenTabsOnly_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("title");
    QTest::addRow("start") << "START TRANSACTION"
                           << "START TRANSACTION;"
                           << "Transaction";
    QTest::addRow("commit") << "COMMIT"
                            << "COMMIT;"
                            << "Commit";
    QTest::addRow("rollback") << "ROLLBACK"
                              << "ROLLBACK;"
                              << "Rollback";
}

// The menu entries write a statement into a new tab and leave running it to the user. No work, no
// result and an unchanged status line together show that nothing was sent.
void QueryWorkspaceTest::transactionItemsOpenTabsOnly()
{
    QFETCH(QString, item);
    QFETCH(QString, sql);
    QFETCH(QString, title);
    auto *button = m_workspace->findChild<QToolButton *>(u"transactionMenu"_qs);
    QCOMPARE(button->text(), u"Transaction"_qs);
    const QList<QAction *> actions = button->menu()->actions();
    QCOMPARE(actions.size(), 3);
    QAction *chosen = nullptr;
    for (QAction *action : actions) {
        if (action->text() == item)
            chosen = action;
    }
    QVERIFY(chosen);
    // Taken before the entry is triggered, because an earlier test may have left any text in the
    // shared session's status.
    const QString status = m_session->status();
    chosen->trigger();
    QVERIFY(!m_session->busy());
    QCOMPARE(m_session->status(), status);
    QCOMPARE(m_session->tabs().size(), size_t(2));
    QCOMPARE(activeTab().sql, sql);
    QCOMPARE(activeTab().title, title);
    QVERIFY(!activeTab().result);
}

// Covers closing with and without unsaved text. After the active last tab is closed, the first tab
// becomes active and not the neighbour, which the title "Query 1" and the empty editor confirm.
void QueryWorkspaceTest::closingTabs()
{
    m_session->newTab(QStringLiteral("SELECT 2"), QStringLiteral("Second"));
    m_session->newTab(QStringLiteral("SELECT 3"), QStringLiteral("Third"));
    // Closing the active last tab makes the first one active.
    QList<QAbstractButton *> closes = tabButtons(*m_workspace, "tabClose");
    QCOMPARE(closes.size(), 3);
    QTest::mouseClick(closes[2], Qt::LeftButton);
    QCOMPARE(m_session->tabs().size(), size_t(2));
    QCOMPARE(activeTab().title, u"Query 1"_qs);
    QCOMPARE(m_workspace->editor()->text(), QString());

    // An unsaved tab asks first; declining keeps it.
    QueryTab second = m_session->tabs()[1];
    second.dirty = true;
    // The flag is set through the session because the second tab is not the active one and cannot
    // be typed into without selecting it. Its close button must work on that tab all the same.
    m_session->setTab(1, second);
    m_confirm->answer = false;
    closes = tabButtons(*m_workspace, "tabClose");
    QTest::mouseClick(closes[1], Qt::LeftButton);
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_confirm->lastTitle, u"Close an unsaved query?"_qs);
    QCOMPARE(m_session->tabs().size(), size_t(2));
    m_confirm->answer = true;
    closes = tabButtons(*m_workspace, "tabClose");
    QTest::mouseClick(closes[1], Qt::LeftButton);
    QCOMPARE(m_session->tabs().size(), size_t(1));
    QCOMPARE(tabButtons(*m_workspace, "tabClose").size(), 0);
}

// Walks the focus chain with the real keys and compares it with the order on screen. New tabs are
// created later than the button that adds them, and Qt's default focus order follows creation, so
// the right order is not a given.
void QueryWorkspaceTest::tabKeyWalksTheTabsInTheirOrder()
{
    m_session->newTab(QStringLiteral("SELECT 2"), QStringLiteral("Second"));
    m_session->newTab(QStringLiteral("SELECT 3"), QStringLiteral("Third"));
    QApplication::setActiveWindow(m_workspace.get());
    QVERIFY(QTest::qWaitForWindowActive(m_workspace.get()));
    // What the keyboard is on, as a screen reader names it.
    const auto name = [](QWidget *widget) {
        // The object name tells which kind of control has the focus and the accessible name which
        // tab it belongs to; together they make an entry such as "tabClose Close Second".
        QAccessibleInterface *shown
            = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        return shown ? widget->objectName() + u' ' + shown->text(QAccessible::Name)
                     : QStringLiteral("(none)");
    };
    const QStringList strip {QStringLiteral("tabSelect Query 1"),
        QStringLiteral("tabClose Close Query 1"), QStringLiteral("tabSelect Second"),
        QStringLiteral("tabClose Close Second"), QStringLiteral("tabSelect Third"),
        QStringLiteral("tabClose Close Third"), QStringLiteral("newTabButton New query tab"),
        QStringLiteral("runButton Run")};

    // Backwards from Run, then forwards again from the first tab: the tabs in the order shown,
    // and nothing in between that does nothing.
    m_workspace->findChild<QWidget *>(QStringLiteral("runButton"))->setFocus(Qt::TabFocusReason);
    QStringList backwards;
    // Eight stops need seven steps. Going backwards from Run, the seven stops before it are
    // collected, each put in front of the last, so the list reads from left to right. Every key
    // goes to whichever widget has the focus at that moment.
    for (qsizetype step = 1; step < strip.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backwards.prepend(name(QApplication::focusWidget()));
    }
    QCOMPARE(backwards, strip.mid(0, strip.size() - 1));
    // The backward walk has ended on the first tab, so that stop is noted first and seven steps
    // forward lead to Run again, giving all eight.
    QStringList forwards {name(QApplication::focusWidget())};
    for (qsizetype step = 1; step < strip.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forwards.append(name(QApplication::focusWidget()));
    }
    QCOMPARE(forwards, strip);

    // Space on a tab chooses it; the keyboard stays on that tab.
    m_session->setActiveTab(m_session->tabs()[0].id);
    QAbstractButton *second = tabButtons(*m_workspace, "tabSelect")[1];
    second->setFocus(Qt::TabFocusReason);
    // Choosing a tab updates the strip. The focus must be on the same tab after that, or the next
    // Tab key would start from somewhere else.
    QTest::keyClick(second, Qt::Key_Space);
    QCOMPARE(activeTab().title, QStringLiteral("Second"));
    QTRY_COMPARE(name(QApplication::focusWidget()), strip[2]);
}

// A selected row belongs to the result it was chosen in. Kept across a change of tab, the number
// would point at an unrelated row of the other result, so choosing a tab sets it to -1, also when
// that tab is already active.
void QueryWorkspaceTest::selectingATabClearsTheGridSelection()
{
    QueryTab first = activeTab();
    first.sql = QStringLiteral("SELECT id FROM items ORDER BY id");
    m_session->setTab(m_session->tabIndex(), first);
    m_workspace->run();
    QVERIFY(settle(*m_session));
    const QUuid firstId = m_session->activeTab();
    m_session->newTab(QStringLiteral("SELECT 'x' AS other"), std::nullopt);
    m_workspace->run();
    QVERIFY(settle(*m_session));
    // Gives the session a row to lose; without it the value could be -1 from the start and the
    // check would prove nothing.
    m_session->setSelectedRow(0);

    QTest::mouseClick(tabButtons(*m_workspace, "tabSelect").front(), Qt::LeftButton);
    QCOMPARE(m_session->activeTab(), firstId);
    QCOMPARE(m_session->selectedRow(), -1);
    QCOMPARE(m_workspace->grid()->result().columnNames(), QStringList({"id"}));
    QCOMPARE(m_workspace->grid()->model()->rowCount(), 3);

    // Selecting the tab that is already active does the same.
    m_session->setSelectedRow(1);
    QTest::mouseClick(tabButtons(*m_workspace, "tabSelect").front(), Qt::LeftButton);
    QCOMPARE(m_session->selectedRow(), -1);
}

// Mouse, keyboard and right click must all report the row through the same signal, once for each
// pick.
void QueryWorkspaceTest::gridSelectionFollowsEveryPick()
{
    runInActiveTab(QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    NativeGrid *grid = m_workspace->grid();
    grid->table()->setFocus();
    std::vector<qint64> picks;
    // The connection ends when this object does. It is declared after the list, so it is destroyed
    // before it, also when a check fails and returns early, and the shared session never calls a
    // lambda whose list is gone.
    const QObject watch;
    connect(m_session.get(), &ServerSession::selectedRowChanged, &watch,
        [&] { picks.push_back(m_session->selectedRow()); });

    UserInput::clickCell(grid, 2);
    UserInput::clickCell(grid, 0);
    QCOMPARE(m_session->selectedRow(), 0);
    QTest::keyClick(grid->table(), Qt::Key_Down);
    QCOMPARE(m_session->selectedRow(), 1);
    QCOMPARE(UserInput::rightClickCell(grid, 2, 1).value(0), u"Copy cell"_qs);
    QCOMPARE(m_session->selectedRow(), 2);
    QCOMPARE(grid->tableSelectedRow(), 2);
    // One entry for each of the four picks: click on row 2, click on row 0, Down to row 1, right
    // click on row 2. A repeated or intermediate signal would show up as an extra number.
    QCOMPARE(picks, std::vector<qint64>({2, 0, 1, 2}));
}

// Either flag is enough to switch editing off. The rule is checked by itself first and then
// through a workspace whose profile is read-only.
void QueryWorkspaceTest::gridEditsFollowBusyAndReadOnly()
{
    QCOMPARE(QueryWorkspaceRules::gridEditable(false, false), true);
    QCOMPARE(QueryWorkspaceRules::gridEditable(true, false), false);
    QCOMPARE(QueryWorkspaceRules::gridEditable(false, true), false);

    // A read-only profile, shown without a server: its tab carries a result.
    ConnectionProfile profile = rootProfile();
    profile.readOnly = true;
    std::shared_ptr<ServerSession> readOnly = ServerSession::create(profile, services(m_confirm));
    QueryResult result;
    Field field;
    field.name = QStringLiteral("id");
    field.table = QStringLiteral("items");
    field.originalName = QStringLiteral("id");
    field.primary = true;
    result.fields = {field};
    result.rows = {Row {QStringLiteral("1")}};
    QueryTab tab = readOnly->tabs().front();
    // The shown result and the list of results are separate fields of the tab, so a result that
    // does not come from a run has to be put into both.
    tab.result = result;
    tab.results = {result};
    readOnly->setTab(0, tab);
    QueryWorkspace workspace(readOnly.get());
    QCOMPARE(workspace.grid()->result(), result);
    QVERIFY(!workspace.grid()->isEditable());
}

// Uses a session that is created but not connected, so the header and the notice can be tested
// with a made-up result and no query.
void QueryWorkspaceTest::truncatedResultAndEmptyState()
{
    std::shared_ptr<ServerSession> local
        = ServerSession::create(rootProfile(), services(m_confirm));
    QueryWorkspace workspace(local.get());
    workspace.show();
    // No result: the header still shows its fixed parts.
    QVERIFY(workspace.resultHeader()->isVisible());
    QCOMPARE(workspace.findChild<QLabel *>(u"editHint"_qs)->text(),
        u"Double-click source values to edit"_qs);
    QVERIFY(workspace.findChild<QToolButton *>(u"exportButton"_qs)->isVisible());
    QVERIFY(!workspace.findChild<QLabel *>(u"resultCounts"_qs)->isVisible());
    QCOMPARE(workspace.findChild<QStackedWidget *>(u"resultArea"_qs)->currentWidget()->objectName(),
        u"emptyResults"_qs);

    QueryResult result;
    Field field;
    field.name = QStringLiteral("n");
    result.fields = {field};
    // Neither the label nor the counts work out that the limit was reached; the flag set on the
    // next line says so. The same number is shown in two ways, "10,000" in the notice and "10000"
    // in the counts.
    result.rows = QList<Row>(10000, Row {QStringLiteral("1")});
    result.truncated = true;
    QueryTab tab = local->tabs().front();
    tab.result = result;
    tab.results = {result};
    local->setTab(0, tab);
    auto *truncated = workspace.findChild<QLabel *>(u"truncatedLabel"_qs);
    QVERIFY(truncated->isVisible());
    QCOMPARE(truncated->text(), u"10,000 row display limit"_qs);
    QCOMPARE(
        workspace.findChild<QLabel *>(u"resultCounts"_qs)->text(), u"10000 rows · 1 columns"_qs);
}

// Follows one edit from the grid's cell through the session to the server. The new name stays in
// the table after the test, and so it is the one test here that changes stored values.
void QueryWorkspaceTest::cellEditReachesServer()
{
    runInActiveTab(QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    NativeGrid *grid = m_workspace->grid();
    QVERIFY(grid->isEditable());

    const QModelIndex cell = grid->model()->index(0, 1);
    grid->table()->setCurrentIndex(cell);
    // Opens the editor directly instead of by a double click; it then exists as a child of the
    // table and can be found there.
    grid->table()->edit(cell);
    auto *editor = grid->table()->findChild<GridCell *>();
    QVERIFY(editor);
    // The editor holds the old value, and with all of it selected the typed text replaces it
    // instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, u"anchor chain"_qs);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(settle(*m_session));
    QVERIFY2(!m_session->error(), qPrintable(m_session->error().value_or(QString())));
    QCOMPARE(m_session->status(), u"Cell saved · rerun the query to refresh derived values"_qs);
    // Read back through the admin connection, which shows that the change is stored and visible
    // outside the session, not just present in the grid.
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT name FROM %1 WHERE id = 1")
                                 .arg(m_database->table(QStringLiteral("items")))),
        Cell(u"anchor chain"_qs));
    QCOMPARE(grid->model()->valueText(0, 1), u"anchor chain"_qs);
}

// First looks at the pixels of the divider, then drags it. The picture is taken from the splitter,
// not from the handle alone, so that it includes three pixels of the pane on each side to compare
// with.
void QueryWorkspaceTest::dividerShowsBetweenEditorAndResults()
{
    QVERIFY(QTest::qWaitForWindowExposed(m_workspace.get()));
    // In a QSplitter, handle 0 is never shown; handle 1 is the one between the first and the
    // second pane.
    auto *split = m_workspace->findChild<QSplitter *>(u"querySplit"_qs);
    QVERIFY(split);
    // The divider as drawn in the window, with the panes on either side of it.
    const QRect handle = split->handle(1)->geometry();
    const QImage image = split->grab(handle.adjusted(0, -3, 0, 3)).toImage();
    const int x = image.width() / 2;
    const QColor above = image.pixelColor(x, 0), below = image.pixelColor(x, image.height() - 1);
    int darkest = 255;
    // Goes down one column of pixels and keeps the darkest value, so it does not matter in which
    // row of the handle the line is drawn.
    for (int y = 0; y < image.height(); ++y)
        darkest = std::min(darkest, image.pixelColor(x, y).value());
    // The hairline colour over white, as every other hairline of the window.
    const int line = 255 - qRound(255 * Palette::line().alphaF());
    // An alpha of 0.2 would give 255 - 51 = 204: the darkest pixel may then be at most 206, and
    // both panes must be more than 10 lighter than it. The second condition rules out a picture
    // that is dark all over.
    QVERIFY2(darkest <= line + 2 && darkest + 10 < std::min(above.value(), below.value()),
        qPrintable(QStringLiteral("darkest %1, panes %2 and %3")
                       .arg(darkest)
                       .arg(above.name(), below.name())));
    QVERIFY(split->handleWidth() >= 3);

    // Dragged, it moves the panes' border.
    const int editorHeight = split->widget(0)->height();
    QWidget *grip = split->handle(1);
    const QPoint middle = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, middle);
    // Built by hand so that the left button counts as held during the move; a splitter handle
    // ignores moves without it. The button that caused the event is none, as a move is not a
    // press.
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(0, 60)),
        QPointF(grip->mapToGlobal(middle + QPoint(0, 60))), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, middle + QPoint(0, 60));
    // Dragging down by 60 pixels must make the upper pane exactly that much taller.
    QCOMPARE(split->widget(0)->height(), editorHeight + 60);
}

// Compares addresses, not values, because copies with equal rows would pass any comparison of
// contents. A large result must not be duplicated or loaded again at each keystroke or change of
// tab, and the two signal spies on the model would show such a reload.
void QueryWorkspaceTest::resultsAreSharedAcrossKeysAndTabs()
{
    runInActiveTab(QStringLiteral("SELECT id, name FROM items;\nSELECT id, price FROM items"));
    NativeGrid *grid = m_workspace->grid();
    const QUuid first = activeTab().id;
    // Where the rows of the shown result and of the grid live: one copy, held by all.
    const auto sessionRows = [&] {
        const QueryTab &tab = m_session->tabs()[size_t(m_session->tabIndex())];
        // as_const selects the const front(). The other one may detach a shared QList, which would
        // make a copy and return an address that nobody else holds.
        return std::pair(&std::as_const(tab.result->rows).front(),
            &std::as_const(tab.results.back().rows).front());
    };
    const auto gridRows = [&] { return &std::as_const(grid->result().rows).front(); };
    // The addresses right after the run serve as reference for the rest of the test. The first
    // comes from the shown result and the second from the last entry of the list, and they must be
    // the same.
    const auto [shown, last] = sessionRows();
    QCOMPARE(shown, last);
    QCOMPARE(gridRows(), shown);

    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(grid->model(), &QAbstractItemModel::dataChanged);
    SQLTextView *view = m_workspace->editor()->textView();
    view->setFocus();
    // Eight characters, each of them a rewrite of the tab in the session. The rows have to stay
    // where they are through all of these.
    QTest::keyClicks(view, u" -- more"_qs);
    QCOMPARE(sessionRows().first, shown);
    QCOMPARE(gridRows(), shown);

    QTest::mouseClick(m_workspace->findChild<QToolButton *>(u"newTabButton"_qs), Qt::LeftButton);
    QVERIFY(activeTab().id != first);
    QTest::mouseClick(tabButtons(*m_workspace, "tabSelect").front(), Qt::LeftButton);
    QCOMPARE(activeTab().id, first);
    QCOMPARE(sessionRows().first, shown);
    QCOMPARE(gridRows(), shown);
    // Nothing was loaded into the grid again.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 0);
}

// Saves a picture of a filled screen: two tabs, a script with two statements and the first of its
// results. Apart from reaching that state and saving the file, nothing is compared.
void QueryWorkspaceTest::screenshot()
{
    QueryTab tab = activeTab();
    tab.sql = QStringLiteral("SELECT id, name, price\nFROM items\nORDER BY price DESC;\nSELECT "
                             "COUNT(*) AS n FROM items");
    m_session->setTab(m_session->tabIndex(), tab);
    m_session->newTab(QStringLiteral("SHOW TABLES"), QStringLiteral("Tables"));
    QTest::mouseClick(tabButtons(*m_workspace, "tabSelect").front(), Qt::LeftButton);
    m_workspace->run();
    QVERIFY(settle(*m_session));
    // After the run the last result is on show, which is a single count; the first entry brings
    // back the table with three columns.
    QVERIFY(UserInput::pickEntry(m_workspace->findChild<QComboBox *>(u"resultSetPicker"_qs), 0));
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(TestSupport::Screenshots().save(m_workspace.get(), u"query-workspace"_qs));
}

// Answers the file dialogs with handlers that return a path in a temporary folder, then follows a
// query through saving, exporting and opening. The tab opened at the end must show the same text
// that was typed into the first one.
void QueryWorkspaceTest::fileButtonsReachTheSession()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    UserQuestions::SaveRequest asked;
    // Keeps the request, so the suggested name can be checked, and uses that name for the file.
    // The same handler therefore serves both the query and the export, which end up as different
    // files.
    m_confirm->save = [&](const UserQuestions::SaveRequest &request) {
        asked = request;
        return std::optional<QString>(folder.filePath(request.suggestedName));
    };
    QueryTab tab = activeTab();
    tab.sql = QStringLiteral("SELECT name FROM items ORDER BY id");
    tab.dirty = true;
    m_session->setTab(m_session->tabIndex(), tab);

    QTest::mouseClick(m_workspace->findChild<QToolButton *>(u"saveButton"_qs), Qt::LeftButton);
    QCOMPARE(asked.suggestedName, u"Query 1.sql"_qs);
    // Saving clears the unsaved mark, and the bullet disappears from the strip with it.
    QVERIFY(!activeTab().dirty);
    QCOMPARE(tabButtons(*m_workspace, "tabSelect").front()->text(), u"Query 1"_qs);
    QFile saved(folder.filePath(u"Query 1.sql"_qs));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), tab.sql);

    m_workspace->run();
    QVERIFY(settle(*m_session));
    QTest::mouseClick(m_workspace->findChild<QToolButton *>(u"exportButton"_qs), Qt::LeftButton);
    QCOMPARE(m_session->status(), u"Exported 3 displayed rows"_qs);
    QVERIFY(QFile::exists(folder.filePath(u"query-results.csv"_qs)));
    // The handler refers to variables of this function, while the recorder lives on for other
    // tests, so it is removed once the export is done.
    m_confirm->save = nullptr;

    m_confirm->open = [&](const UserQuestions::OpenRequest &) {
        return std::optional<QString>(saved.fileName());
    };
    QTest::mouseClick(m_workspace->findChild<QToolButton *>(u"openButton"_qs), Qt::LeftButton);
    m_confirm->open = nullptr;
    // The opened file gets a tab of its own, titled with the file name including its ending, while
    // the tab it was saved from stays open as it was.
    QCOMPARE(m_session->tabs().size(), size_t(2));
    QCOMPARE(activeTab().title, u"Query 1.sql"_qs);
    QCOMPARE(m_workspace->editor()->text(), tab.sql);
}

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in a .cpp and not in a header, so the code that moc generates for it has to be included at the
// end.
QTEST_MAIN(QueryWorkspaceTest)
#include "tst_query_workspace.moc"
