#include "controls/Picker.h"

#include <QWheelEvent>

namespace Velmorant {

Picker::Picker(QWidget *parent)
    : QComboBox(parent)
{
    // QComboBox takes focus from the wheel itself, which would let any scroll over it pick.
    setFocusPolicy(Qt::StrongFocus);
}

void Picker::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        // Left unaccepted, the event goes on to the scroll area that holds the picker.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace Velmorant
