#pragma once

#include <QWidget>

// The common base of the group-call views (invitation parts, bars, member list); no behaviour of its
// own.
class GroupChatBaseView : public QWidget
{
    Q_OBJECT
public:
    explicit GroupChatBaseView(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }
};
