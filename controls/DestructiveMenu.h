#pragma once

#include <QMenu>

class QAction;

namespace Velmorant {

// A menu that draws the items marked destructive in the system red, as the platform draws
// destructive menu items.
class DestructiveMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;

    static void markDestructive(QAction *action);
    static bool isDestructive(const QAction *action);
    static const QColor &red();

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};

} // namespace Velmorant
