#pragma once

#include "controls/Picker.h"

#include <QStringList>

#include <functional>

namespace Velmorant {

// An editable text field with a fixed list of suggestions, bound to a text: typing any text or
// picking a suggestion writes the text back at once. Typed text never joins the list.
class ComboBox : public Picker {
    Q_OBJECT
public:
    explicit ComboBox(const QString &text, const QStringList &options, QWidget *parent = nullptr);

    const QStringList &options() const { return m_options; }
    QString text() const;

    // The bound value from outside; a value equal to the field's text leaves the field (and the
    // user's typing) alone.
    void setText(const QString &text);

    // The binding's write: called with the field's text after every change the user makes.
    void setOnTextChanged(std::function<void(const QString &)> handler)
    {
        m_onTextChanged = std::move(handler);
    }

private:
    void write(const QString &text);

    QStringList m_options;
    std::function<void(const QString &)> m_onTextChanged;
    bool m_updating = false;
};

} // namespace Velmorant
