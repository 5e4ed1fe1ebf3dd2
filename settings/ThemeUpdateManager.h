#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

#include "core/HttpUpLoadClassDelegate.h"

class HttpDownLoadClass;

// Told by ThemeUpdateManager, always on the user-interface thread.
class ThemeUpdateManagerDelegate
{
public:
    virtual ~ThemeUpdateManagerDelegate() = default;
    virtual void ThemeUpdateManagerSetProgress(double fraction, const QString &key) = 0;
    virtual void ThemeUpdateManagerRequestFailed(const QString &key) = 0;
    virtual void ThemeUpdateManagerRequestFinished(const QString &key) = 0;
    virtual void ThemeUpdateManagerRequestDidStart() { }
    virtual void alertViewNotWifi() { }
};

// Asks the service whether the theme pack in use has a newer file, and downloads and installs it: at
// once on Wi-Fi, otherwise after the delegate asked the user (the entry waits in
// "TempThemeDownLoadDictionary"). GUI-only: the check's worker hands its reply back to the GUI thread.
class ThemeUpdateManager : public QObject, public HttpUpLoadClassDelegate
{
    Q_OBJECT
public:
    ThemeUpdateManager();
    ~ThemeUpdateManager() override;

    ThemeUpdateManagerDelegate *delegate() const { return m_delegate; }
    void setDelegate(ThemeUpdateManagerDelegate *delegate) { m_delegate = delegate; }

    // False, doing nothing, without a stored "lastVersion" or with no pack (or the built-in one) in use.
    // The type is not used.
    bool checkThemeUpdateWithKeyID(const QString &packId, int type);
    // Evaluates the check's reply, handed over from the check's worker.
    void opposideThemeDataBack(const QString &reply, bool isOk);
    void didUpdateLocalTheme(const QVariantMap &entry);
    void initDownloadInfo(const QVariantMap &entry);
    void downLoadStart(const QString &url, const QString &themeId);

    void setProgress(double fraction, const QString &key) override;
    void requestFailed(HttpRequest *request) override;
    void requestFinished(HttpRequest *request) override;

Q_SIGNALS:
    // A check's reply was evaluated; offered is true when an update was started or asked for.
    void checkEvaluated(bool offered);

private:
    void offerUpdate(const QVariantMap &entry);
    void finishInstall(const QString &key);
    // The newer file did not land; true when the version installed before is kept and offered an update.
    bool keepInstalledVersion(const QString &key);

    ThemeUpdateManagerDelegate *m_delegate = nullptr;
    // Written by the check's worker before it hands over to the user-interface thread, read there.
    QString _needRefreshMD5;
    std::vector<std::unique_ptr<HttpDownLoadClass>> m_downloaders;
};
