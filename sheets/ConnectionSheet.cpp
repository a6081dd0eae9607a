/*
 * Runs the modal connection form as a loop around a few members: a user's edit goes into m_profile
 * or m_password, and refresh() then copies that state back into the widgets. build() creates the
 * widgets and wires the edits, so it has to run before the first refresh(). The stored password is
 * fetched at the first show, not at construction. test() hands copies to ConnectionTest, whose
 * outcome comes back on the sheet's thread as m_testMessage or m_error, while save() passes
 * profile and password to the store. Both save() and cancel() set the dialog result first and then
 * call m_dismiss to close the sheet.
 */
#include "sheets/ConnectionSheet.h"

#include "controls/Palette.h"
#include "controls/Picker.h"
#include "controls/ProminentButton.h"
#include "controls/Symbols.h"
#include "controls/TextField.h"
#include "core/AppError.h"
#include "core/Keychain.h"
#include "session/AppStore.h"
#include "sheets/ConnectionRules.h"
#include "sheets/ConnectionTest.h"
#include "sheets/RevealablePasswordField.h"
#include "sheets/SheetWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace Velmorant {

using namespace SheetWidgets;

namespace {

// The edit carries its own accessible name because addRow() ties the row label to the widget it is
// given. For the port and CA rows that widget is a container, not the edit inside it.
QLineEdit *lineEdit(const QString &name, const QString &title, QWidget *parent)
{
    auto *edit = new TextField(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(title);
    edit->setMinimumHeight(28);
    return edit;
}

} // namespace

// Takes the profile by value, so edits stay in the sheet's copy until save(). The store is kept as
// a plain pointer and has to outlive the sheet.
ConnectionSheet::ConnectionSheet(
    AppStore *store, ConnectionProfile profile, QWidget *parent, std::function<void()> dismiss)
    : QDialog(parent)
    , m_store(store)
    , m_dismiss(std::move(dismiss))
    , m_profile(std::move(profile))
{
    // The fallback passes on the result already stored in the dialog, so callers of m_dismiss must
    // call setResult() first. It uses done() and not reject(), which is overridden here to call
    // m_dismiss again.
    if (!m_dismiss)
        m_dismiss = [this] { QDialog::done(result()); };
    setModal(true);
    setObjectName(QStringLiteral("connectionSheet"));
    build();
    // Connected after build(), as refresh() dereferences the widgets created there.
    connect(m_store, &AppStore::changed, this, &ConnectionSheet::refresh);
    refresh();
}

ConnectionProfile ConnectionSheet::profileToEdit(const AppStore &store)
{
    return store.editingProfile().value_or(ConnectionProfile());
}

// Creates the widgets without values and leaves filling them to refresh(). The handlers at the end
// listen to QLineEdit::textEdited, activated and clicked, which Qt sends for user actions and not
// for setText(), setCurrentIndex() or setChecked(). That is what keeps refresh() from triggering
// them and looping.
void ConnectionSheet::build()
{
    applySheetLook(this, sheetWidth);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 28, 28, 28);
    outer->setSpacing(22);

    // Header.
    auto *header = new QHBoxLayout;
    auto *symbol = new QLabel(this);
    symbol->setPixmap(Symbols::icon(QStringLiteral("server.rack"), Palette::accent())
                          .pixmap(QSize(30, 30), devicePixelRatioF()));
    symbol->setFixedSize(30, 30);
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setFont(sized(font(), 25, QFont::DemiBold));
    titles->addWidget(m_title);
    titles->addWidget(note(ConnectionRules::subtitle(), 14, Palette::muted(), this));
    header->addLayout(titles, 1);
    outer->addLayout(header);

    // The grouped form.
    m_form = new QFrame(this);
    m_form->setObjectName(QStringLiteral("connectionForm"));
    // The selector names the frame by its object name. A plain QFrame rule would also draw the
    // border around the labels inside, since QLabel derives from QFrame.
    m_form->setStyleSheet(
        QStringLiteral("QFrame#connectionForm { background-color: %1; border: 1px solid %2;"
                       " border-radius: 8px; }")
            .arg(Palette::background().name(), Palette::line().name(QColor::HexArgb)));
    m_formLayout = new QFormLayout(m_form);
    m_formLayout->setContentsMargins(16, 14, 16, 14);
    m_formLayout->setHorizontalSpacing(14);
    m_formLayout->setVerticalSpacing(14);
    m_formLayout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_name = lineEdit(QStringLiteral("nameField"), QStringLiteral("Connection name"), m_form);
    m_formLayout->addRow(QStringLiteral("Connection name"), m_name);
    m_host = lineEdit(QStringLiteral("hostField"), QStringLiteral("Hostname / IP"), m_form);
    m_formLayout->addRow(QStringLiteral("Hostname / IP"), m_host);

    auto *portRow = new QWidget(m_form);
    auto *portLayout = new QHBoxLayout(portRow);
    portLayout->setContentsMargins(0, 0, 0, 0);
    m_port = lineEdit(QStringLiteral("portField"), QStringLiteral("Port"), portRow);
    m_port->setFixedWidth(110);
    portLayout->addWidget(m_port);
    auto *portNote = note(QStringLiteral("Default 3306"), 12, Palette::muted(), portRow);
    portNote->setObjectName(QStringLiteral("portNote"));
    portLayout->addWidget(portNote, 1);
    m_formLayout->addRow(QStringLiteral("Port"), portRow);

    m_user = lineEdit(QStringLiteral("userField"), QStringLiteral("Username"), m_form);
    m_formLayout->addRow(QStringLiteral("Username"), m_user);
    m_passwordField = new RevealablePasswordField(m_form);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->secureField()->setMinimumHeight(28);
    m_passwordField->plainField()->setMinimumHeight(28);
    m_formLayout->addRow(RevealablePasswordField::title(), m_passwordField);
    m_database = lineEdit(
        QStringLiteral("databaseField"), QStringLiteral("Default database (optional)"), m_form);
    m_formLayout->addRow(QStringLiteral("Default database (optional)"), m_database);

    m_tls = new Picker(m_form);
    m_tls->setObjectName(QStringLiteral("tlsPicker"));
    m_tls->setAccessibleName(QStringLiteral("TLS security"));
    m_tls->setMinimumHeight(28);
    // Items follow the order of allCases, so a picker index is also an index into that array. The
    // activated handler and refresh() both depend on this.
    for (TLSMode mode : TLSModes::allCases)
        m_tls->addItem(TLSModes::displayName(mode), TLSModes::id(mode));
    m_formLayout->addRow(QStringLiteral("TLS security"), m_tls);

    m_caRow = new QWidget(m_form);
    auto *caLayout = new QHBoxLayout(m_caRow);
    caLayout->setContentsMargins(0, 0, 0, 0);
    m_caPath = lineEdit(
        QStringLiteral("caPathField"), QStringLiteral("CA certificate (optional)"), m_caRow);
    caLayout->addWidget(m_caPath, 1);
    m_chooseCA = new QPushButton(QStringLiteral("Choose…"), m_caRow);
    m_chooseCA->setObjectName(QStringLiteral("chooseCAButton"));
    m_chooseCA->setAutoDefault(false);
    caLayout->addWidget(m_chooseCA);
    m_formLayout->addRow(QStringLiteral("CA certificate (optional)"), m_caRow);

    m_tlsHelp = note(QString(), 12, Palette::muted(), m_form);
    m_tlsHelp->setObjectName(QStringLiteral("tlsHelp"));
    // A row added without a label spans both columns, giving the help text the full width of the
    // form.
    m_formLayout->addRow(m_tlsHelp);

    m_readOnly = new QCheckBox(QStringLiteral("Open this connection in read-only mode"), m_form);
    m_readOnly->setObjectName(QStringLiteral("readOnlyToggle"));
    m_formLayout->addRow(m_readOnly);
    outer->addWidget(m_form);

    // The keyring note.
    auto *keyring = new QHBoxLayout;
    keyring->setSpacing(6);
    auto *key = new QLabel(this);
    key->setObjectName(QStringLiteral("keyringSymbol"));
    key->setPixmap(Symbols::icon(QStringLiteral("key.horizontal"), Palette::muted())
                       .pixmap(QSize(13, 13), devicePixelRatioF()));
    keyring->addWidget(key, 0, Qt::AlignVCenter);
    auto *keyringNote = note(ConnectionRules::keyringNote(), 13, Palette::muted(), this);
    keyringNote->setObjectName(QStringLiteral("keyringNote"));
    keyring->addWidget(keyringNote, 1);
    outer->addLayout(keyring);

    m_errorLabel = note(QString(), 14, ConnectionRules::errorColour(), this);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text keeps Qt from guessing the format, so a message containing angle brackets is
    // shown literally and not rendered as rich text.
    m_errorLabel->setTextFormat(Qt::PlainText);
    outer->addWidget(m_errorLabel);

    m_testMessageLabel = note(QString(), 14, Palette::accent(), this);
    m_testMessageLabel->setObjectName(QStringLiteral("testMessageLabel"));
    m_testMessageLabel->setTextFormat(Qt::PlainText);
    outer->addWidget(m_testMessageLabel);

    // Footer.
    auto *footer = new QHBoxLayout;
    m_testButton = new QPushButton(QStringLiteral("Test connection"), this);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    // Buttons in a dialog are auto-default unless told otherwise and would take over Return when
    // focused. Switching that off here and on the other secondary buttons leaves "Save connection"
    // as the default.
    m_testButton->setAutoDefault(false);
    footer->addWidget(m_testButton);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("testProgress"));
    // An equal minimum and maximum of 0 makes the bar a busy indicator, as a test has no
    // measurable progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 8);
    footer->addWidget(m_progress, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    footer->addWidget(m_cancelButton);
    m_saveButton = new QPushButton(QStringLiteral("Save connection"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    makeProminent(m_saveButton, 6, QStringLiteral("6px 16px"));
    footer->addWidget(m_saveButton);
    outer->addLayout(footer);

    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_profile.name = text;
        refresh();
    });
    connect(m_host, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_profile.host = text;
        refresh();
    });
    connect(m_port, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Text that is not a number leaves the last good port in place. Typing 33x into an empty
        // field stores 3, then 33, and the x changes nothing, so leaving the field shows 33 again.
        if (const auto port = ConnectionRules::portFromText(text))
            m_profile.port = *port;
        refresh();
    });
    // Text that was not a number gives way to the port it left unchanged.
    connect(m_port, &QLineEdit::editingFinished, this, &ConnectionSheet::refreshPort);
    connect(m_user, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_profile.user = text;
        refresh();
    });
    connect(
        m_passwordField, &RevealablePasswordField::textEdited, this, [this](const QString &text) {
            m_password = text;
            // A typed password replaces the one that could not be loaded, so the failed load no
            // longer counts when refresh() asks actionsEnabled().
            m_passwordUnavailable = false;
            refresh();
        });
    connect(m_database, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_profile.database = text;
        refresh();
    });
    connect(m_tls, &QComboBox::activated, this, [this](int index) {
        // The range check comes before the cast, because an index of -1 would turn into a huge
        // size_t.
        if (index >= 0 && index < int(TLSModes::allCases.size()))
            m_profile.tls = TLSModes::allCases[size_t(index)];
        refresh();
    });
    connect(m_caPath, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_profile.caPath = text;
        refresh();
    });
    connect(m_chooseCA, &QPushButton::clicked, this, &ConnectionSheet::chooseCAFile);
    connect(m_readOnly, &QCheckBox::clicked, this, [this](bool checked) {
        m_profile.readOnly = checked;
        refresh();
    });
    connect(m_testButton, &QPushButton::clicked, this, &ConnectionSheet::test);
    connect(m_cancelButton, &QPushButton::clicked, this, &ConnectionSheet::cancel);
    connect(m_saveButton, &QPushButton::clicked, this, &ConnectionSheet::save);
}

// Loads the password at the first show only. A dialog can be hidden and shown again, and a second
// load would overwrite what the user has typed since.
void ConnectionSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        // Set before the load, so that another show event arriving during it does not start a
        // second one.
        m_shown = true;
        loadPassword();
    }
}

// Looks the password up by the profile's id. If that throws an AppError, m_password keeps its
// value and the failure is recorded twice: as a flag for actionsEnabled() and as text for the
// error label.
void ConnectionSheet::loadPassword()
{
    try {
        m_password = Keychain::load(m_profile.id);
    } catch (const AppError &failure) {
        m_passwordUnavailable = true;
        m_error = failure.message();
    }
    refresh();
}

// Checks the profile on the sheet's thread first, so an invalid one is reported at once and no
// thread is started. The method is public and can be called without the button, which is why it
// repeats the check that enables the button.
void ConnectionSheet::test()
{
    if (!ConnectionRules::actionsEnabled(m_testing, m_passwordUnavailable))
        return;
    try {
        m_profile.validate();
    } catch (const AppError &failure) {
        m_error = failure.message();
        refresh();
        return;
    }
    // Set before refresh(), which reads it to show the progress bar and to decide whether the
    // buttons are enabled. The old messages are cleared in the same step, so the last test's
    // result does not stand beside a running one.
    m_testing = true;
    m_error.clear();
    m_testMessage.clear();
    refresh();
    // The thread works on copies: edits made while it runs do not reach it.
    ConnectionTest::start(
        m_profile, m_password, this, [this](const ConnectionTestOutcome &outcome) {
            // Runs on the sheet's thread, with the sheet as the connection's context. If the sheet
            // is destroyed first, Qt drops the connection and this captured pointer is never used.
            m_testing = false;
            if (outcome.connected)
                m_testMessage = outcome.text;
            else
                m_error = outcome.text;
            refresh();
        });
}

// Stores first and closes last. If the store throws an AppError, the sheet stays open with the
// message and the user's input, and neither the selection nor the dialog result has been touched.
void ConnectionSheet::save()
{
    if (!ConnectionRules::actionsEnabled(m_testing, m_passwordUnavailable))
        return;
    try {
        m_store->save(m_profile, m_password);
    } catch (const AppError &failure) {
        m_error = failure.message();
        refresh();
        return;
    }
    m_store->setSelected(m_profile.id);
    m_store->session(m_profile);
    // Has to precede m_dismiss(), whose fallback finishes the dialog with whatever result is
    // stored at that moment.
    setResult(QDialog::Accepted);
    m_dismiss();
}

// Nothing needs undoing, as the edits live in the sheet's own members and have not reached the
// store.
void ConnectionSheet::cancel()
{
    setResult(QDialog::Rejected);
    m_dismiss();
}

// QDialog calls this for Escape and for closing the window. The base version would finish the
// dialog itself and bypass the callback given to the constructor.
void ConnectionSheet::reject()
{
    cancel();
}

void ConnectionSheet::chooseCAFile()
{
    // One existing file of any type; folders cannot be chosen.
    const std::optional<QString> path = m_store->questions().askOpen({});
    // Without a choice, the path typed or chosen earlier stays.
    if (!path)
        return;
    m_profile.caPath = *path;
    refresh();
}

// Brings the widgets in line with the members and can be called at any time after build().
// Handlers change the members first and then call this, so a widget is not a second source of
// truth; the port field is the one exception while it has the focus.
void ConnectionSheet::refresh()
{
    setShownText(m_title, ConnectionRules::title(m_store->editingProfile().has_value()));

    setShownText(m_name, m_profile.name);
    setShownText(m_host, m_profile.host);
    // Each keystroke ends up here. Rewriting the focused field would replace half-typed text, such
    // as an emptied field, with the last valid port.
    if (!m_port->hasFocus())
        refreshPort();
    setShownText(m_user, m_profile.user);
    m_passwordField->setText(m_password);
    setShownText(m_database, m_profile.database);
    const auto mode
        = std::find(TLSModes::allCases.begin(), TLSModes::allCases.end(), m_profile.tls);
    // The distance from the start of allCases is the picker index, given the order in which
    // build() added the items.
    const int modeIndex = int(mode - TLSModes::allCases.begin());
    if (m_tls->currentIndex() != modeIndex)
        m_tls->setCurrentIndex(modeIndex);
    setShownText(m_caPath, m_profile.caPath);
    if (m_readOnly->isChecked() != m_profile.readOnly)
        m_readOnly->setChecked(m_profile.readOnly);

    // Hiding the row leaves m_profile.caPath as it is, so the path is back when a mode that shows
    // the row is chosen again.
    const bool caRow = ConnectionRules::showsCARow(m_profile.tls);
    if (m_formLayout->isRowVisible(m_caRow) != caRow)
        m_formLayout->setRowVisible(m_caRow, caRow);
    const ConnectionRules::Help help = ConnectionRules::tlsHelp(m_profile.tls);
    setShownText(m_tlsHelp, help.text);
    setTextColour(m_tlsHelp,
        help.tone == ConnectionRules::Tone::Warning ? ConnectionRules::warningColour()
                                                    : Palette::muted());
    const int formHeight = ConnectionRules::formHeight(m_profile.tls);
    // height() alone could match by chance before the height was ever fixed; comparing
    // minimumHeight() as well makes sure the constraint is really set.
    if (m_form->height() != formHeight || m_form->minimumHeight() != formHeight)
        m_form->setFixedHeight(formHeight);

    setShownText(m_errorLabel, m_error);
    // A hidden label leaves the layout together with its spacing, so an empty message makes no gap
    // above the footer.
    m_errorLabel->setVisible(!m_error.isEmpty());
    setShownText(m_testMessageLabel, m_testMessage);
    m_testMessageLabel->setVisible(!m_testMessage.isEmpty());
    m_progress->setVisible(m_testing);

    const bool enabled = ConnectionRules::actionsEnabled(m_testing, m_passwordUnavailable);
    m_testButton->setEnabled(enabled);
    m_saveButton->setEnabled(enabled);
    // Comes last, because the rows, texts and visibility set above decide how tall the sheet has
    // to be.
    updateHeight();
}

// Writes the port even while the field has the focus, which refresh() avoids. Pressing Return
// emits editingFinished without moving the focus, so the signal is connected here directly.
void ConnectionSheet::refreshPort()
{
    setShownText(m_port, ConnectionRules::portText(m_profile.port));
}

// Fits the sheet's fixed height to its current content, so it grows when a message appears and
// shrinks when one goes.
void ConnectionSheet::updateHeight()
{
    QLayout *outer = layout();
    // Applies pending layout changes now; otherwise the measurement could still reflect the rows
    // and labels from before refresh().
    outer->activate();
    // Where wrapped text makes the height depend on the width, it is measured at the sheet's
    // width; a plain size hint could assume another width.
    const int height = outer->hasHeightForWidth() ? outer->heightForWidth(sheetWidth)
                                                  : outer->sizeHint().height();
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

} // namespace Velmorant
