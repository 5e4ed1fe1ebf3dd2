#pragma once

#include <QString>
#include <QStringList>

// The address rules of the service's share web pages, apart from the screens that show them.
namespace ShareLinks {

// "http//…" and "https//…" (the pages' own short forms) mended to real addresses; null gives "".
QString replaceUrlHttp(const QString &text);

// The web API host's web-login page.
QString webLoginAddress();
// True only for an address on the web API host's web-login page (any case): the signed parameters
// carry the login digest, so they are never built for another host, whatever the address contains.
bool isWebLoginAddress(const QString &address);
// The signed web-login address for an intercepted one: the web-login page, the signed parameters
// (with the user id when asked), then the intercepted query. Empty for an address that is not the
// web-login page.
QString signedWebLoginUrl(const QString &intercepted, bool withUserId);

// The page address followed by the user id, token and version query; the user id and token are added
// only for the service's own hosts.
QString tokenUrl(const QString &page);

// What a tapped link of the share page asks for, by the first of the link texts found (any case).
enum class Link { ShareWeixin, ShareSms, ShareQQ, WebView, GoTo, PhpPage, Other };
Link linkKind(const QString &address);
// The text after the link's prefix ("webview://", "goto://"), mended.
QString linkTarget(const QString &address, const QString &prefix);

// Stacking a visited "php?" page: entry 0 is the newest. Not stacked when entry 0 has the same text
// before the position of "php?" in the new address, or when the stack is empty.
void stackPhpPage(QStringList &stack, const QString &address);
// How many entries the share page's back drops: 1 normally; more when entry 0 is a QQ page and three or
// more are stacked, never the first page.
int backDropCount(const QStringList &stack);

// How many entries the notice's share page's back drops: 1 normally; entry 0 and the two below it when
// entry 0 is a page of the Tencent Weibo share site; never the first page.
int popBackDropCount(const QStringList &stack);

// The navigation title a link names: the last "head_title=" item, percent-decoded once; "" when none.
QString headTitle(const QString &address);

} // namespace ShareLinks
