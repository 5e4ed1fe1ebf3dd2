/*
 * Keeps an ordered server list and a cursor into it, filled from the cache file or, failing that,
 * from built-in hosts and addresses. A reply from a fetch or a web login goes through
 * parseJsonFromDic(), which deciphers and checks the entries before it replaces the list, resets
 * the cursor and rewrites the cache. Callers read the server in use with getSIPServer(false) and
 * step on with getSIPServer(true) until it returns null. One mutex guards the instance pointer,
 * another the list, the cursor and the unused built-in hosts.
 */
#include "calls/SIPServerListManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <memory>

#include "core/CommonHelpers.h"
#include "core/MyLog.h"
#include "core/StringCipher.h"
#include "core/WebApiEndpoints.h"
#include "core/WebApiHooks.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace {

QMutex g_serverListMutex;
std::unique_ptr<SIPServerListManager> g_serverList;

const QString kServersKey = QStringLiteral("servers");

// A host as the SIP transport may use it: a DNS name or an IPv4/IPv6 address, nothing else.
bool isUsableHost(const QString &host)
{
    // 253 is the longest a DNS name can be in text form. The colon lets IPv6 through, while an
    // empty string, a space, "/" or "@" is refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.:\\-]{1,253}$"));
    return plain.match(host).hasMatch();
}

// Takes the port as a string or a number: " 5066 " gives 5066, while "abc", 0, 70000 or a missing
// value gives nothing.
std::optional<int> portOf(const QVariant &value)
{
    bool ok = false;
    const int port = value.typeId() == QMetaType::QString ? value.toString().trimmed().toInt(&ok) : value.toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        return std::nullopt;
    return port;
}

// The deciphered address, or null. The cipher hands back its input unchanged when it cannot decipher
// it; such an address came from a faulty or foreign reply and is not used.
QString decipherHost(const QString &cipherText)
{
    const QString host = cipher_decrypt_string(cipherText);
    if (host.isNull() || host == cipherText || !isUsableHost(host))
        return QString();
    return host;
}

} // namespace

const QStringList &SIPServerListManager::builtinHosts()
{
    static const QStringList hosts{
        QStringLiteral("sip1.voxlin.net"),  QStringLiteral("sip2.voxlin.net"),  QStringLiteral("sip1.voxlin.cn"),
        QStringLiteral("sip2.voxlin.cn"),   QStringLiteral("sip1.voxlin.com"),  QStringLiteral("sip2.voxlin.com"),
        QStringLiteral("sip1.voxlinapp.net"), QStringLiteral("sip2.voxlinapp.net"),
        QStringLiteral("sip1.vxltel.net"),  QStringLiteral("sip2.vxltel.net")};
    return hosts;
}

const QStringList &SIPServerListManager::builtinAddresses()
{
    static const QStringList addresses{QStringLiteral("203.0.113.10"), QStringLiteral("203.0.113.11")};
    return addresses;
}

SIPServerListManager *SIPServerListManager::sharedInstance()
{
    QMutexLocker lock(&g_serverListMutex);
    if (!g_serverList)
        g_serverList.reset(new SIPServerListManager);
    return g_serverList.get();
}

// Deletes the object, so a pointer obtained earlier from sharedInstance() must not be used after
// this.
void SIPServerListManager::releaseInstance()
{
    QMutexLocker lock(&g_serverListMutex);
    g_serverList.reset();
}

void SIPServerListManager::installWebLoginHook()
{
    auto &hooks = WebApiHooks::instance();
    // Looks the instance up on each call instead of capturing it, so the hook still works after
    // releaseInstance().
    hooks.takeSipServerList = [](const QVariantMap &reply) {
        return SIPServerListManager::sharedInstance()->parseJsonFromDic(reply);
    };
}

SIPServerListManager::SIPServerListManager()
{
    m_sipHostList = builtinHosts();
    const QList<SIPServerNode> cached = readSipServerFromFile();
    if (!cached.isEmpty())
        m_sipServerList = cached;
    else
        addDefaultSIPServer();
}

void SIPServerListManager::addDefaultSIPServer()
{
    // takeAt() removes the drawn host, so the second draw cannot repeat it. Ten hosts leave eight,
    // and the list gets four entries: two random names, then the two fixed addresses, which need
    // no name lookup.
    for (int i = 0; i < 2 && !m_sipHostList.isEmpty(); ++i) {
        const int pick = int(QRandomGenerator::global()->bounded(quint32(m_sipHostList.size())));
        m_sipServerList.append(SIPServerNode(m_sipHostList.takeAt(pick), kDefaultPort));
    }
    for (const QString &address : builtinAddresses())
        m_sipServerList.append(SIPServerNode(address, kDefaultPort));
}

QString SIPServerListManager::getSIPServer(bool next)
{
    QMutexLocker lock(&m_lock);
    if (!next) {
        if (m_currentServerIndex < 0 || m_currentServerIndex >= m_sipServerList.size())
            return QString();
        return m_sipServerList.at(m_currentServerIndex).text();
    }
    // At the last entry the cursor stays put: with four servers and index 3, 3 + 1 >= 4 returns
    // null, and so does each further call until the index is reset or the list changes.
    if (m_currentServerIndex + 1 >= m_sipServerList.size())
        return QString();
    ++m_currentServerIndex;
    return m_sipServerList.at(m_currentServerIndex).text();
}

void SIPServerListManager::setServerIndexToDefault()
{
    QMutexLocker lock(&m_lock);
    m_currentServerIndex = 0;
}

void SIPServerListManager::getSipServerList(const std::function<void(int code)> &completion)
{
    platform::dispatch_global_async([this, completion] {
        QString reply;
        int code = kFetchFailed;
        if (fetchSipServerList(&reply))
            code = parserJsonStr(reply) ? kListTaken : kNoList;
        platform::dispatch_main_async([completion, code] {
            if (completion)
                completion(code);
        });
    });
}

bool SIPServerListManager::parseJsonFromDic(const QVariantMap &reply)
{
    const QVariantList entries = reply.value(QStringLiteral("server")).toList();
    if (entries.isEmpty())
        return false;

    QList<SIPServerNode> servers;
    for (const QVariant &entry : entries) {
        // Only accepted entries count towards the cap: of 100 entries with 30 unusable, 64 of the
        // 70 good ones are taken.
        if (servers.size() >= kMaxServers)
            break;
        const QVariantMap server = entry.toMap();
        if (server.value(QStringLiteral("type")).toString() != QLatin1String("tcp"))
            continue;
        const QString host = decipherHost(server.value(QStringLiteral("ip")).toString());
        const auto port = portOf(server.value(QStringLiteral("port")));
        if (host.isNull() || !port) {
            MyLog::sharedInstance()->printLogMsg(QStringLiteral("parseJsonFromDic: unusable server entry dropped"));
            continue;
        }
        servers.append(SIPServerNode(host, *port));
    }
    // A reply without one usable server must not wipe out the list that works.
    if (servers.isEmpty())
        return false;

    // The entries were checked without the lock; from here on clearing, refilling and saving are
    // one step, so no reader sees a half-filled list and the cache follows the same order as the
    // memory. QMutex is not recursive by default, so calling a method that takes m_lock, such as
    // addImServerToList(), would deadlock here.
    QMutexLocker lock(&m_lock);
    m_sipServerList.clear();
    m_currentServerIndex = 0;
    for (const SIPServerNode &node : std::as_const(servers)) {
        m_sipServerList.append(node);
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("addImServerToList:%1").arg(node.text()));
    }
    writeSipServerToFile(m_sipServerList);
    return true;
}

bool SIPServerListManager::parserJsonStr(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Malformed text gives a null document, which is no object either, so this covers parse errors
    // and a top-level array alike.
    if (!doc.isObject())
        return false;
    return parseJsonFromDic(doc.object().toVariantMap());
}

// Appends in memory only, so the server is not in the cache file until a later save. The port is
// stored as given; the caller must pass a valid one.
void SIPServerListManager::addImServerToList(const QString &host, int port, bool needDecode)
{
    const QString plain = needDecode ? decipherHost(host) : host;
    if (plain.isNull() || !isUsableHost(plain))
        return;
    QMutexLocker lock(&m_lock);
    m_sipServerList.append(SIPServerNode(plain, port));
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("addImServerToList:%1:%2").arg(plain).arg(port));
}

// The cache file stays, so a new instance reads the saved list back.
void SIPServerListManager::removeAllImServer()
{
    QMutexLocker lock(&m_lock);
    m_sipServerList.clear();
    m_currentServerIndex = 0;
}

QList<SIPServerNode> SIPServerListManager::serverList() const
{
    QMutexLocker lock(&m_lock);
    return m_sipServerList;
}

int SIPServerListManager::currentServerIndex() const
{
    QMutexLocker lock(&m_lock);
    return m_currentServerIndex;
}

QStringList SIPServerListManager::remainingBuiltinHosts() const
{
    QMutexLocker lock(&m_lock);
    return m_sipHostList;
}

QString SIPServerListManager::sipServerDir()
{
    const QString dir = user_caches_dir() + QStringLiteral("/SipServerDir");
    platform::ensureDir(dir);
    return dir;
}

// A missing file, or one without a decodable entry, gives an empty list, which sends the
// constructor to the built-in servers.
QList<SIPServerNode> SIPServerListManager::readSipServerFromFile()
{
    QList<SIPServerNode> servers;
    const auto file = platform::PropertyList::read(sipServerDir() + QStringLiteral("/SipServerFile"));
    if (!file)
        return servers;
    for (const QVariant &entry : file->value(kServersKey).toList()) {
        if (const auto node = SIPServerNode::decode(entry); node && servers.size() < kMaxServers)
            servers.append(*node);
    }
    return servers;
}

// Takes no lock itself; parseJsonFromDic() calls it with m_lock held. A failed write leaves the
// new list in use in memory.
bool SIPServerListManager::writeSipServerToFile(const QList<SIPServerNode> &servers)
{
    QVariantList list;
    for (const SIPServerNode &node : servers)
        list.append(node.encode());
    return platform::PropertyList::write(sipServerDir() + QStringLiteral("/SipServerFile"), {{kServersKey, list}});
}
