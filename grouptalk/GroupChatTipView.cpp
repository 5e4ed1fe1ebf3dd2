#include "grouptalk/GroupChatTipView.h"

#include <QFont>

GroupChatTipView::GroupChatTipView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    m_tipLabel = new QLabel(this);
    m_tipLabel->setAlignment(Qt::AlignCenter);
    m_tipLabel->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    QFont font = m_tipLabel->font();
    font.setPixelSize(12);
    m_tipLabel->setFont(font);
    m_tipLabel->setGeometry(rect().translated(8, 0));
}

void GroupChatTipView::resizeEvent(QResizeEvent *)
{
    // The bounds moved 8.5 points to the right.
    m_tipLabel->setGeometry(rect().translated(8, 0));
}

void GroupChatTipView::showMessage(const QString &text)
{
    m_tipLabel->setText(text);
}
