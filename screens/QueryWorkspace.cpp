/*
 * Builds and redraws the SQL query screen: a tab strip, a toolbar, an editor and a results pane,
 * all reading their state from one ServerSession. User actions call the session, and its changed
 * signal leads to refresh(), which compares the widgets with the session and touches mostly what
 * differs. Tabs are edited by copying one out, altering it and handing it back with setTab(), so a
 * redraw can happen in the middle of a method and pointers or indexes taken earlier must not be
 * reused. The session pointer may be null, and the handlers test it at the time of the call
 * because the destructor clears it. The pure rules for labels, words and editability stand apart
 * in QueryWorkspaceRules.
 */
#include "screens/QueryWorkspace.h"

#include "controls/HairlineSplitter.h"
#include "controls/IconButton.h"
#include "controls/NativeGrid.h"
#include "controls/Palette.h"
#include "controls/Picker.h"
#include "controls/PlainText.h"
#include "controls/ProminentButton.h"
#include "controls/SQLEditor.h"
#include "controls/SmallLabel.h"
#include "controls/Symbols.h"
#include "core/AppError.h"
#include "core/SQLScript.h"
#include "screens/QueryLook.h"
#include "session/ReviewStatements.h"
#include "session/ServerSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace Velmorant {

namespace QueryWorkspaceRules {

// A changed tab titled "Report" reads "Report •". The result also goes into the signature in
// refreshTabs(), so turning dirty is enough to have the strip rebuilt.
QString tabLabel(const QueryTab &tab)
{
    return tab.dirty ? tab.title + QStringLiteral(" •") : tab.title;
}

// Column names come first, in their given order, then table names. Duplicates are kept: a column
// and a table both called "orders" give two entries. A null table list means that none is known
// for the database, and leaves just the columns.
QStringList completionWords(
    const std::vector<ColumnInfo> &columns, const std::vector<TableInfo> *tables)
{
    QStringList words;
    for (const ColumnInfo &column : columns)
        words.append(column.name);
    if (tables) {
        for (const TableInfo &table : *tables)
            words.append(table.name);
    }
    return words;
}

// Both conditions must allow it: a running query locks the grid even on a writable profile, and a
// read-only profile locks it even when idle.
bool gridEditable(bool busy, bool readOnly)
{
    return !busy && !readOnly;
}

// Counts the rows held in the result, so for a truncated result this is the number kept, not the
// number the query could have produced. 250 rows with 4 fields give "250 rows · 4 columns".
QString countsText(const QueryResult &result)
{
    return QString::number(result.rows.size()) + QStringLiteral(" rows · ")
        + QString::number(result.fields.size()) + QStringLiteral(" columns");
}

// Three decimals and no space before the unit: 1.23456 gives "Completed in 1.235s".
QString completedText(double elapsed)
{
    // asprintf follows the C locale whatever setlocale made of LC_NUMERIC.
    return QStringLiteral("Completed in ") + QString::asprintf("%.3f", elapsed) + u's';
}

// Labels count from 1 while positions count from 0, so the label at position 0 is "Statement 1".
// refreshResults() makes one label for each entry of m_pickerResults, which lets switchResultSet()
// use the picker's index directly. A count of 0 gives an empty list.
QStringList resultSetLabels(qsizetype count)
{
    QStringList labels;
    for (qsizetype index = 0; index < count; ++index)
        labels.append(QStringLiteral("Statement ") + QString::number(index + 1));
    return labels;
}

// The list is built on the first call and lives until the program ends, so callers may hold
// references into it. Each entry gives the menu text, the SQL for the new tab and that tab's
// title, in this order.
const std::vector<TransactionItem> &transactionItems()
{
    static const std::vector<TransactionItem> items = {
        {QStringLiteral("START TRANSACTION"), QStringLiteral("START TRANSACTION;"),
            QStringLiteral("Transaction")},
        {QStringLiteral("COMMIT"), QStringLiteral("COMMIT;"), QStringLiteral("Commit")},
        {QStringLiteral("ROLLBACK"), QStringLiteral("ROLLBACK;"), QStringLiteral("Rollback")},
    };
    return items;
}

} // namespace QueryWorkspaceRules

namespace {

using namespace QueryLook;

// The colour is drawn into the pixmap here, so a later palette change does not recolour the label.
// The fixed size keeps a layout from stretching it.
QLabel *symbolLabel(const QString &name, int pixels, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Symbols::icon(name, colour).pixmap(pixels, pixels));
    label->setFixedSize(pixels, pixels);
    return label;
}

// A tab's select button: its symbol, 7 px, then its label on one line, all in one colour.
class TabSelectButton : public QAbstractButton {
public:
    // The font has to be set here, before any layout asks for a size, because sizeHint() measures
    // with the widget's current font and paintEvent() draws with the same one.
    TabSelectButton(const QString &label, const QColor &colour, QWidget *parent)
        : QAbstractButton(parent)
        , m_label(label)
        , m_colour(colour)
        , m_icon(Symbols::icon(QStringLiteral("chevron.left.forwardslash.chevron.right"), colour))
    {
        // Button text treats an ampersand as a shortcut mark, hence the detour through verbatim().
        // The accessible name, the measuring and the painting use the label as it is.
        setText(verbatim(label));
        setAccessibleName(label);
        setFont(pixelFont(this, 13));
        // Like a tool button: a click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
    }

    // The width is the icon, the gap and the text: a label 60 px wide needs 11 + 7 + 60 = 78 px.
    // The height is that of the taller one, so a small font cannot clip the icon.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        return QSize(
            textStart + metrics.horizontalAdvance(m_label), std::max(iconSize, metrics.height()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Centres the icon vertically with whole pixels: at a height of 40 its top is at (40 - 11)
        // / 2 = 14.
        m_icon.paint(&painter, QRect(0, (height() - iconSize) / 2, iconSize, iconSize));
        painter.setPen(m_colour);
        // Without Qt::TextShowMnemonic an ampersand in the label is drawn as a plain character.
        // The rectangle starts at textStart, the same offset that sizeHint() reserves.
        painter.drawText(QRect(textStart, 0, width() - textStart, height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    }

private:
    static constexpr int iconSize = 11;
    static constexpr int textStart = iconSize + 7;
    QString m_label;
    QColor m_colour;
    QIcon m_icon;
};

// One tab of the strip: its own panel colour and accent bar while it is the active tab.
class TabGroup : public QWidget {
public:
    // Whether the tab is active is fixed for the life of the widget. When another tab becomes
    // active, refreshTabs() makes new groups instead of switching this flag.
    TabGroup(const QUuid &id, bool active, QWidget *parent)
        : QWidget(parent)
        , tabId(id)
        , m_active(active)
    {
        setFixedHeight(40);
        setProperty("active", active);
    }

    // Lets refreshTabs() tell which tab held the keyboard focus by looking at the old widgets,
    // before they are replaced.
    const QUuid tabId;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An inactive tab paints nothing, so the fill of the row behind it shows through.
        if (!m_active)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), Palette::panel());
        // Painted after the panel colour, which would cover it otherwise. In a 40 px tab the bar
        // takes the rows 38 and 39.
        painter.fillRect(QRect(0, height() - 2, width(), 2), Palette::accent());
    }

private:
    bool m_active;
};

} // namespace

// The scrollable row of tabs. It keeps the active tab in full view whenever a geometry or the
// scroll range changes: a new tab gets its place, and the row its width, only once the layouts
// have run, well after the strip was told about the tab. A plain mouse wheel moves the row
// sideways, so that hidden tabs can be reached without a horizontal wheel or a scroll bar.
class TabScrollArea : public QScrollArea {
public:
    explicit TabScrollArea(QWidget *parent)
        : QScrollArea(parent)
    {
        // The range grows after the row has been laid out, so a move made before it is cut.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { reveal(); });
    }

    // Follows one tab at a time: the filter leaves the former tab before it goes onto the new one,
    // so moves of a tab that is no longer active do not scroll the row. Null is allowed and means
    // that there is nothing to follow.
    void setActiveTab(QWidget *tab)
    {
        if (m_active)
            m_active->removeEventFilter(this);
        m_active = tab;
        if (tab)
            tab->installEventFilter(this);
        reveal();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_active
            && (event->type() == QEvent::Move || event->type() == QEvent::Resize
                || event->type() == QEvent::Show))
            reveal();
        // The base class watches the scrolled row through this same function to keep its scroll
        // bars in step, so other objects' events, and the tab's own, must be passed on. The tab is
        // observed here, never robbed of an event.
        return QScrollArea::eventFilter(watched, event);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class goes first, since it fits the scroll range to the new viewport. Revealing
        // the tab before that would work with the old range.
        QScrollArea::resizeEvent(event);
        reveal();
    }

    void wheelEvent(QWheelEvent *event) override
    {
        // Only a purely vertical turn is redirected. An angle delta of (0, 120) goes to the bar,
        // while (30, 120), as a touchpad may send, already has a sideways part and is left to the
        // base class.
        if (event->angleDelta().x() == 0 && event->pixelDelta().x() == 0) {
            // A sideways bar reads a vertical turn as a move along itself. The turn stays with
            // the strip even at either end, so nothing around it moves instead.
            QCoreApplication::sendEvent(horizontalScrollBar(), event);
            event->accept();
            return;
        }
        QScrollArea::wheelEvent(event);
    }

private:
    void reveal()
    {
        if (m_active)
            ensureWidgetVisible(m_active, 0, 0);
    }

    // Goes null by itself once the tab widget is deleted. refreshTabs() deletes old tabs through
    // deleteLater(), so a plain pointer could outlive its widget.
    QPointer<QWidget> m_active;
};

// Accepts a null session: the widgets are still built, but nothing is connected and the buttons do
// nothing. The handlers capture this rather than the session, so that they see the pointer as it
// is when they run.
QueryWorkspace::QueryWorkspace(ServerSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("queryWorkspace"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Tab strip.
    m_tabStrip = new QWidget(this);
    m_tabStrip->setObjectName(QStringLiteral("tabStrip"));
    fill(m_tabStrip, Palette::sidebar());
    m_tabStrip->setFixedHeight(40);
    auto *stripLayout = new QHBoxLayout(m_tabStrip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    m_tabScroll = new TabScrollArea(m_tabStrip);
    m_tabScroll->setFrameShape(QFrame::NoFrame);
    m_tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row fill the viewport when the tabs are few, and grow past it when they need more
    // room. That growth is what gives the hidden scroll bar a range to move in.
    m_tabScroll->setWidgetResizable(true);
    fill(m_tabScroll->viewport(), Palette::sidebar());
    m_tabRow = new QWidget(m_tabScroll);
    fill(m_tabRow, Palette::sidebar());
    m_tabLayout = new QHBoxLayout(m_tabRow);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(0);
    m_tabScroll->setWidget(m_tabRow);
    // Its tabs take the keyboard, one by one; the row itself has nothing to do with it.
    m_tabScroll->setFocusPolicy(Qt::NoFocus);
    stripLayout->addWidget(m_tabScroll, 1);
    auto *newTab = new IconButton(
        QStringLiteral("plus"), QStringLiteral("New query tab"),
        [this] {
            if (m_session)
                m_session->newTab(QString(), std::nullopt);
        },
        m_tabStrip);
    newTab->setObjectName(QStringLiteral("newTabButton"));
    m_newTabButton = newTab;
    stripLayout->addSpacing(10);
    stripLayout->addWidget(newTab);
    stripLayout->addSpacing(10);
    layout->addWidget(m_tabStrip);

    // Toolbar.
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("queryToolbar"));
    m_toolbar->setFixedHeight(47);
    m_toolbar->setFont(pixelFont(m_toolbar, 13));
    auto *toolLayout = new QHBoxLayout(m_toolbar);
    toolLayout->setContentsMargins(17, 0, 17, 0);
    toolLayout->setSpacing(12);

    m_runButton = new QPushButton(QStringLiteral("Run"), m_toolbar);
    m_runButton->setObjectName(QStringLiteral("runButton"));
    m_runButton->setAutoDefault(false);
    makeProminent(m_runButton, 5, QStringLiteral("4px 12px"), QStringLiteral("play.fill"));
    connect(m_runButton, &QPushButton::clicked, this, &QueryWorkspace::run);
    toolLayout->addWidget(m_runButton);

    auto *explain = new QPushButton(QStringLiteral("Explain"), m_toolbar);
    explain->setObjectName(QStringLiteral("explainButton"));
    explain->setAutoDefault(false);
    connect(explain, &QPushButton::clicked, this, &QueryWorkspace::explain);
    toolLayout->addWidget(explain);

    auto *transaction = new QToolButton(m_toolbar);
    transaction->setObjectName(QStringLiteral("transactionMenu"));
    transaction->setText(QStringLiteral("Transaction"));
    transaction->setAutoRaise(true);
    transaction->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(transaction);
    for (const QueryWorkspaceRules::TransactionItem &item :
        QueryWorkspaceRules::transactionItems()) {
        QAction *action = menu->addAction(item.item);
        connect(action, &QAction::triggered, this, [this, item] { openTransactionTab(item); });
    }
    transaction->setMenu(menu);
    toolLayout->addWidget(transaction);

    toolLayout->addStretch(1);
#ifdef Q_OS_MACOS
    // Just the text of the hint, as this class binds no shortcut. A run asked for in the editor
    // arrives through the handler given to setOnRun().
    const QString runKey = QStringLiteral("⌘ ↵");
#else
    const QString runKey
        = QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText);
#endif
    auto *runHint = textLabel(
        runKey + QStringLiteral(" runs selection or script"), 12, Palette::muted(), m_toolbar);
    runHint->setObjectName(QStringLiteral("runHint"));
    toolLayout->addWidget(runHint);
    auto *open = new IconButton(
        QStringLiteral("folder"), QStringLiteral("Open SQL file"),
        [this] {
            if (m_session)
                m_session->importSQL();
        },
        m_toolbar);
    open->setObjectName(QStringLiteral("openButton"));
    toolLayout->addWidget(open);
    auto *save = new IconButton(
        QStringLiteral("square.and.arrow.down"), QStringLiteral("Save query"),
        [this] {
            if (m_session)
                m_session->saveQuery();
        },
        m_toolbar);
    save->setObjectName(QStringLiteral("saveButton"));
    toolLayout->addWidget(save);
    layout->addWidget(m_toolbar);

    // Editor above, results below.
    auto *split = new HairlineSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("querySplit"));
    // With this off, dragging the divider stops at the minimum heights, 130 for the editor and 160
    // for the results, instead of folding a pane away.
    split->setChildrenCollapsible(false);
    m_editor = new SQLEditor(QString(), SQLEditor::Editing::Editable, split);
    m_editor->setObjectName(QStringLiteral("queryEditor"));
    m_editor->setMinimumHeight(130);
    m_editor->setOnTextChanged([this](const QString &text) { writeText(text); });
    m_editor->setOnRun([this](std::optional<QString> text) {
        if (m_session)
            m_session->run(std::move(text));
    });
    split->addWidget(m_editor);

    auto *results = new QWidget(split);
    results->setObjectName(QStringLiteral("resultsPane"));
    results->setMinimumHeight(160);
    auto *resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);

    m_resultHeader = new QWidget(results);
    m_resultHeader->setObjectName(QStringLiteral("resultHeader"));
    m_resultHeader->setFixedHeight(39);
    fill(m_resultHeader, Palette::panel());
    auto *headerLayout = new QHBoxLayout(m_resultHeader);
    headerLayout->setContentsMargins(17, 0, 17, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(new SmallLabel(QStringLiteral("Results"), m_resultHeader));
    m_resultPicker = new Picker(m_resultHeader);
    m_resultPicker->setObjectName(QStringLiteral("resultSetPicker"));
    m_resultPicker->setAccessibleName(QStringLiteral("Result set"));
    m_resultPicker->setFixedWidth(120);
    // activated is emitted for a choice by the user and not for an index set in code, so
    // refreshResults() can move the picker without writing to the session.
    connect(m_resultPicker, &QComboBox::activated, this, &QueryWorkspace::switchResultSet);
    headerLayout->addWidget(m_resultPicker);
    m_counts = textLabel(QString(), 12, Palette::muted(), m_resultHeader);
    m_counts->setObjectName(QStringLiteral("resultCounts"));
    headerLayout->addWidget(m_counts);
    m_truncated = textLabel(
        QStringLiteral("10,000 row display limit"), 12, QColor(255, 149, 0), m_resultHeader);
    m_truncated->setObjectName(QStringLiteral("truncatedLabel"));
    headerLayout->addWidget(m_truncated);
    headerLayout->addStretch(1);
    auto *editHint = textLabel(
        QStringLiteral("Double-click source values to edit"), 12, Palette::muted(), m_resultHeader);
    editHint->setObjectName(QStringLiteral("editHint"));
    headerLayout->addWidget(editHint);
    auto *exportButton = new IconButton(
        QStringLiteral("square.and.arrow.up"), QStringLiteral("Export result as CSV"),
        [this] {
            if (m_session)
                m_session->exportCSV();
        },
        m_resultHeader);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    headerLayout->addWidget(exportButton);
    resultsLayout->addWidget(m_resultHeader);

    m_resultArea = new QStackedWidget(results);
    m_resultArea->setObjectName(QStringLiteral("resultArea"));
    fill(m_resultArea, Palette::background());

    m_emptyPane = new QWidget(m_resultArea);
    m_emptyPane->setObjectName(QStringLiteral("emptyResults"));
    auto *emptyLayout = new QVBoxLayout(m_emptyPane);
    emptyLayout->setSpacing(12);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(
        symbolLabel(QStringLiteral("terminal"), 32, Palette::muted(), m_emptyPane), 0,
        Qt::AlignHCenter);
    emptyLayout->addWidget(textLabel(QStringLiteral("Your results will appear here."), 14,
                               Palette::muted(), m_emptyPane),
        0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_resultArea->addWidget(m_emptyPane);

    m_messagePane = new QWidget(m_resultArea);
    m_messagePane->setObjectName(QStringLiteral("messageResults"));
    auto *messageLayout = new QVBoxLayout(m_messagePane);
    messageLayout->setSpacing(12);
    messageLayout->addStretch(1);
    messageLayout->addWidget(
        symbolLabel(QStringLiteral("checkmark.circle"), 32, Palette::accent(), m_messagePane), 0,
        Qt::AlignHCenter);
    // Not made by textLabel(), so it keeps the default font and colour. The plain text format must
    // therefore be set by hand, or a message from the server could be read as markup.
    m_message = new QLabel(m_messagePane);
    m_message->setObjectName(QStringLiteral("resultMessage"));
    m_message->setTextFormat(Qt::PlainText);
    messageLayout->addWidget(m_message, 0, Qt::AlignHCenter);
    m_elapsed = textLabel(QString(), 13, Palette::muted(), m_messagePane);
    m_elapsed->setObjectName(QStringLiteral("resultElapsed"));
    messageLayout->addWidget(m_elapsed, 0, Qt::AlignHCenter);
    messageLayout->addStretch(1);
    m_resultArea->addWidget(m_messagePane);

    m_grid = new NativeGrid(m_resultArea);
    m_grid->setObjectName(QStringLiteral("resultsGrid"));
    m_grid->table()->setAccessibleName(QStringLiteral("Query results"));
    // The edit carries the result that the grid was showing, next to the row and column. The
    // session thus learns which rows the two numbers refer to, even if its active tab has moved
    // on.
    m_grid->setOnEdit(
        [this](const QueryResult &shown, qint64 row, qint64 column, std::optional<QString> text) {
            if (m_session)
                m_session->editCell(shown, row, column, std::move(text));
        });
    m_grid->setOnSelect([this](qint64 row) {
        // refreshResults() sets the grid's row from the session. A report of that same row is
        // dropped here, which keeps the two from answering each other without end.
        if (m_session && m_session->selectedRow() != row)
            m_session->setSelectedRow(row);
    });
    m_resultArea->addWidget(m_grid);
    resultsLayout->addWidget(m_resultArea, 1);

    split->addWidget(results);
    // Height gained by the window goes to the results, while the editor keeps its size. The sizes
    // below are the starting split.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 400});
    layout->addWidget(split, 1);

    if (m_session)
        connect(m_session, &ServerSession::changed, this, &QueryWorkspace::refresh);
    // The signal covers later changes only, so the first state is drawn by hand. It comes last
    // because refresh() uses widgets made all through this constructor.
    refresh();
}

QueryWorkspace::~QueryWorkspace()
{
    // A cell editor losing the focus now reports while this screen still stands; with no
    // session its edit goes nowhere.
    m_session = nullptr;
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

void QueryWorkspace::run()
{
    if (m_session && !m_session->busy())
        m_session->run(std::nullopt);
}

void QueryWorkspace::explain()
{
    // activeTab() is null without a session, so testing it first is what allows the busy() call on
    // the same line as the test.
    const QueryTab *tab = activeTab();
    if (!tab || m_session->busy())
        return;
    // One statement: "EXPLAIN " before a script would run the script's other statements as
    // they stand. A text that cannot be split goes whole; its run reports why.
    QString sql = tab->sql;
    try {
        // The cursor counts in the editor's own text, where a CR LF of the tab is one line feed.
        const SQLTextView *view = m_editor->textView();
        if (const std::optional<QString> statement
            = SQL::statementAt(view->rawText(), view->textCursor().position()))
            sql = *statement;
    } catch (const AppError &) {
    }
    // The call to run() passes no text, so the new tab has to be there before it. The user's own
    // tab is left with its text untouched.
    m_session->newTab(ReviewStatements::explainStatement(sql), QStringLiteral("Explain"));
    m_session->run(std::nullopt);
}

// Puts the statement into a new tab and stops there. Unlike explain(), it does not run anything,
// so COMMIT or ROLLBACK waits for the user to start it.
void QueryWorkspace::openTransactionTab(const QueryWorkspaceRules::TransactionItem &item)
{
    if (m_session)
        m_session->newTab(item.sql, item.title);
}

// The pointer leads into the session's own list, so use it before any call that can change the
// tabs, and never store it. Null covers no session, no tabs and an index outside the list: with 3
// tabs, -1 and 3 both give null.
const QueryTab *QueryWorkspace::activeTab() const
{
    if (!m_session || m_session->tabs().empty())
        return nullptr;
    const qsizetype index = m_session->tabIndex();
    if (index < 0 || index >= qsizetype(m_session->tabs().size()))
        return nullptr;
    return &m_session->tabs()[size_t(index)];
}

void QueryWorkspace::selectTab(const QUuid &id)
{
    if (!m_session)
        return;
    m_session->setActiveTab(id);
    // The selected row is kept by the session and not by this screen. Without the reset, a row
    // number picked in the former tab's result would be applied to the result of the new one.
    m_session->setSelectedRow(-1);
}

void QueryWorkspace::writeText(const QString &text)
{
    if (!m_session || m_session->tabs().empty())
        return;
    // Two writes, each finding the active tab afresh: the first one's redraw may change it.
    qsizetype index = m_session->tabIndex();
    // Works on a copy, and the session learns of the change only through setTab().
    QueryTab tab = m_session->tabs()[size_t(index)];
    tab.sql = text;
    m_session->setTab(index, std::move(tab));
    if (m_session->tabs().empty())
        return;
    index = m_session->tabIndex();
    // The copy was moved away by the first write, so it must be read again. The fresh one also
    // contains whatever that write and its redraw changed, which the second write would undo if it
    // used older data.
    tab = m_session->tabs()[size_t(index)];
    tab.dirty = true;
    m_session->setTab(index, std::move(tab));
}

// Takes the picker's position, which is also the position in m_pickerResults. An index of -1,
// meaning that nothing is chosen, is turned away along with positions beyond the list.
void QueryWorkspace::switchResultSet(int index)
{
    if (!m_session || index < 0 || index >= int(m_pickerResults.size()))
        return;
    // Must be a copy: the first setTab() can lead to refreshResults(), which assigns
    // m_pickerResults anew and would leave a reference dangling before the second write uses it.
    const QueryResult chosen = m_pickerResults[size_t(index)];
    if (m_session->tabs().empty())
        return;
    qsizetype position = m_session->tabIndex();
    QueryTab tab = m_session->tabs()[size_t(position)];
    tab.resultIndex = index;
    m_session->setTab(position, std::move(tab));
    if (m_session->tabs().empty())
        return;
    position = m_session->tabIndex();
    tab = m_session->tabs()[size_t(position)];
    tab.result = chosen;
    m_session->setTab(position, std::move(tab));
}

// The four parts below use the session without testing it, so they rely on the check made here and
// should not be called from elsewhere without one.
void QueryWorkspace::refresh()
{
    if (!m_session)
        return;
    refreshTabs();
    refreshToolbar();
    refreshEditor();
    refreshResults();
}

void QueryWorkspace::refreshTabs()
{
    const std::vector<QueryTab> &tabs = m_session->tabs();
    // The last remaining tab gets no close button. The count needs no place in the signature
    // below, since adding or removing a tab changes it anyway.
    const bool closable = tabs.size() >= 2;
    // Sums up what the strip shows: id, label and active mark of each tab, in order. Typing
    // triggers many refreshes, and an equal signature skips the costly rebuild, which would also
    // replace a button while it is in use. The control characters keep neighbouring parts from
    // running together.
    QString signature;
    for (const QueryTab &tab : tabs) {
        const bool active = tab.id == m_session->activeTab();
        signature += tab.id.toString() + u'\x1f' + QueryWorkspaceRules::tabLabel(tab) + u'\x1f'
            + (active ? u'1' : u'0') + u'\x1e';
    }
    if (signature == m_tabSignature)
        return;
    // Stored before the rebuild, so a refresh that starts during it with the same tabs returns at
    // the check above.
    m_tabSignature = signature;

    // The keyboard stays with the tab it was on while the buttons are made anew; a closed tab
    // hands it to the active one.
    QWidget *focus = QApplication::focusWidget();
    // Strictly inside the row: focus in the editor or on the new-tab button does not count, and is
    // then left alone at the end.
    const bool stripFocused = focus && m_tabRow->isAncestorOf(focus);
    QUuid focusedTab = m_session->activeTab();
    for (QWidget *each = focus; stripFocused && each && each != m_tabRow;
         each = each->parentWidget()) {
        // The focus may sit on a select or a close button, so the loop climbs the parents until it
        // meets the group. TabGroup has no Q_OBJECT macro, which is why this is a dynamic_cast and
        // not a qobject_cast.
        if (const auto *group = dynamic_cast<TabGroup *>(each); group
            && std::any_of(tabs.begin(), tabs.end(),
                [group](const QueryTab &tab) { return tab.id == group->tabId; }))
            focusedTab = group->tabId;
    }

    // takeAt() hands over the layout item, which is then deleted here, but not the widget inside
    // it. The stretch at the end is an item without a widget, hence the test.
    while (QLayoutItem *item = m_tabLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // May hold the button whose click is being handled.
            widget->hide();
            // Deletion waits for the event loop, so the old tab leaves the row now and cannot be
            // laid out or found among the new ones.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    QWidget *activeGroup = nullptr;
    // Made after the rest of the window, the buttons go where the strip is in the Tab order:
    // after the new-tab button first, which then moves behind them.
    QWidget *previous = m_newTabButton;
    QWidget *refocus = nullptr;
    for (const QueryTab &tab : tabs) {
        const bool active = tab.id == m_session->activeTab();
        auto *group = new TabGroup(tab.id, active, m_tabRow);
        group->setObjectName(QStringLiteral("tab"));
        auto *groupLayout = new QHBoxLayout(group);
        groupLayout->setContentsMargins(15, 0, 15, 0);
        groupLayout->setSpacing(13);

        const QColor colour = active ? Palette::accent() : SystemColor::secondaryLabel();
        auto *select = new TabSelectButton(QueryWorkspaceRules::tabLabel(tab), colour, group);
        select->setObjectName(QStringLiteral("tabSelect"));
        // The handlers below run long after this loop and need an id of their own, as the tab
        // reference leads into the session's list.
        const QUuid id = tab.id;
        connect(select, &QAbstractButton::clicked, this, [this, id] { selectTab(id); });
        groupLayout->addWidget(select);
        QWidget::setTabOrder(previous, select);
        previous = select;
        // Focus that was on a close button comes back on the select button of the same tab.
        if (stripFocused && id == focusedTab)
            refocus = select;

        if (closable) {
            auto *close = new QToolButton(group);
            close->setObjectName(QStringLiteral("tabClose"));
            close->setAutoRaise(true);
            close->setIcon(Symbols::icon(QStringLiteral("xmark"), Palette::muted()));
            close->setIconSize(QSize(10, 10));
            close->setAccessibleName(QStringLiteral("Close ") + tab.title);
            close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
            connect(close, &QToolButton::clicked, this, [this, id] {
                if (m_session)
                    m_session->closeTab(id);
            });
            groupLayout->addWidget(close);
            QWidget::setTabOrder(previous, close);
            previous = close;
        }
        m_tabLayout->addWidget(group);
        if (active)
            activeGroup = group;
    }
    m_tabLayout->addStretch(1);
    // With two tabs the order ends up as select 1, close 1, select 2, close 2, new tab.
    QWidget::setTabOrder(previous, m_newTabButton);
    m_tabScroll->setActiveTab(activeGroup);
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
}

// Disabling the toolbar disables everything in it, so Run, Explain, Transaction, Open and Save are
// all locked by one switch while the session is busy.
void QueryWorkspace::refreshToolbar()
{
    const bool enabled = !m_session->busy();
    if (m_toolbar->isEnabled() != enabled)
        m_toolbar->setEnabled(enabled);
}

void QueryWorkspace::refreshEditor()
{
    const QueryTab *tab = activeTab();
    // Runs on every refresh, before the early return below, so that the text follows a tab change
    // even when the completion words stay the same. Without a tab the editor is emptied.
    m_editor->setText(tab ? tab->sql : QString());
    // A copy held here keeps the catalogue's data alive: shared data means unchanged.
    if (m_completedFrom && m_completedFrom->isSharedWith(m_session->tables())
        && m_completedDatabase == m_session->database()
        && m_completedColumns == m_session->columns())
        return;
    // The three values are stored together as the state that the words were built from. The
    // database name counts too: the same catalogue yields other tables under another name. On the
    // first call nothing is stored yet, so the words are built.
    m_completedFrom = m_session->tables();
    m_completedDatabase = m_session->database();
    m_completedColumns = m_session->columns();
    // A database missing from the catalogue gives a null table list, and the completions then hold
    // just the column names.
    const auto tables = m_session->tables().constFind(m_session->database());
    const QStringList words = QueryWorkspaceRules::completionWords(
        m_session->columns(), tables == m_session->tables().constEnd() ? nullptr : &tables.value());
    if (words != m_editor->completions())
        m_editor->setCompletions(words);
}

// Updates the header first, then picks one of three panes: the empty one without a result, the
// message for a result without fields, and the grid otherwise. The early returns leave the grid
// with its old content, which stays hidden behind the other pane.
void QueryWorkspace::refreshResults()
{
    const QueryTab *tab = activeTab();
    // Picker: only for two or more result sets.
    m_pickerResults = tab ? tab->results : std::vector<QueryResult>();
    const bool picker = m_pickerResults.size() >= 2;
    const QStringList labels
        = QueryWorkspaceRules::resultSetLabels(qsizetype(m_pickerResults.size()));
    {
        // Refilling and moving the picker changes its current index, which would otherwise be
        // signalled as though something had been chosen.
        const QSignalBlocker blocker(m_resultPicker);
        QStringList shown;
        for (int index = 0; index < m_resultPicker->count(); ++index)
            shown.append(m_resultPicker->itemText(index));
        if (shown != labels) {
            m_resultPicker->clear();
            m_resultPicker->addItems(labels);
        }
        // Set after the refill, because a combo box selects its first entry by itself when items
        // are added to an empty one. Without a tab, -1 clears the choice.
        const int wanted = tab ? int(tab->resultIndex) : -1;
        if (m_resultPicker->currentIndex() != wanted)
            m_resultPicker->setCurrentIndex(wanted);
    }
    // isVisible() is false for everything until the window is shown, as in the first refresh from
    // the constructor. isVisibleTo() tells whether the picker itself is hidden within its header.
    if (m_resultPicker->isVisibleTo(m_resultHeader) != picker)
        m_resultPicker->setVisible(picker);

    // The two branches differ in kind, so this makes a copy of the result, and the reference keeps
    // it alive to the end of the method. It stays valid even if a call below changes the session's
    // tabs.
    const std::optional<QueryResult> &shown = tab ? tab->result : std::optional<QueryResult>();
    const QString counts = shown ? QueryWorkspaceRules::countsText(*shown) : QString();
    if (m_counts->text() != counts)
        m_counts->setText(counts);
    if (m_counts->isVisibleTo(m_resultHeader) != bool(shown))
        m_counts->setVisible(bool(shown));
    // The label's text is fixed, and only the flag in the result decides whether it shows. The row
    // limit is not applied here.
    const bool truncated = shown && shown->truncated;
    if (m_truncated->isVisibleTo(m_resultHeader) != truncated)
        m_truncated->setVisible(truncated);

    if (!shown) {
        if (m_resultArea->currentWidget() != m_emptyPane)
            m_resultArea->setCurrentWidget(m_emptyPane);
        return;
    }
    // A statement that returns no columns, such as an UPDATE, has nothing for a grid to show. A
    // SELECT that matches no rows still has fields and gets the grid.
    if (shown->fields.empty()) {
        if (m_message->text() != shown->message)
            m_message->setText(shown->message);
        const QString elapsed = QueryWorkspaceRules::completedText(shown->elapsed);
        if (m_elapsed->text() != elapsed)
            m_elapsed->setText(elapsed);
        if (m_resultArea->currentWidget() != m_messagePane)
            m_resultArea->setCurrentWidget(m_messagePane);
        return;
    }
    m_grid->setResult(*shown);
    m_grid->setEditable(
        QueryWorkspaceRules::gridEditable(m_session->busy(), m_session->profile().readOnly));
    // Follows setResult() because the row number refers to the rows of that result. The grid is
    // brought to the front last, already filled.
    m_grid->setSelectedRow(m_session->selectedRow());
    if (m_resultArea->currentWidget() != m_grid)
        m_resultArea->setCurrentWidget(m_grid);
}

} // namespace Velmorant
