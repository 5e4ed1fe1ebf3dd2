// The SIP server list: default list, the walk over it, replies, the cache file and the fetch.
#include <QFile>

#include "calls/SIPServerListManager.h"
#include "core/StringCipher.h"
#include "core/WebApiHooks.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"

namespace {

// Builds one member of a reply's server array the way the parser expects it, with the host
// enciphered. The port is a QVariant so that a case can give it as text ("5066") or as a number
// (5067).
QVariantMap entry(const char *type, const QString &host, const QVariant &port)
{
    return {{"type", QString::fromLatin1(type)}, {"ip", cipher_encrypt_string(host)}, {"port", port}};
}

// Flattens the nodes to "host:port" texts in list order, so one comparison checks hosts, ports and
// order together.
QStringList texts(const QList<SIPServerNode> &nodes)
{
    QStringList out;
    for (const SIPServerNode &n : nodes)
        out.append(n.text());
    return out;
}

TEST(SIPServerList, FirstStartBuildsTheDefaultList)
{
    // A first start: no manager yet and no list cached by an earlier one in this process.
    SIPServerListManager::releaseInstance();
    QFile::remove(SIPServerListManager::sipServerDir() + QStringLiteral("/SipServerFile"));
    // The manager is created here, after the cache file is gone; with a file in place it would
    // start from that list instead of building the default one.
    auto *m = SIPServerListManager::sharedInstance();
    const QList<SIPServerNode> list = m->serverList();
    ASSERT_EQ(list.size(), 4);
    // Which two built-in hosts lead the list is not fixed, so the test asks only that they differ
    // and belong to the built-in set. The two built-in addresses follow in a fixed order.
    EXPECT_NE(list[0].host(), list[1].host());
    EXPECT_TRUE(SIPServerListManager::builtinHosts().contains(list[0].host()));
    EXPECT_TRUE(SIPServerListManager::builtinHosts().contains(list[1].host()));
    EXPECT_EQ(list[2].host(), SIPServerListManager::builtinAddresses()[0]);
    EXPECT_EQ(list[3].host(), SIPServerListManager::builtinAddresses()[1]);
    for (const SIPServerNode &n : list)
        EXPECT_EQ(n.port(), 5066);
    EXPECT_EQ(m->remainingBuiltinHosts().size(), 8);
    EXPECT_FALSE(m->remainingBuiltinHosts().contains(list[0].host()));
}

TEST(SIPServerList, WalkOverTheList)
{
    auto *m = SIPServerListManager::sharedInstance();
    // The manager is shared by the tests of the process, so the walk first drops whatever list an
    // earlier test left.
    m->removeAllImServer();
    EXPECT_TRUE(m->getSIPServer(false).isNull());
    EXPECT_TRUE(m->getSIPServer(true).isNull());

    m->addImServerToList(QStringLiteral("a.example"), 1, false);
    // The last argument says that the host is enciphered; the walk below gets it back in plain
    // text.
    m->addImServerToList(cipher_encrypt_string(QStringLiteral("b.example")), 2, true);
    m->addImServerToList(QStringLiteral("c.example"), 3, false);
    // With false the current server is returned and the index stays; with true the index moves on
    // first. From index 0 the calls give a (0), b (1) and c (2). One more step finds no server,
    // returns a null string and leaves the index at 2.
    EXPECT_EQ(m->getSIPServer(false), QStringLiteral("a.example:1"));
    EXPECT_EQ(m->getSIPServer(true), QStringLiteral("b.example:2"));
    EXPECT_EQ(m->getSIPServer(true), QStringLiteral("c.example:3"));
    EXPECT_TRUE(m->getSIPServer(true).isNull());
    EXPECT_EQ(m->currentServerIndex(), 2);
    m->setServerIndexToDefault();
    EXPECT_EQ(m->getSIPServer(false), QStringLiteral("a.example:1"));
}

TEST(SIPServerList, ReplyReplacesListAndCacheOnlyWithUsableServers)
{
    struct Case
    {
        const char *label;
        QVariantMap reply;
        bool taken;
        QStringList list;
    };
    const QString good = QStringLiteral("10.0.0.1:5066");
    const Case cases[] = {
        {"tcp kept, udp skipped, text and number ports",
         {{"server", QVariantList{entry("udp", "10.9.9.9", 1), entry("tcp", "10.0.0.1", "5066"),
                                  entry("tcp", "sip.example", 5067)}}},
         true,
         {good, "sip.example:5067"}},
        {"no server member", {{"errno", 0}}, false, {}},
        {"empty server array", {{"server", QVariantList{}}}, false, {}},
        {"only other transports", {{"server", QVariantList{entry("udp", "10.9.9.9", 1)}}}, false, {}},
        {"address that does not decipher",
         {{"server", QVariantList{QVariantMap{{"type", "tcp"}, {"ip", "not-hex"}, {"port", 5066}}}}},
         false,
         {}},
        {"port out of range", {{"server", QVariantList{entry("tcp", "10.0.0.2", 70000)}}}, false, {}},
    };
    UserInfoManager::sharedInstance()->saveName(QStringLiteral("13800000001"), QStringLiteral("pw"));
    auto *m = SIPServerListManager::sharedInstance();
    // The first case's reply is taken once before the loop, so the list and the cache file both
    // hold a known good list that the rejected replies must leave alone.
    ASSERT_TRUE(m->parseJsonFromDic(cases[0].reply));
    const QStringList lastGood = texts(m->serverList());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Moves the index off 0, so that finding it at 0 after a taken reply shows that the reply
        // reset it.
        m->getSIPServer(true);
        EXPECT_EQ(m->parseJsonFromDic(c.reply), c.taken);
        EXPECT_EQ(texts(m->serverList()), c.taken ? c.list : lastGood);
        // The file is compared with lastGood for the taken case too, because that case is the
        // reply lastGood came from. A second taken case with other servers would need its own
        // expectation here.
        EXPECT_EQ(texts(SIPServerListManager::readSipServerFromFile()), lastGood);
        if (c.taken) {
            EXPECT_EQ(m->currentServerIndex(), 0);
        }
    }
    // A new process starts from the cache file.
    SIPServerListManager::releaseInstance();
    EXPECT_EQ(texts(SIPServerListManager::sharedInstance()->serverList()), lastGood);
}

TEST(SIPServerList, TextReplyAndMalformedText)
{
    auto *m = SIPServerListManager::sharedInstance();
    // The list depends on which tests ran before, so it is captured rather than spelled out.
    const QStringList before = texts(m->serverList());
    EXPECT_FALSE(m->parserJsonStr(QStringLiteral("{\"server\":[")));
    EXPECT_EQ(texts(m->serverList()), before);
    EXPECT_TRUE(m->parserJsonStr(QStringLiteral("{\"errno\":0,\"server\":[{\"type\":\"tcp\",\"ip\":\"%1\",\"port\":5066}]}")
                                     .arg(cipher_encrypt_string(QStringLiteral("1.2.3.4")))));
    EXPECT_EQ(m->getSIPServer(false), QStringLiteral("1.2.3.4:5066"));
}

using SIPServerListFetch = WebServiceFixture;

TEST_F(SIPServerListFetch, FetchTakesTheServiceListOrReportsFailure)
{
    auto *m = SIPServerListManager::sharedInstance();
    const QStringList expected{QStringLiteral("127.0.0.1:5070"), QStringLiteral("localhost:5071")};
    struct Case
    {
        const char *label;
        int faultsOnBoth;
        int code;
    };
    // The order matters: the failing fetch expects to find the list that the successful one before
    // it took.
    const Case cases[] = {{"main answers", 0, SIPServerListManager::kListTaken},
                          {"both hosts fail", 2, SIPServerListManager::kFetchFailed}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.faultsOnBoth)
            server.faults().add({FaultInjector::Kind::ServerError, QString(), QString(), c.faultsOnBoth, 0});
        // -100 marks a callback that has not run yet; it must differ from every result code
        // expected here, or the wait would not notice the answer.
        int code = -100;
        m->getSipServerList([&code](int result) { code = result; });
        ASSERT_TRUE(testutil::waitUntil([&code] { return code != -100; }));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(texts(m->serverList()), expected);
    }
    // A reply without servers: code 0, list kept.
    server.setSipServers({});
    int code = -100;
    m->getSipServerList([&code](int result) { code = result; });
    ASSERT_TRUE(testutil::waitUntil([&code] { return code != -100; }));
    // A reply that arrives but names no servers has its own code, apart from a failed fetch,
    // though both keep the list.
    EXPECT_EQ(code, SIPServerListManager::kNoList);
    EXPECT_EQ(texts(m->serverList()), expected);
}

TEST_F(SIPServerListFetch, WebLoginReplacesTheList)
{
    SIPServerListManager::installWebLoginHook();
    auto *m = SIPServerListManager::sharedInstance();
    // Steps away from the first server, so the checks after the login show that the index went
    // back to 0 along with the new list.
    m->getSIPServer(true);
    storeAccount();
    ASSERT_TRUE(webLogin());
    EXPECT_EQ(m->getSIPServer(false), QStringLiteral("127.0.0.1:5070"));
    EXPECT_EQ(m->currentServerIndex(), 0);
}

} // namespace
