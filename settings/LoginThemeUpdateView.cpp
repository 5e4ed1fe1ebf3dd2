/*
 * Shows the progress of a theme update as a dark overlay and handles the user's answers about it.
 * The constructor builds the overlay hidden, fully transparent and without a parent, then starts
 * the check. From there the theme manager drives it through the delegate calls: a start places it
 * in the window and fades it in, progress rewrites the label, and the end hides it. A failure or a
 * network other than Wi-Fi raises an alert, and both alerts answer to one handler that goes by
 * their tag.
 */
#include "settings/LoginThemeUpdateView.h"

#include "core/UserInfoManager.h"
#include "platform/NotificationCenter.h"
#include "settings/ThemePackStore.h"
#include "ui/LoadingSpinner.h"
#include "ui/ThemeConfigManager.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QThread>

namespace {

// The alerts' tags.
constexpr int kFailedTag = 101;
constexpr int kNotWifiTag = 102;

} // namespace

LoginThemeUpdateView::LoginThemeUpdateView(QWidget *window)
    : m_window(window)
{
    initElement();
}

LoginThemeUpdateView::~LoginThemeUpdateView()
{
    // The spinner is a child widget and still alive here; children are deleted later, by the base
    // class. The manager is detached so that it cannot report to a view being destroyed.
    if (_activity->isAnimating())
        _activity->stopAnimating();
    if (m_themeManager)
        m_themeManager->setDelegate(nullptr);
}

void LoginThemeUpdateView::initElement()
{
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    hide();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    _activity = new LoadingSpinner(Qt::white, this);
    _activity->resize(30, 30);
    _activity->startAnimating();
    _labelProgress = new QLabel(this);
    _labelProgress->resize(160, 40);
    _labelProgress->setWordWrap(true);
    _labelProgress->setAlignment(Qt::AlignCenter);
    _labelProgress->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 13px;"));
    _labelProgress->setText(progressTextFor(0));
    // Stays last: a report arriving during the check may already need the label and the spinner.
    checkAndUpdateThemeInfo();
}

void LoginThemeUpdateView::resizeEvent(QResizeEvent *)
{
    // The two are centred 20 above and 20 below the middle. In a 320 x 480 window the spinner lies
    // at (145, 205) and ends at 235, and the label starts at (80, 240).
    _activity->move((width() - 30) / 2, (height() - 30) / 2 - 20);
    _labelProgress->move((width() - 160) / 2, (height() - 40) / 2 + 20);
}

void LoginThemeUpdateView::checkAndUpdateThemeInfo()
{
    if (!m_themeManager)
        m_themeManager = std::make_unique<ThemeUpdateManager>();
    m_themeManager->setDelegate(this);
    m_checkStarted
        = m_themeManager->checkThemeUpdateWithKeyID(UserInfoManager::sharedInstance()->getThemePackID(), 1);
}

void LoginThemeUpdateView::showWithAnimation()
{
    show();
    auto *fade = new QPropertyAnimation(graphicsEffect(), "opacity", this);
    fade->setDuration(250);
    // No start value is set, so the fade begins at the current opacity, which is 0 the first time.
    // Ending at 0.8 leaves the window faintly visible.
    fade->setEndValue(0.8);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Values outside 0 to 1 are clamped: 1.2 gives "(100%)" and -0.1 gives "(0%)". Within the range
// there are two decimals, so 0.256 gives "(25.60%)" and exactly 1 gives "(100.00%)".
QString LoginThemeUpdateView::progressTextFor(double fraction)
{
    const QString head = QStringLiteral("您所使用的主题需要更新，正在更新主题...");
    if (fraction > 1)
        return head + QStringLiteral("(100%)");
    if (fraction < 0)
        return head + QStringLiteral("(0%)");
    return head + QString::asprintf("(%.2f%%)", fraction * 100);
}

void LoginThemeUpdateView::setProgressLabel(double fraction)
{
    _labelProgress->setText(progressTextFor(fraction));
}

QString LoginThemeUpdateView::progressText() const
{
    return _labelProgress->text();
}

bool LoginThemeUpdateView::activityRunning() const
{
    return _activity->isAnimating();
}

// Mind the sense of the flag: true stops and hides the spinner, false shows and starts it.
void LoginThemeUpdateView::setActivityViewAnimation(bool stop)
{
    _activity->setVisible(!stop);
    if (stop)
        _activity->stopAnimating();
    else
        _activity->startAnimating();
}

void LoginThemeUpdateView::stopActivityView(bool stop, bool hiden)
{
    setActivityViewAnimation(stop);
    setHidden(hiden);
}

void LoginThemeUpdateView::stopActivity()
{
    stopActivityView(true, true);
}

void LoginThemeUpdateView::ThemeUpdateManagerRequestDidStart()
{
    // Also the case when the window has been destroyed, as the pointer then clears itself.
    if (!m_window)
        return;
    setGeometry(m_window->rect());
    // Only a view without a parent is placed and faded in; a further start just adjusts the
    // geometry. setParent() hides a widget, so showing has to come after it.
    if (!parentWidget()) {
        setParent(m_window);
        raise();
        showWithAnimation();
    }
}

void LoginThemeUpdateView::ThemeUpdateManagerSetProgress(double fraction, const QString &)
{
    setProgressLabel(fraction);
}

// The overlay is left as it is until the alert is answered; its single button then leads to
// resetToBuiltinTheme().
void LoginThemeUpdateView::ThemeUpdateManagerRequestFailed(const QString &)
{
    auto *alert = new AlertView(QStringLiteral("提示"),
        QStringLiteral("主题下载失败，为保证新功能正常使用，将启用默认主题"), this, QStringLiteral("确定"));
    alert->setProperty("tag", kFailedTag);
    alert->show();
}

void LoginThemeUpdateView::ThemeUpdateManagerRequestFinished(const QString &)
{
    // Reports arrive on the user-interface thread already.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    stopActivity();
}

void LoginThemeUpdateView::alertViewNotWifi()
{
    auto *alert = new AlertView(QStringLiteral("您当前使用的主题有更新，为保证新功能体验，建议您升级"),
        QString(), this, QStringLiteral("下次再说"), { QStringLiteral("马上升级") });
    alert->setProperty("tag", kNotWifiTag);
    alert->show();
}

void LoginThemeUpdateView::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    const int tag = alert->property("tag").toInt();
    // An alert without a tag reads as 0 and matches neither branch. Index 1 is "马上升级"; index 0,
    // the first button of either alert, means going on with the built-in theme.
    if (tag == kNotWifiTag && buttonIndex == 1) {
        ThemeUpdateManagerRequestDidStart();
        m_themeManager->didUpdateLocalTheme(
            UserInfoManager::sharedInstance()->getTempThemeDownLoadDictionary());
    } else if ((tag == kFailedTag || tag == kNotWifiTag) && buttonIndex == 0) {
        resetToBuiltinTheme();
    }
}

void LoginThemeUpdateView::resetToBuiltinTheme()
{
    auto *user = UserInfoManager::sharedInstance();
    user->saveThemePackID(QStringLiteral("0"));
    user->saveKeypadBgID(0);
    ThemePackStore::setSignedInUserEntry(QStringLiteral("userThemeDictionary"), QStringLiteral("0"));
    ThemePackStore::setSignedInUserEntry(QStringLiteral("userKeyPadDictionary"), 0);
    ThemeConfigManager::sharedInstance()->setThemeCfgColor();
    // Sent after the ids and the colours are set, so that whoever reads them on this notification
    // finds the built-in theme.
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfThemePackChange004"));
    stopActivityView(true, true);
}
