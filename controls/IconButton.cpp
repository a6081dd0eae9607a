/*
 * Shows a symbol as an icon, or as text when no icon exists for it. Symbol and colour changes both
 * end in refreshIcon(), which picks between the two forms, while the title goes to the tooltip and
 * the accessible name.
 */
#include "controls/IconButton.h"

#include "controls/Symbols.h"

namespace Velmorant {

IconButton::IconButton(
    const QString &symbol, const QString &title, std::function<void()> action, QWidget *parent)
    : QToolButton(parent)
    , m_action(std::move(action))
{
    setAutoRaise(true);
    setFixedSize(25, 25);
    setIconSize(QSize(17, 17));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // m_action is read at click time, so setAction() takes effect without reconnecting.
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    setSymbol(symbol);
    setTitle(title);
}

void IconButton::setSymbol(const QString &symbol)
{
    // A symbol shown as fallback text leaves the icon null, so setting the same one again still
    // looks it up anew.
    if (symbol == m_symbol && !icon().isNull())
        return;
    m_symbol = symbol;
    refreshIcon();
}

void IconButton::setTitle(const QString &title)
{
    if (title == m_title && toolTip() == title)
        return;
    m_title = title;
    setToolTip(title);
    setAccessibleName(title);
}

void IconButton::setSymbolColour(std::optional<QColor> colour)
{
    m_colour = std::move(colour);
    refreshIcon();
}

void IconButton::refreshIcon()
{
    const QIcon symbolIcon = Symbols::icon(m_symbol, m_colour);
    m_fallback = symbolIcon.isNull();
    if (m_fallback) {
        setIcon(QIcon());
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setText(Symbols::fallbackText(m_symbol));
        if (m_colour) {
            QPalette colours = palette();
            colours.setColor(QPalette::ButtonText, *m_colour);
            setPalette(colours);
        }
    } else {
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setText(QString());
        setIcon(symbolIcon);
    }
}

} // namespace Velmorant
