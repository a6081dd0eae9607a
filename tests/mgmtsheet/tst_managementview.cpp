// The management sheet driven through its widgets, without a server: the frame of every kind,
// the column editor, the preview and the checks that stop before anything reaches the session.
#include "controls/ComboBox.h"
#include "controls/IconButton.h"
#include "controls/LongTextField.h"
#include "controls/SQLView.h"
#include "core/ColumnInfo.h"
#include "session/ServerSession.h"
#include "sheets/ManagementSheet.h"
#include "sheets/ManagementView.h"
#include "sheets/RevealablePasswordField.h"
#include "tests/controls/DrawnText.h"
#include "tests/controls/Screenshots.h"
#include "tests/controls/UserInput.h"
#include "tests/session/SessionTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <memory>

using namespace Velmorant;

// QTest stores each data row's values as QVariant, so addColumn and QFETCH need the enum
// registered as a metatype. The macro has to stand at global scope and ahead of the first test
// that uses the type.
Q_DECLARE_METATYPE(Velmorant::ManagementSheet)

namespace {

// Builds a session from a profile and never connects it, so tests see the name "Staging" but no
// database, table or columns. A test that passes a recorder keeps its own shared pointer to it,
// and can read the count or change the answer after the session exists.
std::shared_ptr<ServerSession> offlineSession(
    bool readOnly = false, std::shared_ptr<SessionTest::ConfirmRecorder> questions = nullptr)
{
    ConnectionProfile profile;
    profile.name = QStringLiteral("Staging");
    profile.host = QStringLiteral("127.0.0.1");
    profile.user = QStringLiteral("root");
    profile.readOnly = readOnly;
    return ServerSession::create(profile, {std::move(questions), {}});
}

// The tests take the position in this list as the card's position, so [1] is the second card. The
// list is a snapshot of pointers the sheet owns; after a card is removed it has to be fetched
// again.
template <typename T> QList<T *> named(QWidget *root, const QString &name)
{
    return root->findChildren<T *>(name);
}

// A create-table sheet on screen with its SQL preview open and the table named "t".
std::unique_ptr<ManagementView> tableSheetWithPreview(ServerSession *session)
{
    // The sheet gets a bare pointer to the session, so the session has to outlive it. Callers
    // declare the session first, which makes it the last of the two to be destroyed.
    auto view = std::make_unique<ManagementView>(session, ManagementSheet::CreateTable);
    view->show();
    // QVERIFY leaves a function with a plain return, which does not compile where a value is
    // returned. Stopping the whole run is the way out here.
    if (!QTest::qWaitForWindowExposed(view.get()))
        qFatal("the sheet was never shown");
    // The two opening columns are already filled in, so the table name is the one thing the
    // statement still lacks. Once "t" is typed the preview holds a whole CREATE TABLE.
    view->findChild<QToolButton *>("previewToggle")->click();
    QTest::keyClicks(view->findChild<QLineEdit *>("tableName"), "t");
    return view;
}

} // namespace

// Qt Test finds the tests through the meta-object, so each must be a private slot, and a slot
// ending in _data fills the table for the test of the same name. Every test builds its own offline
// session and sheet, so no state passes from one to the next.
class ManagementViewTest : public QObject {
    Q_OBJECT

private slots:
    void frameOfEveryKind_data();
    void frameOfEveryKind();
    void readOnlyDisablesOnlyThePrimaryButton();
    void headerPath();
    void createTableOpensWithTwoRows();
    void previewFollowsTyping();
    void previewLaysOutAsItRuns();
    void previewOfAMegabyteChangesOneBlockPerKey();
    void addAndRemoveCards();
    void addColumnShowsOneBlankCard();
    void editColumnShowsTheColumn();
    void editWithoutColumnExplainsOnApply();
    void failedBuildShowsMessageAndAsksNothing();
    void accountChecksBeforeAsking();
    void declinedQuestionChangesNothing();
    void disconnectedSessionReportsThroughSession();
    void escapeDismisses();
    void keyboardStartsInTheFirstField_data();
    void keyboardStartsInTheFirstField();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void databaseFormDefaults();
    void pickersIgnoreTheWheelUnlessFocused_data();
    void pickersIgnoreTheWheelUnlessFocused();
    void accountFormDefaults();
    void emptyColumnListForms();
    void returnKeyAppliesNothing();
    void formAreaGrowsToItsLimit();
    void formAreaFitsWrappedText();
    void formAreaShrinksWhenACardGoes();
    void lookOfTheSheets();
    void fieldsKeepALongPaste_data();
    void fieldsKeepALongPaste();
};

// The rows come from the list of all kinds, so a kind added there is tested without a change here.
// The row's name is the raw value, which is what a failure prints.
void ManagementViewTest::frameOfEveryKind_data()
{
    QTest::addColumn<ManagementSheet>("kind");
    for (ManagementSheet kind : ManagementSheets::allCases)
        QTest::addRow("%s", qPrintable(ManagementSheets::rawValue(kind))) << kind;
}

// Checks what surrounds the form for each kind: width, title, button texts, footer note and the
// preview toggle. The expected values branch on the kind, so a new kind falls under the common
// texts unless it is named here.
void ManagementViewTest::frameOfEveryKind()
{
    QFETCH(ManagementSheet, kind);
    auto session = offlineSession();
    ManagementView view(session.get(), kind);
    QCOMPARE(view.width(), 760);
    QCOMPARE(view.findChild<QLabel *>("title")->text(), ManagementSheets::title(kind));
    // A single ampersand in a button's text marks a shortcut letter, so a visible one is written
    // twice. Folding "&&" back to "&" compares what the user reads.
    QCOMPARE(view.findChild<QPushButton *>("apply")->text().replace("&&", "&"),
        kind == ManagementSheet::ImportCSV ? "Import rows" : "Review & apply");
    QCOMPARE(view.findChild<QLabel *>("footerNote")->text(),
        kind == ManagementSheet::CreateUser ? "Requires CREATE USER permission."
                                            : "Changes are applied to the selected server.");
    // The toggle is null for the two kinds without a preview. Its presence is compared first, so
    // the branch below can use the pointer.
    QToolButton *toggle = view.findChild<QToolButton *>("previewToggle");
    const bool preview = kind != ManagementSheet::CreateUser && kind != ManagementSheet::ImportCSV;
    QCOMPARE(toggle != nullptr, preview);
    if (preview) {
        QCOMPARE(toggle->text(), QStringLiteral("SQL preview"));
        SQLView *text = view.findChild<SQLView *>("preview");
        // The sheet is never shown in this test, so isVisible() would be false for every child.
        // isHidden() reports whether the widget itself was hidden, which is what the toggle
        // changes.
        QVERIFY(text->isHidden());
        toggle->click();
        QVERIFY(!text->isHidden());
    }
    QVERIFY(view.findChild<QLabel *>("error")->isHidden());
    QVERIFY(view.findChild<QPushButton *>("apply")->isEnabled());
    QVERIFY(view.findChild<QPushButton *>("cancel")->isEnabled());
    // Push buttons in a dialog are auto-default unless told otherwise, and Return in a field would
    // then press one. returnKeyAppliesNothing checks the same rule by typing.
    QVERIFY(!view.findChild<QPushButton *>("apply")->autoDefault());
}

// A read-only profile still lets every kind of sheet open and close; what it takes away is
// applying. Cancel has to stay enabled, or the user could not leave by the button.
void ManagementViewTest::readOnlyDisablesOnlyThePrimaryButton()
{
    auto session = offlineSession(true);
    for (ManagementSheet kind : ManagementSheets::allCases) {
        ManagementView view(session.get(), kind);
        QVERIFY(!view.findChild<QPushButton *>("apply")->isEnabled());
        QVERIFY(view.findChild<QPushButton *>("cancel")->isEnabled());
    }
}

void ManagementViewTest::headerPath()
{
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::CreateDatabase);
    // The part after the slash is the database, which is empty because the session never
    // connected. The separator stays, so the text ends in a space.
    QCOMPARE(view.findChild<QLabel *>("targetPath")->text(), QStringLiteral("Staging / "));
}

void ManagementViewTest::createTableOpensWithTwoRows()
{
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::CreateTable);
    const QList<QLineEdit *> names = named<QLineEdit>(&view, "columnName");
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[0]->text(), QStringLiteral("id"));
    QCOMPARE(names[1]->text(), QStringLiteral("name"));
    const QList<ComboBox *> types = named<ComboBox>(&view, "columnType");
    QCOMPARE(types[0]->text(), QStringLiteral("BIGINT"));
    QCOMPARE(types[1]->text(), QStringLiteral("VARCHAR(255)"));
    QCOMPARE(types[0]->options(), ManagementView::types());
    QCOMPARE(types[0]->size(), QSize(195, 25));
    const QList<QCheckBox *> nullable = named<QCheckBox>(&view, "nullable");
    const QList<QCheckBox *> primary = named<QCheckBox>(&view, "primaryKey");
    const QList<QCheckBox *> autoIncrement = named<QCheckBox>(&view, "autoIncrement");
    // The opening rows differ in all three flags: "id" is NOT NULL, primary and auto-increment,
    // while "name" is nullable and neither of the others. previewFollowsTyping shows the SQL they
    // lead to.
    QVERIFY(!nullable[0]->isChecked() && primary[0]->isChecked() && autoIncrement[0]->isChecked());
    QVERIFY(nullable[1]->isChecked() && !primary[1]->isChecked() && !autoIncrement[1]->isChecked());
    QCOMPARE(view.findChild<QLineEdit *>("tableName")->text(), QString());
    // The preview's text is kept up to date while it is folded away. Both columns are complete, so
    // the empty table name alone is what brings up the hint.
    QCOMPARE(view.findChild<SQLView *>("preview")->rawText(),
        QStringLiteral("Complete the fields above."));
    QVERIFY(!view.findChild<QLabel *>("columnHelp"));
}

void ManagementViewTest::previewLaysOutAsItRuns()
{
    auto session = offlineSession();
    const auto sheet = tableSheetWithPreview(session.get());
    ManagementView &view = *sheet;
    // Generic because it serves both a QLineEdit and a LongTextField. Selecting everything first
    // makes the paste replace the old text, such as the "name" of the second row. The comparison
    // at its end returns from the lambda alone, so a failed paste is recorded while the test body
    // goes on.
    auto paste = [](auto *edit, const QString &text) {
        QApplication::clipboard()->setText(text);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), text);
    };
    // The column's line starts with a Hebrew name: laid out by its first strong character it
    // would read from the right.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    paste(named<QLineEdit>(&view, "columnName")[1], hebrew);
    auto *preview = view.findChild<SQLView *>("preview");
    const int at = int(preview->rawText().indexOf(hebrew));
    // indexOf gives -1 when the name is missing, and 0 would mean the statement begins with it.
    // Either would make the direction check below look at the wrong place.
    QVERIFY(at > 0);
    QVERIFY(DrawnTextTest::drawnLeftToRight(*preview, at));
    QCOMPARE(preview->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // A default without a break for thousands of characters wraps anywhere: by words its layout
    // grows with the square of its length.
    paste(named<LongTextField>(&view, "defaultValue")[1], QString(5000, u'7'));
    QVERIFY(preview->rawText().contains(QString(5000, u'7')));
    QCOMPARE(preview->wordWrapMode(), QTextOption::WrapAnywhere);
    // The preview's height has a ceiling of 220, so even 5000 wrapped digits must not push the
    // rest of the sheet away.
    QVERIFY(preview->height() <= 220);
}

void ManagementViewTest::previewOfAMegabyteChangesOneBlockPerKey()
{
    auto session = offlineSession();
    const auto sheet = tableSheetWithPreview(session.get());
    ManagementView &view = *sheet;
    auto *value = named<LongTextField>(&view, "defaultValue")[1];
    // 1 << 20 is 1,048,576 characters. They go through the clipboard because typing them one key
    // at a time would update the preview a million times.
    QApplication::clipboard()->setText(QString(1 << 20, u'7'));
    value->setFocus();
    QTest::keyClick(value, Qt::Key_V, Qt::ControlModifier);
    auto *preview = view.findChild<SQLView *>("preview");
    QVERIFY(preview->rawText().contains(QString(1 << 20, u'7')));
    // A block's length counts its closing separator, so one is taken off before comparing with the
    // limit. No block may exceed the limit, which is what keeps a later edit cheap: the layout is
    // redone by block.
    for (QTextBlock block = preview->document()->begin(); block.isValid(); block = block.next())
        QVERIFY(block.length() - 1 <= SQLView::longestBlock);

    // Laying the whole megabyte out again took longer than a key may.
    QSignalSpy changes(preview->document(), &QTextDocument::contentsChange);
    // Taken after the paste and before the key, so the comparison at the end covers the one
    // keystroke alone.
    const int blocks = preview->document()->blockCount();
    // After a paste the cursor stands behind the pasted text, so the 8 lands at the end of the
    // digits, as the next check expects.
    QTest::keyClick(value, Qt::Key_8);
    QVERIFY(preview->rawText().contains(QString(1 << 20, u'7') + u'8'));
    // Replacing the whole text would also give a single signal, so the count is not enough on its
    // own. The block comparison below is what shows the change was small.
    QCOMPARE(changes.size(), 1);
    // contentsChange carries the position, the characters removed and the characters added, so [0]
    // is where the edit starts and [2] how far the new text reaches. If both ends fall in the same
    // block, no other block took new text.
    const int position = changes[0][0].toInt();
    QCOMPARE(preview->document()->findBlock(position),
        preview->document()->findBlock(position + changes[0][2].toInt()));
    QCOMPARE(preview->document()->blockCount(), blocks);
}

void ManagementViewTest::previewFollowsTyping()
{
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::CreateTable);
    QTest::keyClicks(view.findChild<QLineEdit *>("tableName"), "t");
    QCOMPARE(view.state().name, QStringLiteral("t"));
    // The empty backticks are the database, which an offline session does not have. The key
    // flagged on the "id" row becomes a separate PRIMARY KEY line after the columns.
    QCOMPARE(view.findChild<SQLView *>("preview")->rawText(),
        QStringLiteral("CREATE TABLE ``.`t` (\n  `id` BIGINT NOT NULL AUTO_INCREMENT,\n  `name` "
                       "VARCHAR(255) NULL,\n  PRIMARY KEY (`id`)\n) ENGINE=InnoDB DEFAULT "
                       "CHARSET=utf8mb4;"));

    // Edits of a card reach its draft and the preview at once.
    QLineEdit *secondName = named<QLineEdit>(&view, "columnName")[1];
    // With the old text selected the first key replaces it; otherwise the draft would hold both
    // the old name and the new one.
    secondName->selectAll();
    QTest::keyClicks(secondName, "title");
    ComboBox *secondType = named<ComboBox>(&view, "columnType")[1];
    secondType->lineEdit()->selectAll();
    QTest::keyClicks(secondType->lineEdit(), "text");
    named<QCheckBox>(&view, "nullable")[1]->click();
    // The apostrophe must come out doubled in the SQL, so it's turns into 'it''s'. Typed as it is,
    // it would end the string early.
    QTest::keyClicks(named<LongTextField>(&view, "defaultValue")[1], "it's");
    QCOMPARE(view.state().columns[1].name, QStringLiteral("title"));
    // Typed "text" completes to the suggestion as it is written.
    QCOMPARE(view.state().columns[1].type, QStringLiteral("TEXT"));
    QVERIFY(!view.state().columns[1].nullable);
    QVERIFY(view.findChild<SQLView *>("preview")->rawText().contains(
        "  `title` TEXT NOT NULL DEFAULT 'it''s',\n"));

    // A type outside the simple pattern turns the preview back into the hint.
    secondType->lineEdit()->selectAll();
    // The quotes and the letters inside the brackets are what the pattern refuses. One bad column
    // takes the whole statement away, not just its own line, although the table name and the other
    // column are still complete.
    QTest::keyClicks(secondType->lineEdit(), "enum('a')");
    QCOMPARE(view.findChild<SQLView *>("preview")->rawText(),
        QStringLiteral("Complete the fields above."));
}

// Follows the drafts in the state and the cards on screen side by side, since a card removed from
// one and not from the other would edit the wrong column.
void ManagementViewTest::addAndRemoveCards()
{
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::CreateTable);
    view.findChild<QPushButton *>("addColumn")->click();
    QCOMPARE(view.state().columns.size(), size_t(3));
    // A copy, so the values stay as they were however the list of drafts changes later.
    const ColumnDraft added = view.state().columns[2];
    QCOMPARE(added.name, QString());
    QCOMPARE(added.type, QStringLiteral("VARCHAR(255)"));
    QVERIFY(added.nullable && !added.primary && !added.autoIncrement);
    QCOMPARE(named<QLineEdit>(&view, "columnName").size(), 3);
    QTest::keyClicks(view.findChild<QLineEdit *>("tableName"), "t");
    // The table now has a name, so the new card's blank name is what holds the statement back.
    QCOMPARE(view.findChild<SQLView *>("preview")->rawText(),
        QStringLiteral("Complete the fields above."));

    // Removing the middle card leaves the others in order.
    const QUuid first = view.state().columns[0].id;
    const QUuid third = view.state().columns[2].id;
    QList<IconButton *> removes = named<IconButton>(&view, "removeColumn");
    QCOMPARE(removes.size(), 3);
    QVERIFY(removes[1]->isEnabled());
    removes[1]->click();
    // A removed card is deleted through a posted event, and no event loop runs here to deliver it.
    // Without this call findChildren would still count the old card, giving three buttons where
    // two are expected.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view.state().columns.size(), size_t(2));
    QCOMPARE(view.state().columns[0].id, first);
    QCOMPARE(view.state().columns[1].id, third);
    removes = named<IconButton>(&view, "removeColumn");
    QCOMPARE(removes.size(), 2);
    removes[0]->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view.state().columns.size(), size_t(1));
    QCOMPARE(view.state().columns[0].id, third);
    removes = named<IconButton>(&view, "removeColumn");
    QCOMPARE(removes.size(), 1);
    // The last card cannot be removed, so the list of columns never gets empty through these
    // buttons.
    QVERIFY(!removes[0]->isEnabled());
    // The survivor is the card added at the start, whose name was never filled in. A blank field
    // here shows that the remaining widget belongs to the remaining draft.
    QCOMPARE(named<QLineEdit>(&view, "columnName")[0]->text(), QString());
}

// Adding a column reuses the card of the table editor without what makes sense for a list: no
// primary key box, no remove button, no button for more cards and no table name.
void ManagementViewTest::addColumnShowsOneBlankCard()
{
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::AddColumn);
    QCOMPARE(named<QLineEdit>(&view, "columnName").size(), 1);
    QCOMPARE(named<QLineEdit>(&view, "columnName")[0]->text(), QString());
    QCOMPARE(named<ComboBox>(&view, "columnType")[0]->text(), QStringLiteral("VARCHAR(255)"));
    QVERIFY(named<QCheckBox>(&view, "nullable")[0]->isChecked());
    QVERIFY(named<QCheckBox>(&view, "primaryKey").isEmpty());
    QVERIFY(named<IconButton>(&view, "removeColumn").isEmpty());
    QVERIFY(!view.findChild<QPushButton *>("addColumn"));
    QVERIFY(!view.findChild<QLineEdit *>("tableName"));
    QVERIFY(!view.findChild<QLabel *>("columnHelp"));
}

// The sheet is filled from a ColumnInfo as a server would describe it: the type is shown in
// capitals, so "int(11) unsigned" reads "INT(11) UNSIGNED", and the auto-increment box comes up
// ticked.
void ManagementViewTest::editColumnShowsTheColumn()
{
    auto session = offlineSession();
    ColumnInfo column;
    column.name = QStringLiteral("counter");
    column.type = QStringLiteral("int(11) unsigned");
    column.nullable = false;
    column.extra = QStringLiteral("auto_increment");
    column.definition = QStringLiteral("`counter` int(11) unsigned NOT NULL AUTO_INCREMENT");
    ManagementView view(session.get(), ManagementSheet::ModifyColumn, column);
    QCOMPARE(named<QLineEdit>(&view, "columnName").size(), 1);
    QCOMPARE(named<QLineEdit>(&view, "columnName")[0]->text(), QStringLiteral("counter"));
    QCOMPARE(named<ComboBox>(&view, "columnType")[0]->text(), QStringLiteral("INT(11) UNSIGNED"));
    QVERIFY(!named<QCheckBox>(&view, "nullable")[0]->isChecked());
    QVERIFY(named<QCheckBox>(&view, "autoIncrement")[0]->isChecked());
    QCOMPARE(named<LongTextField>(&view, "defaultValue")[0]->text(), QString());
    QVERIFY(named<QCheckBox>(&view, "primaryKey").isEmpty());
    QVERIFY(!view.findChild<QPushButton *>("addColumn"));
    QLabel *help = view.findChild<QLabel *>("columnHelp");
    QVERIFY(help);
    QVERIFY(help->text().startsWith("This form updates the name, type, nullability"));
    // CHANGE COLUMN takes the old name and then the new one, so an unrenamed column appears twice.
    // Database and table are empty offline.
    QCOMPARE(view.findChild<SQLView *>("preview")->rawText(),
        QStringLiteral("ALTER TABLE ``.``\nCHANGE COLUMN `counter` `counter` INT(11) UNSIGNED NOT "
                       "NULL AUTO_INCREMENT;"));
}

void ManagementViewTest::editWithoutColumnExplainsOnApply()
{
    const auto questions = std::make_shared<SessionTest::ConfirmRecorder>();
    // Should a question be asked by mistake, the answer is no and nothing goes further; the count
    // at the end then reports it.
    questions->answer = false;
    auto session = offlineSession(false, questions);
    ManagementView view(session.get(), ManagementSheet::ModifyColumn);
    // With no column given the state keeps the same two drafts a new table starts with.
    QCOMPARE(view.state().columns.size(), size_t(2));
    // Both opening rows show; the statement would use the first, but there is no column.
    QCOMPARE(named<QLineEdit>(&view, "columnName").size(), 2);
    QVERIFY(named<IconButton>(&view, "removeColumn").isEmpty());
    QCOMPARE(view.findChild<SQLView *>("preview")->rawText(),
        QStringLiteral("Complete the fields above."));
    // The button stays enabled although the preview shows only the hint. Pressing it is how the
    // user learns the reason, and the message must come before any question.
    view.findChild<QPushButton *>("apply")->click();
    QLabel *error = view.findChild<QLabel *>("error");
    QVERIFY(!error->isHidden());
    QCOMPARE(error->text(), QStringLiteral("Select a column first."));
    QCOMPARE(questions->asked, 0);
}

// An empty name makes building the statement fail, and the message from that failure is shown in
// the sheet. The session must not notice: no question is asked and its status stays as it was.
void ManagementViewTest::failedBuildShowsMessageAndAsksNothing()
{
    const auto questions = std::make_shared<SessionTest::ConfirmRecorder>();
    questions->answer = false;
    auto session = offlineSession(false, questions);
    ManagementView view(session.get(), ManagementSheet::CreateDatabase);
    view.findChild<QPushButton *>("apply")->click();
    QCOMPARE(view.findChild<QLabel *>("error")->text(), QStringLiteral("Enter a database name."));
    QCOMPARE(questions->asked, 0);
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    QVERIFY(view.isVisible() || !view.result());
}

void ManagementViewTest::accountChecksBeforeAsking()
{
    const auto questions = std::make_shared<SessionTest::ConfirmRecorder>();
    questions->answer = false;
    auto session = offlineSession(false, questions);
    ManagementView view(session.get(), ManagementSheet::CreateUser);
    // The client host starts as "%", so after this the password is the one value missing. The
    // message names all three fields whichever of them is empty.
    QTest::keyClicks(view.findChild<QLineEdit *>("userName"), "app");
    view.findChild<QPushButton *>("apply")->click();
    QCOMPARE(view.findChild<QLabel *>("error")->text(),
        QStringLiteral("Enter a username, client host, and password."));
    QCOMPARE(questions->asked, 0);

    // A user name of one space passes the check and stands unchanged in the question.
    view.findChild<QLineEdit *>("userName")->selectAll();
    QTest::keyClicks(view.findChild<QLineEdit *>("userName"), " ");
    RevealablePasswordField *password = view.findChild<RevealablePasswordField *>("password");
    QTest::keyClicks(password->secureField(), "pw");
    QCOMPARE(view.state().password, QStringLiteral("pw"));
    view.findChild<QPushButton *>("apply")->click();
    QCOMPARE(questions->asked, 1);
    QCOMPARE(questions->lastTitle, QStringLiteral("Create MySQL user?"));
    // Two spaces stand after "Create": one belongs to the sentence and the other is the user name
    // itself. Trimming the name would leave a single space.
    QCOMPARE(questions->lastDetail,
        QStringLiteral("Create  @% on Staging, initially without privileges."));
    QCOMPARE(questions->lastButtonOrSQL, QStringLiteral("Create user"));
    // Declined: the old message stays, nothing was queued.
    QCOMPARE(view.findChild<QLabel *>("error")->text(),
        QStringLiteral("Enter a username, client host, and password."));
    QCOMPARE(session->error(), std::nullopt);
}

void ManagementViewTest::declinedQuestionChangesNothing()
{
    const auto questions = std::make_shared<SessionTest::ConfirmRecorder>();
    questions->answer = false;
    auto session = offlineSession(false, questions);
    // The callback is the sheet's way to say it has closed, so a flag that stays false shows the
    // sheet is still open.
    bool dismissed = false;
    ManagementView view(
        session.get(), ManagementSheet::CreateDatabase, std::nullopt, [&] { dismissed = true; });
    QTest::keyClicks(view.findChild<QLineEdit *>("databaseName"), "shop");
    view.findChild<QPushButton *>("apply")->click();
    QCOMPARE(questions->asked, 1);
    QCOMPARE(questions->lastTitle, QStringLiteral("Apply create database?"));
    // The database after the slash is empty, which leaves the full stop right behind the space.
    QCOMPARE(questions->lastDetail,
        QStringLiteral("Target: Staging / . Schema changes can commit immediately."));
    QCOMPARE(questions->lastButtonOrSQL,
        QStringLiteral("CREATE DATABASE `shop` CHARACTER SET utf8mb4;"));
    QVERIFY(!dismissed);
    // Had the statement gone to this disconnected session, an error would stand here, as
    // disconnectedSessionReportsThroughSession shows. Its absence proves that the no was
    // respected.
    QCOMPARE(session->error(), std::nullopt);
    QCOMPARE(session->status(), QStringLiteral("Disconnected"));
    QCOMPARE(view.state().error, QString());
}

void ManagementViewTest::disconnectedSessionReportsThroughSession()
{
    const auto questions = std::make_shared<SessionTest::ConfirmRecorder>();
    questions->answer = false;
    auto session = offlineSession(false, questions);
    // The session shares this recorder, so the new answer counts although the session is already
    // made.
    questions->answer = true;
    bool dismissed = false;
    ManagementView view(
        session.get(), ManagementSheet::CreateDatabase, std::nullopt, [&] { dismissed = true; });
    QTest::keyClicks(view.findChild<QLineEdit *>("databaseName"), "shop");
    view.findChild<QPushButton *>("apply")->click();
    QCOMPARE(questions->asked, 1);
    // Once the question is answered with yes, failures are the session's to report; the sheet's
    // own error stays empty. The sheet also stays open with "shop" still in it, so the user can
    // connect and try again.
    QCOMPARE(
        session->error(), std::optional<QString>(QStringLiteral("Connect to this server first.")));
    QVERIFY(!dismissed);
    QCOMPARE(view.state().error, QString());
    QCOMPARE(view.state().name, QStringLiteral("shop"));
}

void ManagementViewTest::escapeDismisses()
{
    auto session = offlineSession();
    // A counter instead of a flag, so that a callback run twice for one closing is noticed too. It
    // goes on over both sheets: 1 after Escape, 2 after Cancel.
    int dismissed = 0;
    ManagementView view(
        session.get(), ManagementSheet::AddIndex, std::nullopt, [&] { ++dismissed; });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(dismissed, 1);
    QVERIFY(!view.isVisible());

    ManagementView other(
        session.get(), ManagementSheet::AddIndex, std::nullopt, [&] { ++dismissed; });
    other.show();
    other.findChild<QPushButton *>("cancel")->click();
    QCOMPARE(dismissed, 2);
    QVERIFY(!other.isVisible());
}

// Names the control that must have the keyboard when the sheet opens. For the CSV import that is a
// button, since the form begins with choosing a file.
void ManagementViewTest::keyboardStartsInTheFirstField_data()
{
    QTest::addColumn<ManagementSheet>("kind");
    QTest::addColumn<QString>("first");
    QTest::addRow("create database") << ManagementSheet::CreateDatabase << "databaseName";
    QTest::addRow("create table") << ManagementSheet::CreateTable << "tableName";
    QTest::addRow("add column") << ManagementSheet::AddColumn << "columnName";
    QTest::addRow("add index") << ManagementSheet::AddIndex << "indexName";
    QTest::addRow("create user") << ManagementSheet::CreateUser << "userName";
    QTest::addRow("import CSV") << ManagementSheet::ImportCSV << "chooseCSV";
}

void ManagementViewTest::keyboardStartsInTheFirstField()
{
    QFETCH(ManagementSheet, kind);
    QFETCH(QString, first);
    auto session = offlineSession();
    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // As the session view presents it: window-modal, over the window.
    auto *view = new ManagementView(session.get(), kind, std::nullopt, {}, &window);
    view->open();
    // A widget gets the keyboard only when its window is active, and the focus may arrive a little
    // later than the activation. So the test waits for both before it reads the name.
    QVERIFY(QTest::qWaitForWindowActive(view));
    QTRY_VERIFY(QApplication::focusWidget());
    QWidget *focus = QApplication::focusWidget();
    QCOMPARE(focus->objectName(), first);
    // Tab goes round the sheet's controls alone.
    for (int presses = 0; presses < 40; ++presses) {
        // The key goes to whatever has the focus at that moment, which moves the chain on by one
        // control per round. Forty is an upper limit: if the focus gets stuck or leaves the
        // sheet's circle, the loop ends and the comparison after it fails.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(!qobject_cast<QScrollArea *>(QApplication::focusWidget()),
            "the form's scroll area took the keyboard");
        if (QApplication::focusWidget() == focus)
            break;
    }
    QCOMPARE(QApplication::focusWidget(), focus);
}

void ManagementViewTest::everyControlIsNamed_data()
{
    frameOfEveryKind_data();
}

void ManagementViewTest::everyControlIsNamed()
{
    QFETCH(ManagementSheet, kind);
    auto session = offlineSession();
    ColumnInfo column;
    column.name = QStringLiteral("amount");
    column.type = QStringLiteral("int");
    // Editing gets a column so that its real form is checked, with the single card and the help
    // text, and not the form shown when no column was chosen.
    ManagementView view(session.get(), kind,
        kind == ManagementSheet::ModifyColumn ? std::optional<ColumnInfo>(column) : std::nullopt);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // What a screen reader says of each control the keyboard can reach.
    QStringList unnamed;
    for (QWidget *control : view.findChildren<QWidget *>()) {
        // An editable picker's own line editor hands the keyboard to the picker.
        if (!control->isVisible() || !(control->focusPolicy() & Qt::TabFocus)
            || control->focusProxy())
            continue;
        // A control without an accessible interface counts as unnamed as well, since a screen
        // reader has nothing to say of it either.
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(control);
        if (!shown || shown->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(control->objectName());
    }
    QCOMPARE(unnamed, QStringList());
}

void ManagementViewTest::databaseFormDefaults()
{
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::CreateDatabase);
    auto *charset = view.findChild<QComboBox *>("charset");
    QCOMPARE(charset->currentText(), QStringLiteral("utf8mb4 (recommended)"));
    QCOMPARE(charset->count(), 2);
    QCOMPARE(charset->itemText(1), QStringLiteral("latin1"));
    QTest::keyClicks(view.findChild<QLineEdit *>("databaseName"), "old");
    view.show();
    QVERIFY(UserInput::pickEntry(charset, 1));
    // The list may show more than the value: the first entry reads "utf8mb4 (recommended)", while
    // the statement carries plain utf8mb4. What matters is that the state and the SQL get the bare
    // character set.
    QCOMPARE(view.state().charset, QStringLiteral("latin1"));
    QCOMPARE(view.findChild<SQLView *>("preview")->rawText(),
        QStringLiteral("CREATE DATABASE `old` CHARACTER SET latin1;"));
}

// One picker with a fixed list and one that can be typed into, as the two could treat the wheel
// differently.
void ManagementViewTest::pickersIgnoreTheWheelUnlessFocused_data()
{
    QTest::addColumn<ManagementSheet>("kind");
    QTest::addColumn<QString>("picker");
    QTest::addRow("character set") << ManagementSheet::CreateDatabase << "charset";
    QTest::addRow("column type") << ManagementSheet::CreateTable << "columnType";
}

void ManagementViewTest::pickersIgnoreTheWheelUnlessFocused()
{
    QFETCH(ManagementSheet, kind);
    QFETCH(QString, picker);
    auto session = offlineSession();
    ManagementView view(session.get(), kind);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // value(0) gives a null pointer for an empty list where [0] would stop the program, so a
    // missing picker is reported by the check below.
    QComboBox *box = named<QComboBox>(&view, picker).value(0);
    QVERIFY(box && box->isVisible());
    const QString shown = box->currentText();
    // The wheel is turned both ways, because a picker standing on its first or last entry could
    // move in one direction only and would seem to ignore the other. Neither picker has the focus,
    // which starts in the name field.
    for (int notches : {-1, -1, 1}) {
        UserInput::turnWheel(&view, UserInput::centreOf(box), notches);
        QCOMPARE(box->currentText(), shown);
    }
}

void ManagementViewTest::accountFormDefaults()
{
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::CreateUser);
    QCOMPARE(view.findChild<QLineEdit *>("userName")->text(), QString());
    // "%" is MySQL's wildcard for any client host, so an untouched form makes an account that may
    // log in from anywhere.
    QCOMPARE(view.findChild<QLineEdit *>("clientHost")->text(), QStringLiteral("%"));
    QCOMPARE(view.findChild<RevealablePasswordField *>("password")->text(), QString());
}

// An offline session has no columns to list, which is the edge case here: both forms must still
// build, and each has its own idea of an empty statement.
void ManagementViewTest::emptyColumnListForms()
{
    auto session = offlineSession();
    ManagementView index(session.get(), ManagementSheet::AddIndex);
    QCOMPARE(index.findChild<QWidget *>("indexForm")->findChildren<QCheckBox *>().size(), 1);
    QVERIFY(index.findChild<QCheckBox *>("uniqueIndex"));
    // The caption is looked up by its text among all labels of the sheet. It has to be there even
    // with no columns listed under it.
    bool caption = false;
    for (QLabel *label : index.findChildren<QLabel *>())
        caption = caption || label->text() == u"COLUMNS, IN TABLE ORDER";
    QVERIFY(caption);
    QCOMPARE(index.findChild<SQLView *>("preview")->rawText(),
        QStringLiteral("Complete the fields above."));

    ManagementView row(session.get(), ManagementSheet::InsertRow);
    QWidget *form = row.findChild<QWidget *>("rowForm");
    QVERIFY(form->findChildren<QComboBox *>().isEmpty());
    QVERIFY(form->findChildren<QLineEdit *>().isEmpty());
    // A row without values is still a statement MySQL accepts, one that takes every default, so
    // the preview shows it and not the hint. An index without a name or columns gets the hint.
    QCOMPARE(row.findChild<SQLView *>("preview")->rawText(),
        QStringLiteral("INSERT INTO ``.`` ()\nVALUES ();"));
}

void ManagementViewTest::returnKeyAppliesNothing()
{
    const auto questions = std::make_shared<SessionTest::ConfirmRecorder>();
    questions->answer = false;
    auto session = offlineSession(false, questions);
    int dismissed = 0;
    ManagementView view(
        session.get(), ManagementSheet::CreateDatabase, std::nullopt, [&] { ++dismissed; });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QLineEdit *name = view.findChild<QLineEdit *>("databaseName");
    name->setFocus();
    QTest::keyClicks(name, "shop");
    // The main Return key and the one on the number pad are separate keys in Qt, and a dialog
    // treats both as a press of its default button. A full name is typed first, so a press that
    // got through would really ask.
    QTest::keyClick(name, Qt::Key_Return);
    QTest::keyClick(name, Qt::Key_Enter);
    QCOMPARE(questions->asked, 0);
    QCOMPARE(dismissed, 0);
    QVERIFY(view.isVisible());
}

void ManagementViewTest::formAreaGrowsToItsLimit()
{
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::CreateTable);
    QWidget *area = view.findChild<QWidget *>("formArea");
    // The form area follows its content between 240 and 480. Beyond that the form scrolls.
    QVERIFY(area->height() >= 240 && area->height() <= 480);
    // With the two opening cards this makes ten, well past the limit, so the height must stand
    // exactly at 480. The short database form shows the other end, 240.
    for (int i = 0; i < 8; ++i)
        view.findChild<QPushButton *>("addColumn")->click();
    QCOMPARE(area->height(), 480);
    ManagementView small(session.get(), ManagementSheet::CreateDatabase);
    QCOMPARE(small.findChild<QWidget *>("formArea")->height(), 240);
}

void ManagementViewTest::formAreaFitsWrappedText()
{
    // Wrapped preview rows and help text are as tall as the width they get, so the form area
    // ends just below the form, with no blank band under it.
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::ImportCSV);
    // 40 times five characters is 200, enough for the text to wrap in its cell and make the row's
    // height depend on its width.
    const QString longText = QStringLiteral("word ").repeated(40);
    view.state().csvRows = {{"id", "name"}, {"1", longText}, {"2", longText}, {"3", longText},
        {"4", longText}, {"5", longText}, {"6", longText}};
    // The rows were written straight into the state, past the widgets, so the sheet has to be told
    // before it rebuilds the form from them.
    view.stateEdited();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollArea *area = view.findChild<QScrollArea *>("formArea");
    QLabel *warning = view.findChild<QLabel *>("csvWarning");
    // Strictly between the two limits, or the height would come from a limit and say nothing about
    // the fit.
    QVERIFY(area->height() > 240 && area->height() < 480);
    // The warning is the last line of the form. Its lower edge is taken in the coordinates of the
    // scrolled content, which start at the top of the area as long as nothing is scrolled.
    const int bottom = warning->mapTo(area->widget(), QPoint(0, warning->height())).y();
    // The content's own bottom margin is all that stays below the last line.
    QCOMPARE(area->height() - bottom, 8);
}

void ManagementViewTest::formAreaShrinksWhenACardGoes()
{
    auto session = offlineSession();
    ManagementView view(session.get(), ManagementSheet::CreateTable);
    QWidget *area = view.findChild<QWidget *>("formArea");
    const int twoCards = area->height();
    view.findChild<QPushButton *>("addColumn")->click();
    QVERIFY(area->height() > twoCards);
    // The removed card is deleted later; it takes no room from the moment it goes.
    named<IconButton>(&view, "removeColumn").last()->click();
    // Measured without delivering the deferred delete, unlike in addAndRemoveCards, so the old
    // card still exists at this point and must already be out of the layout.
    QCOMPARE(area->height(), twoCards);
}

void ManagementViewTest::lookOfTheSheets()
{
    const TestSupport::Screenshots screenshots;
    auto session = offlineSession();
    for (ManagementSheet kind : ManagementSheets::allCases) {
        ManagementView view(session.get(), kind);
        // The kinds without a preview have no toggle; for the others the preview is opened so that
        // it is in the picture.
        if (QToolButton *toggle = view.findChild<QToolButton *>("previewToggle"))
            toggle->click();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // grab() counts device pixels, so 760 holds at a scale factor of 1.
        QCOMPARE(view.grab().width(), 760);
        QVERIFY(screenshots.save(&view, ManagementSheets::rawValue(kind)));
    }
}

void ManagementViewTest::fieldsKeepALongPaste_data()
{
    QTest::addColumn<ManagementSheet>("kind");
    QTest::addColumn<QStringList>("fields");
    // The text fields of one column card. The table sheet has two cards with the same names, but
    // the results are kept in a map by name, so each name is expected once.
    const QStringList column = {"columnName", "columnType", "defaultValue"};
    QTest::addRow("database") << ManagementSheet::CreateDatabase << QStringList {"databaseName"};
    QTest::addRow("table") << ManagementSheet::CreateTable << QStringList {"tableName"} + column;
    QTest::addRow("column") << ManagementSheet::AddColumn << column;
    QTest::addRow("edited column") << ManagementSheet::ModifyColumn << column;
    QTest::addRow("index") << ManagementSheet::AddIndex << QStringList {"indexName"};
    QTest::addRow("account") << ManagementSheet::CreateUser
                             << QStringList {"clientHost", "userName"};
}

void ManagementViewTest::fieldsKeepALongPaste()
{
    QFETCH(ManagementSheet, kind);
    QFETCH(QStringList, fields);
    auto session = offlineSession();
    ColumnInfo edited;
    edited.name = QStringLiteral("c");
    edited.type = QStringLiteral("text");
    ManagementView view(session.get(), kind, edited);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const qsizetype length = 50000;
    const QMap<QString, qsizetype> lengths = UserInput::lengthsAfterLongPaste(
        &view, length, view.findChild<RevealablePasswordField *>());
    // A QMap gives its keys in sorted order, while the table sheet's row starts with "tableName".
    // Comparing the whole lists also catches a field that was added to a sheet and not entered in
    // the data above.
    fields.sort();
    QCOMPARE(lengths.keys(), fields);
    for (auto field = lengths.begin(); field != lengths.end(); ++field)
        QVERIFY2(field.value() == length, qPrintable(field.key()));
    // What the fields hold is what the statement gets.
    if (kind == ManagementSheet::CreateDatabase)
        QCOMPARE(view.state().name.size(), length);
    // The default is optional. If the paste never reached the draft, value_or gives an empty
    // string and the comparison fails with a size of 0. This sheet has a single draft, so front()
    // is the one that was pasted into.
    if (kind == ManagementSheet::AddColumn)
        QCOMPARE(view.state().columns.front().defaultValue.value_or(QString()).size(), length);
}

// Makes the main function with a QApplication, which widgets need. The class with Q_OBJECT is
// defined in a source file and not in a header, so the generated moc code has to be included after
// it.
QTEST_MAIN(ManagementViewTest)
#include "tst_managementview.moc"
