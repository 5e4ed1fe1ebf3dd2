/*
 * Holds the theme list and the keypad backgrounds as two tabs of one page that outlives its
 * visits. Both child pages are made and loaded together, and m_selected decides which one is
 * visible, gets the appearance calls and has its tab button highlighted. The navigation stack
 * takes the title and back button away on a pop, so each appearance checks for them again. A red
 * dot on the keypad tab lasts until that tab is first opened, which is remembered in the user
 * info.
 */
#include "settings/ReplaceSkinViewController.h"

#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "platform/NotificationCenter.h"
#include "settings/ReplaceKeyPadBgViewController.h"
#include "settings/ReplaceThemeViewController.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/QvProgressHUD.h"
#include "ui/ThemeConfigManager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ReplaceSkinViewController *ReplaceSkinViewController::sharedInstance()
{
    static QMutex lock;
    // Kept after a pop (releaseAfterPop), so a download started here runs on while the page is closed;
    // made again only when the stack that held it was destroyed with it.
    static QPointer<ReplaceSkinViewController> page;
    QMutexLocker locker(&lock);
    // The QPointer turns null when the page is deleted, so the next call makes a new one instead
    // of returning a dead pointer. The page is a widget, so the call that makes it has to come
    // from the GUI thread.
    if (!page)
        page = new ReplaceSkinViewController;
    return page;
}

ReplaceSkinViewController::ReplaceSkinViewController()
    : ViewController(QStringLiteral("ReplaceSkinViewController"))
{
    setTitle(QStringLiteral("换肤"));
}

void ReplaceSkinViewController::releaseAfterPop()
{
    // The page lives on; the stack that popped it has taken its bar items with it.
}

void ReplaceSkinViewController::viewDidLoad()
{
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { onThemePackChange(); });
    _replaceThemeViewCtr = new ReplaceThemeViewController;
    _replaceKeyPadBgViewCtr = new ReplaceKeyPadBgViewController;
    // The parents are set before loading, so the child pages belong to this page and are deleted
    // with it.
    _replaceThemeViewCtr->setParent(this);
    _replaceKeyPadBgViewCtr->setParent(this);
    _replaceThemeViewCtr->loadViewIfNeeded();
    _replaceKeyPadBgViewCtr->loadViewIfNeeded();

    _btnOptionTheme = new ImageButton(this);
    _btnOptionKeyPadBg = new ImageButton(this);
    _btnOptionTheme->setText(QStringLiteral("主题"));
    _btnOptionKeyPadBg->setText(QStringLiteral("拨号背景"));
    for (ImageButton *button : { _btnOptionTheme, _btnOptionKeyPadBg }) {
        button->setFixedHeight(30);
        QFont font = button->font();
        font.setPixelSize(15);
        button->setFont(font);
    }
    _btnOptionTheme->setObjectName(QStringLiteral("themeTab"));
    _btnOptionKeyPadBg->setObjectName(QStringLiteral("keypadTab"));
    connect(_btnOptionTheme, &QAbstractButton::clicked, this, [this] { optionButtonClick(1); });
    connect(_btnOptionKeyPadBg, &QAbstractButton::clicked, this, [this] { optionButtonClick(2); });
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
    // The hidden child takes no room in the layout, so the visible one gets all the space below
    // the tabs.
    _replaceKeyPadBgViewCtr->hide();
    NavigationController::setPatternBackground(this);
    if (UserInfoManager::sharedInstance()->getKeypadNewIcon() == 0) {
        // The red dot over the keypad background button's top-right corner, until that side is opened.
        _keypadDot = new QLabel(_btnOptionKeyPadBg);
        _keypadDot->setObjectName(QStringLiteral("keypadNewDot"));
        _keypadDot->setProperty("voxlinViewTag", kTagKeypadDot);
        _keypadDot->setPixmap(Image::builtinImageNamed(QStringLiteral("more_dot")));
        _keypadDot->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Sized now, because eventFilter works out the dot's place from its width.
        _keypadDot->adjustSize();
        _btnOptionKeyPadBg->installEventFilter(this);
    }
    // Needs both tab buttons, so it comes after they are made.
    changeTopButtonBgAndTextColor();
}

bool ReplaceSkinViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The dot keeps its place at the button's right edge, which the layout decides.
    if (watched == _btnOptionKeyPadBg && event->type() == QEvent::Resize && _keypadDot)
        _keypadDot->move(_btnOptionKeyPadBg->width() - _keypadDot->width() - 3, 3);
    // The event is passed on in any case, so the button still handles its own resize.
    return ViewController::eventFilter(watched, event);
}

void ReplaceSkinViewController::viewWillAppear(bool animated)
{
    // After a pop the stack took the title and the back button; the page puts them up again.
    if (!navigationItem().titleView)
        setTitle(QStringLiteral("换肤"));
    const auto &left = navigationItem().leftItems;
    // An empty list and a null first item both mean that the back button has to be made again; one
    // that is still there is kept.
    if (left.isEmpty() || !left.first())
        NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    // Only the visible tab is told, so the keypad list does not refresh itself while the themes
    // are showing.
    if (m_selected == 1)
        _replaceThemeViewCtr->viewWillAppear(animated);
    else
        _replaceKeyPadBgViewCtr->viewWillAppear(animated);
}

void ReplaceSkinViewController::goBack()
{
    // Null while the page is on no stack; there is nothing to pop then.
    if (auto *stack = navigationController())
        stack->popViewController(true);
}

void ReplaceSkinViewController::onThemePackChange()
{
    // Tab pictures and colours come from the theme, so they are fetched again, as is the back
    // button.
    changeTopButtonBgAndTextColor();
    NavigationController::reloadNavigationLeftButton(this);
}

void ReplaceSkinViewController::optionButtonClick(int tag)
{
    // The child pages exist only after loading, so a tab can be chosen before the page has been
    // shown.
    loadViewIfNeeded();
    // A tag other than 2 selects the themes, so m_selected is 1 or 2 from here on.
    m_selected = tag == 2 ? 2 : 1;
    _replaceThemeViewCtr->setVisible(m_selected == 1);
    _replaceKeyPadBgViewCtr->setVisible(m_selected == 2);
    if (m_selected == 1) {
        // Switching tabs is not an appearance for the navigation stack, so the child is told by
        // hand and can refresh its list.
        _replaceThemeViewCtr->viewWillAppear(true);
    } else {
        if (_keypadDot) {
            // Deleting the dot empties its QPointer, so eventFilter stops moving it. The stored 1
            // keeps viewDidLoad from making the dot again.
            delete _keypadDot.data();
            UserInfoManager::sharedInstance()->saveKeypadNewIcon(1);
        }
        _replaceKeyPadBgViewCtr->viewWillAppear(true);
        if (auto *hud = QvProgressHUD::existingInstance())
            hud->hideProgress();
    }
    changeTopButtonBgAndTextColor();
}

void ReplaceSkinViewController::changeTopButtonBgAndTextColor()
{
    // The theme observer is registered before the buttons are made, so a notice may come too
    // early; viewDidLoad dresses them at its end anyway.
    if (!_btnOptionTheme)
        return;
    auto *theme = ThemeConfigManager::sharedInstance();
    const QColor a = theme->themeColor(QStringLiteral("top_tap_font_color"), Qt::white);
    const QColor b = theme->themeColor(QStringLiteral("top_tap_font_color_actived"), Qt::white);
    const bool themes = m_selected == 1;
    const auto dress = [](ImageButton *button, const QString &picture, const QColor &text) {
        const QPixmap bg = Image::imageNamed(picture);
        button->setBackgroundImages(bg, bg, true);
        button->setTitleColor(text);
        button->setHighlightedTitleColor(text);
    };
    // The selected tab gets the _h picture and colour a, the other the _n picture and colour b;
    // the left and right buttons have their own pictures.
    dress(_btnOptionTheme,
        themes ? QStringLiteral("more_tab_left_h.png") : QStringLiteral("more_tab_left_n.png"),
        themes ? a : b);
    dress(_btnOptionKeyPadBg,
        themes ? QStringLiteral("more_tab_right_n.png") : QStringLiteral("more_tab_right_h.png"),
        themes ? b : a);
}
