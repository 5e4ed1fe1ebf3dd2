#pragma once

#include <QByteArray>
#include <QString>

#include "platform/ShareService.h"

class AlertView;

// What both share screens say about the chat clients: the offer to install a missing one and QQ's
// immediate answer to a send.
namespace ShareClients {

// The program's QQ open-platform app id.
inline constexpr const char *kQQAppId = "1101052187";

// "Voxlin提示您" with the client's question, "否" and "是"; "是" opens the client's install address
// through the system. Tags 1001 (WeChat) and 1000 (QQ), as the screens' alert handlers know them.
AlertView *showInstallOffer(platform::ShareService::Client client);
// The alert text for a QQ send result; empty when nothing is to be shown.
QString qqResultMessage(int code);
// A built-in picture as JPEG bytes (quality 70), as previews travel to the clients.
QByteArray imageBytes(const QString &name);
// Shows the QQ result alert ("Error", "取消") when the code calls for one.
void handleSendResult(int code);

} // namespace ShareClients
