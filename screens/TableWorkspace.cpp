/*
 * Shows the selected table as pageable rows or as its structure, indexes or relations. The
 * constructor builds the widgets once, and refresh(), called by SessionView, copies session state
 * into them. User input runs the other way: a handler fetches the session from the view, writes
 * filter, sort, page or mode and asks for a reload, or hands a finished statement to
 * executeReviewed(). The session can disappear, so handlers that use it fetch it afresh and do
 * nothing without one. The data grid's selected row lives in the session, the schema grid's in the
 * view.
 */
#include "screens/TableWorkspace.h"

#include "controls/DestructiveMenu.h"
#include "controls/GradientBar.h"
#include "controls/IconButton.h"
#include "controls/MonospacedFont.h"
#include "controls/NativeGrid.h"
#include "controls/Palette.h"
#include "controls/Picker.h"
#include "controls/Symbols.h"
#include "controls/TextField.h"
#include "screens/SessionFrame.h"
#include "screens/SessionRules.h"
#include "screens/SessionView.h"
#include "session/ReviewStatements.h"
#include "session/ServerSession.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Velmorant {

using namespace SessionLook;

namespace {

// The order here is the order of the tabs on screen, and m_tabs is filled by the same index. The
// modes match those accepted by SessionRules::isTableMode, on which refresh() relies.
constexpr std::array<WorkspaceMode, 4> tableModes = {WorkspaceMode::Data, WorkspaceMode::Structure,
    WorkspaceMode::Indexes, WorkspaceMode::Relations};

// The picker's items are added in this order, so an index converts both ways: choosing index 2
// sets 500, and a session size of 500 selects index 2. The item texts are made from these values
// too.
constexpr std::array<qint64, 4> pageSizes = {100, 200, 500, 1000};

QPushButton *textButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    // Keeps Return in a surrounding dialog from pressing this button.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QToolButton *symbolTextButton(
    const QString &text, const QString &symbol, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setIcon(Symbols::icon(symbol));
    button->setIconSize(QSize(13, 13));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TableTab::TableTab(WorkspaceMode mode, QWidget *parent)
    : QAbstractButton(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("tab") + WorkspaceModes::rawValue(mode));
    setText(WorkspaceModes::rawValue(mode));
    setFont(textFont(15, QFont::DemiBold));
    setFixedHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(SessionRules::tabAccessibleName(mode));
    // The tab can be reached with the keyboard, while a mouse click leaves the focus where it was,
    // for instance in the search field.
    setFocusPolicy(Qt::TabFocus);
}

// The description for screen readers is compared with its own current value, independently of
// m_selected, so it is settled before the early return. The repaint has to be requested by hand,
// since a change of a plain member does not cause one.
void TableTab::setSelectedTab(bool selected)
{
    const QString value = selected ? QStringLiteral("Selected") : QString();
    if (accessibleDescription() != value)
        setAccessibleDescription(value);
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize TableTab::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Text, symbol (15), gap (6) and side padding (24): a text 60 wide asks for 105 by 42. The
    // symbol and gap sizes must agree with those in paintEvent().
    return QSize(textWidth + 15 + 6 + 24, 42);
}

void TableTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline's pen is 1 wide and centred on the path; half a unit of inset keeps the whole
    // line inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, 7, 7);
    painter.fillPath(path, m_selected ? Palette::accent() : QColor(Qt::white));
    painter.setPen(QPen(m_selected ? Palette::accent() : Palette::line(), 1));
    painter.drawPath(path);

    QColor colour = m_selected ? QColor(Qt::white) : SystemColor::label();
    // Fades the symbol and the text of a disabled tab; the background keeps its colour, so the
    // selected tab can still be told apart while the session is busy.
    if (!isEnabled())
        colour.setAlphaF(0.45f);
    const int symbolSize = 15;
    const int gap = 6;
    // A tab 100 wide leaves 100 - 15 - 6 - 16 = 63 for the text, which is elided beyond that. The
    // lower bound of 0 covers tabs too narrow for the symbol alone.
    const QString label = fontMetrics().elidedText(
        text(), Qt::ElideRight, std::max(0, width() - symbolSize - gap - 16));
    const int labelWidth = fontMetrics().horizontalAdvance(label);
    // Centres symbol, gap and text as one group: at width 100 with a label 40 wide, the symbol
    // starts at 19 and the text at 19 + 15 + 6 = 40.
    const int left = (width() - symbolSize - gap - labelWidth) / 2;
    Symbols::paint(SessionRules::tabSymbol(m_mode), painter,
        QRectF(left, (height() - symbolSize) / 2.0, symbolSize, symbolSize), colour);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRect(left + symbolSize + gap, 0, labelWidth + 2, height()),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
}

// Builds the whole tree but fills in no session state; that waits for the first refresh(). The
// build functions store the widgets refresh() writes to, so each must have run before it.
TableWorkspace::TableWorkspace(SessionView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("tableWorkspace"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());
    layout->addWidget(buildTabs());
    // Both toolbars stay alive in a stack whose size hint covers its larger page, so changing
    // modes does not shift the grid below.
    m_toolbars = new QStackedWidget(this);
    m_toolbars->addWidget(buildDataToolbar());
    m_toolbars->addWidget(buildSchemaToolbar());
    m_toolbars->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_toolbars);
    layout->addWidget(divider(this));

    m_grids = new QStackedWidget(this);
    // Must exist before buildFooter() is called, which makes the footer a child of this page.
    // Paging thus appears and disappears together with the data grid.
    m_dataArea = new QWidget(m_grids);
    auto *dataLayout = new QVBoxLayout(m_dataArea);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->setSpacing(0);
    m_dataGrid = new NativeGrid(m_dataArea);
    m_dataGrid->setObjectName(QStringLiteral("dataGrid"));
    dataLayout->addWidget(m_dataGrid, 1);
    dataLayout->addWidget(buildFooter());
    m_schemaGrid = new NativeGrid(m_grids);
    m_schemaGrid->setObjectName(QStringLiteral("schemaGrid"));
    m_grids->addWidget(m_dataArea);
    m_grids->addWidget(m_schemaGrid);
    layout->addWidget(m_grids, 1);

    // Row and column are passed on together with the result they were counted in. The optional
    // text keeps a missing value apart from an empty string.
    m_dataGrid->setOnEdit(
        [this](const QueryResult &shown, qint64 row, qint64 column, std::optional<QString> text) {
            if (ServerSession *session = m_view->session())
                session->editCell(shown, row, column, std::move(text));
        });
    // refresh() writes the session's row back into the grid. The comparison ends that circle: a
    // report of the row the session already has changes nothing.
    m_dataGrid->setOnSelect([this](qint64 row) {
        ServerSession *session = m_view->session();
        if (session && session->selectedRow() != row)
            session->setSelectedRow(row);
    });
    m_dataGrid->setOnSort([this](const QString &name) { sortBy(name); });
    // The same guard against a circle as above, here with the view as owner of the row:
    // setStructureSelection() refreshes this widget, which sets the row in the grid again.
    m_schemaGrid->setOnSelect([this](qint64 row) {
        if (m_view->structureSelection() != row)
            m_view->setStructureSelection(row);
    });

    // Connecting once is enough, because the view's session pointer can become null but is not
    // pointed at another session.
    if (ServerSession *session = m_view->session())
        connect(
            session, &ServerSession::pageSizeChanged, this, &TableWorkspace::queuePageSizeCheck);
}

QWidget *TableWorkspace::buildTitleBar()
{
    auto *bar = new GradientBar(this);
    m_titleBar = bar;
    bar->setObjectName(QStringLiteral("tableTitleBar"));
    bar->setFixedHeight(50);
    m_titleSymbolName = QStringLiteral("tablecells");
    m_titleSymbol = symbolLabel(m_titleSymbolName, 18, white(0.9), bar);
    m_titleSymbol->setObjectName(QStringLiteral("tableSymbol"));
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("tableTitle"));
    // A table name is shown letter for letter; with automatic format detection, a name containing
    // tags could be drawn as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(19, QFont::Bold));
    setTextColour(m_title, Qt::white);
    auto *showCreate = new IconButton(
        QStringLiteral("doc.text"), QStringLiteral("Show CREATE statement"),
        [this] {
            if (ServerSession *session = m_view->session())
                session->showCreate();
        },
        bar);
    showCreate->setObjectName(QStringLiteral("showCreateButton"));
    showCreate->setSymbolColour(QColor(Qt::white));

    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(10);
    layout->addWidget(m_titleSymbol);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addWidget(showCreate);
    return bar;
}

QWidget *TableWorkspace::buildTabs()
{
    m_tabRow = new QWidget(this);
    m_tabRow->setObjectName(QStringLiteral("tableTabs"));
    fill(m_tabRow, Palette::sidebar());
    auto *layout = new QHBoxLayout(m_tabRow);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(8);
    for (size_t index = 0; index < tableModes.size(); ++index) {
        const WorkspaceMode mode = tableModes[index];
        auto *tab = new TableTab(mode, m_tabRow);
        // The mode is copied into the handler, since the loop's variable is gone by the time the
        // tab is clicked.
        connect(tab, &QAbstractButton::clicked, this, [this, mode] { chooseTab(mode); });
        // Equal stretch factors let the four tabs share the row's width.
        layout->addWidget(tab, 1);
        m_tabs[index] = tab;
    }
    // The hairline sits beside the tab row rather than inside it, so disabling m_tabRow while busy
    // leaves the line alone.
    auto *column = new QWidget(this);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(m_tabRow);
    columnLayout->addWidget(divider(column));
    return column;
}

QWidget *TableWorkspace::buildDataToolbar()
{
    m_dataToolbar = new QWidget(this);
    m_dataToolbar->setObjectName(QStringLiteral("dataToolbar"));
    m_dataToolbar->setFixedHeight(46);

    auto *searchBox = new QWidget(m_dataToolbar);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    // Makes a plain widget paint the background given in its style sheet. The #searchBox selector
    // keeps that rule from spreading to the symbol and the field inside.
    searchBox->setAttribute(Qt::WA_StyledBackground);
    searchBox->setStyleSheet(
        QStringLiteral("#searchBox { background: rgba(0,0,0,9); border-radius: 4px; }"));
    // As wide as it may be: 290 points.
    searchBox->setFixedWidth(290);
    searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(7, 7, 7, 7);
    searchLayout->setSpacing(6);
    searchLayout->addWidget(
        symbolLabel(QStringLiteral("magnifyingglass"), 13, Palette::muted(), searchBox));
    m_search = new TextField(searchBox);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Search rows\u2026"));
    // A screen reader gives the placeholder only as the description.
    m_search->setAccessibleName(QStringLiteral("Search rows"));
    m_search->setFrame(false);
    m_search->setFont(textFont(13));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchLayout->addWidget(m_search, 1);
    // textEdited reports typing but not setText(), so the text written by refresh() is not sent
    // back to the session. Typing just stores the filter; the reload waits for Return or the
    // Filter button.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (ServerSession *session = m_view->session())
            session->setFilter(text);
    });
    connect(m_search, &QLineEdit::returnPressed, this, &TableWorkspace::submitFilter);

    QPushButton *filter = textButton(QStringLiteral("Filter"), "filterButton", m_dataToolbar);
    connect(filter, &QPushButton::clicked, this, &TableWorkspace::submitFilter);

    m_pageSize = new Picker(m_dataToolbar);
    m_pageSize->setObjectName(QStringLiteral("pageSizePicker"));
    m_pageSize->setAccessibleName(QStringLiteral("Rows"));
    m_pageSize->setFixedWidth(105);
    for (qint64 size : pageSizes) {
        // QString::number writes no thousands separator, so 1000 has its own text while 500
        // becomes "500 rows".
        m_pageSize->addItem(size == 1000 ? QStringLiteral("1,000 rows")
                                         : QString::number(size) + QStringLiteral(" rows"),
            QVariant::fromValue(size));
    }
    // activated is sent for a user's choice, not when refresh() sets the index. The handler does
    // not reload by itself: pageSizeChanged leads to checkPageSize(), which does, so a size
    // changed elsewhere takes the same route.
    connect(m_pageSize, &QComboBox::activated, this, [this](int index) {
        ServerSession *session = m_view->session();
        if (session && index >= 0 && index < int(pageSizes.size()))
            session->setPageSize(pageSizes[size_t(index)]);
    });

    m_insertRow = new IconButton(
        QStringLiteral("plus"), QStringLiteral("Insert row"),
        [this] { m_view->setSheet(ManagementSheet::InsertRow); }, m_dataToolbar);
    m_insertRow->setObjectName(QStringLiteral("insertRowButton"));
    m_deleteRow = new IconButton(
        QStringLiteral("trash"), QStringLiteral("Delete selected row"),
        [this] {
            if (ServerSession *session = m_view->session())
                session->deleteSelectedRow();
        },
        m_dataToolbar);
    m_deleteRow->setObjectName(QStringLiteral("deleteRowButton"));
    auto *refreshTable = new IconButton(
        QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh table"),
        [this] {
            if (ServerSession *session = m_view->session())
                session->browse();
        },
        m_dataToolbar);
    refreshTable->setObjectName(QStringLiteral("refreshTableButton"));

    auto *layout = new QHBoxLayout(m_dataToolbar);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);
    layout->addWidget(searchBox);
    layout->addWidget(filter);
    layout->addStretch(1);
    layout->addWidget(m_pageSize);
    layout->addWidget(m_insertRow);
    layout->addWidget(m_deleteRow);
    layout->addWidget(refreshTable);
    return m_dataToolbar;
}

// The three groups lie side by side in one row, and refresh() shows the one belonging to the mode.
// The table menu stands apart from them and is offered in the three schema modes alike.
QWidget *TableWorkspace::buildSchemaToolbar()
{
    m_schemaToolbar = new QWidget(this);
    m_schemaToolbar->setObjectName(QStringLiteral("schemaToolbar"));
    m_schemaToolbar->setFixedHeight(44);
    m_schemaToolbar->setFont(textFont(13));

    m_structureActions = new QWidget(m_schemaToolbar);
    auto *structureLayout = new QHBoxLayout(m_structureActions);
    structureLayout->setContentsMargins(0, 0, 0, 0);
    structureLayout->setSpacing(10);
    QToolButton *addColumn = symbolTextButton(QStringLiteral("Add column"), QStringLiteral("plus"),
        "addColumnButton", m_structureActions);
    connect(addColumn, &QToolButton::clicked, this,
        [this] { m_view->setSheet(ManagementSheet::AddColumn); });
    m_editColumn
        = textButton(QStringLiteral("Edit column\u2026"), "editColumnButton", m_structureActions);
    // The sheet gets its column from SessionView::sheetColumn() when it opens, which is why
    // refresh() enables this button just for a selected column.
    connect(m_editColumn, &QPushButton::clicked, this,
        [this] { m_view->setSheet(ManagementSheet::ModifyColumn); });
    m_dropColumn
        = textButton(QStringLiteral("Drop column\u2026"), "dropColumnButton", m_structureActions);
    connect(m_dropColumn, &QPushButton::clicked, this, &TableWorkspace::dropColumn);
    structureLayout->addWidget(addColumn);
    structureLayout->addWidget(m_editColumn);
    structureLayout->addWidget(m_dropColumn);

    m_indexActions = new QWidget(m_schemaToolbar);
    auto *indexLayout = new QHBoxLayout(m_indexActions);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->setSpacing(10);
    QToolButton *addIndex = symbolTextButton(
        QStringLiteral("Add index"), QStringLiteral("plus"), "addIndexButton", m_indexActions);
    connect(addIndex, &QToolButton::clicked, this,
        [this] { m_view->setSheet(ManagementSheet::AddIndex); });
    m_dropIndex = textButton(
        QStringLiteral("Drop selected index\u2026"), "dropIndexButton", m_indexActions);
    connect(m_dropIndex, &QPushButton::clicked, this, &TableWorkspace::dropIndex);
    indexLayout->addWidget(addIndex);
    indexLayout->addWidget(m_dropIndex);

    m_relationActions = new QLabel(QStringLiteral("Foreign-key relationships"), m_schemaToolbar);
    m_relationActions->setObjectName(QStringLiteral("relationsCaption"));
    m_relationActions->setFont(textFont(13));
    setTextColour(m_relationActions, Palette::muted());

    auto *tableActions = new QToolButton(m_schemaToolbar);
    tableActions->setObjectName(QStringLiteral("tableActionsButton"));
    tableActions->setText(QStringLiteral("Table actions"));
    tableActions->setAutoRaise(true);
    // The button has no action of its own, so a plain click opens the menu.
    tableActions->setPopupMode(QToolButton::InstantPopup);
    tableActions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *menu = new DestructiveMenu(tableActions);
    menu->setObjectName(QStringLiteral("tableActionsMenu"));
    QAction *rename = menu->addAction(QStringLiteral("Rename table\u2026"));
    rename->setObjectName(QStringLiteral("renameTableAction"));
    connect(rename, &QAction::triggered, this, &TableWorkspace::renameTable);
    QAction *truncate = menu->addAction(QStringLiteral("Truncate table\u2026"));
    truncate->setObjectName(QStringLiteral("truncateTableAction"));
    DestructiveMenu::markDestructive(truncate);
    connect(truncate, &QAction::triggered, this, &TableWorkspace::truncateTable);
    QAction *drop = menu->addAction(QStringLiteral("Drop table\u2026"));
    drop->setObjectName(QStringLiteral("dropTableAction"));
    DestructiveMenu::markDestructive(drop);
    connect(drop, &QAction::triggered, this, &TableWorkspace::dropTable);
    tableActions->setMenu(menu);

    auto *layout = new QHBoxLayout(m_schemaToolbar);
    layout->setContentsMargins(18, 0, 18, 0);
    layout->setSpacing(10);
    layout->addWidget(m_structureActions);
    layout->addWidget(m_indexActions);
    layout->addWidget(m_relationActions);
    layout->addStretch(1);
    layout->addWidget(tableActions);
    return m_schemaToolbar;
}

// Creates the paging controls without a page text or enabled state; refresh() supplies both.
// Requires m_dataArea.
QWidget *TableWorkspace::buildFooter()
{
    auto *footer = new QWidget(m_dataArea);
    footer->setObjectName(QStringLiteral("pagingFooter"));
    footer->setFixedHeight(39);
    auto *hint = new QLabel(
        QStringLiteral("Double-click a value to edit \u00b7 right-click for NULL"), footer);
    hint->setFont(textFont(12));
    setTextColour(hint, Palette::muted());
    m_previous = new QToolButton(footer);
    m_previous->setObjectName(QStringLiteral("previousPageButton"));
    m_previous->setIcon(Symbols::icon(QStringLiteral("chevron.left")));
    m_previous->setAutoRaise(true);
    m_previous->setAccessibleName(QStringLiteral("Previous page"));
    connect(m_previous, &QToolButton::clicked, this, &TableWorkspace::previousPage);
    m_pageLabel = new QLabel(footer);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setFont(monospacedFont(13));
    m_next = new QToolButton(footer);
    m_next->setObjectName(QStringLiteral("nextPageButton"));
    m_next->setIcon(Symbols::icon(QStringLiteral("chevron.right")));
    m_next->setAutoRaise(true);
    m_next->setAccessibleName(QStringLiteral("Next page"));
    connect(m_next, &QToolButton::clicked, this, &TableWorkspace::nextPage);

    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(17, 0, 17, 0);
    layout->setSpacing(8);
    layout->addWidget(hint);
    layout->addStretch(1);
    layout->addWidget(m_previous);
    layout->addWidget(m_pageLabel);
    layout->addWidget(m_next);
    return footer;
}

// Copies state from the session to the widgets and may run as often as wanted: most setters are
// guarded by a comparison, so an unchanged value causes no work. Without a session the widgets
// keep their last state. SessionView calls it in other modes too, for example Query, so the mode
// need not be one of the four tabs.
void TableWorkspace::refresh()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    const WorkspaceMode mode = session->mode();
    const bool busy = session->busy();
    const bool readOnly = session->profile().readOnly;
    const bool data = mode == WorkspaceMode::Data;
    const QString &table = session->selectedTable();

    setEnabledIfChanged(m_titleBar, !busy);
    const std::optional<TableInfo> info = session->tableInfo();
    // Without table information the symbol falls back to the one for tables.
    const QString symbol
        = info && info->isView() ? QStringLiteral("eye") : QStringLiteral("tablecells");
    if (symbol != m_titleSymbolName) {
        m_titleSymbolName = symbol;
        m_titleSymbol->setPixmap(Symbols::icon(symbol, white(0.9)).pixmap(QSize(18, 18)));
        m_titleSymbol->setProperty("symbol", symbol);
    }
    if (m_title->text() != table)
        m_title->setText(table);

    setEnabledIfChanged(m_tabRow, !busy);
    for (TableTab *tab : m_tabs) {
        // In a mode that is not a table mode no tab matches, and all four become unselected.
        tab->setSelectedTab(tab->mode() == mode);
        const QString help = SessionRules::tabHelp(tab->mode(), table);
        if (tab->toolTip() != help)
            tab->setToolTip(help);
    }

    QWidget *toolbar = data ? m_dataToolbar : m_schemaToolbar;
    if (m_toolbars->currentWidget() != toolbar)
        m_toolbars->setCurrentWidget(toolbar);
    QWidget *grid = data ? m_dataArea : static_cast<QWidget *>(m_schemaGrid);
    if (m_grids->currentWidget() != grid)
        m_grids->setCurrentWidget(grid);

    // Data toolbar.
    setEnabledIfChanged(m_dataToolbar, !busy);
    // Setting the text would move the cursor. During typing the session already holds the same
    // text through textEdited, so the field is left alone.
    if (m_search->text() != session->filter())
        m_search->setText(session->filter());
    // A size outside the list, such as 300, gives -1 and leaves the picker without a selection
    // instead of showing a wrong size.
    const auto sizeIndex = std::find(pageSizes.begin(), pageSizes.end(), session->pageSize());
    const int wantedIndex
        = sizeIndex == pageSizes.end() ? -1 : int(std::distance(pageSizes.begin(), sizeIndex));
    if (m_pageSize->currentIndex() != wantedIndex)
        m_pageSize->setCurrentIndex(wantedIndex);
    // For a read-only profile the data toolbar stays usable for searching and paging, so the two
    // changing buttons are switched off one by one.
    setEnabledIfChanged(m_insertRow, !readOnly);
    setEnabledIfChanged(m_deleteRow,
        SessionRules::rowDeletable(session->selectedRow(), readOnly, session->columns()));

    // Schema toolbar.
    setEnabledIfChanged(m_schemaToolbar, !busy && !readOnly);
    setShown(m_structureActions, mode == WorkspaceMode::Structure);
    setShown(m_indexActions, mode == WorkspaceMode::Indexes);
    setShown(m_relationActions, mode == WorkspaceMode::Relations);
    const qint64 selection = m_view->structureSelection();
    // The same row number is tested against the columns and, below, against the metadata. That is
    // harmless because just one of the two button groups is visible, and chooseTab() clears the
    // row between modes.
    const bool columnSelected = ReviewStatements::columnSelected(selection, session->columns());
    setEnabledIfChanged(m_editColumn, columnSelected);
    setEnabledIfChanged(m_dropColumn, columnSelected);
    setEnabledIfChanged(
        m_dropIndex, ReviewStatements::indexRowSelected(selection, session->metadata()));

    // Grids: the shown one follows its result; the hidden one waits until it is shown.
    if (SessionRules::isTableMode(mode)) {
        QWidget *cells = (data ? m_dataGrid : m_schemaGrid)->table();
        const QString name = SessionRules::gridAccessibleName(mode, table);
        if (cells->accessibleName() != name)
            cells->setAccessibleName(name);
    }
    if (data) {
        // The result goes in before the selected row, since the row number counts within that
        // result.
        m_dataGrid->setResult(session->tableResult());
        m_dataGrid->setEditable(!busy && !readOnly);
        m_dataGrid->setSelectedRow(session->selectedRow());
    } else if (SessionRules::isTableMode(mode)) {
        m_schemaGrid->setResult(session->metadata());
        // Schema cells are not edited in place; changes go through the sheets or through
        // statements given to executeReviewed().
        m_schemaGrid->setEditable(false);
        m_schemaGrid->setSelectedRow(selection);
    }

    // Footer.
    setEnabledIfChanged(m_previous, SessionRules::previousPagePossible(session->page(), busy));
    // The count is that of the rows loaded for the current page, not of the table: 200 loaded rows
    // at size 200 leave the button on.
    setEnabledIfChanged(m_next,
        SessionRules::nextPagePossible(
            qsizetype(session->tableResult().rows.size()), session->pageSize(), busy));
    const QString pageText = SessionRules::pageText(session->page());
    if (m_pageLabel->text() != pageText)
        m_pageLabel->setText(pageText);

    trackPageSize();
}

// Remembers the page size with which the data rows came into view and forgets it when they leave.
// A differing size is deliberately not taken over: if a refresh runs between a change from 200 to
// 500 and the queued check, the 200 must survive, or checkPageSize() would see no difference and
// skip the reload.
void TableWorkspace::trackPageSize()
{
    ServerSession *session = m_view->session();
    const bool shown = session && session->connected() && session->mode() == WorkspaceMode::Data;
    if (!shown)
        m_shownPageSize.reset();
    else if (!m_shownPageSize)
        m_shownPageSize = session->pageSize();
}

// Several signals before control returns to the event loop lead to one check. The timer is bound
// to this widget, so a check still waiting when the widget is destroyed does not run.
void TableWorkspace::queuePageSizeCheck()
{
    // After the writes in progress (a newly opened table also resets filter and sort), as a
    // watcher of the value would.
    if (m_pageSizeQueued)
        return;
    m_pageSizeQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, so that a size change caused by the check itself can queue the
        // next one.
        m_pageSizeQueued = false;
        checkPageSize();
    });
}

// Reloads when the size differs from the one remembered. Going from 200 to 500 stores 500, returns
// to page 0 and browses; going to 500 and back to 200 before the check does nothing. Out of view,
// the remembered size is dropped and no reload is made.
void TableWorkspace::checkPageSize()
{
    ServerSession *session = m_view->session();
    const bool shown = session && session->connected() && session->mode() == WorkspaceMode::Data;
    if (!shown) {
        m_shownPageSize.reset();
        return;
    }
    const qint64 size = session->pageSize();
    // With nothing remembered there is no earlier size to compare with, so the current one becomes
    // the starting point.
    if (!m_shownPageSize || *m_shownPageSize == size) {
        m_shownPageSize = size;
        return;
    }
    // Stored before browse(), so that another check set off by the reload finds the sizes equal
    // and stops.
    m_shownPageSize = size;
    // The page number was counted in pages of the old size and would point to different rows under
    // the new one.
    session->setPage(0);
    session->browse();
}

// The selected row is cleared first because its meaning depends on the mode: row 2 under Indexes
// would otherwise stand for the third column under Structure. Data is a plain change of mode,
// while the three schema modes go through inspect().
void TableWorkspace::chooseTab(WorkspaceMode mode)
{
    m_view->setStructureSelection(-1);
    // Fetched after the selection signal, so that no raw pointer is held while its listeners run.
    ServerSession *session = m_view->session();
    if (!session)
        return;
    if (mode == WorkspaceMode::Data)
        session->setMode(WorkspaceMode::Data);
    else
        session->inspect(mode);
}

// Shared by Return and the Filter button. The text is already in the session; a new filter starts
// from the first page, since a later one may not exist in a shorter result.
void TableWorkspace::submitFilter()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    session->setPage(0);
    session->browse();
}

void TableWorkspace::sortBy(const QString &column)
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    // Both old values are read before either is overwritten, because the new direction depends on
    // the old column. The reload comes after both and the page are set, so it sees the complete
    // new order.
    const SessionRules::Sort sort
        = SessionRules::nextSort(session->sortColumn(), session->sortDescending(), column);
    session->setSortDescending(sort.descending);
    session->setSortColumn(sort.column);
    session->setPage(0);
    session->browse();
}

void TableWorkspace::previousPage()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    // The lower bound keeps the page at 0 even if this is called on the first page, where
    // refresh() has the button disabled.
    session->setPage(std::max<qint64>(session->page() - 1, 0));
    session->browse();
}

void TableWorkspace::nextPage()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    // There is no upper bound here; the limit is the button, which refresh() disables when the
    // loaded page is not full.
    session->setPage(session->page() + 1);
    session->browse();
}

// The statement is built from the selection at the moment of the click. If the builder returns
// none, nothing is executed.
void TableWorkspace::dropColumn()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    if (const std::optional<QString> sql
        = ReviewStatements::dropColumnStatement(session->database(), session->selectedTable(),
            session->columns(), m_view->structureSelection()))
        session->executeReviewed(*sql, QStringLiteral("Drop column"));
}

void TableWorkspace::dropIndex()
{
    ServerSession *session = m_view->session();
    if (!session)
        return;
    // The row is looked up in metadata(), the result the schema grid shows under Indexes, and not
    // in the column list used by dropColumn().
    if (const std::optional<QString> sql = ReviewStatements::dropIndexStatement(session->database(),
            session->selectedTable(), session->metadata(), m_view->structureSelection()))
        session->executeReviewed(*sql, QStringLiteral("Drop index"));
}

void TableWorkspace::renameTable()
{
    // A guarded pointer, because the session may be destroyed while the dialog is open; a raw one
    // would then dangle.
    QPointer<ServerSession> session = m_view->session();
    if (!session)
        return;
    // The dialog runs a nested loop: the statement names the table the dialog was opened for.
    const QString database = session->database();
    const QString table = session->selectedTable();
    const std::optional<QString> typed = session->questions().askRename(table);
    // The session is tested again after the dialog, and an empty answer ends the action without a
    // statement.
    if (!session || !typed)
        return;
    if (const std::optional<QString> sql
        = ReviewStatements::renameStatement(database, table, *typed))
        session->executeReviewed(*sql, QStringLiteral("Rename table"));
}

// Unlike the column, index and rename builders, this one returns a statement directly, so there is
// no empty case to handle.
void TableWorkspace::truncateTable()
{
    if (ServerSession *session = m_view->session())
        session->executeReviewed(
            ReviewStatements::truncateStatement(session->database(), session->selectedTable()),
            QStringLiteral("Truncate table"));
}

// Passes on the same optional tableInfo() from which refresh() tells a view from a table.
void TableWorkspace::dropTable()
{
    if (ServerSession *session = m_view->session())
        session->executeReviewed(ReviewStatements::dropTableStatement(session->database(),
                                     session->selectedTable(), session->tableInfo()),
            QStringLiteral("Drop table"));
}

} // namespace Velmorant
