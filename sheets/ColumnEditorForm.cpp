/*
 * Edits the column drafts in the sheet's state through one card of widgets per draft. A user's
 * change is written to the state first and then reported to the view through edited(); refresh()
 * goes the other way and brings the widgets in line with the state. Cards and drafts are matched
 * by id, not by position, so that a card keeps its widgets when others come or go. Only a new
 * table has a name field, primary key boxes and buttons to add or remove columns.
 */
#include "sheets/ColumnEditorForm.h"

#include "controls/ComboBox.h"
#include "controls/IconButton.h"
#include "controls/Palette.h"
#include "controls/Symbols.h"
#include "sheets/ManagementView.h"
#include "sheets/SheetWidgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmorant {

using namespace SheetWidgets;

ColumnEditorForm::ColumnEditorForm(ManagementView &view, QWidget *parent)
    : ManagementForm(parent)
    , m_view(view)
    , m_newTable(view.kind() == ManagementSheet::CreateTable)
    , m_cardsLayout(new QVBoxLayout)
{
    setObjectName(QStringLiteral("columnForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    if (m_newTable) {
        m_tableName = titledField(QStringLiteral("tableName"), QStringLiteral("Table name"), this);
        // textEdited is emitted for typing but not for text set by the program, so refresh()
        // filling the field does not come back here as an edit.
        connect(m_tableName, &QLineEdit::textEdited, this, [this](const QString &text) {
            m_view.state().name = text;
            edited();
        });
        layout->addWidget(m_tableName);
    }

    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(16);
    layout->addLayout(m_cardsLayout);

    if (m_newTable) {
        auto *add = new QPushButton(
            Symbols::icon(QStringLiteral("plus")), QStringLiteral("Add column"), this);
        add->setObjectName(QStringLiteral("addColumn"));
        add->setAutoDefault(false);
        connect(add, &QPushButton::clicked, this, [this] {
            m_view.state().columns.push_back(ColumnDraft());
            edited();
        });
        layout->addWidget(add, 0, Qt::AlignLeft);
    }

    if (view.kind() == ManagementSheet::ModifyColumn) {
        QLabel *help
            = note(QStringLiteral("This form updates the name, type, nullability, default, "
                                  "and auto-increment setting. Use the SQL editor for "
                                  "ENUM values, generated expressions, collations, or "
                                  "other advanced attributes."),
                13, Palette::muted(), this);
        help->setObjectName(QStringLiteral("columnHelp"));
        layout->addWidget(help);
    }
}

// The handlers keep a copy of the id and look the draft up each time. A pointer or index would go
// stale, because adding or removing a column moves the drafts in their vector. Outside a new
// table, remove and primary stay null and have to be tested before use.
ColumnEditorForm::Card ColumnEditorForm::makeCard(const QUuid &id)
{
    Card card {};
    card.id = id;
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("columnCard"));
    // Black at 2.5 % in a 5-point rounded rectangle; the fields keep their own backgrounds.
    frame->setStyleSheet(QStringLiteral(
        "QFrame#columnCard { background-color: rgba(0, 0, 0, 6); border-radius: 5px; }"));
    card.frame = frame;
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(13, 13, 13, 13);
    layout->setSpacing(9);

    auto *first = new QHBoxLayout;
    card.name = titledField(QStringLiteral("columnName"), QStringLiteral("Column name"), frame);
    first->addWidget(card.name, 1);
    card.type = new ComboBox(QString(), ManagementView::types(), frame);
    card.type->setObjectName(QStringLiteral("columnType"));
    card.type->setFixedSize(195, 25);
    first->addWidget(card.type);
    card.remove = nullptr;
    if (m_newTable) {
        card.remove = new IconButton(QStringLiteral("minus.circle"), QString(), {}, frame);
        card.remove->setObjectName(QStringLiteral("removeColumn"));
        // It shows only its symbol; a screen reader still says what it does.
        card.remove->setAccessibleName(QStringLiteral("Remove column"));
        card.remove->setAction([this, id] {
            std::vector<ColumnDraft> &columns = m_view.state().columns;
            // The last card stays: the button is disabled then, and the list is never empty.
            if (columns.size() < 2)
                return;
            std::erase_if(columns, [&](const ColumnDraft &d) { return d.id == id; });
            edited();
        });
        first->addWidget(card.remove);
    }
    layout->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(17);
    const QFont small = sized(font(), 12);
    card.nullable = new QCheckBox(QStringLiteral("Nullable"), frame);
    card.nullable->setObjectName(QStringLiteral("nullable"));
    card.nullable->setFont(small);
    second->addWidget(card.nullable);
    card.primary = nullptr;
    if (m_newTable) {
        card.primary = new QCheckBox(QStringLiteral("Primary key"), frame);
        card.primary->setObjectName(QStringLiteral("primaryKey"));
        card.primary->setFont(small);
        second->addWidget(card.primary);
    }
    card.autoIncrement = new QCheckBox(QStringLiteral("Auto increment"), frame);
    card.autoIncrement->setObjectName(QStringLiteral("autoIncrement"));
    card.autoIncrement->setFont(small);
    second->addWidget(card.autoIncrement);
    card.defaultValue
        = valueField(QStringLiteral("defaultValue"), QStringLiteral("Default (optional)"), frame);
    card.defaultValue->setFont(small);
    second->addWidget(card.defaultValue, 1);
    layout->addLayout(second);

    connect(card.name, &QLineEdit::textEdited, this, [this, id](const QString &text) {
        if (ColumnDraft *d = draft(id)) {
            d->name = text;
            edited();
        }
    });
    card.type->setOnTextChanged([this, id](const QString &text) {
        if (ColumnDraft *d = draft(id)) {
            d->type = text;
            edited();
        }
    });
    connect(card.nullable, &QCheckBox::toggled, this, [this, id](bool on) {
        // setChecked() in refresh() emits toggled too. The draft already holds that value then, so
        // the comparison keeps a refresh from being reported as an edit.
        if (ColumnDraft *d = draft(id); d && d->nullable != on) {
            d->nullable = on;
            edited();
        }
    });
    if (card.primary) {
        connect(card.primary, &QCheckBox::toggled, this, [this, id](bool on) {
            if (ColumnDraft *d = draft(id); d && d->primary != on) {
                d->primary = on;
                edited();
            }
        });
    }
    connect(card.autoIncrement, &QCheckBox::toggled, this, [this, id](bool on) {
        if (ColumnDraft *d = draft(id); d && d->autoIncrement != on) {
            d->autoIncrement = on;
            edited();
        }
    });
    connect(card.defaultValue, &LongTextField::textEdited, this, [this, id](const QString &text) {
        if (ColumnDraft *d = draft(id)) {
            // An emptied field means no DEFAULT clause, so a default of the empty text cannot be
            // entered by clearing the field.
            d->defaultValue = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
            edited();
        }
    });
    return card;
}

// The result points into the state's vector and holds only until columns are added or removed. It
// is null when the draft is gone, which callers have to expect.
ColumnDraft *ColumnEditorForm::draft(const QUuid &id)
{
    for (ColumnDraft &d : m_view.state().columns) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

// Moves the cards that still have a draft from m_cards to the new list and makes the others. With
// cards A, B, C and drafts A, C, D, the cards of A and C are reused and D gets a new one; B is
// what remains in m_cards and is removed. Reuse keeps focus and cursor in a field being edited.
void ColumnEditorForm::rebuildCards()
{
    const std::vector<ColumnDraft> &drafts = m_view.state().columns;
    QList<Card> cards;
    for (size_t i = 0; i < drafts.size(); ++i) {
        const QUuid &id = drafts[i].id;
        auto existing = std::find_if(
            m_cards.begin(), m_cards.end(), [&](const Card &card) { return card.id == id; });
        if (existing != m_cards.end()) {
            cards.append(*existing);
            m_cards.erase(existing);
        } else {
            cards.append(makeCard(id));
        }
    }
    // Later, as the click that removed a card may still be running inside it; hidden at once,
    // so that it takes no room in the form from now on.
    for (const Card &gone : m_cards) {
        gone.frame->hide();
        gone.frame->deleteLater();
    }
    // Taking each frame out and adding it at the end leaves the layout in draft order, also when a
    // new card belongs between old ones.
    for (const Card &card : cards) {
        m_cardsLayout->removeWidget(card.frame);
        m_cardsLayout->addWidget(card.frame);
        card.frame->show();
    }
    m_cards = cards;
}

void ColumnEditorForm::refresh()
{
    const ManagementState &state = m_view.state();
    if (m_tableName)
        setShownText(m_tableName, state.name);
    // The ids have to agree in order as well as in number. Typing into a field changes neither, so
    // the usual refresh only updates values and leaves the cards alone.
    bool sameCards = m_cards.size() == qsizetype(state.columns.size());
    for (qsizetype i = 0; sameCards && i < m_cards.size(); ++i)
        sameCards = m_cards[i].id == state.columns[size_t(i)].id;
    if (!sameCards)
        rebuildCards();
    for (const Card &card : m_cards) {
        const ColumnDraft *d = draft(card.id);
        if (!d)
            continue;
        setShownText(card.name, d->name);
        card.type->setText(d->type);
        if (card.nullable->isChecked() != d->nullable)
            card.nullable->setChecked(d->nullable);
        if (card.primary && card.primary->isChecked() != d->primary)
            card.primary->setChecked(d->primary);
        if (card.autoIncrement->isChecked() != d->autoIncrement)
            card.autoIncrement->setChecked(d->autoIncrement);
        // None and the empty text both show as an empty field; the draft is what tells them apart.
        setShownText(card.defaultValue, d->defaultValue.value_or(QString()));
        // Set on every refresh, because adding a second column has to enable the first card's
        // button again, and removing one may leave a single card.
        if (card.remove)
            card.remove->setEnabled(state.columns.size() != 1);
    }
}

void ColumnEditorForm::edited()
{
    m_view.stateEdited();
}

} // namespace Velmorant
