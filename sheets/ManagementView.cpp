#include "sheets/ManagementView.h"

#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "controls/PlainText.h"
#include "controls/ProminentButton.h"
#include "controls/SQLView.h"
#include "controls/Symbols.h"
#include "core/AppError.h"
#include "session/ServerSession.h"
#include "sheets/CSVImport.h"
#include "sheets/ManagementForms.h"
#include "sheets/ManagementRules.h"
#include "sheets/SheetWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace Velmorant {

using namespace SheetWidgets;

namespace {

constexpr int sheetPadding = 28;
// The SQL preview grows with its statement up to this height, then scrolls.
constexpr int previewHeight = 220;

// After a change succeeded: the part of the session state that it affects is read again.
void refreshSession(ServerSession *session, ManagementSheet kind)
{
    switch (ManagementRules::refreshAfter(kind)) {
    case ManagementRules::Refresh::Databases:
        session->refreshDatabases();
        break;
    case ManagementRules::Refresh::Tables:
        session->loadTables(session->database());
        break;
    case ManagementRules::Refresh::Rows:
        session->browse();
        break;
    case ManagementRules::Refresh::Table:
        session->selectTable(session->selectedTable(), session->database());
        break;
    case ManagementRules::Refresh::Users:
        session->users();
        break;
    case ManagementRules::Refresh::None:
        break;
    }
}

} // namespace

// m_state is opened from the member m_column, not from the parameter, which has been moved from by
// then. This relies on m_column being declared before m_state in the class, because members are
// initialised in declaration order.
ManagementView::ManagementView(ServerSession *session, ManagementSheet kind,
    std::optional<ColumnInfo> column, std::function<void()> dismiss, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_kind(kind)
    , m_column(std::move(column))
    , m_onDismiss(std::move(dismiss))
    , m_state(ManagementState::opening(kind, m_column))
{
    setModal(true);
    setObjectName(QStringLiteral("managementSheet"));
    setWindowTitle(title());
    // Has to come before the connection and the first refresh(), which dereferences m_path,
    // m_error and m_apply without a check.
    build();
    // With this as the receiver, Qt drops the connection when the dialog is destroyed, so a later
    // session change cannot reach a deleted sheet.
    connect(m_session, &ServerSession::changed, this, &ManagementView::refresh);
    refresh();
}

ManagementView::~ManagementView() = default;

void ManagementView::build()
{
    applySheetLook(this, sheetWidth);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    outer->setSpacing(18);

    // Header: title and target path, the symbol on the right.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto *titleLabel = new QLabel(title(), this);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setFont(sized(font(), 25, QFont::DemiBold));
    titles->addWidget(titleLabel);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("targetPath"));
    // Profile, database and table names show as stored, never as markup.
    m_path->setTextFormat(Qt::PlainText);
    m_path->setFont(monospacedFont(13));
    setTextColour(m_path, Palette::muted());
    titles->addWidget(m_path);
    header->addLayout(titles);
    header->addStretch(1);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(
        Symbols::icon(QStringLiteral("cylinder.split.1x2"), Palette::accent()).pixmap(29, 29));
    header->addWidget(symbol);
    outer->addLayout(header);

    // The kind's form in a scroll area of 240 to 480 points.
    m_formArea = new QScrollArea(this);
    m_formArea->setObjectName(QStringLiteral("formArea"));
    m_formArea->setWidgetResizable(true);
    m_formArea->setFrameShape(QFrame::NoFrame);
    m_formArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_formArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_formArea->setMinimumHeight(240);
    m_formArea->setMaximumHeight(480);
    // The keyboard starts in the form's first field; the area scrolls to whichever field takes
    // it.
    m_formArea->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(m_formArea);
    content->setAutoFillBackground(false);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 8, 0, 8);
    m_form = createManagementForm(*this, content);
    contentLayout->addWidget(m_form);
    contentLayout->addStretch(1);
    m_formArea->setWidget(content);
    m_formArea->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_formArea);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    // Messages may quote names from a file or the server.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(sized(font(), 14));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColour(m_error, Qt::red);
    m_error->hide();
    outer->addWidget(m_error);

    if (ManagementSheets::showsPreview(m_kind)) {
        // A disclosure group: collapsed when the sheet opens, it keeps its own state.
        m_previewToggle = new QToolButton(this);
        m_previewToggle->setObjectName(QStringLiteral("previewToggle"));
        m_previewToggle->setText(QStringLiteral("SQL preview"));
        m_previewToggle->setCheckable(true);
        m_previewToggle->setAutoRaise(true);
        m_previewToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_previewToggle->setArrowType(Qt::RightArrow);
        // A disclosure title, not a pressed button, while it is open.
        m_previewToggle->setStyleSheet(QStringLiteral(
            "QToolButton#previewToggle { border: none; background: transparent; padding: 0; }"));
        outer->addWidget(m_previewToggle);
        // The sheet has a fixed width: long statements wrap instead of widening it, and a long
        // one scrolls.
        m_preview = new SQLView(13, this);
        m_preview->setObjectName(QStringLiteral("preview"));
        m_preview->setFrameShape(QFrame::NoFrame);
        m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_preview->document()->setDocumentMargin(10);
        QPalette previewColours = m_preview->palette();
        previewColours.setColor(QPalette::Base, Palette::background());
        m_preview->setPalette(previewColours);
        m_preview->fitHeightToText(previewHeight);
        m_preview->hide();
        outer->addWidget(m_preview);
        connect(m_previewToggle, &QToolButton::toggled, this, [this](bool open) {
            m_previewToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            m_preview->setVisible(open);
        });
    }

    auto *footer = new QHBoxLayout;
    QLabel *footerNote = note(ManagementSheets::footerNote(m_kind), 12, Palette::muted(), this);
    footerNote->setObjectName(QStringLiteral("footerNote"));
    footerNote->setWordWrap(false);
    footer->addWidget(footerNote);
    footer->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Return triggers neither button; Escape cancels through reject().
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ManagementView::dismiss);
    footer->addWidget(m_cancel);
    m_apply = new QPushButton(verbatim(ManagementSheets::primaryButtonTitle(m_kind)), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    m_apply->setAutoDefault(false);
    makeProminent(m_apply, 6, QStringLiteral("6px 16px"));
    connect(m_apply, &QPushButton::clicked, this, &ManagementView::apply);
    footer->addWidget(m_apply);
    outer->addLayout(footer);
}

SchemaStatements::Target ManagementView::target() const
{
    return {m_session->database(), m_session->selectedTable(), m_session->columns(), m_sqlMode};
}

QString ManagementView::generatedSQL() const
{
    return SchemaStatements::generatedSQL(m_kind, m_column, m_state, target());
}

QString ManagementView::columnSQL(const ColumnDraft &draft) const
{
    return SchemaStatements::columnSQL(m_kind, m_column, draft);
}

QString ManagementView::previewText() const
{
    // Half-filled input is normal while the user types, so the specific message is dropped in
    // favour of a general hint. The same exception shows its own message once apply() meets it.
    // Exceptions of other types pass through.
    try {
        return generatedSQL();
    } catch (const AppError &) {
        return ManagementRules::incompleteHint();
    }
}

QString ManagementView::targetPath() const
{
    return ManagementRules::targetPath(
        m_session->profile().name, m_session->database(), m_session->selectedTable());
}

void ManagementView::fitFormArea()
{
    // As tall as the form, between 240 and 480 points; longer forms scroll. Rows that a refresh
    // has just added or shown count at once: every layout of the form forgets the sizes it
    // cached, which it would otherwise keep until its next layout pass.
    QWidget *content = m_formArea->widget();
    for (QLayout *layout : content->findChildren<QLayout *>())
        layout->invalidate();
    if (QLayout *layout = m_form->layout())
        layout->activate();
    // Wrapped labels are as tall as the width the form gets, not as their size hints guess.
    const int width = sheetWidth - 2 * sheetPadding;
    // The result is held within the limits: a form that wants 150 gets 240, one that wants 320
    // gets 320, and one that wants 600 gets 480 and scrolls.
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                    : content->sizeHint().height();
    const int height = std::clamp(wanted, 240, 480);
    // Checking the height alone is not enough: it may match by chance while the minimum is still
    // the 240 from build(). setFixedHeight() sets minimum and maximum together, and skipping it
    // when nothing differs avoids a needless layout pass.
    if (m_formArea->height() != height || m_formArea->minimumHeight() != height)
        m_formArea->setFixedHeight(height);
}

// Nothing watches the state itself, so an edit made through state() stays invisible until this is
// called.
void ManagementView::stateEdited()
{
    refresh();
}

// An empty text removes the message again, because refresh() derives the label's visibility from
// the state.
void ManagementView::setError(const QString &error)
{
    m_state.error = error;
    refresh();
}

void ManagementView::refresh()
{
    setShownText(m_path, targetPath());
    if (m_form) {
        m_form->refresh();
        fitFormArea();
    }
    setShownText(m_error, m_state.error);
    if (m_error->isHidden() != m_state.error.isEmpty())
        m_error->setVisible(!m_state.error.isEmpty());
    if (m_preview)
        m_preview->setSQL(previewText());
    const bool enabled = !m_session->busy() && !m_session->profile().readOnly;
    if (m_apply->isEnabled() != enabled)
        m_apply->setEnabled(enabled);
    emit refreshed();
}

void ManagementView::apply()
{
    showingFailures([this] {
        if (m_kind == ManagementSheet::ImportCSV)
            CSVImport::importCSV(*this);
        else if (m_kind == ManagementSheet::CreateUser)
            applyAccount();
        else
            applyStatement();
    });
}

void ManagementView::showingFailures(const std::function<void()> &step)
{
    try {
        step();
    } catch (const AppError &error) {
        setError(error.message());
    } catch (const std::exception &error) {
        setError(QString::fromUtf8(error.what()));
    }
}

void ManagementView::applyAccount()
{
    const QString user = m_state.name;
    const QString host = m_state.host;
    const QString password = m_state.password;
    ManagementRules::checkAccount(user, host, password);
    // Everything is taken before the question: its event loop may deliver session changes.
    ServerSession *session = m_session;
    QPointer<ManagementView> view(this);
    if (!session->questions().confirmAction(ManagementRules::createUserTitle(),
            ManagementRules::createUserDetail(user, host, session->profile().name),
            QStringLiteral("Create user")))
        return;
    session->createUser(user, host, password, [view, session] {
        if (view)
            view->dismiss();
        refreshSession(session, ManagementSheet::CreateUser);
    });
}

bool ManagementView::dependsOnSqlMode() const
{
    SchemaStatements::Target plain = target();
    plain.sqlMode.clear();
    SchemaStatements::Target sensitive = target();
    sensitive.sqlMode = SchemaStatements::sensitiveModes();
    return SchemaStatements::generatedSQL(m_kind, m_column, m_state, plain)
        != SchemaStatements::generatedSQL(m_kind, m_column, m_state, sensitive);
}

void ManagementView::applyStatement()
{
    // The form's own refusals come first, in whatever mode.
    generatedSQL();
    if (!dependsOnSqlMode()) {
        confirmStatement(std::nullopt);
        return;
    }
    // What is confirmed is written for the mode the session has, so that it is what runs and
    // means there what the form shows.
    QPointer<ManagementView> view(this);
    m_session->readSQLMode(SchemaStatements::sensitiveModes(), [view](const QStringList &mode) {
        // A sheet closed while the mode was read has nothing left to ask.
        if (!view || view->m_dismissed)
            return;
        view->m_sqlMode = mode;
        view->refresh();
        view->showingFailures([view, mode] { view->confirmStatement(mode); });
    });
}

void ManagementView::confirmStatement(const std::optional<QStringList> &readMode)
{
    const QString statement = generatedSQL();
    ServerSession *session = m_session;
    const ManagementSheet kind = m_kind;
    QPointer<ManagementView> view(this);
    // Everything is taken before the question: its event loop may deliver session changes.
    if (!session->questions().confirmSQL(statement, ManagementRules::applyTitle(kind),
            ManagementRules::applyDetail(session->profile().name, session->database())))
        return;
    std::optional<ServerSession::ModeCheck> mode;
    if (readMode)
        mode = ServerSession::ModeCheck {SchemaStatements::sensitiveModes(), *readMode};
    std::optional<ServerSession::ColumnCheck> column;
    if (kind == ManagementSheet::ModifyColumn && m_column)
        column
            = ServerSession::ColumnCheck {session->database(), session->selectedTable(), *m_column};
    session->applyChange(statement, std::move(mode), std::move(column), [view, session, kind] {
        // The sheet closes before the refresh starts.
        if (view)
            view->dismiss();
        refreshSession(session, kind);
    });
}

void ManagementView::dismiss()
{
    // Cancel, Escape and a finished change can follow one another; the flag lets the presenter's
    // callback run at most once.
    if (m_dismissed)
        return;
    // Set before done(), whose signals could lead back into this method.
    m_dismissed = true;
    // Cancelling ends with Accepted too, so the dialog's result code does not tell whether a
    // change was made.
    QDialog::done(QDialog::Accepted);
    // A copy: the presenter may release the sheet from inside its callback.
    if (const std::function<void()> onDismiss = m_onDismiss)
        onDismiss();
}

// Goes through dismiss() because QDialog::reject() would close the dialog without telling the
// presenter.
void ManagementView::reject()
{
    dismiss();
}

} // namespace Velmorant
