#include "grouptalk/GroupChatTipView.h"

#include <QFont>

GroupChatTipView::GroupChatTipView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    m_tipLabel = new ElidingLabel(this);
    m_tipLabel->setAlignment(Qt::AlignCenter);
    // A tip names a member and what he did ("…加入群聊"): a long name gives way in its middle, so that the
    // tip keeps who (the name's start) and what happened (its end).
    m_tipLabel->setElideMode(Qt::ElideMiddle);
    m_tipLabel->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    QFont font = m_tipLabel->font();
    font.setPixelSize(12);
    m_tipLabel->setFont(font);
    m_tipLabel->setGeometry(labelFrame());
}

void GroupChatTipView::resizeEvent(QResizeEvent *)
{
    m_tipLabel->setGeometry(labelFrame());
}

QRect GroupChatTipView::labelFrame() const
{
    // The centred text stands 8 px right of the strip's middle; the label narrows from the left to
    // put it there rather than reaching 8 px past the strip and the window.
    return rect().adjusted(16, 0, 0, 0);
}

void GroupChatTipView::showMessage(const QString &text)
{
    m_tipLabel->setFullText(text);
}
