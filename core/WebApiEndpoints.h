#pragma once

#include <QString>
#include <QVariantMap>

// What one contact upload may carry, the same at both ends: the service refuses a body over the bound
// with HTTP 413 and "errno" 413 and a map of more entries with 400, so the app sends a large book in
// parts that keep within both.
constexpr qsizetype kMaxMatchFriendsBodyBytes = 1024 * 1024;
constexpr int kMaxMatchFriendsEntries = 20000;
// The "errno" of a refused body.
constexpr int kErrnoBodyTooLarge = 413;
// The member of a match reply that counts the entries the service could not read and left out (the
// rest of the upload is matched).
inline constexpr QLatin1String kMatchSkippedKey("skipped");

// One function per web API endpoint. Each answers true on success and leaves the last reply text in
// `out` for the caller to read the endpoint's own members. Every value put into a URL or form body is
// percent-encoded; the signatures are taken over the plain values.

bool fetchSipServerList(QString *out);
bool fetchUpgradeInfo(QString *out);
bool fetchResourceList(int type, QString *out);
bool fetchResourceById(int id, QString *out);
bool uploadGrowUpData(const QString &text, QString *out);
bool sendFeedback(const QString &contact, const QString &content, QString *out);
bool fetchShareContent(QString *out);
bool requestRegSendCode(const QString &mobile, const QString &country, const QString &type, QString *out);
bool requestVerifyCode(const QString &mobile, const QString &code, QString *out);
bool requestRegister(const QString &mobile, const QString &passwd, const QString &country, const QString &deviceId,
                     bool allowed, QString *out);
bool requestLoginSendCode(const QString &mobile, const QString &country, const QString &type, QString *out);
bool requestSetPassword(const QString &mobile, const QString &country, const QString &passwd, const QString &code,
                        QString *out);
// The caller puts the form body (already encoded) into the parameter; it receives the reply.
bool matchFriends(QString *bodyInReplyOut);
// The form body of a contact upload: the JSON text of the upload map with each name's "\\u" written as
// the JSON escape "\u", in Base64 (percent-encoded, as every form value is), and the online flag.
QString matchFriendsBody(const QVariantMap &uploadMap);
bool fetchOnlineFriends(QString *out);
bool fetchFriends(QString *out);
bool setMatchAllowed(bool allow, QString *out);
bool modifyPassword(const QString &oldPassword, const QString &newPassword, QString *out);
// These two answer true when the request went through and the reply is a web API reply, whatever its
// "errno"; the caller reads "errno" and "content" from `out`.
bool deleteFriend(const QString &userId, QString *out);
bool checkMobile(const QString &mobile, QString *out);

// The server configuration document; `out` receives whatever the request answered.
bool fetchGkConfig(bool useFallbackHost, bool serverMode, QString *out);

// Signed URL builders.
QString regSendCodeUrl(const QString &mobile, const QString &country, const QString &type);
QString verifyCodeUrl(const QString &mobile, const QString &code);
QString registerUrl(const QString &mobile, const QString &passwd, const QString &country, const QString &deviceId,
                    bool allowed);
QString loginSendCodeUrl(const QString &mobile, const QString &country, const QString &type);
QString setPasswordUrl(const QString &mobile, const QString &country, const QString &passwd, const QString &code);
