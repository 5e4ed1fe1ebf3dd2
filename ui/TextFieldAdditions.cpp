/*
 * Sets up a line edit's leading icon, placeholder and clear button.
 */
#include "ui/TextFieldAdditions.h"

#include <QAction>
#include <QLineEdit>

#include "ui/Image.h"

void setLeftViewIcon(QLineEdit *field, const QString &iconName, const QString &placeText, int)
{
    if (!field)
        return;
    // One icon only: a second call replaces the first.
    for (QAction *action : field->actions()) {
        // The object name marks the icon for later calls, so the field's other actions stay.
        // actions() returns its own list, so removing one does not disturb the loop.
        if (action->objectName() == QLatin1String("leftViewIcon")) {
            field->removeAction(action);
            delete action;
        }
    }
    auto *icon = new QAction(QIcon(Image::imageNamed(iconName)), QString(), field);
    icon->setObjectName(QStringLiteral("leftViewIcon"));
    field->addAction(icon, QLineEdit::LeadingPosition);
    field->setPlaceholderText(placeText);
    field->setClearButtonEnabled(true);
}
