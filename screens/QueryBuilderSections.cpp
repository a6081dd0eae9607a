/*
 * Shows a session's BuilderSpec as the six sections of a query builder and turns user input back
 * into edits of that spec. The path is a loop: refresh() fills the controls from the spec, a
 * control's handler hands a small edit to the view's editBuilder(), and a later refresh() shows
 * the outcome. The QueryBuilderEdits functions hold the rules that need no widgets. Rows and cards
 * are rebuilt when a signature string changes, so focus and half-typed text survive ordinary
 * edits. refresh() needs a session, while resetSeen() and reactToTableChange() also cope with
 * none.
 */
#include "screens/QueryBuilderSections.h"

#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "controls/PlainText.h"
#include "controls/Symbols.h"
#include "controls/TextField.h"
#include "screens/QueryBuilderView.h"
#include "screens/QueryLook.h"
#include "session/ServerSession.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmorant {

namespace QueryBuilderEdits {

// Each name serves both as the picker's label and as the value stored in BuilderColumn::aggregate.
// The list is a function-local static, so the returned reference stays valid for the rest of the
// program.
const QStringList &aggregates()
{
    static const QStringList list = {QStringLiteral("COUNT"), QStringLiteral("SUM"),
        QStringLiteral("AVG"), QStringLiteral("MIN"), QStringLiteral("MAX")};
    return list;
}

// The edits that follow a new source table, as separate steps so that the caller can check between
// them that the session still exists. The table itself, the limit, the distinct flag and the sort
// direction are left alone; what named columns of the old table is emptied. The database is
// captured by value because the steps outlive this call.
std::vector<std::function<void(BuilderSpec &)>> tableChangeSteps(const QString &database)
{
    return {
        [database](BuilderSpec &builder) { builder.database = database; },
        [](BuilderSpec &builder) { builder.columns.clear(); },
        [](BuilderSpec &builder) { builder.filters.clear(); },
        [](BuilderSpec &builder) { builder.joins.clear(); },
        [](BuilderSpec &builder) { builder.groupBy.clear(); },
        [](BuilderSpec &builder) { builder.orderBy.clear(); },
    };
}

// Compares ids alone, so a column counts as selected whatever its aggregate is.
bool hasColumn(const BuilderSpec &builder, const QString &id)
{
    return std::any_of(builder.columns.begin(), builder.columns.end(),
        [&](const BuilderColumn &column) { return column.id() == id; });
}

// A ticked column goes to the end, so the selection keeps the order of ticking, not the order of
// the options. It starts without an aggregate even if the option carries one. Adding does not look
// for an existing entry: callers are expected to report changes of a box, not its state over and
// over. Unticking drops the entry together with its aggregate.
void setColumnChecked(BuilderSpec &builder, const BuilderColumn &option, bool checked)
{
    const QString id = option.id();
    if (checked) {
        builder.columns.push_back(BuilderColumn {option.table, option.name, QString()});
        return;
    }
    std::erase_if(builder.columns, [&](const BuilderColumn &column) { return column.id() == id; });
}

// An empty result means either that the column has no aggregate or that it is not selected; use
// hasColumn() to tell the two apart.
QString aggregateOf(const BuilderSpec &builder, const QString &id)
{
    for (const BuilderColumn &column : builder.columns) {
        if (column.id() == id)
            return column.aggregate;
    }
    return QString();
}

// Changes the first entry with this id, the same one aggregateOf() reads. For an id that is not
// selected nothing happens, so an aggregate cannot select a column by itself.
void setAggregate(BuilderSpec &builder, const QString &id, const QString &aggregate)
{
    for (BuilderColumn &column : builder.columns) {
        if (column.id() == id) {
            column.aggregate = aggregate;
            return;
        }
    }
}

// Replaces the selection instead of adding to it: the columns end up in the order of the options,
// and aggregates chosen before are lost.
void selectAll(BuilderSpec &builder, const std::vector<BuilderColumn> &options)
{
    builder.columns.clear();
    for (const BuilderColumn &option : options)
        builder.columns.push_back(BuilderColumn {option.table, option.name, QString()});
}

// Decides whether the Group by section offers its check boxes; one aggregated column is enough.
bool hasAggregate(const BuilderSpec &builder)
{
    return std::any_of(builder.columns.begin(), builder.columns.end(),
        [](const BuilderColumn &column) { return !column.aggregate.isEmpty(); });
}

// Ids are kept in the order they were ticked. Removal takes out every occurrence, so one untick is
// enough even if an id got into the list twice.
void setGrouped(BuilderSpec &builder, const QString &id, bool grouped)
{
    if (grouped)
        builder.groupBy.append(id);
    else
        builder.groupBy.removeAll(id);
}

// Columns that may stand left of the "=" in a join: those of any table but the joined one. With
// options users.id, orders.id and orders.user_id and a join to orders, this keeps users.id and
// rightOptions() keeps the other two.
std::vector<BuilderColumn> leftOptions(
    const std::vector<BuilderColumn> &options, const BuilderJoin &join)
{
    std::vector<BuilderColumn> kept;
    std::copy_if(options.begin(), options.end(), std::back_inserter(kept),
        [&](const BuilderColumn &option) { return option.table != join.table; });
    return kept;
}

// The exact complement of leftOptions(): an option lands in one of the two lists and never in
// both. While the join has no table yet, options with a table name all fall to the left side and
// the right list stays empty.
std::vector<BuilderColumn> rightOptions(
    const std::vector<BuilderColumn> &options, const BuilderJoin &join)
{
    std::vector<BuilderColumn> kept;
    std::copy_if(options.begin(), options.end(), std::back_inserter(kept),
        [&](const BuilderColumn &option) { return option.table == join.table; });
    return kept;
}

// The source table is taken out so that a join offers other tables only. The order of the
// catalogue is kept, and the names are compared exactly, including case.
QStringList joinTables(const QStringList &tables, const QString &sourceTable)
{
    QStringList kept;
    for (const QString &table : tables) {
        if (table != sourceTable)
            kept.append(table);
    }
    return kept;
}

// Operators such as IS NULL take no operand. The test is a case-sensitive search for "NULL" in the
// operator's text, so an operator added later with that word in it hides the value row as well.
bool showsValue(const BuilderFilter &filter)
{
    return !filter.operation.contains(QStringLiteral("NULL"));
}

// Reads a row limit as typed. " 250 " gives 250, while "", "12a" and a number too large for 64
// bits give no value, which callers take as "leave the limit as it is". Zero and negative numbers
// are returned as read.
std::optional<int64_t> parseLimit(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale makes the same text mean the same number whatever the system's language
    // settings are.
    const qlonglong number = QLocale::c().toLongLong(trimmed, &ok);
    if (!ok)
        return std::nullopt;
    return int64_t(number);
}

} // namespace QueryBuilderEdits

namespace {

using namespace QueryLook;

// A join or filter card: a faint rounded plate.
class CardPlate : public QWidget {
public:
    explicit CardPlate(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        // The alpha works out as qRound(6.375) = 6 of 255, black that merely tints whatever
        // background lies below.
        painter.fillPath(path, QColor(0, 0, 0, qRound(255 * 0.025)));
    }
};

// Empties a layout of rows or cards before it is filled again. It handles items that hold widgets,
// which is what the callers put in; the children of a nested layout would not be removed.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // May hold the button whose click is being handled: hidden and detached now,
            // deleted once the event loop is back.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller. The item does not own its widget, so
        // deleting it here leaves the widget to deleteLater().
        delete item;
    }
}

// Compares with isVisibleTo() the parent instead of isVisible(), which is false for everything
// while the screen itself is hidden. That way the wanted state is judged correctly before the
// first show, and setVisible() is called just for a real change.
void setShown(QWidget *widget, bool shown)
{
    if (widget->isVisibleTo(widget->parentWidget()) != shown)
        widget->setVisible(shown);
}

// Setting a box from code emits toggled() just as a click does. Without the blocker a refresh
// would come back through the handlers as a user's edit and, for a column, add or remove an entry
// in the builder.
void setChecked(QCheckBox *box, bool checked)
{
    if (box->isChecked() == checked)
        return;
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

// A text that differs when the tables, names or order of the options differ. The two control
// characters mark the end of table and name: without them table "ab" with column "c" would look
// the same as table "a" with column "bc".
QString optionsSignature(const std::vector<BuilderColumn> &options)
{
    QString signature;
    for (const BuilderColumn &option : options)
        signature += option.table + u'\x1f' + option.name + u'\x1e';
    return signature;
}

} // namespace

// Reports the value behind the chosen entry, not its label. activated() comes from the user's
// choice and not from setCurrentIndex(), so filling the picker from the builder does not call the
// handler. A picker without a handler is allowed.
QueryBuilderPicker::QueryBuilderPicker(QWidget *parent)
    : Picker(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_values.size() && m_onChosen)
            m_onChosen(m_values[index]);
    });
}

// Replaces the entries but keeps the selected value if the new list still has it, even at another
// position. The two lists run in parallel and must have the same length, because an index into one
// is used for the other. Calling this on every refresh is cheap, since equal lists return at once.
void QueryBuilderPicker::setEntries(const QStringList &labels, const QStringList &values)
{
    if (labels == m_labels && values == m_values)
        return;
    // Must be read before m_values is replaced, as the current index refers to the old list.
    const QString current = currentIndex() >= 0 && currentIndex() < m_values.size()
        ? m_values[currentIndex()]
        : QString();
    const QSignalBlocker blocker(this);
    m_labels = labels;
    m_values = values;
    clear();
    for (qsizetype index = 0; index < labels.size(); ++index)
        addItem(labels[index]);
    // A value that is gone gives -1, which leaves the picker without a selection. On the first
    // fill the value sought is empty, so a list with an empty value at the front, such as
    // "Table…", starts on that entry; others wait for setSelection().
    setCurrentIndex(int(m_values.indexOf(current)));
}

// Shows a value from the builder without reporting it back. A value missing from the entries
// clears the selection on screen and leaves the builder untouched.
void QueryBuilderPicker::setSelection(const QString &value)
{
    const int index = int(m_values.indexOf(value));
    if (currentIndex() == index)
        return;
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
}

// The caption is created here but not placed: the derived section adds it to the layout, either
// alone or in a header beside its buttons.
QueryBuilderSection::QueryBuilderSection(QueryBuilderView *view, const QString &number,
    const QString &title, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_layout(new QVBoxLayout(this))
    , m_caption(QueryBuilderView::section(number, title, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

ServerSession *QueryBuilderSection::session() const
{
    return m_view->session();
}

// Table names of the session's current database. The list is empty both when the database has no
// tables and when the catalogue holds no entry for it yet. A session is required.
QStringList QueryBuilderSection::databaseTables() const
{
    QStringList names;
    const auto found = session()->tables().constFind(session()->database());
    if (found == session()->tables().constEnd())
        return names;
    for (const TableInfo &table : found.value())
        names.append(table.name);
    return names;
}

// 01 Source

QueryBuilderSourceSection::QueryBuilderSourceSection(QueryBuilderView *view, QWidget *parent)
    : QueryBuilderSection(view, QStringLiteral("01"), QStringLiteral("Source"), 13, parent)
{
    setObjectName(QStringLiteral("sourceSection"));
    m_layout->addWidget(m_caption);
    m_noDatabase = textLabel(QStringLiteral("Choose a database in the sidebar first."), 14,
        SystemColor::secondaryLabel(), this);
    m_noDatabase->setObjectName(QStringLiteral("noDatabaseHint"));
    m_layout->addWidget(m_noDatabase);

    // The parts of this line share one widget so that refresh() can hide them together when there
    // is no database.
    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    m_databaseName = textLabel(QString(), 14, Palette::muted(), m_row);
    m_databaseName->setObjectName(QStringLiteral("sourceDatabase"));
    row->addWidget(m_databaseName);
    row->addWidget(textLabel(QStringLiteral("/"), 14, Palette::muted(), m_row));
    m_table = new QueryBuilderPicker(m_row);
    m_table->setObjectName(QStringLiteral("sourceTable"));
    m_table->setAccessibleName(QStringLiteral("Table"));
    m_table->setOnChosen([this](const QString &table) {
        // The edit borrows the handler's argument by reference, so editBuilder() has to run it
        // before returning. The same holds for the other edits in these sections that capture with
        // [&].
        m_view->editBuilder([&](BuilderSpec &builder) { builder.table = table; });
    });
    row->addWidget(m_table);
    row->addStretch(1);
    m_layout->addWidget(m_row);

    m_distinct = new QCheckBox(QStringLiteral("Distinct rows"), this);
    m_distinct->setObjectName(QStringLiteral("distinctRows"));
    m_distinct->setFont(pixelFont(m_distinct, 13));
    connect(m_distinct, &QCheckBox::toggled, this, [this](bool on) {
        m_view->editBuilder([&](BuilderSpec &builder) { builder.distinct = on; });
    });
    m_layout->addWidget(m_distinct);
}

// Takes the builder's present table as already known, so that the next reactToTableChange() does
// not treat it as a change and clear the builder. Without a session the remembered table stays as
// it was.
void QueryBuilderSourceSection::resetSeen()
{
    if (session())
        m_seenTable = session()->builder().table;
}

// Resets what depended on the old source table and asks for the new table's columns. Returns true
// if it took up a change, also when the session went away halfway; false means there was nothing
// to do.
bool QueryBuilderSourceSection::reactToTableChange()
{
    ServerSession *current = session();
    if (!current || current->builder().table == m_seenTable)
        return false;
    // Remembered before the edits below, so that a nested call during them finds no difference and
    // does not start over. It also comes before the visibility test: a change made while the
    // screen is hidden counts as seen, and the builder keeps its columns, joins and filters.
    m_seenTable = current->builder().table;
    if (!m_view->isVisible())
        return false;
    // Copies and a guarded pointer, because an edit may set off other code: m_seenTable could
    // change meanwhile, and the session could be destroyed between two steps.
    const QString table = m_seenTable;
    QPointer<ServerSession> guard = current;
    for (const auto &step : QueryBuilderEdits::tableChangeSteps(current->database())) {
        if (!guard)
            return true;
        m_view->editBuilder(step);
    }
    if (guard)
        guard->loadBuilderColumns(table);
    return true;
}

// Without a database only the hint is shown and the rest is left unfilled. The options are not
// needed here, since the table list comes from the session's catalogue.
void QueryBuilderSourceSection::refresh(const std::vector<BuilderColumn> &)
{
    const QString database = session()->database();
    const bool hasDatabase = !database.isEmpty();
    setShown(m_noDatabase, !hasDatabase);
    setShown(m_row, hasDatabase);
    setShown(m_distinct, hasDatabase);
    if (!hasDatabase)
        return;
    if (m_databaseName->text() != database)
        m_databaseName->setText(database);
    // A copy held here keeps the catalogue's data alive: shared data means unchanged.
    if (!m_listedFrom || !m_listedFrom->isSharedWith(session()->tables())
        || m_listedDatabase != database) {
        m_listedFrom = session()->tables();
        m_listedDatabase = database;
        const QStringList tables = databaseTables();
        // The leading entry has an empty value, so a builder without a table selects it through
        // setSelection().
        m_table->setEntries(QStringList {QStringLiteral("Choose a table…")} + tables,
            QStringList {QString()} + tables);
    }
    // Has to follow setEntries(): the value is looked up in the list that is current at this
    // moment.
    m_table->setSelection(session()->builder().table);
    setChecked(m_distinct, session()->builder().distinct);
}

// 02 Columns

QueryBuilderColumnsSection::QueryBuilderColumnsSection(QueryBuilderView *view, QWidget *parent)
    : QueryBuilderSection(view, QStringLiteral("02"), QStringLiteral("Columns"), 12, parent)
{
    setObjectName(QStringLiteral("columnsSection"));
    auto *header = new QHBoxLayout;
    header->addWidget(m_caption);
    header->addStretch(1);
    auto *all = new QPushButton(QStringLiteral("All"), this);
    all->setObjectName(QStringLiteral("allColumns"));
    all->setFont(pixelFont(all, 12));
    all->setAutoDefault(false);
    connect(all, &QPushButton::clicked, this, [this] {
        // Works on its own copy, so the list stays intact even if the edit makes the view compute
        // its options anew.
        const std::vector<BuilderColumn> options = m_view->options();
        m_view->editBuilder(
            [&](BuilderSpec &builder) { QueryBuilderEdits::selectAll(builder, options); });
    });
    header->addWidget(all);
    auto *none = new QPushButton(QStringLiteral("None"), this);
    none->setObjectName(QStringLiteral("noColumns"));
    none->setFont(pixelFont(none, 12));
    none->setAutoDefault(false);
    connect(none, &QPushButton::clicked, this,
        [this] { m_view->editBuilder([](BuilderSpec &builder) { builder.columns.clear(); }); });
    header->addWidget(none);
    m_layout->addLayout(header);

    m_emptyHint
        = QueryBuilderView::hint(QStringLiteral("Choose a source table to see its columns."), this);
    m_layout->addWidget(m_emptyHint);
    m_rowsBox = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    m_layout->addWidget(m_rowsBox);
    m_layout->addWidget(QueryBuilderView::hint(
        QStringLiteral("No selection means all columns from the source table."), this));
}

// Works in two stages: the rows are built again if the options changed, then the state of each row
// is brought in line with the builder. Keeping the rows otherwise matters, because the box or
// picker being used would be replaced under the user's hands.
void QueryBuilderColumnsSection::refresh(const std::vector<BuilderColumn> &options)
{
    const BuilderSpec &builder = session()->builder();
    const ColumnMap &known = session()->builderColumns();
    QString signature = optionsSignature(options);
    // The key marks are part of the signature, as a column may turn out to be primary after its
    // row was built. Two options of which the first is primary add "k-" at the end; once that was
    // "--", the difference rebuilds the rows and the icon appears.
    for (const BuilderColumn &option : options)
        signature += QueryBuilderRules::isPrimary(builder.database, option, known) ? u'k' : u'-';
    if (signature != m_signature) {
        m_signature = signature;
        // Kept beside the rows: m_options[i] belongs to m_rows[i], and the loop at the end relies
        // on both having the same length and order.
        m_options = options;
        clearLayout(m_rowsLayout);
        m_rows.clear();
        QStringList labels {QStringLiteral("No aggregate")};
        labels += QueryBuilderEdits::aggregates();
        QStringList values {QString()};
        values += QueryBuilderEdits::aggregates();
        for (size_t index = 0; index < options.size(); ++index) {
            // A copy, because the handler below captures it and lives as long as the check box,
            // long after the caller's list.
            const BuilderColumn option = options[index];
            auto *line = new QWidget(m_rowsBox);
            line->setObjectName(QStringLiteral("columnRow"));
            auto *lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->setSpacing(6);
            auto *check = new QCheckBox(verbatim(option.label()), line);
            check->setObjectName(QStringLiteral("columnCheck"));
            check->setFont(monospacedFont(13));
            if (QueryBuilderRules::isPrimary(builder.database, option, known)) {
                check->setIcon(Symbols::icon(QStringLiteral("key.horizontal"), Palette::accent()));
                check->setProperty("primary", true);
            }
            connect(check, &QCheckBox::toggled, this, [this, option](bool on) {
                m_view->editBuilder([&](BuilderSpec &spec) {
                    QueryBuilderEdits::setColumnChecked(spec, option, on);
                });
            });
            lineLayout->addWidget(check);
            lineLayout->addStretch(1);
            auto *aggregate = new QueryBuilderPicker(line);
            aggregate->setObjectName(QStringLiteral("aggregatePicker"));
            aggregate->setAccessibleName(QStringLiteral("Aggregate"));
            aggregate->setFont(pixelFont(aggregate, 12));
            aggregate->setFixedWidth(113);
            aggregate->setEntries(labels, values);
            const QString id = option.id();
            aggregate->setOnChosen([this, id](const QString &value) {
                m_view->editBuilder(
                    [&](BuilderSpec &spec) { QueryBuilderEdits::setAggregate(spec, id, value); });
            });
            lineLayout->addWidget(aggregate);
            m_rowsLayout->addWidget(line);
            m_rows.push_back(Row {check, aggregate});
        }
    }
    setShown(m_emptyHint, options.empty());
    setShown(m_rowsBox, !options.empty());
    for (size_t index = 0; index < m_rows.size(); ++index) {
        const QString id = m_options[index].id();
        const bool checked = QueryBuilderEdits::hasColumn(builder, id);
        setChecked(m_rows[index].check, checked);
        // The aggregate picker shows for selected columns only, since setAggregate() has no entry
        // to change for the others.
        setShown(m_rows[index].aggregate, checked);
        if (checked)
            m_rows[index].aggregate->setSelection(QueryBuilderEdits::aggregateOf(builder, id));
    }
}

// Cards

template <typename Entry, typename Card>
QueryBuilderCardsSection<Entry, Card>::QueryBuilderCardsSection(QueryBuilderView *view,
    const QString &number, const QString &title, std::vector<Entry> BuilderSpec::*entries,
    QWidget *parent)
    : QueryBuilderSection(view, number, title, 12, parent)
    , m_entries(entries)
{
}

// Builds the header, the box for the cards and the hint for an empty list. The derived constructor
// calls it once its header controls exist; it must come before the first placeCards(), which uses
// the widgets made here.
template <typename Entry, typename Card>
void QueryBuilderCardsSection<Entry, Card>::layOut(
    const std::vector<QWidget *> &controls, const QString &emptyHint)
{
    auto *header = new QHBoxLayout;
    header->addWidget(m_caption);
    header->addStretch(1);
    for (QWidget *control : controls)
        header->addWidget(control);
    m_layout->addLayout(header);
    m_cardsBox = new QWidget(this);
    m_cardsLayout = new QVBoxLayout(m_cardsBox);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(12);
    m_layout->addWidget(m_cardsBox);
    m_emptyHint = QueryBuilderView::hint(emptyHint, this);
    m_layout->addWidget(m_emptyHint);
}

// Makes m_cards match the entries one to one and in the same order, so that the refresh loops can
// pair them by index. Filling the cards with values is left to the caller.
template <typename Entry, typename Card>
void QueryBuilderCardsSection<Entry, Card>::placeCards(const std::vector<Entry> &entries)
{
    QString signature;
    // Ids alone decide on a rebuild. Adding, removing or reordering entries changes the text;
    // editing a field does not, so a value field keeps its focus and cursor while the user types.
    // The ids need no separator, as the text form of a QUuid has a fixed length.
    for (const Entry &entry : entries)
        signature += entry.id.toString();
    if (signature != m_signature) {
        m_signature = signature;
        clearLayout(m_cardsLayout);
        m_cards.clear();
        for (const Entry &entry : entries) {
            auto *plate = new CardPlate(m_cardsBox);
            auto *layout = new QVBoxLayout(plate);
            layout->setContentsMargins(11, 11, 11, 11);
            // The derived section fills the plate and returns pointers to its controls. These
            // pointers are owned by the plate and go stale when clearLayout() removes it, which is
            // why m_cards is cleared together with the layout.
            m_cards.push_back(makeCard(entry, plate, layout));
            m_cardsLayout->addWidget(plate);
        }
    }
    setShown(m_cardsBox, !entries.empty());
    setShown(m_emptyHint, entries.empty());
}

// Finds the entry by id when the edit happens, not by an index or pointer stored in the handler,
// which earlier removals would have shifted. If the entry is gone nothing is changed. Entries
// sharing an id would all be edited, so ids have to be unique within the list.
template <typename Entry, typename Card>
void QueryBuilderCardsSection<Entry, Card>::editEntry(
    const QUuid &id, const std::function<void(Entry &)> &edit)
{
    m_view->editBuilder([&](BuilderSpec &builder) {
        for (Entry &entry : builder.*m_entries) {
            if (entry.id == id)
                edit(entry);
        }
    });
}

// Clicking it drops the entry, which changes the signature in placeCards(); the refresh then takes
// down the card that holds this very button. The deferred deletion in clearLayout() is what makes
// that possible.
template <typename Entry, typename Card>
QToolButton *QueryBuilderCardsSection<Entry, Card>::removeButton(const QUuid &id, QWidget *card)
{
    auto *button = new QToolButton(card);
    button->setObjectName(QStringLiteral("removeButton"));
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(QStringLiteral("xmark")));
    button->setAccessibleName(QStringLiteral("Remove"));
    connect(button, &QToolButton::clicked, this, [this, id] {
        m_view->editBuilder([&](BuilderSpec &builder) {
            std::erase_if(builder.*m_entries, [&](const Entry &entry) { return entry.id == id; });
        });
    });
    return button;
}

// The member functions are defined in this source file, so other files can link just against the
// instantiations listed here. A further kind of card needs its own line.
template class QueryBuilderCardsSection<BuilderJoin, QueryBuilderJoinCard>;
template class QueryBuilderCardsSection<BuilderFilter, QueryBuilderFilterCard>;

// 03 Joins

QueryBuilderJoinsSection::QueryBuilderJoinsSection(QueryBuilderView *view, QWidget *parent)
    : QueryBuilderCardsSection(
        view, QStringLiteral("03"), QStringLiteral("Joins"), &BuilderSpec::joins, parent)
{
    setObjectName(QStringLiteral("joinsSection"));
    m_add
        = new QPushButton(Symbols::icon(QStringLiteral("plus")), QStringLiteral("Add join"), this);
    m_add->setObjectName(QStringLiteral("addJoin"));
    m_add->setFont(pixelFont(m_add, 12));
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_view->editBuilder([](BuilderSpec &builder) { builder.joins.push_back(BuilderJoin()); });
    });
    layOut({m_add}, QStringLiteral("Connect related tables with LEFT, INNER, or RIGHT joins."));
}

// Records the tables of the present joins as known, so that the next refresh() does not ask for
// their columns again. Without a session the record is simply emptied.
void QueryBuilderJoinsSection::resetSeen()
{
    m_seenTables.clear();
    if (!session())
        return;
    for (const BuilderJoin &join : session()->builder().joins)
        m_seenTables.insert(join.id, join.table);
}

// Builds the controls of one join, with kind, table and remove button above and the two compared
// columns below. The handlers capture the id and not the entry, since the reference passed in does
// not outlive the call. Values are filled in by refresh().
QueryBuilderJoinCard QueryBuilderJoinsSection::makeCard(
    const BuilderJoin &join, QWidget *plate, QVBoxLayout *layout)
{
    const QUuid id = join.id;
    plate->setObjectName(QStringLiteral("joinCard"));
    layout->setSpacing(9);
    auto *first = new QHBoxLayout;
    auto *kind = new QueryBuilderPicker(plate);
    kind->setObjectName(QStringLiteral("joinKind"));
    kind->setAccessibleName(QStringLiteral("Type"));
    kind->setFixedWidth(120);
    kind->setEntries(BuilderSpec::joinKinds(), BuilderSpec::joinKinds());
    kind->setOnChosen([this, id](const QString &value) {
        editEntry(id, [&](BuilderJoin &edited) { edited.kind = value; });
    });
    first->addWidget(kind);
    auto *table = new QueryBuilderPicker(plate);
    table->setObjectName(QStringLiteral("joinTable"));
    table->setAccessibleName(QStringLiteral("Table"));
    table->setOnChosen([this, id](const QString &value) {
        editEntry(id, [&](BuilderJoin &edited) { edited.table = value; });
    });
    first->addWidget(table, 1);
    first->addWidget(removeButton(id, plate));
    layout->addLayout(first);
    auto *second = new QHBoxLayout;
    auto *left = QueryBuilderView::columnPicker(QStringLiteral("Left column"), plate);
    left->setObjectName(QStringLiteral("joinLeft"));
    left->setOnChosen([this, id](const QString &value) {
        editEntry(id, [&](BuilderJoin &edited) { edited.left = value; });
    });
    second->addWidget(left);
    second->addWidget(textLabel(QStringLiteral("="), 13, Palette::muted(), plate));
    auto *right = QueryBuilderView::columnPicker(QStringLiteral("Right column"), plate);
    right->setObjectName(QStringLiteral("joinRight"));
    right->setOnChosen([this, id](const QString &value) {
        editEntry(id, [&](BuilderJoin &edited) { edited.right = value; });
    });
    second->addWidget(right);
    second->addStretch(1);
    layout->addLayout(second);
    return QueryBuilderJoinCard {kind, table, left, right};
}

// Finds joins whose table changed, updates the cards and only then asks for the missing columns.
// Options must already be set when a selection is made, so each picker gets its entries first.
void QueryBuilderJoinsSection::refresh(const std::vector<BuilderColumn> &options)
{
    const BuilderSpec &builder = session()->builder();
    const std::vector<BuilderJoin> joins = builder.joins;

    // A join's table that changed while the screen is shown asks for that table's columns.
    QHash<QUuid, QString> seen;
    QStringList toLoad;
    for (const BuilderJoin &join : joins) {
        const auto before = m_seenTables.constFind(join.id);
        // A join seen for the first time is recorded without loading. If a join was recorded with
        // no table and now names orders, orders is queued once; the next refresh() finds orders on
        // both sides and queues nothing. Changes made while the screen is hidden are recorded in
        // the same way but not loaded.
        if (before != m_seenTables.constEnd() && before.value() != join.table
            && m_view->isVisible())
            toLoad.append(join.table);
        seen.insert(join.id, join.table);
    }
    // Replaced as a whole, which also forgets removed joins. It happens before the loading below,
    // so that a refresh set off by it does not ask for the same table again.
    m_seenTables = seen;

    const bool hasTable = !builder.table.isEmpty();
    if (m_add->isEnabled() != hasTable)
        m_add->setEnabled(hasTable);

    placeCards(joins);
    const QStringList tables = QueryBuilderEdits::joinTables(databaseTables(), builder.table);
    // Bounded by both lists, so a card is never paired with an entry that does not exist.
    for (size_t index = 0; index < m_cards.size() && index < joins.size(); ++index) {
        const BuilderJoin &join = joins[index];
        QueryBuilderJoinCard &card = m_cards[index];
        card.kind->setSelection(join.kind);
        card.table->setEntries(
            QStringList {QStringLiteral("Table…")} + tables, QStringList {QString()} + tables);
        card.table->setSelection(join.table);
        card.left->setOptions(QueryBuilderEdits::leftOptions(options, join));
        card.left->setSelection(join.left);
        card.right->setOptions(QueryBuilderEdits::rightOptions(options, join));
        card.right->setSelection(join.right);
    }

    // Left until the cards are done, because loading acts on the session from which the sections
    // read.
    for (const QString &table : toLoad)
        session()->loadBuilderColumns(table);
}

// 04 Filters

QueryBuilderFiltersSection::QueryBuilderFiltersSection(QueryBuilderView *view, QWidget *parent)
    : QueryBuilderCardsSection(
        view, QStringLiteral("04"), QStringLiteral("Filters"), &BuilderSpec::filters, parent)
{
    setObjectName(QStringLiteral("filtersSection"));
    m_match = new QueryBuilderPicker(this);
    m_match->setObjectName(QStringLiteral("matchPicker"));
    m_match->setAccessibleName(QStringLiteral("Match"));
    m_match->setFont(pixelFont(m_match, 12));
    m_match->setFixedWidth(100);
    m_match->setEntries({QStringLiteral("Match all"), QStringLiteral("Match any")},
        {QStringLiteral("all"), QStringLiteral("any")});
    m_match->setOnChosen([this](const QString &value) {
        // The picker's two values stand for one flag: "all" sets matchAll, "any" clears it.
        // refresh() maps it back with the same words, so the two places must agree.
        m_view->editBuilder([&](BuilderSpec &builder) { builder.matchAll = value == u"all"; });
    });
    auto *add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addFilter"));
    add->setAutoRaise(true);
    add->setIcon(Symbols::icon(QStringLiteral("plus")));
    add->setAccessibleName(QStringLiteral("Add filter"));
    connect(add, &QToolButton::clicked, this, [this] {
        m_view->editBuilder(
            [](BuilderSpec &builder) { builder.filters.push_back(BuilderFilter()); });
    });
    layOut({m_match, add}, QStringLiteral("Add conditions to narrow down the rows you need."));
}

// Builds the controls of one filter. The value field and the number box share a row widget, which
// lets refresh() hide both for operators that take no value.
QueryBuilderFilterCard QueryBuilderFiltersSection::makeCard(
    const BuilderFilter &filter, QWidget *plate, QVBoxLayout *layout)
{
    const QUuid id = filter.id;
    plate->setObjectName(QStringLiteral("filterCard"));
    plate->setFont(pixelFont(plate, 13));
    layout->setSpacing(8);
    auto *first = new QHBoxLayout;
    auto *column = QueryBuilderView::columnPicker(QStringLiteral("Column"), plate);
    column->setObjectName(QStringLiteral("filterColumn"));
    column->setOnChosen([this, id](const QString &value) {
        editEntry(id, [&](BuilderFilter &edited) { edited.column = value; });
    });
    first->addWidget(column, 1);
    auto *operation = new QueryBuilderPicker(plate);
    operation->setObjectName(QStringLiteral("filterOperator"));
    operation->setAccessibleName(QStringLiteral("Operator"));
    operation->setFixedWidth(108);
    operation->setEntries(BuilderSpec::filterOperators(), BuilderSpec::filterOperators());
    operation->setOnChosen([this, id](const QString &value) {
        editEntry(id, [&](BuilderFilter &edited) { edited.operation = value; });
    });
    first->addWidget(operation);
    first->addWidget(removeButton(id, plate));
    layout->addLayout(first);
    auto *valueRow = new QWidget(plate);
    valueRow->setObjectName(QStringLiteral("filterValueRow"));
    auto *second = new QHBoxLayout(valueRow);
    second->setContentsMargins(0, 0, 0, 0);
    auto *value = new TextField(valueRow);
    value->setObjectName(QStringLiteral("filterValue"));
    value->setPlaceholderText(QStringLiteral("Value (use % with LIKE)"));
    // The placeholder is read as its description.
    value->setAccessibleName(QStringLiteral("Value"));
    // textEdited() reports typing but not setText(), so the refresh below can write the field
    // without causing another edit.
    connect(value, &QLineEdit::textEdited, this, [this, id](const QString &text) {
        editEntry(id, [&](BuilderFilter &edited) { edited.value = text; });
    });
    second->addWidget(value, 1);
    auto *numeric = new QCheckBox(QStringLiteral("Number"), valueRow);
    numeric->setObjectName(QStringLiteral("filterNumeric"));
    numeric->setFont(pixelFont(numeric, 12));
    connect(numeric, &QCheckBox::toggled, this, [this, id](bool on) {
        editEntry(id, [&](BuilderFilter &edited) { edited.numeric = on; });
    });
    second->addWidget(numeric);
    layout->addWidget(valueRow);
    return QueryBuilderFilterCard {column, operation, valueRow, value, numeric};
}

// Brings the match picker and the cards in line with the builder. The filters are copied first, so
// the loop works on one fixed list.
void QueryBuilderFiltersSection::refresh(const std::vector<BuilderColumn> &options)
{
    const BuilderSpec &builder = session()->builder();
    const std::vector<BuilderFilter> filters = builder.filters;
    m_match->setSelection(builder.matchAll ? QStringLiteral("all") : QStringLiteral("any"));

    placeCards(filters);
    for (size_t index = 0; index < m_cards.size() && index < filters.size(); ++index) {
        const BuilderFilter &filter = filters[index];
        QueryBuilderFilterCard &card = m_cards[index];
        card.column->setOptions(options);
        card.column->setSelection(filter.column);
        card.operation->setSelection(filter.operation);
        // Only the row is hidden. The value stays in the filter and is shown again when the user
        // goes back to an operator that needs it.
        setShown(card.valueRow, QueryBuilderEdits::showsValue(filter));
        // While the user types, the filter already equals the field and nothing is written.
        // Setting the text regardless would move the cursor to the end after each key.
        if (card.value->text() != filter.value)
            card.value->setText(filter.value);
        setChecked(card.numeric, filter.numeric);
    }
}

// 05 Group by

QueryBuilderGroupSection::QueryBuilderGroupSection(QueryBuilderView *view, QWidget *parent)
    : QueryBuilderSection(view, QStringLiteral("05"), QStringLiteral("Group by"), 12, parent)
{
    setObjectName(QStringLiteral("groupSection"));
    m_layout->addWidget(m_caption);
    m_rowsBox = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    m_layout->addWidget(m_rowsBox);
    m_hint = QueryBuilderView::hint(
        QStringLiteral("Choose an aggregate on a column to add grouping."), this);
    m_layout->addWidget(m_hint);
}

// Offers the options for grouping once some column has an aggregate. Until then the method stops
// early and the check boxes are neither built nor updated; entries already in groupBy are not
// removed by this.
void QueryBuilderGroupSection::refresh(const std::vector<BuilderColumn> &options)
{
    const BuilderSpec &builder = session()->builder();
    const bool grouping = QueryBuilderEdits::hasAggregate(builder);
    setShown(m_hint, !grouping);
    setShown(m_rowsBox, grouping);
    if (!grouping)
        return;
    // Compared with the options the boxes were last built from. If the options changed while the
    // rows were hidden, the difference shows up here as soon as grouping is on again.
    const QString signature = optionsSignature(options);
    if (signature != m_signature) {
        m_signature = signature;
        m_options = options;
        clearLayout(m_rowsLayout);
        m_checks.clear();
        for (const BuilderColumn &option : options) {
            auto *check = new QCheckBox(verbatim(option.label()), m_rowsBox);
            check->setObjectName(QStringLiteral("groupCheck"));
            check->setFont(monospacedFont(13));
            // The id is copied for the handler. The loop variable refers to an element of the
            // caller's list, which the check box outlives.
            const QString id = option.id();
            connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
                m_view->editBuilder(
                    [&](BuilderSpec &spec) { QueryBuilderEdits::setGrouped(spec, id, on); });
            });
            m_rowsLayout->addWidget(check, 0, Qt::AlignLeft);
            m_checks.push_back(check);
        }
    }
    for (size_t index = 0; index < m_checks.size(); ++index)
        setChecked(m_checks[index], builder.groupBy.contains(m_options[index].id()));
}

// 06 Sort & limit

QueryBuilderSortSection::QueryBuilderSortSection(QueryBuilderView *view, QWidget *parent)
    : QueryBuilderSection(view, QStringLiteral("06"), QStringLiteral("Sort & limit"), 12, parent)
{
    setObjectName(QStringLiteral("sortSection"));
    m_layout->addWidget(m_caption);
    auto *first = new QHBoxLayout;
    m_orderBy = QueryBuilderView::columnPicker(QStringLiteral("No sorting"), this);
    m_orderBy->setObjectName(QStringLiteral("orderBy"));
    m_orderBy->setOnChosen([this](const QString &value) {
        m_view->editBuilder([&](BuilderSpec &builder) { builder.orderBy = value; });
    });
    first->addWidget(m_orderBy);
    m_direction = new QueryBuilderPicker(this);
    m_direction->setObjectName(QStringLiteral("direction"));
    m_direction->setAccessibleName(QStringLiteral("Direction"));
    // At the size of the column picker beside it: in the window's 15 pixels "Descending" is
    // wider than 110 points leave it.
    m_direction->setFont(pixelFont(m_direction, 13));
    m_direction->setFixedWidth(110);
    m_direction->setEntries({QStringLiteral("Ascending"), QStringLiteral("Descending")},
        {QStringLiteral("asc"), QStringLiteral("desc")});
    m_direction->setOnChosen([this](const QString &value) {
        // "desc" sets the flag and "asc" clears it; refresh() uses the same two words to choose
        // the entry.
        m_view->editBuilder([&](BuilderSpec &builder) { builder.descending = value == u"desc"; });
    });
    first->addWidget(m_direction);
    first->addStretch(1);
    m_layout->addLayout(first);

    auto *second = new QHBoxLayout;
    QLabel *limitTitle = textLabel(QStringLiteral("Maximum rows"), 13, Palette::muted(), this);
    second->addWidget(limitTitle);
    m_limit = new TextField(this);
    // Read as the field's name.
    limitTitle->setBuddy(m_limit);
    m_limit->setObjectName(QStringLiteral("limit"));
    m_limit->setPlaceholderText(QStringLiteral("Limit"));
    m_limit->setFixedWidth(95);
    // Applied with every key, so the builder follows the typing: "2", "25" and "250" set the limit
    // three times. An emptied field yields no number and changes nothing until a digit follows.
    connect(m_limit, &QLineEdit::textEdited, this, [this](const QString &text) {
        const std::optional<int64_t> limit = QueryBuilderEdits::parseLimit(text);
        if (limit)
            m_view->editBuilder([&](BuilderSpec &builder) { builder.limit = *limit; });
    });
    connect(m_limit, &QLineEdit::editingFinished, this, [this] {
        // Text that is no number leaves the limit as it was; show that limit again.
        if (session())
            m_limit->setText(QString::number(session()->builder().limit));
    });
    second->addWidget(m_limit);
    second->addStretch(1);
    m_layout->addLayout(second);
}

// Options are set before the selection. The limit field needs more care than the pickers, as it
// may hold unfinished input.
void QueryBuilderSortSection::refresh(const std::vector<BuilderColumn> &options)
{
    const BuilderSpec &builder = session()->builder();
    m_orderBy->setOptions(options);
    m_orderBy->setSelection(builder.orderBy);
    m_direction->setSelection(builder.descending ? QStringLiteral("desc") : QStringLiteral("asc"));
    // Typing "0012" stands for 12: the field keeps what was typed while it means the limit.
    const std::optional<int64_t> shown = QueryBuilderEdits::parseLimit(m_limit->text());
    // Two cases. If the field holds a number, it is rewritten when that number is not the limit:
    // "12" becomes "500" after the limit was set to 500 elsewhere, even with the focus in the
    // field. If it holds no number, it is rewritten only without focus, so a user who clears the
    // field to type a new limit does not see the old one jump back.
    if (shown ? *shown != builder.limit : !m_limit->hasFocus())
        m_limit->setText(QString::number(builder.limit));
}

} // namespace Velmorant
