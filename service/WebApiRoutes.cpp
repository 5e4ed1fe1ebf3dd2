/*
 * Answers the app's web requests: handle looks the path up in a table filled by the constructor
 * and calls the handler found there. Login, registration and code requests must carry a digest
 * over listed parameters, checked by signatureMatches; handlers for signed-in users go through
 * withUser or make the same token comparison themselves. A new account takes the path regSendCode,
 * verify, registerUser, login, and login hands out the token the others ask for. Lasting state is
 * in m_db, while m_files, m_sip, m_online and m_smsLog may be unset and are tested before use.
 * Replies are JSON with errno and content, or HTML pages.
 */
#include "service/WebApiRoutes.h"

#include <QRegularExpression>

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/CommonHelpers.h"
#include "core/GrowUpScramble.h"
#include "core/DeploymentConfig.h"
#include "core/StringAdditions.h"
#include "core/StringCipher.h"
#include "service/ContactMatch.h"
#include "service/GroupStore.h"
#include "service/GrowUpRanks.h"
#include "service/sip/SipConfRooms.h"

namespace {

// Success is errno 0 in the body. The default content is an empty text that is not null.
ApiReply okReply(const QJsonObject &members = {}, const QString &content = QString(QLatin1String("")))
{
    return {200, api_reply_json(0, content, members)};
}

// The HTTP status stays 200 and the failure is in errno alone, so codes such as 302 or 404 passed
// here are no HTTP statuses.
ApiReply failReply(int code, const QString &content)
{
    return {200, api_reply_json(code, content)};
}

// A value the app wrote as "(null)" is a missing value: it ends the signed item list.
QString item(const ApiRequest &r, const char *name)
{
    const QString v = r.params.value(QLatin1String(name));
    return v == QLatin1String("(null)") ? QString() : v;
}

// Collects the named values in the given order and compares their keyed digest with the "pwd"
// parameter. The order of names is part of what is signed, so a list must not be sorted or
// extended on one side only. Each request type passes its own list and a key from
// DeploymentConfig.
bool signatureMatches(const ApiRequest &r, std::initializer_list<const char *> names, const QString &key)
{
    QStringList items;
    for (const char *name : names)
        items.append(item(r, name));
    return StringAdditions::md5WithItemArray(items, key) == r.params.value(QStringLiteral("pwd"));
}

const QString kBadSignature = QStringLiteral("签名错误");

} // namespace

QByteArray api_reply_json(int code, const QString &content, const QJsonObject &members)
{
    QJsonObject o = members;
    // errno and content go in after the members, so a member of the same name cannot replace them.
    o.insert(QStringLiteral("errno"), code);
    o.insert(QStringLiteral("content"), content);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

WebApiRoutes::WebApiRoutes(ServiceDatabase &db) : m_db(db)
{
    // Wraps a member function as a route. The wrappers hold this, so the object has to stay at its
    // address for as long as its routes can be called.
    auto bind = [this](ApiReply (WebApiRoutes::*fn)(const ApiRequest &)) {
        return [this, fn](const ApiRequest &r) { return (this->*fn)(r); };
    };
    // A route that needs a signed-in user but answers with the same members each time. They are
    // copied into the route because it outlives the constructor call; the inner lambda may refer
    // to them, as withUser runs it before returning.
    auto signedIn = [this](const QJsonObject &members) {
        return [this, members](const ApiRequest &r) {
            return withUser(r, [&members](const ServiceDatabase::User &) { return okReply(members); });
        };
    };
    m_routes = {
        {QStringLiteral("/user/login.php"), bind(&WebApiRoutes::login)},
        {QStringLiteral("/system/sipserv.php"), bind(&WebApiRoutes::sipServers)},
        {QStringLiteral("/system/gkconfig.php"), bind(&WebApiRoutes::gkConfig)},
        {QStringLiteral("/system/upgrate.php"), bind(&WebApiRoutes::upgradeInfo)},
        {QStringLiteral("/api/resource_list.php"), bind(&WebApiRoutes::resourceList)},
        {QStringLiteral("/user/reg_send_code.php"), bind(&WebApiRoutes::regSendCode)},
        {QStringLiteral("/user/verify.php"), bind(&WebApiRoutes::verify)},
        {QStringLiteral("/user/register.php"), bind(&WebApiRoutes::registerUser)},
        {QStringLiteral("/user/login_send_code.php"), bind(&WebApiRoutes::loginSendCode)},
        {QStringLiteral("/user/set_password.php"), bind(&WebApiRoutes::setPassword)},
        {QStringLiteral("/user/mod_password.php"), bind(&WebApiRoutes::modPassword)},
        {QStringLiteral("/contacts/matchfriends.php"), bind(&WebApiRoutes::matchFriends)},
        {QStringLiteral("/cluster/get_userversion.php"), bind(&WebApiRoutes::userVersion)},
        {QStringLiteral("/cluster/check_call.php"), bind(&WebApiRoutes::callExists)},
        {QStringLiteral("/user/set_avatar.php"), bind(&WebApiRoutes::setAvatar)},
        {QStringLiteral("/user/get_userinfo.php"), bind(&WebApiRoutes::getUserInfo)},
        {QStringLiteral("/user/mod_userinfo.php"), bind(&WebApiRoutes::modUserInfo)},
        {QStringLiteral("/contacts/getfriendsonline.php"), signedIn({{QStringLiteral("list"), QJsonArray()}})},
        {QStringLiteral("/contacts/getfriends.php"), bind(&WebApiRoutes::getFriends)},
        {QStringLiteral("/share_2/shareapi.php"),
         signedIn({{QStringLiteral("data"),
                    QJsonObject{{QStringLiteral("smsmsg"), QStringLiteral("一起用Voxlin打免费电话吧")}}}})},
        {QStringLiteral("/contacts/matchallowed.php"),
         [this](const ApiRequest &r) {
             return withUser(r, [this, &r](const ServiceDatabase::User &u) {
                 // Only "1" allows matching; a missing or different value switches it off and so
                 // deletes the uploaded address book below.
                 const bool allow = r.params.value(QStringLiteral("allow")) == QLatin1String("1");
                 m_db.setAllowed(u.userId, allow ? 1 : 0);
                 // The switch promises that the user's data goes when matching stops.
                 if (!allow)
                     m_db.deleteUploadedContacts(u.userId);
                 return okReply();
             });
         }},
        {QStringLiteral("/growup/index.php"), bind(&WebApiRoutes::growUp)},
        {QStringLiteral("/share_2/growupgrade.php"), bind(&WebApiRoutes::growUpgradePage)},
        {QStringLiteral("/guide/video_hd.html"), [](const ApiRequest &) { return servicePage(QStringLiteral("高清视频")); }},
        {QStringLiteral("/guide/video_sd.html"), [](const ApiRequest &) { return servicePage(QStringLiteral("标清视频")); }},
        {QStringLiteral("/m/index.html"), [](const ApiRequest &) { return servicePage(QStringLiteral("Voxlin手机官网")); }},
        {QStringLiteral("/user/policy.html"),
         [](const ApiRequest &) {
             QFile file(QStringLiteral(":/pages/policy.html"));
             if (!file.open(QIODevice::ReadOnly))
                 return ApiReply(500, QByteArray());
             return ApiReply(200, file.readAll(), QByteArrayLiteral("text/html; charset=utf-8"));
         }},
        {QStringLiteral("/contacts/delfriends.php"), bind(&WebApiRoutes::delFriends)},
        {QStringLiteral("/help/index.html"), [this](const ApiRequest &r) { return m_sharePages.help(r); }},
        {QStringLiteral("/share_2/share.php"), [this](const ApiRequest &r) { return m_sharePages.share(r); }},
        {QStringLiteral("/share_2/setweibo.php"), [this](const ApiRequest &r) { return m_sharePages.setWeibo(r); }},
        {QStringLiteral("/general/weblogin.php"), [this](const ApiRequest &r) { return m_sharePages.webLogin(r); }},
        {QStringLiteral("/user/checkmobile.php"), bind(&WebApiRoutes::checkMobile)},
        {QStringLiteral("/system/feedback.php"),
         [this](const ApiRequest &r) {
             return withUser(r, [this, &r](const ServiceDatabase::User &u) {
                 // The contact and the feedback text are stored as one message, the contact on the
                 // first line. An empty contact still leaves its line break, so the text starts
                 // after the first one.
                 m_db.storeMessage(u.userId, QStringLiteral("feedback"),
                                   r.params.value(QStringLiteral("contact")) + u'\n'
                                       + r.params.value(QStringLiteral("content")));
                 return okReply({}, QStringLiteral("感谢您的反馈"));
             });
         }},
    };
}

ApiReply WebApiRoutes::handle(const ApiRequest &request)
{
    // The whole path must match, with no prefix or pattern rules. An unknown path gives HTTP 404
    // with an empty body rather than a JSON errno.
    const auto it = m_routes.find(request.path);
    if (it == m_routes.end())
        return {404, QByteArray()};
    return it->second(request);
}

// Runs body only for a request whose user id and token fit an account. It calls body before it
// returns, so handlers may capture the request by reference. The user passed on is the row as read
// here: changes that body makes in the database do not show in it.
ApiReply WebApiRoutes::withUser(const ApiRequest &r,
                                const std::function<ApiReply(const ServiceDatabase::User &)> &body)
{
    // An empty stored token is refused on its own, or a request without a token would match an
    // account that has none. Unlike failReply, this sets the HTTP status as well as errno to 489.
    const auto user = m_db.userById(r.apiUserId);
    if (!user || user->token.isEmpty() || user->token != r.apiToken)
        return {489, api_reply_json(489, QStringLiteral("token expired"))};
    return body(*user);
}

QJsonArray WebApiRoutes::serverArray() const
{
    QJsonArray servers;
    for (const SipServer &s : m_sipServers) {
        // The host goes out encrypted and the port as a text, not as a number; login and
        // sipServers share this form.
        servers.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tcp")},
                                   {QStringLiteral("ip"), cipher_encrypt_string(s.host)},
                                   {QStringLiteral("port"), QString::number(s.port)}});
    }
    return servers;
}

// Checks the signature, then the number, then the password digest, each with its own errno.
// "passwd" is compared with the stored digest as it comes, so the app has to send the digest and
// not the password.
ApiReply WebApiRoutes::login(const ApiRequest &r)
{
    if (!signatureMatches(r, {"mobile", "country", "passwd", "udid", "imei", "mac", "imsi", "token"},
                          DeploymentConfig::loginSignKey()))
        return failReply(401, kBadSignature);
    const auto user = m_db.userByMobile(r.params.value(QStringLiteral("mobile")));
    if (!user)
        return failReply(404, QStringLiteral("该号码未注册"));
    if (user->loginDigest != r.params.value(QStringLiteral("passwd")))
        return failReply(403, QStringLiteral("密码错误"));
    // Issued only after all checks, because it ends the earlier token: a failed login leaves a
    // running session alone. The reply must use this value, as user was read before and still
    // holds the old token.
    const QString token = m_db.issueToken(user->userId);
    // Both flags are sent as the texts "0" or "1". With allUpload 0 and 12 stored contacts,
    // allupload is "0"; with none stored it is "1".
    const QJsonObject contacts{{QStringLiteral("allowed"), QString::number(user->allowed)},
                               // The whole book is asked for while the service holds none of it.
                               {QStringLiteral("allupload"),
                                QString::number(user->allUpload || m_db.uploadedContactCount(user->userId) == 0
                                                    ? 1
                                                    : 0)}};
    return okReply({{QStringLiteral("userid"), user->userId},
               {QStringLiteral("token"), token},
               {QStringLiteral("contacts"), contacts},
               {QStringLiteral("server"), serverArray()}},
              QStringLiteral("登录成功"));
}

ApiReply WebApiRoutes::sipServers(const ApiRequest &)
{
    return okReply({{QStringLiteral("server"), serverArray()}});
}

// Needs neither a signature nor a token, so it can be asked before login. The fixed and settable
// values of the app's configuration go out in one reply.
ApiReply WebApiRoutes::gkConfig(const ApiRequest &r)
{
    // The guide pages are on the host the app asked.
    const QString base = r.host.isEmpty() ? m_baseUrl : QStringLiteral("http://") + r.host;
    return okReply({
        {QStringLiteral("showme"), 1},
        {QStringLiteral("smscounts"), 3},
        {QStringLiteral("holdingtime"), m_holdingTime},
        {QStringLiteral("sharetime"), 300},
        {QStringLiteral("unitchange"), 0.15},
        {QStringLiteral("audiomobile"), QStringLiteral("02100000000")},
        {QStringLiteral("audiotime"), 60},
        {QStringLiteral("smstime"), 60},
        {QStringLiteral("secondip"), m_fallbackUrl},
        {QStringLiteral("advurl"), QString(QLatin1String(""))},
        {QStringLiteral("newtheme"), m_newTheme},
        {QStringLiteral("newmusic"), m_newMusic},
        {QStringLiteral("uplog"), 0},
        {QStringLiteral("mobileoper"),
         QJsonObject{{QStringLiteral("0086"), QJsonArray{QStringLiteral("中国移动"), QStringLiteral("中国联通"),
                                                         QStringLiteral("中国电信")}}}},
        // The apps cap a group and its invitations with this; it matches the groups the service makes.
        {QStringLiteral("cluster_config"), QJsonObject{{QStringLiteral("maxusercount"), GroupStore::kMaxGroupUsers}}},
        {QStringLiteral("upgrate"), upgradeOffer()},
        {QStringLiteral("qqgroup"), m_qqGroup},
        {QStringLiteral("hd_url"), base + QStringLiteral("/guide/video_hd.html")},
        {QStringLiteral("sd_url"), base + QStringLiteral("/guide/video_sd.html")},
        {QStringLiteral("showWeiXinFriends"), 1},
        {QStringLiteral("showWeiXinFriendsCircle"), 1},
        {QStringLiteral("showWeiXinFriendsCircleTop"), 0},
    });
}

// Shared by gkConfig and upgradeInfo, so both replies carry the same offer. Texts that were not
// set go out as empty strings.
QJsonObject WebApiRoutes::upgradeOffer() const
{
    return QJsonObject{{QStringLiteral("upgrade"), m_upgrade},
                       {QStringLiteral("content"), m_upgradeContent.isNull() ? QStringLiteral("") : m_upgradeContent},
                       {QStringLiteral("download"), m_upgradeUrl.isNull() ? QStringLiteral("") : m_upgradeUrl}};
}

ApiReply WebApiRoutes::upgradeInfo(const ApiRequest &)
{
    return okReply({{QStringLiteral("upgrate"), upgradeOffer()}});
}

// The heading goes into the markup as it stands, twice, so it has to be finished HTML; the routes
// above pass fixed texts.
ApiReply WebApiRoutes::servicePage(const QString &heading)
{
    const QString body = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1><p>打电话首选Voxlin</p></body></html>")
                             .arg(heading);
    return ApiReply(200, body.toUtf8(), QByteArrayLiteral("text/html; charset=utf-8"));
}

// Lists the manifest entries of one type, or the single one named by "id". An entry is left out
// when its type or id differs, when it is marked hostile and m_hostilePacks is off, or when its
// file cannot be found or read. A missing or unreadable "type" counts as 0.
ApiReply WebApiRoutes::resourceList(const ApiRequest &r)
{
    return withUser(r, [this, &r](const ServiceDatabase::User &) {
        const int type = r.params.value(QStringLiteral("type")).toInt();
        const QString only = r.params.value(QStringLiteral("id"));
        QJsonArray list;
        // Without m_files the list is empty, so the loop, which uses the pointer unchecked, does
        // not run.
        const QJsonArray entries = m_files ? m_files->skinEntries() : QJsonArray();
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            const QString id = entry.value(QStringLiteral("id")).toString();
            if (entry.value(QStringLiteral("type")).toInt() != type || (!only.isEmpty() && id != only))
                continue;
            if (entry.value(QStringLiteral("hostile")).toBool() && !m_hostilePacks)
                continue;
            const QString path = m_files->resourcePath(entry.value(QStringLiteral("file")).toString());
            QFile file(path);
            if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
                continue;
            // The file is read anew for each request, so size and MD5 follow a change made by
            // switchSkinVariant without any cache to clear.
            const QByteArray bytes = file.readAll();
            const QString resource = m_baseUrl + QStringLiteral("/resource/");
            // The MD5 is computed from the bytes unless the manifest gives a "file_md5" of its
            // own, which is then sent even if it does not fit the file. filesize is taken from the
            // bytes in either case.
            QJsonObject item {
                { QStringLiteral("id"), id },
                { QStringLiteral("name"), entry.value(QStringLiteral("name")) },
                { QStringLiteral("author"), entry.value(QStringLiteral("author")) },
                { QStringLiteral("thumb"), resource + entry.value(QStringLiteral("thumb")).toString() },
                { QStringLiteral("hits"), entry.value(QStringLiteral("hits")) },
                { QStringLiteral("download_url"), resource + entry.value(QStringLiteral("file")).toString() },
                { QStringLiteral("lock"), 0 },
                { QStringLiteral("unlocktips"), QString() },
                { QStringLiteral("new"), entry.value(QStringLiteral("new")).toInt() },
                { QStringLiteral("filesize"), bytes.size() },
                { QStringLiteral("file_md5"),
                    entry.contains(QStringLiteral("file_md5"))
                        ? entry.value(QStringLiteral("file_md5")).toString()
                        : QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) },
            };
            // Keytone packs tell their kind; one of them leaves it out, as older packs do.
            if (entry.contains(QStringLiteral("category_id")))
                item.insert(QStringLiteral("category_id"), entry.value(QStringLiteral("category_id")));
            list.append(item);
        }
        // count is the number of entries listed after filtering, not the size of the manifest.
        return okReply({ { QStringLiteral("list"), list }, { QStringLiteral("count"), list.size() } });
    });
}

namespace {

// The device id a code request hands out; registration sends it back.
QString newDeviceId()
{
    // The upper bound is exclusive, so the id runs from 100000000 to 999999999 and has nine
    // digits.
    return QString::number(QRandomGenerator::system()->bounded(100000000, 1000000000));
}

} // namespace

// Makes the code and, when a log function is set, writes it there. The code is stored first, so it
// exists without a log function too. Both callers check the signature and the number before they
// get here, since a new code replaces the earlier one.
void WebApiRoutes::sendCode(const QString &mobile)
{
    const QString code = m_db.issueCode(mobile);
    if (!m_smsLog)
        return;
    // The number comes from the request: one bounded line of number characters in the log.
    QString shown = mobile.left(32);
    static const QRegularExpression other(QStringLiteral("[^0-9+]"));
    shown.replace(other, QStringLiteral("?"));
    m_smsLog(QStringLiteral("短信验证码 %1: %2").arg(shown, code));
}

// First step of a registration, for numbers without an account; loginSendCode is the counterpart
// for numbers that have one. The account is looked up before sendCode, so a refused request does
// not replace a code.
ApiReply WebApiRoutes::regSendCode(const ApiRequest &r)
{
    if (!signatureMatches(r, {"mobile", "country", "udid", "imei", "mac", "imsi", "token", "type"},
                          DeploymentConfig::regSendCodeKey()))
        return failReply(401, kBadSignature);
    const QString mobile = r.params.value(QStringLiteral("mobile"));
    // 302: the registration screen offers the login for a number that already has an account.
    if (m_db.userByMobile(mobile))
        return failReply(302, QStringLiteral("该号码已注册"));
    sendCode(mobile);
    return okReply({{QStringLiteral("deviceid"), newDeviceId()}}, QStringLiteral("验证码已发送"));
}

// A matching code also marks the number as verified in the database. registerUser relies on that
// mark, so this request has to come before it.
ApiReply WebApiRoutes::verify(const ApiRequest &r)
{
    if (!signatureMatches(r, {"mobile", "udid", "code"}, DeploymentConfig::verifyCodeKey()))
        return failReply(401, kBadSignature);
    if (!m_db.verifyCode(r.params.value(QStringLiteral("mobile")), r.params.value(QStringLiteral("code"))))
        return failReply(406, QStringLiteral("验证码错误"));
    return okReply();
}

// Last step before the first login. It carries no code: isVerified stands in for it, which ties it
// to an earlier verify for exactly the same number text. It returns the user id but no token, so
// the app still has to log in.
ApiReply WebApiRoutes::registerUser(const ApiRequest &r)
{
    if (!signatureMatches(r, {"mobile", "country", "passwd", "device_id"}, DeploymentConfig::registerKey()))
        return failReply(401, kBadSignature);
    const QString mobile = r.params.value(QStringLiteral("mobile"));
    if (!m_db.isVerified(mobile))
        return failReply(406, QStringLiteral("请先验证手机号"));
    const auto user = m_db.createUser(mobile, r.params.value(QStringLiteral("country")),
                                      r.params.value(QStringLiteral("passwd")),
                                      r.params.value(QStringLiteral("allowed")) == QLatin1String("1") ? 1 : 0);
    // Any failure of createUser is answered as a number that is already registered.
    if (!user)
        return failReply(405, QStringLiteral("该号码已注册"));
    return okReply({{QStringLiteral("userid"), user->userId}}, QStringLiteral("注册成功"));
}

// Sends a code to a number that has an account. The code is used by setPassword, which takes it in
// its own request.
ApiReply WebApiRoutes::loginSendCode(const ApiRequest &r)
{
    if (!signatureMatches(r, {"mobile", "country", "type"}, DeploymentConfig::loginSendCodeKey()))
        return failReply(401, kBadSignature);
    const QString mobile = r.params.value(QStringLiteral("mobile"));
    if (!m_db.userByMobile(mobile))
        return failReply(404, QStringLiteral("该号码未注册"));
    sendCode(mobile);
    return okReply({{QStringLiteral("deviceid"), newDeviceId()}}, QStringLiteral("验证码已发送"));
}

ApiReply WebApiRoutes::setPassword(const ApiRequest &r)
{
    if (!signatureMatches(r, {"mobile", "country", "passwd", "code"}, DeploymentConfig::setPasswordKey()))
        return failReply(401, kBadSignature);
    const QString mobile = r.params.value(QStringLiteral("mobile"));
    // The code is checked before the password is touched, so a wrong code changes nothing. Here
    // the code of this very request counts, not an earlier verify.
    if (!m_db.verifyCode(mobile, r.params.value(QStringLiteral("code"))))
        return failReply(406, QStringLiteral("验证码错误"));
    if (!m_db.setPassword(mobile, r.params.value(QStringLiteral("passwd"))))
        return failReply(404, QStringLiteral("该号码未注册"));
    return okReply({}, QStringLiteral("密码已设置"));
}

// Changes the password of a signed-in user, who proves the old one instead of a code. "password"
// comes as typed and is digested here, while login compares a digest the app has already made.
ApiReply WebApiRoutes::modPassword(const ApiRequest &r)
{
    return withUser(r, [this, &r](const ServiceDatabase::User &u) {
        if (login_password_digest(r.params.value(QStringLiteral("password"))) != u.loginDigest)
            return failReply(403, QStringLiteral("原密码错误"));
        m_db.setPassword(u.mobile, r.params.value(QStringLiteral("newpwd")));
        return okReply({}, QStringLiteral("密码已修改"));
    });
}

// One friend as userId sees it: the remark is the name from userId's own address book, the other
// values come from the friend's account and profile. matchFriends and getFriends both use it, so
// the app gets one shape from either. The number goes out encrypted in three spellings.
QJsonObject WebApiRoutes::friendElement(const QString &userId, const ServiceDatabase::User &friendUser)
{
    const ServiceDatabase::Profile profile = m_db.profile(friendUser.userId);
    // Without an m_online function each friend counts as offline.
    const bool online = m_online && m_online(friendUser.userId);
    return {{QStringLiteral("userid"), friendUser.userId},
            {QStringLiteral("mobile"), cipher_encrypt_string(friendUser.mobile)},
            {QStringLiteral("mobile_format1"), cipher_encrypt_string(mobile_format1(friendUser.mobile))},
            {QStringLiteral("mobile_format2"), cipher_encrypt_string(mobile_format2(friendUser.mobile))},
            {QStringLiteral("name"), profile.nickname},
            {QStringLiteral("sign"), profile.sign},
            {QStringLiteral("imageurl"), profile.imageUrl},
            {QStringLiteral("imageurl_large"), profile.imageUrlLarge},
            {QStringLiteral("birthday"), profile.birthday},
            {QStringLiteral("remark"), m_db.uploadedName(userId, friendUser.mobile)},
            {QStringLiteral("online"), online ? 1 : 0}};
}

// Stores the uploaded address book, links the uploader with registered users in it, notifies them
// and returns them as friend elements. The upload is decoded before anything is written, so an
// unreadable one changes nothing.
ApiReply WebApiRoutes::matchFriends(const ApiRequest &r)
{
    return withUser(r, [this, &r](const ServiceDatabase::User &u) {
        const auto upload = decode_contacts_upload(r.params.value(QStringLiteral("contacts")));
        if (!upload)
            return failReply(400, QStringLiteral("数据错误"));
        QList<QPair<QString, QString>> rows;
        rows.reserve(upload->contacts.size());
        for (const UploadedContact &c : upload->contacts)
            rows.append({c.mobile, c.name});
        // Has to come before the matching loop: friendElement reads the remark from these rows,
        // and would otherwise miss the names of this upload.
        m_db.storeUploadedContacts(u.userId, rows);
        // Every registered user among the numbers becomes a friend of the uploader, and the uploader one
        // of theirs: the same relation both ways.
        QJsonArray matches;
        QStringList seen;
        for (const UploadedContact &c : upload->contacts) {
            const auto matched = m_db.userByMobile(c.mobile);
            // Skips numbers without an account, the uploader's own number, and a user already
            // found through another row. Without seen, two rows leading to one user would list and
            // notify that user twice.
            if (!matched || matched->userId == u.userId || seen.contains(matched->userId))
                continue;
            seen.append(matched->userId);
            m_db.addFriendRelation(u.userId, matched->userId);
            m_db.addFriendRelation(matched->userId, u.userId);
            matches.append(friendElement(u.userId, *matched));
        }
        // Whoever the upload found hears that this user holds their number.
        if (m_sip.push) {
            // One stamp serves the whole upload. The ids still differ, since each also holds the
            // id of the user found, and a later upload gets a new stamp.
            const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
            for (const auto &match : std::as_const(matches)) {
                const QString found = match.toObject().value(QStringLiteral("userid")).toString();
                // Goes to each match of this upload, also when the two were friends before. The
                // data names the uploader, with country and number joined.
                m_sip.push(found,
                           QJsonObject{{QStringLiteral("errno"), 0},
                                       {QStringLiteral("cmd"), QStringLiteral("add_friend")},
                                       {QStringLiteral("content"), QStringLiteral("#username#已加入Voxlin，加个好友吧")},
                                       {QStringLiteral("id"), QStringLiteral("af_%1_%2_%3").arg(u.userId, found, stamp)},
                                       {QStringLiteral("data"),
                                        QJsonObject{{QStringLiteral("callerTel"), u.country + u.mobile},
                                                    {QStringLiteral("userid"), u.userId}}}});
            }
        }
        // The entries it could not read are left out and counted, so the sender sees what did not land.
        return okReply({{QStringLiteral("list"), matches}, {kMatchSkippedKey, upload->skipped}});
    });
}

// Tells whether another user's app can take part in groups. The answer is the text "true" or
// "false", not a JSON boolean.
ApiReply WebApiRoutes::userVersion(const ApiRequest &r)
{
    return withUser(r, [this, &r](const ServiceDatabase::User &) {
        const QString peer = r.params.value(QStringLiteral("userid"));
        if (!m_db.userById(peer))
            return failReply(404, QStringLiteral("用户不存在"));
        // Without a groupCapable function the peer counts as able, so groups are not held back for
        // lack of an answer.
        const bool able = !m_sip.groupCapable || m_sip.groupCapable(peer);
        return okReply({{QStringLiteral("group"), able ? QStringLiteral("true") : QStringLiteral("false")}});
    });
}

ApiReply WebApiRoutes::callExists(const ApiRequest &r)
{
    // An app that lost its connection asks, once registered again, whether the call it holds is still
    // the service's: a restart forgets every routed call and every room. Only the asker's own calls
    // are told about; a SIP side that cannot say counts the call as alive, so nothing is ended on a
    // guess.
    return withUser(r, [this, &r](const ServiceDatabase::User &u) {
        const QString callId = r.params.value(QStringLiteral("callid"));
        const QString roomId = r.params.value(QStringLiteral("meetcallid"));
        // Exactly one of the two ids must be given: both empty or both filled make the two sides
        // equal and give 400. Ids longer than kMaxCallIdChars are refused before they reach the
        // SIP side.
        if (callId.isEmpty() == roomId.isEmpty() || callId.size() > kMaxCallIdChars || roomId.size() > kMaxCallIdChars)
            return failReply(400, QStringLiteral("callid or meetcallid"));
        // Stays true when the function for the given kind of id is not set; only a set function
        // can answer false. The user id goes along, so the answer is about this user's calls.
        bool exists = true;
        if (!callId.isEmpty() && m_sip.routesCall)
            exists = m_sip.routesCall(u.userId, callId);
        else if (!roomId.isEmpty() && m_sip.roomHolds)
            exists = m_sip.roomHolds(u.userId, roomId);
        return okReply({{QStringLiteral("exist"), exists ? QStringLiteral("true") : QStringLiteral("false")}});
    });
}

ApiReply WebApiRoutes::getFriends(const ApiRequest &r)
{
    return withUser(r, [this](const ServiceDatabase::User &u) {
        // Every friend with its online state, whatever "isonline" asks: the roster only adds and updates, so
        // a friend left out would keep a stale online state.
        QJsonArray list;
        for (const QString &friendId : m_db.friendIds(u.userId)) {
            // A relation whose account cannot be found is passed over, so the list can be shorter
            // than friendIds.
            const auto friendUser = m_db.userById(friendId);
            if (!friendUser)
                continue;
            list.append(friendElement(u.userId, *friendUser));
        }
        return okReply({{QStringLiteral("list"), list}});
    });
}

// Stores an uploaded picture and points both image addresses of the profile at it. The file is
// written first and the profile changed after, so a failed write leaves the old address in place.
ApiReply WebApiRoutes::setAvatar(const ApiRequest &r)
{
    // Uploads say "token expired" in the reply's errno, not in the status.
    const auto user = m_db.userById(r.apiUserId);
    // The same test as in withUser, written out because the failure has to be errno 101 under HTTP
    // 200 instead of 489.
    if (!user || user->token.isEmpty() || user->token != r.apiToken)
        return failReply(101, QStringLiteral("登录已过期"));
    // Takes the first part whose field name is "imageurl"; further parts are ignored.
    const auto image = std::find_if(r.files.begin(), r.files.end(),
                                    [](const ApiFile &f) { return f.name == QLatin1String("imageurl"); });
    if (image == r.files.end() || image->data.isEmpty())
        return failReply(400, QStringLiteral("没有图片"));
    // storeAvatar refuses such a size as well, but its empty result does not say why. Checking
    // here gives the app errno 413 instead of the general 400 below.
    if (image->data.size() > ServiceFiles::kMaxAvatarBytes)
        return failReply(413, QStringLiteral("图片太大"));
    const QString stored =
        m_files ? m_files->storeAvatar(user->userId, image->fileName, image->data) : QString();
    if (stored.isEmpty())
        return failReply(400, QStringLiteral("文件名无效"));
    // One stored picture serves as both the small and the large image. The address contains the
    // file name, so an upload under the same name keeps its address while the content changes.
    const QString url = m_baseUrl + QStringLiteral("/avatar/") + stored;
    m_db.changeProfile(user->userId, {{ServiceDatabase::ProfileField::ImageUrl, url},
                                      {ServiceDatabase::ProfileField::ImageUrlLarge, url}});
    return okReply({{QStringLiteral("data"),
                QJsonObject{{QStringLiteral("imageurl"), url}, {QStringLiteral("imageurl_large"), url}}}},
              QStringLiteral("上传成功"));
}

// Returns the profile of the user named by "userid", who need not be the caller; the caller only
// has to be signed in. "mobile" is encrypted with the country in front, unlike in friendElement,
// where the number stands without it.
ApiReply WebApiRoutes::getUserInfo(const ApiRequest &r)
{
    return withUser(r, [this, &r](const ServiceDatabase::User &) {
        const auto user = m_db.userById(r.params.value(QStringLiteral("userid")));
        // An unknown user has no profile: an empty "data", as for an account that was closed.
        if (!user)
            return okReply({{QStringLiteral("data"), QJsonObject()}});
        const ServiceDatabase::Profile p = m_db.profile(user->userId);
        return okReply({{QStringLiteral("data"),
                    QJsonObject{{QStringLiteral("userid"), user->userId},
                                {QStringLiteral("username"), user->mobile},
                                {QStringLiteral("mobile"), cipher_encrypt_string(user->country + user->mobile)},
                                {QStringLiteral("country"), user->country},
                                {QStringLiteral("name"), p.nickname},
                                {QStringLiteral("sex"), p.sex},
                                {QStringLiteral("birthday"), p.birthday},
                                {QStringLiteral("imageurl"), p.imageUrl},
                                {QStringLiteral("imageurl_large"), p.imageUrlLarge},
                                {QStringLiteral("sign"), p.sign},
                                {QStringLiteral("email"), p.email},
                                {QStringLiteral("qq"), p.qq},
                                {QStringLiteral("province"), p.province},
                                {QStringLiteral("city"), p.city}}}});
    });
}

// Changes the profile fields present in the request and leaves the others alone. Everything is
// checked before the single changeProfile call, so one bad value means that none of the fields is
// changed.
ApiReply WebApiRoutes::modUserInfo(const ApiRequest &r)
{
    using Field = ServiceDatabase::ProfileField;
    return withUser(r, [this, &r](const ServiceDatabase::User &u) {
        struct Rule
        {
            const char *name;
            Field field;
            int maxLength;
        };
        // Maps parameter names to profile fields with their greatest length, counted in UTF-16
        // units as QString does. A parameter not listed here is ignored. Sex and birthday get a
        // check of their values below as well.
        static const Rule kRules[] = {{"name", Field::Nickname, 64}, {"sign", Field::Sign, 256},
                                      {"province", Field::Province, 64}, {"city", Field::City, 64},
                                      {"sex", Field::Sex, 1}, {"birthday", Field::Birthday, 10}};
        QList<QPair<Field, QString>> fields;
        for (const Rule &rule : kRules) {
            const auto it = r.params.find(QLatin1String(rule.name));
            // Missing and empty differ: a missing parameter is skipped, an empty name, sign,
            // province or city is passed on as the new value.
            if (it == r.params.end())
                continue;
            if (it->size() > rule.maxLength)
                return failReply(400, QStringLiteral("参数错误"));
            fields.append({rule.field, *it});
        }
        const QString sex = r.params.value(QStringLiteral("sex"));
        const QString birthday = r.params.value(QStringLiteral("birthday"));
        // Once sent, sex must be "1" or "2", so an empty text or "0" is refused and the value
        // cannot be set back to 0 here.
        const bool badSex = r.params.contains(QStringLiteral("sex")) && sex != u'1' && sex != u'2';
        // The date has to exist: "2023-02-28" passes, "2023-02-30" and an empty text give 400.
        const bool badBirthday = r.params.contains(QStringLiteral("birthday"))
            && !QDate::fromString(birthday, QStringLiteral("yyyy-MM-dd")).isValid();
        // A request with no listed parameter at all is an error too, not a change of nothing.
        if (fields.isEmpty() || badSex || badBirthday)
            return failReply(400, QStringLiteral("参数错误"));
        if (!m_db.changeProfile(u.userId, fields))
            return failReply(500, QStringLiteral("修改失败"));
        return okReply({}, QStringLiteral("修改成功"));
    });
}

ApiReply WebApiRoutes::delFriends(const ApiRequest &r)
{
    return withUser(r, [this, &r](const ServiceDatabase::User &u) {
        const QString friendId = r.params.value(QStringLiteral("userid"));
        if (friendId.isEmpty())
            return failReply(400, QStringLiteral("参数错误"));
        // Asks only for the relation in the caller's direction to be removed, though matchFriends
        // adds both. A user who was not on the list gives errno 404.
        if (!m_db.removeFriendRelation(u.userId, friendId))
            return failReply(404, QStringLiteral("该用户不是您的好友"));
        return okReply({}, QStringLiteral("删除成功"));
    });
}

// Tells whether a number has an account and returns its user id. The number is tried as sent
// first, so a number registered in exactly that form wins over its shortened form.
ApiReply WebApiRoutes::checkMobile(const ApiRequest &r)
{
    return withUser(r, [this, &r](const ServiceDatabase::User &) {
        const QString mobile = r.params.value(QStringLiteral("mobile"));
        auto user = m_db.userByMobile(mobile);
        // Numbers are registered without the country prefix the app may dial them with.
        if (!user)
            user = m_db.userByMobile(without_china_prefix(mobile));
        if (!user)
            return failReply(404, QStringLiteral("该号码未注册"));
        return okReply({{QStringLiteral("userid"), user->userId}});
    });
}

// Stores a batch of usage counters and answers with the user's points, the points of the last week
// and the share of other users left behind. The ranking is worked out anew from all users'
// counters, so the cost of each upload grows with the number of accounts.
ApiReply WebApiRoutes::growUp(const ApiRequest &r)
{
    return withUser(r, [this, &r](const ServiceDatabase::User &u) {
        const auto json = growup_decode(r.params.value(QStringLiteral("v")));
        // A text that cannot be decoded and one that cannot be parsed both end as an empty
        // entries, and so in the same 400 with nothing stored.
        const auto entries = json ? parse_growup_upload(*json) : std::nullopt;
        if (!entries)
            return failReply(400, QStringLiteral("数据错误"));
        // Stored before the counters are read back, so the points in the reply already include
        // this upload.
        m_db.storeGrowUp(u.userId, *entries);
        const auto all = m_db.allGrowUpEntries();
        const int mine = growth_points(all.value(u.userId));
        int behind = 0;
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            // Only users with strictly fewer points count as behind; equal scores do not. Users
            // who sent no counters are in the table too and take part with an empty list.
            if (it.key() != u.userId && growth_points(it.value()) < mine)
                ++behind;
        }
        // The caller is taken out of the total: with 5 users and 3 of them behind, lead is 3 / 4 =
        // 0.75. A sole user gets 0.0, which also avoids a division by zero.
        const double lead = all.size() > 1 ? double(behind) / double(all.size() - 1) : 0.0;
        // The date passed is six days back, which together with today spans seven calendar days.
        const int week = growth_points(all.value(u.userId), QDate::currentDate().addDays(-6));
        return okReply(rank_reply_members(mine, week, lead));
    });
}

// Shows the user's growth points and the table of levels as a web page. It takes user id and token
// from the query instead of the apiUserId and apiToken that withUser reads, and reports an expired
// login as HTML, so withUser does not fit here.
ApiReply WebApiRoutes::growUpgradePage(const ApiRequest &r)
{
    const QByteArray html = QByteArrayLiteral("text/html; charset=utf-8");
    const auto user = m_db.userById(r.params.value(QStringLiteral("userid")));
    if (!user || user->token.isEmpty() || user->token != r.params.value(QStringLiteral("token"))) {
        return {489, QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                                    "<p>登录已过期，请重新登录</p></body></html>")
                         .toUtf8(),
                html};
    }
    QFile file(QStringLiteral(":/pages/growupgrade.html"));
    if (!file.open(QIODevice::ReadOnly))
        return {500, QByteArray(), html};
    const int mine = growth_points(m_db.growUpEntries(user->userId));
    const int level = growth_level(mine);
    QString rows;
    // Makes 21 rows, levels 0 to 20, the number padded to two digits: 3 is shown as "03". The row
    // of the user's own level gets the class "mine", which the page can style.
    for (int l = 0; l <= 20; ++l) {
        rows += QStringLiteral("<tr%1><td>%2</td><td>%3</td><td>%4</td></tr>\n")
                    .arg(l == level ? QStringLiteral(" class=\"mine\"") : QString())
                    .arg(l, 2, 10, QLatin1Char('0'))
                    .arg(growth_level_name(l).toHtmlEscaped())
                    .arg(growth_level_start(l));
    }
    QString page = QString::fromUtf8(file.readAll());
    // The markers must stand in the page exactly as written here; a marker that is not found is
    // passed over without an error.
    page.replace(QStringLiteral("{{GROWTH}}"), QString::number(mine));
    page.replace(QStringLiteral("{{LEVELS}}"), rows);
    return {200, page.toUtf8(), html};
}
