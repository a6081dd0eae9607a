/*
 * Builds the input forms of the management sheet, which keep no input of their own. A user's edit
 * is written to the ManagementState held by the view, followed by stateEdited(), and refresh()
 * carries the state back into the widgets. The index and row forms also rebuild their per-column
 * widgets when the session's columns differ from the list they last showed. createManagementForm()
 * picks the form for the view's kind and fills it before handing it out.
 */
#include "sheets/ManagementForms.h"

#include "controls/MonospacedFont.h"
#include "controls/Palette.h"
#include "controls/Picker.h"
#include "controls/PlainText.h"
#include "controls/SmallLabel.h"
#include "sheets/CSVImport.h"
#include "sheets/ColumnEditorForm.h"
#include "sheets/ManagementView.h"
#include "sheets/SheetWidgets.h"
#include "sheets/RevealablePasswordField.h"
#include "session/ServerSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Velmorant {

using namespace SheetWidgets;

namespace {

// Installs the layout on the given widget, which then owns it. Top alignment keeps the content
// together at the upper edge when the widget is taller than it needs to be.
QVBoxLayout *stack(QWidget *form, int spacing)
{
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

} // namespace

// Wires both inputs to signals that Qt sends for user actions and not for changes made in code, so
// refresh() can set the widgets without reporting an edit.
DatabaseForm::DatabaseForm(ManagementView &view, QWidget *parent)
    : ManagementForm(parent)
    , m_view(view)
    , m_name(titledField(QStringLiteral("databaseName"), QStringLiteral("Database name"), this))
    , m_charset(new Picker(this))
{
    setObjectName(QStringLiteral("databaseForm"));
    QVBoxLayout *layout = stack(this, 17);
    layout->addWidget(m_name);

    auto *row = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Character set"), this);
    row->addWidget(title);
    m_charset->setObjectName(QStringLiteral("charset"));
    m_charset->setAccessibleName(QStringLiteral("Character set"));
    // The label is for display and the item data is what goes into the state: choosing "utf8mb4
    // (recommended)" stores utf8mb4. refresh() searches by the same data, so the label can change
    // freely.
    m_charset->addItem(QStringLiteral("utf8mb4 (recommended)"), QStringLiteral("utf8mb4"));
    m_charset->addItem(QStringLiteral("latin1"), QStringLiteral("latin1"));
    title->setBuddy(m_charset);
    row->addWidget(m_charset);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(
        note(QStringLiteral("Creates an empty database. Existing databases are never replaced."),
            13, Palette::muted(), this));

    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_view.state().name = text;
        m_view.stateEdited();
    });
    connect(m_charset, &QComboBox::activated, this, [this](int index) {
        m_view.state().charset = m_charset->itemData(index).toString();
        m_view.stateEdited();
    });
}

void DatabaseForm::refresh()
{
    setShownText(m_name, m_view.state().name);
    // findData() gives -1 for a character set the picker does not offer, and the picker then keeps
    // its current item.
    const int index = m_charset->findData(m_view.state().charset);
    if (index >= 0 && index != m_charset->currentIndex())
        m_charset->setCurrentIndex(index);
}

// The column boxes are not made here but by the first refresh() that finds columns differing from
// m_shownColumns. m_columnsLayout starts without a parent and gets its owner when it is added to
// the form's layout.
IndexForm::IndexForm(ManagementView &view, QWidget *parent)
    : ManagementForm(parent)
    , m_view(view)
    , m_name(titledField(QStringLiteral("indexName"), QStringLiteral("Index name"), this))
    , m_unique(new QCheckBox(QStringLiteral("Unique index"), this))
    , m_columnsLayout(new QVBoxLayout)
{
    setObjectName(QStringLiteral("indexForm"));
    QVBoxLayout *layout = stack(this, 15);
    layout->addWidget(m_name);
    m_unique->setObjectName(QStringLiteral("uniqueIndex"));
    layout->addWidget(m_unique);
    layout->addWidget(new SmallLabel(QStringLiteral("Columns, in table order"), this));
    m_columnsLayout->setContentsMargins(0, 0, 0, 0);
    m_columnsLayout->setSpacing(15);
    layout->addLayout(m_columnsLayout);

    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_view.state().name = text;
        m_view.stateEdited();
    });
    connect(m_unique, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires when refresh() calls setChecked(). The state already has the new
        // value then, so returning here keeps a refresh from being reported as an edit.
        if (m_view.state().unique == on)
            return;
        m_view.state().unique = on;
        m_view.stateEdited();
    });
}

// Replaces the boxes with one for each of the session's current columns, in their order. New boxes
// start unchecked, so refresh() has to apply the selection afterwards.
void IndexForm::rebuildColumns()
{
    // Hidden at once so that they take no room; deleted later, outside their own signals.
    for (QCheckBox *box : std::as_const(m_boxes)) {
        box->hide();
        box->deleteLater();
    }
    // The old boxes are already due for deletion, so their pointers must not stay where refresh()
    // would walk over them.
    m_boxes.clear();
    // Kept as the list to compare with, so the next refresh() can tell whether the boxes are still
    // current.
    m_shownColumns = m_view.session()->columns();
    for (const ColumnInfo &column : m_shownColumns) {
        // "&" would mark a shortcut letter; the name shows as stored.
        auto *box = new QCheckBox(verbatim(column.name), this);
        box->setObjectName(QStringLiteral("indexColumn:") + column.name);
        box->setFont(monospacedFont(14));
        // The handler captures its own copy of the name, because column refers into
        // m_shownColumns, which the next rebuild replaces.
        const QString name = column.name;
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
            QSet<QString> &selected = m_view.state().selected;
            // Ends the echo of refresh(): if the state already contains the name and refresh()
            // ticks its box, on is true, both sides match and no edit is reported. A user's click
            // makes them differ and goes on to change the set.
            if (selected.contains(name) == on)
                return;
            if (on)
                selected.insert(name);
            else
                selected.remove(name);
            m_view.stateEdited();
        });
        m_columnsLayout->addWidget(box);
        m_boxes.insert(name, box);
    }
}

void IndexForm::refresh()
{
    const ManagementState &state = m_view.state();
    setShownText(m_name, state.name);
    if (m_unique->isChecked() != state.unique)
        m_unique->setChecked(state.unique);
    // Must come before the loop below, which would otherwise tick boxes that are about to be
    // replaced and leave the new ones unchecked.
    if (m_shownColumns != m_view.session()->columns())
        rebuildColumns();
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        const bool on = state.selected.contains(it.key());
        if (it.value()->isChecked() != on)
            it.value()->setChecked(on);
    }
}

// Adds just the explanatory note. The column lines depend on the session and are built by
// refresh() while m_rows is null.
RowForm::RowForm(ManagementView &view, QWidget *parent)
    : ManagementForm(parent)
    , m_view(view)
    , m_rowsLayout(stack(this, 13))
{
    setObjectName(QStringLiteral("rowForm"));
    m_rowsLayout->addWidget(note(QStringLiteral("Default omits a column from the INSERT, allowing "
                                                "its server default or auto-increment value."),
        13, Palette::muted(), this));
}

// Builds a picker and a value field for each column that can be given a value. They all sit in one
// container, so replacing m_rows removes the old pickers, fields and layouts together.
void RowForm::rebuildRows()
{
    if (m_rows) {
        // Hidden at once so the old lines take no room beside the new ones; the deletion waits for
        // the event loop, as a signal from one of these widgets may still be running.
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_lines.clear();
    m_shownColumns = m_view.session()->columns();
    m_rows = new QWidget(this);
    QVBoxLayout *rows = stack(m_rows, 13);
    for (const ColumnInfo &column : m_shownColumns) {
        // The server computes generated columns itself and refuses an explicit value for them in
        // an INSERT, so they get no line.
        if (column.generated())
            continue;
        const QString name = column.name;
        auto *line = new QHBoxLayout;
        line->setAlignment(Qt::AlignTop);

        auto *labels = new QWidget(m_rows);
        labels->setFixedWidth(145);
        QVBoxLayout *labelStack = stack(labels, 4);
        auto *title = new QLabel(name, labels);
        title->setTextFormat(Qt::PlainText);
        title->setFont(sized(font(), 14, QFont::Medium));
        labelStack->addWidget(title);
        auto *type = note(column.type, 11, Palette::muted(), labels);
        labelStack->addWidget(type);
        line->addWidget(labels, 0, Qt::AlignTop);

        auto *mode = new Picker(m_rows);
        mode->setObjectName(QStringLiteral("valueMode:") + name);
        mode->setAccessibleName(QStringLiteral("Value mode"));
        mode->setFixedWidth(100);
        mode->addItem(QStringLiteral("Default"));
        mode->addItem(QStringLiteral("Value"));
        // NULL is offered just where the column accepts it, so the pickers can have two or three
        // items.
        if (column.nullable)
            mode->addItem(QStringLiteral("NULL"));
        line->addWidget(mode, 0, Qt::AlignTop);

        LongTextField *value
            = valueField(QStringLiteral("value:") + name, QStringLiteral("Value"), m_rows);
        // Read as the column it stands beside, as every row's field is titled "Value".
        value->setAccessibleName(name);
        line->addWidget(value, 1, Qt::AlignTop);
        rows->addLayout(line);

        connect(mode, &QComboBox::activated, this, [this, name, mode](int index) {
            // The mode is stored as the item's text, not its index, and refresh() looks it up by
            // that text. Renaming an item therefore also affects the search and the comparison
            // with "Value" there.
            m_view.state().valueModes.insert(name, mode->itemText(index));
            m_view.stateEdited();
        });
        connect(value, &LongTextField::textEdited, this, [this, name](const QString &text) {
            // Text is kept apart from the mode. Switching from Value to NULL and back changes
            // valueModes alone, and the typed text is still there.
            m_view.state().values.insert(name, text);
            m_view.stateEdited();
        });
        m_lines.insert(name, Line {mode, value});
    }
    m_rowsLayout->addWidget(m_rows);
}

// Builds the lines when there are none or the columns have changed, then applies modes, texts and
// enabled states to whichever lines exist.
void RowForm::refresh()
{
    if (!m_rows || m_shownColumns != m_view.session()->columns())
        rebuildRows();
    const ManagementState &state = m_view.state();
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
        const QString mode = state.valueMode(it.key());
        // The text is searched because the same mode need not exist in each picker; when it is
        // absent the result is -1 and the picker is left alone.
        const int index = it.value().mode->findText(mode);
        if (index >= 0 && index != it.value().mode->currentIndex())
            it.value().mode->setCurrentIndex(index);
        setShownText(it.value().value, state.values.value(it.key()));
        // The field can be edited only in Value mode. A column with no entry yields an empty
        // string here, so its field is disabled; picking Value stores that text, and the next
        // refresh() enables it.
        const bool editable = state.valueModes.value(it.key()) == u"Value";
        if (it.value().value->isEnabled() != editable)
            it.value().value->setEnabled(editable);
    }
}

// The username goes into the same state().name that the database and index forms use, so its
// meaning depends on the kind of sheet; host and password have members of their own.
AccountForm::AccountForm(ManagementView &view, QWidget *parent)
    : ManagementForm(parent)
    , m_view(view)
    , m_user(titledField(QStringLiteral("userName"), QStringLiteral("Username"), this))
    , m_host(titledField(QStringLiteral("clientHost"),
          QStringLiteral("Allowed client host, e.g. % or a specific IP"), this))
    , m_password(new RevealablePasswordField(this))
{
    setObjectName(QStringLiteral("accountForm"));
    QVBoxLayout *layout = stack(this, 16);
    layout->addWidget(m_user);
    layout->addWidget(m_host);
    m_password->setObjectName(QStringLiteral("password"));
    // Both inner fields get the placeholder, so the text is the same whether the password is
    // hidden or revealed.
    m_password->secureField()->setPlaceholderText(RevealablePasswordField::title());
    m_password->plainField()->setPlaceholderText(RevealablePasswordField::title());
    layout->addWidget(m_password);
    layout->addWidget(note(QStringLiteral("Creates the account without privileges. Use Edit grants "
                                          "in Users & access to grant only the required "
                                          "permissions."),
        13, Palette::muted(), this));

    connect(m_user, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_view.state().name = text;
        m_view.stateEdited();
    });
    connect(m_host, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_view.state().host = text;
        m_view.stateEdited();
    });
    connect(m_password, &RevealablePasswordField::textEdited, this, [this](const QString &text) {
        m_view.state().password = text;
        m_view.stateEdited();
    });
}

void AccountForm::refresh()
{
    const ManagementState &state = m_view.state();
    setShownText(m_user, state.name);
    setShownText(m_host, state.host);
    m_password->setText(state.password);
}

namespace {

// Creating a table, adding a column and modifying one share a form, which tells them apart through
// the view. The switch has no default, so a compiler that checks enum switches can warn when a new
// kind is not handled; a value without a case of its own ends at the CSV form.
ManagementForm *newManagementForm(ManagementView &view, QWidget *parent)
{
    switch (view.kind()) {
    case ManagementSheet::CreateTable:
    case ManagementSheet::AddColumn:
    case ManagementSheet::ModifyColumn:
        return new ColumnEditorForm(view, parent);
    case ManagementSheet::CreateDatabase:
        return new DatabaseForm(view, parent);
    case ManagementSheet::AddIndex:
        return new IndexForm(view, parent);
    case ManagementSheet::InsertRow:
        return new RowForm(view, parent);
    case ManagementSheet::CreateUser:
        return new AccountForm(view, parent);
    case ManagementSheet::ImportCSV:
        break;
    }
    return new CSVImportForm(view, parent);
}

} // namespace

// Returns a form that already shows the view's state. For AddIndex and InsertRow the view needs a
// session by now, because the refresh() of those forms reads its columns at once.
ManagementForm *createManagementForm(ManagementView &view, QWidget *parent)
{
    // Filled in once built, so that no constructor calls the virtual refresh().
    ManagementForm *form = newManagementForm(view, parent);
    form->refresh();
    return form;
}

} // namespace Velmorant
