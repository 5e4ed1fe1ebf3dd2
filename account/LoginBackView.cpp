/*
 * Turns a press on the empty backdrop into a notification and accepts the event, so the parent
 * never receives it.
 */
#include "account/LoginBackView.h"

#include <QMouseEvent>

#include "platform/NotificationCenter.h"

LoginBackView::LoginBackView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void LoginBackView::mousePressEvent(QMouseEvent *event)
{
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfJFjkej"));
    event->accept();
}
