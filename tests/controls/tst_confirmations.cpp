// The two confirmation dialogs as the user sees them.
#include "controls/Confirmations.h"
#include "controls/SQLView.h"
#include "tests/controls/DrawnText.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Velmorant;

namespace {

// Runs inspect on the dialog once it is shown, then lets answer close it.
void whenShown(std::function<void(QMessageBox &)> inspect)
{
    // The confirmation call blocks in its own modal loop, so this must be armed before it; the
    // timer then fires inside that loop. The callback has to close the dialog itself, or the
    // confirmation call would not return.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
        // Null until a modal widget is up, and the cast also passes over modal widgets of other
        // kinds; either way the next tick tries again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before inspect runs, because key presses and clicks in it may process events,
        // and another tick would then enter inspect a second time.
        poll->stop();
        // Deleting the timer directly would destroy the lambda that is still running, along with
        // its copy of inspect.
        poll->deleteLater();
        inspect(*box);
    });
    poll->start();
}

QStringList buttonTexts(QMessageBox &box)
{
    // The dialog's own order of buttons on screen, left to right.
    QList<QAbstractButton *> buttons = box.buttons();
    // The message box's list need not follow the screen, so the buttons are sorted by global x:
    // Cancel at 100 and Delete row at 200 give Cancel, Delete row.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList texts;
    for (QAbstractButton *button : buttons)
        texts << button->text();
    return texts;
}

// Compares the whole text, so a mnemonic's ampersand would count as well. Gives null when no
// button matches; callers click the result at once, so the text they pass must be one the dialog
// has.
QAbstractButton *button(QMessageBox &box, const QString &text)
{
    for (QAbstractButton *each : box.buttons()) {
        if (each->text() == text)
            return each;
    }
    return nullptr;
}

} // namespace

// Each test arms whenShown, makes the blocking confirmation call and checks the copied values
// after it returns. The checks stay out of the callback because a failing QVERIFY there would
// leave just the lambda, with the dialog still open and the test stuck.
class ConfirmationsTest : public QObject {
    Q_OBJECT

private slots:
    void actionDialogShowsTitleDetailAndButtons();
    void dialogAnswers_data();
    void dialogAnswers();
    void sqlDialogShowsReadOnlyPreview();
    void namesWithMarkupShowAsTyped_data();
    void namesWithMarkupShowAsTyped();
    void sqlPreviewLaysOutAsItRuns_data();
    void sqlPreviewLaysOutAsItRuns();
};

void ConfirmationsTest::actionDialogShowsTitleDetailAndButtons()
{
    QString text;
    QString informative;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenShown([&](QMessageBox &box) {
        text = box.text();
        informative = box.informativeText();
        buttons = buttonTexts(box);
        icon = box.icon();
        // Clicked last, after everything has been copied out, since the click ends the dialog.
        button(box, QStringLiteral("Cancel"))->click();
    });
    const bool agreed = confirmAction(QStringLiteral("Delete this row?"),
        QStringLiteral("This permanently deletes one row."), QStringLiteral("Delete row"));
    QVERIFY(!agreed);
    QCOMPARE(text, QStringLiteral("Delete this row?"));
    QCOMPARE(informative, QStringLiteral("This permanently deletes one row."));
    QCOMPARE(icon, QMessageBox::Warning);
    // The count together with the two lookups rules out a third button without fixing an order,
    // which differs between platforms.
    QCOMPARE(buttons.size(), 2);
    QVERIFY(buttons.contains(QStringLiteral("Delete row")));
    QVERIFY(buttons.contains(QStringLiteral("Cancel")));
}

void ConfirmationsTest::sqlDialogShowsReadOnlyPreview()
{
    const QString sql = QStringLiteral("UPDATE t SET a = 1;\nDROP TABLE u;\n-- «ünïcode»");
    QString previewText;
    bool readOnly = false;
    bool fixedPitch = false;
    int pixelSize = 0;
    QSize size;
    // The starting values differ from the expected ones, so a preview that is not found fails the
    // checks below instead of passing by default.
    Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded;
    bool previewAboveButtons = false;
    bool previewVisible = false;
    QStringList buttons;
    QString text;
    QString informative;
    whenShown([&](QMessageBox &box) {
        auto *preview = box.findChild<QPlainTextEdit *>(QStringLiteral("sqlPreview"));
        if (preview) {
            previewText = preview->toPlainText();
            readOnly = preview->isReadOnly();
            // QFontInfo describes the font that was really matched, while the QFont itself would
            // just repeat what was asked for.
            fixedPitch = QFontInfo(preview->font()).fixedPitch();
            // This is -1 for a font sized in points, so the check also requires a size set in
            // pixels.
            pixelSize = preview->font().pixelSize();
            size = preview->size();
            vertical = preview->verticalScrollBarPolicy();
            previewVisible = preview->isVisible();
            auto *buttonBox = box.findChild<QDialogButtonBox *>();
            // Both edges are mapped into the dialog: a preview starting at y 80 and 210 high ends
            // at 290, so the button box may start at 290 or lower.
            previewAboveButtons = buttonBox
                && preview->mapTo(&box, QPoint(0, preview->height())).y()
                    <= buttonBox->mapTo(&box, QPoint()).y();
            // Typing changes nothing.
            preview->setFocus();
            QTest::keyClicks(preview, QStringLiteral("xyz"));
            // Read again after the typing, so the later comparison with the SQL proves that the
            // keys had no effect.
            previewText = preview->toPlainText();
        }
        buttons = buttonTexts(box);
        text = box.text();
        informative = box.informativeText();
        button(box, QStringLiteral("Run SQL"))->click();
    });
    QVERIFY(confirmSQL(
        sql, QStringLiteral("Run SQL that may change data?"), QStringLiteral("Review the SQL.")));
    QCOMPARE(previewText, sql);
    QVERIFY(readOnly);
    QVERIFY(fixedPitch);
    QCOMPARE(pixelSize, 14);
    QCOMPARE(size, QSize(620, 210));
    QCOMPARE(vertical, Qt::ScrollBarAlwaysOn);
    QVERIFY(previewVisible);
    QVERIFY(previewAboveButtons);
    QCOMPARE(text, QStringLiteral("Run SQL that may change data?"));
    QCOMPARE(informative, QStringLiteral("Review the SQL."));
    QCOMPARE(buttons.size(), 2);
    QVERIFY(buttons.contains(QStringLiteral("Run SQL")));
    QVERIFY(buttons.contains(QStringLiteral("Cancel")));
}

void ConfirmationsTest::namesWithMarkupShowAsTyped_data()
{
    QTest::addColumn<bool>("sqlDialog");
    QTest::addRow("action dialog") << false;
    QTest::addRow("sql dialog") << true;
}

void ConfirmationsTest::namesWithMarkupShowAsTyped()
{
    QFETCH(bool, sqlDialog);
    // Titles and details carry profile, database and table names.
    const QString title = QStringLiteral("Remove <b>Prod</b>?");
    const QString detail = QStringLiteral("Deletes one row from <i>shop</i> / <u>orders</u>.");
    QStringList shown;
    whenShown([&](QMessageBox &box) {
        // These are the object names Qt gives the message box's two labels. A label that is not
        // found adds nothing, which leaves the list too short and fails the comparison.
        for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            auto *label = box.findChild<QLabel *>(QString::fromLatin1(name));
            if (label)
                shown << DrawnTextTest::shownText(*label);
        }
        button(box, QStringLiteral("Cancel"))->click();
    });
    if (sqlDialog)
        confirmSQL(QStringLiteral("DELETE FROM t"), title, detail);
    else
        confirmAction(title, detail, QStringLiteral("Remove connection"));
    QCOMPARE(shown, QStringList({title, detail}));
}

void ConfirmationsTest::dialogAnswers_data()
{
    QTest::addColumn<bool>("sqlDialog");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("agreed");
    // The answer column holds a button's text, or "<Escape>" for the key. The action dialog's
    // button text is the one passed in by the test, while the SQL dialog brings its own "Run SQL".
    QTest::addRow("action: the action button") << false << "Remove connection" << true;
    QTest::addRow("action: cancel") << false << "Cancel" << false;
    QTest::addRow("action: escape") << false << "<Escape>" << false;
    QTest::addRow("sql: run") << true << "Run SQL" << true;
    QTest::addRow("sql: cancel") << true << "Cancel" << false;
    QTest::addRow("sql: escape") << true << "<Escape>" << false;
}

void ConfirmationsTest::dialogAnswers()
{
    QFETCH(bool, sqlDialog);
    QFETCH(QString, answer);
    QFETCH(bool, agreed);
    whenShown([answer](QMessageBox &box) {
        // The key goes to the dialog itself, which must treat it as a refusal, just like Cancel.
        if (answer == u"<Escape>")
            QTest::keyClick(&box, Qt::Key_Escape);
        else
            button(box, answer)->click();
    });
    const bool result = sqlDialog
        ? confirmSQL(
            QStringLiteral("DELETE FROM t"), QStringLiteral("title"), QStringLiteral("detail"))
        : confirmAction(QStringLiteral("Remove x?"), QStringLiteral("detail"),
            QStringLiteral("Remove connection"));
    QCOMPARE(result, agreed);
}

void ConfirmationsTest::sqlPreviewLaysOutAsItRuns_data()
{
    QTest::addColumn<QString>("sql");
    // Tells which wrap mode is expected: true for breaking at any character, false for preferring
    // word boundaries.
    QTest::addColumn<bool>("anywhere");
    // The first letter with a direction of its own here is Hebrew, so a layout that takes its
    // direction from the text would run this row from right to left.
    const QString hebrew = QStringLiteral("('\u05E9\u05DC\u05D5\u05DD', 5),");
    QTest::addRow("words") << QStringLiteral("INSERT INTO t VALUES\n") + hebrew << false;
    // Wrapped by words, a run of 250 KB held the window for seconds, and growing as its square.
    QTest::addRow("a long hexadecimal value") << QStringLiteral("INSERT INTO t VALUES\n") + hebrew
            + QStringLiteral("\n(X'") + QString(300000, u'a')
            + QStringLiteral("', 6);") << true;
}

void ConfirmationsTest::sqlPreviewLaysOutAsItRuns()
{
    QFETCH(QString, sql);
    QFETCH(bool, anywhere);
    QTextOption::WrapMode wrap = QTextOption::NoWrap;
    // Measured on block number 1, the Hebrew row, because the short first line fills block 0 in
    // both data rows.
    bool leftToRight = false;
    QString shown;
    QString copied;
    // Stays at -1 when no preview is found, which the lower bound in the check catches. A block's
    // length includes its separator, so one is taken off before comparing.
    int longestBlock = -1;
    whenShown([&](QMessageBox &box) {
        if (auto *preview = box.findChild<SQLView *>(QStringLiteral("sqlPreview"))) {
            wrap = preview->wordWrapMode();
            // The text must come back without the block breaks that hold a long line in pieces, or
            // it would differ from the SQL passed in.
            shown = preview->rawText();
            // Laying out a long line whole took most of the time to the dialog: it is held in
            // blocks that Qt lays out one by one.
            for (QTextBlock block = preview->document()->begin(); block.isValid();
                 block = block.next())
                longestBlock = std::max(longestBlock, block.length() - 1);
            // The row that starts with Hebrew reads as it runs, not as ",(5 ,'...')".
            leftToRight = DrawnTextTest::drawnLeftToRight(
                *preview, preview->document()->findBlockByNumber(1).position());
            // Copying takes a path of its own: the clipboard too must get the SQL as given, with
            // no line breaks where a long line is split into blocks.
            QTest::keyClick(preview, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(preview, Qt::Key_C, Qt::ControlModifier);
            copied = QApplication::clipboard()->text();
        }
        button(box, QStringLiteral("Cancel"))->click();
    });
    QVERIFY(!confirmSQL(sql, QStringLiteral("Run SQL that may change data?"), QStringLiteral("d")));
    QCOMPARE(shown, sql);
    QCOMPARE(copied, sql);
    QVERIFY(longestBlock >= 0 && longestBlock <= SQLView::longestBlock);
    QCOMPARE(
        wrap, anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    QVERIFY(leftToRight);
}

QTEST_MAIN(ConfirmationsTest)
#include "tst_confirmations.moc"
