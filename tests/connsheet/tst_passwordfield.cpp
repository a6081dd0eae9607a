/*
 * Tests a password control built from two line edits, one masked and one in clear, with an eye
 * button that swaps which is shown. Each test gets a new window in which another line edit holds
 * the focus, then types, pastes or clicks and compares both edits, the control's text and its
 * textEdited signal. A click switches the edits at once but moves the focus later, so focus is
 * waited for while text and visibility are checked directly.
 */
#include "controls/IconButton.h"
#include "sheets/RevealablePasswordField.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace Velmorant;

class PasswordFieldTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsHidden();
    void oneClickRevealsSameTextWithFocus();
    void secondClickHidesAgainWithFocus();
    void typedTextReachesCaller_data();
    void typedTextReachesCaller();
    void twoQuickClicksEndHidden();
    void plainFieldTypesExactly();
    void setTextEmitsNothingAndKeepsCursor();
    void hiddenPlainFieldHoldsNoText();
    void hidingLeavesNoUndoableCopy();
    void longPasswordIsKeptWhole_data();
    void longPasswordIsKeptWhole();

private:
    void click();

    // Owns both widgets below through Qt parentage; the raw pointers are valid only between init
    // and cleanup.
    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_before = nullptr;
    RevealablePasswordField *m_field = nullptr;
};

void PasswordFieldTest::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    // Takes the window's first focus, as the name field does in the connection sheet.
    m_before = new QLineEdit(m_window.get());
    layout->addWidget(m_before);
    m_field = new RevealablePasswordField(m_window.get());
    layout->addWidget(m_field);
    // Must be shown before any test runs: isVisible() is false for every child of a hidden window,
    // and focus needs an active one.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Puts the focus outside the control, so a test that later finds it inside knows the control
    // moved it there.
    m_before->setFocus();
    QTRY_VERIFY(m_before->hasFocus());
}

void PasswordFieldTest::cleanup()
{
    m_window.reset();
}

void PasswordFieldTest::click()
{
    // Delivered synchronously: on return the control has switched, though its focus change may
    // still be queued.
    QTest::mouseClick(m_field->eyeButton(), Qt::LeftButton);
}

void PasswordFieldTest::startsHidden()
{
    QVERIFY(!m_field->isRevealed());
    QVERIFY(m_field->secureField()->isVisible());
    QVERIFY(!m_field->plainField()->isVisible());
    QCOMPARE(m_field->secureField()->echoMode(), QLineEdit::Password);
    // The symbol and tool tip go with what a click would do, while the accessibility value and
    // description give the present state.
    QCOMPARE(m_field->eyeButton()->symbol(), QStringLiteral("eye"));
    QVERIFY(!m_field->eyeButton()->showsFallback());
    QCOMPARE(m_field->eyeButton()->toolTip(), QStringLiteral("Show password"));
    QCOMPARE(m_field->eyeButton()->accessibleName(), QStringLiteral("Show password"));
    QCOMPARE(m_field->accessibilityValue(), QStringLiteral("Hidden"));
    QCOMPARE(m_field->eyeButton()->accessibleDescription(), QStringLiteral("Hidden"));
    QCOMPARE(m_field->eyeButton()->size(), QSize(28, 26));
    QVERIFY(!m_field->secureField()->hasFocus());
    QVERIFY(!m_field->plainField()->hasFocus());
    QCOMPARE(m_field->secureField()->accessibleName(), QStringLiteral("Password"));
    QCOMPARE(m_field->plainField()->accessibleName(), QStringLiteral("Password"));
}

void PasswordFieldTest::oneClickRevealsSameTextWithFocus()
{
    QTest::keyClicks(m_field->secureField(), QStringLiteral("s3cr3t"));
    click();
    QVERIFY(m_field->isRevealed());
    QVERIFY(m_field->plainField()->isVisible());
    QVERIFY(!m_field->secureField()->isVisible());
    QCOMPARE(m_field->plainField()->echoMode(), QLineEdit::Normal);
    // The switch carries the text over, so the caller reads the same value from text() before and
    // after.
    QCOMPARE(m_field->plainField()->text(), QStringLiteral("s3cr3t"));
    QCOMPARE(m_field->text(), QStringLiteral("s3cr3t"));
    QCOMPARE(m_field->eyeButton()->symbol(), QStringLiteral("eye.slash"));
    QVERIFY(!m_field->eyeButton()->showsFallback());
    QCOMPARE(m_field->eyeButton()->toolTip(), QStringLiteral("Hide password"));
    QCOMPARE(m_field->eyeButton()->accessibleName(), QStringLiteral("Hide password"));
    QCOMPARE(m_field->accessibilityValue(), QStringLiteral("Visible"));
    QCOMPARE(m_field->eyeButton()->accessibleDescription(), QStringLiteral("Visible"));
    // The focus moves one turn of the event loop later.
    QTRY_VERIFY(m_field->plainField()->hasFocus());
}

void PasswordFieldTest::secondClickHidesAgainWithFocus()
{
    click();
    // Lets the queued focus change of the first click finish, so it can't mix with that of the
    // second.
    QTRY_VERIFY(m_field->plainField()->hasFocus());
    QTest::keyClicks(m_field->plainField(), QStringLiteral("open"));
    click();
    QVERIFY(!m_field->isRevealed());
    QVERIFY(m_field->secureField()->isVisible());
    QCOMPARE(m_field->secureField()->text(), QStringLiteral("open"));
    QCOMPARE(m_field->eyeButton()->symbol(), QStringLiteral("eye"));
    QCOMPARE(m_field->accessibilityValue(), QStringLiteral("Hidden"));
    QTRY_VERIFY(m_field->secureField()->hasFocus());
}

void PasswordFieldTest::typedTextReachesCaller_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::addRow("in the secure field") << false;
    QTest::addRow("in the plain field") << true;
}

void PasswordFieldTest::typedTextReachesCaller()
{
    QFETCH(bool, revealed);
    if (revealed)
        click();
    // The edit currently on show. Both exist all the time, so the pointer stays good after a
    // switch.
    QLineEdit *typing = revealed ? m_field->plainField() : m_field->secureField();
    QSignalSpy edits(m_field, &RevealablePasswordField::textEdited);
    QTest::keyClicks(typing, QStringLiteral("ab c"));
    // One signal for each key, carrying the whole text so far: four keys give "a", "ab", "ab " and
    // "ab c". The Backspace below adds the fifth, with "ab " and its trailing space intact.
    QCOMPARE(edits.count(), 4);
    QCOMPARE(edits.at(0).at(0).toString(), QStringLiteral("a"));
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("ab c"));
    QTest::keyClick(typing, Qt::Key_Backspace);
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("ab "));
    // Switches either way: the row that began revealed is now hidden, the other is now revealed.
    click();
    QCOMPARE(m_field->text(), QStringLiteral("ab "));
    QCOMPARE(m_field->secureField()->text(), QStringLiteral("ab "));
    // Only the field now shown holds it in clear.
    QCOMPARE(m_field->plainField()->text(), revealed ? QString() : QStringLiteral("ab "));
    // Switching is no edit of the caller's text.
    QCOMPARE(edits.count(), 5);
}

void PasswordFieldTest::twoQuickClicksEndHidden()
{
    click();
    click();
    // The second click must not wait for the first one's focus change; the state after two is
    // hidden again, whatever is still queued.
    QVERIFY(!m_field->isRevealed());
    QVERIFY(m_field->secureField()->isVisible());
    QVERIFY(!m_field->plainField()->isVisible());
    QTRY_VERIFY(m_field->secureField()->hasFocus());
    // Both queued blocks have run by now: neither left the plain field focused.
    QCoreApplication::processEvents();
    QVERIFY(m_field->secureField()->hasFocus());
    QVERIFY(!m_field->plainField()->hasFocus());
}

void PasswordFieldTest::plainFieldTypesExactly()
{
    click();
    // Hints for input methods, which could otherwise suggest words or capitalise and so alter a
    // password unseen.
    const Qt::InputMethodHints hints = m_field->plainField()->inputMethodHints();
    QVERIFY(hints.testFlag(Qt::ImhNoPredictiveText));
    QVERIFY(hints.testFlag(Qt::ImhNoAutoUppercase));
    // Misspelling, double space, lone lower-case "i" and missing apostrophe are all things a text
    // corrector would change.
    QTest::keyClicks(m_field->plainField(), QStringLiteral("teh  i dont"));
    QCOMPARE(m_field->text(), QStringLiteral("teh  i dont"));
}

void PasswordFieldTest::setTextEmitsNothingAndKeepsCursor()
{
    QSignalSpy edits(m_field, &RevealablePasswordField::textEdited);
    m_field->setText(QStringLiteral("given"));
    QCOMPARE(m_field->secureField()->text(), QStringLiteral("given"));
    // Position 2 of the five characters in "given". QLineEdit::setText() would put the cursor at
    // 5, so setting an equal text has to leave the edit alone; otherwise a caller echoing each
    // edit back would throw the cursor to the end.
    m_field->secureField()->setCursorPosition(2);
    m_field->setText(QStringLiteral("given"));
    QCOMPARE(m_field->secureField()->cursorPosition(), 2);
    click();
    m_field->setText(QStringLiteral("given too"));
    QCOMPARE(m_field->plainField()->text(), QStringLiteral("given too"));
    // While revealed, the caller's text goes to both edits, so hiding afterwards has nothing stale
    // to show.
    QCOMPARE(m_field->secureField()->text(), QStringLiteral("given too"));
    m_field->plainField()->setCursorPosition(3);
    m_field->setText(QStringLiteral("given too"));
    QCOMPARE(m_field->plainField()->cursorPosition(), 3);
    // Two new texts, two repeated ones and a switch: none is typing by the user, so none is
    // reported.
    QCOMPARE(edits.count(), 0);
}

void PasswordFieldTest::hiddenPlainFieldHoldsNoText()
{
    // Assistive tools read hidden widgets too: the unmasked text exists only while revealed.
    m_field->setText(QStringLiteral("given"));
    // While hidden, a text set by the caller reaches the masked edit only; the next check shows
    // the same for typed text.
    QCOMPARE(m_field->plainField()->text(), QString());
    QTest::keyClicks(m_field->secureField(), QStringLiteral("!"));
    QCOMPARE(m_field->text(), QStringLiteral("given!"));
    QCOMPARE(m_field->plainField()->text(), QString());
    click();
    QCOMPARE(m_field->plainField()->text(), QStringLiteral("given!"));
    QTRY_VERIFY(m_field->plainField()->hasFocus());
    QTest::keyClicks(m_field->plainField(), QStringLiteral("?"));
    click();
    QCOMPARE(m_field->plainField()->text(), QString());
    // Built up across both edits: "given" was set, "!" typed masked and "?" typed in clear. Hiding
    // empties the clear edit only after its text is safely in the masked one.
    QCOMPARE(m_field->secureField()->text(), QStringLiteral("given!?"));
    QCOMPARE(m_field->text(), QStringLiteral("given!?"));
}

void PasswordFieldTest::hidingLeavesNoUndoableCopy()
{
    click();
    QTRY_VERIFY(m_field->plainField()->hasFocus());
    QTest::keyClicks(m_field->plainField(), QStringLiteral("typed"));
    click();
    QTRY_VERIFY(m_field->secureField()->hasFocus());
    // Emptying an edit isn't enough if the step stays in its history: a single undo would then
    // bring "typed" back in clear.
    QLineEdit *plain = m_field->plainField();
    // Undo and redo reach a hidden field too: through the keys, and through assistive tools.
    QTest::keyClick(plain, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(plain->text(), QString());
    plain->undo();
    QCOMPARE(plain->text(), QString());
    plain->redo();
    QCOMPARE(plain->text(), QString());
    QVERIFY(!plain->isUndoAvailable());
    QVERIFY(!plain->isRedoAvailable());
    // The history is gone from the clear edit, but the password itself is still held by the
    // control.
    QCOMPARE(m_field->text(), QStringLiteral("typed"));
}

void PasswordFieldTest::longPasswordIsKeptWhole_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::addRow("pasted into the secure field") << false;
    QTest::addRow("pasted into the plain field") << true;
}

void PasswordFieldTest::longPasswordIsKeptWhole()
{
    QFETCH(bool, revealed);
    // Past the 32,767 characters at which a line edit stops by default.
    const QString password = QString(40000, u'k') + u'!';
    QLineEdit *typing = revealed ? m_field->plainField() : m_field->secureField();
    if (revealed)
        click();
    else
        QTest::mouseClick(typing, Qt::LeftButton);
    // The paste shortcut is sent only once the edit has the focus, as it would be for a user.
    QTRY_VERIFY(typing->hasFocus());
    QSignalSpy edits(m_field, &RevealablePasswordField::textEdited);
    QGuiApplication::clipboard()->setText(password);
    QTest::keyClick(typing, Qt::Key_V, Qt::ControlModifier);
    // A paste is one edit, however long, so it gives one signal with the full text, unlike typing.
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.last().at(0).toString().size(), password.size());
    QCOMPARE(m_field->text(), password);
    // Switching hands the whole text to the other field.
    click();
    QCOMPARE(m_field->text(), password);
    // Only the row that began hidden is now revealed; in the other the clear edit has just been
    // emptied.
    if (!revealed)
        QCOMPARE(m_field->plainField()->text(), password);
    // So does the caller's own text.
    m_field->setText(password + u'?');
    // One character more, 40,002 in all, so this can't pass on the text left from before.
    QCOMPARE(m_field->text(), password + u'?');
}

// Supplies main() with a QApplication, which widgets and the clipboard need.
QTEST_MAIN(PasswordFieldTest)
#include "tst_passwordfield.moc"
