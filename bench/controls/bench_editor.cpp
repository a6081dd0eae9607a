#include "bench/Heartbeat.h"
#include "bench/client/BenchSupport.h"
#include "controls/LongTextField.h"
#include "controls/MonospacedFont.h"
#include "controls/SQLEditor.h"
#include "controls/SQLHighlighter.h"
#include "controls/Confirmations.h"
#include "controls/SQLView.h"
#include "session/ServerSession.h"
#include "session/UserQuestions.h"
#include "sheets/ManagementView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

using namespace Velmorant;
using namespace Velmorant::Bench;

namespace {

QString script(qsizetype bytes)
{
    QString text;
    text.reserve(bytes + 200);
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("-- statement %1\n").arg(i);
        text += QStringLiteral("SELECT id, name, 'it''s a text' AS note, `odd``name` FROM people\n"
                               "WHERE score > %1 AND note LIKE \"%%x%%\" /* a comment\n"
                               "over two lines */ ORDER BY id LIMIT 50;\n")
                    .arg(i);
    }
    return text;
}

void typing(SQLEditor &editor, const char *where, int position, QChar character)
{
    QTextCursor cursor = editor.textView()->textCursor();
    cursor.setPosition(position);
    editor.textView()->setTextCursor(cursor);
    std::vector<double> keys;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(editor.textView(), character.toLatin1());
        editor.textView()->viewport()->repaint();
        keys.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(keys.begin(), keys.end());
    std::printf("  typing '%c' %s: median %.2f ms, worst %.2f ms per key (with repaint)\n",
        character.toLatin1(), where, keys[keys.size() / 2], keys.back());
}

double millisecondsOf(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A key that recolours the rest of the script: how long the key itself holds the window, then
// the longest pass of the event loop while the slices finish, and how long they take in all.
void recolouring(SQLEditor &editor, const char *what, const std::function<void()> &key)
{
    const double held = millisecondsOf([&] {
        key();
        editor.textView()->viewport()->repaint();
    });
    double longest = 0;
    const double all = millisecondsOf([&] {
        while (editor.highlighter()->hasPendingBlocks())
            longest = std::max(longest, millisecondsOf([] { QCoreApplication::processEvents(); }));
    });
    std::printf("  %s: %.1f ms for the key (with repaint); the rest in slices of at most %.1f ms, "
                "%.0f ms in all\n",
        what, held, longest, all);
}

// What dump tools write: extended INSERT lines of about 1 MB, with blanks between the values.
QString dump(qsizetype bytes)
{
    QString text;
    text.reserve(bytes + (1 << 20));
    int id = 0;
    while (text.size() < bytes) {
        text += QStringLiteral("INSERT INTO `people` VALUES ");
        const qsizetype end = text.size() + (1 << 20);
        while (text.size() < end) {
            text += QStringLiteral("(%1, 'name %1', 'it''s a note', NULL, 2.5), ").arg(++id);
        }
        text += QStringLiteral("(0, '', '', NULL, 0);\n");
    }
    return text;
}

// A history entry as a restore script keeps it: a first line of 2.6 MB, then statements.
QString restoreScript(qsizetype bytes)
{
    QString text = dump(1 << 20).trimmed();
    while (text.size() < (2600 << 10))
        text += QStringLiteral(" (1, 'more', 'values', NULL, 1.5),");
    text += QStringLiteral("(0, '', '', NULL, 0);\n");
    text += script(bytes - text.size());
    return text;
}

// A plain Qt text view set up as the editor's is: the reference that every figure is set
// against.
std::unique_ptr<QPlainTextEdit> plainView(const QString &text = {})
{
    auto view = std::make_unique<QPlainTextEdit>();
    view->setFont(monospacedFont(15));
    view->document()->setDocumentMargin(18);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->resize(1000, 700);
    view->setPlainText(text);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

std::unique_ptr<SQLEditor> editorView(const QString &text = {})
{
    auto editor = std::make_unique<SQLEditor>(text);
    editor->resize(1000, 700);
    editor->show();
    QCoreApplication::processEvents();
    while (editor->highlighter()->hasPendingBlocks())
        QCoreApplication::processEvents();
    return editor;
}

void placeCursor(QPlainTextEdit *view, int position)
{
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(position);
    view->setTextCursor(cursor);
    view->setFocus();
    QCoreApplication::processEvents();
}

// One step in the editor and in the plain view, each measured as the longest hold of the GUI
// thread until the editor has coloured everything.
void compare(Heartbeat &heartbeat, const char *what, SQLEditor &editor, QPlainTextEdit &plain,
    const std::function<void(QPlainTextEdit *)> &step)
{
    const double ours = heartbeat.hold([&] { step(editor.textView()); },
        [&] { return !editor.highlighter()->hasPendingBlocks(); });
    const double reference = heartbeat.hold([&] { step(&plain); }, [] { return true; });
    std::printf("  %s: %.1f ms, plain %.1f ms (%.2fx)\n", what, ours, reference, ours / reference);
}

void loadsAndPastes(Heartbeat &heartbeat)
{
    std::printf("loading and pasting scripts (longest hold of the GUI thread)\n");
    for (int megabytes : {1, 5, 10, 20}) {
        const QString text = script(qsizetype(megabytes) << 20);
        {
            auto editor = editorView();
            auto plain = plainView();
            const QByteArray what = QByteArray::number(megabytes) + " MB script loaded";
            compare(heartbeat, what.constData(), *editor, *plain, [&](QPlainTextEdit *view) {
                if (view == editor->textView())
                    editor->setText(text);
                else
                    view->setPlainText(text);
            });
        }
        {
            auto editor = editorView(QStringLiteral("SELECT 1;\n"));
            auto plain = plainView(QStringLiteral("SELECT 1;\n"));
            QApplication::clipboard()->setText(text);
            placeCursor(editor->textView(), 10);
            placeCursor(plain.get(), 10);
            const QByteArray what = QByteArray::number(megabytes) + " MB script pasted";
            compare(heartbeat, what.constData(), *editor, *plain, [](QPlainTextEdit *view) {
                QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
            });
        }
    }
}

void longLines(Heartbeat &heartbeat)
{
    const QString text = dump(5 << 20);
    auto editor = editorView(text);
    auto plain = plainView(text);
    std::printf("a 5 MB dump of %d lines of 1 MB (longest hold of the GUI thread)\n",
        plain->document()->blockCount());
    const QTextBlock third = plain->document()->findBlockByNumber(2);
    for (const auto &[where, position] :
        {std::pair {"a key in the middle of a 1 MB line", third.position() + third.length() / 2},
            std::pair {"a key at the top of a 1 MB line", third.position()}}) {
        placeCursor(editor->textView(), position);
        placeCursor(plain.get(), position);
        for (int key = 0; key < 3; ++key)
            compare(heartbeat, where, *editor, *plain,
                [](QPlainTextEdit *view) { QTest::keyClick(view, 'x'); });
    }
    placeCursor(editor->textView(), 0);
    placeCursor(plain.get(), 0);
    compare(heartbeat, "the cursor moved to the end", *editor, *plain,
        [](QPlainTextEdit *view) { QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier); });
    compare(heartbeat, "and back to the top", *editor, *plain,
        [](QPlainTextEdit *view) { QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier); });
}

void openInEditor(Heartbeat &heartbeat)
{
    const QString text = restoreScript(20 << 20);
    auto editor = editorView(QStringLiteral("SELECT 1;"));
    auto plain = plainView(QStringLiteral("SELECT 1;"));
    std::printf("a 20 MB history entry opened in the editor\n");
    compare(heartbeat, "the entry shown", *editor, *plain, [&](QPlainTextEdit *view) {
        if (view == editor->textView())
            editor->setText(text);
        else
            view->setPlainText(text);
    });
}

// From the call until the alert has painted, and the longest hold until it is closed again.
// From the step that asks to the confirmation painted on screen, which is then declined.
void confirmationOf(Heartbeat &heartbeat, const char *what, const std::function<void()> &ask)
{
    QElapsedTimer sinceCall;
    double shown = 0;
    const double held = heartbeat.hold(
        [&] {
            QTimer poll;
            poll.setInterval(1);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                if (shown == 0) {
                    // The first pass after showing it paints it.
                    shown = -1;
                    return;
                }
                shown = double(sinceCall.nsecsElapsed()) / 1e6;
                poll.stop();
                box->reject();
            });
            sinceCall.start();
            poll.start();
            ask();
        },
        [] { return true; });
    std::printf("  %s: shown in %.1f ms, longest hold %.1f ms\n", what, shown, held);
}

void confirmation(Heartbeat &heartbeat, const char *what, const QString &sql)
{
    confirmationOf(heartbeat, what, [&sql] {
        confirmSQL(sql, QStringLiteral("Run SQL that may change data?"), QStringLiteral("d"));
    });
}

// A statement of about `bytes` on one line: a value without a blank, or rows of words.
QString oneLineStatement(qsizetype bytes, bool words)
{
    if (!words)
        return QStringLiteral("UPDATE `t` SET `v` = X'") + QString(bytes, u'a')
            + QStringLiteral("' WHERE `id` <=> 1");
    QString rows = QStringLiteral("INSERT INTO `people` VALUES ");
    rows.reserve(bytes + 100);
    for (int id = 1; rows.size() < bytes; ++id)
        rows += QStringLiteral("(%1, 'name %1', 'it''s a note', NULL, 2.5), ").arg(id);
    return rows + QStringLiteral("(0, '', '', NULL, 0)");
}

// Sets a plain text view up as a read-only preview of `sql` with that font and size.
void likeAPreview(QPlainTextEdit &plain, int pixelSize, QSize size, const QString &sql)
{
    plain.setFont(monospacedFont(pixelSize));
    plain.setReadOnly(true);
    plain.setWordWrapMode(SQLView::hasLongUnbrokenRun(sql)
            ? QTextOption::WrapAnywhere
            : QTextOption::WrapAtWordBoundaryOrAnywhere);
    plain.setFixedSize(size);
}

// A plain read-only text view with the font and size of the confirmation's preview, from the
// call until it has painted the text: what Qt's layout of the text costs without the dialog.
double plainPreviewShown(Heartbeat &heartbeat, const QString &sql)
{
    QPlainTextEdit plain;
    likeAPreview(plain, 14, QSize(620, 210), sql);
    return heartbeat.hold(
        [&] {
            plain.setPlainText(sql);
            plain.show();
            plain.repaint();
        },
        [] { return true; });
}

void confirmations(Heartbeat &heartbeat)
{
    std::printf("the confirmation of SQL that may change data\n");
    confirmation(heartbeat, "a row with a 1 MB value",
        QStringLiteral("UPDATE `t` SET `v` = X'") + QString(1 << 20, u'a')
            + QStringLiteral("' WHERE `id` <=> 1"));
    QString words;
    while (words.size() < (512 << 10))
        words += QStringLiteral("6f6e6520776f726420");
    confirmation(heartbeat, "512 KB of words as a 1 MB hex literal",
        QStringLiteral("UPDATE `t` SET `v` = X'") + words + QStringLiteral("27' WHERE `id` <=> 1"));
    for (int kilobytes : {250, 500}) {
        const QByteArray what
            = "a restore script with a " + QByteArray::number(kilobytes) + " KB BLOB";
        confirmation(heartbeat, what.constData(),
            script(1 << 20) + QStringLiteral("INSERT INTO `b` VALUES (X'")
                + QString(kilobytes << 10, u'f') + QStringLiteral("');\n"));
    }
    std::printf("  one line of 1 to 20 MB; reference: a plain read-only text view of the "
                "preview's size showing it\n");
    for (const bool rows : {false, true}) {
        for (const int megabytes : {1, 5, 20}) {
            const QString sql = oneLineStatement(qsizetype(megabytes) << 20, rows);
            const QByteArray what = QByteArray::number(megabytes) + " MB "
                + (rows ? "of rows with blanks" : "without a blank");
            confirmation(heartbeat, what.constData(), sql);
            std::printf("    plain view: shown in %.1f ms\n", plainPreviewShown(heartbeat, sql));
        }
    }
}

// A sheet's SQL preview on its own, shown at the sheet's size: the statement set while shown,
// then keys in the middle of its long line, each handed over as the sheet does (the whole new
// statement); against a plain read-only text view showing the same text and taking the same
// character through a cursor.
void previewKeys(Heartbeat &heartbeat)
{
    std::printf("an open SQL preview with one long line (longest hold)\n");
    for (const bool rows : {false, true}) {
        for (const int megabytes : {1, 5, 20}) {
            QString sql = oneLineStatement(qsizetype(megabytes) << 20, rows);
            SQLView preview(13);
            preview.setFixedSize(740, 220);
            preview.show();
            QPlainTextEdit plain;
            likeAPreview(plain, 13, QSize(740, 220), sql);
            plain.show();
            QCoreApplication::processEvents();
            const auto none = [] { return true; };
            const double shown = heartbeat.hold([&] { preview.setSQL(sql); }, none);
            const double plainShown = heartbeat.hold([&] { plain.setPlainText(sql); }, none);
            double key = 0;
            double plainKey = 0;
            for (int i = 0; i < 5; ++i) {
                const qsizetype middle = sql.size() / 2 + i;
                sql.insert(middle, u'7');
                key = std::max(key, heartbeat.hold([&] { preview.setSQL(sql); }, none));
                plainKey = std::max(plainKey,
                    heartbeat.hold(
                        [&] {
                            QTextCursor cursor(plain.document());
                            cursor.setPosition(int(middle));
                            cursor.insertText(QStringLiteral("7"));
                        },
                        none));
            }
            std::printf(
                "  %d MB %s: shown %.1f ms (plain %.1f ms), a key %.1f ms (plain %.1f ms)\n",
                megabytes, rows ? "of rows with blanks" : "without a blank", shown, plainShown, key,
                plainKey);
        }
    }
}

// Keys typed into a create-table sheet whose second column has a default of 1 MB without a
// blank, with its SQL preview closed and open: the preview follows every key.
void sheetPreview(Heartbeat &heartbeat)
{
    ConnectionProfile profile;
    profile.name = QStringLiteral("Bench");
    profile.host = QStringLiteral("127.0.0.1");
    const std::shared_ptr<ServerSession> session = ServerSession::create(profile);
    ManagementView sheet(session.get(), ManagementSheet::CreateTable);
    sheet.show();
    QCoreApplication::processEvents();
    const QList<LongTextField *> defaults
        = sheet.findChildren<LongTextField *>(QStringLiteral("defaultValue"));
    QLineEdit *name = sheet.findChild<QLineEdit *>(QStringLiteral("tableName"));
    QApplication::clipboard()->setText(QString(1 << 20, u'7'));
    defaults[1]->setFocus();
    QTest::keyClick(defaults[1], Qt::Key_V, Qt::ControlModifier);
    std::printf("a create-table sheet with a 1 MB default (longest hold per key)\n");
    for (const char *preview : {"closed", "open"}) {
        if (preview == std::string_view("open"))
            sheet.findChild<QToolButton *>(QStringLiteral("previewToggle"))->click();
        QCoreApplication::processEvents();
        for (const auto &[field, where] :
            {std::pair<QWidget *, const char *> {name, "in the table name"},
                std::pair<QWidget *, const char *> {defaults[1], "in the long default"}}) {
            double worst = 0;
            for (int key = 0; key < 5; ++key)
                worst = std::max(worst,
                    heartbeat.hold([field] { QTest::keyClick(field, 'a'); }, [] { return true; }));
            std::printf("  preview %s, a key %s: %.1f ms\n", preview, where, worst);
        }
    }
    // The field's own share: a plain line edit holding the same value, alone in a window.
    QLineEdit plain;
    plain.resize(defaults[1]->size());
    plain.setMaxLength(std::numeric_limits<int>::max());
    plain.setText(defaults[1]->text());
    plain.show();
    plain.setFocus();
    QCoreApplication::processEvents();
    double worst = 0;
    for (int key = 0; key < 5; ++key)
        worst = std::max(
            worst, heartbeat.hold([&] { QTest::keyClick(&plain, 'a'); }, [] { return true; }));
    std::printf("  a key in a plain line edit holding the 1 MB value: %.1f ms\n", worst);
}

// Shows the SQL confirmation as the window does and declines every other question.
class ConfirmingQuestions : public DeclinedQuestions {
public:
    bool confirmSQL(const QString &sql, const QString &title, const QString &detail) override
    {
        return Velmorant::confirmSQL(sql, title, detail);
    }
};

// The insert-row sheet of a table on the test server, with a megabyte pasted as a value: keys in
// that field and in the one beside it, with the preview closed and open, and Apply up to its
// confirmation. Needs ./scripts/with-services.
void rowSheet(Heartbeat &heartbeat)
{
    const QString database = uniqueName(QStringLiteral("vb_rows"));
    MySQLConnection admin(rootProfile());
    admin.connect(QString());
    admin.query(QStringLiteral("CREATE DATABASE ") + SQL::identifier(database));
    admin.query(QStringLiteral("CREATE TABLE ") + SQL::qualified(database, QStringLiteral("t"))
        + QStringLiteral(" (id INT PRIMARY KEY, note VARCHAR(40), body LONGTEXT)"));
    const std::shared_ptr<ServerSession> session = ServerSession::create(
        rootProfile(), SessionServices {std::make_shared<ConfirmingQuestions>(), {}});
    const auto waitUntilFree = [&session] {
        QTest::qWait(5);
        for (int waited = 0; session->busy() && waited < 60000; waited += 5)
            QTest::qWait(5);
    };
    session->connect();
    waitUntilFree();
    session->selectTable(QStringLiteral("t"), database);
    waitUntilFree();
    {
        ManagementView sheet(session.get(), ManagementSheet::InsertRow);
        sheet.show();
        QCoreApplication::processEvents();
        for (const char *column : {"id", "note", "body"}) {
            auto *mode = sheet.findChild<QComboBox *>(QStringLiteral("valueMode:") + column);
            mode->setCurrentIndex(1);
            emit mode->activated(1);
        }
        auto *note = sheet.findChild<LongTextField *>(QStringLiteral("value:note"));
        auto *body = sheet.findChild<LongTextField *>(QStringLiteral("value:body"));
        QTest::keyClicks(sheet.findChild<LongTextField *>(QStringLiteral("value:id")), "1");
        QApplication::clipboard()->setText(QString(1 << 20, u'7'));
        body->setFocus();
        const double pasted = heartbeat.hold(
            [body] { QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier); }, [] { return true; });
        std::printf("an insert-row sheet with a 1 MB value (longest hold per key)\n");
        std::printf("  pasting the value: %.1f ms\n", pasted);
        for (const char *preview : {"closed", "open"}) {
            if (preview == std::string_view("open"))
                sheet.findChild<QToolButton *>(QStringLiteral("previewToggle"))->click();
            QCoreApplication::processEvents();
            for (const auto &[field, where] :
                {std::pair {note, "in another value"}, std::pair {body, "in the long value"}}) {
                double worst = 0;
                for (int key = 0; key < 5; ++key)
                    worst = std::max(worst,
                        heartbeat.hold(
                            [field = field] { QTest::keyClick(field, 'a'); }, [] { return true; }));
                std::printf("  preview %s, a key %s: %.1f ms\n", preview, where, worst);
            }
        }
        auto *apply = sheet.findChild<QPushButton *>(QStringLiteral("apply"));
        confirmationOf(heartbeat, "Apply up to the confirmation", [apply] { apply->click(); });
    }
    admin.query(QStringLiteral("DROP DATABASE ") + SQL::identifier(database));
}

void typingInAScript()
{
    const QString text = script(5 << 20);
    SQLEditor editor;
    QString bound;
    editor.setOnTextChanged([&](const QString &value) { bound = value; });
    editor.resize(1000, 700);
    editor.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    editor.setText(text);
    QCoreApplication::processEvents();
    std::printf("script of %lld characters, %d lines\n", qlonglong(text.size()),
        editor.textView()->document()->blockCount());
    std::printf("  load and highlight: %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);

    typing(editor, "at the end", int(editor.text().size()), u'x');
    typing(editor, "in the middle", int(editor.text().size() / 2), u'x');
    typing(editor, "at the top", 0, u'x');
    // An opening quote recolours everything after it: the worst case of a keystroke.
    QTextCursor cursor = editor.textView()->textCursor();
    cursor.setPosition(0);
    editor.textView()->setTextCursor(cursor);
    recolouring(
        editor, "a quote typed at the top", [&] { QTest::keyClick(editor.textView(), '\''); });
    recolouring(editor, "its undo",
        [&] { QTest::keyClick(editor.textView(), Qt::Key_Z, Qt::ControlModifier); });
    if (bound.isEmpty())
        std::printf("  the binding was never written\n");
}

} // namespace

// Loads a 5 MB script and times keystrokes at its end, middle and top, each with the binding's
// write of the whole text and a repaint, then a quote typed at the top and its undo. Then loads,
// pastes, long lines, a big history entry and the SQL confirmation, each against a plain Qt text
// view in the same run. Arguments name the parts to run: typing, loads, lines, open, confirm,
// sheet, preview; and, run through ./scripts/with-services, row.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MySQLConnection::initializeLibrary();
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty()) {
        parts = {"typing", "loads", "lines", "open", "confirm", "sheet", "preview"};
        if (!qEnvironmentVariableIsEmpty("VELMORANT_TEST_PORT"))
            parts.append(QStringLiteral("row"));
    }
    if (parts.contains("typing"))
        typingInAScript();
    Heartbeat heartbeat;
    if (parts.contains("loads"))
        loadsAndPastes(heartbeat);
    if (parts.contains("lines"))
        longLines(heartbeat);
    if (parts.contains("open"))
        openInEditor(heartbeat);
    if (parts.contains("confirm"))
        confirmations(heartbeat);
    if (parts.contains("sheet"))
        sheetPreview(heartbeat);
    if (parts.contains("preview"))
        previewKeys(heartbeat);
    if (parts.contains("row"))
        rowSheet(heartbeat);
    return 0;
}
