// The dial screen over a fixture address book and call history: history and search modes, the keypad's
// number, calling a row, the expanded row, and the history handed over from other threads.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <memory>

#include "contacts/ContactsList.h"
#include "core/CallGroupingSource.h"
#include "dialer/CallRecCell.h"
#include "dialer/CallRecDB.h"
#include "dialer/DialController.h"
#include "dialer/KeypadController.h"
#include "dialer/KeypadView.h"
#include "dialer/T9SearchManager.h"
#include "platform/DesktopLinks.h"
#include "platform/FakeAddressBookStore.h"
#include "platform/NetworkMonitor.h"
#include "platform/Telephony.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"
#include "tests/dialer/DialerFixture.h"

namespace {

using platform::AddressBookPerson;

constexpr int kLoadWaitMs = 10000;
const QString kContactNumber = QStringLiteral("13812345678");
const QString kStrangerA = QStringLiteral("13912340001");
const QString kStrangerB = QStringLiteral("13912340002");
const QString kFriendNumber = QStringLiteral("13911110001");

AddressBookPerson person(const QString &name, const QStringList &numbers)
{
    AddressBookPerson p;
    p.firstName = name;
    for (const QString &number : numbers)
        p.phones.append({ QStringLiteral("_$!<Mobile>!$_"), number });
    return p;
}

class DialScreenTest : public DialerFixture
{
protected:
    void SetUp() override
    {
        DialerFixture::SetUp();
        CallGroupingSource::setInstance(std::make_shared<CallRecGroupingSource>());
        platform::setDesktopUrlOpener([this](const QUrl &url) {
            opened.append(url.toString());
            return true;
        });
        platform::Telephony::instance()->setPromptConfirmer(
            [](const QString &, std::function<void(bool)> answer) { answer(true); });
        KeypadController::setFreeCallStarterForTesting([this](const QString &id, const QString &number) {
            opened.append(QStringLiteral("free ") + id + u' ' + number);
        });
        KeypadHooks::instance().playKeyTone = [this](int tag) { tones.append(tag); };
    }
    void TearDown() override
    {
        dial.reset();
        KeypadHooks::instance().playKeyTone = nullptr;
        KeypadController::setFreeCallStarterForTesting(nullptr);
        platform::Telephony::instance()->setPromptConfirmer(nullptr);
        platform::setDesktopUrlOpener(nullptr);
        platform::NetworkMonitor::instance()->setOverride(std::nullopt);
        CallGroupingSource::setInstance(nullptr);
        DialerFixture::TearDown();
    }

    void addHistory(const QString &phone, qint64 ago, int type = 5205, const QString &ipDial = {})
    {
        CallRecord r;
        r.phone = ipDial + phone;
        r.name = phone;
        r.tick = kNow - ago;
        r.seconds = 10;
        r.callType = type;
        r.ipDial = ipDial;
        r.groupID = UserInfoManager::sharedInstance()->getCallRecordGroupID(r.phone);
        CallRecDB().addCallRecord(r);
    }

    // The address book (one person with two numbers) loaded and indexed, history of three numbers.
    void loadFixture(bool waitForBook = true)
    {
        zhang = book->addPerson(
            person(QStringLiteral("张三"), { kContactNumber, QStringLiteral("13812349999") }));
        addHistory(kContactNumber, 300);
        addHistory(kStrangerA, 200);
        addHistory(kStrangerB, 100);
        list = std::make_unique<ContactsList>(book);
        if (waitForBook) {
            ASSERT_TRUE(list->waitForLoadAllDone(kLoadWaitMs));
            T9SearchManager::sharedInstance()->initT9SearchData();
            T9SearchManager::sharedInstance()->t9Queue().sync([] {});
        }
        dial = std::make_unique<DialController>();
    }

    void type(const QString &digits)
    {
        for (QChar c : digits) {
            for (int tag = 0; tag < KeypadView::kKeyCount; ++tag) {
                if (KeypadView::characterForTag(tag) == QString(c))
                    dial->keyTapAction(tag);
            }
        }
    }

    QStringList searchNumbers() const
    {
        QStringList numbers;
        for (const T9SearchItemPtr &item : dial->searchResult())
            numbers.append(QString::number(item->matchMode()) + u' ' + item->phoneNumber());
        return numbers;
    }

    std::shared_ptr<platform::FakeAddressBookStore> book = std::make_shared<platform::FakeAddressBookStore>();
    std::unique_ptr<ContactsList> list;
    std::unique_ptr<DialController> dial;
    int zhang = 0;
    QStringList opened;
    QList<int> tones;
};

} // namespace

TEST_F(DialScreenTest, OneKeepsHistoryAndLongerNumbersSearchHistoryFirst)
{
    loadFixture();
    ASSERT_EQ(dial->rowCount(), 3);
    EXPECT_FALSE(dial->tipsVisible());

    type(QStringLiteral("1"));
    EXPECT_FALSE(dial->isShowingSearch());
    EXPECT_EQ(dial->rowCount(), 3);

    type(QStringLiteral("3"));
    ASSERT_TRUE(dial->isShowingSearch());
    // The history numbers nobody in the book holds come first; the contact's number once, as a hit.
    const QStringList rows = searchNumbers();
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows.mid(0, 2), (QStringList { u"4 "_qs + kStrangerB, u"4 "_qs + kStrangerA }));
    EXPECT_EQ(rows.count(u"4 "_qs + kContactNumber), 0);
    EXPECT_EQ(rows.filter(kContactNumber).size(), 1);
    // A history row's digits are coloured where the typed number occurs.
    EXPECT_EQ(dial->searchRowModel(0).phonePos(), (QList<int> { 0, 1 }));

    // Deleting the person drops all of its rows at once.
    dial->deleteSearchItemByRecId(zhang);
    EXPECT_EQ(searchNumbers(), (QStringList { u"4 "_qs + kStrangerB, u"4 "_qs + kStrangerA }));
}

TEST_F(DialScreenTest, WhileTheBookLoadsTheHistoryStaysOnScreen)
{
    // The book answers only once the test lets it, so the keys land while it loads.
    class HeldBook : public platform::FakeAddressBookStore
    {
    public:
        QList<AddressBookPerson> allPeople() const override
        {
            gate.acquire();
            gate.release();
            return FakeAddressBookStore::allPeople();
        }
        mutable QSemaphore gate { 0 };
    };
    auto held = std::make_shared<HeldBook>();
    book = held;
    // A failed check must not leave the loader waiting forever.
    const auto unblock = qScopeGuard([&] { held->gate.release(); });
    loadFixture(false);
    type(QStringLiteral("139"));
    EXPECT_FALSE(dial->isShowingSearch());
    EXPECT_EQ(dial->rowCount(), 3);
    EXPECT_FALSE(dial->searchResult().isEmpty());

    held->gate.release();
    ASSERT_TRUE(list->waitForLoadAllDone(kLoadWaitMs));
    type(QStringLiteral("1"));
    EXPECT_TRUE(dial->isShowingSearch());
}

TEST_F(DialScreenTest, KeypadLimitsTapsPlaysEveryToneAndLastDeleteResets)
{
    loadFixture();
    for (int i = 0; i < 22; ++i)
        dial->keyTapAction(i % 12);
    EXPECT_EQ(dial->getPhoneNumber().size(), 21);
    EXPECT_EQ(tones.size(), 22);
    EXPECT_TRUE(dial->numberBar()->isVisibleTo(dial.get()));

    dial->clearNumberInputBox();
    type(QStringLiteral("13"));
    ASSERT_TRUE(dial->isShowingSearch());
    dial->onBackClick();
    dial->onBackClick();
    EXPECT_TRUE(dial->getPhoneNumber().isEmpty());
    EXPECT_FALSE(dial->isShowingSearch());
    EXPECT_FALSE(dial->numberBar()->isVisibleTo(dial.get()));
    EXPECT_TRUE(dial->getPhoneNumberLengthFlag());
    EXPECT_EQ(dial->numberLabel()->text(), QStringLiteral("电话"));
}

TEST_F(DialScreenTest, ShortNumbersPromptAndPrefixedNumbersAreLookedUpBare)
{
    EXPECT_EQ(DialController::attributionText(QString()), QStringLiteral("点击此处呼出"));
    EXPECT_EQ(DialController::attributionText(QStringLiteral("13")), QStringLiteral("点击此处呼出"));
    // Without a lookup the text is empty, never a reading of the prefix.
    for (const QString &n :
        { QStringLiteral("+86"), QStringLiteral("+8613812345678"), QStringLiteral("008613812345678") }) {
        SCOPED_TRACE(n.toStdString());
        EXPECT_FALSE(DialController::attributionText(n).contains(u'-'));
        EXPECT_FALSE(DialController::attributionText(n).contains(u' '));
    }
}

TEST_F(DialScreenTest, TappingARowCallsItsBareNumber)
{
    addHistory(kFriendNumber, 50, 5205, QStringLiteral("17951"));
    addRosterFriend(QStringLiteral("200001"), kFriendNumber);
    loadFixture();
    ASSERT_EQ(dial->rowNumber(0), kFriendNumber);
    auto *defaults = platform::UserDefaults::standard();

    const struct
    {
        const char *network;
        QString expected;
        bool marksDialView;
    } cases[] = {
        { "none", u"tel:"_qs + kFriendNumber, false },
        { "wifi", u"free 200001 "_qs + kFriendNumber, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.network);
        opened.clear();
        defaults->remove(QStringLiteral("CURRENTDIALVIEW"));
        clock.advance(301 * 1000);
        platform::NetworkMonitor::instance()->setOverride(
            platform::NetworkMonitor::stateForName(QLatin1String(c.network)));
        dial->callRow(0);
        EXPECT_EQ(opened, QStringList { c.expected });
        EXPECT_EQ(
            defaults->value(QStringLiteral("CURRENTDIALVIEW")).toString() == QStringLiteral("DialController"),
            c.marksDialView);
    }
}

TEST_F(DialScreenTest, RowsPastTheEndAreEmpty)
{
    loadFixture();
    EXPECT_TRUE(dial->historyRow(3).phone.isEmpty());
    EXPECT_TRUE(dial->historyRow(-1).phone.isEmpty());
    EXPECT_TRUE(dial->searchRowModel(0).phone().isEmpty());
    EXPECT_TRUE(dial->rowNumber(7).isEmpty());
    dial->callRow(7);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DialScreenTest, ExpansionCollapsesAtTheNextKeyAndLowRowsHideTheKeypad)
{
    addHistory(QStringLiteral("13700000001"), 400);
    loadFixture();
    dial->toggleExpanded(1);
    EXPECT_EQ(dial->expandedRow(), 1);
    EXPECT_TRUE(dial->keypadVisibleStatus());
    EXPECT_TRUE(qobject_cast<CallRecCellEx *>(dial->rowView(1)));

    type(QStringLiteral("1"));
    EXPECT_EQ(dial->expandedRow(), -1);

    dial->toggleExpanded(2);
    EXPECT_FALSE(dial->keypadVisibleStatus());
    dial->toggleExpanded(2);
    EXPECT_EQ(dial->expandedRow(), -1);
}

TEST_F(DialScreenTest, HistoryFromAnotherThreadIsHandedToTheGuiThread)
{
    loadFixture();
    addHistory(QStringLiteral("13700000002"), 10);
    std::unique_ptr<QThread> worker(QThread::create([this] { dial->updateCallRecord(); }));
    worker->start();
    ASSERT_TRUE(worker->wait(kLoadWaitMs));
    // Read on the worker, applied only when the GUI thread runs its queue.
    EXPECT_EQ(dial->rowCount(), 3);
    EXPECT_TRUE(testutil::waitUntil([&] { return dial->rowCount() == 4; }));
}

TEST_F(DialScreenTest, BannerShowsExactlyWhileTheListIsEmpty)
{
    list = std::make_unique<ContactsList>(book);
    ASSERT_TRUE(list->waitForLoadAllDone(kLoadWaitMs));
    dial = std::make_unique<DialController>();
    EXPECT_TRUE(dial->tipsVisible());
    type(QStringLiteral("55"));
    EXPECT_TRUE(dial->tipsVisible());
    addHistory(QStringLiteral("13700000003"), 10);
    dial->clearNumberInputBox();
    dial->updateCallRecord();
    EXPECT_FALSE(dial->tipsVisible());
}

// History rows: the IP prefix is shown but not dialled, a number nobody holds stands alone, the count
// and the icon follow the group, the day label follows the calendar.
TEST_F(DialScreenTest, HistoryRowsShowTheGroup)
{
    const struct
    {
        const char *why;
        CallRecord record;
        QString callNum, name, time, icon, count;
        bool telShown;
    } cases[] = {
        { "ip prefix", { kNow - 60, 10, u"1795113912340001"_qs, 5205, u"李四"_qs, 1, {}, u"17951"_qs, 1 },
            kStrangerA, u"李四"_qs, {}, u"dial_call_rec_callout.png"_qs, {}, true },
        { "lone number, two calls", { kNow - 60, 10, kStrangerB, 6205, kStrangerB, 2, {}, {}, 2 }, kStrangerB,
            kStrangerB, {}, u"dial_call_rec_callout.png"_qs, u"(2)"_qs, false },
        { "missed free call yesterday", { kNow - 86400, 0, kStrangerA, 6204, u"王五"_qs, 3, {}, {}, 1 },
            kStrangerA, u"王五"_qs, u"昨天"_qs, u"dial_call_rec_misscall.png"_qs, {}, true },
        { "answered, two days ago", { kNow - 2 * 86400, 5, kStrangerA, 6204, u"王五"_qs, 3, {}, {}, 1 },
            kStrangerA, u"王五"_qs, u"前天"_qs, u"dial_call_rec_callin.png"_qs, {}, true },
        { "no number", { kNow - 60, 5, {}, 6204, {}, 4, {}, {}, 1 }, {}, u"未显示号码"_qs, {},
            u"dial_call_rec_callin.png"_qs, {}, false },
    };
    list = std::make_unique<ContactsList>(book);
    ASSERT_TRUE(list->waitForLoadAllDone(kLoadWaitMs));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        CallRecCell cell;
        cell.initCallRecData(c.record);
        EXPECT_EQ(cell._callNum(), c.callNum);
        EXPECT_EQ(cell._labelName()->text(), c.name);
        if (!c.time.isEmpty())
            EXPECT_EQ(cell._labelTime()->text(), c.time);
        EXPECT_EQ(cell.callDirImageName(), c.icon);
        EXPECT_EQ(cell._headerLabel()->isVisibleTo(&cell), !c.count.isEmpty());
        if (!c.count.isEmpty())
            EXPECT_EQ(cell._headerLabel()->text(), c.count);
        EXPECT_EQ(cell._labelTel()->isVisibleTo(&cell), c.telShown);
    }
}
