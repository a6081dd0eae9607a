/*
 * Builds the frame around a session's work area: the top bar, the toolbar, the status bar and the
 * panel with the connect button. Each part creates its widgets once in its constructor, and its
 * refresh() then copies the session's present state into them, so refresh() has to run again after
 * the session changes. Clicks call the session, the store or the view and leave the labels alone;
 * the new state comes back through refresh(). The small helpers at the top compare before they
 * write, which keeps a refresh that changes nothing cheap.
 */
#include "screens/SessionFrame.h"

#include "controls/ElidedLabel.h"
#include "controls/IconButton.h"
#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "controls/PlainText.h"
#include "controls/ProminentButton.h"
#include "controls/Spinner.h"
#include "controls/StatusDot.h"
#include "controls/Symbols.h"
#include "core/TLSMode.h"
#include "screens/SessionRules.h"
#include "screens/SessionView.h"
#include "session/AppStore.h"
#include "session/ServerSession.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Velmorant {

namespace SessionLook {

// The size is in pixels, not points, so it matches the fixed pixel heights of the bars. The family
// is that of the application's default font.
QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont made;
    made.setPixelSize(pixelSize);
    made.setWeight(weight);
    return made;
}

// Opacity runs from 0, invisible, to 1, solid; white(0.65) has an alpha of about 166 out of 255.
QColor white(double opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    return colour;
}

// Where no icon can be had for the symbol, the label shows the fallback text in the same colour,
// so the place is not left blank.
QLabel *symbolLabel(const QString &symbol, int size, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const QIcon icon = Symbols::icon(symbol, colour);
    if (icon.isNull()) {
        label->setText(Symbols::fallbackText(symbol));
        setTextColour(label, colour);
    } else {
        label->setPixmap(icon.pixmap(QSize(size, size)));
    }
    // Pixmap and fallback text get the same square box, so the layout around the label does not
    // depend on which of them is shown.
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    // The name is kept as a property because it cannot be read back from a pixmap.
    label->setProperty("symbol", symbol);
    return label;
}

// Qt widgets take their text colour from different palette roles: labels from WindowText, buttons
// from ButtonText, entry fields from Text. Setting them together lets one helper serve labels,
// buttons and whole bars. The early return spares the palette change event and the repaint that
// setPalette() brings.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette colours = widget->palette();
    if (colours.color(QPalette::WindowText) == colour
        && colours.color(QPalette::ButtonText) == colour)
        return;
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::ButtonText, colour);
    colours.setColor(QPalette::Text, colour);
    widget->setPalette(colours);
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    fill(line, Palette::line());
    return line;
}

// A child widget normally lets its parent's background show through, so the Window colour alone
// would not be seen; auto-fill makes Qt paint it. The palette is copied and changed in one role,
// which keeps text colours set earlier.
void fill(QWidget *widget, const QColor &colour)
{
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, colour);
    widget->setPalette(colours);
    widget->setAutoFillBackground(true);
}

// Asks whether the widget would be visible if its parent were. isVisible() would be false for the
// children of a hidden bar, and the comparison would then report a change at each refresh. The
// widget needs a parent for this question to make sense.
void setShown(QWidget *widget, bool shown)
{
    if (widget->isVisibleTo(widget->parentWidget()) != shown)
        widget->setVisible(shown);
}

void setEnabledIfChanged(QWidget *widget, bool enabled)
{
    if (widget->isEnabled() != enabled)
        widget->setEnabled(enabled);
}

} // namespace SessionLook

using namespace SessionLook;

namespace {

// Setting a label's text can cause a new layout and a repaint, so an unchanged text is left alone.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// The middle is cut out of a name that is too long, so its beginning and its end both stay
// readable. Names that share a long prefix can still be told apart that way.
ElidedLabel *whiteTitle(int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new ElidedLabel(Qt::ElideMiddle, parent);
    label->setFont(textFont(pixelSize, weight));
    setTextColour(label, Qt::white);
    return label;
}

QLabel *slash(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("/"), parent);
    label->setFont(textFont(16));
    setTextColour(label, white(0.65));
    return label;
}

} // namespace

// m_badge is the parent of m_badgeText and so has to be initialised before it. m_badgeSymbol
// starts as null and is made in the body, together with the name that refresh() compares against.
SessionTopBar::SessionTopBar(SessionView *view, QWidget *parent)
    : GradientBar(parent)
    , m_view(view)
    , m_name(whiteTitle(16, QFont::DemiBold, this))
    , m_databaseSlash(slash(this))
    , m_database(whiteTitle(18, QFont::Bold, this))
    , m_tableSlash(slash(this))
    , m_table(whiteTitle(18, QFont::Bold, this))
    , m_noDatabase(new QLabel(QStringLiteral("No database selected"), this))
    , m_badge(new QWidget(this))
    , m_badgeSymbol(nullptr)
    , m_badgeText(new QLabel(m_badge))
    , m_version(new QLabel(this))
    , m_menuButton(new QToolButton(this))
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("topBar"));
    setTopHighlight(true);
    setFixedHeight(62);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_database->setObjectName(QStringLiteral("databaseName"));
    m_tableSlash->setObjectName(QStringLiteral("tableSlash"));
    m_table->setObjectName(QStringLiteral("tableName"));
    m_noDatabase->setObjectName(QStringLiteral("noDatabase"));
    m_noDatabase->setFont(textFont(15));
    setTextColour(m_noDatabase, white(0.85));

    m_badge->setObjectName(QStringLiteral("transportBadge"));
    // Lets the style sheet's background be painted on a bare QWidget.
    m_badge->setAttribute(Qt::WA_StyledBackground);
    // The rule names the badge by its object name, so the rounded background is not repeated on
    // the labels inside it. An alpha of 38 out of 255 is about 15 percent white over the bar's
    // gradient.
    m_badge->setStyleSheet(QStringLiteral(
        "#transportBadge { background: rgba(255,255,255,38); border-radius: 4px; }"));
    auto *badgeLayout = new QHBoxLayout(m_badge);
    badgeLayout->setContentsMargins(8, 4, 8, 4);
    badgeLayout->setSpacing(4);
    m_badgeSymbol = symbolLabel(QStringLiteral("network"), 12, Qt::white, m_badge);
    m_badgeSymbol->setObjectName(QStringLiteral("transportSymbol"));
    // Names the symbol that the label above was drawn with. If the two differed here, refresh()
    // could take the wrong picture for the current one and leave it standing.
    m_badgeSymbolName = QStringLiteral("network");
    m_badgeText->setObjectName(QStringLiteral("transportText"));
    m_badgeText->setFont(textFont(12, QFont::DemiBold));
    setTextColour(m_badgeText, Qt::white);
    badgeLayout->addWidget(m_badgeSymbol);
    badgeLayout->addWidget(m_badgeText);

    m_version->setObjectName(QStringLiteral("serverVersion"));
    // The server's own text, shown as it came.
    m_version->setTextFormat(Qt::PlainText);
    m_version->setFont(monospacedFont(12));
    setTextColour(m_version, white(0.85));

    m_menuButton->setObjectName(QStringLiteral("connectionMenu"));
    m_menu->setObjectName(QStringLiteral("connectionMenuPopup"));
    m_menuButton->setIcon(Symbols::icon(QStringLiteral("ellipsis"), QColor(Qt::white)));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFixedWidth(24);
    // The menu opens on a plain press, so the button needs no clicked handler.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // Drawn whole by the style sheet: the style's own raised panel is white, and the button
    // keeps its hover state after its menu closed, so the white symbol vanished on it.
    m_menuButton->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 4px; background: transparent; }"
        " QToolButton:hover, QToolButton:pressed { background: rgba(255,255,255,38); }"
        " QToolButton::menu-indicator { image: none; }"));
    m_menuButton->setMenu(m_menu);
    m_menuButton->setAccessibleName(QStringLiteral("Connection"));
    m_connectAction = m_menu->addAction(QStringLiteral("Connect"));
    m_connectAction->setObjectName(QStringLiteral("connectAction"));
    m_editAction = m_menu->addAction(QStringLiteral("Edit connection\u2026"));
    m_editAction->setObjectName(QStringLiteral("editConnectionAction"));
    // The choice is made from the session's state at the click, not from the item's text, which is
    // only as new as the last refresh.
    connect(m_connectAction, &QAction::triggered, this, [this] {
        ServerSession *session = m_view->session();
        if (!session)
            return;
        if (session->connected())
            session->disconnect();
        else
            session->connect();
    });
    connect(m_editAction, &QAction::triggered, this, [this] {
        ServerSession *session = m_view->session();
        AppStore *store = m_view->store();
        if (!session || !store)
            return;
        // The profile is put in place before the sheet is asked for, so whatever reacts to
        // setShowConnection() already finds the profile to edit.
        store->setEditingProfile(session->profile());
        store->setShowConnection(true);
    });
    // Brings the item texts and their enabled states up to date just before the user sees them.
    connect(m_menu, &QMenu::aboutToShow, this, &SessionTopBar::refresh);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(23, 0, 23, 0);
    layout->setSpacing(12);
    layout->addWidget(symbolLabel(QStringLiteral("server.rack"), 18, white(0.9), this));
    layout->addWidget(m_name);
    layout->addWidget(m_databaseSlash);
    layout->addWidget(m_database);
    layout->addWidget(m_tableSlash);
    layout->addWidget(m_table);
    // Stands in the same stretch of the path as the database name; refresh() shows one or the
    // other.
    layout->addWidget(m_noDatabase);
    layout->addSpacing(12);
    // Takes up the spare width, which keeps the path on the left and the badge, version and menu
    // at the right edge.
    layout->addStretch(1);
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_badge, 0, Qt::AlignVCenter);
    layout->addWidget(m_version);
    layout->addWidget(m_menuButton);
    // The path keeps its room before the connection name gives up its own.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Maximum makes the size hint an upper limit: a short name takes no more than its text needs,
    // and a long one may shrink and be elided.
    m_database->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_table->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Can run at any change of the session and also as the menu opens, so it sets everything it owns
// from scratch and relies on no earlier call.
void SessionTopBar::refresh()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    setTextIfChanged(m_name, session->profile().name);
    const SessionRules::TopBarPath path
        = SessionRules::topBarPath(session->database(), session->selectedTable(), session->mode());
    setTextIfChanged(m_database, path.database);
    setTextIfChanged(m_table, path.table);
    // With a database "shop" and a table "orders" in the path, both names and both slashes show.
    // With both empty, the first slash stays and "No database selected" follows it. The first
    // slash is never hidden here, since one of the two follows it in either case.
    setShown(m_database, !path.database.isEmpty());
    setShown(m_noDatabase, path.database.isEmpty());
    setShown(m_tableSlash, !path.table.isEmpty());
    setShown(m_table, !path.table.isEmpty());

    const bool connected = session->connected();
    // Only the visibility depends on the connection. The texts below are set either way, so badge
    // and version are already right when they appear.
    setShown(m_badge, connected);
    setShown(m_version, connected);
    const SessionRules::TransportBadge badge = SessionRules::transportBadge(session->cipher());
    setTextIfChanged(m_badgeText, badge.text);
    if (m_badge->toolTip() != badge.toolTip)
        m_badge->setToolTip(badge.toolTip);
    // The pixmap is rendered only when the symbol changes. The remembered name, the picture and
    // the property are updated together, because the next comparison looks at the name alone.
    if (badge.symbol != m_badgeSymbolName) {
        m_badgeSymbolName = badge.symbol;
        m_badgeSymbol->setPixmap(
            Symbols::icon(badge.symbol, QColor(Qt::white)).pixmap(QSize(12, 12)));
        m_badgeSymbol->setProperty("symbol", badge.symbol);
    }
    setTextIfChanged(m_version, session->version());

    const QString connectText
        = connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
    if (m_connectAction->text() != connectText)
        m_connectAction->setText(connectText);
    // "Connect" stays enabled: connect() itself ignores a busy session.
    m_connectAction->setEnabled(!connected || !session->busy());
    // The profile cannot be opened for editing while the session is busy, whether it is connected
    // or still connecting.
    m_editAction->setEnabled(!session->busy());
}

// Connecting indicator and button are both built here and sit next to each other in the layout;
// refresh() decides which of them takes up the space.
SessionDisconnectedPanel::SessionDisconnectedPanel(SessionView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_name(new ElidedLabel(Qt::ElideMiddle, this))
    , m_address(new ElidedLabel(Qt::ElideMiddle, this))
    , m_connecting(new QWidget(this))
    , m_connectButton(new QPushButton(QStringLiteral("Connect to server"), this))
    , m_tls(new QLabel(this))
{
    setObjectName(QStringLiteral("disconnectedPanel"));
    m_name->setObjectName(QStringLiteral("disconnectedName"));
    m_name->setFont(textFont(22, QFont::Medium));
    m_address->setObjectName(QStringLiteral("disconnectedAddress"));
    m_address->setFont(monospacedFont(15));
    setTextColour(m_address, Palette::muted());
    m_tls->setObjectName(QStringLiteral("disconnectedTLS"));
    m_tls->setFont(textFont(13));
    setTextColour(m_tls, Palette::muted());

    m_connecting->setObjectName(QStringLiteral("connectingIndicator"));
    auto *connectingLayout = new QVBoxLayout(m_connecting);
    connectingLayout->setContentsMargins(0, 0, 0, 0);
    connectingLayout->setSpacing(8);
    connectingLayout->addWidget(new Spinner(18, m_connecting), 0, Qt::AlignHCenter);
    auto *connectingText = new QLabel(QStringLiteral("Connecting\u2026"), m_connecting);
    setTextColour(connectingText, SystemColor::secondaryLabel());
    connectingLayout->addWidget(connectingText, 0, Qt::AlignHCenter);

    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setDefault(true);
    m_connectButton->setFont(textFont(15, QFont::DemiBold));
    makeProminent(m_connectButton, 7, QStringLiteral("8px 22px"));
    // The session is looked up at the click, because the view may have lost it since the panel was
    // built.
    connect(m_connectButton, &QPushButton::clicked, this, [this] {
        if (ServerSession *session = m_view->session())
            session->connect();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    // This stretch and the equal one at the end share the spare height and so hold the group in
    // the vertical middle.
    layout->addStretch(1);
    // The lambda is called on the spot: setAlphaF() changes a colour in place, so the accent
    // colour needs a named copy before its alpha can be lowered to 0.7.
    layout->addWidget(symbolLabel(
                          QStringLiteral("cylinder.split.1x2"), 52,
                          [] {
                              QColor colour = Palette::accent();
                              colour.setAlphaF(0.7f);
                              return colour;
                          }(),
                          this),
        0, Qt::AlignHCenter);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    layout->addWidget(m_address, 0, Qt::AlignHCenter);
    layout->addWidget(m_connecting, 0, Qt::AlignHCenter);
    layout->addWidget(m_connectButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_tls, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void SessionDisconnectedPanel::refresh()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    const ConnectionProfile &profile = session->profile();
    setTextIfChanged(m_name, profile.name);
    setTextIfChanged(m_address, SessionRules::disconnectedAddress(profile));
    setTextIfChanged(m_tls, TLSModes::displayName(profile.tls));
    // The two tests are opposites, so exactly one of indicator and button is shown. That also
    // takes the button away while an attempt is under way.
    setShown(m_connecting, session->busy());
    setShown(m_connectButton, !session->busy());
}

// The menus are created before the body runs, because the actions are added to them first and the
// buttons that open them are made only at the end.
SessionToolbar::SessionToolbar(SessionView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_manage(new QMenu(this))
    , m_importExport(new QMenu(this))
{
    setObjectName(QStringLiteral("workspaceToolbar"));
    setFixedHeight(45);
    setFont(textFont(13));
    m_queryButton
        = navButton(QStringLiteral("SQL editor"), QStringLiteral("terminal"), WorkspaceMode::Query);
    m_queryButton->setObjectName(QStringLiteral("queryModeButton"));
    m_builderButton = navButton(QStringLiteral("Query builder"),
        QStringLiteral("point.3.connected.trianglepath.dotted"), WorkspaceMode::Builder);
    m_builderButton->setObjectName(QStringLiteral("builderModeButton"));

    m_manage->setObjectName(QStringLiteral("manageMenu"));
    // Adds an item that works on the session. The session is looked up when the item is triggered,
    // so the action gets a valid reference or is not called at all. The action is captured by
    // value, as the parameter is gone by the time the user clicks.
    auto sessionAction = [this](QMenu *menu, const QString &text, const char *name,
                             std::function<void(ServerSession &)> action) {
        // Qt reads a single & in an item's text as the mark of a shortcut letter, which would
        // spoil "Users & grants"; hence verbatim().
        QAction *item = menu->addAction(verbatim(text));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, action] {
            if (ServerSession *session = m_view->session())
                action(*session);
        });
        return item;
    };
    // This item, "New table" and the CSV import open a sheet of the view instead of calling the
    // session, so they are connected by hand and not through sessionAction().
    QAction *newDatabase = m_manage->addAction(QStringLiteral("New database\u2026"));
    newDatabase->setObjectName(QStringLiteral("newDatabaseAction"));
    connect(newDatabase, &QAction::triggered, this,
        [this] { m_view->setSheet(ManagementSheet::CreateDatabase); });
    m_newTable = m_manage->addAction(QStringLiteral("New table\u2026"));
    m_newTable->setObjectName(QStringLiteral("newTableAction"));
    connect(m_newTable, &QAction::triggered, this,
        [this] { m_view->setSheet(ManagementSheet::CreateTable); });
    m_manage->addSeparator();
    sessionAction(m_manage, QStringLiteral("Server status"), "serverStatusAction",
        [](ServerSession &session) { session.serverInfo(); });
    sessionAction(m_manage, QStringLiteral("Server variables"), "serverVariablesAction",
        [](ServerSession &session) { session.serverVariables(); });
    sessionAction(m_manage, QStringLiteral("Process list"), "processListAction",
        [](ServerSession &session) { session.processList(); });
    sessionAction(m_manage, QStringLiteral("Users & grants"), "usersAction",
        [](ServerSession &session) { session.users(); });
    // History needs no request to the server, so this item only switches the mode.
    sessionAction(m_manage, QStringLiteral("Query history"), "historyAction",
        [](ServerSession &session) { session.setMode(WorkspaceMode::History); });

    m_importExport->setObjectName(QStringLiteral("importExportMenu"));
    // This action and the others kept in members are those whose enabled state depends on the
    // session; the rest need no pointer after this constructor.
    m_exportCSV
        = sessionAction(m_importExport, QStringLiteral("Export displayed rows as CSV\u2026"),
            "exportCSVAction", [](ServerSession &session) { session.exportCSV(); });
    m_backup = sessionAction(m_importExport, QStringLiteral("Export database schema & data\u2026"),
        "backupAction", [](ServerSession &session) { session.backup(); });
    m_importExport->addSeparator();
    sessionAction(m_importExport, QStringLiteral("Open SQL script\u2026"), "importSQLAction",
        [](ServerSession &session) { session.importSQL(); });
    m_importCSV = m_importExport->addAction(QStringLiteral("Import CSV into table\u2026"));
    m_importCSV->setObjectName(QStringLiteral("importCSVAction"));
    connect(m_importCSV, &QAction::triggered, this,
        [this] { m_view->setSheet(ManagementSheet::ImportCSV); });
    // The CSV item asks for the current result, a copy: only when the menu opens.
    connect(m_manage, &QMenu::aboutToShow, this, &SessionToolbar::refreshMenus);
    connect(m_importExport, &QMenu::aboutToShow, this, &SessionToolbar::refreshMenus);

    // The callback holds only this toolbar and asks the view for the session on each click.
    auto *refreshNavigator = new IconButton(
        QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh navigator"),
        [this] {
            if (ServerSession *session = m_view->session())
                session->refreshCatalogue();
        },
        this);
    refreshNavigator->setObjectName(QStringLiteral("refreshNavigatorButton"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(14);
    layout->addWidget(m_queryButton);
    layout->addWidget(m_builderButton);
    QToolButton *manage
        = menuButton(QStringLiteral("Manage"), QStringLiteral("slider.horizontal.3"), m_manage);
    manage->setObjectName(QStringLiteral("manageButton"));
    layout->addWidget(manage);
    // Separates the mode and management buttons on the left from import, export and refresh on the
    // right.
    layout->addStretch(1);
    QToolButton *importExport = menuButton(
        QStringLiteral("Import / Export"), QStringLiteral("arrow.up.arrow.down"), m_importExport);
    importExport->setObjectName(QStringLiteral("importExportButton"));
    layout->addWidget(importExport);
    layout->addWidget(refreshNavigator);
}

// The button gets no icon here, only the symbol's name as a property. refreshNavButton() draws the
// icon, since its colour depends on whether the mode is the current one.
QToolButton *SessionToolbar::navButton(
    const QString &title, const QString &symbol, WorkspaceMode mode)
{
    auto *button = new QToolButton(this);
    button->setText(verbatim(title));
    button->setProperty("symbol", symbol);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(15, 15));
    connect(button, &QToolButton::clicked, this, [this, mode] {
        ServerSession *session = m_view->session();
        if (!session)
            return;
        // The mode is switched first. The rule then decides from the builder's own database and
        // the session's whether the builder needs another one; an empty optional leaves it as it
        // is.
        session->setMode(mode);
        if (const std::optional<QString> database = SessionRules::builderDatabaseForModeButton(
                mode, session->builder().database, session->database())) {
            // The builder is changed as a copy and handed back whole, so the change goes through
            // setBuilder() and the other fields keep their values.
            BuilderSpec builder = session->builder();
            builder.database = *database;
            session->setBuilder(std::move(builder));
        }
    });
    return button;
}

// Unlike the mode buttons, these have no current state, so the icon is set once and in the default
// colour.
QToolButton *SessionToolbar::menuButton(const QString &title, const QString &symbol, QMenu *menu)
{
    auto *button = new QToolButton(this);
    button->setText(verbatim(title));
    button->setIcon(Symbols::icon(symbol));
    button->setIconSize(QSize(15, 15));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    // Keeps the button at the width of its text and icon when the toolbar grows.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Without a session the button counts as not current and gets the plain look.
void SessionToolbar::refreshNavButton(QToolButton *button, WorkspaceMode mode)
{
    ServerSession *session = m_view->session();
    const bool current = session && session->mode() == mode;
    // The current mode is marked twice, by weight and by colour, so it does not rest on colour
    // alone.
    const QFont wanted = textFont(13, current ? QFont::DemiBold : QFont::Normal);
    if (button->font() != wanted)
        button->setFont(wanted);
    const QColor colour = current ? Palette::accent() : SystemColor::secondaryLabel();
    // The property remembers the colour last drawn. On the first call it is unset and gives an
    // invalid colour, which differs from the wanted one, so the icon is made then. Later calls
    // draw again after a change of mode or of the colours themselves, or while there is still no
    // icon.
    if (button->property("colour").value<QColor>() != colour || button->icon().isNull()) {
        button->setProperty("colour", colour);
        setTextColour(button, colour);
        button->setIcon(Symbols::icon(button->property("symbol").toString(), colour));
    }
    button->setProperty("current", current);
}

// Runs as either menu opens. The general refresh comes first, then the one rule that refresh()
// leaves out because of its cost.
void SessionToolbar::refreshMenus()
{
    refresh();
    if (ServerSession *session = m_view->session())
        m_exportCSV->setEnabled(SessionRules::exportCSVEnabled(session->currentResult()));
}

void SessionToolbar::refresh()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    // Disabling the toolbar disables its buttons with it, so no mode change or new request can be
    // started from them while the session is busy.
    setEnabled(!session->busy());
    refreshNavButton(m_queryButton, WorkspaceMode::Query);
    refreshNavButton(m_builderButton, WorkspaceMode::Builder);
    // The cheap rules stay current for the eye; the CSV item is set when its menu opens.
    m_newTable->setEnabled(SessionRules::newTableEnabled(session->database()));
    m_backup->setEnabled(SessionRules::backupEnabled(session->database()));
    // Depends on both the selected table and the profile's read-only flag, as an import writes
    // rows into that table.
    m_importCSV->setEnabled(
        SessionRules::importCSVEnabled(session->selectedTable(), session->profile().readOnly));
}

// The lock symbol is drawn once here with a fixed colour; refresh() only shows or hides it.
SessionStatusBar::SessionStatusBar(SessionView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_spinner(new Spinner(11, this))
    , m_dot(new StatusDot(this))
    , m_status(new ElidedLabel(Qt::ElideRight, this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel query"), this))
    , m_lock(symbolLabel(QStringLiteral("lock"), 12, Palette::muted(), this))
    , m_identity(new QLabel(this))
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(31);
    fill(this, Palette::sidebar());
    // Font and palette set on the bar pass down to its child widgets, so the labels need no
    // settings of their own. The cancel button takes its orange from its style sheet instead.
    setFont(textFont(12));
    setTextColour(this, Palette::muted());
    m_spinner->setObjectName(QStringLiteral("busyIndicator"));
    m_dot->setObjectName(QStringLiteral("statusDot"));
    m_status->setObjectName(QStringLiteral("statusText"));
    m_cancel->setObjectName(QStringLiteral("cancelQueryButton"));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(255,149,0); border: none; padding: 0 4px; background: none; }"));
    // Cancelling is only asked for here. The button goes away when a later refresh() finds the
    // session no longer cancellable.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (ServerSession *session = m_view->session())
            session->cancel();
    });
    m_lock->setObjectName(QStringLiteral("readOnlyLock"));
    m_identity->setObjectName(QStringLiteral("identityText"));
    // Shown as plain text so that a name containing something like <b> appears as typed and is not
    // read as markup.
    m_identity->setTextFormat(Qt::PlainText);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(19, 0, 19, 0);
    layout->setSpacing(9);
    layout->addWidget(m_spinner);
    layout->addWidget(m_dot);
    // The only entry with a stretch: the status text takes the spare width and is elided at the
    // right when it runs out, while the items after it keep their place at the edge.
    layout->addWidget(m_status, 1);
    layout->addWidget(m_cancel);
    layout->addWidget(m_lock);
    layout->addWidget(m_identity);
}

void SessionStatusBar::refresh()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    const bool busy = session->busy();
    // Spinner and dot are shown in turn, the spinner while busy and the dot otherwise. The dot's
    // colour is set in both cases, so it is right as soon as it returns.
    setShown(m_spinner, busy);
    setShown(m_dot, !busy);
    m_dot->setColour(session->connected() ? Palette::accent() : QColor(Qt::gray));
    setTextIfChanged(m_status, session->status());
    // The tooltip carries the whole status, which the label may have cut short. The prepared text
    // is what gets compared, because that is the form toolTip() gives back.
    const QString statusTip = plainToolTip(session->status());
    if (m_status->toolTip() != statusTip)
        m_status->setToolTip(statusTip);
    // Follows cancellable() and not busy, so the session can be busy with something that offers no
    // cancel button.
    setShown(m_cancel, session->cancellable());
    setShown(m_lock, session->profile().readOnly);
    setTextIfChanged(m_identity, SessionRules::statusIdentity(session->profile()));
}

} // namespace Velmorant
