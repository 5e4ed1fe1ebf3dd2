#pragma once

#include <memory>

#include "account/UserinfoPassValueDelegate.h"
#include "ui/ViewController.h"

class QLabel;
class UIPlaceHolderTextView;
class UserBL;

// Edits the own signature: at most 30 counted characters. One send flag for the whole process blocks a
// second save within 5 s, from any signature editor. GUI thread only.
class ModifySignatureViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int kMaxCount = 30;
    static constexpr int kSendDelayMs = 5000;

    ModifySignatureViewController();
    ~ModifySignatureViewController() override;

    void viewDidLoad() override;

    void setDelegate(UserinfoPassValueDelegate *delegate) { m_delegate = UserinfoDelegateRef(delegate); }
    void setSignatureString(const QString &text) { m_signatureString = text; }
    void setUserBL(std::shared_ptr<UserBL> bl) { m_userBL = std::move(bl); }

    UIPlaceHolderTextView *textView() const { return m_textView; }
    QLabel *numberOfCharsLabel() const { return m_numberOfCharsLabel; }

    void textViewDidChange();
    void sendMessageToSever();
    void hideKeyBoard();
    void onGoBack();
    // The process-wide flag (tests end it as the 5 s would).
    static bool sendFlag();
    static void onSetSendDelay();

private:
    void interfaceInit();
    void commit(const QString &text);

    UserinfoDelegateRef m_delegate;
    QString m_signatureString;
    std::shared_ptr<UserBL> m_userBL;
    UIPlaceHolderTextView *m_textView = nullptr;
    QLabel *m_numberOfCharsLabel = nullptr;
};
