#pragma once

#include "controls/Picker.h"
#include "core/VisualQuery.h"
#include "session/ServerSession.h"

#include <QHash>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace Velmorant {

class QueryBuilderColumnPicker;
class QueryBuilderView;
class ServerSession;

// The fixed lists and edits of the builder's sections, apart from their widgets.
namespace QueryBuilderEdits {

const QStringList &aggregates();

// The source table's reaction to a new table, one builder write per step, in order.
std::vector<std::function<void(BuilderSpec &)>> tableChangeSteps(const QString &database);

bool hasColumn(const BuilderSpec &builder, const QString &id);
// Checking appends the option with no aggregate; unchecking removes every entry of its id.
void setColumnChecked(BuilderSpec &builder, const BuilderColumn &option, bool checked);
// The aggregate of the first entry with that id.
QString aggregateOf(const BuilderSpec &builder, const QString &id);
void setAggregate(BuilderSpec &builder, const QString &id, const QString &aggregate);
void selectAll(BuilderSpec &builder, const std::vector<BuilderColumn> &options);
bool hasAggregate(const BuilderSpec &builder);
void setGrouped(BuilderSpec &builder, const QString &id, bool grouped);

// The options a join's left and right pickers offer.
std::vector<BuilderColumn> leftOptions(
    const std::vector<BuilderColumn> &options, const BuilderJoin &join);
std::vector<BuilderColumn> rightOptions(
    const std::vector<BuilderColumn> &options, const BuilderJoin &join);
// The tables a join may name: every table of the database but the source table.
QStringList joinTables(const QStringList &tables, const QString &sourceTable);

// The value row of a filter is shown for every operator but the two NULL tests.
bool showsValue(const BuilderFilter &filter);
// The number a limit field's text stands for; none for text that is no whole number.
std::optional<int64_t> parseLimit(const QString &text);

} // namespace QueryBuilderEdits

// A pop-up of fixed entries, each standing for a text: shows the entry of the bound value and
// reports what the user picks.
class QueryBuilderPicker : public Picker {
    Q_OBJECT
public:
    explicit QueryBuilderPicker(QWidget *parent = nullptr);

    void setEntries(const QStringList &labels, const QStringList &values);
    void setSelection(const QString &value);
    void setOnChosen(std::function<void(const QString &)> handler)
    {
        m_onChosen = std::move(handler);
    }
    const QStringList &values() const { return m_values; }

private:
    QStringList m_labels;
    QStringList m_values;
    std::function<void(const QString &)> m_onChosen;
};

// The common frame of the six sections: a vertical stack led by its numbered caption.
class QueryBuilderSection : public QWidget {
    Q_OBJECT
public:
    QueryBuilderSection(QueryBuilderView *view, const QString &number, const QString &title,
        int spacing, QWidget *parent);

    virtual void refresh(const std::vector<BuilderColumn> &options) = 0;
    // Forgets what was seen before, so that a value set while the screen was hidden causes no
    // reaction when it is shown again.
    virtual void resetSeen() { }

protected:
    ServerSession *session() const;
    QStringList databaseTables() const;

    QueryBuilderView *m_view;
    QVBoxLayout *m_layout;
    QWidget *m_caption;
};

// "01" Source: the table of the current database and the distinct flag.
class QueryBuilderSourceSection : public QueryBuilderSection {
    Q_OBJECT
public:
    QueryBuilderSourceSection(QueryBuilderView *view, QWidget *parent);
    void refresh(const std::vector<BuilderColumn> &options) override;
    void resetSeen() override;
    // Runs the reaction to a changed source table when the screen is shown; true when it ran.
    bool reactToTableChange();

private:
    QLabel *m_noDatabase;
    QWidget *m_row;
    QLabel *m_databaseName;
    QueryBuilderPicker *m_table;
    QCheckBox *m_distinct;
    QString m_seenTable;
    // What the picker was last filled from: with thousands of tables, an unchanged catalogue is
    // not listed anew at every change of the session.
    std::optional<TableMap> m_listedFrom;
    QString m_listedDatabase;
};

// "02" Columns: which columns are selected and their aggregates.
class QueryBuilderColumnsSection : public QueryBuilderSection {
    Q_OBJECT
public:
    QueryBuilderColumnsSection(QueryBuilderView *view, QWidget *parent);
    void refresh(const std::vector<BuilderColumn> &options) override;

private:
    struct Row {
        QCheckBox *check;
        QueryBuilderPicker *aggregate;
    };
    QLabel *m_emptyHint;
    QWidget *m_rowsBox;
    QVBoxLayout *m_rowsLayout;
    std::vector<Row> m_rows;
    std::vector<BuilderColumn> m_options;
    QString m_signature;
};

// A section with a card for each entry of one of the builder's lists (joins, filters): the
// cards are made anew only when entries come or go, and every refresh shows the entries' values
// in the cards there are.
template <typename Entry, typename Card>
class QueryBuilderCardsSection : public QueryBuilderSection {
protected:
    QueryBuilderCardsSection(QueryBuilderView *view, const QString &number, const QString &title,
        std::vector<Entry> BuilderSpec::*entries, QWidget *parent);

    // The caption with the controls after it at the far end, then the cards, then the hint shown
    // while there are none.
    void layOut(const std::vector<QWidget *> &controls, const QString &emptyHint);
    // Fills the plate of a new card, its layout without spacing yet.
    virtual Card makeCard(const Entry &entry, QWidget *plate, QVBoxLayout *layout) = 0;
    // Makes the cards anew when entries came or went; shows them, or the hint when there are none.
    void placeCards(const std::vector<Entry> &entries);
    // Edits the entry with that id, wherever it stands now.
    void editEntry(const QUuid &id, const std::function<void(Entry &)> &edit);
    // A card's button that removes its entry.
    QToolButton *removeButton(const QUuid &id, QWidget *card);

    std::vector<Card> m_cards;

private:
    std::vector<Entry> BuilderSpec::*m_entries;
    QWidget *m_cardsBox = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QLabel *m_emptyHint = nullptr;
    QString m_signature;
};

// The pickers of one join's card.
struct QueryBuilderJoinCard {
    QueryBuilderPicker *kind;
    QueryBuilderPicker *table;
    QueryBuilderColumnPicker *left;
    QueryBuilderColumnPicker *right;
};

// "03" Joins: one card per join.
class QueryBuilderJoinsSection
    : public QueryBuilderCardsSection<BuilderJoin, QueryBuilderJoinCard> {
    Q_OBJECT
public:
    QueryBuilderJoinsSection(QueryBuilderView *view, QWidget *parent);
    void refresh(const std::vector<BuilderColumn> &options) override;
    void resetSeen() override;

private:
    QueryBuilderJoinCard makeCard(
        const BuilderJoin &join, QWidget *plate, QVBoxLayout *layout) override;

    QPushButton *m_add;
    QHash<QUuid, QString> m_seenTables;
};

// The controls of one filter's card.
struct QueryBuilderFilterCard {
    QueryBuilderColumnPicker *column;
    QueryBuilderPicker *operation;
    QWidget *valueRow;
    QLineEdit *value;
    QCheckBox *numeric;
};

// "04" Filters: one card per condition and the match mode.
class QueryBuilderFiltersSection
    : public QueryBuilderCardsSection<BuilderFilter, QueryBuilderFilterCard> {
    Q_OBJECT
public:
    QueryBuilderFiltersSection(QueryBuilderView *view, QWidget *parent);
    void refresh(const std::vector<BuilderColumn> &options) override;

private:
    QueryBuilderFilterCard makeCard(
        const BuilderFilter &filter, QWidget *plate, QVBoxLayout *layout) override;

    QueryBuilderPicker *m_match;
};

// "05" Group by: grouping columns, offered once some column has an aggregate.
class QueryBuilderGroupSection : public QueryBuilderSection {
    Q_OBJECT
public:
    QueryBuilderGroupSection(QueryBuilderView *view, QWidget *parent);
    void refresh(const std::vector<BuilderColumn> &options) override;

private:
    QLabel *m_hint;
    QWidget *m_rowsBox;
    QVBoxLayout *m_rowsLayout;
    std::vector<QCheckBox *> m_checks;
    std::vector<BuilderColumn> m_options;
    QString m_signature;
};

// "06" Sort & limit.
class QueryBuilderSortSection : public QueryBuilderSection {
    Q_OBJECT
public:
    QueryBuilderSortSection(QueryBuilderView *view, QWidget *parent);
    void refresh(const std::vector<BuilderColumn> &options) override;

private:
    QueryBuilderColumnPicker *m_orderBy;
    QueryBuilderPicker *m_direction;
    QLineEdit *m_limit;
};

} // namespace Velmorant
