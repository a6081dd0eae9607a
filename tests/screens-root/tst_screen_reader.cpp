#include "KeyboardFixture.h"

#include "screens/SessionView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>

using namespace Velmorant;

// What a screen reader is told of the window's controls: the name of each control the keyboard
// reaches on every screen, in the real window against the test server.
class ScreenReaderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void controlsAreNamedAsShown_data();
    void controlsAreNamedAsShown();

private:
    KeyboardFixture::Application m_app;
};

namespace {

// The controls of a window that a screen reader announces without a name.
QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // An editable picker's own line editor hands the keyboard to the picker.
        if (!control->isVisible() || !(control->focusPolicy() & Qt::TabFocus)
            || control->focusProxy() || control->window() != window)
            continue;
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(control);
        if (!shown || shown->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(control->objectName());
    }
    return unnamed;
}

// The widget at a path of object names below the window, each step a descendant of the last.
QWidget *find(QWidget *from, const QString &path)
{
    for (const QString &name : path.split(u'/')) {
        QWidget *found = nullptr;
        for (QWidget *widget : from->findChildren<QWidget *>(name)) {
            if (widget->isVisible()) {
                found = widget;
                break;
            }
        }
        if (!found)
            return nullptr;
        from = found;
    }
    return from;
}

} // namespace

void ScreenReaderTest::initTestCase()
{
    m_app.make(QStringLiteral("reader"));
    m_app.launch();
    QVERIFY(!QTest::currentTestFailed());
    AppStore *store = m_app.store();
    QueryLog entry;
    entry.connection = m_app.profile.name;
    entry.sql = QStringLiteral("SELECT name FROM items");
    store->record(entry);
    store->connect(store->profiles().front());
    QTRY_VERIFY_WITH_TIMEOUT(m_app.session() && m_app.session()->connected(), 20000);
    ServerSession *session = m_app.session();
    QTRY_VERIFY(!session->busy());
    session->selectTable(u"items"_qs, m_app.database);
    QTRY_VERIFY(session->selectedTable() == u"items" && !session->busy());
    // A result for the query screen's grid.
    session->setMode(WorkspaceMode::Query);
    session->run(u"SELECT 1"_qs);
    QTRY_VERIFY(!session->busy());
    QCOMPARE(session->error(), std::optional<QString>());
}

void ScreenReaderTest::cleanupTestCase()
{
    m_app.close();
    m_app.drop();
}

void ScreenReaderTest::cleanup()
{
    if (auto *view = m_app.root()->findChild<SessionView *>())
        view->setSheet(std::nullopt);
    QTRY_VERIFY(!m_app.root()->findChild<QDialog *>(u"managementSheet"_qs));
}

void ScreenReaderTest::controlsAreNamedAsShown_data()
{
    QTest::addColumn<WorkspaceMode>("mode");
    // A button of the screen that opens the window the control is in, if any.
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    const QString none;
    QTest::newRow("connection search")
        << WorkspaceMode::Data << none << u"connectionSearch"_qs << u"Find a connection"_qs;
    QTest::newRow("navigator filter")
        << WorkspaceMode::Data << none << u"navigatorFilter"_qs << u"Filter databases & tables"_qs;
    QTest::newRow("navigator tree")
        << WorkspaceMode::Data << none << u"navigatorTree"_qs << u"Databases & tables"_qs;
    QTest::newRow("table search") << WorkspaceMode::Data << none << u"searchField"_qs
                                  << u"Search rows"_qs;
    QTest::newRow("data grid") << WorkspaceMode::Data << none << u"dataGrid/resultsTable"_qs
                               << u"Data of items"_qs;
    QTest::newRow("structure grid") << WorkspaceMode::Structure << none
                                    << u"schemaGrid/resultsTable"_qs << u"Structure of items"_qs;
    QTest::newRow("indexes grid") << WorkspaceMode::Indexes << none << u"schemaGrid/resultsTable"_qs
                                  << u"Indexes of items"_qs;
    QTest::newRow("relations grid") << WorkspaceMode::Relations << none
                                    << u"schemaGrid/resultsTable"_qs << u"Relations of items"_qs;
    QTest::newRow("server grid") << WorkspaceMode::Server << none << u"adminGrid/resultsTable"_qs
                                 << u"Server inspector"_qs;
    QTest::newRow("users grid") << WorkspaceMode::Users << none << u"adminGrid/resultsTable"_qs
                                << u"Users & access"_qs;
    QTest::newRow("query results")
        << WorkspaceMode::Query << none << u"resultsGrid/resultsTable"_qs << u"Query results"_qs;
    QTest::newRow("history list") << WorkspaceMode::History << none << u"historyEntries"_qs
                                  << u"Query history"_qs;
    QTest::newRow("builder limit")
        << WorkspaceMode::Builder << none << u"limit"_qs << u"Maximum rows"_qs;
    // The sheet's value fields stand beside their column's name.
    QTest::newRow("inserted value") << WorkspaceMode::Data << u"insertRowButton"_qs
                                    << u"managementSheet/value:name"_qs << u"name"_qs;
}

void ScreenReaderTest::controlsAreNamedAsShown()
{
    QFETCH(WorkspaceMode, mode);
    QFETCH(QString, opener);
    QFETCH(QString, control);
    QFETCH(QString, name);
    ServerSession *session = m_app.session();
    session->setMode(mode);
    QTRY_VERIFY(!session->busy());
    QWidget *window = m_app.delegate->window();
    if (!opener.isEmpty()) {
        auto *button = qobject_cast<QAbstractButton *>(find(window, opener));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QWidget *shown = nullptr;
    QTRY_VERIFY((shown = find(window, control)));
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(read);
    QCOMPARE(read->text(QAccessible::Name), name);
    // Nor is any other control of that window left without a name.
    QCOMPARE(unnamedControls(shown->window()), QStringList());
}

QTEST_MAIN(ScreenReaderTest)
#include "tst_screen_reader.moc"
