#pragma once

#include "ui/ViewController.h"

#include <QPointer>

class ImageButton;
class QLabel;
class ReplaceThemeViewController;
class ReplaceKeyPadBgViewController;

// The skin page: a two-button switch over the theme list and the keypad backgrounds. One page for the
// process: a pop keeps it, so that a download it started goes on while the page is closed. GUI thread only.
class ReplaceSkinViewController : public ViewController
{
    Q_OBJECT
public:
    static ReplaceSkinViewController *sharedInstance();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void releaseAfterPop() override;
    void goBack();
    // 1 themes, 2 keypad backgrounds.
    void optionButtonClick(int tag);
    void changeTopButtonBgAndTextColor();

    ReplaceThemeViewController *themeList() const { return _replaceThemeViewCtr; }
    ReplaceKeyPadBgViewController *keypadList() const { return _replaceKeyPadBgViewCtr; }
    ImageButton *themeButton() const { return _btnOptionTheme; }
    // The keypad background button's red dot (tag 998), while that side was never opened.
    QLabel *keypadDot() const { return _keypadDot; }
    static constexpr int kTagKeypadDot = 998;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ReplaceSkinViewController();
    void onThemePackChange();

    ReplaceThemeViewController *_replaceThemeViewCtr = nullptr;
    ReplaceKeyPadBgViewController *_replaceKeyPadBgViewCtr = nullptr;
    ImageButton *_btnOptionTheme = nullptr;
    ImageButton *_btnOptionKeyPadBg = nullptr;
    QPointer<QLabel> _keypadDot;
    int m_selected = 1;
};
