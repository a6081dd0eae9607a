// Preloaded into the real velmorant process by tests that need the whole program: it clicks and
// types through the program's own windows as a user would, and reports each step on standard
// error ("driver: STEP"), so that the test can follow from outside.
//
// VELMORANT_DRIVE names the scenario:
//   statement  connect the first saved connection, run VELMORANT_DRIVE_SQL, then Quit once a
//              line arrives on standard input (the test has seen the statement on the server)
// VELMORANT_DRIVE_QUIT=close closes the main window instead of pressing Ctrl+Q.
//   export     connect, export the current database to VELMORANT_DRIVE_FILE, Quit while it runs
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

QWidget *visible(const char *name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QWidget *widget : top->findChildren<QWidget *>(QString::fromLatin1(name))) {
            if (widget->isVisible() && widget->isEnabled())
                return widget;
        }
    }
    return nullptr;
}

QMainWindow *mainWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<QMainWindow *>(top); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// What opens a modal dialog runs outside the polling timer's own slot: a timer does not fire
// again while its slot runs, also not in a dialog's event loop.
template <typename Step> void later(Step step)
{
    QTimer::singleShot(0, QCoreApplication::instance(), step);
}

void report(const char *step)
{
    std::fprintf(stderr, "driver: %s\n", step);
    std::fflush(stderr);
}

class Driver : public QObject {
public:
    Driver()
        : m_scenario(qEnvironmentVariable("VELMORANT_DRIVE"))
    {
        // The test's go-ahead: a line on standard input.
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [this, input] {
            char byte = 0;
            if (::read(STDIN_FILENO, &byte, 1) <= 0 || byte == '\n')
                m_goAhead = true;
            if (m_goAhead)
                input->setEnabled(false);
        });
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        // A queued step: every modal dialog's event loop keeps it turning.
        connect(timer, &QTimer::timeout, this, &Driver::step);
        timer->start();
    }

private:
    void step()
    {
        switch (m_stage) {
        case 0: // choose the saved connection, then connect it
            if (QWidget *row = visible("connectionButton")) {
                QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
                report("connecting");
                ++m_stage;
            }
            break;
        case 1: // connected: the SQL editor's Run button is there
            if (QWidget *connect = visible("connectButton"); connect && !m_connectClicked) {
                m_connectClicked = true;
                QTest::mouseClick(connect, Qt::LeftButton);
            }
            if (visible("runButton")) {
                report("connected");
                ++m_stage;
                if (m_scenario == u"statement")
                    runStatement();
                else
                    startExport();
            }
            break;
        case 2: { // the work is under way
            auto *status = qobject_cast<QLabel *>(visible("statusText"));
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == u"Run SQL") {
                        report("run confirmed");
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                }
            } else if (auto *dialog
                = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                // As a user does: the folder, then the name typed into the name field. The
                // dialog loads a folder later and may then put its suggested name back, so Return
                // is pressed only once the choice has stuck, on a later step.
                const QFileInfo wanted(qEnvironmentVariable("VELMORANT_DRIVE_FILE"));
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                if (dialog->selectedFiles() != QStringList {wanted.filePath()}) {
                    if (dialog->directory() != wanted.dir())
                        dialog->setDirectory(wanted.dir());
                    if (name) {
                        name->selectAll();
                        QTest::keyClicks(name, wanted.fileName());
                    }
                    report("file chosen");
                } else if (!m_returnPressed) {
                    m_returnPressed = true;
                    QPointer<QFileDialog> shown = dialog;
                    QPointer<QWidget> field = name ? static_cast<QWidget *>(name) : dialog;
                    later([this, shown, field, wanted] {
                        if (!shown || !field)
                            return;
                        if (shown->selectedFiles() == QStringList {wanted.filePath()})
                            QTest::keyClick(field, Qt::Key_Return);
                        else
                            m_returnPressed = false;
                    });
                }
            } else if (status && (m_scenario != u"statement" || m_goAhead)
                && status->text().startsWith(
                    m_scenario == u"statement" ? u"Running" : u"Exporting ")
                && (m_scenario != u"statement" || visible("cancelQueryButton"))) {
                ++m_stage;
                report("quitting");
                // Ctrl+Q opens the quit question, whose event loop runs the next steps.
                later([] {
                    QApplication::setActiveWindow(mainWindow());
                    if (qEnvironmentVariable("VELMORANT_DRIVE_QUIT") == u"close")
                        mainWindow()->close();
                    else
                        QTest::keyClick(mainWindow(), Qt::Key_Q, Qt::ControlModifier);
                });
            }
            break;
        }
        case 3: // answer the questions: the running work, then the unsaved tab
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == u"Quit" || button->text() == u"Quit without saving") {
                        report("confirmed");
                        QTest::mouseClick(button, Qt::LeftButton);
                        return;
                    }
                }
            }
            break;
        default:
            break;
        }
    }

    void runStatement()
    {
        auto *editor = qobject_cast<QPlainTextEdit *>(visible("sqlTextView"));
        if (!editor) {
            report("no editor");
            return;
        }
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, qEnvironmentVariable("VELMORANT_DRIVE_SQL"));
        report("running");
        // A statement that changes data asks first, in a dialog of its own.
        later([] { QTest::mouseClick(visible("runButton"), Qt::LeftButton); });
    }

    void startExport()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *action = top->findChild<QAction *>(QStringLiteral("backupAction"))) {
                report("exporting");
                // The save panel's event loop runs the next steps.
                later([action] { action->trigger(); });
                return;
            }
        }
        report("no export action");
    }

    QString m_scenario;
    int m_stage = 0;
    bool m_connectClicked = false;
    bool m_goAhead = false;
    bool m_returnPressed = false;
};

void startDriver()
{
    if (qEnvironmentVariableIsEmpty("VELMORANT_DRIVE"))
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { new Driver; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
