#include "sheets/RevealablePasswordField.h"

#include "controls/IconButton.h"
#include "controls/Palette.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTimer>

#include <limits>

namespace Velmorant {

QString RevealablePasswordField::title()
{
    return QStringLiteral("Password");
}

RevealablePasswordField::RevealablePasswordField(QWidget *parent)
    : QWidget(parent)
    , m_secure(new QLineEdit(this))
    , m_plain(new QLineEdit(this))
    , m_eye(new IconButton(
          QStringLiteral("eye"), QString(), [this] { toggle(); }, this))
{
    // A line edit cuts at 32,767 characters unless told otherwise; a password is kept whole.
    for (QLineEdit *field : {m_secure, m_plain})
        field->setMaxLength(std::numeric_limits<int>::max());
    m_secure->setObjectName(QStringLiteral("passwordSecureField"));
    m_secure->setEchoMode(QLineEdit::Password);
    m_secure->setAccessibleName(title());

    m_plain->setObjectName(QStringLiteral("passwordPlainField"));
    m_plain->setAccessibleName(title());
    // A password is typed exactly: no prediction, no capitals added, nothing learnt from it.
    m_plain->setInputMethodHints(
        Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    m_plain->hide();

    m_eye->setObjectName(QStringLiteral("passwordEyeButton"));
    m_eye->setFixedSize(28, 26);
    m_eye->setIconSize(QSize(15, 15));
    m_eye->setSymbolColour(SystemColor::secondaryLabel());

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_secure, 1, Qt::AlignVCenter);
    layout->addWidget(m_plain, 1, Qt::AlignVCenter);
    layout->addWidget(m_eye, 0, Qt::AlignVCenter);
    setFocusProxy(m_secure);

    // textEdited misses undo and redo, which change the text as much as typing does.
    connect(m_secure, &QLineEdit::textChanged, this,
        [this](const QString &text) { edited(m_secure, text); });
    connect(m_plain, &QLineEdit::textChanged, this,
        [this](const QString &text) { edited(m_plain, text); });
    refreshEye();
}

QString RevealablePasswordField::text() const
{
    return m_secure->text();
}

void RevealablePasswordField::setText(const QString &text)
{
    const QScopedValueRollback quiet(m_settingText, true);
    if (m_secure->text() != text)
        m_secure->setText(text);
    if (m_visible && m_plain->text() != text)
        m_plain->setText(text);
}

void RevealablePasswordField::toggle()
{
    m_visible = !m_visible;
    const QScopedValueRollback quiet(m_settingText, true);
    // The plain field holds the text only while it is shown: a hidden widget can still be read
    // by assistive tools, and this one would give the password away unmasked.
    if (m_visible)
        m_plain->setText(m_secure->text());
    // Show before hiding, so that focus leaving a hidden field has somewhere near to go.
    m_plain->setVisible(m_visible);
    m_secure->setVisible(!m_visible);
    // clear() would be an undoable edit, keeping the text in the field's undo history; setText
    // drops the history with the text.
    if (!m_visible)
        m_plain->setText(QString());
    setFocusProxy(m_visible ? m_plain : m_secure);
    refreshEye();
    // The state is read when the block runs: two quick clicks end on the field shown last.
    QTimer::singleShot(0, this, [this] {
        QLineEdit *shown = m_visible ? m_plain : m_secure;
        shown->setFocus(Qt::OtherFocusReason);
    });
}

QString RevealablePasswordField::accessibilityValue() const
{
    return m_visible ? QStringLiteral("Visible") : QStringLiteral("Hidden");
}

void RevealablePasswordField::edited(QLineEdit *source, const QString &text)
{
    if (m_settingText)
        return;
    {
        const QScopedValueRollback quiet(m_settingText, true);
        if (source == m_plain && m_secure->text() != text)
            m_secure->setText(text);
        else if (source == m_secure && m_visible && m_plain->text() != text)
            m_plain->setText(text);
    }
    emit textEdited(text);
}

void RevealablePasswordField::refreshEye()
{
    m_eye->setSymbol(m_visible ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    m_eye->setTitle(m_visible ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    m_eye->setAccessibleDescription(accessibilityValue());
}

} // namespace Velmorant
