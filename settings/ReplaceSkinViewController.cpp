#include "settings/ReplaceSkinViewController.h"

#include "platform/NotificationCenter.h"
#include "settings/ReplaceKeyPadBgViewController.h"
#include "settings/ReplaceThemeViewController.h"
#include "ui/Image.h"
#include "ui/QvProgressHUD.h"
#include "ui/ThemeConfigManager.h"

#include <QHBoxLayout>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ReplaceSkinViewController *ReplaceSkinViewController::sharedInstance()
{
    static QMutex lock;
    // The navigation stack deletes a page it pops, so the page is made again after that; a download it
    // had running stops with it and resumes from its temporary file.
    static QPointer<ReplaceSkinViewController> page;
    QMutexLocker locker(&lock);
    if (!page)
        page = new ReplaceSkinViewController;
    return page;
}

ReplaceSkinViewController::ReplaceSkinViewController()
    : ViewController(QStringLiteral("ReplaceSkinViewController"))
{
    setTitle(QStringLiteral("换肤"));
}

void ReplaceSkinViewController::viewDidLoad()
{
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { changeTopButtonBgAndTextColor(); });
    _replaceThemeViewCtr = new ReplaceThemeViewController;
    _replaceKeyPadBgViewCtr = new ReplaceKeyPadBgViewController;
    _replaceThemeViewCtr->setParent(this);
    _replaceKeyPadBgViewCtr->setParent(this);
    _replaceThemeViewCtr->loadViewIfNeeded();
    _replaceKeyPadBgViewCtr->loadViewIfNeeded();

    _btnOptionTheme = new QPushButton(QStringLiteral("主题"), this);
    _btnOptionKeyPadBg = new QPushButton(QStringLiteral("拨号背景"), this);
    _btnOptionTheme->setObjectName(QStringLiteral("themeTab"));
    _btnOptionKeyPadBg->setObjectName(QStringLiteral("keypadTab"));
    connect(_btnOptionTheme, &QPushButton::clicked, this, [this] { optionButtonClick(1); });
    connect(_btnOptionKeyPadBg, &QPushButton::clicked, this, [this] { optionButtonClick(2); });
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(40, 8, 40, 8);
    switchRow->setSpacing(0);
    switchRow->addWidget(_btnOptionTheme);
    switchRow->addWidget(_btnOptionKeyPadBg);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(switchRow);
    layout->addWidget(_replaceThemeViewCtr, 1);
    layout->addWidget(_replaceKeyPadBgViewCtr, 1);
    _replaceKeyPadBgViewCtr->hide();
    changeTopButtonBgAndTextColor();
}

void ReplaceSkinViewController::viewWillAppear(bool animated)
{
    if (m_selected == 1)
        _replaceThemeViewCtr->viewWillAppear(animated);
    else
        _replaceKeyPadBgViewCtr->viewWillAppear(animated);
}

void ReplaceSkinViewController::optionButtonClick(int tag)
{
    loadViewIfNeeded();
    m_selected = tag == 2 ? 2 : 1;
    _replaceThemeViewCtr->setVisible(m_selected == 1);
    _replaceKeyPadBgViewCtr->setVisible(m_selected == 2);
    if (m_selected == 1) {
        _replaceThemeViewCtr->viewWillAppear(true);
    } else {
        _replaceKeyPadBgViewCtr->viewWillAppear(true);
        if (auto *hud = QvProgressHUD::existingInstance())
            hud->hideProgress();
    }
    changeTopButtonBgAndTextColor();
}

void ReplaceSkinViewController::changeTopButtonBgAndTextColor()
{
    if (!_btnOptionTheme)
        return;
    auto *theme = ThemeConfigManager::sharedInstance();
    const QString a = theme->themeColor(QStringLiteral("top_tap_font_color"), Qt::white).name();
    const QString b = theme->themeColor(QStringLiteral("top_tap_font_color_actived"), Qt::white).name();
    const auto style = [](const QString &text, bool on, bool left) {
        return QStringLiteral(
            "QPushButton { color: %1; background: %2; border: 1px solid #2a6fb8; padding: 6px; "
            "border-top-%3-radius: 6px; border-bottom-%3-radius: 6px; }")
            .arg(text, on ? QStringLiteral("#2a6fb8") : QStringLiteral("#7fa8d6"),
                left ? QStringLiteral("left") : QStringLiteral("right"));
    };
    const bool themes = m_selected == 1;
    _btnOptionTheme->setStyleSheet(style(themes ? a : b, themes, true));
    _btnOptionKeyPadBg->setStyleSheet(style(themes ? b : a, !themes, false));
}
