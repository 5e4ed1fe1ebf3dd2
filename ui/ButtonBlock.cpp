#include "ui/ButtonBlock.h"

#include <QAbstractButton>

void handleControlEvent(QAbstractButton *button, std::function<void()> block)
{
    if (!button)
        return;
    // The connection lives on a small child object, so replacing the callback drops the old one.
    static const char *kHolderName = "voxlinButtonBlock";
    delete button->findChild<QObject *>(QLatin1String(kHolderName), Qt::FindDirectChildrenOnly);
    if (!block)
        return;
    auto *holder = new QObject(button);
    holder->setObjectName(QLatin1String(kHolderName));
    QObject::connect(button, &QAbstractButton::clicked, holder, [block = std::move(block)] { block(); });
}
