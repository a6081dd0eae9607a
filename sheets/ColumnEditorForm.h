#pragma once

#include "sheets/ColumnDraft.h"
#include "sheets/ManagementForms.h"

#include <QList>
#include <QUuid>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace Velmorant {

class ComboBox;
class IconButton;

// The cards of the column drafts: all of them for a new table (with add and remove), the one
// draft of a new or edited column otherwise.
class ColumnEditorForm : public ManagementForm {
    Q_OBJECT
public:
    ColumnEditorForm(ManagementView &view, QWidget *parent);
    void refresh() override;

private:
    struct Card {
        QUuid id;
        QWidget *frame;
        QLineEdit *name;
        ComboBox *type;
        IconButton *remove; // new tables only
        QCheckBox *nullable;
        QCheckBox *primary; // new tables only
        QCheckBox *autoIncrement;
        LongTextField *defaultValue;
    };
    Card makeCard(const QUuid &id);
    void rebuildCards();
    // The draft of a card, looked up by id: cards keep their identity while the list changes.
    ColumnDraft *draft(const QUuid &id);
    void edited();

    ManagementView &m_view;
    bool m_newTable;
    QLineEdit *m_tableName = nullptr;
    QVBoxLayout *m_cardsLayout;
    QList<Card> m_cards;
};

} // namespace Velmorant
