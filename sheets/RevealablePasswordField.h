#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace Velmorant {

class IconButton;

// The password input of the sheets: a masked field and a plain field over the same text, switched
// by an eye button that hands keyboard focus to whichever field it has just shown.
class RevealablePasswordField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textEdited)

public:
    // The title of both fields; a form shows it as the row's label.
    static QString title();

    explicit RevealablePasswordField(QWidget *parent = nullptr);

    QString text() const;
    // Puts the caller's text into the masked field, and into the plain field while that is shown;
    // emits nothing, and leaves a field that already shows the text (and its cursor) alone.
    void setText(const QString &text);

    bool isRevealed() const { return m_visible; }
    // The eye button's action: shows the other field and, one turn of the event loop later,
    // focuses whichever field is shown then.
    void toggle();

    QLineEdit *secureField() const { return m_secure; }
    QLineEdit *plainField() const { return m_plain; }
    IconButton *eyeButton() const { return m_eye; }
    // "Hidden" or "Visible", as assistive tools read the eye button's state.
    QString accessibilityValue() const;

signals:
    // The user changed the text in either field: by typing, pasting, cutting, undo or redo.
    void textEdited(const QString &text);

private:
    void edited(QLineEdit *source, const QString &text);
    void refreshEye();

    QLineEdit *m_secure;
    QLineEdit *m_plain;
    IconButton *m_eye;
    bool m_visible = false;
    // Set while the field changes its own texts, which are no edits of the user's.
    bool m_settingText = false;
};

} // namespace Velmorant
