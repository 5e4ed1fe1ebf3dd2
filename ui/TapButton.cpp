#include "ui/TapButton.h"

#include <QMouseEvent>
#include <QPointer>

void TapButton::mouseReleaseEvent(QMouseEvent *event)
{
    // With its updates held for the release, the click's own repaint does nothing; letting them go again
    // asks for the button's paint in the next pass. A click may take the button away, or one whose
    // updates were held already keeps them held.
    if (!updatesEnabled()) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    const QPointer<TapButton> self(this);
    setUpdatesEnabled(false);
    QPushButton::mouseReleaseEvent(event);
    if (self)
        setUpdatesEnabled(true);
}
