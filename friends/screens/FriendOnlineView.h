#pragma once

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>

#include "models/FriendInfo.h"
#include "platform/Hooks.h"
#include "ui/ElidingLabel.h"

class CustomLabel;

// One online friend: name and a free-call button.
class FriendOnlineCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 55;
    explicit FriendOnlineCell(QWidget *parent = nullptr);

    // The friend's name, as friends and the book name them: shortened with "…" where it does not fit.
    ElidingLabel *nameLabel() const { return m_name; }
    QPushButton *callBtn() const { return m_call; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ElidingLabel *m_name;
    QPushButton *m_call;
};

class FriendOnlineViewDelegate
{
public:
    virtual ~FriendOnlineViewDelegate() = default;
    virtual void onShareBtnClicked() = 0;
    virtual void onFreeCallingBtnClicked(int row) = 0;
};

// What the online-friends pop-up asks of the app: a free call to (user id, number), and the invite
// screen.
struct FriendOnlineHooks : HookTable<FriendOnlineHooks>
{
    // The app calls every member on the GUI thread.
    Hook<void(const QString &voxlinId, const QString &number)> startFreeCall { this, "startFreeCall" };
    Hook<void()> openInvite { this, "openInvite" };
};

// The list's side of the pop-up: the online friends as counted off the UI thread by the caller, so that
// nothing here waits for the roster.
class FriendOnlineViewController : public FriendOnlineViewDelegate
{
public:
    explicit FriendOnlineViewController(QList<FriendInfoPtr> online)
        : m_online(std::move(online))
    {
    }

    int rowCount() const { return int(m_online.size()); }
    FriendInfoPtr friendAt(int row) const
    {
        return row >= 0 && row < m_online.size() ? m_online.at(row) : nullptr;
    }
    // The row's name: the linked contact's own name, else the friend's earlier display name, its
    // nickname, remark or number. Written back into the friend.
    QString displayNameAt(int row) const;

    void onShareBtnClicked() override;
    void onFreeCallingBtnClicked(int row) override;

private:
    QList<FriendInfoPtr> m_online;
};

// "你有3位好友在线…": a card over a dimmed window listing the online friends, each with a free-call
// button, and the invite and cancel buttons.
class FriendOnlineView : public QWidget
{
    Q_OBJECT
public:
    // keyWordLength: the digits of the count, which starts at index 2 of the message.
    FriendOnlineView(const QString &title, const QString &message, int keyWordLength,
        QList<FriendInfoPtr> online, QWidget *parent = nullptr);
    ~FriendOnlineView() override;

    static QString keyWordOf(const QString &message, int keyWordLength)
    {
        return message.mid(2, keyWordLength);
    }

    // Dims `host` (the window's content) and bounces the card in over it.
    void show(QWidget *host);
    void hide();

    QString keyWord() const { return m_keyWord; }
    FriendOnlineViewController *delegate() const { return m_controller.get(); }
    QList<FriendOnlineCell *> cells() const { return m_cells; }
    QPushButton *shareBtn() const { return m_share; }
    QPushButton *cancelBtn() const { return m_cancel; }
    QWidget *backgroundView() const { return m_background; }

private:
    std::unique_ptr<FriendOnlineViewController> m_controller;
    QString m_keyWord;
    QWidget *m_background = nullptr;
    QPushButton *m_share;
    QPushButton *m_cancel;
    QList<FriendOnlineCell *> m_cells;
};
