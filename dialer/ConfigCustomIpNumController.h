// Entry of a custom IP-dial prefix ("自定义IP前缀"). The prefix goes in front of every number dialled
// through the phone, so only digits are taken.
#pragma once

#include <QString>

#include "ui/ViewController.h"

class UIPlaceHolderTextView;

// GUI thread only, like every screen.
class ConfigCustomIpNumController : public ViewController
{
    Q_OBJECT
public:
    // `oldNum`: the text the entry starts with.
    explicit ConfigCustomIpNumController(const QString &oldNum);

    void viewDidLoad() override;
    void onSureButtonClick();
    UIPlaceHolderTextView *entry() const { return _textView_QQ; }

    static const QString kEmptyMessage;

private:
    QString _oldNum;
    UIPlaceHolderTextView *_textView_QQ = nullptr;
};
