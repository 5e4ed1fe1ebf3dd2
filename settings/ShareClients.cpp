#include "settings/ShareClients.h"

#include <QBuffer>
#include <QPixmap>
#include <QPointer>

#include "shell/VoxlAppDelegate.h"
#include "ui/AlertView.h"
#include "ui/Image.h"

namespace ShareClients {

AlertView *showInstallOffer(platform::ShareService::Client client)
{
    using Client = platform::ShareService::Client;
    // One offer at a time: a page link clicked twice, or a second click that reached the page before
    // the offer covered it, asks what the offer on show asks already (and 是 would open the install page
    // once for each).
    static QPointer<AlertView> onShow[2];
    QPointer<AlertView> &shown = onShow[client == Client::QQ ? 0 : 1];
    if (shown && shown->isVisible())
        return shown;
    const QString message = client == Client::QQ ? QStringLiteral("您尚未安装QQ客户端，是否现在安装？")
                                                 : QStringLiteral("您尚未安装微信客户端，是否现在安装？");
    auto *alert = new AlertView(
        QStringLiteral("Voxlin提示您"), message, nullptr, QStringLiteral("否"), { QStringLiteral("是") });
    alert->setProperty("tag", client == Client::QQ ? 1000 : 1001);
    QObject::connect(alert, &AlertView::clickedButtonAtIndex, [client](int index) {
        if (index == 1)
            VoxlAppDelegate::openExternalLink(platform::ShareService::installUrl(client));
    });
    alert->show();
    shown = alert;
    return alert;
}

QString qqResultMessage(int code)
{
    using S = platform::ShareService;
    switch (code) {
    case S::QQNotInstalled:
        return QStringLiteral("未安装手Q");
    case S::QQApiNotSupported:
        return QStringLiteral("API接口不支持");
    case S::QQMessageTypeInvalid:
    case S::QQMessageContentNull:
    case S::QQMessageContentInvalid:
        return QStringLiteral("发送参数错误");
    case S::QQAppNotRegistered:
        return QStringLiteral("App未注册");
    case S::QQSendFailed:
        return QStringLiteral("发送失败");
    default:
        return QString();
    }
}

QByteArray imageBytes(const QString &name)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image::imageNamed(name).save(&buffer, "JPG", 70);
    return bytes;
}

void handleSendResult(int code)
{
    const QString message = qqResultMessage(code);
    if (message.isEmpty())
        return;
    (new AlertView(QStringLiteral("Error"), message, nullptr, QStringLiteral("取消")))->show();
}

} // namespace ShareClients
