/*
 * Shows the saved connections as a searchable list and keeps it in step with the store. A change
 * signal from the store or an edit of the search text runs one refresh, which removes, creates,
 * updates, reorders and hides rows by profile id. A row owns no session: it looks its session up
 * in the store, and while it is selected and connected it carries a navigator for that session.
 * Clicks, menu actions and the "+" button write to the store and leave the widgets alone. Rows
 * reach back to the list through callbacks for arrow keys, focus and scrolling, and the list keeps
 * one visible row as its Tab stop.
 */
#include "screens/ConnectionsSidebar.h"

#include "controls/DestructiveMenu.h"
#include "controls/ElidedLabel.h"
#include "controls/IconButton.h"
#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "controls/SmallLabel.h"
#include "controls/Spinner.h"
#include "controls/Symbols.h"
#include "controls/TextField.h"
#include "screens/DatabaseNavigator.h"
#include "screens/NavigatorModel.h"
#include "screens/NavigatorTree.h"
#include "session/AppStore.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Velmorant {

namespace SidebarRules {

// An empty search lets every profile through. Otherwise a match in either the name or the host is
// enough, and no other field counts.
bool profileVisible(const ConnectionProfile &profile, const QString &search)
{
    return search.isEmpty() || NavigatorRules::matches(profile.name, search)
        || NavigatorRules::matches(profile.host, search);
}

// Keeps the order of the input, so the result lines up with the rows on screen.
std::vector<ConnectionProfile> visibleProfiles(
    const std::vector<ConnectionProfile> &profiles, const QString &search)
{
    std::vector<ConnectionProfile> visible;
    for (const ConnectionProfile &profile : profiles) {
        if (profileVisible(profile, search))
            visible.push_back(profile);
    }
    return visible;
}

// Without a session there is nothing to disconnect, but connecting and editing are possible. With
// one, being busy disables all three entries; an idle connected session allows disconnect and
// edit, an idle unconnected one connect and edit.
RowMenu rowMenu(const ServerSession *session)
{
    if (!session)
        return RowMenu {.connect = true, .disconnect = false, .edit = true};
    return RowMenu {
        .connect = !session->busy() && !session->connected(),
        .disconnect = session->connected() && !session->busy(),
        .edit = !session->busy(),
    };
}

ConnectionProfile duplicate(const ConnectionProfile &profile)
{
    ConnectionProfile copy = profile;
    // Rows and sessions are found by profile id, so the copy needs one of its own to count as a
    // separate connection.
    copy.id = QUuid::createUuid();
    // No check for an existing name: "shop" becomes "shop copy", and duplicating that gives "shop
    // copy copy".
    copy.name = profile.name + QStringLiteral(" copy");
    return copy;
}

} // namespace SidebarRules

namespace {

enum class Overflow { Widen, Elide };

QLabel *textLabel(const QString &content, int pixels, QFont::Weight weight, const QColor &colour,
    QWidget *parent, Overflow overflow = Overflow::Widen)
{
    // A name ends in an ellipsis rather than widen the sidebar.
    QLabel *label = overflow == Overflow::Elide ? new ElidedLabel(Qt::ElideRight, parent)
                                                : new QLabel(parent);
    // Without this the label would guess the format, and a profile name such as "<b>x</b>" could
    // be read as markup instead of being shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    label->setFont(font);
    // Starts from the label's own palette and replaces just the text colour, so the other roles
    // keep their values.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

// The server symbol with the connection's status dot at its lower trailing corner.
class ServerIcon : public QWidget {
public:
    explicit ServerIcon(QWidget *parent)
        : QWidget(parent)
    {
        // The size follows from the painting: the dot ends at 27 × 25, and half of its 2-wide
        // outline adds 1 on each side, which gives exactly 28 × 26.
        setFixedSize(28, 26);
    }

    void setState(bool selected, bool connected)
    {
        // The row calls this on each refresh, so an unchanged state must not cost a repaint.
        if (selected == m_selected && connected == m_connected)
            return;
        m_selected = selected;
        m_connected = connected;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(QStringLiteral("server.rack"), painter, QRectF(0, 0, 24, 24),
            m_selected ? Palette::accent() : Palette::muted());
        QColor dot = m_connected ? Palette::accent() : QColor(128, 128, 128);
        if (!m_connected)
            dot.setAlphaF(0.6);
        // Outlining the dot in the sidebar's colour cuts a gap between it and the symbol beneath.
        painter.setPen(QPen(Palette::sidebar(), 2));
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(21, 19, 6, 6));
    }

private:
    bool m_selected = false;
    bool m_connected = false;
};

// The face of a row, a button to the keyboard and to assistive tools: Return and Space press it,
// the arrow keys move to the next row, the menu key opens the row's menu. It draws only the
// keyboard's focus ring; the row paints the selection behind it.
class ConnectionButton : public QAbstractButton {
public:
    explicit ConnectionButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        // A button would keep the width of its whole name; the row's name ends in an ellipsis.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The texts inside are drawn in their own colours, not a button's.
        setBackgroundRole(QPalette::Window);
        setForegroundRole(QPalette::WindowText);
    }

    // Up, Down (±1) and Home, End (the first or last row: ±2).
    std::function<void(int step)> onStep;
    // Called for the menu key and Shift+F10; may be empty.
    std::function<void()> onMenu;
    // Called after the button has gained focus, for whatever reason; the list then chooses its Tab
    // stop anew.
    std::function<void()> onFocused;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus() || !m_keyboard)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::accent(), 1.5));
        // Half the pen's width of 1.5 is 0.75: inset by that much, the stroke stays wholly inside
        // the widget and is not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // A key press turns the ring on even when the focus came from a click.
        setKeyboard(true);
        // The keypad flag is masked out because arrow and Enter keys may carry it. With other
        // modifiers, as in Ctrl+Down, the key is not plain: the step stays 0 and the base class
        // gets the event.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const int key = event->key();
        if (key == Qt::Key_Menu
            || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
            event->accept();
            if (onMenu)
                onMenu();
            return;
        }
        // The values ±2 are codes for the two ends of the list, not a move by two rows; 0 means
        // that the key is no step and the checks below go on.
        const int step = !plain   ? 0
            : key == Qt::Key_Up   ? -1
            : key == Qt::Key_Down ? 1
            : key == Qt::Key_Home ? -2
            : key == Qt::Key_End  ? 2
                                  : 0;
        if (step != 0) {
            event->accept();
            if (onStep)
                onStep(step);
            return;
        }
        if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            event->accept();
            // Return is handled here; Space is left to the base class, which presses on key down
            // and clicks on release.
            click();
            return;
        }
        // Sideways there is nowhere to go; the button would hand the focus along the Tab chain.
        if (plain && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            event->accept();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A click on a button that already has the focus brings no focus event, so the ring must
        // be turned off here as well.
        setKeyboard(false);
        QAbstractButton::mousePressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Any reason but the mouse shows the ring, so it also appears when the list moves the
        // focus by arrow key or when the window becomes active again.
        setKeyboard(event->reason() != Qt::MouseFocusReason);
        QAbstractButton::focusInEvent(event);
        if (onFocused)
            onFocused();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusOutEvent(event);
        // The keyboard flag keeps its value; the ring disappears because painting also checks for
        // the focus.
        update();
    }

private:
    void setKeyboard(bool keyboard)
    {
        if (keyboard != m_keyboard) {
            m_keyboard = keyboard;
            update();
        }
    }

    // Whether the keyboard was the last to act on this button. It matters only while the button
    // has the focus.
    bool m_keyboard = false;
};

} // namespace

// Builds the widgets with empty texts; the refresh at the end fills them in and may already add
// the navigator, so it must come after everything it touches has been made.
ConnectionRow::ConnectionRow(AppStore *store, const ConnectionProfile &profile, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_profile(profile)
{
    setObjectName(QStringLiteral("connectionRow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *button = new ConnectionButton(this);
    m_button = button;
    m_button->setObjectName(QStringLiteral("connectionButton"));
    connect(button, &QAbstractButton::clicked, this, &ConnectionRow::click);
    // The callback is looked up when the key arrives, not now: the list sets it only after this
    // constructor has returned.
    button->onStep = [this](int step) {
        if (onStep)
            onStep(step);
    };
    button->onMenu = [this] { showMenu(); };
    button->onFocused = [this] {
        if (onFocused)
            onFocused();
    };
    auto *buttonLayout = new QHBoxLayout(m_button);
    buttonLayout->setContentsMargins(11, 13, 11, 13);
    buttonLayout->setSpacing(11);
    m_icon = new ServerIcon(m_button);
    m_icon->setObjectName(QStringLiteral("serverIcon"));
    buttonLayout->addWidget(m_icon, 0, Qt::AlignTop);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(5);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(5);
    m_name
        = textLabel(QString(), 14, QFont::Medium, SystemColor::label(), m_button, Overflow::Elide);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_lock = new QLabel(m_button);
    m_lock->setObjectName(QStringLiteral("readOnlyLock"));
    m_lock->setPixmap(Symbols::icon(QStringLiteral("lock"), QColor(255, 149, 0)).pixmap(11, 11));
    nameLine->addWidget(m_name);
    nameLine->addWidget(m_lock);
    nameLine->addStretch(1);
    lines->addLayout(nameLine);
    m_endpoint
        = textLabel(QString(), 12, QFont::Normal, Palette::muted(), m_button, Overflow::Elide);
    m_endpoint->setObjectName(QStringLiteral("profileEndpoint"));
    // Replaces the whole font chosen by textLabel; the colour and the ellipsis stay.
    m_endpoint->setFont(monospacedFont(12));
    lines->addWidget(m_endpoint);
    // The stretch gives the text lines all the width that the icon, spinner and chevron leave.
    buttonLayout->addLayout(lines, 1);

    // Smaller and sparser than the session's wheel: eight ticks in the row's 14 points.
    m_spinner = new Spinner(14,
        Spinner::Spokes {.count = 8,
            .inner = 3,
            .outer = 6,
            .width = 1.6,
            .faintest = 0.25,
            .stepMilliseconds = 90},
        m_button);
    m_spinner->setObjectName(QStringLiteral("busyIndicator"));
    m_chevron = new QLabel(m_button);
    m_chevron->setObjectName(QStringLiteral("chevron"));
    m_chevron->setPixmap(
        Symbols::icon(QStringLiteral("chevron.down"), Palette::muted()).pixmap(11, 11));
    buttonLayout->addWidget(m_spinner, 0, Qt::AlignTop);
    buttonLayout->addWidget(m_chevron, 0, Qt::AlignTop);
    layout->addWidget(m_button);

    refresh();
}

// Null unless the last refresh found the row both selected and connected.
DatabaseNavigator *ConnectionRow::navigator() const
{
    return m_navigator;
}

// Looked up on each call rather than kept, because the store may replace or drop the session. It
// creates nothing: null means that the store holds no session for this profile.
ServerSession *ConnectionRow::session() const
{
    const auto found = m_store->sessions().find(m_profile.id);
    return found == m_store->sessions().end() ? nullptr : found->second.get();
}

// The list finds its rows by id, so the new profile must have the same id as the old one.
void ConnectionRow::setProfile(const ConnectionProfile &profile)
{
    m_profile = profile;
    refresh();
}

// Brings the row up to date with its profile, the selection and the session. It may be called at
// any time and as often as wanted: texts, icon and navigator are touched only where something
// differs.
void ConnectionRow::refresh()
{
    ServerSession *current = session();
    const bool selected = m_store->selected() == m_profile.id;
    const bool connected = current && current->connected();
    const bool busy = current && current->busy();

    if (m_name->text() != m_profile.name) {
        m_name->setText(m_profile.name);
        m_button->setAccessibleName(m_profile.name);
    }
    m_lock->setVisible(m_profile.readOnly);
    const QString endpoint = m_profile.endpoint();
    if (m_endpoint->text() != endpoint)
        m_endpoint->setText(endpoint);
    // What the row shows besides its name, for assistive tools.
    QStringList described {endpoint};
    if (m_profile.readOnly)
        described.append(QStringLiteral("read-only"));
    // Busy goes before connected, just as the spinner takes the chevron's place: a read-only
    // connection that is connected and working is described by its endpoint, "read-only" and
    // "busy".
    if (busy)
        described.append(QStringLiteral("busy"));
    else if (connected)
        described.append(QStringLiteral("connected"));
    const QString description = described.join(QStringLiteral(", "));
    if (m_button->accessibleDescription() != description)
        m_button->setAccessibleDescription(description);
    // The cast holds because the constructor is the one place that sets this icon.
    static_cast<ServerIcon *>(m_icon)->setState(selected, connected);
    m_icon->setProperty("connected", connected);
    m_spinner->setVisible(busy);
    m_chevron->setVisible(!busy && selected);
    setProperty("selected", selected);

    // Two digits, such as "10" for selected but not connected; the row itself is repainted only
    // when they change.
    const QString state = QString::number(selected) + QString::number(connected);
    if (state != m_shownState) {
        m_shownState = state;
        update();
    }

    // The navigator belongs to one session: a replaced session gets a navigator of its own.
    const bool expanded = selected && connected;
    if (m_navigator && (!expanded || m_navigatorSession != current)) {
        auto *gone = m_navigator.data();
        // The navigator sits in a holder widget, and it is the holder that has to leave the layout
        // and be deleted. It is hidden at once so that it does not linger on screen, while the
        // deletion waits for the event loop in case code of the navigator is still running.
        layout()->removeWidget(gone->parentWidget());
        gone->parentWidget()->hide();
        gone->parentWidget()->deleteLater();
        // Cleared here so that the next block can build the new session's navigator within the
        // same refresh.
        m_navigator = nullptr;
    }
    if (expanded && !m_navigator) {
        auto *holder = new QWidget(this);
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(12, 6, 0, 9);
        m_navigator = new DatabaseNavigator(m_store, current, holder);
        // Remembered so that a later refresh can tell that the session was replaced even though
        // the row stayed selected and connected throughout.
        m_navigatorSession = current;
        holderLayout->addWidget(m_navigator);
        m_navigator->setOnOpen([this](const QString &database) {
            if (!m_navigator || !onScrollTo)
                return;
            NavigatorTree *tree = m_navigator->tree();
            const QRect row = tree->databaseRect(m_navigator->model()->databaseIndex(database));
            // A null rectangle means that there is no row to scroll to, and the list stays where
            // it is. The position is relative to the tree's viewport, hence the viewport as
            // target.
            if (!row.isNull())
                onScrollTo(tree->viewport(), row.top());
        });
        NavigatorTree *tree = m_navigator->tree();
        // The captured tree cannot dangle: it is also the sender, so the connection ends with it.
        connect(tree, &NavigatorTree::revealRequested, this, [this, tree](const QRect &area) {
            if (onReveal)
                onReveal(tree, area);
        });
        // Tab goes from the row on into its navigator: the filter, then the tree.
        auto *filter = m_navigator->findChild<QLineEdit *>(QStringLiteral("navigatorFilter"));
        QWidget::setTabOrder(m_button, filter);
        QWidget::setTabOrder(filter, tree);
        static_cast<QVBoxLayout *>(layout())->addWidget(holder);
        // Shown now, not a turn later: Tab may go on into it at once.
        holder->show();
    }
}

void ConnectionRow::click()
{
    // Both are copied first because a change in the store may refresh the list; after the first
    // call nothing of this row is read any more.
    const ConnectionProfile profile = m_profile;
    AppStore *store = m_store;
    store->setSelected(profile.id);
    store->session(profile);
}

// The entries are enabled for the state at this moment and are not updated while the menu is open.
// Both callers in this class have the menu delete itself on closing.
QMenu *ConnectionRow::makeMenu(QWidget *parent)
{
    auto *menu = new DestructiveMenu(parent);
    menu->setObjectName(QStringLiteral("connectionMenu"));
    const SidebarRules::RowMenu enabled = SidebarRules::rowMenu(session());
    // Actions work on a snapshot: this row may be rebuilt while a question is open.
    const ConnectionProfile profile = m_profile;
    AppStore *store = m_store;

    // With the menu as context object, the action's connection ends with the menu and does not
    // depend on this row.
    QAction *connectAction = menu->addAction(
        QStringLiteral("Connect"), menu, [store, profile] { store->connect(profile); });
    connectAction->setEnabled(enabled.connect);
    QAction *disconnectAction
        = menu->addAction(QStringLiteral("Disconnect"), menu, [store, profile] {
              // Looked up when chosen, since the session may have gone while the menu was open.
              const auto found = store->sessions().find(profile.id);
              if (found != store->sessions().end())
                  found->second->disconnect();
          });
    disconnectAction->setEnabled(enabled.disconnect);
    menu->addSeparator();
    QAction *edit = menu->addAction(QStringLiteral("Edit connection…"), menu, [store, profile] {
        // The profile is set before the form is asked for, so that whatever reacts to the second
        // call already finds it.
        store->setEditingProfile(profile);
        store->setShowConnection(true);
    });
    edit->setEnabled(enabled.edit);
    menu->addAction(QStringLiteral("Duplicate connection"), menu, [store, profile] {
        // The copy is made when the entry is chosen, so its id is new each time. It goes to the
        // form only; the list of profiles is not changed here.
        store->setEditingProfile(SidebarRules::duplicate(profile));
        store->setShowConnection(true);
    });
    menu->addSeparator();
    QAction *remove = menu->addAction(
        QStringLiteral("Remove connection…"), menu, [store, profile] { store->remove(profile); });
    DestructiveMenu::markDestructive(remove);
    return menu;
}

void ConnectionRow::contextMenuEvent(QContextMenuEvent *event)
{
    // The keyboard gives no useful pointer position, so the menu opens below the name instead.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        showMenu();
        return;
    }
    // The lower part of an expanded row belongs to the navigator; a click there must not open the
    // connection's menu.
    if (!m_button->geometry().contains(event->pos())) {
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu *menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once, so the menu has to outlive this method and is deleted when it closes.
    menu->popup(event->globalPos());
}

void ConnectionRow::showMenu()
{
    // From the keyboard: below the row's name, as a pull-down would open.
    QMenu *menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_name->mapToGlobal(QPoint(0, m_name->height())));
}

QWidget *ConnectionRow::button() const
{
    return m_button;
}

void ConnectionRow::paintEvent(QPaintEvent *)
{
    // The row is painted before its children, so the tint lies beneath the button's contents. The
    // selection is read from the store at the moment of painting.
    if (m_store->selected() != m_profile.id)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Palette::accent();
    fill.setAlphaF(0.085);
    QPainterPath path;
    // Only the button's area is tinted, not the navigator below it.
    path.addRoundedRect(QRectF(m_button->geometry()), 6, 6);
    painter.fillPath(path, fill);
}

ConnectionsSidebar::ConnectionsSidebar(AppStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("connectionsSidebar"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::sidebar());
    setPalette(colours);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 14, 18, 16);
    header->setSpacing(11);
    auto *logo = new QLabel(this);
    logo->setPixmap(Symbols::icon(
        QStringLiteral("externaldrive.connected.to.line.below.fill"), Palette::accent())
                        .pixmap(27, 27));
    header->addWidget(logo);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *title
        = textLabel(QStringLiteral("Velmorant"), 22, QFont::DemiBold, SystemColor::label(), this);
    titles->addWidget(title);
    auto *subtitle = textLabel(
        QStringLiteral("YOUR MYSQL WORKSPACE"), 10, QFont::Medium, Palette::muted(), this);
    QFont subtitleFont = subtitle->font();
    subtitleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    subtitle->setFont(subtitleFont);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    layout->addLayout(header);

    auto *searchBox = new QFrame(this);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    // The alpha of 9 out of 255 darkens what lies behind the box by about 3.5 %.
    searchBox->setStyleSheet(
        QStringLiteral("QFrame#searchBox { background: rgba(0, 0, 0, 9); border-radius: 6px; }"));
    auto *searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(9, 6, 9, 6);
    auto *glass = new QLabel(searchBox);
    glass->setPixmap(
        Symbols::icon(QStringLiteral("magnifyingglass"), Palette::muted()).pixmap(13, 13));
    searchLayout->addWidget(glass);
    m_searchField = new TextField(searchBox);
    m_searchField->setObjectName(QStringLiteral("connectionSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Find a connection…"));
    // A screen reader gives the placeholder only as the description.
    m_searchField->setAccessibleName(QStringLiteral("Find a connection"));
    m_searchField->setFrame(false);
    QFont searchFont = m_searchField->font();
    searchFont.setPixelSize(14);
    m_searchField->setFont(searchFont);
    // The box's style sheet reaches the field too: its own rule keeps it see-through.
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchLayout->addWidget(m_searchField, 1);
    auto *searchHolder = new QHBoxLayout;
    searchHolder->setContentsMargins(14, 0, 14, 14);
    searchHolder->addWidget(searchBox);
    layout->addLayout(searchHolder);
    // textEdited reports typing only, not text set by code. Calling setSearch directly filters the
    // list but leaves the field's text as it is.
    connect(m_searchField, &QLineEdit::textEdited, this, &ConnectionsSidebar::setSearch);

    auto *section = new QHBoxLayout;
    section->setContentsMargins(18, 0, 12, 6);
    section->addWidget(new SmallLabel(QStringLiteral("Connections"), this));
    section->addStretch(1);
    auto *add = new IconButton(
        QStringLiteral("plus"), QStringLiteral("New connection"), [this] { newConnection(); },
        this);
    add->setObjectName(QStringLiteral("newConnectionButton"));
    // Kept as the anchor behind which new rows enter the Tab chain.
    m_add = add;
    section->addWidget(add);
    layout->addLayout(section);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("connectionList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list always takes the viewport's width, so long names are cut with an ellipsis instead
    // of needing a horizontal scroll bar.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab stops at a row, not at the list around the rows.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because the scroll area takes ownership in setWidget.
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(10, 0, 10, 10);
    m_listLayout->setSpacing(5);
    // This stretch stays the last item: rows are inserted before it, and it pushes a short list to
    // the top.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll, 1);

    auto *hairline = new QFrame(this);
    hairline->setFixedHeight(1);
    // The ARGB form keeps the colour's transparency, which the plain name would drop.
    hairline->setStyleSheet(
        QStringLiteral("background: %1;").arg(Palette::line().name(QColor::HexArgb)));
    layout->addWidget(hairline);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(18, 12, 18, 12);
    footer->setSpacing(7);
    auto *dot = new QLabel(this);
    QPixmap dotImage(10, 10);
    // At a ratio of 2 the 10 × 10 pixels measure 5 × 5 in painting units, hence the ellipse of 5
    // below.
    dotImage.setDevicePixelRatio(2);
    // A new pixmap has undefined contents, so it must be cleared before painting.
    dotImage.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed on.
        QPainter painter(&dotImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent());
        painter.drawEllipse(QRectF(0, 0, 5, 5));
    }
    dot->setPixmap(dotImage);
    footer->addWidget(dot);
#ifdef Q_OS_MACOS
    const QString native = QStringLiteral("Native on your Mac");
#else
    const QString native = QStringLiteral("Native on your desktop");
#endif
    auto *nativeNote = textLabel(native, 12, QFont::Normal, Palette::muted(), this);
    nativeNote->setObjectName(QStringLiteral("nativeNote"));
    footer->addWidget(nativeNote);
    footer->addStretch(1);
    auto *version = textLabel(QStringLiteral("1.0"), 12, QFont::Normal, Palette::muted(), this);
    version->setFont(monospacedFont(12));
    footer->addWidget(version);
    layout->addLayout(footer);

    connect(m_store, &AppStore::changed, this, &ConnectionsSidebar::refresh);
    // The signal reports later changes only; this call creates rows for the profiles already in
    // the store.
    refresh();
}

// The visible rows from top to bottom. The order comes from the layout, which refresh keeps in the
// store's order. The closing stretch has no widget and drops out in the cast.
std::vector<ConnectionRow *> ConnectionsSidebar::rows() const
{
    std::vector<ConnectionRow *> shown;
    for (int index = 0; index < m_listLayout->count(); ++index) {
        auto *row = qobject_cast<ConnectionRow *>(m_listLayout->itemAt(index)->widget());
        // Tests the row's own flag rather than isVisible, which would be false for all rows until
        // the window is shown.
        if (row && !row->isHidden())
            shown.push_back(row);
    }
    return shown;
}

// Also finds rows that the search has hidden; null for an unknown id.
ConnectionRow *ConnectionsSidebar::row(const QUuid &profile) const
{
    return m_rows.value(profile, nullptr);
}

void ConnectionsSidebar::newConnection()
{
    // Clears a profile left from an earlier edit, so that the form does not start with it.
    m_store->setEditingProfile(std::nullopt);
    m_store->setShowConnection(true);
}

void ConnectionsSidebar::setSearch(const QString &text)
{
    m_search = text;
    refresh();
}

// Runs in a fixed order: stale rows go first, then each profile gets its row, place and
// visibility, and last the Tab stop is chosen from the rows that ended up visible.
void ConnectionsSidebar::refresh()
{
    const std::vector<ConnectionProfile> &profiles = m_store->profiles();

    // Rows of removed profiles go later: their own menu may still be open.
    for (auto found = m_rows.begin(); found != m_rows.end();) {
        const bool kept = std::any_of(profiles.begin(), profiles.end(),
            [&](const ConnectionProfile &profile) { return profile.id == found.key(); });
        if (kept) {
            ++found;
            continue;
        }
        // Taken out of the layout now, not at its deletion, because the positions compared below
        // count the layout's items.
        m_listLayout->removeWidget(found.value());
        found.value()->hide();
        found.value()->deleteLater();
        found = m_rows.erase(found);
    }

    int position = 0;
    for (const ConnectionProfile &profile : profiles) {
        ConnectionRow *row = m_rows.value(profile.id, nullptr);
        if (!row) {
            row = new ConnectionRow(m_store, profile, m_list);
            row->onScrollTo = [this](QWidget *target, int top) { scrollTo(target, top); };
            row->onReveal = [this](QWidget *target, const QRect &area) { reveal(target, area); };
            row->onStep = [this, row](int steps) { step(row, steps); };
            row->onFocused = [this] { chooseTabStop(); };
            // In the Tab chain right after "+", whenever the row was made.
            QWidget::setTabOrder(m_add, row->button());
            m_rows.insert(profile.id, row);
        } else if (!(row->profile() == profile)) {
            row->setProfile(profile);
        } else {
            // An equal profile does not mean an unchanged row: the selection or the session may
            // differ.
            row->refresh();
        }
        // Moves only rows that are out of place. If A, B, C becomes C, A, B, then C moves from 2
        // to 0, after which A and B already stand at 1 and 2. A new row has index -1 and is always
        // inserted.
        if (m_listLayout->indexOf(row) != position) {
            m_listLayout->removeWidget(row);
            m_listLayout->insertWidget(position, row);
        }
        ++position;
        const bool visible = SidebarRules::profileVisible(profile, m_search);
        // The two are equal exactly when the row must flip: hidden although it matches, or shown
        // although it does not. Hidden rows keep their place in the layout, so clearing the search
        // restores the order.
        if (row->isHidden() == visible)
            row->setVisible(visible);
    }
    chooseTabStop();
}

// Makes one visible row the stop for Tab: the focused one, else the selected one, else the first.
// If the search hides the selected row and none has the focus, the first visible row takes over,
// so the list stays reachable.
void ConnectionsSidebar::chooseTabStop()
{
    const std::vector<ConnectionRow *> shown = rows();
    ConnectionRow *stop = nullptr;
    for (ConnectionRow *row : shown) {
        if (row->button()->hasFocus())
            stop = row;
    }
    for (ConnectionRow *row : shown) {
        if (!stop && m_store->selected() == row->profile().id)
            stop = row;
    }
    if (!stop && !shown.empty())
        stop = shown.front();
    // Goes over the hidden rows too, so that a former stop loses its role. ClickFocus takes a row
    // out of the Tab chain but still lets the mouse and setFocus reach it.
    for (ConnectionRow *row : m_rows) {
        const Qt::FocusPolicy policy = row == stop ? Qt::StrongFocus : Qt::ClickFocus;
        if (row->button()->focusPolicy() != policy)
            row->button()->setFocusPolicy(policy);
    }
}

void ConnectionsSidebar::step(ConnectionRow *from, int step)
{
    const std::vector<ConnectionRow *> shown = rows();
    const auto at = std::find(shown.begin(), shown.end(), from);
    // Past this check the list holds at least one row, so last is 0 or more and the clamp's bounds
    // are in order.
    if (at == shown.end())
        return;
    const qsizetype position = at - shown.begin();
    const qsizetype last = qsizetype(shown.size()) - 1;
    // Counts visible rows only, so filtered ones are skipped. There is no wrapping: with five
    // rows, Down on position 4 gives 5, which is clamped back to 4.
    const qsizetype target = step == -2 ? 0
        : step == 2                     ? last
                                        : std::clamp(position + step, qsizetype(0), last);
    QWidget *button = shown[size_t(target)]->button();
    // A reason other than the mouse makes the button show its ring; gaining the focus also makes
    // it the new Tab stop.
    button->setFocus(Qt::OtherFocusReason);
    m_scroll->ensureWidgetVisible(button, 0, 0);
}

void ConnectionsSidebar::reveal(QWidget *target, const QRect &area)
{
    // Mapping into the list's coordinates needs a target that lies inside it.
    if (!target || !m_list->isAncestorOf(target))
        return;
    const QRect shown(target->mapTo(m_list, area.topLeft()), area.size());
    m_scroll->ensureVisible(
        shown.center().x(), shown.center().y(), shown.width() / 2, shown.height() / 2);
}

void ConnectionsSidebar::scrollTo(QWidget *target, int line)
{
    if (!target || !m_list->isAncestorOf(target))
        return;
    // A navigator that grew in this turn is placed only when the layouts run, one level a turn:
    // run them now, from the navigator out, so that the list has its new height.
    for (QWidget *widget = target; widget && widget != m_scroll->viewport();
         widget = widget->parentWidget()) {
        if (QLayout *layout = widget->layout())
            layout->activate();
    }
    // Delivers the layout requests still waiting, so that the scroll bar's range fits the new
    // height before it is read below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Measured only now, because the layouts above may have moved the target.
    const int top = target->mapTo(m_list, QPoint(0, line)).y();
    // The bar is the animation's parent, so it cannot outlive the bar; otherwise it deletes itself
    // when it stops.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    // A line near the end cannot reach the top: with a maximum of 300, a line at 450 scrolls to
    // 300.
    animation->setEndValue(std::clamp(top, bar->minimum(), bar->maximum()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace Velmorant
