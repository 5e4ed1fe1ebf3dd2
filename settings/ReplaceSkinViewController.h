#pragma once

#include "ui/ViewController.h"

class QPushButton;
class ReplaceThemeViewController;
class ReplaceKeyPadBgViewController;

// The skin page: a two-button switch over the theme list and the keypad backgrounds. One page at a
// time: the one on screen, or a new one once the navigation stack has deleted it.
class ReplaceSkinViewController : public ViewController
{
    Q_OBJECT
public:
    static ReplaceSkinViewController *sharedInstance();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // 1 themes, 2 keypad backgrounds.
    void optionButtonClick(int tag);
    void changeTopButtonBgAndTextColor();

    ReplaceThemeViewController *themeList() const { return _replaceThemeViewCtr; }
    ReplaceKeyPadBgViewController *keypadList() const { return _replaceKeyPadBgViewCtr; }
    QPushButton *themeButton() const { return _btnOptionTheme; }
    QPushButton *keypadButton() const { return _btnOptionKeyPadBg; }

private:
    ReplaceSkinViewController();

    ReplaceThemeViewController *_replaceThemeViewCtr = nullptr;
    ReplaceKeyPadBgViewController *_replaceKeyPadBgViewCtr = nullptr;
    QPushButton *_btnOptionTheme = nullptr;
    QPushButton *_btnOptionKeyPadBg = nullptr;
    int m_selected = 1;
};
