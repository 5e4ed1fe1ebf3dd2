#pragma once

#include <QPointer>

#include "ui/ViewController.h"

class AlertView;
class QPushButton;
class UIPlaceHolderTextView;

// "用户反馈": a contact (capped at 30 characters) and a message of at most 400 characters, sent to the
// service's feedback request. One send lock for the whole process keeps submissions 5 seconds apart; a
// refused or failed submission releases it at once. GUI thread only.
class FeedBackViewController : public ViewController
{
    Q_OBJECT
public:
    FeedBackViewController();
    ~FeedBackViewController() override;

    void viewDidLoad() override;

    void sendMessageToSever();
    void onGoBack();
    void hideKeyBoard();
    static void onSetSendDelay();
    void doSendMsg(const QString &contact, const QString &body);

    UIPlaceHolderTextView *contactField() const { return _textView_QQ; }
    UIPlaceHolderTextView *contentField() const { return _textView_Content; }
    QWidget *submitButton() const { return m_submit; }
    static bool sendLocked();

    static constexpr int kMaxContentLength = 400;
    static constexpr int kSendLockMs = 5000;

private:
    void interfaceInit();
    void textViewDidChange();
    void refuse(const QString &message, UIPlaceHolderTextView *focus);

    UIPlaceHolderTextView *_textView_QQ = nullptr;
    UIPlaceHolderTextView *_textView_Content = nullptr;
    QPointer<QWidget> m_submit;
    QPointer<AlertView> m_doneAlert;
};
