#include "controls/ComboBox.h"

#include "controls/TextField.h"
#include "core/UnicodeText.h"

#include <QCompleter>
#include <QLineEdit>

namespace Velmorant {

ComboBox::ComboBox(const QString &text, const QStringList &options, QWidget *parent)
    : Picker(parent)
    , m_options(options)
{
    setEditable(true);
    setLineEdit(new TextField(this));
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    m_updating = true;
    addItems(options);
    setCurrentIndex(-1);
    setEditText(text);
    m_updating = false;
    // QComboBox would swap the typed text for a suggestion equal to it but for letter case when
    // editing ends; the field keeps what was typed.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    if (QCompleter *completer = this->completer()) {
        completer->setCompletionMode(QCompleter::InlineCompletion);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        // The line edit alone would keep the letters as typed and append the rest ("v" giving
        // "vARCHAR(255)"): the field shows the suggestion's own text, the completed part
        // selected so that typing on replaces it.
        connect(completer, qOverload<const QString &>(&QCompleter::highlighted), this,
            [this](const QString &suggestion) {
                QLineEdit *field = lineEdit();
                const int typed = field->cursorPosition();
                field->setText(suggestion);
                field->setSelection(int(suggestion.size()), typed - int(suggestion.size()));
            });
    }
    QFont font = this->font();
    font.setPixelSize(15);
    setFont(font);
    // Typed changes, inline completions and picks all show in the edit text; only our own
    // updates from the binding are kept out.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString &edited) {
        if (!m_updating)
            write(edited);
    });
    connect(this, &QComboBox::activated, this, [this](int index) {
        // The picked text comes from the options by index, not from the field.
        if (index >= 0 && index < m_options.size())
            write(m_options.at(index));
    });
}

QString ComboBox::text() const
{
    return currentText();
}

void ComboBox::setText(const QString &text)
{
    if (sameText(text, currentText()))
        return;
    m_updating = true;
    setEditText(text);
    m_updating = false;
}

void ComboBox::write(const QString &text)
{
    if (m_onTextChanged)
        m_onTextChanged(text);
}

} // namespace Velmorant
