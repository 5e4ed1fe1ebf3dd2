// Contact upload and friend matching end to end: an address book in memory at the platform edge, the
// in-memory book over it, and the local service on loopback.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QUrlQuery>

#include <atomic>
#include <thread>

#include "contacts/ABRecordBL.h"
#include "contacts/ContactUpload.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsSections.h"
#include "core/CommonHelpers.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "OutsideBook.h"
#include "friends/PeopleFixture.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "platform/NotificationCenter.h"
#include "support/RosterSeesTheBook.h"
#include "support/TestUtil.h"

namespace {

using platform::AddressBookPerson;



// Notices with their objects, in arrival order.
class NoticeLog
{
public:
    explicit NoticeLog(const QStringList &names)
    {
        for (const QString &name : names) {
            platform::NotificationCenter::defaultCenter()->addObserver(
                &m_context, name, [this](const platform::Notification &n) {
                    QMutexLocker lock(&m_lock);
                    m_names.append(n.name);
                    m_objects.append(n.object);
                });
        }
    }
    QStringList names() const
    {
        QMutexLocker lock(&m_lock);
        return m_names;
    }
    QVariant object(const QString &name) const
    {
        QMutexLocker lock(&m_lock);
        const qsizetype at = m_names.indexOf(name);
        return at < 0 ? QVariant() : m_objects.at(at);
    }

private:
    mutable QMutex m_lock;
    QStringList m_names;
    QVariantList m_objects;
    QObject m_context;
};

class ContactUploadTest : public PeopleFixture
{
protected:
    // A wait without a time bound (QSemaphore and QDeadlineTimer read a negative time as forever).
    static constexpr int kWholly = -1;

    void SetUp() override
    {
        PeopleFixture::SetUp();
        zhang = book->addPerson(contactstest::mobilePerson(QStringLiteral("三"), QStringLiteral("张"), { "+86 138-0000-0002" }));
        li = book->addPerson(
            contactstest::mobilePerson(QStringLiteral("四"), QStringLiteral("李"), { "13800000003", "010-12345678" }));
        wang = book->addPerson(contactstest::mobilePerson(QStringLiteral("五"), QStringLiteral("王"), { "13911112222" }));
        list = std::make_unique<ContactsList>(book);
        ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
        letTheRosterSeeTheBook();
        signInToService();
    }

    void TearDown() override
    {
        EXPECT_TRUE(ContactUpload::waitForUploads(testutil::kWaitMs));
        EXPECT_TRUE(FriendList::sharedInstance()->waitForQueues(testutil::kWaitMs));
        PeopleFixture::TearDown();
    }

    // Everything queued so far has run and its notices, queued to the GUI thread, have arrived. The
    // queued work always ends (the service is in this process) in a time the machine decides: a book of
    // 50,000 persons took over 30 s on a loaded machine. So it is waited for whole, and a queue that
    // never ends is the hang watchdog's to report, with every thread's stack.
    static void settle()
    {
        ASSERT_TRUE(ContactUpload::waitForUploads(kWholly));
        ASSERT_TRUE(FriendList::sharedInstance()->waitForQueues(kWholly));
        bool turned = false;
        platform::dispatch_main_async([&] { turned = true; });
        ASSERT_TRUE(testutil::waitUntil([&] { return turned; }));
    }

    // The login's roster fetch on a background thread, then its marking pass.
    static void fetchRoster()
    {
        std::atomic<bool> done { false };
        std::thread worker([&] {
            FriendList::sharedInstance()->getAllRostersAgainFromServerByPullDown();
            done = true;
        });
        EXPECT_TRUE(testutil::waitUntil([&] { return done.load(); }, testutil::kWaitMs));
        worker.join();
        settle();
    }

    QStringList matchRequests() const
    {
        QStringList out;
        for (const ApiRequest &r : server.received()) {
            if (r.path == QLatin1String("/contacts/matchfriends.php"))
                out.append(r.params.value(QStringLiteral("contacts")));
        }
        return out;
    }

    // The uploaded map of one request: number to name, as the service read it.
    static QMap<QString, QString> uploaded(const QString &contacts)
    {
        QMap<QString, QString> out;
        const auto json = QJsonDocument::fromJson(QByteArray::fromBase64(contacts.toLatin1())).object();
        for (auto it = json.begin(); it != json.end(); ++it)
            out.insert(cipher_decrypt_string(it.key()), it.value().toString());
        return out;
    }

    // Every upload answered with a server error until the rule goes.
    static FaultInjector::Rule uploadsRefused()
    {
        FaultInjector::Rule rule;
        rule.kind = FaultInjector::Kind::ServerError;
        rule.path = QStringLiteral("/contacts/matchfriends.php");
        rule.count = -1;
        return rule;
    }

    // Whether an upload of the signed-in account's waits to go again.
    static bool uploadPending()
    {
        return QFile::exists(user_caches_dir_for(UserInfoManager::sharedInstance()->getUserName())
            + QStringLiteral("/contact-upload-pending.json"));
    }

    // "number=name" of every upload request since the last clearing, as the service read them, sorted.
    QStringList uploadedSinceCleared() const
    {
        QStringList all;
        for (const QString &contacts : matchRequests()) {
            const QMap<QString, QString> map = uploaded(contacts);
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                all.append(it.key() + u'=' + it.value());
        }
        all.sort();
        return all;
    }

    std::shared_ptr<platform::FakeAddressBookStore> book = std::make_shared<platform::FakeAddressBookStore>();
    std::unique_ptr<ContactsList> list;
    int zhang = -1, li = -1, wang = -1;
};

TEST_F(ContactUploadTest, FullUploadFillsTheRosterAndMarksTheFriendsInTheBook)
{
    NoticeLog log({ "nfShowOnlineFriends", "nfBirthdayRedDotNotification", "nfUpdateFriendList" });
    ContactUpload::threadUploadAllContact();
    settle();
    const QStringList requests = matchRequests();
    ASSERT_EQ(requests.size(), 1);
    // Numbers the country check refuses stay home.
    EXPECT_EQ(uploaded(requests[0]),
        (QMap<QString, QString> {
            { "+8613800000002", "张三" }, { "13800000003", "李四" }, { "13911112222", "王五" } }));
    // Han names travel as escapes and arrive as the names; the blank between last and first name goes.
    EXPECT_EQ(server.database().uploadedName("100001", "13800000002"), QStringLiteral("张三"));
    EXPECT_EQ(server.database().uploadedName("100001", "13800000003"), QStringLiteral("李四"));
    EXPECT_EQ(server.database().uploadedName("100001", "13911112222"), QStringLiteral("王五"));

    auto *roster = FriendList::sharedInstance();
    ASSERT_NE(roster->getFriendByVoxLinId("100002"), nullptr);
    ASSERT_NE(roster->getFriendByVoxLinId("100003"), nullptr);
    EXPECT_TRUE(roster->allNewFriendsListArrray().isEmpty()) << "the full upload marks nobody new";
    EXPECT_EQ(roster->getFriendByVoxLinId("100002")->remark(), QStringLiteral("张三"));
    EXPECT_EQ(log.names(), (QStringList { "nfBirthdayRedDotNotification" }));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getContactRedDotIcon(), 1);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getUpLoadMaxRecId(), list->lastContactID());
    EXPECT_EQ(ABRecordBL().getAllABRecordsByCreate().size(), 3);
    ASSERT_TRUE(testutil::waitUntil([] { return FriendBL().getALLFriendInfo().size() == 2; }));

    // The login's fetch lists the same friends, and its marking pass marks the persons holding them, under
    // whichever of the three forms they hold the number.
    fetchRoster();
    EXPECT_EQ(roster->count(), 2);
    EXPECT_TRUE(list->getContactInfoByRcdId(zhang)->isFriend());
    EXPECT_TRUE(list->getContactInfoByRcdId(li)->isFriend());
    EXPECT_FALSE(list->getContactInfoByRcdId(wang)->isFriend());
    const auto pair = FriendContactMapObj::instance()->getDataByPhoneNumber("+8613800000002");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->friendInfo()->voxlinId(), QStringLiteral("100002"));
}

TEST_F(ContactUploadTest, TheBase64ValueIsPercentEncodedSoEveryCharacterArrives)
{
    // An upload whose Base64 ends in "==": sent raw, the padding would read as further "=" separators
    // of the form.
    QVariantMap map;
    QString base64;
    for (int i = 0; i < 100 && !base64.endsWith(QLatin1String("==")); ++i) {
        map = { { cipher_encrypt_string("13800000002"), QStringLiteral("n%1").arg(i, 0, 36) } };
        base64 = QUrlQuery(matchFriendsBody(map)).queryItemValue("contacts", QUrl::FullyDecoded);
    }
    ASSERT_TRUE(base64.endsWith(QLatin1String("==")));
    QString body = matchFriendsBody(map);
    EXPECT_TRUE(body.startsWith(QStringLiteral("contacts=")));
    EXPECT_EQ(body.count(u'='), 2) << "only the two separators: " << body.toStdString();
    ASSERT_TRUE(matchFriends(&body)) << body.toStdString();
    EXPECT_EQ(matchRequests().constLast(), base64);
    EXPECT_EQ(server.database().uploadedName("100001", "13800000002"), map.first().toString());
}

TEST_F(ContactUploadTest, TheOtherVariantsSendTheirPersonsAndAnnounceTheirOutcome)
{
    auto *roster = FriendList::sharedInstance();
    // A complete roster that does not know 100003: its match is a new friend.
    roster->setFriendComplete(true);
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveContactRedDotIcon(0);
    struct Case
    {
        const char *variant;
        std::function<void()> start;
        QMap<QString, QString> sent; // empty: no request
        QStringList notices;
    };
    const int added = book->addPerson(contactstest::mobilePerson(QStringLiteral("Li"), QString(), { "0086 13800000003", "12" }));
    list->addOneContactToTheDic(added);
    const QString addedId = QString::number(added);
    const Case cases[] = {
        { "add: the persons above the stored highest id", [] { ContactUpload::threadUploadAddContact(); },
            { { "008613800000003", "Li" } }, {} },
        { "add again: nothing new", [] { ContactUpload::threadUploadAddContact(); }, {}, {} },
        { "edit: every number as stored, last and first name",
            [this] {
                ContactUpload::uploadEditContactsIdArrays({ QString::number(li), "9999" });
            },
            { { "13800000003", "李四" }, { "01012345678", "李四" } },
            // The first on the upload thread, the second through the GUI thread's queue.
            { "nfUploadEditContactsSuccess", "nfUpdateFriendList" } },
        { "one person", [this] { ContactUpload::upOneContact(QString::number(zhang)); },
            { { "+8613800000002", "张三" } }, { "nfAddNewFriendInfo" } },
        { "new person", [&] { ContactUpload::upOneNewContact(addedId); },
            { { "008613800000003", "Li" }, { "12", "Li" } }, { "nfAddOrModifyContactForBirthdayRedDot" } },
        { "one person without numbers", [] { ContactUpload::upOneContact("9999"); }, {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        server.clearReceived();
        NoticeLog log({ "nfUpdateFriendList", "nfShowOnlineFriends", "nfUploadEditContactsSuccess",
            "nfAddNewFriendInfo", "nfAddOrModifyContactForBirthdayRedDot" });
        c.start();
        settle();
        const QStringList requests = matchRequests();
        ASSERT_EQ(requests.size(), c.sent.isEmpty() ? 0 : 1);
        if (!c.sent.isEmpty())
            EXPECT_EQ(uploaded(requests[0]), c.sent);
        EXPECT_EQ(log.names(), c.notices);
        if (c.notices.contains("nfAddNewFriendInfo")) {
            const auto friends = log.object("nfAddNewFriendInfo").value<QList<FriendInfoPtr>>();
            ASSERT_EQ(friends.size(), 1);
            EXPECT_EQ(friends[0]->voxlinId(), QStringLiteral("100002"));
        }
        if (c.notices.contains("nfAddOrModifyContactForBirthdayRedDot"))
            EXPECT_EQ(log.object("nfAddOrModifyContactForBirthdayRedDot").toInt(), added);
    }
    // Each first match came into a complete roster that lacked it.
    for (const char *id : { "100002", "100003" }) {
        ASSERT_NE(roster->getFriendByVoxLinId(id), nullptr) << id;
        EXPECT_TRUE(roster->getFriendByVoxLinId(id)->isNew()) << id;
    }
    EXPECT_EQ(settings->getContactRedDotIcon(), 1);
    EXPECT_EQ(settings->getUpLoadMaxRecId(), added);
    // The one-person and new-person uploads wrote their persons' rows; the add upload the added one.
    QList<int> rows;
    for (const ContactInfoPtr &row : ABRecordBL().getAllABRecordsByCreate())
        rows.append(row->rcdId());
    EXPECT_EQ(rows, (QList<int> { zhang, added }));
}

TEST_F(ContactUploadTest, AFailedUploadLeavesRowsAndMarkersAndTheOnePersonUploadSaysSo)
{
    FaultInjector::Rule rule;
    rule.kind = FaultInjector::Kind::MalformedJson;
    rule.path = QStringLiteral("/contacts/matchfriends.php");
    rule.count = -1;
    server.faults().add(rule);
    UserInfoManager::sharedInstance()->saveUpLoadMaxRecId(0);
    NoticeLog log({ "nfAddNewFriendInfo", "nfBirthdayRedDotNotification" });
    ContactUpload::threadUploadAllContact();
    ContactUpload::upOneContact(QString::number(zhang));
    settle();
    EXPECT_EQ(log.names(), (QStringList { "nfAddNewFriendInfo" }));
    EXPECT_FALSE(log.object("nfAddNewFriendInfo").isValid());
    EXPECT_EQ(UserInfoManager::sharedInstance()->getUpLoadMaxRecId(), 0);
    EXPECT_TRUE(ABRecordBL().getAllABRecordsByCreate().isEmpty());
    EXPECT_EQ(FriendList::sharedInstance()->count(), 0);
}

// Cards whose numbers are not digits once cleaned (a vanity number, a vCard 4.0 tel: address with an
// extension, as the card reader hands them on) never stop the matching: those numbers stay home, every
// other number goes and finds its user, and nothing stays pending for them, whichever upload runs.
TEST_F(ContactUploadTest, NumbersThatAreNotDigitsStayHomeAndNeverBlockTheRest)
{
    const int flowers
        = book->addPerson(contactstest::mobilePerson(QStringLiteral("Flowers"), { "1-800-FLOWERS" }));
    const int office = book->addPerson(
        contactstest::mobilePerson(QStringLiteral("Four"), { "+86-10-5555-0040;ext=12", "13800000004" }));
    for (const int id : { flowers, office })
        list->addOneContactToTheDic(id);
    struct Case
    {
        const char *variant;
        std::function<void()> start;
        QStringList sent; // empty: no request
    };
    const QStringList four { "13800000004=Four" };
    const Case cases[] = {
        { "edit: both odd cards",
            [&] {
                ContactUpload::uploadEditContactsIdArrays(
                    { QString::number(flowers), QString::number(office) });
            },
            four },
        { "edit: a card with no number to send",
            [&] { ContactUpload::uploadEditContactsIdArrays({ QString::number(flowers) }); }, {} },
        { "new person", [&] { ContactUpload::upOneNewContact(QString::number(office)); }, four },
        { "one person", [&] { ContactUpload::upOneContact(QString::number(office)); }, four },
        { "full", [] { ContactUpload::threadUploadAllContact(); },
            { "+8613800000002=张三", "13800000003=李四", "13800000004=Four", "13911112222=王五" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        server.clearReceived();
        FriendList::sharedInstance()->clearFriendWhenLogout();
        c.start();
        settle();
        EXPECT_EQ(uploadedSinceCleared(), c.sent);
        EXPECT_FALSE(uploadPending());
        if (!c.sent.isEmpty()) {
            EXPECT_NE(FriendList::sharedInstance()->getFriendByVoxLinId("100004"), nullptr);
        }
    }
}

// An upload the service keeps refusing is told to the user on the contacts tab's members row: not at the
// first failure, once at the retry that fails too, and no more once one lands. The note is the account's:
// a sign-out puts it out, and the account's next upload job shows it again while its failures stand.
TEST_F(ContactUploadTest, AnUploadThatKeepsFailingIsNotedOnceUntilOneLands)
{
    NoticeLog log({ "nfContactUploadKeepsFailing" });
    const auto noted
        = [] { return contacts::membersRowTip().text == QStringLiteral("好友匹配未完成，稍后自动重试"); };
    struct Step
    {
        const char *what;
        bool serviceTakes;
        std::function<void()> upload;
        bool noted;
    };
    const auto editWang = [this] { ContactUpload::uploadEditContactsIdArrays({ QString::number(wang) }); };
    const Step steps[] = {
        { "a first failure may pass", false, [] { ContactUpload::threadUploadAllContact(); }, false },
        { "the retry fails too", false, editWang, true },
        { "and again: the note stands", false, editWang, true },
        { "a sign-out puts it out", false, [] { ContactUpload::dropQueued(); }, false },
        { "the account's next upload shows it again", false, editWang, true },
        { "one lands", true, editWang, false },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        server.faults().clear();
        if (!step.serviceTakes)
            server.faults().add(uploadsRefused());
        step.upload();
        settle();
        EXPECT_EQ(ContactUpload::keepsFailing(), step.noted);
        EXPECT_EQ(noted(), step.noted);
    }
    // Said when it began, put out at the sign-out, said again, put out when it landed: never per failure.
    EXPECT_EQ(log.names().size(), 4);
    // The upload that landed sent the book that still waited with it: its friends are found.
    EXPECT_FALSE(uploadPending());
    EXPECT_NE(FriendList::sharedInstance()->getFriendByVoxLinId("100002"), nullptr);
}

// A sign-out drops the uploads still queued (they would go out with the next account's token); the one
// under way ends, and uploads queued after it go out.
TEST_F(ContactUploadTest, UploadsQueuedBeforeASignOutNeverGoOut)
{
    FaultInjector::Rule rule;
    rule.kind = FaultInjector::Kind::Slow;
    rule.path = QStringLiteral("/contacts/matchfriends.php");
    rule.delayMs = 60000;
    server.faults().add(rule);
    ContactUpload::threadUploadAllContact();
    ASSERT_TRUE(testutil::waitUntil([&] { return matchRequests().size() == 1; }));
    ContactUpload::threadUploadAllContact();
    ContactUpload::upOneContact(QString::number(zhang));
    ContactUpload::dropQueued();
    server.releaseSlowReplies();
    ASSERT_TRUE(ContactUpload::waitForUploads(testutil::kWaitMs));
    EXPECT_EQ(matchRequests().size(), 1);
    ContactUpload::threadUploadAllContact();
    ASSERT_TRUE(ContactUpload::waitForUploads(testutil::kWaitMs));
    EXPECT_EQ(matchRequests().size(), 2);
}

TEST_F(ContactUploadTest, ReverseMatchMakesFriendsNamedAsTheBookNamesThemWithoutARequest)
{
    auto element = [](const char *id, const char *mobile, const char *format1) {
        return QJsonObject { { "userid", id }, { "mobile", cipher_encrypt_string(mobile) },
            { "mobile_format1", cipher_encrypt_string(format1) }, { "name", "昵称" }, { "remark", "ignored" },
            { "birthday", "1990-01-01" } };
    };
    const QJsonObject push { { "errno", 0 }, { "content", "add_friend" },
        { "list",
            QJsonArray { element("100003", "13800000003", "+8613800000003"),
                element("100002", "8613800000002", "+8613800000002"), element("100009", "13955556666", ""),
                5 } } };
    server.clearReceived();
    // Called on the GUI thread before the roster is complete: the call returns and the match waits on
    // the uploads' queue.
    ContactUpload::friendReverseMatch(QString::fromUtf8(QJsonDocument(push).toJson()));
    // Not JSON and no list: nothing.
    ContactUpload::friendReverseMatch(QStringLiteral("{\"list\":"));
    ContactUpload::friendReverseMatch(QStringLiteral("{\"list\":[]}"));
    EXPECT_EQ(FriendList::sharedInstance()->count(), 0);
    FriendList::sharedInstance()->setFriendComplete(true);
    settle();
    EXPECT_TRUE(matchRequests().isEmpty());
    auto *roster = FriendList::sharedInstance();
    EXPECT_EQ(roster->count(), 3);
    struct Case
    {
        const char *id;
        const char *remark;
    };
    // By the number, else its first further form, else the number itself.
    for (const Case &c :
        { Case { "100003", "李 四" }, Case { "100002", "张 三" }, Case { "100009", "13955556666" } }) {
        SCOPED_TRACE(c.id);
        const FriendInfoPtr f = roster->getFriendByVoxLinId(c.id);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->remark(), QString::fromUtf8(c.remark));
        EXPECT_TRUE(f->isNew());
        EXPECT_TRUE(f->userBaseInfo()->birthday().isEmpty()) << "no birthday is read";
    }
}

// A real book: fifty thousand persons, two numbers each, go to the service in requests that each keep
// within its bound, and the users among them (the last persons of the book) become friends.
TEST_F(ContactUploadTest, AFiftyThousandPersonBookIsMatchedWhole)
{
    constexpr int kPersons = 50000;
    list.reset();
    for (int i = 0; i < kPersons; ++i) {
        book->addPerson(contactstest::mobilePerson(QStringLiteral("人%1").arg(i), QStringLiteral("王"),
            { QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
                QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0')) }));
    }
    book->addPerson(contactstest::mobilePerson(QStringLiteral("号"), QStringLiteral("演示四"), { "13800000004" }));
    list = std::make_unique<ContactsList>(book);
    ASSERT_TRUE(list->waitForLoadAllDone(kWholly));
    const int numbers = 2 * kPersons + 4; // and the fixture's three persons' valid numbers, and the friend's
    ContactUpload::threadUploadAllContact();
    settle();
    EXPECT_EQ(server.database().uploadedContactCount("100001"), numbers);
    const QStringList requests = matchRequests();
    EXPECT_GT(requests.size(), 1);
    int sent = 0;
    for (const QString &contacts : requests)
        sent += int(uploaded(contacts).size());
    EXPECT_EQ(sent, numbers);
    auto *roster = FriendList::sharedInstance();
    for (const char *id : { "100002", "100003", "100004" })
        EXPECT_NE(roster->getFriendByVoxLinId(id), nullptr) << id;
    EXPECT_EQ(UserInfoManager::sharedInstance()->getUpLoadMaxRecId(), list->lastContactID());
}

// A request the service refuses as too large (errno 413, say from a service with a smaller bound) goes
// again in two halves, and the whole map lands.
TEST_F(ContactUploadTest, AnUploadRefusedAsTooLargeGoesAgainInHalves)
{
    FaultInjector::Rule rule;
    rule.kind = FaultInjector::Kind::Errno;
    rule.errnoCode = kErrnoBodyTooLarge;
    rule.path = QStringLiteral("/contacts/matchfriends.php");
    server.faults().add(rule);
    ContactUpload::threadUploadAllContact();
    settle();
    const QStringList requests = matchRequests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(uploaded(requests[0]).size(), 3);
    EXPECT_EQ(uploaded(requests[1]).size() + uploaded(requests[2]).size(), 3);
    EXPECT_EQ(server.database().uploadedContactCount("100001"), 3);
    EXPECT_NE(FriendList::sharedInstance()->getFriendByVoxLinId("100002"), nullptr);
}

// An upload the service did not take stays pending for the account and goes again when the network
// comes back and at the next sign-in's upload, until it lands; an edit upload too.
TEST_F(ContactUploadTest, AFailedUploadIsSentAgainUntilItLands)
{
    const FaultInjector::Rule rule = uploadsRefused();
    server.faults().add(rule);
    auto *roster = FriendList::sharedInstance();
    const auto networkReturns = [] {
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("kNetworkReachabilityChangedNotification"), 1);
    };
    ContactUpload::threadUploadAllContact();
    ContactUpload::uploadEditContactsIdArrays({ QString::number(wang) });
    settle();
    ASSERT_FALSE(matchRequests().isEmpty());
    ASSERT_EQ(roster->getFriendByVoxLinId("100002"), nullptr);

    // Still refused: still pending.
    server.clearReceived();
    networkReturns();
    settle();
    EXPECT_FALSE(matchRequests().isEmpty());
    EXPECT_EQ(roster->getFriendByVoxLinId("100002"), nullptr);
    // The next sign-in asks for the persons added since the last upload: the whole book goes.
    server.faults().clear();
    server.clearReceived();
    ContactUpload::threadUploadAddContact();
    settle();
    ASSERT_EQ(matchRequests().size(), 1);
    EXPECT_EQ(uploaded(matchRequests()[0]).size(), 3);
    EXPECT_NE(roster->getFriendByVoxLinId("100002"), nullptr);
    // Landed: nothing goes at the next return of the network.
    server.clearReceived();
    networkReturns();
    settle();
    EXPECT_TRUE(matchRequests().isEmpty());

    // A failed edit upload alone goes again at the network's return.
    server.faults().add(rule);
    ContactUpload::uploadEditContactsIdArrays({ QString::number(wang) });
    settle();
    server.faults().clear();
    server.clearReceived();
    networkReturns();
    settle();
    ASSERT_EQ(matchRequests().size(), 1);
    EXPECT_EQ(uploaded(matchRequests()[0]), (QMap<QString, QString> { { "13911112222", "王五" } }));
}

} // namespace
