#include "screens/DatabaseNavigator.h"

#include "controls/Palette.h"
#include "controls/Symbols.h"
#include "controls/TextField.h"
#include "core/SQL.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmorant {

namespace NavigatorRules {

bool matches(const QString &name, const QString &search)
{
    // Upper case in the user's locale folds what a plain case-insensitive test misses ("ß" and
    // "SS") and follows the locale's own letters (the Turkish dotted and dotless i).
    const QLocale locale;
    return locale.toUpper(name).contains(locale.toUpper(search), Qt::CaseInsensitive);
}

bool databaseListed(const QString &database, const TableMap &tables, const QString &search)
{
    if (search.isEmpty() || matches(database, search))
        return true;
    const auto loaded = tables.constFind(database);
    if (loaded == tables.constEnd())
        return false;
    return std::any_of(loaded->begin(), loaded->end(),
        [&](const TableInfo &table) { return matches(table.name, search); });
}

std::vector<TableInfo> listedTables(
    const QString &database, const std::vector<TableInfo> &tables, const QString &search)
{
    if (search.isEmpty() || matches(database, search))
        return tables;
    std::vector<TableInfo> listed;
    for (const TableInfo &table : tables) {
        if (matches(table.name, search))
            listed.push_back(table);
    }
    return listed;
}

QString rowIdentifier(const QUuid &session, const QString &database)
{
    return QStringLiteral("database-") + session.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral("-") + database;
}

QString selectStatement(const QString &database, const QString &table)
{
    return QStringLiteral("SELECT * FROM ") + SQL::qualified(database, table)
        + QStringLiteral("\nLIMIT 500;");
}

} // namespace NavigatorRules

namespace {

QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QString colourName(const QColor &colour)
{
    return colour.name(QColor::HexArgb);
}

// A button face whose one line of text ends in an ellipsis rather than widen the sidebar.
class ElidedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize minimumSizeHint() const override
    {
        return QSize(iconSize().width() + 24, QPushButton::minimumSizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const int room
            = option.fontMetrics.horizontalAdvance(text()) - sizeHint().width() + width();
        option.text = option.fontMetrics.elidedText(text(), Qt::ElideRight, room);
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

// A flat, left-aligned button of the tree: a symbol and one line of text.
QPushButton *treeButton(const QString &symbol, const QColor &symbolColour, const QString &text,
    const QColor &textColour, int verticalPadding, int leadingPadding, QWidget *parent)
{
    auto *button = new ElidedButton(Symbols::icon(symbol, symbolColour), text, parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(13, 13));
    button->setCursor(Qt::ArrowCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; "
                                         "background: transparent; padding: %1px 0px %1px %2px; "
                                         "color: %3; }")
                              .arg(verticalPadding)
                              .arg(leadingPadding)
                              .arg(colourName(textColour)));
    return button;
}

} // namespace

DatabaseNavigator::DatabaseNavigator(AppStore *, ServerSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("databaseNavigator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *filterRow = new QWidget(this);
    auto *filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(8, 7, 8, 7);
    auto *filterIcon = new QLabel(filterRow);
    filterIcon->setPixmap(
        Symbols::icon(QStringLiteral("line.3.horizontal.decrease"), Palette::muted())
            .pixmap(12, 12));
    m_filter = new TextField(filterRow);
    m_filter->setObjectName(QStringLiteral("navigatorFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter databases & tables"));
    m_filter->setFrame(false);
    m_filter->setFont(pixelFont(font(), 12));
    QPalette filterColours = m_filter->palette();
    filterColours.setColor(QPalette::Base, Qt::transparent);
    filterColours.setColor(QPalette::Text, Palette::muted());
    m_filter->setPalette(filterColours);
    filterLayout->addWidget(filterIcon);
    filterLayout->addWidget(m_filter, 1);
    layout->addWidget(filterRow);
    connect(m_filter, &QLineEdit::textEdited, this, &DatabaseNavigator::setSearch);

    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    layout->addWidget(m_rows);

    if (m_session) {
        for (auto found = m_session->tables().constBegin(); found != m_session->tables().constEnd();
             ++found)
            m_tableCounts.insert(found.key(), qsizetype(found->size()));
        connect(m_session, &ServerSession::changed, this, &DatabaseNavigator::refresh);
    }
    refresh();
}

void DatabaseNavigator::setSearch(const QString &text)
{
    m_search = text;
    refresh();
}

void DatabaseNavigator::setExpanded(const QString &database, bool expanded)
{
    if (!expanded) {
        m_expanded.remove(database);
        refresh();
        return;
    }
    m_expanded.insert(database);
    m_lastOpened = database;
    if (m_session && !m_session->tables().contains(database) && !m_session->busy())
        m_session->loadTables(database);
    announce(database);
    refresh();
}

void DatabaseNavigator::clickDatabase(const QString &database)
{
    m_expanded.insert(database);
    m_lastOpened = database;
    if (m_session)
        m_session->chooseDatabase(database);
    announce(database);
    refresh();
}

void DatabaseNavigator::openTable(const QString &database, const QString &table)
{
    if (m_session)
        m_session->selectTable(table, database);
}

void DatabaseNavigator::selectInNewTab(const QString &database, const QString &table)
{
    if (m_session)
        m_session->newTab(NavigatorRules::selectStatement(database, table), table);
}

void DatabaseNavigator::copyQualifiedName(const QString &database, const QString &table)
{
    QGuiApplication::clipboard()->setText(SQL::qualified(database, table));
}

void DatabaseNavigator::announce(const QString &database)
{
    QTimer::singleShot(0, this, [this, database] {
        if (m_onOpen)
            m_onOpen(database);
    });
}

QWidget *DatabaseNavigator::databaseRow(const QString &database) const
{
    if (!m_session)
        return nullptr;
    return m_rows->findChild<QWidget *>(
        NavigatorRules::rowIdentifier(m_session->id(), database), Qt::FindDirectChildrenOnly);
}

void DatabaseNavigator::watchTableCounts()
{
    if (!m_session)
        return;
    const TableMap &tables = m_session->tables();
    QStringList names = m_session->databases();
    for (auto known = m_tableCounts.constBegin(); known != m_tableCounts.constEnd(); ++known) {
        if (!names.contains(known.key()))
            names.append(known.key());
    }
    for (const QString &name : names) {
        const auto loaded = tables.constFind(name);
        const qsizetype count = loaded == tables.constEnd() ? -1 : qsizetype(loaded->size());
        const qsizetype before = m_tableCounts.value(name, -1);
        if (count == before)
            continue;
        if (count < 0)
            m_tableCounts.remove(name);
        else
            m_tableCounts.insert(name, count);
        // Only a row that is shown watches its count.
        if (name == m_lastOpened && m_expanded.contains(name)
            && m_session->databases().contains(name)
            && NavigatorRules::databaseListed(name, tables, m_search))
            announce(name);
    }
}

void DatabaseNavigator::refresh()
{
    watchTableCounts();
    rebuild();
}

void DatabaseNavigator::rebuild()
{
    // Everything the rows show, in one text: equal text, equal rows.
    QString plan;
    struct Listed {
        QString name;
        bool current = false;
        bool expanded = false;
        bool loaded = false;
        bool empty = false;
        std::vector<TableInfo> tables;
    };
    std::vector<Listed> listed;
    if (m_session) {
        const TableMap &tables = m_session->tables();
        plan = m_session->id().toString() + u'\n' + m_session->selectedTable() + u'\n';
        for (const QString &name : m_session->databases()) {
            if (!NavigatorRules::databaseListed(name, tables, m_search))
                continue;
            Listed entry;
            entry.name = name;
            entry.current = name == m_session->database();
            entry.expanded = m_expanded.contains(name);
            const auto loaded = tables.constFind(name);
            entry.loaded = loaded != tables.constEnd();
            entry.empty = entry.loaded && loaded->empty();
            if (entry.loaded)
                entry.tables = NavigatorRules::listedTables(name, *loaded, m_search);
            plan += u'\x1f' + name + u'\x1e' + QString::number(entry.current)
                + QString::number(entry.expanded) + QString::number(entry.loaded);
            for (const TableInfo &table : entry.tables)
                plan += u'\x1d' + table.name + u'\x1c' + table.kind;
            listed.push_back(std::move(entry));
        }
    }
    if (plan == m_builtFrom && m_rowsLayout->count() == int(listed.size()))
        return;
    m_builtFrom = plan;

    // Rows go later: the click that led here may still be running inside one of them.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    if (!m_session)
        return;

    const QString selectedTable = m_session->selectedTable();
    for (const Listed &entry : listed) {
        auto *row = new QWidget(m_rows);
        row->setObjectName(NavigatorRules::rowIdentifier(m_session->id(), entry.name));
        row->setProperty("database", entry.name);
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(5, 0, 5, 0);
        rowLayout->setSpacing(0);

        auto *header = new QWidget(row);
        auto *headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        headerLayout->setSpacing(2);
        auto *disclosure = new QToolButton(header);
        disclosure->setObjectName(QStringLiteral("disclosure"));
        disclosure->setAutoRaise(true);
        disclosure->setFocusPolicy(Qt::NoFocus);
        disclosure->setProperty("expanded", entry.expanded);
        disclosure->setIcon(Symbols::icon(
            entry.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
            Palette::muted()));
        disclosure->setIconSize(QSize(10, 10));
        disclosure->setFixedSize(16, 16);
        const QString name = entry.name;
        connect(disclosure, &QToolButton::clicked, this,
            [this, name] { setExpanded(name, !m_expanded.contains(name)); });
        const QColor colour = entry.current ? Palette::accent() : SystemColor::secondaryLabel();
        auto *label = treeButton(
            QStringLiteral("cylinder.split.1x2"), colour, entry.name, colour, 5, 0, header);
        label->setObjectName(QStringLiteral("databaseButton"));
        label->setFont(pixelFont(font(), 13, entry.current ? QFont::DemiBold : QFont::Normal));
        connect(label, &QPushButton::clicked, this, [this, name] { clickDatabase(name); });
        headerLayout->addWidget(disclosure);
        headerLayout->addWidget(label, 1);
        rowLayout->addWidget(header);

        if (entry.expanded) {
            auto *box = new QFrame(row);
            box->setObjectName(QStringLiteral("tablesBox"));
            box->setStyleSheet(QStringLiteral(
                "QFrame#tablesBox { background: rgba(255, 255, 255, 209); border-radius: 5px; }"));
            auto *boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(3, 4, 3, 4);
            boxLayout->setSpacing(1);
            for (const TableInfo &table : entry.tables) {
                const bool open = table.name == selectedTable && entry.current;
                const QColor tableColour = open ? Palette::accent() : SystemColor::secondaryLabel();
                auto *button = treeButton(
                    table.isView() ? QStringLiteral("eye") : QStringLiteral("tablecells"),
                    Palette::muted(), table.name, tableColour, 6, 6, box);
                button->setObjectName(QStringLiteral("tableButton"));
                button->setProperty("table", table.name);
                button->setProperty("symbol",
                    table.isView() ? QStringLiteral("eye") : QStringLiteral("tablecells"));
                button->setFont(pixelFont(font(), 13));
                button->setContextMenuPolicy(Qt::CustomContextMenu);
                const QString tableName = table.name;
                connect(button, &QPushButton::clicked, this,
                    [this, name, tableName] { openTable(name, tableName); });
                connect(button, &QWidget::customContextMenuRequested, this,
                    [this, button, name, tableName](const QPoint &at) {
                        // Not run in a loop of its own: the navigator may go while it is open
                        // (a lost connection), and takes its menu along.
                        auto *menu = new QMenu(this);
                        menu->setObjectName(QStringLiteral("tableMenu"));
                        menu->setAttribute(Qt::WA_DeleteOnClose);
                        menu->addAction(QStringLiteral("Open data"), this,
                            [this, name, tableName] { openTable(name, tableName); });
                        menu->addAction(QStringLiteral("SELECT in new tab"), this,
                            [this, name, tableName] { selectInNewTab(name, tableName); });
                        menu->addAction(QStringLiteral("Copy qualified name"), this,
                            [this, name, tableName] { copyQualifiedName(name, tableName); });
                        menu->popup(button->mapToGlobal(at));
                    });
                boxLayout->addWidget(button);
            }
            if (entry.empty) {
                auto *none = new QLabel(QStringLiteral("No tables"), box);
                none->setObjectName(QStringLiteral("noTables"));
                none->setFont(pixelFont(font(), 12));
                none->setContentsMargins(5, 5, 5, 5);
                QPalette colours = none->palette();
                colours.setColor(QPalette::WindowText, Palette::muted());
                none->setPalette(colours);
                boxLayout->addWidget(none);
            }
            rowLayout->addWidget(box);
        }
        m_rowsLayout->addWidget(row);
        // Shown now rather than on the layout's queued call, so that the host can scroll to it
        // in the next turn.
        if (isVisible())
            row->show();
    }
}

} // namespace Velmorant
