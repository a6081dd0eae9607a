/*
 * Keeps the destructive mark as a dynamic property on the QAction itself, and turns it into red
 * text when the menu prepares that item's style option for painting.
 */
#include "controls/DestructiveMenu.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace Velmorant {

namespace {
const char *const destructiveProperty = "destructive";
}

void DestructiveMenu::markDestructive(QAction *action)
{
    action->setProperty(destructiveProperty, true);
}

bool DestructiveMenu::isDestructive(const QAction *action)
{
    return action->property(destructiveProperty).toBool();
}

const QColor &DestructiveMenu::red()
{
    static const QColor systemRed(255, 59, 48);
    return systemRed;
}

void DestructiveMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    // The base call fills the option, palette included, so the red has to be set after it.
    QMenu::initStyleOption(option, action);
    // A disabled item keeps the dimmed look: red would suggest it can be chosen.
    if (!isDestructive(action) || !action->isEnabled())
        return;
    // Styles may take menu text from different palette roles.
    option->palette.setColor(QPalette::Text, red());
    option->palette.setColor(QPalette::ButtonText, red());
    option->palette.setColor(QPalette::WindowText, red());
}

} // namespace Velmorant
