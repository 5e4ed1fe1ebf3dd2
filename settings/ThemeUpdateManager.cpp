#include "settings/ThemeUpdateManager.h"

#include "core/CommonHelpers.h"
#include "core/HttpDownLoadClass.h"
#include "core/HttpRequest.h"
#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "platform/Dispatch.h"
#include "platform/GuiThread.h"
#include "platform/NotificationCenter.h"
#include "settings/ThemePackStore.h"
#include "ui/ThemeConfigManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {

const QString kUpdateType = QStringLiteral("skinDownLoadType");
const QString kUpdateProgress = QStringLiteral("skinDownLoadProgress");

QString entryPackId(const QVariantMap &entry)
{
    const QVariant id = entry.value(QStringLiteral("id"));
    return ThemePackStore::packIdForServerId(
        id.typeId() == QMetaType::Double ? QString::number(id.toLongLong()) : id.toString());
}

} // namespace

ThemeUpdateManager::ThemeUpdateManager() = default;

ThemeUpdateManager::~ThemeUpdateManager() = default;

bool ThemeUpdateManager::checkThemeUpdateWithKeyID(const QString &packId, int)
{
    VOXLIN_ASSERT_GUI_THREAD();
    if (UserInfoManager::sharedInstance()->getLastVersion().isEmpty() || packId.isEmpty() || packId == u"0")
        return false;
    const int serverId = ThemePackStore::serverIdOf(packId).toInt();
    QPointer<ThemeUpdateManager> self(this);
    platform::dispatch_global_async(
        [self, serverId] {
            QString reply;
            const bool ok = fetchResourceById(serverId, &reply);
            // The answer is read on the GUI thread: only there is the QPointer check not racing the
            // manager's deletion (a page closed meanwhile), and the manager's fields and the settings
            // it writes belong to that thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, reply, ok] {
                    if (self)
                        self->opposideThemeDataBack(reply, ok);
                },
                Qt::QueuedConnection);
        });
    return true;
}

void ThemeUpdateManager::opposideThemeDataBack(const QString &reply, bool isOk)
{
    VOXLIN_ASSERT_GUI_THREAD();
    QPointer<ThemeUpdateManager> self(this);
    auto onMain = [self](auto step) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, step] {
                if (self)
                    step(self.data());
            },
            Qt::QueuedConnection);
    };
    auto nothing = [&] { onMain([](ThemeUpdateManager *m) { Q_EMIT m->checkEvaluated(false); }); };
    // A failed check leaves the theme as it is and shows nothing.
    if (!isOk || reply.isEmpty())
        return nothing();
    const QJsonObject parsed = QJsonDocument::fromJson(reply.toUtf8()).object();
    const QJsonArray list = parsed.value(QStringLiteral("list")).toArray();
    if (parsed.isEmpty() || list.size() != 1 || !list.at(0).isObject())
        return nothing();
    const QVariantMap entry = list.at(0).toObject().toVariantMap();
    _needRefreshMD5 = entry.value(QStringLiteral("file_md5")).toString();
    // Server ids that are not digits name no pack folder, so they are no update either.
    const QString packId = entryPackId(entry);
    if (packId.isEmpty())
        return nothing();
    const QVariantMap record = ThemePackStore::readThemeInfo().value(packId).toMap();
    if (record.value(QStringLiteral("file_md5")).toString() == _needRefreshMD5)
        return nothing();
    auto *user = UserInfoManager::sharedInstance();
    user->setDefaultsValue(QStringLiteral("PROGRESS%1").arg(packId), QString::asprintf("%f", 0.0), false);
    user->setDefaultsValue(QStringLiteral("Percentage%1").arg(packId), QString::asprintf("%f", 0.0));
    onMain([entry](ThemeUpdateManager *m) { m->offerUpdate(entry); });
}

void ThemeUpdateManager::offerUpdate(const QVariantMap &entry)
{
    if (network_type_name() == u"wifi") {
        if (m_delegate)
            m_delegate->ThemeUpdateManagerRequestDidStart();
        didUpdateLocalTheme(entry);
    } else {
        if (m_delegate)
            m_delegate->alertViewNotWifi();
        UserInfoManager::sharedInstance()->saveTempThemeDownLoadDictionary(entry);
    }
    Q_EMIT checkEvaluated(true);
}

void ThemeUpdateManager::didUpdateLocalTheme(const QVariantMap &entry)
{
    VOXLIN_ASSERT_GUI_THREAD();
    if (entry.isEmpty())
        return;
    const QString url = entry.value(QStringLiteral("download_url")).toString();
    const QString packId = entryPackId(entry);
    if (url.isEmpty() || packId.isEmpty())
        return;
    initDownloadInfo(entry);
    downLoadStart(url, packId);
}

void ThemeUpdateManager::initDownloadInfo(const QVariantMap &entry)
{
    VOXLIN_ASSERT_GUI_THREAD();
    if (entry.isEmpty())
        return;
    const QString packId = entryPackId(entry);
    QVariantMap info = ThemePackStore::readThemeInfo();
    // A pack in use that the list never recorded still gets a record, so that its install is kept.
    QVariantMap record = info.contains(packId) ? info.value(packId).toMap() : entry;
    record.insert(QStringLiteral("id"), packId);
    record.insert(kUpdateType, int(ThemePackStore::NotDownloaded));
    record.insert(kUpdateProgress, QStringLiteral("0.0"));
    info.insert(packId, record);
    ThemePackStore::writeThemeInfo(info);
    ThemePackStore::forgetProgress(packId);
    // A part left by an interrupted download of the older file would be resumed into the new one.
    QFile::remove(ThemePackStore::zipPath(packId) + QStringLiteral(".temp"));
}

void ThemeUpdateManager::downLoadStart(const QString &url, const QString &themeId)
{
    VOXLIN_ASSERT_GUI_THREAD();
    const QString folder = ThemePackStore::packFolder(themeId);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    auto downloader = std::make_unique<HttpDownLoadClass>();
    downloader->setDelegate(this);
    const QString zip = ThemePackStore::zipPath(themeId);
    downloader->requestDownLoadSupportContinue(url, QString(), themeId, zip, zip + QStringLiteral(".temp"));
    m_downloaders.push_back(std::move(downloader));
}

void ThemeUpdateManager::setProgress(double fraction, const QString &key)
{
    if (m_delegate)
        m_delegate->ThemeUpdateManagerSetProgress(fraction, key);
}

void ThemeUpdateManager::requestFailed(HttpRequest *request)
{
    const QString key = request->userInfo().value(QStringLiteral("downLoadKey")).toString();
    // Without a version on disk the record stays as the download left it: the list offers a download.
    keepInstalledVersion(key);
    if (m_delegate)
        m_delegate->ThemeUpdateManagerRequestFailed(key);
}

void ThemeUpdateManager::requestFinished(HttpRequest *request)
{
    const QString key = request->userInfo().value(QStringLiteral("downLoadKey")).toString();
    // Checked and unpacked on a worker; the overlay keeps showing meanwhile.
    ThemePackStore::installDownloadedPackAsync(key, _needRefreshMD5, this, [this, key](const QString &error) {
        if (!error.isEmpty()) {
            // A pack that does not match its md5 or does not unpack safely is not installed: the user is
            // told as for a failed download.
            if (!keepInstalledVersion(key))
                ThemePackStore::setDownLoadType(key, ThemePackStore::PausedOrFailed);
            if (m_delegate)
                m_delegate->ThemeUpdateManagerRequestFailed(key);
            return;
        }
        finishInstall(key);
        if (m_delegate)
            m_delegate->ThemeUpdateManagerRequestFinished(key);
    });
}

bool ThemeUpdateManager::keepInstalledVersion(const QString &key)
{
    if (!ThemePackStore::hasInstalledFiles(key))
        return false;
    // The version installed before, kept whole, stays usable, and the theme list offers the newer file
    // as "更新", as after its own fetch: the record holds the offered md5 (which the list's download is
    // checked against) and the pack stands among those with an update.
    QVariantMap info = ThemePackStore::readThemeInfo();
    if (!info.contains(key))
        return false;
    QVariantMap record = info.value(key).toMap();
    record.insert(kUpdateType, int(ThemePackStore::Installed));
    record.insert(kUpdateProgress, QStringLiteral("1.0"));
    if (!_needRefreshMD5.isEmpty())
        record.insert(QStringLiteral("file_md5"), _needRefreshMD5);
    info.insert(key, record);
    ThemePackStore::writeThemeInfo(info);
    QStringList pending = ThemePackStore::updateThemeIds();
    if (!pending.contains(ThemePackStore::serverIdOf(key))) {
        pending.append(ThemePackStore::serverIdOf(key));
        ThemePackStore::storeUpdateThemeIds(pending);
    }
    return true;
}

void ThemeUpdateManager::finishInstall(const QString &key)
{
    QVariantMap info = ThemePackStore::readThemeInfo();
    if (info.isEmpty())
        info.insert(QStringLiteral("0_1"), ThemePackStore::builtinRecord());
    if (info.contains(key)) {
        QVariantMap record = info.value(key).toMap();
        record.insert(kUpdateType, int(ThemePackStore::Installed));
        record.insert(kUpdateProgress, QStringLiteral("1.0"));
        record.insert(QStringLiteral("file_md5"), _needRefreshMD5);
        info.insert(key, record);
    }
    ThemePackStore::writeThemeInfo(info);
    QStringList pending = ThemePackStore::updateThemeIds();
    if (pending.removeAll(ThemePackStore::serverIdOf(key)) > 0)
        ThemePackStore::storeUpdateThemeIds(pending);
    UserInfoManager::sharedInstance()->saveThemePackID(key);
    ThemePackStore::setSignedInUserEntry(QStringLiteral("userThemeDictionary"), key);
    // The colours are read again with the images, so that no screen mixes the two versions.
    ThemeConfigManager::sharedInstance()->setThemeCfgColor();
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfThemePackChange004"));
}
