/*
 * Fetches and parses the server's configuration on a serial queue, then carries the flag, URL and
 * text to the main thread, where an alert may offer the upgrade. A mutex guards the singleton
 * pointer, and a click reads the URL back from UserInfoManager.
 */
#include "app/UpgradeCheck.h"

#include <QUrl>

#include <mutex>

#include "core/GkJsonParser.h"
#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "platform/DesktopLinks.h"
#include "ui/QvProgressHUD.h"

namespace {

std::mutex g_instanceMutex;
std::unique_ptr<UpgradeCheck> g_instance;

} // namespace

UpgradeCheck *UpgradeCheck::sharedInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance.reset(new UpgradeCheck);
    return g_instance.get();
}

void UpgradeCheck::resetForTesting()
{
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

UpgradeCheck::UpgradeCheck()
    : m_queue(std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.upgrade")))
{
}

UpgradeCheck::~UpgradeCheck()
{
    platform::SerialQueue::retire(std::move(m_queue));
    delete m_offer.data();
}

void UpgradeCheck::upgrade()
{
    UserInfoManager::sharedInstance()->setSmsVerificationCodeCount(2);
    if (!m_queue)
        return;
    m_queue->async([] {
        QString reply;
        // The second fetch runs only when the first fails; when both fail, nothing is posted.
        if (!fetchGkConfig(false, false, &reply) && !fetchGkConfig(true, false, &reply))
            return;
        const GkEntity entity = GkJsonParser::parserJson(reply);
        const int flag = entity._upgrade();
        const QString url = entity._downloadurl();
        const QString content = entity._upgrateContent();
        platform::dispatch_main_async([flag, url, content] {
            // The instance may be gone by now, so it is looked up again rather than captured. The
            // lock is held through offer(), which must not call sharedInstance(): the mutex is not
            // recursive.
            std::lock_guard lock(g_instanceMutex);
            if (g_instance)
                g_instance->offer(flag, url, content);
        });
    });
}

void UpgradeCheck::offer(int upgradeFlag, const QString &downloadUrl, const QString &content)
{
    // A flag of 0 or 3, say, returns before the stored URL changes.
    if (upgradeFlag != 1 && upgradeFlag != 2)
        return;
    UserInfoManager::sharedInstance()->setUpdateUrl(downloadUrl);
    // A repeated check replaces an alert still open.
    delete m_offer.data();
    m_offer = new AlertView(QvProgressHUD::promptTitle(),
        QStringLiteral("Voxlin检测到更新的版本,请去Voxlin官网或AppStore安装升级.\n\n") + content, this,
        QStringLiteral("取消"), { QStringLiteral("升级") });
    m_offer->show();
}

void UpgradeCheck::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (alert != m_offer)
        return;
    m_offer = nullptr;
    if (buttonIndex == 1)
        platform::openDesktopUrl(QUrl(UserInfoManager::sharedInstance()->getUpdateUrl()));
}
