// The session view driven through its controls against the test server: the frame, the mode
// panes, the table workspace and the server, users and history screens.
#include "controls/NativeGrid.h"
#include "screens/DialogQuestions.h"
#include "screens/HistoryList.h"
#include "screens/QueryBuilderView.h"
#include "screens/QueryWorkspace.h"
#include "screens/ServerScreens.h"
#include "screens/SessionRules.h"
#include "screens/SessionView.h"
#include "screens/TableWorkspace.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"
#include "sheets/ManagementView.h"
#include "tests/controls/DrawnText.h"
#include "tests/controls/Screenshots.h"
#include "tests/controls/UserInput.h"
#include "tests/harness/QueuedSteps.h"
#include "tests/session/SessionTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QClipboard>
#include <QTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QApplication>

using namespace Velmorant;
using namespace Velmorant::SessionTest;

namespace {

// Enough for three pages of 200: 200, 200 and 50 rows. Half of the ids are odd, 225 of them, so a
// filter on "odd" still fills a page. The paging and filter tests count on these figures.
constexpr int tableRows = 450;

} // namespace

class SessionViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void disconnectedPanelConnects();
    void longNamesEndInAnEllipsis_data();
    void longNamesEndInAnEllipsis();
    void topBarFollowsDatabaseTableAndMode();
    void topBarPathIsEvenlySpaced();
    void connectionMenu();
    void connectionMenuButtonKeepsItsSymbol();
    void fieldsKeepALongPaste();
    void cancelShowsForARunningStatement();
    void cancelStopsOnlyTheStatementItWasPressedFor();
    void namesWithMarkupShowAsTyped();
    void statusTipShowsNamesAsTyped();
    void ampersandsInItemsShowAsWritten();
    void encryptedConnectionShowsTLSBadge();
    void lostConnectionShowsDisconnected();
    void reconnectWorksWhereTheSessionShows_data();
    void reconnectWorksWhereTheSessionShows();
    void refreshThatLetsGoOfTheTableClearsItsRows_data();
    void refreshThatLetsGoOfTheTableClearsItsRows();
    void modeButtonsAndManageItemsSwitchPanes();
    void variablesSwitchBeforeTheyArrive();
    void menusFollowTheirRules();
    void importExportItemsReachSession();
    void scriptRestoreLeavesTheSessionAsItWas_data();
    void scriptRestoreLeavesTheSessionAsItWas();
    void dataGridShowsPageAndPages();
    void filterSortAndPageSizeReachSession();
    void cellEditReachesServer();
    void deleteRowAsksAndDeletes();
    void gridSelectionFollowsEveryPick();
    void pageSizeIgnoresTheWheelUnlessFocused();
    void destructiveActionsOpenReviewTabs();
    void renameCancelledOrEmptyOpensNothing();
    void sheetsOpenWithTheSelectedColumn();
    void readOnlyProfileDisablesWrites();
    void errorAlertShowsSessionErrorOnce();
    void usersScreenOpensGrantsForReview();
    void historyShowsThisConnectionOnly();
    void historyDrawsTheHeadOfALongScript();
    void historyMakesNoWidgetPerEntry();
    void historyStatementStaysSelectable();
    void historySelectionStaysAndCopies();
    void historyDrawsSQLLeftToRight_data();
    void historyDrawsSQLLeftToRight();
    void historyEntriesTakeTheArrowsAndAreRead();
    void wheelOverAHistoryStatementScrollsTheList();
    void historyButtonsTakeTheKeyboard();
    void droppedSessionIsLetGo();
    void screenshotOverRealTable();

private:
    void makeView(bool readOnly = false, TLSMode tls = TLSMode::Disabled);
    void showView(const ConnectionProfile &profile);
    void connectSession();
    void openTable(const QString &table = QStringLiteral("items"));
    QString currentPane() const;
    QAction *action(const char *name) const;
    void openMenu(const char *name) const;
    template <typename T> T *child(const char *name) const
    {
        T *found = m_view->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child named %s", name);
        return found;
    }
    const QueryTab &activeTab() const { return m_session->tabs()[size_t(m_session->tabIndex())]; }
    void selectGridRow(NativeGrid *grid, int row);
    // A click on a history row's "Open in editor", at the point where it is drawn in the window.
    void clickOpenInEditor(HistoryScreen *history, int row);
    // A connected view whose store holds these statements of its profile, oldest first, showing
    // its history screen; none when that failed.
    HistoryScreen *showHistory(const QStringList &statements);

    std::unique_ptr<Admin> m_admin;
    std::unique_ptr<ScratchDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<AppStore> m_store;
    std::shared_ptr<ConfirmRecorder> m_confirm;
    ConnectionProfile m_profile;
    // Handed out by the store in showView and not owned here. It can be used only while the store
    // keeps the session, so cleanup clears it together with the store.
    ServerSession *m_session = nullptr;
    std::unique_ptr<SessionView> m_view;
};

void SessionViewTest::initTestCase()
{
    m_admin = std::make_unique<Admin>();
    m_db = std::make_unique<ScratchDatabase>(*m_admin, QStringLiteral("vt_sview"));
}

void SessionViewTest::cleanupTestCase()
{
    m_db.reset();
    m_admin.reset();
}

void SessionViewTest::init()
{
    // Every test gets its table afresh: some of them change rows.
    m_admin->run(QStringLiteral("DROP VIEW IF EXISTS ") + m_db->table(QStringLiteral("item_ids")));
    m_admin->run(QStringLiteral("DROP TABLE IF EXISTS ") + m_db->table(QStringLiteral("items")));
    m_admin->run(QStringLiteral("CREATE TABLE ") + m_db->table(QStringLiteral("items"))
        + QStringLiteral(
            " (id INT PRIMARY KEY, name VARCHAR(40), note TEXT, KEY by_name (name, id))"));
    QStringList values;
    for (int id = 1; id <= tableRows; ++id)
        values.append(QStringLiteral("(%1, 'item %2', '%3')")
                          .arg(id)
                          .arg(id, 3, 10, QLatin1Char('0'))
                          .arg(id % 2 ? QStringLiteral("odd") : QStringLiteral("even")));
    m_admin->run(QStringLiteral("INSERT INTO ") + m_db->table(QStringLiteral("items"))
        + QStringLiteral(" VALUES ") + values.join(u','));
    m_admin->run(QStringLiteral("CREATE VIEW ") + m_db->table(QStringLiteral("item_ids"))
        + QStringLiteral(" AS SELECT id FROM ") + m_db->table(QStringLiteral("items")));

    m_confirm = std::make_shared<ConfirmRecorder>();
    // The rename dialog, where a test does not answer it.
    m_confirm->dialogs = std::make_shared<DialogQuestions>();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_store = std::make_unique<AppStore>(m_folder->path(), services(m_confirm));
}

void SessionViewTest::cleanup()
{
    m_view.reset();
    m_store.reset();
    m_session = nullptr;
    m_confirm.reset();
    m_folder.reset();
}

void SessionViewTest::makeView(bool readOnly, TLSMode tls)
{
    ConnectionProfile profile = rootProfile();
    profile.readOnly = readOnly;
    profile.tls = tls;
    showView(profile);
}

void SessionViewTest::showView(const ConnectionProfile &profile)
{
    m_profile = profile;
    // The session has to exist before the view is built, because the view takes store and session
    // as plain pointers. Waiting for exposure matters too: visibility checks, clicks at positions
    // and grabs need a window that is really shown. m_profile keeps the copy whose id and name the
    // tests compare with.
    m_session = m_store->session(m_profile);
    m_store->setSelected(m_profile.id);
    m_view = std::make_unique<SessionView>(m_store.get(), m_session);
    m_view->resize(1180, 760);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void SessionViewTest::connectSession()
{
    // connect only starts the work, and settle waits until it is done. A failed check in a helper
    // like this one marks the test as failed but returns from the helper, not from the test that
    // called it.
    m_session->connect();
    QVERIFY(settle(*m_session));
    QVERIFY2(m_session->connected(), qPrintable(m_session->error().value_or(QString())));
}

void SessionViewTest::openTable(const QString &table)
{
    m_session->selectTable(table, m_db->name());
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());
    QCOMPARE(m_session->mode(), WorkspaceMode::Data);
    // The page-size watcher looks once the writes are done.
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(settle(*m_session));
}

QString SessionViewTest::currentPane() const
{
    return child<QStackedWidget>("contentPane")->currentWidget()->objectName();
}

QAction *SessionViewTest::action(const char *name) const
{
    return child<QAction>(name);
}

void SessionViewTest::openMenu(const char *name) const
{
    // What opening the menu does before it is drawn.
    emit child<QMenu>(name)->aboutToShow();
}

void SessionViewTest::selectGridRow(NativeGrid *grid, int row)
{
    // Selects through the table's own selection, so the row need not be in view. The check behind
    // it makes sure that the grid reports the same row before a test reads buttons that depend on
    // it.
    grid->table()->selectRow(row);
    QCOMPARE(grid->tableSelectedRow(), qint64(row));
}

void SessionViewTest::disconnectedPanelConnects()
{
    makeView();
    auto *body = child<QStackedWidget>("sessionBody");
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("disconnectedPanel"));
    QCOMPARE(child<QLabel>("disconnectedName")->text(), m_profile.name);
    QCOMPARE(child<QLabel>("disconnectedAddress")->text(),
        QStringLiteral("root @ 127.0.0.1:") + QString::number(TestEnvironment::port()));
    QCOMPARE(child<QLabel>("disconnectedTLS")->text(), QStringLiteral("Disabled — unencrypted"));
    QVERIFY(!child<QWidget>("transportBadge")->isVisible());
    QVERIFY(!child<QWidget>("serverVersion")->isVisible());
    QVERIFY(!child<QWidget>("workspaceToolbar")->isVisible());
    QCOMPARE(child<QLabel>("statusText")->text(), QStringLiteral("Disconnected"));
    QCOMPARE(child<QLabel>("identityText")->text(), QStringLiteral("root@127.0.0.1"));
    QVERIFY(!child<QWidget>("readOnlyLock")->isVisible());

    // The click only starts the connect. The next lines run before the work is finished, so they
    // see a busy session and the indicator in place of the button. Moved behind settle they would
    // look at the finished state.
    QTest::mouseClick(child<QPushButton>("connectButton"), Qt::LeftButton);
    QVERIFY(m_session->busy());
    QVERIFY(child<QWidget>("connectingIndicator")->isVisible());
    QVERIFY(!child<QWidget>("connectButton")->isVisible());
    QVERIFY(child<QWidget>("busyIndicator")->isVisible());
    // A connect has no statement to cancel.
    QVERIFY(!child<QWidget>("cancelQueryButton")->isVisible());
    QVERIFY(settle(*m_session));
    QVERIFY(m_session->connected());

    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("connectedWorkspace"));
    QVERIFY(child<QWidget>("workspaceToolbar")->isVisible());
    QVERIFY(child<QWidget>("transportBadge")->isVisible());
    QCOMPARE(child<QLabel>("transportText")->text(), QStringLiteral("TCP"));
    QCOMPARE(child<QWidget>("transportBadge")->toolTip(), QString());
    // The label draws a picture, so the test reads the name of its symbol from a property.
    QCOMPARE(
        child<QLabel>("transportSymbol")->property("symbol").toString(), QStringLiteral("network"));
    QCOMPARE(child<QLabel>("serverVersion")->text(), m_session->version());
    QVERIFY(!m_session->version().isEmpty());
    QVERIFY(child<QLabel>("statusText")->text().startsWith(QStringLiteral("Connected · MySQL ")));
    QVERIFY(!child<QWidget>("cancelQueryButton")->isVisible());
    QVERIFY(child<QWidget>("statusDot")->isVisible());
    QCOMPARE(currentPane(), QStringLiteral("queryWorkspace"));

    // Disconnecting falls back to the panel.
    m_session->disconnect();
    // There is no settle here: disconnecting takes effect within the call and the body follows at
    // once.
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("disconnectedPanel"));
}

void SessionViewTest::longNamesEndInAnEllipsis_data()
{
    QTest::addColumn<QString>("label");
    // What stays whole at the end of the text.
    QTest::addColumn<QString>("end");
    const QString port = QString::number(TestEnvironment::port());
    QTest::addRow("disconnected panel: name") << "disconnectedName"
                                              << "the end";
    QTest::addRow("disconnected panel: address") << "disconnectedAddress" << u':' + port;
    QTest::addRow("top bar: name") << "profileName"
                                   << "the end";
}

void SessionViewTest::longNamesEndInAnEllipsis()
{
    QFETCH(QString, label);
    QFETCH(QString, end);
    ConnectionProfile profile = rootProfile();
    profile.name = QStringLiteral("Reporting replica ").repeated(8) + QStringLiteral("the end");
    profile.user = QStringLiteral("reporting_").repeated(12);
    showView(profile);
    auto *shown = child<QLabel>(label.toLatin1().constData());
    QVERIFY(shown->isVisible());
    QString drawn;
    for (const DrawnTextTest::Piece &piece : DrawnTextTest::paintedTexts(*shown)) {
        drawn += piece.text;
        // Inside the label, which itself lies inside the view: nothing is cut at an edge.
        QVERIFY2(piece.area.left() >= -1 && piece.area.right() <= shown->width() + 1,
            qPrintable(piece.text));
    }
    QVERIFY(shown->mapTo(m_view.get(), QPoint(shown->width(), 0)).x() <= m_view->width());
    QVERIFY2(drawn.contains(u'\u2026'), qPrintable(drawn));
    QVERIFY2(drawn.endsWith(end), qPrintable(drawn));
    QVERIFY(shown->text().endsWith(end));
}

void SessionViewTest::topBarFollowsDatabaseTableAndMode()
{
    makeView();
    connectSession();
    QVERIFY(child<QWidget>("noDatabase")->isVisible());
    QVERIFY(!child<QWidget>("databaseName")->isVisible());
    QVERIFY(!child<QWidget>("tableName")->isVisible());
    // Without a database "Refresh navigator" reads the database list again, and only that.
    QTest::mouseClick(child<QAbstractButton>("refreshNavigatorButton"), Qt::LeftButton);
    QCOMPARE(m_session->status(), QStringLiteral("Refreshing databases…"));
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());
    // The list of databases has arrived, but the table list stays empty because no database has
    // been chosen yet.
    QVERIFY(m_session->databases().contains(m_db->name()));
    QVERIFY(m_session->tables().isEmpty());

    openTable();
    QVERIFY(!child<QWidget>("noDatabase")->isVisible());
    QCOMPARE(child<QLabel>("databaseName")->text(), m_db->name());
    QVERIFY(child<QWidget>("tableSlash")->isVisible());
    QCOMPARE(child<QLabel>("tableName")->text(), QStringLiteral("items"));
    QCOMPARE(child<QLabel>("profileName")->text(), m_profile.name);

    // The loop changes the mode alone and leaves the table open in the session. Going to Relations
    // afterwards brings the name back without another selectTable, so the bar hides the name and
    // does not forget it.
    for (WorkspaceMode mode : {WorkspaceMode::Query, WorkspaceMode::Builder, WorkspaceMode::Server,
             WorkspaceMode::Users, WorkspaceMode::History}) {
        m_session->setMode(mode);
        QVERIFY(child<QWidget>("databaseName")->isVisible());
        QVERIFY(!child<QWidget>("tableName")->isVisible());
        QVERIFY(!child<QWidget>("tableSlash")->isVisible());
    }
    m_session->setMode(WorkspaceMode::Relations);
    QVERIFY(child<QWidget>("tableName")->isVisible());

    QTest::mouseClick(child<QAbstractButton>("refreshNavigatorButton"), Qt::LeftButton);
    // The same button now does another job: with a database chosen it reloads that database, which
    // the status text shows while the work is running.
    QCOMPARE(m_session->status(), QStringLiteral("Loading ") + m_db->name() + QStringLiteral("…"));
    QVERIFY(settle(*m_session));
}

void SessionViewTest::topBarPathIsEvenlySpaced()
{
    // Short names, narrower than the label's ellipsis form "W…W".
    const QString database = QStringLiteral("shop");
    m_admin->run(QStringLiteral("CREATE DATABASE IF NOT EXISTS shop"));
    // The guard runs on each way out of the test, also when a failed check returns early, so the
    // database is dropped in that case too.
    const auto dropped = qScopeGuard([&] { m_admin->run(QStringLiteral("DROP DATABASE shop")); });
    m_admin->run(QStringLiteral("CREATE TABLE IF NOT EXISTS shop.o (id INT PRIMARY KEY)"));
    makeView();
    connectSession();
    m_session->selectTable(QStringLiteral("o"), database);
    QVERIFY(settle(*m_session));
    QCOMPARE(child<QLabel>("tableName")->text(), QStringLiteral("o"));

    // From the end of each name's text to the slash after it.
    const auto gapAfter = [&](const char *name, const QWidget *next) {
        // Measured from the end of the drawn text and not from the label's right edge. A label
        // wider than its text would hide the extra room in its own width, and this sum brings it
        // out: with x at 100, text 30 wide and the next widget at 142, the gap is 12, the middle
        // of the accepted 11 to 13.
        const auto *label = child<QLabel>(name);
        return next->x() - (label->x() + label->fontMetrics().horizontalAdvance(label->text()));
    };
    const int afterDatabase = gapAfter("databaseName", child<QWidget>("tableSlash"));
    // The layout's spacing, as between every other item of the bar.
    QVERIFY2(
        afterDatabase >= 11 && afterDatabase <= 13, qPrintable(QString::number(afterDatabase)));
}

void SessionViewTest::connectionMenu()
{
    makeView();
    openMenu("connectionMenuPopup");
    QCOMPARE(action("connectAction")->text(), QStringLiteral("Connect"));
    QVERIFY(action("connectAction")->isEnabled());
    QVERIFY(action("editConnectionAction")->isEnabled());
    action("connectAction")->trigger();
    QVERIFY(m_session->busy());
    // While connecting: "Connect" stays enabled, editing is not offered.
    QVERIFY(action("connectAction")->isEnabled());
    QVERIFY(!action("editConnectionAction")->isEnabled());
    QVERIFY(settle(*m_session));
    QVERIFY(m_session->connected());
    QCOMPARE(action("connectAction")->text(), QStringLiteral("Disconnect"));
    QVERIFY(action("connectAction")->isEnabled());

    // Being busy with other work is not the same as connecting: here the session is connected, so
    // the item, which now means Disconnect, is disabled, while during the connect it stayed
    // enabled.
    m_session->loadTables(m_db->name());
    QVERIFY(m_session->busy());
    QVERIFY(!action("connectAction")->isEnabled());
    QVERIFY(!action("editConnectionAction")->isEnabled());
    QVERIFY(settle(*m_session));

    // The action hands its request to the store: editingProfile receives a copy of the profile and
    // showConnection is set. The view itself changes nothing here.
    action("editConnectionAction")->trigger();
    QVERIFY(m_store->editingProfile().has_value());
    QCOMPARE(*m_store->editingProfile(), m_profile);
    QVERIFY(m_store->showConnection());

    action("connectAction")->trigger();
    QVERIFY(!m_session->connected());
    QCOMPARE(child<QStackedWidget>("sessionBody")->currentWidget()->objectName(),
        QStringLiteral("disconnectedPanel"));
}

void SessionViewTest::connectionMenuButtonKeepsItsSymbol()
{
    makeView();
    auto *button = child<QToolButton>("connectionMenu");
    auto *menu = child<QMenu>("connectionMenuPopup");
    const auto chooseFromMenu = [&](const char *name) {
        QTest::mouseMove(button);
        // The click opens the popup's own event loop; the item is clicked from inside it.
        QTimer::singleShot(0, menu, [&, name] {
            QVERIFY(menu->isVisible());
            const QPoint item = menu->actionGeometry(action(name)).center();
            QTest::mouseMove(menu, item);
            QTest::mouseClick(menu, Qt::LeftButton, {}, item);
        });
        // The click returns only after the popup has closed, which is why the timer above has to
        // be set before it. The timer's function refers to locals, and they are still alive when
        // it fires because it fires inside this call.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!menu->isVisible());
    };
    // White dots on the dark bar: neither a blank square nor nothing at all.
    const auto whiteShare = [&] {
        // Takes the button's area out of the drawn bar, so background and symbol are judged
        // together. A pixel counts as white above a lightness of 200 out of 255, and the result is
        // a share of the image's own pixels, which keeps it independent of the screen's scale.
        const QImage image = child<QWidget>("topBar")->grab(button->geometry()).toImage();
        int white = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                white += image.pixelColor(x, y).lightness() > 200;
        return double(white) / (image.width() * image.height());
    };
    const double before = whiteShare();
    // A share under 0.01 would mean that no dots are drawn, one over 0.3 that the area is filled.
    // The value is kept, and after each menu choice the new share has to lie within 0.02 of it, so
    // a button that changes its look after use fails.
    QVERIFY2(before > 0.01 && before < 0.3, qPrintable(QString::number(before)));

    chooseFromMenu("connectAction");
    QVERIFY(settle(*m_session));
    QVERIFY(m_session->connected());
    QVERIFY(qAbs(whiteShare() - before) < 0.02);

    chooseFromMenu("connectAction");
    QVERIFY(!m_session->connected());
    QVERIFY(qAbs(whiteShare() - before) < 0.02);
}

void SessionViewTest::cancelShowsForARunningStatement()
{
    makeView();
    connectSession();
    auto *cancel = child<QPushButton>("cancelQueryButton");
    QVERIFY(!cancel->isVisible());
    m_session->newTab(QStringLiteral("SELECT 1 FROM DUAL WHERE SLEEP(20) = 0"), std::nullopt);
    QTest::mouseClick(child<QPushButton>("runButton"), Qt::LeftButton);
    QVERIFY(m_session->busy());
    QVERIFY(cancel->isVisible());
    // The statement has reached the server before it can be killed.
    QTRY_VERIFY_WITH_TIMEOUT(m_admin->runsStatement(m_session->connectionID(),
                                 QStringLiteral("SELECT 1 FROM DUAL WHERE SLEEP(20)")),
        10000);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(settle(*m_session, 10000));
    QVERIFY(!cancel->isVisible());
    QVERIFY(m_session->error().has_value());
    QVERIFY2(m_session->error()->startsWith(QStringLiteral("Statement 1 failed: MySQL 1317: ")),
        qPrintable(*m_session->error()));
    m_session->setError(std::nullopt);
}

void SessionViewTest::cancelStopsOnlyTheStatementItWasPressedFor()
{
    makeView();
    connectSession();
    auto *cancel = child<QPushButton>("cancelQueryButton");
    const QString slow = QStringLiteral("SELECT 1 FROM DUAL WHERE SLEEP(20) = 0");
    const QString next = QStringLiteral("SELECT 2 FROM DUAL WHERE SLEEP(0.2) = 0");
    // The next statement starts as soon as the session is free, as the navigator's work does.
    bool startNext = false;
    connect(m_session, &ServerSession::busyChanged, m_view.get(), [&] {
        if (m_session->busy() || !startNext)
            return;
        startNext = false;
        QTimer::singleShot(0, m_view.get(), [&] { m_session->run(next); });
    });
    for (int round = 0; round < 20; ++round) {
        m_session->newTab(slow, std::nullopt);
        QTest::mouseClick(child<QPushButton>("runButton"), Qt::LeftButton);
        QVERIFY(m_session->busy());
        // The statement has reached the server before it can be killed.
        QTRY_COMPARE(m_admin->scalar(QStringLiteral("SELECT COUNT(*) FROM "
                                                    "information_schema.PROCESSLIST WHERE ID = %1 "
                                                    "AND INFO LIKE '%SLEEP(20)%'")
                                         .arg(m_session->connectionID())),
            Cell(QStringLiteral("1")));
        startNext = true;
        for (int press = 0; press < 4; ++press)
            QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!startNext);
        QVERIFY(settle(*m_session, 20000));
        QVERIFY2(!m_session->error(),
            qPrintable(
                QStringLiteral("round %1: ").arg(round) + m_session->error().value_or(QString())));
        QVERIFY(activeTab().result);
        QCOMPARE(activeTab().result->rows.front().front(), Cell(QStringLiteral("2")));
    }
}

void SessionViewTest::namesWithMarkupShowAsTyped()
{
    ConnectionProfile profile = rootProfile();
    profile.name = QStringLiteral("<b>Prod</b> <i>eu</i>");
    profile.user = QStringLiteral("<u>ops</u>");
    showView(profile);
    const QList<std::pair<const char *, QString>> labels = {
        {"disconnectedName", profile.name},
        {"disconnectedAddress",
            QStringLiteral("<u>ops</u> @ 127.0.0.1:") + QString::number(TestEnvironment::port())},
        {"identityText", QStringLiteral("<u>ops</u>@127.0.0.1")},
    };
    // Compares what is drawn and not text(), which would return the tags as set even if the label
    // turned them into bold or italic type.
    for (const auto &[name, text] : labels) {
        QCOMPARE(DrawnTextTest::shownText(*child<QLabel>(name)), text);
    }
}

void SessionViewTest::statusTipShowsNamesAsTyped()
{
    // The status names a database; a tooltip reads a text that looks like markup as markup.
    makeView();
    connectSession();
    // Loading a database that does not exist fails, and the status then carries the name with its
    // tags.
    m_session->loadTables(QStringLiteral("<b>gone</b>"));
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->status(), QStringLiteral("Loading <b>gone</b>\u2026 failed"));
    const QString tip = child<QLabel>("statusText")->toolTip();
    QTextDocument shown;
    // Makes the same choice as a Qt tooltip: text that looks like rich text is read as HTML, other
    // text as plain. A raw tip would go through setHtml, lose its tags and come out as "Loading
    // gone… failed", which differs from the status.
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    QCOMPARE(shown.toPlainText(), m_session->status());
}

void SessionViewTest::ampersandsInItemsShowAsWritten()
{
    makeView();
    connectSession();
    // What the menu draws, and no letter bound as a shortcut.
    const QList<std::pair<const char *, QString>> items = {
        {"usersAction", QStringLiteral("Users & grants")},
        {"backupAction", QStringLiteral("Export database schema & data\u2026")},
    };
    for (const auto &[name, text] : items) {
        // iconText is derived from the item's text with the shortcut markers removed. "Users &&
        // grants" gives "Users & grants", while a single & would be taken as a marker and be lost.
        QCOMPARE(action(name)->iconText(), text);
        // Read as a marker, the "&" would bind Alt+Space.
        QVERIFY2(QKeySequence::mnemonic(action(name)->text()).isEmpty(), name);
    }
}

void SessionViewTest::encryptedConnectionShowsTLSBadge()
{
    // With Require the session ends up with a cipher, and that is what switches the badge from TCP
    // to TLS. The expected name is read from the session because client and server agree on the
    // cipher between them.
    makeView(false, TLSMode::Require);
    QCOMPARE(child<QLabel>("disconnectedTLS")->text(), QStringLiteral("Require encryption"));
    connectSession();
    QVERIFY(!m_session->cipher().isEmpty());
    QCOMPARE(child<QLabel>("transportText")->text(), QStringLiteral("TLS"));
    QCOMPARE(child<QWidget>("transportBadge")->toolTip(), m_session->cipher());
    QCOMPARE(child<QLabel>("transportSymbol")->property("symbol").toString(),
        QStringLiteral("lock.shield"));
}

void SessionViewTest::lostConnectionShowsDisconnected()
{
    makeView(false, TLSMode::Require);
    connectSession();
    QVERIFY(child<QWidget>("transportBadge")->isVisible());
    // The admin connection ends the session's connection on the server. The test then runs a
    // statement from the editor, which is where the session meets the dead connection and drops
    // back to the panel.
    m_admin->run(QStringLiteral("KILL CONNECTION %1").arg(m_session->connectionID()));
    QTest::mouseClick(child<QToolButton>("queryModeButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("runButton"), Qt::LeftButton);
    QVERIFY(settle(*m_session));

    QCOMPARE(child<QStackedWidget>("sessionBody")->currentWidget()->objectName(),
        QStringLiteral("disconnectedPanel"));
    QVERIFY(!child<QWidget>("transportBadge")->isVisible());
    QCOMPARE(child<QLabel>("statusText")->text(), QStringLiteral("Disconnected"));
    QMessageBox *alert = m_view->errorAlert();
    QVERIFY(alert);
    // The check accepts any code that starts with 20, because a lost connection can be reported by
    // more than one client error, such as 2006 or 2013.
    QVERIFY2(alert->text().contains(QStringLiteral("MySQL 20")), qPrintable(alert->text()));
    QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);

    // The same session object connects again, and the same view goes back from the panel to the
    // workspace without being rebuilt.
    QTest::mouseClick(child<QPushButton>("connectButton"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QVERIFY2(m_session->connected(), qPrintable(m_session->error().value_or(QString())));
    QVERIFY(child<QWidget>("transportBadge")->isVisible());
    QVERIFY(child<QStackedWidget>("sessionBody")->currentWidget()
        != m_view->findChild<QWidget *>(QStringLiteral("disconnectedPanel")));
}

void SessionViewTest::reconnectWorksWhereTheSessionShows_data()
{
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("droppedMeanwhile");
    QTest::addRow("connection lost") << true << "";
    QTest::addRow("disconnected") << false << "";
    QTest::addRow("open table dropped meanwhile") << true << "table";
    QTest::addRow("database dropped meanwhile") << false << "database";
}

void SessionViewTest::reconnectWorksWhereTheSessionShows()
{
    QFETCH(bool, lost);
    QFETCH(QString, droppedMeanwhile);
    ScratchDatabase shop(*m_admin, QStringLiteral("vt_reconnect"));
    m_admin->run(QStringLiteral("CREATE TABLE ") + shop.table(QStringLiteral("t"))
        + QStringLiteral(" (id INT PRIMARY KEY)"));
    m_admin->run(QStringLiteral("INSERT INTO ") + shop.table(QStringLiteral("t"))
        + QStringLiteral(" VALUES (1), (2)"));
    // The profile's own default is another database than the one the user goes to.
    ConnectionProfile profile = rootProfile(m_db->name());
    showView(profile);
    connectSession();
    m_session->selectTable(QStringLiteral("t"), shop.name());
    QVERIFY(settle(*m_session));
    QCOMPARE(child<QLabel>("databaseName")->text(), shop.name());

    if (lost) {
        m_admin->run(QStringLiteral("KILL CONNECTION %1").arg(m_session->connectionID()));
        QTest::mouseClick(child<QToolButton>("queryModeButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>("runButton"), Qt::LeftButton);
        QVERIFY(settle(*m_session));
        QTRY_VERIFY(m_view->errorAlert());
        QTest::mouseClick(m_view->errorAlert()->buttons().front(), Qt::LeftButton);
    } else {
        openMenu("connectionMenuPopup");
        QCOMPARE(action("connectAction")->text(), QStringLiteral("Disconnect"));
        action("connectAction")->trigger();
    }
    QVERIFY(!m_session->connected());
    if (droppedMeanwhile == "table")
        m_admin->run(QStringLiteral("DROP TABLE ") + shop.table(QStringLiteral("t")));
    if (droppedMeanwhile == "database")
        m_admin->run(QStringLiteral("DROP DATABASE ") + SQL::identifier(shop.name()));

    QTest::mouseClick(child<QPushButton>("connectButton"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QVERIFY2(m_session->connected(), qPrintable(m_session->error().value_or(QString())));
    const bool databaseKept = droppedMeanwhile != "database";
    const bool tableKept = droppedMeanwhile.isEmpty();
    if (tableKept) {
        QCOMPARE(m_session->error(), std::optional<QString>());
    } else {
        // The user is told what was let go.
        QTRY_VERIFY(m_view->errorAlert());
        const QString told = m_view->errorAlert()->text();
        QVERIFY2(told.contains(databaseKept ? QStringLiteral("table t") : shop.name()),
            qPrintable(told));
        QTest::mouseClick(m_view->errorAlert()->buttons().front(), Qt::LeftButton);
    }
    QCOMPARE(child<QWidget>("databaseName")->isVisible(), databaseKept);
    if (databaseKept)
        QCOMPARE(child<QLabel>("databaseName")->text(), shop.name());
    QCOMPARE(m_session->selectedTable(), tableKept ? QStringLiteral("t") : QString());
    QCOMPARE(m_session->tableResult().rows.size(), size_t(tableKept ? 2 : 0));

    // The next statement runs where the top bar says.
    m_session->setMode(WorkspaceMode::Query);
    QueryTab tab = activeTab();
    tab.sql = QStringLiteral("SELECT DATABASE()");
    m_session->setTab(m_session->tabIndex(), tab);
    QTest::mouseClick(child<QPushButton>("runButton"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());
    QVERIFY(activeTab().result);
    QCOMPARE(activeTab().result->rows.front().front(),
        databaseKept ? Cell(shop.name()) : Cell(std::nullopt));
}

void SessionViewTest::refreshThatLetsGoOfTheTableClearsItsRows_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addRow("its database dropped by another client") << "database";
    QTest::addRow("the table dropped by another client") << "table";
}

void SessionViewTest::refreshThatLetsGoOfTheTableClearsItsRows()
{
    QFETCH(QString, dropped);
    m_admin->enableGeneralLog();
    ScratchDatabase shop(*m_admin, QStringLiteral("vt_refreshed"));
    m_admin->run(QStringLiteral("CREATE TABLE ") + shop.table(QStringLiteral("t"))
        + QStringLiteral(" (id INT PRIMARY KEY, v INT)"));
    m_admin->run(QStringLiteral("INSERT INTO ") + shop.table(QStringLiteral("t"))
        + QStringLiteral(" VALUES (1, 10), (2, 20)"));
    makeView();
    connectSession();
    m_session->selectTable(QStringLiteral("t"), shop.name());
    QVERIFY(settle(*m_session));
    auto *grid = child<NativeGrid>("dataGrid");
    QCOMPARE(grid->model()->rowCount(), 2);
    QVERIFY(grid->isEditable());

    if (dropped == "database")
        m_admin->run(QStringLiteral("DROP DATABASE ") + SQL::identifier(shop.name()));
    else
        m_admin->run(QStringLiteral("DROP TABLE ") + shop.table(QStringLiteral("t")));
    QTest::mouseClick(child<QAbstractButton>("refreshNavigatorButton"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->selectedTable(), QString());
    QCOMPARE(m_session->database(), dropped == "database" ? QString() : shop.name());
    // Nothing of the table is left to edit.
    QCOMPARE(grid->model()->rowCount(), 0);
    QVERIFY(m_session->columns().empty());
    QCOMPARE(m_session->selectedRow(), qint64(-1));
    const qsizetype before = m_admin->statementsOf(m_session->connectionID()).size();
    m_session->editCell(0, 1, QStringLiteral("30"));
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());
    QCOMPARE(m_admin->statementsOf(m_session->connectionID()).size(), before);
}

void SessionViewTest::modeButtonsAndManageItemsSwitchPanes()
{
    makeView();
    connectSession();
    openTable();
    QCOMPARE(currentPane(), QStringLiteral("tableWorkspace"));

    // The builder takes the current database when it has none yet.
    BuilderSpec builder = m_session->builder();
    // The spec is a copy, so the change reaches the session through setBuilder. An empty database
    // is what lets the mode button fill in the current one; the later "elsewhere" shows that a
    // name already set is left alone.
    builder.database.clear();
    m_session->setBuilder(builder);
    QTest::mouseClick(child<QToolButton>("builderModeButton"), Qt::LeftButton);
    QCOMPARE(m_session->mode(), WorkspaceMode::Builder);
    QCOMPARE(currentPane(), QStringLiteral("queryBuilderView"));
    // The cast shows that the pane is the real builder view and not just some widget with that
    // object name, and the session check shows that it works on this session.
    auto *builderView
        = qobject_cast<QueryBuilderView *>(child<QStackedWidget>("contentPane")->currentWidget());
    QVERIFY(builderView);
    QCOMPARE(builderView->session(), m_session);
    QCOMPARE(m_session->builder().database, m_db->name());
    QVERIFY(child<QToolButton>("builderModeButton")->property("current").toBool());
    QVERIFY(!child<QToolButton>("queryModeButton")->property("current").toBool());
    QCOMPARE(child<QToolButton>("builderModeButton")->font().weight(), QFont::DemiBold);

    // A builder with its own database keeps it.
    builder = m_session->builder();
    builder.database = QStringLiteral("elsewhere");
    m_session->setBuilder(builder);
    QTest::mouseClick(child<QToolButton>("queryModeButton"), Qt::LeftButton);
    QCOMPARE(currentPane(), QStringLiteral("queryWorkspace"));
    auto *queryWorkspace
        = qobject_cast<QueryWorkspace *>(child<QStackedWidget>("contentPane")->currentWidget());
    QVERIFY(queryWorkspace);
    QCOMPARE(queryWorkspace->session(), m_session);
    QVERIFY(queryWorkspace->isVisible());
    QTest::mouseClick(child<QToolButton>("builderModeButton"), Qt::LeftButton);
    QCOMPARE(m_session->builder().database, QStringLiteral("elsewhere"));

    action("serverStatusAction")->trigger();
    QCOMPARE(m_session->mode(), WorkspaceMode::Server);
    QCOMPARE(currentPane(), QStringLiteral("adminWorkspace"));
    QVERIFY(settle(*m_session));
    QCOMPARE(child<QLabel>("adminTitle")->text(), QStringLiteral("Server inspector"));
    // Server and Users share one admin screen and one grid. The title, the rows and this button
    // change with the mode, so the button is checked as hidden here and as visible after the
    // switch, while the grid pointer is used for both.
    QVERIFY(!child<QWidget>("createUserButton")->isVisible());
    auto *grid = child<NativeGrid>("adminGrid");
    QVERIFY(grid->result().rows.size() > 10);
    QCOMPARE(grid->result().fields.front().name, QStringLiteral("Variable_name"));

    action("usersAction")->trigger();
    QCOMPARE(m_session->mode(), WorkspaceMode::Users);
    QVERIFY(settle(*m_session));
    QCOMPARE(child<QLabel>("adminTitle")->text(), QStringLiteral("Users & access"));
    QVERIFY(child<QWidget>("createUserButton")->isVisible());
    bool rootListed = false;
    for (const Row &row : grid->result().rows)
        rootListed = rootListed || row.front() == std::optional<QString>(QStringLiteral("root"));
    QVERIFY(rootListed);

    action("historyAction")->trigger();
    QCOMPARE(m_session->mode(), WorkspaceMode::History);
    QCOMPARE(currentPane(), QStringLiteral("historyScreen"));

    m_session->setMode(WorkspaceMode::Indexes);
    QCOMPARE(currentPane(), QStringLiteral("tableWorkspace"));
}

void SessionViewTest::variablesSwitchBeforeTheyArrive()
{
    makeView();
    connectSession();
    // Puts an account list into the metadata first, so that the check right after the click can
    // tell old rows from new ones.
    m_session->users();
    QVERIFY(settle(*m_session));
    const QueryResult accounts = m_session->metadata();

    action("serverVariablesAction")->trigger();
    // The mode changes within the click and the rows follow later. Until settle the metadata is
    // still the account list, although the status already speaks of variables. Code that judged
    // the metadata by the mode alone would take accounts for variables in this span.
    QCOMPARE(m_session->mode(), WorkspaceMode::Server);
    QCOMPARE(m_session->status(), QStringLiteral("Reading variables…"));
    QCOMPARE(m_session->metadata(), accounts);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->metadata().fields.front().name, QStringLiteral("Variable_name"));
    QCOMPARE(child<NativeGrid>("adminGrid")->result().id, m_session->metadata().id);

    action("processListAction")->trigger();
    QCOMPARE(m_session->status(), QStringLiteral("Reading processes…"));
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->metadata().fields.front().name, QStringLiteral("Id"));
    QVERIFY(m_session->metadata().fields.size() >= 8);

    // Refused while disconnected: the pane switches, the result stays.
    const QueryResult processes = m_session->metadata();
    // After a disconnect the request is refused with an error, but the click still changes the
    // mode. The metadata has to stay equal to the process list saved just before.
    m_session->disconnect();
    m_session->setMode(WorkspaceMode::Query);
    action("serverVariablesAction")->trigger();
    QCOMPARE(m_session->mode(), WorkspaceMode::Server);
    QCOMPARE(m_session->metadata(), processes);
    QCOMPARE(m_session->error(),
        std::optional<QString>(QStringLiteral("Connect to this server first.")));
}

void SessionViewTest::menusFollowTheirRules()
{
    makeView();
    connectSession();
    openMenu("manageMenu");
    openMenu("importExportMenu");
    // These first checks describe a connected session with no database and no table. Creating a
    // database and importing a script need neither; the other items wait for a database, a table
    // or a result.
    QVERIFY(action("newDatabaseAction")->isEnabled());
    QVERIFY(!action("newTableAction")->isEnabled());
    // A fresh editor tab has no result.
    QVERIFY(!action("exportCSVAction")->isEnabled());
    QVERIFY(!action("backupAction")->isEnabled());
    QVERIFY(action("importSQLAction")->isEnabled());
    QVERIFY(!action("importCSVAction")->isEnabled());

    openTable();
    openMenu("manageMenu");
    openMenu("importExportMenu");
    QVERIFY(action("newTableAction")->isEnabled());
    QVERIFY(action("exportCSVAction")->isEnabled());
    QVERIFY(action("backupAction")->isEnabled());
    QVERIFY(action("importCSVAction")->isEnabled());

    // The whole toolbar waits while the session works.
    m_session->browse();
    QVERIFY(!child<QWidget>("workspaceToolbar")->isEnabled());
    QVERIFY(settle(*m_session));
    QVERIFY(child<QWidget>("workspaceToolbar")->isEnabled());

    action("newDatabaseAction")->trigger();
    QCOMPARE(m_view->sheet(), std::optional<ManagementSheet>(ManagementSheet::CreateDatabase));
    auto *sheet = qobject_cast<ManagementView *>(m_view->sheetWidget());
    QVERIFY(sheet);
    QCOMPARE(sheet->kind(), ManagementSheet::CreateDatabase);
    sheet->reject();
    // The sheet is let go only after the event loop has run again, so the test waits for it
    // instead of comparing at once.
    QTRY_COMPARE(m_view->sheet(), std::optional<ManagementSheet>());
    QVERIFY(!m_view->sheetWidget());

    action("importCSVAction")->trigger();
    QCOMPARE(m_view->sheet(), std::optional<ManagementSheet>(ManagementSheet::ImportCSV));
    sheet = qobject_cast<ManagementView *>(m_view->sheetWidget());
    QVERIFY(sheet);
    QCOMPARE(sheet->kind(), ManagementSheet::ImportCSV);
    sheet->reject();
    QTRY_VERIFY(!m_view->sheet());
}

void SessionViewTest::importExportItemsReachSession()
{
    makeView();
    connectSession();
    openTable();
    QTemporaryDir files;
    QVERIFY(files.isValid());
    QString offered;
    m_confirm->save = [&](const UserQuestions::SaveRequest &request) {
        offered = request.suggestedName;
        return std::optional<QString>(files.filePath(request.suggestedName));
    };
    action("exportCSVAction")->trigger();
    QVERIFY(settle(*m_session));
    QCOMPARE(offered, QStringLiteral("items.csv"));
    QCOMPARE(m_session->status(), QStringLiteral("Exported 200 displayed rows"));
    QFile csv(files.filePath(QStringLiteral("items.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll().count('\n'), 201);

    action("backupAction")->trigger();
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());
    QVERIFY(offered.endsWith(QStringLiteral(".sql")));
    QFile dump(files.filePath(offered));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QVERIFY(dump.readAll().contains("CREATE TABLE `items`"));
    m_confirm->save = nullptr;

    QFile script(files.filePath(QStringLiteral("cleanup.sql")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("DELETE FROM items;\n");
    script.close();
    m_confirm->open = [&](const UserQuestions::OpenRequest &) {
        return std::optional<QString>(script.fileName());
    };
    action("importSQLAction")->trigger();
    m_confirm->open = nullptr;
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
    QCOMPARE(activeTab().sql, QStringLiteral("DELETE FROM items;\n"));
    QCOMPARE(m_session->status(), QStringLiteral("Script loaded for review. Run to import."));
    QCOMPARE(m_admin->scalar(
                 QStringLiteral("SELECT COUNT(*) FROM ") + m_db->table(QStringLiteral("items"))),
        std::optional<QString>(QString::number(tableRows)));
}

void SessionViewTest::scriptRestoreLeavesTheSessionAsItWas_data()
{
    QTest::addColumn<bool>("stopsEarly");
    QTest::addRow("restore that completes") << false;
    QTest::addRow("restore stopped by a view that no longer resolves") << true;
}

void SessionViewTest::scriptRestoreLeavesTheSessionAsItWas()
{
    QFETCH(bool, stopsEarly);
    // Another database's export, replayed from this session while it works in its own.
    ScratchDatabase source(*m_admin, QStringLiteral("vt_restored"));
    ScratchDatabase helper(*m_admin, QStringLiteral("vt_helper"));
    m_admin->run(QStringLiteral("CREATE TABLE ") + source.table(QStringLiteral("parent"))
        + QStringLiteral(" (id INT PRIMARY KEY) ENGINE=InnoDB"));
    m_admin->run(QStringLiteral("CREATE TABLE ") + source.table(QStringLiteral("child"))
        + QStringLiteral(" (id INT PRIMARY KEY, parent_id INT, FOREIGN KEY (parent_id) "
                         "REFERENCES parent (id)) ENGINE=InnoDB"));
    m_admin->run(QStringLiteral("INSERT INTO ") + source.table(QStringLiteral("parent"))
        + QStringLiteral(" VALUES (1)"));
    m_admin->run(QStringLiteral("INSERT INTO ") + source.table(QStringLiteral("child"))
        + QStringLiteral(" VALUES (1, 1)"));
    m_admin->run(QStringLiteral("CREATE TABLE ") + helper.table(QStringLiteral("h"))
        + QStringLiteral(" (v INT)"));
    m_admin->run(QStringLiteral("CREATE VIEW ") + source.table(QStringLiteral("outside"))
        + QStringLiteral(" AS SELECT v FROM ") + helper.table(QStringLiteral("h")));
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString path = files.filePath(QStringLiteral("restore.sql"));
    {
        MySQLConnection exporter(rootProfile());
        exporter.connect(QString());
        exporter.backup(source.name(), path);
    }
    m_admin->run(QStringLiteral("DROP DATABASE ") + SQL::identifier(source.name()));
    if (stopsEarly)
        m_admin->run(QStringLiteral("DROP TABLE ") + helper.table(QStringLiteral("h")));

    makeView();
    connectSession();
    openTable();
    const auto runInEditor = [&](const QString &sql) {
        m_session->setMode(WorkspaceMode::Query);
        QueryTab tab = activeTab();
        tab.sql = sql;
        m_session->setTab(m_session->tabIndex(), tab);
        QTest::mouseClick(child<QPushButton>("runButton"), Qt::LeftButton);
        QVERIFY(settle(*m_session));
    };
    const QString settings = QStringLiteral(
        "SELECT DATABASE(), @@foreign_key_checks, @@time_zone, @@sql_mode, @@character_set_client");
    runInEditor(settings);
    QVERIFY(activeTab().result);
    const Row before = activeTab().result->rows.front();
    QCOMPARE(before[0], Cell(m_db->name()));

    m_confirm->open
        = [&](const UserQuestions::OpenRequest &) { return std::optional<QString>(path); };
    action("importSQLAction")->trigger();
    m_confirm->open = nullptr;
    QCOMPARE(activeTab().title, QStringLiteral("restore.sql"));
    QTest::mouseClick(child<QPushButton>("runButton"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Run SQL that may change data?"));
    const QString failure = m_session->error().value_or(QString());
    QCOMPARE(failure.contains(QStringLiteral(" failed: MySQL ")), stopsEarly);
    if (stopsEarly) {
        QTRY_VERIFY(m_view->errorAlert());
        QTest::mouseClick(m_view->errorAlert()->buttons().front(), Qt::LeftButton);
    }
    // The script moved the connection with its USE: the session shows where it now works.
    QCOMPARE(m_session->database(), source.name());
    QCOMPARE(child<QLabel>("databaseName")->text(), source.name());

    runInEditor(settings);
    QCOMPARE(m_session->error(), std::optional<QString>());
    Row expected = before;
    expected[0] = source.name();
    QCOMPARE(activeTab().result->rows.front(), expected);
    // Foreign keys are checked again.
    runInEditor(QStringLiteral("INSERT INTO child VALUES (2, 12345)"));
    const QString refused = m_session->error().value_or(QString());
    QVERIFY2(refused.contains(QStringLiteral("MySQL 1452: ")), qPrintable(refused));
}

void SessionViewTest::dataGridShowsPageAndPages()
{
    makeView();
    connectSession();
    openTable();
    auto *grid = child<NativeGrid>("dataGrid");
    QVERIFY(grid->isVisible());
    QCOMPARE(grid->result().rows.size(), size_t(200));
    QCOMPARE(grid->model()->rowCount(), 200);
    QCOMPARE(grid->result().rows.front().front(), std::optional<QString>(QStringLiteral("1")));
    QVERIFY(grid->isEditable());
    QCOMPARE(child<QLabel>("tableTitle")->text(), QStringLiteral("items"));
    QCOMPARE(
        child<QLabel>("tableSymbol")->property("symbol").toString(), QStringLiteral("tablecells"));
    QCOMPARE(child<QLabel>("pageLabel")->text(), QStringLiteral("Page 1"));
    auto *previous = child<QToolButton>("previousPageButton");
    auto *next = child<QToolButton>("nextPageButton");
    QVERIFY(!previous->isEnabled());
    QVERIFY(next->isEnabled());
    auto *dataTab = child<TableTab>("tabData");
    QVERIFY(dataTab->isSelectedTab());
    QCOMPARE(dataTab->accessibleName(), QStringLiteral("Data tab"));
    QCOMPARE(dataTab->accessibleDescription(), QStringLiteral("Selected"));
    QCOMPARE(dataTab->toolTip(), QStringLiteral("Show data for items"));
    QVERIFY(!child<TableTab>("tabStructure")->isSelectedTab());

    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(m_session->page(), qint64(1));
    // The page number changes at once and the rows come later. Until they are there the session is
    // busy and the button is disabled, so a hasty second click cannot skip a page.
    QVERIFY(!next->isEnabled());
    QVERIFY(settle(*m_session));
    // Page index 1 with 200 rows a page starts after 200 rows, so its first id is 201.
    QCOMPARE(grid->result().rows.front().front(), std::optional<QString>(QStringLiteral("201")));
    QCOMPARE(child<QLabel>("pageLabel")->text(), QStringLiteral("Page 2"));
    QVERIFY(previous->isEnabled());
    QVERIFY(next->isEnabled());
    QVERIFY(m_session->status().contains(QStringLiteral(" · page 2 · ")));

    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(settle(*m_session));
    // The third page has 450 - 400 = 50 rows. Fewer rows than the page size means that there is no
    // further page, so the button is disabled.
    QCOMPARE(grid->result().rows.size(), size_t(tableRows - 400));
    QVERIFY(!next->isEnabled());

    QTest::mouseClick(previous, Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->page(), qint64(1));
    QCOMPARE(grid->result().rows.front().front(), std::optional<QString>(QStringLiteral("201")));

    // Refresh keeps the page.
    QTest::mouseClick(child<QAbstractButton>("refreshTableButton"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->page(), qint64(1));

    // The Data tab shows the rows already loaded: nothing is read again.
    m_session->inspect(WorkspaceMode::Structure);
    QVERIFY(settle(*m_session));
    // Both values are taken before the click. An unchanged status and an unchanged result id show
    // that the grid uses the rows the session already holds and not a new read.
    const QString status = m_session->status();
    const QUuid shownId = m_session->tableResult().id;
    QTest::mouseClick(child<TableTab>("tabData"), Qt::LeftButton);
    QCOMPARE(m_session->mode(), WorkspaceMode::Data);
    QVERIFY(!m_session->busy());
    QCOMPARE(m_session->status(), status);
    QCOMPARE(grid->result().id, shownId);
}

void SessionViewTest::filterSortAndPageSizeReachSession()
{
    makeView();
    connectSession();
    openTable();
    auto *grid = child<NativeGrid>("dataGrid");
    auto *search = child<QLineEdit>("searchField");
    QCOMPARE(search->placeholderText(), QStringLiteral("Search rows…"));

    QTest::mouseClick(child<QToolButton>("nextPageButton"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    // Typing sets the filter at once but loads nothing.
    QTest::keyClicks(search, QStringLiteral("item 04"));
    QCOMPARE(m_session->filter(), QStringLiteral("item 04"));
    QVERIFY(!m_session->busy());
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(m_session->page(), qint64(0));
    QVERIFY(settle(*m_session));
    QCOMPARE(grid->result().rows.size(), size_t(10));
    QCOMPARE(grid->result().rows.front()[1], std::optional<QString>(QStringLiteral("item 040")));

    // Sorting by header: ascending, descending, then another column ascending.
    QHeaderView *header = grid->table()->horizontalHeader();
    auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    };
    clickHeader(0);
    QCOMPARE(m_session->sortColumn(), QStringLiteral("id"));
    QVERIFY(!m_session->sortDescending());
    QVERIFY(settle(*m_session));
    QCOMPARE(grid->result().rows.front().front(), std::optional<QString>(QStringLiteral("40")));
    clickHeader(0);
    QVERIFY(m_session->sortDescending());
    QVERIFY(settle(*m_session));
    QCOMPARE(grid->result().rows.front().front(), std::optional<QString>(QStringLiteral("49")));
    clickHeader(2);
    QCOMPARE(m_session->sortColumn(), QStringLiteral("note"));
    QVERIFY(!m_session->sortDescending());
    QVERIFY(settle(*m_session));
    QCOMPARE(grid->result().rows.front()[2], std::optional<QString>(QStringLiteral("even")));

    // A header click while the session works still sets the sort; the load waits for the next.
    m_session->browse();
    QVERIFY(m_session->busy());
    QVERIFY(!child<QWidget>("dataToolbar")->isEnabled());
    QVERIFY(!child<QWidget>("tableTabs")->isEnabled());
    QVERIFY(!child<QToolButton>("nextPageButton")->isEnabled());
    QVERIFY(!grid->isEditable());
    clickHeader(1);
    clickHeader(1);
    QCOMPARE(m_session->sortColumn(), QStringLiteral("name"));
    QVERIFY(m_session->sortDescending());
    QCOMPARE(m_session->page(), qint64(0));
    QVERIFY(settle(*m_session));
    // The rows of the load that was running: still by note.
    QCOMPARE(grid->result().rows.front()[2], std::optional<QString>(QStringLiteral("even")));
    QCOMPARE(grid->result().rows.back()[2], std::optional<QString>(QStringLiteral("odd")));
    QVERIFY(grid->isEditable());
    QTest::mouseClick(child<QAbstractButton>("refreshTableButton"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QCOMPARE(grid->result().rows.front()[1], std::optional<QString>(QStringLiteral("item 049")));

    // The "Filter" button goes back to the first page as Return does.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("odd"));
    m_session->setPage(3);
    QTest::mouseClick(child<QPushButton>("filterButton"), Qt::LeftButton);
    QCOMPARE(m_session->page(), qint64(0));
    QVERIFY(settle(*m_session));
    QCOMPARE(grid->result().rows.size(), size_t(200));
    for (const Row &row : grid->result().rows)
        QCOMPARE(row[2], std::optional<QString>(QStringLiteral("odd")));

    // A new page size reloads from the first page.
    m_session->setPage(1);
    auto *picker = child<QComboBox>("pageSizePicker");
    QCOMPARE(picker->count(), 4);
    QCOMPARE(picker->itemText(3), QStringLiteral("1,000 rows"));
    QCOMPARE(picker->currentText(), QStringLiteral("200 rows"));
    search->clear();
    m_session->setFilter(QString());
    QVERIFY(UserInput::pickEntry(picker, 0));
    QCOMPARE(m_session->pageSize(), qint64(100));
    QTRY_VERIFY(m_session->busy() || m_session->tableResult().rows.size() == 100);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->page(), qint64(0));
    QCOMPARE(grid->result().rows.size(), size_t(100));

    // Opening the table again sets 200: the shown toolbar reloads the first page once more.
    m_session->selectTable(QStringLiteral("items"), m_db->name());
    QVERIFY(settle(*m_session));
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->pageSize(), qint64(200));
    QCOMPARE(picker->currentText(), QStringLiteral("200 rows"));
    QCOMPARE(grid->result().rows.size(), size_t(200));
    QVERIFY(m_session->status().contains(QStringLiteral(" · page 1 · ")));
}

void SessionViewTest::cellEditReachesServer()
{
    makeView();
    connectSession();
    openTable();
    auto *grid = child<NativeGrid>("dataGrid");
    grid->table()->setFocus();
    // Row 4, column 1 is the name of id 5, since the rows are in key order from 1. The editor is
    // created within this call as a child of the viewport, which is where the next line finds it.
    grid->table()->edit(grid->model()->index(4, 1));
    auto *cell = grid->table()->viewport()->findChild<GridCell *>();
    QVERIFY(cell);
    cell->selectAll();
    QTest::keyClicks(cell, QStringLiteral("renamed in grid"));
    QTest::keyClick(cell, Qt::Key_Return);
    // The grid hands the edit over once its editor has closed; the page is read again after it.
    QTRY_COMPARE(
        grid->result().rows[4][1], std::optional<QString>(QStringLiteral("renamed in grid")));
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT name FROM ")
                 + m_db->table(QStringLiteral("items")) + QStringLiteral(" WHERE id = 5")),
        std::optional<QString>(QStringLiteral("renamed in grid")));
    QCOMPARE(grid->result().rows[4][1], std::optional<QString>(QStringLiteral("renamed in grid")));

    // "Set to NULL" from the cell's menu.
    std::unique_ptr<QMenu> menu(grid->menu(6, 2));
    QVERIFY(menu);
    QAction *setNull = nullptr;
    for (QAction *item : menu->actions())
        if (item->text() == QStringLiteral("Set to NULL"))
            setNull = item;
    QVERIFY(setNull);
    setNull->trigger();
    QTRY_COMPARE(grid->result().rows[6][2], std::optional<QString>());
    QVERIFY(settle(*m_session));
    // Asks the server whether the value is NULL: the answer "1" tells a real NULL from an empty
    // string. Row 6 of the grid is id 7.
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT note IS NULL FROM ")
                 + m_db->table(QStringLiteral("items")) + QStringLiteral(" WHERE id = 7")),
        std::optional<QString>(QStringLiteral("1")));
}

void SessionViewTest::deleteRowAsksAndDeletes()
{
    makeView();
    connectSession();
    openTable();
    auto *grid = child<NativeGrid>("dataGrid");
    auto *remove = child<QAbstractButton>("deleteRowButton");
    QVERIFY(!remove->isEnabled());
    selectGridRow(grid, 2);
    QCOMPARE(m_session->selectedRow(), qint64(2));
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(m_confirm->asked, 1);
    QCOMPARE(m_confirm->lastTitle, QStringLiteral("Delete this row?"));
    QVERIFY(settle(*m_session));
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT COUNT(*) FROM ")
                 + m_db->table(QStringLiteral("items")) + QStringLiteral(" WHERE id = 3")),
        std::optional<QString>(QStringLiteral("0")));
    QCOMPARE(m_session->selectedRow(), qint64(-1));
    QVERIFY(!remove->isEnabled());
    // The reloaded rows show no row chosen either, so that any row can be chosen again.
    QCOMPARE(grid->tableSelectedRow(), qint64(-1));
    // Picking the same index again has to register as a new choice. If the grid still held row 2
    // after the reload, its selection would not change and the session would stay at -1.
    selectGridRow(grid, 2);
    QCOMPARE(m_session->selectedRow(), qint64(2));

    // A view has no key column: nothing to delete by.
    openTable(QStringLiteral("item_ids"));
    selectGridRow(grid, 0);
    QVERIFY(!remove->isEnabled());
}

void SessionViewTest::gridSelectionFollowsEveryPick()
{
    makeView();
    connectSession();
    openTable();
    auto *grid = child<NativeGrid>("dataGrid");
    auto *remove = child<QAbstractButton>("deleteRowButton");
    grid->table()->setFocus();
    std::vector<qint64> picks;
    // Serves as the context of the connection below. It is declared after picks and so goes first
    // at the end of the test, which cuts the connection before the vector that the lambda writes
    // to is gone.
    const QObject watch;
    connect(m_session, &ServerSession::selectedRowChanged, &watch,
        [&] { picks.push_back(m_session->selectedRow()); });

    // Click, click again, the arrow key, a right-click: each moves the session and the grid.
    UserInput::clickCell(grid, 3);
    UserInput::clickCell(grid, 1);
    QCOMPARE(m_session->selectedRow(), qint64(1));
    QTest::keyClick(grid->table(), Qt::Key_Down);
    QCOMPARE(m_session->selectedRow(), qint64(2));
    // The right-click has to select the cell as well as open its menu. value(0) gives an empty
    // string for an empty list, so a menu without items fails the comparison instead of stopping
    // the run.
    QCOMPARE(UserInput::rightClickCell(grid, 4).value(0), QStringLiteral("Copy cell"));
    QCOMPARE(m_session->selectedRow(), qint64(4));
    QCOMPARE(grid->tableSelectedRow(), qint64(4));
    // The list has one entry for each pick, so it also shows that no pick passes through -1 or is
    // reported twice on the way.
    QCOMPARE(picks, std::vector<qint64>({3, 1, 2, 4}));

    // "Delete row" takes the row picked last (id 5), not the first one picked (id 4).
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(m_confirm->asked, 1);
    QVERIFY(settle(*m_session));
    const QString items = m_db->table(QStringLiteral("items"));
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT GROUP_CONCAT(id ORDER BY id) FROM ") + items
                 + QStringLiteral(" WHERE id BETWEEN 3 AND 6")),
        std::optional<QString>(QStringLiteral("3,4,6")));
}

void SessionViewTest::pageSizeIgnoresTheWheelUnlessFocused()
{
    makeView();
    connectSession();
    openTable();
    auto *picker = child<QComboBox>("pageSizePicker");
    QCOMPARE(picker->currentText(), QStringLiteral("200 rows"));
    // Both directions are tried because 200 lies between the smallest size, 100, and the largest,
    // 1,000. Either notch would change it if the picker took the wheel.
    for (int notches : {-1, 1}) {
        UserInput::turnWheel(m_view.get(), UserInput::centreOf(picker), notches);
        QCOMPARE(picker->currentText(), QStringLiteral("200 rows"));
        QCOMPARE(m_session->pageSize(), qint64(200));
    }
}

void SessionViewTest::destructiveActionsOpenReviewTabs()
{
    makeView();
    connectSession();
    openTable();
    const QString q = SQL::qualified(m_db->name(), QStringLiteral("items"));
    auto *schemaGrid = child<NativeGrid>("schemaGrid");

    QTest::mouseClick(child<TableTab>("tabStructure"), Qt::LeftButton);
    QCOMPARE(m_session->mode(), WorkspaceMode::Structure);
    QVERIFY(settle(*m_session));
    QVERIFY(schemaGrid->isVisible());
    QVERIFY(!schemaGrid->isEditable());
    QCOMPARE(schemaGrid->result().rows.size(), size_t(3));
    QVERIFY(child<QWidget>("schemaToolbar")->isEnabled());
    auto *dropColumn = child<QPushButton>("dropColumnButton");
    auto *editColumn = child<QPushButton>("editColumnButton");
    QVERIFY(!dropColumn->isEnabled());
    QVERIFY(!editColumn->isEnabled());
    selectGridRow(schemaGrid, 2);
    QCOMPARE(m_view->structureSelection(), qint64(2));
    QVERIFY(dropColumn->isEnabled());
    QVERIFY(editColumn->isEnabled());
    const size_t tabsBefore = m_session->tabs().size();
    QTest::mouseClick(dropColumn, Qt::LeftButton);
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
    QCOMPARE(m_session->tabs().size(), tabsBefore + 1);
    QCOMPARE(activeTab().title, QStringLiteral("Drop column"));
    QCOMPARE(activeTab().sql,
        QStringLiteral("ALTER TABLE ") + q + QStringLiteral("\nDROP COLUMN `note`;"));
    QVERIFY(!activeTab().result);
    QVERIFY(!m_session->busy());

    // A tab click clears the structure selection, also the tab already shown.
    m_session->setMode(WorkspaceMode::Structure);
    QCOMPARE(m_view->structureSelection(), qint64(2));
    QTest::mouseClick(child<TableTab>("tabStructure"), Qt::LeftButton);
    QCOMPARE(m_view->structureSelection(), qint64(-1));
    QVERIFY(settle(*m_session));
    QVERIFY(!dropColumn->isEnabled());
    QCOMPARE(schemaGrid->tableSelectedRow(), qint64(-1));
    // Only the user's pick selects a row of the next list.
    QTest::mouseClick(child<TableTab>("tabIndexes"), Qt::LeftButton);
    QCOMPARE(schemaGrid->tableSelectedRow(), qint64(-1));
    QVERIFY(settle(*m_session));
    QCOMPARE(schemaGrid->tableSelectedRow(), qint64(-1));
    QCOMPARE(m_view->structureSelection(), qint64(-1));
    QTest::mouseClick(child<TableTab>("tabStructure"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    selectGridRow(schemaGrid, 2);
    QCOMPARE(m_view->structureSelection(), qint64(2));
    QTest::mouseClick(child<TableTab>("tabStructure"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QCOMPARE(schemaGrid->tableSelectedRow(), qint64(-1));

    QTest::mouseClick(child<TableTab>("tabIndexes"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QCOMPARE(schemaGrid->result().rows.size(), size_t(3));
    auto *dropIndex = child<QPushButton>("dropIndexButton");
    QVERIFY(!dropIndex->isEnabled());
    QVERIFY(dropIndex->isVisible());
    QVERIFY(!dropColumn->isVisible());
    int primaryRow = -1;
    int byNameRow = -1;
    for (int row = 0; row < 3; ++row) {
        if (schemaGrid->result().rows[size_t(row)][2]
            == std::optional<QString>(QStringLiteral("PRIMARY")))
            primaryRow = row;
        else
            byNameRow = row;
    }
    QVERIFY(primaryRow >= 0 && byNameRow >= 0);
    selectGridRow(schemaGrid, primaryRow);
    QTest::mouseClick(dropIndex, Qt::LeftButton);
    QCOMPARE(activeTab().title, QStringLiteral("Drop index"));
    QCOMPARE(activeTab().sql,
        QStringLiteral("ALTER TABLE ") + q + QStringLiteral("\nDROP PRIMARY KEY;"));
    m_session->setMode(WorkspaceMode::Indexes);
    selectGridRow(schemaGrid, byNameRow);
    QTest::mouseClick(dropIndex, Qt::LeftButton);
    QCOMPARE(activeTab().sql,
        QStringLiteral("ALTER TABLE ") + q + QStringLiteral("\nDROP INDEX `by_name`;"));

    QTest::mouseClick(child<TableTab>("tabRelations"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QVERIFY(child<QWidget>("relationsCaption")->isVisible());
    QCOMPARE(schemaGrid->result().fields.front().name, QStringLiteral("COLUMN_NAME"));

    QString offered;
    m_confirm->rename = [&](const QString &current) {
        offered = current;
        return std::optional<QString>(QStringLiteral("items_old"));
    };
    action("renameTableAction")->trigger();
    QCOMPARE(offered, QStringLiteral("items"));
    QCOMPARE(activeTab().title, QStringLiteral("Rename table"));
    QCOMPARE(activeTab().sql,
        QStringLiteral("RENAME TABLE ") + q + QStringLiteral(" TO ")
            + SQL::qualified(m_db->name(), QStringLiteral("items_old")) + u';');

    m_session->setMode(WorkspaceMode::Relations);
    action("truncateTableAction")->trigger();
    QCOMPARE(activeTab().title, QStringLiteral("Truncate table"));
    QCOMPARE(activeTab().sql, QStringLiteral("TRUNCATE TABLE ") + q + u';');

    m_session->setMode(WorkspaceMode::Structure);
    action("dropTableAction")->trigger();
    QCOMPARE(activeTab().title, QStringLiteral("Drop table"));
    QCOMPARE(activeTab().sql, QStringLiteral("DROP TABLE ") + q + u';');

    // A view is dropped as a view once the navigator's list names it.
    m_session->loadTables(m_db->name());
    QVERIFY(settle(*m_session));
    openTable(QStringLiteral("item_ids"));
    QCOMPARE(child<QLabel>("tableSymbol")->property("symbol").toString(), QStringLiteral("eye"));
    m_session->setMode(WorkspaceMode::Structure);
    action("dropTableAction")->trigger();
    QCOMPARE(activeTab().sql,
        QStringLiteral("DROP VIEW ") + SQL::qualified(m_db->name(), QStringLiteral("item_ids"))
            + u';');

    // Nothing ran: the table and its rows, columns and keys are all still there.
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + q),
        std::optional<QString>(QString::number(tableRows)));
    QCOMPARE(m_admin->run(QStringLiteral("SHOW COLUMNS FROM ") + q).rows.size(), size_t(3));
    QCOMPARE(m_admin->run(QStringLiteral("SHOW INDEX FROM ") + q).rows.size(), size_t(3));
    QCOMPARE(m_admin->scalar(QStringLiteral("SELECT COUNT(*) FROM ")
                 + SQL::qualified(m_db->name(), QStringLiteral("item_ids"))),
        std::optional<QString>(QString::number(tableRows)));
    QCOMPARE(m_confirm->asked, 0);
}

void SessionViewTest::renameCancelledOrEmptyOpensNothing()
{
    makeView();
    connectSession();
    openTable();
    m_session->inspect(WorkspaceMode::Structure);
    QVERIFY(settle(*m_session));
    const size_t tabs = m_session->tabs().size();
    m_confirm->rename = [](const QString &) { return std::optional<QString>(); };
    action("renameTableAction")->trigger();
    m_confirm->rename = [](const QString &) { return std::optional<QString>(QString()); };
    action("renameTableAction")->trigger();
    QCOMPARE(m_session->tabs().size(), tabs);
    QCOMPARE(m_session->mode(), WorkspaceMode::Structure);

    // The real dialog: it offers the table's name and answers Cancel.
    m_confirm->rename = nullptr;
    QTimer::singleShot(0, this, [] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget *dialog = QApplication::activeModalWidget();
        QCOMPARE(dialog->objectName(), QStringLiteral("renameTableDialog"));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("renameField"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("items"));
        QCOMPARE(field->size(), QSize(300, 26));
        QStringList buttons;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            buttons.append(button->text());
        QVERIFY(buttons.contains(QStringLiteral("Review SQL")));
        QVERIFY(buttons.contains(QStringLiteral("Cancel")));
        field->setText(QStringLiteral("typed but cancelled"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    action("renameTableAction")->trigger();
    QCOMPARE(m_session->tabs().size(), tabs);

    QTimer::singleShot(0, this, [] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget *dialog = QApplication::activeModalWidget();
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("renameField"));
        field->setText(QStringLiteral(" spaced "));
        QTest::keyClick(field, Qt::Key_Return);
    });
    action("renameTableAction")->trigger();
    QCOMPARE(m_session->tabs().size(), tabs + 1);
    QCOMPARE(activeTab().sql,
        QStringLiteral("RENAME TABLE ") + SQL::qualified(m_db->name(), QStringLiteral("items"))
            + QStringLiteral(" TO ") + SQL::qualified(m_db->name(), QStringLiteral(" spaced "))
            + u';');
}

void SessionViewTest::sheetsOpenWithTheSelectedColumn()
{
    makeView();
    connectSession();
    openTable();
    QTest::mouseClick(child<QAbstractButton>("insertRowButton"), Qt::LeftButton);
    QCOMPARE(m_view->sheet(), std::optional<ManagementSheet>(ManagementSheet::InsertRow));
    auto *sheet = qobject_cast<ManagementView *>(m_view->sheetWidget());
    QVERIFY(sheet);
    QCOMPARE(sheet->kind(), ManagementSheet::InsertRow);
    QVERIFY(!sheet->column());
    sheet->reject();
    QTRY_VERIFY(!m_view->sheet());

    QTest::mouseClick(child<TableTab>("tabStructure"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    selectGridRow(child<NativeGrid>("schemaGrid"), 1);
    QTest::mouseClick(child<QPushButton>("editColumnButton"), Qt::LeftButton);
    sheet = qobject_cast<ManagementView *>(m_view->sheetWidget());
    QVERIFY(sheet);
    QCOMPARE(sheet->kind(), ManagementSheet::ModifyColumn);
    QVERIFY(sheet->column());
    QCOMPARE(sheet->column()->name, QStringLiteral("name"));
    // The whole column is compared and not just its name, so the sheet has to start with what the
    // session has loaded for row 1.
    QCOMPARE(*sheet->column(), m_session->columns()[1]);
    // An error while the sheet is open is shown above it; the sheet stays.
    m_session->setError(QStringLiteral("MySQL 1060: Duplicate column name 'name'"));
    QVERIFY(m_view->errorAlert());
    // The alert has to become the active modal window above the sheet, or its button could not be
    // used while the sheet is open. Closing it clears the session's error and must leave the same
    // sheet object in place.
    QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(m_view->errorAlert()));
    QTest::mouseClick(m_view->errorAlert()->buttons().front(), Qt::LeftButton);
    QVERIFY(!m_session->error());
    QCOMPARE(m_view->sheetWidget(), static_cast<QWidget *>(sheet));
    QVERIFY(sheet->isVisible());
    sheet->reject();
    QTRY_VERIFY(!m_view->sheet());

    // Every kind gets the selected column; a selection beyond the list gives none.
    QTest::mouseClick(child<QToolButton>("addColumnButton"), Qt::LeftButton);
    sheet = qobject_cast<ManagementView *>(m_view->sheetWidget());
    QCOMPARE(sheet->kind(), ManagementSheet::AddColumn);
    QCOMPARE(sheet->column()->name, QStringLiteral("name"));
    sheet->reject();
    QTRY_VERIFY(!m_view->sheet());
    QTest::mouseClick(child<TableTab>("tabIndexes"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    // Clicking the Indexes tab has reset the selection. A row picked here would count index rows
    // and not columns, so nothing chosen earlier may reach the sheet.
    QVERIFY(!m_view->sheetColumn());
    QTest::mouseClick(child<QToolButton>("addIndexButton"), Qt::LeftButton);
    sheet = qobject_cast<ManagementView *>(m_view->sheetWidget());
    QCOMPARE(sheet->kind(), ManagementSheet::AddIndex);
    QVERIFY(!sheet->column());
    // Closed by the window rather than by its buttons: the view still lets go of it.
    sheet->close();
    QTRY_VERIFY(!m_view->sheet());

    action("usersAction")->trigger();
    QVERIFY(settle(*m_session));
    QTest::mouseClick(child<QPushButton>("createUserButton"), Qt::LeftButton);
    sheet = qobject_cast<ManagementView *>(m_view->sheetWidget());
    QCOMPARE(sheet->kind(), ManagementSheet::CreateUser);
    sheet->reject();
    QTRY_VERIFY(!m_view->sheet());
}

void SessionViewTest::readOnlyProfileDisablesWrites()
{
    // Only the profile says read-only here; the account is the same root as in the other tests.
    // What is checked is therefore the view's own enabling and not a refusal by the server.
    makeView(true);
    connectSession();
    QCOMPARE(child<QLabel>("identityText")->text(), QStringLiteral("Read-only"));
    QVERIFY(child<QWidget>("readOnlyLock")->isVisible());
    openTable();
    openMenu("importExportMenu");
    QVERIFY(!action("importCSVAction")->isEnabled());
    auto *grid = child<NativeGrid>("dataGrid");
    QVERIFY(!grid->isEditable());
    QVERIFY(!child<QAbstractButton>("insertRowButton")->isEnabled());
    selectGridRow(grid, 0);
    QVERIFY(!child<QAbstractButton>("deleteRowButton")->isEnabled());
    // Reading stays available.
    QVERIFY(child<QToolButton>("nextPageButton")->isEnabled());
    QVERIFY(child<QWidget>("dataToolbar")->isEnabled());
    QVERIFY(child<QAbstractButton>("showCreateButton")->isEnabled());
    QTest::mouseClick(child<TableTab>("tabStructure"), Qt::LeftButton);
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->mode(), WorkspaceMode::Structure);
    QVERIFY(!child<QWidget>("schemaToolbar")->isEnabled());

    action("usersAction")->trigger();
    QVERIFY(settle(*m_session));
    auto *adminGrid = child<NativeGrid>("adminGrid");
    // The row chosen in another list is no account: none is chosen until the user picks one.
    QVERIFY(adminGrid->tableSelectedRow() < 0);
    QVERIFY(!child<QPushButton>("createUserButton")->isEnabled());
    QVERIFY(!child<QPushButton>("showGrantsButton")->isEnabled());
    selectGridRow(adminGrid, 0);
    // The two buttons part here: showing grants needs just a chosen account, while editing them
    // writes and stays disabled on a read-only profile.
    QVERIFY(child<QPushButton>("showGrantsButton")->isEnabled());
    QVERIFY(!child<QPushButton>("editGrantsButton")->isEnabled());
}

void SessionViewTest::errorAlertShowsSessionErrorOnce()
{
    makeView();
    connectSession();
    QVERIFY(!m_view->errorAlert());
    // A table that does not exist brings a real server error. It has to show in three places: the
    // session's error, the status with "failed" at its end, and the alert.
    m_session->selectTable(QStringLiteral("no_such_table"), m_db->name());
    QVERIFY(settle(*m_session));
    QVERIFY(m_session->error().has_value());
    QVERIFY(m_session->error()->startsWith(QStringLiteral("MySQL 1146: ")));
    QCOMPARE(m_session->status(), QStringLiteral("Opening no_such_table… failed"));
    QMessageBox *alert = m_view->errorAlert();
    QVERIFY(alert);
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->windowTitle(), QStringLiteral("Database error"));
    QCOMPARE(alert->text(), *m_session->error());
    QCOMPARE(alert->buttons().size(), 1);
    QCOMPARE(alert->buttons().front()->text(), QStringLiteral("OK"));
    QCOMPARE(child<QLabel>("statusText")->text(), m_session->status());

    // A further refresh shows the same alert, not a second one.
    m_session->setMode(WorkspaceMode::Server);
    QCOMPARE(m_view->errorAlert(), alert);
    // Counting the message boxes below the view catches a second alert, which errorAlert with its
    // single pointer would not show.
    QCOMPARE(m_view->findChildren<QMessageBox *>().size(), 1);

    QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
    QCOMPARE(m_session->error(), std::optional<QString>());
    QVERIFY(!m_view->errorAlert());

    // Markup in an error is shown as text; Escape dismisses and clears as well.
    m_session->setError(QStringLiteral("<b>bold</b> & co"));
    alert = m_view->errorAlert();
    QVERIFY(alert);
    // The format has to be set on the box, because QMessageBox guesses it by default and would
    // draw text between <b> tags as bold.
    QCOMPARE(alert->textFormat(), Qt::PlainText);
    QCOMPARE(alert->text(), QStringLiteral("<b>bold</b> & co"));
    QTRY_VERIFY(alert->isVisible());
    QTest::keyClick(alert, Qt::Key_Escape);
    QCOMPARE(m_session->error(), std::optional<QString>());
    QVERIFY(!m_view->errorAlert());

    // An error cleared elsewhere takes its alert away.
    m_session->setError(QStringLiteral("first"));
    QVERIFY(m_view->errorAlert());
    m_session->setError(QStringLiteral("second"));
    QCOMPARE(m_view->errorAlert()->text(), QStringLiteral("second"));
    m_session->setError(std::nullopt);
    QVERIFY(!m_view->errorAlert());
}

void SessionViewTest::usersScreenOpensGrantsForReview()
{
    makeView();
    connectSession();
    openTable();
    // A row chosen among the table's rows is no account.
    selectGridRow(child<NativeGrid>("dataGrid"), 3);
    action("usersAction")->trigger();
    QVERIFY(settle(*m_session));
    auto *grid = child<NativeGrid>("adminGrid");
    auto *show = child<QPushButton>("showGrantsButton");
    auto *edit = child<QPushButton>("editGrantsButton");
    QVERIFY(grid->result().rows.size() > 3);
    QCOMPARE(grid->tableSelectedRow(), qint64(-1));
    QVERIFY(!show->isEnabled());
    QVERIFY(!edit->isEnabled());
    const size_t tabsBefore = m_session->tabs().size();
    QMetaObject::invokeMethod(show, "click");
    QCOMPARE(m_session->tabs().size(), tabsBefore);
    int rootRow = -1;
    for (qsizetype row = 0; row < grid->result().rows.size(); ++row)
        if (grid->result().rows[row][0] == std::optional<QString>(QStringLiteral("root"))
            && grid->result().rows[row][1] == std::optional<QString>(QStringLiteral("localhost")))
            rootRow = int(row);
    QVERIFY(rootRow >= 0);
    selectGridRow(grid, rootRow);
    QCOMPARE(m_session->selectedRow(), qint64(rootRow));
    QVERIFY(show->isEnabled());
    QVERIFY(edit->isEnabled());

    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
    QCOMPARE(activeTab().title, QStringLiteral("User grants"));
    QCOMPARE(activeTab().sql, QStringLiteral("SHOW GRANTS FOR 'root'@'localhost';"));
    QVERIFY(!m_session->busy());

    m_session->setMode(WorkspaceMode::Users);
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(activeTab().title, QStringLiteral("Edit grants"));
    QCOMPARE(activeTab().sql,
        QStringLiteral("-- Choose the privileges and database, then review before running.\n"
                       "GRANT SELECT, INSERT, UPDATE, DELETE\nON ")
            + SQL::identifier(m_db->name()) + QStringLiteral(".*\nTO 'root'@'localhost';"));

    // The statement opened for review is what the server would run.
    m_session->run();
    QVERIFY(settle(*m_session));
    QCOMPARE(m_session->error(), std::optional<QString>());

    // Also for an account whose name a text literal could not carry plainly.
    const QString odd = uniqueName(QStringLiteral("o'x\\"));
    m_admin->run(
        QStringLiteral("CREATE USER ") + SQL::identifier(odd) + QStringLiteral("@'localhost'"));
    m_session->users();
    QVERIFY(settle(*m_session));
    int oddRow = -1;
    for (qsizetype row = 0; row < grid->result().rows.size(); ++row)
        if (grid->result().rows[row][0] == std::optional<QString>(odd))
            oddRow = int(row);
    QVERIFY(oddRow >= 0);
    selectGridRow(grid, oddRow);
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(activeTab().sql,
        QStringLiteral("SHOW GRANTS FOR ") + SQL::identifier(odd)
            + QStringLiteral("@'localhost';"));
    m_session->run();
    QVERIFY(settle(*m_session));
    const std::optional<QString> failure = m_session->error();
    m_admin->run(
        QStringLiteral("DROP USER ") + SQL::identifier(odd) + QStringLiteral("@'localhost'"));
    QCOMPARE(failure, std::optional<QString>());
}

void SessionViewTest::historyShowsThisConnectionOnly()
{
    makeView();
    connectSession();
    QueryLog mine;
    mine.connection = m_profile.name;
    mine.database = QStringLiteral("shop");
    mine.sql = QStringLiteral("SELECT 1;\nSELECT 2;\nSELECT 3;\nSELECT 4;\nSELECT 5;");
    mine.rows = 1;
    mine.elapsed = 0.042;
    QueryLog other = mine;
    // Copying mine has copied its id too, so each copy gets an id of its own.
    other.id = QUuid::createUuid();
    other.connection = m_profile.name + QStringLiteral(" (old)");
    other.sql = QStringLiteral("SELECT 'other'");
    QueryLog newest = mine;
    newest.id = QUuid::createUuid();
    newest.sql = QStringLiteral("SELECT 'newest'");
    newest.rows = 12;
    m_store->record(mine);
    m_store->record(other);
    // Recorded last and therefore shown first, which puts mine at index 1. The third entry is left
    // out because its connection name merely begins like this one.
    m_store->record(newest);

    action("historyAction")->trigger();
    auto *history = child<HistoryScreen>("historyScreen");
    QVERIFY(history->isVisible());
    QCOMPARE(history->entries().size(), size_t(2));
    QCOMPARE(history->entries()[0].sql, QStringLiteral("SELECT 'newest'"));
    QCOMPARE(child<QLabel>("historyNote")->text(),
        QStringLiteral("Last 300 queries · stored on this computer"));
    const QModelIndex second = history->model()->index(1, 0);
    QCOMPARE(second.data(HistoryModel::IdRole).toUuid(), mine.id);
    QCOMPARE(second.data(HistoryModel::RowsRole).toString(), QStringLiteral("1 rows"));
    QCOMPARE(second.data(HistoryModel::ElapsedRole).toString(), QStringLiteral("0.042s"));
    QCOMPARE(second.data(HistoryModel::DatabaseRole).toString(), QStringLiteral("shop"));
    QCOMPARE(second.data(HistoryModel::PreviewRole).toString(),
        QStringLiteral("SELECT 1;\nSELECT 2;\nSELECT 3;\nSELECT 4;…"));

    const size_t tabs = m_session->tabs().size();
    clickOpenInEditor(history, 1);
    QCOMPARE(m_session->tabs().size(), tabs + 1);
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
    QCOMPARE(activeTab().title, QStringLiteral("History"));
    // The tab gets all five lines although the list shows four and an ellipsis: the statement has
    // to come from the entry and not from its preview.
    QCOMPARE(activeTab().sql, mine.sql);
    QVERIFY(!m_session->busy());

    // A run of this connection lands at the top of its list.
    m_session->run(QStringLiteral("SELECT 42"));
    QVERIFY(settle(*m_session));
    m_session->setMode(WorkspaceMode::History);
    QCOMPARE(history->entries().size(), size_t(3));
    QCOMPARE(history->entries()[0].sql, QStringLiteral("SELECT 42"));
    QCOMPARE(history->model()->rowCount(), 3);
}

void SessionViewTest::historyDrawsTheHeadOfALongScript()
{
    makeView();
    connectSession();
    // A dump's first line of a megabyte, then more statements.
    QueryLog dump;
    dump.connection = m_profile.name;
    dump.sql = QStringLiteral("INSERT INTO t VALUES ") + QString(1 << 20, u'7')
        + QStringLiteral(";\nSELECT 2;\nSELECT 3;\nSELECT 4;\nSELECT 5;");
    m_store->record(dump);

    action("historyAction")->trigger();
    auto *history = child<HistoryScreen>("historyScreen");
    QVERIFY(history->isVisible());
    const QString drawn = history->model()->index(0, 0).data(HistoryModel::PreviewRole).toString();
    QCOMPARE(drawn.size(), SessionRules::historyPreviewCharacters + 1);
    QVERIFY(dump.sql.toString().startsWith(drawn.chopped(1)));
    QVERIFY(drawn.endsWith(u'\u2026'));
    // A line that cannot wrap is cut at the row's edge: the entry's figures stay in view.
    HistoryList *list = history->list();
    QVERIFY(list->mapTo(history, QPoint(list->width(), 0)).x() <= history->width());

    // Ctrl+C on the entry copies the whole script, not the head that is drawn.
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), dump.sql.toString());

    clickOpenInEditor(history, 0);
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
    QCOMPARE(activeTab().title, QStringLiteral("History"));
    QCOMPARE(activeTab().sql, dump.sql);
}

void SessionViewTest::clickOpenInEditor(HistoryScreen *history, int row)
{
    QWidget *rows = history->list()->viewport();
    const QPoint at = rows->mapTo(m_view.get(), history->list()->openRect(row).center());
    QWidget *under = m_view->childAt(at);
    QVERIFY2(under == rows, "the row's button is not in view");
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(m_view.get(), at));
}

HistoryScreen *SessionViewTest::showHistory(const QStringList &statements)
{
    makeView();
    connectSession();
    if (QTest::currentTestFailed())
        return nullptr;
    for (const QString &sql : statements) {
        QueryLog made;
        made.connection = m_profile.name;
        made.sql = sql;
        m_store->record(made);
    }
    action("historyAction")->trigger();
    auto *history = child<HistoryScreen>("historyScreen");
    return history && history->isVisible() ? history : nullptr;
}

void SessionViewTest::historyMakesNoWidgetPerEntry()
{
    makeView();
    connectSession();
    auto entry = [&](int number) {
        QueryLog made;
        made.connection = m_profile.name;
        made.sql = QStringLiteral("SELECT %1;\nSELECT 'second line';").arg(number);
        return made;
    };
    m_store->record(entry(0));
    action("historyAction")->trigger();
    auto *history = child<HistoryScreen>("historyScreen");
    QVERIFY(history->isVisible());
    const qsizetype widgets = m_view->findChildren<QWidget *>().size();
    for (int number = 1; number < 300; ++number)
        m_store->record(entry(number));
    QCOMPARE(history->model()->rowCount(), 300);
    QCOMPARE(m_view->findChildren<QWidget *>().size(), widgets);

    // A row below the fold comes into view with the wheel, and its button opens its own entry.
    HistoryList *list = history->list();
    QTRY_VERIFY(list->rowRect(299).top() > list->viewport()->height());
    const int row = 12;
    const auto inView = [&] {
        const QPoint at = list->viewport()->mapTo(m_view.get(), list->openRect(row).center());
        return m_view->childAt(at) == list->viewport();
    };
    QVERIFY(!inView());
    const QPoint wheelAt = list->viewport()->mapTo(m_view.get(), list->sqlRect(0).center());
    for (int turn = 0; turn < 40 && !inView(); ++turn)
        UserInput::turnWheel(m_view.get(), wheelAt, -1);
    QVERIFY(inView());
    const QString expected = entry(300 - 1 - row).sql.toString();
    QCOMPARE(history->entries()[size_t(row)].sql, expected);
    clickOpenInEditor(history, row);
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
    QCOMPARE(activeTab().title, QStringLiteral("History"));
    QCOMPARE(activeTab().sql, expected);
}

void SessionViewTest::historyStatementStaysSelectable()
{
    HistoryScreen *history
        = showHistory({QStringLiteral("SELECT 'older'"), QStringLiteral("SELECT 'newer'")});
    QVERIFY(history);
    HistoryList *list = history->list();
    // The pointer over a statement: a drag across it selects its text, as in a text view.
    const QRect sql = list->sqlRect(1);
    QTest::mouseMove(list->viewport(), sql.topLeft() + QPoint(1, sql.height() / 2));
    QTextEdit *selectable = list->sqlText(1);
    QVERIFY(selectable);
    QTRY_VERIFY(selectable->isVisible());
    QCOMPARE(selectable->geometry(), sql);
    QCOMPARE(selectable->toPlainText(), QStringLiteral("SELECT 'older'"));
    const int y = sql.height() / 2;
    QWidget *surface = selectable->viewport();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(0, y));
    QTest::mouseMove(surface, QPoint(sql.width() - 1, y));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(sql.width() - 1, y));
    QCOMPARE(selectable->textCursor().selectedText(), QStringLiteral("SELECT 'older'"));
}

void SessionViewTest::historySelectionStaysAndCopies()
{
    HistoryScreen *history = showHistory({QStringLiteral("SELECT 'older', 1;\nSELECT 2;"),
        QStringLiteral("SELECT 'middle'"), QStringLiteral("SELECT 'newer'")});
    QVERIFY(history);
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    HistoryList *list = history->list();
    QWidget *rows = list->viewport();

    // "older" selected with a drag in the oldest entry.
    const QRect oldest = list->sqlRect(2);
    QTest::mouseMove(rows, oldest.topLeft() + QPoint(2, 4));
    QTextEdit *text = list->sqlText(2);
    QVERIFY(text);
    const QFontMetrics metrics(text->document()->defaultFont());
    const int y = metrics.height() / 2;
    const int from = metrics.horizontalAdvance(QStringLiteral("SELECT '"));
    const int to = metrics.horizontalAdvance(QStringLiteral("SELECT 'older"));
    QTest::mousePress(text->viewport(), Qt::LeftButton, {}, QPoint(from, y));
    QTest::mouseMove(text->viewport(), QPoint(to, y));
    QTest::mouseRelease(text->viewport(), Qt::LeftButton, {}, QPoint(to, y));
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("older"));

    // The pointer goes on across the other entries' statements: the selection stays.
    for (int row : {1, 0}) {
        QTest::mouseMove(rows, list->sqlRect(row).center());
        QVERIFY(list->sqlText(row));
    }
    QCOMPARE(list->sqlText(2), text);
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("older"));

    // Ctrl+C copies it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(text->hasFocus());
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("older"));

    // So does "Copy" of the menu a right click opens on it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QStringList entries;
    QTimer::singleShot(50, text, [&entries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            entries.append(action->text());
            if (action->text().startsWith(QStringLiteral("&Copy"))) {
                QVERIFY(action->isEnabled());
                action->trigger();
            }
        }
        menu->close();
    });
    const QPoint at(from + 2, y);
    QTest::mouseMove(text->viewport(), at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, text->viewport()->mapToGlobal(at));
    QApplication::sendEvent(text->viewport(), &menuEvent);
    QTRY_VERIFY(!entries.isEmpty());
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("older"));
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("older"));

    // A new selection in another entry takes the place of the old one.
    const QRect middle = list->sqlRect(1);
    QTest::mouseMove(rows, middle.topLeft() + QPoint(2, 4));
    QTextEdit *other = list->sqlText(1);
    QVERIFY(other && other != text);
    QTest::mousePress(other->viewport(), Qt::LeftButton, {}, QPoint(0, y));
    QTest::mouseMove(other->viewport(), QPoint(metrics.horizontalAdvance("SELECT"), y));
    QTest::mouseRelease(
        other->viewport(), Qt::LeftButton, {}, QPoint(metrics.horizontalAdvance("SELECT"), y));
    QCOMPARE(other->textCursor().selectedText(), QStringLiteral("SELECT"));
    QCOMPARE(list->sqlText(2), nullptr);
}

void SessionViewTest::historyDrawsSQLLeftToRight_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addRow("plain") << QStringLiteral("-- hello: greeting\nSELECT 1");
    QTest::addRow("a comment in Hebrew first")
        << QStringLiteral("-- \u05e9\u05dc\u05d5\u05dd: greeting\nSELECT 1");
    QTest::addRow("a literal in Arabic first")
        << QStringLiteral("'\u0645\u0631\u062d\u0628\u0627', 5),\nSELECT 1");
}

void SessionViewTest::historyDrawsSQLLeftToRight()
{
    QFETCH(QString, sql);
    HistoryScreen *history = showHistory({sql});
    QVERIFY(history);
    HistoryList *list = history->list();
    const QRect area = list->sqlRect(0);
    QVERIFY(!area.isNull());
    // Where the first line's ink begins: at the leading edge, as SQL runs, not pushed right.
    const auto firstInk = [](const QImage &image, const QRect &band) {
        for (int x = band.left(); x <= band.right(); ++x) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                if (qGray(image.pixel(x, y)) < 128)
                    return x - band.left();
            }
        }
        return -1;
    };
    const int lineHeight = QFontMetrics(list->sqlFont()).height();
    const QImage drawn = list->viewport()->grab().toImage().scaled(list->viewport()->size());
    const int drawnAt = firstInk(drawn, QRect(area.topLeft(), QSize(area.width(), lineHeight)));
    QVERIFY(drawnAt >= 0);
    QVERIFY2(drawnAt < 12, qPrintable(QString::number(drawnAt)));

    // The same for the selectable text that lies over the entry under the pointer.
    // (A move to where the pointer already is would be no move at all.)
    QTest::mouseMove(list->viewport(), area.topLeft() + QPoint(3, 3));
    QTest::mouseMove(list->viewport(), area.center());
    QTextEdit *text = list->sqlText(0);
    QVERIFY(text);
    QTRY_VERIFY(text->isVisible());
    const QImage selectable = text->grab().toImage().scaled(text->size());
    const int selectableAt
        = firstInk(selectable, QRect(QPoint(), QSize(text->width(), lineHeight)));
    QVERIFY(selectableAt >= 0);
    QVERIFY2(selectableAt < 12, qPrintable(QString::number(selectableAt)));
}

void SessionViewTest::historyEntriesTakeTheArrowsAndAreRead()
{
    makeView();
    connectSession();
    for (int number = 0; number < 5; ++number) {
        QueryLog made;
        made.connection = m_profile.name;
        made.database = QStringLiteral("shop");
        made.sql = QStringLiteral("SELECT %1").arg(number);
        made.rows = number;
        m_store->record(made);
    }
    action("historyAction")->trigger();
    auto *history = child<HistoryScreen>("historyScreen");
    QVERIFY(history->isVisible());
    HistoryList *list = history->list();

    // Each entry is read as its statement is shown, with its figures as the description.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible);
    QAccessibleTableInterface *table = accessible->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        QAccessibleInterface *cell = table->cellAt(row, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("SELECT %1").arg(4 - row));
        const QString figures = cell->text(QAccessible::Description);
        QVERIFY2(figures.contains(QStringLiteral("shop"))
                && figures.contains(QStringLiteral("%1 rows").arg(4 - row)),
            qPrintable(figures));
    }

    // Reached from the keyboard, the arrows move through the entries and Return opens one.
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), 1);
    QVERIFY(accessible->focusChild());
    QCOMPARE(accessible->focusChild()->text(QAccessible::Name), QStringLiteral("SELECT 3"));
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), 4);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
    QCOMPARE(activeTab().title, QStringLiteral("History"));
    QCOMPARE(activeTab().sql, QStringLiteral("SELECT 0"));
}

void SessionViewTest::wheelOverAHistoryStatementScrollsTheList()
{
    // Statements of many wrapped lines, more than a row shows, and enough of them to scroll.
    QStringList statements;
    for (int number = 0; number < 12; ++number)
        statements.append(QStringLiteral("SELECT %1, ").arg(number)
            + QStringLiteral("a_column_name, ").repeated(60) + QStringLiteral("x FROM t"));
    HistoryScreen *history = showHistory(statements);
    QVERIFY(history);
    HistoryList *list = history->list();
    QScrollBar *bar = list->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // The pointer rests on the first statement, whose selectable text lies under it.
    const QPoint at = list->sqlRect(0).center();
    QTest::mouseMove(list->viewport(), at + QPoint(1, 1));
    QTest::mouseMove(list->viewport(), at);
    QTextEdit *text = list->sqlText(0);
    QVERIFY(text);
    QVERIFY(text->verticalScrollBar()->maximum() > 0);
    const QPoint inWindow = list->viewport()->mapTo(m_view.get(), at);
    QCOMPARE(m_view->childAt(inWindow), text->viewport());
    UserInput::turnWheel(m_view.get(), inWindow, -1);
    QVERIFY(bar->value() > 0);
    QCOMPARE(text->verticalScrollBar()->value(), 0);
}

void SessionViewTest::historyButtonsTakeTheKeyboard()
{
    makeView();
    connectSession();
    for (int number = 0; number < 20; ++number) {
        QueryLog made;
        made.connection = m_profile.name;
        made.sql = QStringLiteral("SELECT %1").arg(number);
        m_store->record(made);
    }
    action("historyAction")->trigger();
    auto *history = child<HistoryScreen>("historyScreen");
    QVERIFY(history->isVisible());
    HistoryList *list = history->list();
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    // Tab reaches the first row's button, then each next one; Space opens the focused entry.
    for (int press = 0; press < 40 && !list->hasFocus(); ++press)
        QTest::keyClick(
            QApplication::focusWidget() ? QApplication::focusWidget() : m_view.get(), Qt::Key_Tab);
    QVERIFY(list->hasFocus());
    const int row = 15;
    for (int press = 0; press < row; ++press)
        QTest::keyClick(list, Qt::Key_Tab);
    QVERIFY(list->hasFocus());
    // The focused button was scrolled into view.
    const QPoint at = list->viewport()->mapTo(m_view.get(), list->openRect(row).center());
    QCOMPARE(m_view->childAt(at), list->viewport());
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(m_session->mode(), WorkspaceMode::Query);
    QCOMPARE(activeTab().title, QStringLiteral("History"));
    QCOMPARE(activeTab().sql, QStringLiteral("SELECT %1").arg(19 - row));
}

void SessionViewTest::droppedSessionIsLetGo()
{
    makeView();
    connectSession();
    m_session->setError(QStringLiteral("still showing"));
    QVERIFY(m_view->errorAlert());
    action("newDatabaseAction")->trigger();
    QVERIFY(m_view->sheetWidget());
    // The spy is set before the store is touched, so that it catches the release. An alert and a
    // sheet are open at this point because both have to go together with the session.
    QSignalSpy released(m_view.get(), &SessionView::released);
    m_store->connect(m_profile);
    // The store drops the session when its profile is saved again.
    m_store->save(m_profile, QString());
    // From the save on, m_session points to a session the store has dropped. The rest of the test
    // therefore works with the view and the replacement and leaves that pointer alone.
    QCOMPARE(released.size(), 1);
    QVERIFY(!m_view->session());
    QVERIFY(!m_view->sheet());
    QVERIFY(!m_view->errorAlert());
    QTRY_VERIFY(!m_view->sheetWidget());
    // The replacement session's changes no longer reach the view.
    ServerSession *replacement = m_store->active();
    QVERIFY(replacement);
    // (The replacement may well live at the old one's address: the view holds no address.)
    replacement->setError(QStringLiteral("for another view"));
    QVERIFY(!m_view->errorAlert());
    // A view without a session takes no sheet, so the request has to leave sheet() empty.
    m_view->setSheet(ManagementSheet::CreateTable);
    QVERIFY(!m_view->sheet());
}

void SessionViewTest::screenshotOverRealTable()
{
    makeView();
    QFont font = m_view->font();
    font.setPixelSize(15);
    m_view->setFont(font);
    connectSession();
    m_session->chooseDatabase(m_db->name());
    QVERIFY(settle(*m_session));
    openTable();
    selectGridRow(child<NativeGrid>("dataGrid"), 3);
    const TestSupport::Screenshots screenshots;
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(screenshots.save(m_view.get(), QStringLiteral("session-view")));
    m_session->inspect(WorkspaceMode::Structure);
    QVERIFY(settle(*m_session));
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(screenshots.save(m_view.get(), QStringLiteral("session-structure")));

    // Truncate and drop are drawn in red, rename in the plain text colour.
    auto *tableActions = child<QMenu>("tableActionsMenu");
    tableActions->popup(m_view->mapToGlobal(QPoint(400, 200)));
    QTRY_VERIFY(tableActions->isVisible());
    QVERIFY(TestSupport::runQueuedSteps());
    const QImage drawn = tableActions->grab().toImage();
    QVERIFY(screenshots.save(tableActions, QStringLiteral("table-actions")));
    auto hasRed = [&](const char *name) {
        const QRect item = tableActions->actionGeometry(action(name));
        for (int y = item.top(); y <= item.bottom(); ++y) {
            for (int x = item.left(); x <= item.right(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                if (pixel.red() > 200 && pixel.green() < 140 && pixel.blue() < 140)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(!hasRed("renameTableAction"));
    QVERIFY(hasRed("truncateTableAction"));
    QVERIFY(hasRed("dropTableAction"));
    tableActions->close();

    action("truncateTableAction")->trigger();
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(screenshots.save(m_view.get(), QStringLiteral("session-review")));
    action("usersAction")->trigger();
    QVERIFY(settle(*m_session));
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(screenshots.save(m_view.get(), QStringLiteral("session-users")));
    m_session->run(QStringLiteral("SELECT id, name\nFROM ") + m_db->table(QStringLiteral("items"))
        + QStringLiteral("\nWHERE id < 10\nORDER BY id\nLIMIT 5"));
    QVERIFY(settle(*m_session));
    action("historyAction")->trigger();
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(screenshots.save(m_view.get(), QStringLiteral("session-history")));
    m_session->disconnect();
    QVERIFY(TestSupport::runQueuedSteps());
    QVERIFY(screenshots.save(m_view.get(), QStringLiteral("session-disconnected")));
}

void SessionViewTest::fieldsKeepALongPaste()
{
    makeView();
    connectSession();
    openTable();
    // QLineEdit takes 32767 characters unless told otherwise, so a field left at that default
    // would cut these 40000. The filter is checked as well because it follows the text of the
    // field.
    const qsizetype length = 40000;
    QCOMPARE(UserInput::lengthAfterLongPaste(child<QLineEdit>("searchField"), length), length);
    QCOMPARE(m_session->filter().size(), length);
}

// Widgets, fonts and clicks need a QApplication, which this macro creates before it runs the
// slots.
QTEST_MAIN(SessionViewTest)
#include "tst_session_view.moc"
