/*
 * Puts a form that edits a session's builder beside a live view of the statement it yields. Edits
 * go through editBuilder, which stores a changed copy in the session; the session's changed signal
 * then calls refresh, which draws the sections, the preview, the open button and the Tab order
 * from the session's state. The view holds no builder of its own, so the session stays the one
 * source of truth. Opening and running share openTab, which builds the statement afresh instead of
 * reading the preview. The session is held by a guarded pointer that turns null when it is
 * destroyed, which is why the methods test it first.
 */
#include "screens/QueryBuilderView.h"

#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "controls/ProminentButton.h"
#include "controls/SQLEditor.h"
#include "controls/SmallLabel.h"
#include "controls/Symbols.h"
#include "core/AppError.h"
#include "screens/QueryBuilderSections.h"
#include "screens/QueryLook.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace Velmorant {

namespace QueryBuilderRules {

// Works only from the column map it is given and loads nothing. With source table A of two columns
// and joins to B (one column) and A again, the result is A's two, B's one, then A's two once more:
// five entries.
std::vector<BuilderColumn> options(const BuilderSpec &builder, const ColumnMap &columns)
{
    QStringList tables {builder.table};
    for (const BuilderJoin &join : builder.joins)
        tables.append(join.table);
    std::vector<BuilderColumn> result;
    for (const QString &table : tables) {
        // A new join may not name a table yet; it adds no columns.
        if (table.isEmpty())
            continue;
        const auto found = columns.constFind({builder.database, table});
        // A table whose columns are not in the map is skipped, so its columns appear only in a
        // later call with a fuller map.
        if (found == columns.constEnd())
            continue;
        for (const ColumnInfo &column : found.value())
            result.push_back(BuilderColumn {table, column.name, QString()});
    }
    return result;
}

// Only AppError becomes text here; any other exception passes on to the caller. The leading "-- "
// makes the message an SQL comment, so the preview still holds valid SQL text.
QString previewText(const BuilderSpec &builder)
{
    try {
        return builder.build();
    } catch (const AppError &error) {
        return QStringLiteral("-- ") + error.message();
    }
}

QString editorTitle(const BuilderSpec &builder)
{
    return builder.table + QStringLiteral(" · Builder");
}

// Tests only that a source table is named, not that the statement can be built. A builder with a
// table but some other gap still enables the button, and openTab then reports the reason.
bool canOpenInEditor(const BuilderSpec &builder, bool busy)
{
    return !builder.table.isEmpty() && !busy;
}

// An option whose table or column is not in the map counts as no key column, so false can also
// mean that the columns are not known.
bool isPrimary(const QString &database, const BuilderColumn &option, const ColumnMap &columns)
{
    const auto found = columns.constFind({database, option.table});
    if (found == columns.constEnd())
        return false;
    for (const ColumnInfo &column : found.value()) {
        if (column.name == option.name)
            return column.primary;
    }
    return false;
}

} // namespace QueryBuilderRules

namespace {

using namespace QueryLook;

// The number of a section on its tinted rounded plate.
class SectionNumber : public QLabel {
public:
    SectionNumber(const QString &number, QWidget *parent)
        : QLabel(number, parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(monospacedFont(11, QFont::Medium));
        setTextColour(this, Palette::accent());
        setContentsMargins(5, 5, 5, 5);
        // A fixed size keeps the plate as large as the text and its margins; otherwise the layout
        // could stretch the tint along the caption.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor plate = Palette::accent();
        plate.setAlphaF(0.08);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 3, 3);
        painter.fillPath(path, plate);
        // The painter must end before the base class paints the text, since a widget can have only
        // one active painter at a time. Painting the plate first also keeps it behind the number.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The controls of a layout that Tab stops at, in the order the layout shows them: top to bottom,
// and left to right along a row.
void collectTabStops(const QLayout *layout, std::vector<QPointer<QWidget>> &stops)
{
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem *item = layout->itemAt(index);
        if (QWidget *widget = item->widget()) {
            // The focus policy is a set of bits, so this also accepts StrongFocus and WheelFocus,
            // which contain the Tab bit, but not ClickFocus.
            if (widget->focusPolicy() & Qt::TabFocus)
                stops.emplace_back(widget);
            // A widget is listed before the controls inside it. Only children placed in a layout
            // are found; spacers are neither widget nor layout and fall through.
            if (widget->layout())
                collectTabStops(widget->layout(), stops);
        } else if (const QLayout *inner = item->layout()) {
            collectTabStops(inner, stops);
        }
    }
}

} // namespace

QueryBuilderColumnPicker::QueryBuilderColumnPicker(const QString &title, QWidget *parent)
    : Picker(parent)
    , m_title(title)
{
    setFont(pixelFont(this, 13));
    setAccessibleName(title);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_values.append(QString());
    addItem(title, QString());
    // The activated signal comes only from a user's choice, not from setCurrentIndex, so filling
    // or selecting in code never calls the handler. The index serves both the box and m_values,
    // which must therefore keep the same entries in the same order.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_values.size())
            return;
        // Stored before the handler runs, so that a setSelection with the same value, coming back
        // from the handler's write, finds it already in place.
        m_selection = m_values[index];
        if (m_onChosen)
            m_onChosen(m_values[index]);
    });
}

void QueryBuilderColumnPicker::setOptions(const std::vector<BuilderColumn> &options)
{
    // The leading empty text matches the title entry, so option number 0 stands at index 1 in both
    // lists.
    QStringList values {QString()};
    for (const BuilderColumn &option : options)
        values.append(option.id());
    // Only the ids are compared. Leaving the box alone when they are equal keeps an open pop-up
    // and the current entry undisturbed during the frequent refreshes.
    if (values == m_values)
        return;
    const QSignalBlocker blocker(this);
    m_values = values;
    clear();
    addItem(m_title, QString());
    for (const BuilderColumn &option : options)
        addItem(option.label(), option.id());
    // The refill makes the title entry current, because a combo box selects the first item added
    // to an empty list. The old choice is therefore set again: an id that moved from index 3 to 2
    // is found at 2, and an id that is gone shows no entry.
    const QString selection = m_selection;
    m_selection.clear();
    setSelection(selection);
}

void QueryBuilderColumnPicker::setSelection(const QString &columnId)
{
    // Finds the first match, or -1 when there is none. With the values "", a, b, a, the id a gives
    // 1, even if the user picked the entry at 3.
    const int index = int(m_values.indexOf(columnId));
    // Both tests are needed: after a refill the value can be the same while the box stands on
    // another entry.
    if (columnId == m_selection && currentIndex() == index)
        return;
    m_selection = columnId;
    const QSignalBlocker blocker(this);
    // A value no entry stands for shows no entry; the field keeps it.
    setCurrentIndex(index);
}

QStringList QueryBuilderColumnPicker::entryValues() const
{
    return m_values;
}

QueryBuilderView::QueryBuilderView(ServerSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("queryBuilderView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("builderHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(23, 23, 23, 23);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    titles->addWidget(textLabel(
        QStringLiteral("Query builder"), 21, SystemColor::label(), header, QFont::DemiBold));
    titles->addWidget(
        textLabel(QStringLiteral("Shape a query visually. Keep full control of the SQL."), 13,
            Palette::muted(), header));
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    m_openButton = new QPushButton(QStringLiteral("Open in SQL editor"), header);
    m_openButton->setObjectName(QStringLiteral("openInEditorButton"));
    m_openButton->setAutoDefault(false);
    makeProminent(
        m_openButton, 5, QStringLiteral("5px 12px"), QStringLiteral("arrow.up.right.square"));
    connect(m_openButton, &QPushButton::clicked, this, &QueryBuilderView::openInEditor);
    headerLayout->addWidget(m_openButton);
    layout->addWidget(header);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("builderSplit"));
    // Together with the minimum widths of 440 and 300 set below, this keeps either pane from being
    // dragged out of sight.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);

    auto *scroll = new QScrollArea(split);
    m_form = scroll;
    scroll->setObjectName(QStringLiteral("builderForm"));
    // The form's controls take the keyboard, not the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setMinimumWidth(440);
    auto *form = new QWidget(scroll);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(23, 23, 23, 23);
    formLayout->setSpacing(24);
    // The sections receive this view while it is still being built. Its session is already set by
    // then, but the preview and the later sections are not, so a section's constructor must not
    // rely on those.
    m_source = new QueryBuilderSourceSection(this, form);
    m_columns = new QueryBuilderColumnsSection(this, form);
    m_joins = new QueryBuilderJoinsSection(this, form);
    m_filters = new QueryBuilderFiltersSection(this, form);
    m_group = new QueryBuilderGroupSection(this, form);
    m_sort = new QueryBuilderSortSection(this, form);
    for (QWidget *section :
        std::initializer_list<QWidget *> {m_source, m_columns, m_joins, m_filters, m_group, m_sort})
        formLayout->addWidget(section);
    formLayout->addStretch(1);
    scroll->setWidget(form);
    split->addWidget(scroll);

    auto *previewPane = new QWidget(split);
    previewPane->setObjectName(QStringLiteral("previewPane"));
    previewPane->setMinimumWidth(300);
    auto *previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    auto *previewHeader = new QHBoxLayout;
    previewHeader->setContentsMargins(17, 17, 17, 17);
    previewHeader->addWidget(new SmallLabel(QStringLiteral("SQL preview"), previewPane));
    previewHeader->addStretch(1);
    auto *copyButton = new QToolButton(previewPane);
    copyButton->setObjectName(QStringLiteral("copyButton"));
    copyButton->setAutoRaise(true);
    copyButton->setIcon(Symbols::icon(QStringLiteral("doc.on.doc")));
    copyButton->setToolTip(QStringLiteral("Copy generated SQL"));
    copyButton->setAccessibleName(QStringLiteral("Copy generated SQL"));
    connect(copyButton, &QToolButton::clicked, this, &QueryBuilderView::copy);
    previewHeader->addWidget(copyButton);
    previewLayout->addLayout(previewHeader);
    auto *divider = new QWidget(previewPane);
    divider->setFixedHeight(1);
    fill(divider, Palette::line());
    previewLayout->addWidget(divider);
    m_preview = new SQLEditor(QString(), SQLEditor::Editing::ReadOnly, previewPane);
    m_preview->setObjectName(QStringLiteral("previewEditor"));
    // The text the editor passes is ignored: a run from the preview takes the whole generated
    // statement.
    m_preview->setOnRun([this](std::optional<QString>) { runFromPreview(); });
    previewLayout->addWidget(m_preview, 1);

    auto *note = new QWidget(previewPane);
    note->setObjectName(QStringLiteral("editableNote"));
    fill(note, Palette::sidebar());
    auto *noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(19, 19, 19, 19);
    noteLayout->setSpacing(8);
    auto *noteTitle = new QHBoxLayout;
    noteTitle->setSpacing(6);
    auto *pencil = new QLabel(note);
    pencil->setPixmap(
        Symbols::icon(QStringLiteral("square.and.pencil"), Palette::accent()).pixmap(13, 13));
    noteTitle->addWidget(pencil);
    noteTitle->addWidget(textLabel(
        QStringLiteral("Editable results"), 13, Palette::accent(), note, QFont::DemiBold));
    noteTitle->addStretch(1);
    noteLayout->addLayout(noteTitle);
    auto *noteText = new QLabel(note);
    noteText->setTextFormat(Qt::RichText);
    noteText->setWordWrap(true);
    noteText->setFont(pixelFont(noteText, 13));
    setTextColour(noteText, Palette::muted());
    // Rich text only for the extra line spacing; the words are fixed.
    noteText->setText(QStringLiteral(
        "<div style=\"line-height: 130%\">Include every primary-key column for each table you "
        "want to edit. Open in the SQL editor, run it, then double-click source values in the "
        "result grid. Calculated columns stay read-only.</div>"));
    noteLayout->addWidget(noteText);
    previewLayout->addWidget(note);
    split->addWidget(previewPane);
    // Extra width goes to the preview; the form keeps its width when the window grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({560, 400});
    layout->addWidget(split, 1);

    // Connected last, because redraw uses the sections, the preview and the button without testing
    // them for null.
    if (m_session)
        connect(m_session, &ServerSession::changed, this, &QueryBuilderView::refresh);
    refresh();
}

// The child widgets are deleted by the base class, after this class's own members are gone. Taking
// the focus away here moves a field's last report to a time when editBuilder can still be called
// and returns at once.
QueryBuilderView::~QueryBuilderView()
{
    // A field losing the focus now reports while this view still stands, and finds no session.
    m_session = nullptr;
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

std::vector<BuilderColumn> QueryBuilderView::options() const
{
    if (!m_session)
        return {};
    return QueryBuilderRules::options(m_session->builder(), m_session->builderColumns());
}

QString QueryBuilderView::sql() const
{
    if (!m_session)
        return QString();
    return QueryBuilderRules::previewText(m_session->builder());
}

QWidget *QueryBuilderView::section(const QString &number, const QString &title, QWidget *parent)
{
    auto *caption = new QWidget(parent);
    caption->setObjectName(QStringLiteral("sectionCaption"));
    auto *layout = new QHBoxLayout(caption);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    layout->addWidget(new SectionNumber(number, caption), 0, Qt::AlignVCenter);
    auto *label = textLabel(title, 14, SystemColor::label(), caption, QFont::DemiBold);
    label->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return caption;
}

QLabel *QueryBuilderView::hint(const QString &text, QWidget *parent)
{
    auto *label = textLabel(text, 13, Palette::muted(), parent);
    label->setObjectName(QStringLiteral("hint"));
    label->setWordWrap(true);
    return label;
}

QueryBuilderColumnPicker *QueryBuilderView::columnPicker(const QString &title, QWidget *parent)
{
    return new QueryBuilderColumnPicker(title, parent);
}

// The builder is read at the time of the call, so successive edits each see the result of the one
// before. If edit throws, the session keeps its old builder.
void QueryBuilderView::editBuilder(const std::function<void(BuilderSpec &)> &edit)
{
    if (!m_session)
        return;
    BuilderSpec builder = m_session->builder();
    edit(builder);
    m_session->setBuilder(std::move(builder));
}

QWidget *QueryBuilderView::sourceSection() const
{
    return m_source;
}
QWidget *QueryBuilderView::columnsSection() const
{
    return m_columns;
}
QWidget *QueryBuilderView::joinsSection() const
{
    return m_joins;
}
QWidget *QueryBuilderView::filtersSection() const
{
    return m_filters;
}
QWidget *QueryBuilderView::groupSection() const
{
    return m_group;
}
QWidget *QueryBuilderView::sortSection() const
{
    return m_sort;
}

bool QueryBuilderView::openTab()
{
    if (!m_session)
        return false;
    // One copy serves both the statement and the tab title, so the two always describe the same
    // state.
    const BuilderSpec builder = m_session->builder();
    QString statement;
    try {
        statement = builder.build();
    } catch (const AppError &error) {
        m_session->setError(error.message());
        return false;
    }
    m_session->newTab(statement, QueryBuilderRules::editorTitle(builder));
    return true;
}

// Repeats the test that enables the button, because a public slot can also be called by other
// means.
void QueryBuilderView::openInEditor()
{
    if (!m_session || !QueryBuilderRules::canOpenInEditor(m_session->builder(), m_session->busy()))
        return;
    openTab();
}

// Nothing runs when the statement could not be built; openTab has then left the reason in the
// session. Its true result also means there was a session, so none is tested for here.
void QueryBuilderView::runFromPreview()
{
    if (openTab())
        m_session->run(std::nullopt);
}

// Copies what the preview shows for the current builder, including the "-- " line when no
// statement can be built.
void QueryBuilderView::copy()
{
    QGuiApplication::clipboard()->setText(sql());
}

void QueryBuilderView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Changes made while another mode was shown cause no reaction now.
    for (QueryBuilderSection *section : std::initializer_list<QueryBuilderSection *> {
             m_source, m_columns, m_joins, m_filters, m_group, m_sort})
        section->resetSeen();
    // Must come after the resets, or the first pass would still compare with what was seen before
    // the screen was hidden.
    refresh();
}

void QueryBuilderView::refresh()
{
    // The sections write the builder while they redraw (a new source table clears the rest);
    // every such write asks for one more pass instead of redrawing inside the current one.
    if (m_refreshing) {
        m_again = true;
        return;
    }
    m_refreshing = true;
    // At most 20 passes run, so sections that keep answering each other's writes cannot hang the
    // screen. In the usual case of a new source table, the first pass only writes, and a later one
    // draws the result.
    int passes = 0;
    do {
        m_again = false;
        redraw();
    } while (m_again && ++passes < 20);
    m_refreshing = false;
}

void QueryBuilderView::redraw()
{
    if (!m_session)
        return;
    if (m_source->reactToTableChange())
        return; // the writes asked for another pass
    // Read after the reaction to a table change, which may alter the builder, and computed once so
    // that all six sections of a pass offer the same columns.
    const std::vector<BuilderColumn> columnOptions = options();
    for (QueryBuilderSection *section : std::initializer_list<QueryBuilderSection *> {
             m_source, m_columns, m_joins, m_filters, m_group, m_sort})
        section->refresh(columnOptions);
    m_preview->setText(sql());
    const bool enabled
        = QueryBuilderRules::canOpenInEditor(m_session->builder(), m_session->busy());
    if (m_openButton->isEnabled() != enabled)
        m_openButton->setEnabled(enabled);
    orderTabStops();
}

void QueryBuilderView::orderTabStops()
{
    // Rows and cards made after the screen would otherwise come last, after the preview.
    std::vector<QPointer<QWidget>> stops;
    collectTabStops(m_form->widget()->layout(), stops);
    // The guarded pointers matter here: a stored control that was deleted has become null, so a
    // new control at the same address is not mistaken for it.
    if (stops == m_tabStops)
        return;
    m_tabStops = stops;
    // The chain starts at the open button and links each control to the one before: with stops A
    // and B, Tab goes from the button to A, then to B.
    QWidget *previous = m_openButton;
    for (QWidget *stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

bool QueryBuilderView::focusNextPrevChild(bool next)
{
    // False means the focus found no place to go, so there is nothing to scroll to.
    if (!QWidget::focusNextPrevChild(next))
        return false;
    // Tab from the header or the preview into the form shows the control it lands on; within
    // the form the scroll area does so itself.
    QWidget *focus = QApplication::focusWidget();
    if (focus && m_form->widget()->isAncestorOf(focus))
        m_form->ensureWidgetVisible(focus);
    return true;
}

} // namespace Velmorant
