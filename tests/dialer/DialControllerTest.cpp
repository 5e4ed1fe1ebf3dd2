// The dial screen over a fixture address book and call history: history and search modes, the keypad's
// number, calling a row, the expanded row, and the history handed over from other threads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <memory>

#include "contacts/ContactsList.h"
#include "core/CallGroupingSource.h"
#include "core/UserSession.h"
#include "shell/TabBarPanel.h"
#include "dialer/CallNumHome.h"
#include "dialer/CallRecCell.h"
#include "dialer/CallRecDB.h"
#include "dialer/DialRowsView.h"
#include "dialer/DialController.h"
#include "dialer/DialPullDownMenu.h"
#include "dialer/FastDialCell.h"
#include "dialer/KeypadController.h"
#include "dialer/KeypadView.h"
#include "support/DoubleClick.h"
#include "ui/ImageButton.h"
#include "dialer/SaveMoneyAnimaView.h"
#include "dialer/T9SearchManager.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/Dispatch.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/Telephony.h"
#include "platform/UserDefaults.h"
#include "support/GuiThreadViolations.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "tests/dialer/DialerFixture.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/AttributedString.h"
#include "ui/AspectImageView.h"
#include "ui/CustomPageControl.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/NavigationStack.h"
#include "ui/PagingScrollView.h"
#include "ui/QvProgressHUD.h"
#include "ui/SwitchButton.h"
#include "ui/ZuAlertView.h"

namespace {

using platform::AddressBookPerson;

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
        // Alerts a test left up go with it, before the screens they answer to.
        for (AlertView *alert : AlertView::visibleAlerts()) {
            alert->setDelegate(nullptr);
            alert->dismissWithClickedButtonIndex(0);
        }
        if (host) {
            (void)dial.release(); // the hosting shell owns it
            host.reset();
        }
        dial.reset();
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

    // The dial screen as the phone tab's root in the app's window, as the app starts.
    void hostDial() { host = std::make_unique<HostedScreen>(dial.get(), 0, HostedScreen::As::TabRoot); }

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
            ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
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
    std::unique_ptr<HostedScreen> host;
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
    ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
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
    EXPECT_FALSE(dial->numberLabel()->isVisibleTo(dial.get()));
}

// A double click on 拒绝 of a call screen lying over the dial pad: the first click closes the screen, the
// second lands on the key uncovered under it and types nothing.
TEST_F(DialScreenTest, TheSecondHalfOfADoubleClickOnAClosingScreenTypesNothing)
{
    loadFixture();
    hostDial();
    QWidget *window = dial->window();
    QPushButton *star = nullptr;
    for (int tag = 0; tag < KeypadView::kKeyCount; ++tag) {
        if (KeypadView::characterForTag(tag) == u"*")
            star = dial->keypadView()->key(tag);
    }
    ASSERT_NE(star, nullptr);
    const QPoint spot = star->mapTo(window, star->rect().center());
    auto *refuse = new ImageButton(window);
    refuse->setGeometry(QRect(spot - QPoint(40, 20), QSize(80, 40)));
    refuse->show();
    refuse->raise();
    QObject::connect(refuse, &QAbstractButton::clicked, refuse, [refuse] {
        refuse->hide();
        refuse->deleteLater();
    });
    const auto [first, second] = testutil::clickTwiceAt(window, spot, 150);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, star) << "the key was not under the closed screen";
    EXPECT_EQ(dial->getPhoneNumber(), QString());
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

// The add button stands beside a typed number only, and offers that number to the contact editor.
TEST_F(DialScreenTest, TheNumberBarOffersTheTypedNumberToTheBook)
{
    loadFixture();
    QPushButton *add = dial->addNumberButton();
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isHidden());
    type(QStringLiteral("13900001111"));
    EXPECT_FALSE(add->isHidden());
    add->click();
    ActionSheet *offer = nullptr;
    for (ActionSheet *sheet : dial->window()->findChildren<ActionSheet *>())
        if (sheet->isVisibleTo(dial->window()))
            offer = sheet;
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->title(), QStringLiteral("选择添加方式"));
    offer->dismissWithClickedButtonIndex(offer->cancelButtonIndex());
    dial->clearNumberInputBox();
    EXPECT_TRUE(add->isHidden());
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
    // The reload that applies at once is GUI-only, and says so when a worker calls it.
    const std::string violation = testutil::guiThreadViolationOnWorker([this] { dial->updateCallRecord(); });
    EXPECT_NE(violation.find("DialController::updateCallRecord"), std::string::npos) << violation;
    EXPECT_EQ(dial->rowCount(), 3);
    std::unique_ptr<QThread> worker(QThread::create([this] { dial->updateCallRecordAsync(); }));
    worker->start();
    ASSERT_TRUE(worker->wait(testutil::kWaitMs));
    // Read on the worker, applied only when the GUI thread runs its queue.
    EXPECT_EQ(dial->rowCount(), 3);
    EXPECT_TRUE(testutil::waitUntil([&] { return dial->rowCount() == 4; }));
}

TEST_F(DialScreenTest, BannerShowsExactlyWhileTheListIsEmpty)
{
    list = std::make_unique<ContactsList>(book);
    ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
    dial = std::make_unique<DialController>();
    EXPECT_TRUE(dial->tipsVisible());
    type(QStringLiteral("55"));
    EXPECT_TRUE(dial->tipsVisible());
    addHistory(QStringLiteral("13700000003"), 10);
    dial->clearNumberInputBox();
    dial->updateCallRecord();
    EXPECT_FALSE(dial->tipsVisible());
}

// Every line of every tip shows above the keypad in the app's window, the three lines of the longest
// tips included.
TEST_F(DialScreenTest, EveryTipShowsWholeAboveTheKeypad)
{
    list = std::make_unique<ContactsList>(book);
    ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
    dial = std::make_unique<DialController>();
    hostDial();
    ASSERT_NE(dial->pageview(), nullptr); // the banner is built
    HostedScreen::settle();
    ASSERT_TRUE(dial->tipsVisible());
    ASSERT_TRUE(dial->keypadView()->isVisible());
    auto *strip = dial->findChild<ZuScrollerView *>();
    ASSERT_NE(strip, nullptr);
    const int keypadTop = host->inWindow(dial->keypadView()).top();
    int threeLines = 0;
    for (QWidget *page : strip->pageLabels()) {
        auto *label = qobject_cast<QLabel *>(page);
        ASSERT_NE(label, nullptr);
        SCOPED_TRACE(label->text().toStdString());
        const QFontMetrics metrics(label->font());
        const int needed
            = metrics.boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, label->text()).height();
        threeLines += needed >= 3 * metrics.lineSpacing() ? 1 : 0;
        EXPECT_GE(label->height(), needed) << "lines of the tip are cut";
        EXPECT_LE(host->inWindow(label).top() + needed, keypadTop) << "the tip runs under the keypad";
    }
    EXPECT_GT(threeLines, 0) << "no tip takes three lines: the check proves nothing";
    strip->reScrollToIndex(7); // the longest tip
    EXPECT_TRUE(renderWidget(host->window(), QStringLiteral("DialController-tips")));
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
    ASSERT_TRUE(list->waitForLoadAllDone(testutil::kWaitMs));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        CallRecCell cell;
        cell.initCallRecData(c.record);
        EXPECT_EQ(cell._callNum(), c.callNum);
        EXPECT_EQ(cell._labelName()->text(), c.name);
        if (!c.time.isEmpty()) {
            EXPECT_EQ(cell._labelTime()->text(), c.time);
        }
        EXPECT_EQ(cell.callDirImageName(), c.icon);
        EXPECT_EQ(cell._headerLabel()->isVisibleTo(&cell), !c.count.isEmpty());
        if (!c.count.isEmpty()) {
            EXPECT_EQ(cell._headerLabel()->text(), c.count);
        }
        EXPECT_EQ(cell._labelTel()->isVisibleTo(&cell), c.telShown);
    }
}

// Holding a key: "*" "0" "#" add ",", "+", "#" past the tap limit and without a tone; "1"-"9" dial the
// one-key number or prompt; the release that ends a hold is no tap.
TEST_F(DialScreenTest, LongPressesAddPunctuationAndDialOneKeyNumbers)
{
    loadFixture();
    for (int i = 0; i < 21; ++i)
        dial->keyTapAction(0);
    tones.clear();
    dial->keyLongPressAction(10);
    EXPECT_EQ(dial->getPhoneNumber(), QString(21, u'1') + u'+');
    EXPECT_TRUE(tones.isEmpty());
    dial->clearNumberInputBox();

    // Through the key itself on the test clock: held 0.4 s, then released.
    QPushButton *zero = dial->keypadView()->key(10);
    QTest::mousePress(zero, Qt::LeftButton);
    clock.advance(KeypadView::kLongPressMs - 1);
    QTest::mouseRelease(zero, Qt::LeftButton);
    EXPECT_EQ(dial->getPhoneNumber(), QStringLiteral("0"));
    QTest::mousePress(zero, Qt::LeftButton);
    clock.advance(KeypadView::kLongPressMs);
    QTest::mouseRelease(zero, Qt::LeftButton);
    EXPECT_EQ(dial->getPhoneNumber(), QStringLiteral("0+"));
    dial->keyLongPressAction(9);
    dial->keyLongPressAction(11);
    EXPECT_EQ(dial->getPhoneNumber(), QStringLiteral("0+,#"));
    EXPECT_TRUE(dial->numberBar()->isVisibleTo(dial.get()));

    // Key "5" without a one-key entry prompts and keeps the number; with one it dials and clears.
    dial->keyLongPressAction(4);
    QStringList prompts;
    for (AlertView *alert : AlertView::visibleAlerts())
        prompts.append(alert->message());
    EXPECT_EQ(prompts, QStringList { QStringLiteral("5键尚未设置一键拨号，现在设置？") });
    EXPECT_EQ(dial->getPhoneNumber(), QStringLiteral("0+,#"));
    UserInfoManager::sharedInstance()->setOneKeyConfig(
        QVariantMap { { "5", QStringList { QStringLiteral("李四"), kStrangerA } } });
    platform::NetworkMonitor::instance()->setOverride(platform::NetworkMonitor::stateForName(u"wifi"_qs));
    dial->keyLongPressAction(4);
    EXPECT_EQ(opened, QStringList { u"tel:"_qs + kStrangerA });
    EXPECT_TRUE(dial->getPhoneNumber().isEmpty());
    EXPECT_FALSE(dial->numberBar()->isVisibleTo(dial.get()));
}

// Every fifth delete in a row tells how to clear at once; a key in between starts the count again; a held
// delete clears the number and restarts the key-tone melody.
TEST_F(DialScreenTest, FifthDeleteInARowShowsTheNoticeAndAHeldDeleteClears)
{
    loadFixture();
    int melodyRestarts = 0;
    KeypadHooks::instance().restartKeyToneMelody = [&] { ++melodyRestarts; };
    const auto unhook = qScopeGuard([] { KeypadHooks::instance().restartKeyToneMelody = nullptr; });
    auto noticeShown = [] {
        QvProgressHUD *hud = QvProgressHUD::existingInstance();
        return hud && hud->isShowing() && hud->labelText() == QStringLiteral("长按删除按钮可以清空号码");
    };
    type(QStringLiteral("1391234"));
    for (int i = 0; i < 3; ++i)
        dial->doDele();
    type(QStringLiteral("5"));
    for (int i = 0; i < 4; ++i)
        dial->doDele();
    EXPECT_FALSE(noticeShown());
    dial->doDele();
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(UserInfoManager::sharedInstance()->getDeleteKeyContinuousCount(), 0);
    EXPECT_TRUE(dial->getPhoneNumber().isEmpty());
    clock.advance(DialController::kDeleteNoticeMs + QvProgressHUD::kFadeMs + 1);
    EXPECT_FALSE(noticeShown());

    // Held on the bar's delete button for 0.5 s: cleared, the release deletes nothing more.
    type(QStringLiteral("139"));
    QPushButton *del = dial->numberBar()->deleteButton();
    QTest::mousePress(del, Qt::LeftButton);
    clock.advance(TelephoneNumberAttributionView::kDeleteLongPressMs);
    QTest::mouseRelease(del, Qt::LeftButton);
    EXPECT_TRUE(dial->getPhoneNumber().isEmpty());
    EXPECT_EQ(melodyRestarts, 1);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getDeleteKeyContinuousCount(), 0);
    dial->deleLongTap();
    EXPECT_EQ(melodyRestarts, 1);
}

// Paste takes a number written with blanks, brackets and dashes as bare digits and refuses text with
// letters; copying an empty number leaves the clipboard alone.
TEST_F(DialScreenTest, CopyAndPasteThroughTheClipboard)
{
    loadFixture();
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("kept"));
    dial->myCopy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));

    const struct
    {
        const char *pasted;
        QString typedBefore, typedAfter;
    } cases[] = {
        { "+86 (138) 1234-5678", {}, u"8613812345678"_qs },
        { "138 1234 5678", u"55"_qs, u"13812345678"_qs },
        { "138abc5678", u"55"_qs, u"55"_qs },
        { "", u"55"_qs, u"55"_qs },
        { "--", {}, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pasted);
        dial->clearNumberInputBox();
        type(c.typedBefore);
        clipboard->setText(QString::fromUtf8(c.pasted));
        dial->myPaste();
        EXPECT_EQ(dial->getPhoneNumber(), c.typedAfter);
        EXPECT_EQ(dial->numberBar()->isVisibleTo(dial.get()), !c.typedAfter.isEmpty());
    }
    // The search follows a pasted number; copy hands the typed number back.
    dial->clearNumberInputBox();
    clipboard->setText(kContactNumber);
    dial->topView()->menu()->actions().at(1)->trigger();
    EXPECT_TRUE(dial->isShowingSearch());
    clipboard->clear();
    dial->topView()->menu()->actions().at(0)->trigger();
    EXPECT_EQ(clipboard->text(), kContactNumber);
}

// The pad's frame comes from the key pictures and stays the same through a re-skin; the keypad
// background in use lies behind the keys.
TEST_F(DialScreenTest, ReskinKeepsTheKeypadLayout)
{
    KeypadView pad;
    const QSize size = pad.size();
    QList<QRect> keys;
    for (int tag = 0; tag < KeypadView::kKeyCount; ++tag)
        keys.append(pad.key(tag)->geometry());
    EXPECT_EQ(size.width(), KeypadView::kWidth);
    // The built-in key pictures are drawn, not the plain keys' texts.
    EXPECT_FALSE(pad.key(4)->icon().isNull());
    EXPECT_TRUE(pad.key(4)->text().isEmpty());
    EXPECT_EQ(size.height(), int(std::lround(pad.naturalHeight() * KeypadView::kTallScreenStretch)));
    // The bottom row ends at the pad's bottom; "1"-"3" stand on "4"-"6".
    EXPECT_EQ(keys[10].bottom() + 1, size.height());
    EXPECT_EQ(keys[0].bottom() + 1, keys[3].top());
    EXPECT_EQ(keys[0].left(), 0);
    EXPECT_EQ(keys[11].right() + 1, KeypadView::kWidth);
    pad.onThemePackChange();
    EXPECT_EQ(pad.size(), size);
    for (int tag = 0; tag < KeypadView::kKeyCount; ++tag)
        EXPECT_EQ(pad.key(tag)->geometry(), keys[tag]) << tag;
    ASSERT_TRUE(pad.bgImgView());
    EXPECT_EQ(pad.bgImgView()->geometry(), pad.rect());
    EXPECT_EQ(pad.bgImgView()->property("tag").toInt(), 998);
}

// With a network but no registration a tapped row asks first: retry checks again, sure places a cellular
// call, cancel nothing.
TEST_F(DialScreenTest, UnregisteredRowCallAsksRetriesOrCallsByPhone)
{
    addRosterFriend(QStringLiteral("200001"), kStrangerB);
    loadFixture();
    ASSERT_EQ(dial->rowNumber(0), kStrangerB);
    bool registered = false;
    KeypadHooks::instance().isUserRegistered = [&] { return registered; };
    const auto unhook = qScopeGuard([] { KeypadHooks::instance().isUserRegistered = nullptr; });
    platform::NetworkMonitor::instance()->setOverride(platform::NetworkMonitor::stateForName(u"wifi"_qs));

    dial->callRow(0);
    QPointer<ZuAlertView> alert = dial->registrationAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), QStringLiteral("网络连接异常，请检查您的网络或者重启软件"));
    EXPECT_TRUE(opened.isEmpty());

    // Still unregistered: the retry asks again, nothing is called.
    alert->retryButton()->click();
    EXPECT_TRUE(opened.isEmpty());
    alert = dial->registrationAlert();
    ASSERT_TRUE(alert);
    alert->sureButton()->click();
    EXPECT_EQ(opened, QStringList { u"tel:"_qs + kStrangerB });

    opened.clear();
    dial->callRow(0);
    registered = true;
    dial->registrationAlert()->retryButton()->click();
    EXPECT_EQ(opened, QStringList { u"free 200001 "_qs + kStrangerB });
}

// The long-press sheet offers a free call only to friends while a free call is possible, deletion only
// in the history; its free call leaves "CURRENTDIALVIEW" alone; one sheet however often it is asked.
TEST_F(DialScreenTest, LongPressSheetFollowsTheRowAndTheNetwork)
{
    addRosterFriend(QStringLiteral("200001"), kStrangerB);
    loadFixture();
    auto entries = [&] {
        QStringList titles;
        for (int i = 0; dial->rowSheet() && dial->rowSheet()->buttonAtIndex(i); ++i)
            titles.append(dial->rowSheet()->buttonAtIndex(i)->text());
        return titles;
    };
    const struct
    {
        const char *network;
        QString typed;
        int row;
        QStringList expected;
    } cases[] = {
        { "wifi", {}, 0, { u"复制号码"_qs, u"Voxlin呼出"_qs, u"手机呼出"_qs, u"删除该条记录"_qs, u"取消"_qs } },
        { "2g", {}, 0, { u"复制号码"_qs, u"手机呼出"_qs, u"删除该条记录"_qs, u"取消"_qs } },
        { "wifi", {}, 1, { u"复制号码"_qs, u"手机呼出"_qs, u"删除该条记录"_qs, u"取消"_qs } },
        { "wifi", u"1391234000"_qs, 0, { u"复制号码"_qs, u"Voxlin呼出"_qs, u"手机呼出"_qs, u"取消"_qs } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.network) + " row " + std::to_string(c.row));
        platform::NetworkMonitor::instance()->setOverride(
            platform::NetworkMonitor::stateForName(QLatin1String(c.network)));
        dial->clearNumberInputBox();
        type(c.typed);
        dial->contactCellLongPress(c.row);
        // Asked again after the rows were rebuilt: still one sheet.
        dial->updateCallRecord();
        dial->contactCellLongPress(c.row);
        EXPECT_EQ(entries(), c.expected);
        int sheets = 0;
        for (ActionSheet *sheet : dial->window()->findChildren<ActionSheet *>())
            sheets += sheet->isVisibleTo(dial->window()) ? 1 : 0;
        EXPECT_EQ(sheets, 1);
        dial->rowSheet()->dismissWithClickedButtonIndex(dial->rowSheet()->cancelButtonIndex());
    }

    // "Voxlin呼出" calls the friend freely and leaves the mark; "复制号码" copies the stored number.
    platform::NetworkMonitor::instance()->setOverride(platform::NetworkMonitor::stateForName(u"wifi"_qs));
    dial->clearNumberInputBox();
    auto *defaults = platform::UserDefaults::standard();
    defaults->remove(QStringLiteral("CURRENTDIALVIEW"));
    dial->contactCellLongPress(0);
    dial->rowSheet()->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(opened, QStringList { u"free 200001 "_qs + kStrangerB });
    EXPECT_FALSE(defaults->contains(QStringLiteral("CURRENTDIALVIEW")));
    dial->contactCellLongPress(1);
    dial->rowSheet()->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(QApplication::clipboard()->text(), kStrangerA);
}

// A history group goes by a swipe, or by the sheet after "确定"; clearing everything asks first and
// "取消" keeps the history.
TEST_F(DialScreenTest, DeletingGroupsAndClearingAskWhereTheyShould)
{
    loadFixture();
    auto answer = [](const QString &message, int index) {
        for (AlertView *alert : AlertView::visibleAlerts()) {
            if (alert->message() == message) {
                alert->dismissWithClickedButtonIndex(index);
                return true;
            }
        }
        return false;
    };
    auto stored = [] {
        std::vector<CallRecord> records;
        CallRecDB().getAllCallRecords(records);
        return records.size();
    };
    ASSERT_EQ(dial->rowCount(), 3);
    dial->commitDeleteRow(0);
    EXPECT_EQ(dial->rowCount(), 2);
    EXPECT_EQ(stored(), 2u);

    dial->contactCellLongPress(0);
    dial->rowSheet()->dismissWithClickedButtonIndex(2);
    ASSERT_TRUE(answer(QStringLiteral("是否确定删除?"), 0));
    EXPECT_EQ(stored(), 2u);
    dial->contactCellLongPress(0);
    dial->rowSheet()->dismissWithClickedButtonIndex(2);
    ASSERT_TRUE(answer(QStringLiteral("是否确定删除?"), 1));
    EXPECT_EQ(stored(), 1u);
    EXPECT_EQ(dial->rowCount(), 1);

    // Search rows are never swiped away.
    type(QStringLiteral("139"));
    dial->commitDeleteRow(0);
    EXPECT_EQ(stored(), 1u);
    dial->clearNumberInputBox();

    // Through the menu: the arrow opens and closes with it, "取消" keeps everything.
    dial->onRecentCallButtonClick();
    ASSERT_TRUE(dial->menu());
    EXPECT_TRUE(dial->arrowIsOpen());
    EXPECT_EQ(dial->menu()->tableArray(), (QStringList { u"粘贴号码"_qs, u"清除全部"_qs }));
    QTest::mouseClick(dial->menu()->row(1), Qt::LeftButton);
    EXPECT_FALSE(dial->arrowIsOpen());
    ASSERT_TRUE(answer(QStringLiteral("是否确定删除所有通话记录?"), 0));
    EXPECT_EQ(stored(), 1u);
    clock.advance(DialPullDownMenu::kFadeMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dial->menu());

    dial->deleteCallRecBtn();
    ASSERT_TRUE(answer(QStringLiteral("是否确定删除所有通话记录?"), 1));
    EXPECT_EQ(stored(), 0u);
    EXPECT_TRUE(dial->tipsVisible());

    // A confirmation still up when its screen goes answers to nobody.
    addHistory(kStrangerA, 10);
    dial->deleteCallRecBtn();
    dial.reset();
    ASSERT_TRUE(answer(QStringLiteral("是否确定删除所有通话记录?"), 1));
    EXPECT_EQ(stored(), 1u);
}

// The menu closes by a touch outside its rows or from outside (a call screen), each time turning the
// arrow back; pasting through it fills the keypad.
TEST_F(DialScreenTest, PullDownMenuClosesEveryWayAndPastes)
{
    loadFixture();
    hostDial();
    dial->onRecentCallButtonClick();
    QPointer<DialPullDownMenu> menu = dial->menu();
    ASSERT_TRUE(menu);
    // The menu takes touches over the whole window; its panel hangs, centred, from the top bar.
    const QRect window = host->window()->rect();
    EXPECT_EQ(host->inWindow(menu), window);
    const QRect panel = host->inWindow(menu->panel());
    const QRect top = host->inWindow(dial->topView());
    EXPECT_TRUE(window.contains(panel));
    EXPECT_EQ(panel.center().x(), window.center().x());
    EXPECT_NEAR(panel.top(), top.bottom(), 2) << "the panel hangs from the top bar";
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE(menu->panel()->rect().contains(menu->row(row)->geometry())) << row;
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(10, 400));
    EXPECT_FALSE(dial->arrowIsOpen());
    EXPECT_TRUE(menu->isClosing());

    dial->onRecentCallButtonClick();
    EXPECT_TRUE(dial->arrowIsOpen());
    dial->hideMenu();
    EXPECT_FALSE(dial->arrowIsOpen());

    QApplication::clipboard()->setText(QStringLiteral("138-1234-5678"));
    dial->onRecentCallButtonClick();
    QTest::mouseClick(dial->menu()->row(0), Qt::LeftButton);
    EXPECT_EQ(dial->getPhoneNumber(), QStringLiteral("13812345678"));
    EXPECT_FALSE(dial->arrowIsOpen());
}

// The money-saved overlay on the test clock: the amount with one decimal, its place by the minutes, the
// sign down by 1.6 s, the coins and their sound, gone at 7.2 s; two may run at once.
// "nfShowOnlineFriends" brings the online-friends card only while the online flag is set and someone is
// online, counted off the GUI thread once the roster is complete; the card clears the flag, so the
// roster's and the upload's notices arriving close together give one card.
TEST_F(DialScreenTest, OnlineFriendsCardFollowsTheFlagAndTheCount)
{
    struct Case
    {
        const char *flag;
        int online;
        int notices;
        QStringList cards;
        const char *flagAfter;
    };
    const QString two = QStringLiteral("你有2位好友在线，赶紧给他们打个Voxlin，体验下立体声电话 1 2");
    const QString one = QStringLiteral("你有1位好友在线，赶紧给他们打个Voxlin，体验下立体声电话 1 1");
    const Case cases[] = {
        { "1", 2, 1, { two }, "0" },
        { "1", 0, 1, {}, "1" },
        { "0", 2, 1, {}, "0" },
        { "1", 1, 2, { one }, "0" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
            << "flag " << c.flag << ", " << c.online << " online, " << c.notices << " notices");
        FriendList::resetForTesting();
        auto *roster = FriendList::sharedInstance();
        for (int i = 0; i < 3; ++i) {
            const QString id = QString::number(200 + i);
            addRosterFriend(id, QStringLiteral("1390000000%1").arg(i));
            roster->getFriendByVoxLinId(id)->setOnline(i < c.online ? 1 : 0);
        }
        // The roster counts as loaded: the count waits for that off the GUI thread.
        roster->setFriendComplete(true);
        UserInfoManager::setOnlineFlag(QString::fromLatin1(c.flag));
        QStringList cards;
        DialScreenHooks::instance().showOnlineFriends
            = [&](QWidget *, const QString &title, const QString &message, int keyWordLength,
                  const QList<FriendInfoPtr> &online) {
                  EXPECT_EQ(title, QStringLiteral("Voxlin提示您"));
                  cards << QStringLiteral("%1 %2 %3").arg(message).arg(keyWordLength).arg(online.size());
              };
        dial = std::make_unique<DialController>();
        for (int n = 0; n < c.notices; ++n)
            platform::NotificationCenter::defaultCenter()->postNotification(
                QStringLiteral("nfShowOnlineFriends"));
        // Every count has ended and handed its result to the GUI thread, which has run it.
        ASSERT_TRUE(platform::waitForGlobalQueue(testutil::kWaitMs));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(cards.join(u'|').toStdString(), c.cards.join(u'|').toStdString());
        EXPECT_EQ(UserInfoManager::getOnlineFlag().toString(), QString::fromLatin1(c.flagAfter));
        dial.reset();
    }
}

TEST_F(DialScreenTest, MoneySavedOverlayRunsItsTimeline)
{
    QStringList sounds;
    SaveMoneyAnimaView::setSoundPlayerForTesting(
        [&](const QString &name, const QString &type) { sounds.append(name + u'.' + type); });
    const auto unhook = qScopeGuard([] { SaveMoneyAnimaView::setSoundPlayerForTesting(nullptr); });
    EXPECT_EQ(SaveMoneyAnimaView::moneyText(12 * 0.2), QStringLiteral("2.4元 "));
    EXPECT_EQ(SaveMoneyAnimaView::moneyText(3), QStringLiteral("3.0元 "));

    QWidget host;
    host.resize(320, 480);
    const struct
    {
        int minutes;
        int moneyX;
    } cases[] = { { 9, 134 }, { 10, 136 } };
    for (const auto &c : cases) {
        SaveMoneyAnimaView view(c.minutes, 1.0, &host);
        view.playAnima();
        EXPECT_EQ(view.moneyLabel()->x(), c.moneyX) << c.minutes;
        EXPECT_EQ(view.timeLabel()->text(), SaveMoneyAnimaView::timeText(c.minutes));
    }

    // Through the notice the call screen posts; a second overlay while the first runs.
    loadFixture();
    auto overlays = [&] { return dial->findChildren<SaveMoneyAnimaView *>(); };
    auto post = [] {
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfPlaySaveMoneyAnimationForDialController"),
            QVariantMap { { QStringLiteral("time"), 12 }, { QStringLiteral("money"), 2.4 } });
    };
    post();
    ASSERT_EQ(overlays().size(), 1);
    QPointer<SaveMoneyAnimaView> first = overlays().first();
    clock.advance(DialController::kOverlayDelayMs + SaveMoneyAnimaView::kStartMs);
    EXPECT_DOUBLE_EQ(first->bgCentreY(), SaveMoneyAnimaView::kHiddenCentreY);
    clock.advance(SaveMoneyAnimaView::kSlideDownMs);
    EXPECT_DOUBLE_EQ(first->bgCentreY(), SaveMoneyAnimaView::kShownCentreY);
    EXPECT_EQ(first->coinFrame(), 1);
    EXPECT_EQ(first->moneyLabel()->text(), QStringLiteral("2.4元 "));
    post();
    clock.advance(SaveMoneyAnimaView::kMusicMs - SaveMoneyAnimaView::kStartMs - SaveMoneyAnimaView::kSlideDownMs);
    EXPECT_EQ(sounds, QStringList { u"moneyFallDown.wav"_qs });
    clock.advance(SaveMoneyAnimaView::kCoinsMs);
    EXPECT_EQ(first->coinFrame(), SaveMoneyAnimaView::kCoinFrames);
    EXPECT_EQ(overlays().size(), 2);
    // 7.2 s after it started the first is gone; the second follows on its own.
    const int firstEnds = SaveMoneyAnimaView::kStartMs + SaveMoneyAnimaView::kSlideDownMs
        + SaveMoneyAnimaView::kStayMs + SaveMoneyAnimaView::kSlideUpMs;
    EXPECT_EQ(firstEnds, 7200);
    clock.advance(firstEnds - SaveMoneyAnimaView::kMusicMs - SaveMoneyAnimaView::kCoinsMs - 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first);
    clock.advance(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(overlays().size(), 1);
    clock.advance(10000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_EQ(sounds.size(), 2);
}

// The list is painted rows over a model: a tap on a row calls its number, a tap on its right-hand button
// expands it into the one cell with the strip's buttons, and those buttons take clicks; nothing else is
// a widget, and the hits are all listed, however many.
TEST_F(DialScreenTest, PaintedRowsTakeTapsAndTheExpandedRowIsTheOneCellWidget)
{
    addHistory(QStringLiteral("13700000001"), 400);
    loadFixture();
    hostDial();
    ASSERT_EQ(dial->rowCount(), 4);
    const auto rowWidgets = [&] { return dial->tableView()->viewport()->findChildren<CallRecCell *>().size(); };
    EXPECT_EQ(rowWidgets(), 0);
    QWidget *list = dial->tableView()->viewport();

    // The right-hand button of the second row, as the row is painted.
    const QPoint button = dial->rightButtonRect(1).center();
    // Where the expanded cell has its own button.
    EXPECT_EQ(dial->rightButtonRect(1), CallRecCell().btnFriend()->geometry());
    QTest::mouseClick(list, Qt::LeftButton, {}, dial->rowRect(1).topLeft() + button);
    ASSERT_TRUE(testutil::waitUntil([&] { return dial->expandedRow() == 1; }));
    auto *expanded = qobject_cast<CallRecCellEx *>(dial->rowView(1));
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(rowWidgets(), 1);
    EXPECT_EQ(expanded->geometry(), dial->rowRect(1));
    EXPECT_EQ(dial->rowRect(1).height(), DialController::kExpandedRowHeight);
    EXPECT_EQ(dial->rowRect(2).top(), dial->rowRect(1).bottom() + 1);
    // Its own button collapses it again.
    expanded->btnFriend()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return dial->expandedRow() == -1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rowWidgets(), 0);
    // As short as the others again, though the list keeps its number of rows.
    EXPECT_EQ(dial->rowRect(1).height(), DialController::kRowHeight);
    EXPECT_EQ(dial->rowRect(3).top(), 3 * DialController::kRowHeight);

    // A tap on the row's body calls the row's own number.
    platform::NetworkMonitor::instance()->setOverride(platform::NetworkMonitor::stateForName(u"none"_qs));
    const QString third = dial->rowNumber(2);
    ASSERT_FALSE(third.isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, dial->rowRect(2).topLeft() + QPoint(60, 20));
    ASSERT_TRUE(testutil::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList { u"tel:"_qs + third });
}

// The rows are painted, not rendered from a cell: each looks as the cell of its row (the expanded row
// is that cell, so a row that changes look when it expands is a fault), and the matched characters, and
// only those, are in the match colour: under the typed digits of a number, under the matched letters of
// the right-aligned pinyin. Pictures of the rows go to build/renders for a look by eye.
TEST_F(DialScreenTest, PaintedRowsLookLikeTheirCellsWithTheMatchUnderItsCharacters)
{
    loadFixture();
    hostDial();
    QWidget *viewport = dial->tableView()->viewport();
    const QColor key(255, 102, 0);
    const auto isKey = [&](const QColor &c) { return colourDistance(c, key) < 90; };
    // The columns of a row's picture in the match colour, within rows y0..y1.
    const auto keyColumns = [&](const QImage &row, int y0, int y1) {
        QList<int> columns;
        for (int x = 0; x < row.width(); ++x) {
            for (int y = y0; y <= y1; ++y) {
                if (isKey(row.pixelColor(x, y))) {
                    columns.append(x);
                    break;
                }
            }
        }
        return columns;
    };
    struct Case
    {
        const char *typed;
        bool search;
    } cases[] = { { "", false }, { "13", true }, { "94", true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        dial->clearNumberInputBox();
        type(QString::fromLatin1(c.typed));
        ASSERT_EQ(dial->isShowingSearch(), c.search);
        ASSERT_GE(dial->rowCount(), 1);
        // The list shown again lays itself out when the event loop runs.
        QCoreApplication::processEvents();
        const QImage window = paintedImage(viewport->window());
        renderWidget(viewport->window(), QStringLiteral("dial_rows_%1").arg(c.search ? QString::fromLatin1(c.typed) : u"history"_qs));
        int keyed = 0;
        for (int row = 0; row < dial->rowCount() && dial->rowRect(row).bottom() < viewport->height(); ++row) {
            SCOPED_TRACE(row);
            const QRect frame = dial->rowRect(row);
            const QImage painted = window.copy(QRect(viewport->mapTo(viewport->window(), frame.topLeft()), frame.size()));
            std::unique_ptr<QWidget> cell;
            if (c.search) {
                auto *hit = new FastDialCell(FastDialCell::kReuseIdentifier);
                hit->initFastSearchData(dial->searchRowModel(row));
                cell.reset(hit);
            } else {
                auto *history = new CallRecCell;
                history->initCallRecData(dial->historyRow(row));
                cell.reset(history);
            }
            cell->resize(frame.size());
            const QImage expected = paintedImage(cell.get());
            int differing = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    differing += colourDistance(painted.pixelColor(x, y), expected.pixelColor(x, y)) > 60;
            EXPECT_EQ(differing, 0);
            if (!c.search)
                continue;
            // Where the matched characters are: the number from its left edge, the pinyin ending at
            // its label's right edge.
            const T9SearchItemWrapper hit = dial->searchRowModel(row);
            const bool pinyin = hit.matchMode() == 1 || hit.matchMode() == 3;
            const QString text = pinyin ? hit.pinYin() : hit.phone();
            const QList<int> &matched = pinyin ? hit.pinYinPos() : hit.phonePos();
            if (matched.isEmpty())
                continue;
            const QFontMetrics metrics(systemFont(pinyin ? 13 : 14));
            const int left = pinyin ? frame.width() - 54 - metrics.horizontalAdvance(text) : 14;
            const int first = left + metrics.horizontalAdvance(text.left(matched.first()));
            const int last = left + metrics.horizontalAdvance(text.left(matched.last() + 1));
            const QList<int> columns = pinyin ? keyColumns(painted, 4, 21) : keyColumns(painted, 25, 42);
            ASSERT_FALSE(columns.isEmpty()) << qPrintable(text);
            EXPECT_GE(columns.first(), first - 1) << qPrintable(text);
            EXPECT_LE(columns.last(), last + 1) << qPrintable(text);
            // Nothing else in the row is in the match colour.
            EXPECT_EQ(keyColumns(painted, 0, frame.height() - 1).size(), columns.size());
            ++keyed;
        }
        EXPECT_EQ(keyed > 0, c.search);
    }
}

TEST_F(DialScreenTest, EveryHitIsListed)
{
    constexpr int kPersons = 260;
    for (int i = 0; i < kPersons; ++i)
        book->addPerson(person(QStringLiteral("人%1").arg(i), { QStringLiteral("1550000%1").arg(i, 4, 10, QChar('0')) }));
    loadFixture();
    type(QStringLiteral("1550000"));
    ASSERT_TRUE(dial->isShowingSearch());
    EXPECT_EQ(dial->rowCount(), kPersons);
    EXPECT_EQ(dial->rowCount(), dial->tableView()->model()->rowCount());
    EXPECT_TRUE(dial->rowNumber(kPersons - 1).startsWith(u"1550000"_qs));
}

// The keypad stays flush with the screen's bottom and every key takes a click at its centre, whatever
// the list above shows: the history, hits, or the banner when the typed number matches nothing.
TEST_F(DialScreenTest, TheKeypadKeepsItsPlaceWhateverTheListShows)
{
    loadFixture();
    hostDial();
    QRect firstPad;
    const struct
    {
        const char *typed;
        bool tips;
    } cases[] = { { "", false }, { "139", false }, { "99999", true }, { "", false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        dial->clearNumberInputBox();
        type(QString::fromLatin1(c.typed));
        dial->layout()->activate();
        EXPECT_EQ(dial->tipsVisible(), c.tips);
        const QRect pad = dial->keypadView()->geometry();
        EXPECT_EQ(pad.bottom(), dial->rect().bottom());
        if (firstPad.isNull())
            firstPad = pad;
        EXPECT_EQ(pad, firstPad);
        for (int tag = 0; tag < KeypadView::kKeyCount; ++tag) {
            QWidget *key = dial->keypadView()->key(tag);
            QWidget *hit = dial->childAt(key->mapTo(dial.get(), key->rect().center()));
            EXPECT_TRUE(hit == key || key->isAncestorOf(hit)) << tag;
        }
    }
}

// A keypad background the user chose shows through the keys' faces, which are drawn from their
// pictures over it; the default pad keeps its light faces.
TEST_F(DialScreenTest, AChosenKeypadBackgroundShowsThroughTheKeys)
{
    loadFixture();
    hostDial();
    const QString file = Image::keypadBgDir() + QStringLiteral("/KeypadBg_-1");
    ASSERT_TRUE(QDir().mkpath(Image::keypadBgDir()));
    QImage blue(320, 260, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(file, "PNG"));
    auto *settings = UserInfoManager::sharedInstance();
    const auto restore = qScopeGuard([&] {
        settings->saveKeypadBgID(0);
        QFile::remove(file);
    });
    // Each key's face near its top left corner, away from its digit and letters.
    const auto faces = [&] {
        const QImage pad = dial->keypadView()->grab().toImage();
        const qreal ratio = pad.devicePixelRatio();
        QList<QColor> out;
        for (int tag = 0; tag < KeypadView::kKeyCount; ++tag) {
            const QPoint at = dial->keypadView()->key(tag)->geometry().topLeft() + QPoint(6, 6);
            out.append(pad.pixelColor(QPoint(int(at.x() * ratio), int(at.y() * ratio))));
        }
        return out;
    };
    for (const QColor &face : faces())
        EXPECT_GT(face.red(), 200) << face.name().toStdString();
    settings->saveKeypadBgID(-1);
    dial->onKeypadBgChange();
    const QList<QColor> chosen = faces();
    for (int tag = 0; tag < KeypadView::kKeyCount; ++tag)
        EXPECT_GT(chosen[tag].blue() - chosen[tag].red(), 60) << tag << " " << chosen[tag].name().toStdString();
}

// The dial screen outlives sign-ins. Signed out, nothing of the account stays on it (typed number,
// history, the keypad put away); the next account finds its own history and keypad background as soon as it signs in, and the
// background stays behind the keys through the rebuild the sign-in's theme notice makes while the pad
// is on screen.
TEST_F(DialScreenTest, EachAccountSignedInFindsItsOwnHistoryNumberAndKeypadBackground)
{
    loadFixture();
    hostDial();
    auto *settings = UserInfoManager::sharedInstance();
    const QString file = Image::keypadBgDir() + QStringLiteral("/KeypadBg_-1");
    ASSERT_TRUE(QDir().mkpath(Image::keypadBgDir()));
    QImage blue(320, 260, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(file, "PNG"));
    const auto restore = qScopeGuard([&] { QFile::remove(file); });
    // Key "5"'s face off its digit shows the blue background.
    const auto backgroundShows = [&] {
        const QImage pad = dial->keypadView()->grab().toImage();
        const qreal ratio = pad.devicePixelRatio();
        const QPoint at = dial->keypadView()->key(4)->geometry().topLeft() + QPoint(6, 6);
        const QColor face = pad.pixelColor(QPoint(int(at.x() * ratio), int(at.y() * ratio)));
        return face.blue() - face.red() > 60;
    };
    const auto signInAs = [&](const QString &account) {
        settings->saveName(account, QStringLiteral("demo1234"));
        UserSession::instance().begin();
    };
    signInAs(QStringLiteral("13800000001"));
    settings->saveKeypadBgID(-1);
    dial->onKeypadBgChange();
    ASSERT_TRUE(backgroundShows());
    ASSERT_EQ(dial->rowCount(), 3);
    type(QStringLiteral("926"));
    ASSERT_TRUE(dial->isShowingSearch());
    // Put away as a second tap on the dial tab does.
    dial->showKeyPadView({ { QStringLiteral("visbleflag"), true } });
    ASSERT_FALSE(dial->keypadView()->isVisibleTo(dial.get()));

    UserSession::instance().end();
    EXPECT_TRUE(dial->keypadVisibleStatus()) << "the next account finds the keypad put away";
    EXPECT_TRUE(dial->keypadView()->isVisibleTo(dial.get()));
    EXPECT_TRUE(dial->getPhoneNumber().isEmpty());
    EXPECT_FALSE(dial->numberBar()->isVisibleTo(dial.get()));
    EXPECT_FALSE(dial->isShowingSearch());
    EXPECT_EQ(dial->rowCount(), 0);

    signInAs(QStringLiteral("13800000004"));
    EXPECT_EQ(dial->rowCount(), 0) << "the other account's history is on show";
    EXPECT_FALSE(backgroundShows());
    addHistory(kStrangerA, 50);
    dial->updateCallRecord();
    ASSERT_EQ(dial->rowCount(), 1);

    UserSession::instance().end();
    signInAs(QStringLiteral("13800000001"));
    EXPECT_EQ(dial->rowCount(), 3);
    EXPECT_EQ(dial->rowNumber(0), kStrangerB);
    dial->keypadView()->onThemePackChange();
    EXPECT_TRUE(backgroundShows()) << "the rebuilt pad lost its background";
    settings->saveKeypadBgID(0);
}

// The number bar is laid into the navigation bar: no second title bar above it, so the list above the
// keypad holds more than four hits. A screen pushed on the tab has the bar to itself; back on the dial
// screen the number bar is there again.
TEST_F(DialScreenTest, TheNumberBarStandsInTheNavigationBar)
{
    for (int i = 0; i < 8; ++i)
        book->addPerson(person(QStringLiteral("人%1").arg(i), { QStringLiteral("1550000%1").arg(i, 4, 10, QChar('0')) }));
    loadFixture();
    hostDial();
    NavigationBar *bar = host->stack()->navigationBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isAncestorOf(dial->topView()));
    EXPECT_EQ(host->inWindow(dial->topView()), host->inWindow(bar));
    for (QLabel *label : bar->findChildren<QLabel *>()) {
        if (label->isVisible()) {
            EXPECT_NE(label->text(), QStringLiteral("电话"));
        }
    }
    EXPECT_EQ(host->inWindow(dial.get()).top(), host->inWindow(bar).bottom() + 1);

    type(QStringLiteral("1550000"));
    dial->layout()->activate();
    ASSERT_TRUE(dial->isShowingSearch());
    ASSERT_TRUE(dial->numberBar()->isVisible());
    const int listHeight = dial->tableView()->viewport()->height();
    EXPECT_GE(listHeight, 4 * DialController::kRowHeight) << "hits shown above the keypad";
    EXPECT_TRUE(dial->topView()->isVisible());

    auto *pushed = new ViewController;
    pushed->setTitle(QStringLiteral("通话详情"));
    host->stack()->pushViewController(pushed, false);
    HostedScreen::settle();
    EXPECT_FALSE(dial->topView()->isVisible());
    host->stack()->popViewController(false);
    HostedScreen::settle();
    EXPECT_TRUE(dial->topView()->isVisible());
    EXPECT_TRUE(dial->numberLabel()->isVisible());
    EXPECT_EQ(describeFaults(host->faults()), "");
}

// While a number is typed the keypad's bar lies over the tab strip and takes its place: the list keeps
// all the room above the keypad, the strip's slots take no press through the bar, and the bar goes with
// the keypad, with the last digit and with the dial tab.
TEST_F(DialScreenTest, TheNumberBarTakesTheTabStripsPlace)
{
    for (int i = 0; i < 8; ++i)
        book->addPerson(
            person(QStringLiteral("人%1").arg(i), { QStringLiteral("1550000%1").arg(i, 4, 10, QChar('0')) }));
    loadFixture();
    hostDial();
    TabBarController *shell = host->shell();
    TabBarPanel *strip = shell->tabBarPanel();
    strip->grab();
    TelephoneNumberAttributionView *bar = dial->numberBar();
    const int emptyListHeight = dial->tableView()->height();
    EXPECT_FALSE(bar->isVisible());

    type(QStringLiteral("1550000"));
    HostedScreen::settle();
    ASSERT_TRUE(dial->isShowingSearch());
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(host->inWindow(bar), host->inWindow(strip));
    EXPECT_EQ(dial->keypadView()->geometry().bottom(), dial->rect().bottom());
    EXPECT_EQ(dial->tableView()->height(), emptyListHeight) << "the bar takes no room from the list";
    EXPECT_EQ(dial->tableView()->height(), dial->height() - dial->keypadView()->height());
    EXPECT_GE(dial->tableView()->viewport()->height(), 5 * DialController::kRowHeight);
    // Between the bar's buttons, over the strip's last slot: no tab switch.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(247, 2));
    EXPECT_EQ(shell->selectedIndex(), 0);
    QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(dial->getPhoneNumber(), QStringLiteral("155000"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(describeFaults(host->faults()), "");

    // Another tab has the strip; back on the dial tab the bar is there again.
    shell->setSelectedIndex(1);
    HostedScreen::settle();
    EXPECT_FALSE(bar->isVisible());
    shell->setSelectedIndex(0);
    HostedScreen::settle();
    EXPECT_TRUE(bar->isVisible());

    // The bar's hide button takes the keypad and the bar away and gives the strip back.
    QTest::mouseClick(bar->hideButton(), Qt::LeftButton);
    EXPECT_FALSE(dial->keypadVisibleStatus());
    EXPECT_FALSE(bar->isVisible());
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(1).center().toPoint());
    EXPECT_EQ(shell->selectedIndex(), 1);
    shell->setSelectedIndex(0);
    QTest::mouseClick(dial->numberLabel(), Qt::LeftButton);
    EXPECT_TRUE(dial->keypadVisibleStatus());
    EXPECT_TRUE(bar->isVisible());

    dial->clearNumberInputBox();
    EXPECT_FALSE(bar->isVisible());
}

// A home location wider than the dial button's room beside its icon ends in "…", drawn inside the
// button's padding, and is cut again to the new room when the bar changes width; a short one shows
// whole. The bar's title stays the whole location.
TEST_F(DialScreenTest, ALongHomeLocationEndsInAnEllipsisInsideTheDialButton)
{
    CallNumHome home;
    ASSERT_TRUE(testutil::waitUntil([&] { return home.callNumDB().isReady(); }, 60000));
    loadFixture();
    hostDial();
    TelephoneNumberAttributionView *bar = dial->numberBar();
    QPushButton *button = bar->dialButton();
    const QColor green(0x2b, 0xb2, 0x4c);
    // The columns the button's icon and text ink, from the first to the last.
    const auto inkedColumns = [&] {
        const QImage shown = paintedImage(button);
        int first = -1, last = -1;
        for (int x = 0; x < shown.width(); ++x) {
            if (inkIn(shown, QRect(x, 0, 1, shown.height()), green) == 0)
                continue;
            if (first < 0)
                first = x;
            last = x;
        }
        return std::pair(first, last);
    };
    const QString longPlace = QStringLiteral("阿坝藏族羌族自治州固话");
    const QString ellipsis(QChar(0x2026));

    type(QStringLiteral("0837"));
    HostedScreen::settle();
    ASSERT_EQ(bar->dailButtonTitle(), longPlace);
    renderWidget(host->window(), QStringLiteral("dial_number_bar_long_location"));
    QString narrower;
    for (int width : { bar->width(), bar->width() + 60 }) {
        SCOPED_TRACE(width);
        bar->resize(width, bar->height());
        HostedScreen::settle();
        const QString shown = button->text();
        EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
        EXPECT_TRUE(longPlace.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_GT(shown.size(), narrower.size() + 1) << "fitted to the wider bar";
        const auto [first, last] = inkedColumns();
        EXPECT_GE(first, 8) << "ink reaches the button's left edge";
        EXPECT_LE(last, button->width() - 9) << "ink reaches the button's right edge";
        EXPECT_FALSE(button->icon().isNull());
        narrower = shown;
    }

    dial->clearNumberInputBox();
    type(QStringLiteral("010"));
    HostedScreen::settle();
    EXPECT_NE(bar->dailButtonTitle(), longPlace);
    EXPECT_EQ(button->text(), bar->dailButtonTitle());
    EXPECT_FALSE(button->text().endsWith(ellipsis));
}

// Drawing the first keys' rows ahead, off screen, leaves what the screen shows and what the next keys
// find as they were.
TEST_F(DialScreenTest, PreparingTheFirstKeysChangesNothingShown)
{
    loadFixture();
    hostDial();
    type(QStringLiteral("139"));
    const QStringList typedHits = searchNumbers();
    dial->clearNumberInputBox();
    const int historyRows = dial->rowCount();
    dial->prepareFirstKeys();
    T9SearchManager::sharedInstance()->t9Queue().sync([] {});
    // The bar, then one key per turn of the loop.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(dial->isShowingSearch());
    EXPECT_EQ(dial->rowCount(), historyRows);
    EXPECT_FALSE(dial->numberBar()->isVisible());
    type(QStringLiteral("139"));
    EXPECT_EQ(searchNumbers(), typedHits);
    EXPECT_EQ(describeFaults(host->faults()), "");
}

// The first-run guide dims the tab and lights the keypad where it stands: the lit window begins at the
// keypad's top, so the last line of the tips above it is not cut across by the light's edge, and ends at
// the keypad's bottom.
TEST_F(DialScreenTest, TheGuideLightsTheKeypadWhereItStands)
{
    loadFixture();
    hostDial();
    QWidget *shell = host->shell();
    const QRect keypad(dial->keypadView()->mapTo(shell, QPoint(0, 0)), dial->keypadView()->size());
    // The guide's picture as the tab shell lays it over itself.
    QImage guide(shell->size(), QImage::Format_ARGB32_Premultiplied);
    guide.fill(Qt::transparent);
    {
        QPainter painter(&guide);
        painter.drawPixmap(guide.rect(), Image::builtinImageNamed(QStringLiteral("dial_user_guide_1@2x.png")));
    }
    const struct
    {
        const char *where;
        int y;
        bool lit;
    } cases[] = { { "above the keypad", keypad.top() - 6, false }, { "its top row", keypad.top() + 6, true },
        { "its bottom row", keypad.bottom() - 6, true }, { "below it", keypad.bottom() + 10, false } };
    for (const auto &c : cases)
        EXPECT_EQ(qAlpha(guide.pixel(60, c.y)) < 64, c.lit) << c.where << " at " << c.y;
}

// An up or down swipe over the tips banner hides the keypad; a sideways drag only turns its page.
TEST_F(DialScreenTest, UpAndDownSwipesOnTheBannerHideTheKeypad)
{
    loadFixture();
    hostDial();
    type(QStringLiteral("99999"));
    ASSERT_TRUE(dial->tipsVisible());
    dial->pageview();
    auto *banner = dial->findChild<ZuScrollerView *>();
    ASSERT_TRUE(banner);
    QWidget *pages = banner->scrollView();
    const QPoint from = pages->rect().center();
    const struct
    {
        const char *name;
        QPoint by;
        bool hides;
    } cases[] = { { "up", { 4, -60 }, true }, { "down", { -4, 60 }, true },
        { "sideways", { -90, 10 }, false }, { "tap", { 0, 0 }, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dial->showKeyPadView({ { QStringLiteral("visbleflag"), false } });
        ASSERT_TRUE(dial->keypadVisibleStatus());
        QTest::mousePress(pages, Qt::LeftButton, {}, from);
        QTest::mouseMove(pages, from + c.by / 2);
        QTest::mouseMove(pages, from + c.by);
        QTest::mouseRelease(pages, Qt::LeftButton, {}, from + c.by);
        QCoreApplication::processEvents();
        EXPECT_EQ(dial->keypadVisibleStatus(), !c.hides);
    }
}

// A typed number is shown at the bar's full size while it fits, its font shrinks to fit a longer one
// down to 25 points, and a number too long even then keeps its last digits behind an ellipsis: never
// cut at both ends.
TEST_F(DialScreenTest, ALongNumberShrinksItsFontToFit)
{
    loadFixture();
    hostDial();
    QLabel *shown = dial->numberLabel();
    const struct
    {
        const char *typed;
        int minPx, maxPx;
        bool whole;
    } cases[] = {
        { "138", DialController::kNumberFontPx, DialController::kNumberFontPx, true },
        { "1381234567890123", DialController::kNumberMinFontPx, DialController::kNumberFontPx - 1, true },
        { "13812345678901234567", DialController::kNumberMinFontPx, DialController::kNumberMinFontPx, false },
        { "138123456789012345678", DialController::kNumberMinFontPx, DialController::kNumberMinFontPx, false },
        { "13", DialController::kNumberFontPx, DialController::kNumberFontPx, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString number = QString::fromLatin1(c.typed);
        dial->clearNumberInputBox();
        type(number);
        HostedScreen::settle();
        ASSERT_EQ(dial->getPhoneNumber(), number);
        EXPECT_EQ(dial->shownNumber(), number);
        const int px = shown->font().pixelSize();
        EXPECT_GE(px, c.minPx);
        EXPECT_LE(px, c.maxPx);
        EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->contentsRect().width());
        if (c.whole) {
            EXPECT_EQ(shown->text(), number);
        } else {
            EXPECT_TRUE(shown->text().startsWith(QChar(0x2026))) << shown->text().toStdString();
            EXPECT_TRUE(number.endsWith(shown->text().mid(1))) << shown->text().toStdString();
            EXPECT_GE(shown->text().size(), 16);
        }
        EXPECT_EQ(describeFaults(host->faults()), "");
    }
}

// A swipe on a history row uncovers its delete button and deletes nothing; a touch elsewhere on the
// list hides the button without calling; only a tap on the button deletes the row's group.
TEST_F(DialScreenTest, ASwipeUncoversTheDeleteButtonAndOnlyItsTapDeletes)
{
    loadFixture();
    hostDial();
    auto stored = [] {
        std::vector<CallRecord> records;
        CallRecDB().getAllCallRecords(records);
        return records.size();
    };
    ASSERT_EQ(dial->rowCount(), 3);
    platform::NetworkMonitor::instance()->setOverride(platform::NetworkMonitor::stateForName(u"none"_qs));
    QWidget *list = dial->tableView()->viewport();
    const auto swipe = [&](int row) {
        const QPoint top = dial->rowRect(row).topLeft();
        QTest::mousePress(list, Qt::LeftButton, {}, top + QPoint(280, 20));
        QTest::mouseMove(list, top + QPoint(200, 22));
        QTest::mouseMove(list, top + QPoint(120, 22));
        QTest::mouseRelease(list, Qt::LeftButton, {}, top + QPoint(120, 22));
        QCoreApplication::processEvents();
    };
    swipe(1);
    EXPECT_EQ(stored(), 3u) << "a drag deletes nothing";
    EXPECT_EQ(dial->rowCount(), 3);
    ASSERT_TRUE(dial->deleteButton());
    ASSERT_TRUE(dial->deleteButton()->isVisible());
    EXPECT_EQ(dial->deleteButtonRow(), 1);
    const QRect button = dial->deleteButton()->geometry();
    EXPECT_EQ(button.right(), dial->rowRect(1).right());
    EXPECT_EQ(button.top(), dial->rowRect(1).top());
    EXPECT_EQ(describeFaults(host->faults()), "");
    // A scroll bar that comes while the button shows (the keypad takes room from the list) narrows the
    // list under it: the button keeps to the list's edge.
    dial->tableView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QCoreApplication::processEvents();
    EXPECT_EQ(dial->deleteButton()->geometry().right(), list->width() - 1);
    EXPECT_EQ(describeFaults(host->faults()), "");
    dial->tableView()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QCoreApplication::processEvents();
    EXPECT_EQ(dial->deleteButton()->geometry(), button);

    // A tap on another row only hides the button: no call, no deletion.
    QTest::mouseClick(list, Qt::LeftButton, {}, dial->rowRect(2).topLeft() + QPoint(60, 20));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dial->deleteButton()->isVisible());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(stored(), 3u);

    // So does a tap on the empty part of the list, below the rows.
    swipe(1);
    ASSERT_TRUE(dial->deleteButton()->isVisible());
    const QPoint belowRows(60, dial->rowRect(2).bottom() + 30);
    ASSERT_LT(belowRows.y(), list->height());
    QTest::mouseClick(list, Qt::LeftButton, {}, belowRows);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dial->deleteButton()->isVisible());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(stored(), 3u);

    // Swiped again, the button's tap deletes that group only.
    swipe(1);
    const QString second = dial->rowNumber(1);
    ASSERT_TRUE(dial->deleteButton()->isVisible());
    QTest::mouseClick(dial->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return dial->rowCount() == 2; }));
    EXPECT_EQ(stored(), 2u);
    EXPECT_FALSE(dial->deleteButton()->isVisible());
    for (int row = 0; row < dial->rowCount(); ++row)
        EXPECT_NE(dial->rowNumber(row), second);
    EXPECT_TRUE(opened.isEmpty());

    // Search rows have no delete button.
    type(QStringLiteral("139"));
    ASSERT_TRUE(dial->isShowingSearch());
    swipe(0);
    EXPECT_FALSE(dial->deleteButton()->isVisible());
    EXPECT_EQ(stored(), 2u);
}

// The banner's page mark follows the scroll position only inside 284-1988; the IP switch shows with
// automatic IP dialling and stores the user's choice; a drag over the list hides the keypad, a tap on the
// number brings it back.
TEST_F(DialScreenTest, BannerMarkIpSwitchAndKeypadGestures)
{
    loadFixture();
    QWidget *mark = dial->pageview()->pageHL();
    const QPoint start = mark->pos();
    const struct
    {
        double offset;
        int x;
    } cases[] = { { 283, start.x() }, { 284, 12 }, { 1988, 87 }, { 1989, 87 }, { 852, 37 } };
    for (const auto &c : cases) {
        dial->ZuScrollerViewScrollToPage(c.offset);
        EXPECT_EQ(mark->x(), c.x) << c.offset;
        EXPECT_EQ(mark->y(), start.y());
    }

    auto *settings = UserInfoManager::sharedInstance();
    dial->viewWillAppear(false);
    EXPECT_FALSE(dial->ipConfigButton()->isVisibleTo(dial.get()));
    settings->setIpConfig(QVariantMap { { QStringLiteral("AUTOMATIC_IP_DIAL"), QStringLiteral("YES") } });
    dial->viewWillAppear(false);
    EXPECT_TRUE(dial->ipConfigButton()->isVisibleTo(dial.get()));
    EXPECT_TRUE(dial->ipConfigButton()->isChecked());
    dial->ipConfigButton()->click();
    EXPECT_EQ(settings->getIpConfig()->value(QStringLiteral("IPNUM_Custom_UserIP")).toString(), QStringLiteral("No"));
    EXPECT_EQ(settings->getIpConfig()->value(QStringLiteral("AUTOMATIC_IP_DIAL")).toString(), QStringLiteral("YES"));
    dial->ipConfigButton()->click();
    EXPECT_EQ(settings->getIpConfig()->value(QStringLiteral("IPNUM_Custom_UserIP")).toString(), QStringLiteral("Yes"));

    type(QStringLiteral("1"));
    ASSERT_TRUE(dial->keypadVisibleStatus());
    hostDial();
    // A drag over the first row, where the list draws it.
    QWidget *list = dial->tableView()->viewport();
    const QPoint row = dial->rowRect(0).topLeft();
    QTest::mousePress(list, Qt::LeftButton, {}, row + QPoint(100, 10));
    QTest::mouseMove(list, row + QPoint(100, 40));
    QTest::mouseRelease(list, Qt::LeftButton, {}, row + QPoint(100, 40));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dial->keypadVisibleStatus());
    EXPECT_FALSE(dial->numberBar()->isVisibleTo(dial.get()));
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(dial->numberLabel(), Qt::LeftButton);
    EXPECT_TRUE(dial->keypadVisibleStatus());
    EXPECT_TRUE(dial->numberBar()->isVisibleTo(dial.get()));
    // A tap on a banner picture hides it again.
    dial->ZuScrollerViewDidClicked(1);
    EXPECT_FALSE(dial->keypadVisibleStatus());
}

// Automatic IP dial turned on under another tab shows its switch on the dial screen as soon as the user
// clicks the dial tab again: the tab switch, not only a pop, tells the screen it appears.
TEST_F(DialScreenTest, TheIpSwitchTurnedOnElsewhereShowsWhenTheDialTabComesBack)
{
    HostedScreen app(new DialController, 0, HostedScreen::As::TabRoot);
    auto *screen = app.screen<DialController>();
    TabBarPanel *strip = app.shell()->tabBarPanel();
    strip->grab(); // the strip learns its slots' places as it draws
    const auto clickTab = [strip](int index) {
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center().toPoint());
    };
    ASSERT_FALSE(screen->ipConfigButton()->isVisible());
    clickTab(3);
    ASSERT_EQ(app.shell()->selectedIndex(), 3);
    UserInfoManager::sharedInstance()->setIpConfig(
        QVariantMap { { QStringLiteral("AUTOMATIC_IP_DIAL"), QStringLiteral("YES") } });
    clickTab(0);
    ASSERT_EQ(app.shell()->selectedIndex(), 0);
    EXPECT_TRUE(screen->ipConfigButton()->isVisible());
}

// Every state of the dial tab lays out cleanly in the app's window: history, search, expanded rows,
// the menu and the money-saved overlay (pictures of each in build/renders for a look by eye).
TEST_F(DialScreenTest, EveryStateOfTheDialTabLaysOutCleanly)
{
    addRosterFriend(QStringLiteral("200001"), kStrangerB);
    loadFixture();
    hostDial();
    const auto check = [&](const char *state) {
        EXPECT_EQ(describeFaults(host->faults()), "") << state;
        renderWidget(host->window(), QStringLiteral("dial_") + QLatin1String(state));
    };
    check("history");

    type(QStringLiteral("139"));
    check("search");
    dial->toggleExpanded(0);
    check("search_expanded");

    dial->clearNumberInputBox();
    dial->toggleExpanded(1);
    check("history_expanded");

    dial->onRecentCallButtonClick();
    check("menu");
    dial->hideMenu();

    dial->playAnimations(12, 2.4);
    clock.advance(DialController::kOverlayDelayMs + SaveMoneyAnimaView::kStartMs + SaveMoneyAnimaView::kSlideDownMs
        + SaveMoneyAnimaView::kCoinsMs / 2);
    check("money_saved");
}

// A list long enough to scroll keeps its scroll bar beside the rows: an expanded row, of the history or
// a search hit, lays out its first line and its buttons in the room the bar leaves, none of them under
// the bar or past the list's side (the audit's wide pages), also when the expansion itself brings the bar.
TEST_F(DialScreenTest, AnExpandedRowFitsBesideTheScrollBar)
{
    const auto addNumbers = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            addHistory(QStringLiteral("1390000%1").arg(1000 + i), 400 + i);
    };
    // Five rows fit the list; the first one expanded, taller, makes it scroll.
    addNumbers(0, 2);
    loadFixture();
    hostDial();
    HostedScreen::settle();
    ASSERT_FALSE(dial->tableView()->verticalScrollBar()->isVisible());
    dial->toggleExpanded(0);
    HostedScreen::settle();
    ASSERT_TRUE(dial->tableView()->verticalScrollBar()->isVisible()) << "the expansion must bring the bar";
    ASSERT_NE(dial->rowView(0), nullptr);
    EXPECT_EQ(describeFaults(host->faults()), "");
    EXPECT_LE(dial->rowView(0)->width(), dial->tableView()->viewport()->width());
    dial->toggleExpanded(0);

    addNumbers(2, 20);
    dial->updateCallRecord();
    struct Case
    {
        const char *rows;
        QString typed;
    };
    const Case cases[] = { { "history", {} }, { "search hits", QStringLiteral("1390") } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        dial->clearNumberInputBox();
        type(c.typed);
        HostedScreen::settle();
        ASSERT_TRUE(dial->tableView()->verticalScrollBar()->isVisible()) << "the list must scroll";
        dial->toggleExpanded(1);
        HostedScreen::settle();
        ASSERT_NE(dial->rowView(1), nullptr);
        EXPECT_EQ(describeFaults(host->faults()), "");
        EXPECT_LE(dial->rowView(1)->width(), dial->tableView()->viewport()->width());
    }
}

// The expanded row of a person with a long name whose number has a long home location, in the history
// and as a search hit: the name shows its start and "…", and no text of the row is cut by its frame or
// at its start (the audit's clipped texts).
TEST_F(DialScreenTest, ExpandedRowsEndLongTextsInAnEllipsis)
{
    const QString farName = QStringLiteral("名字特别特别长的一位远方来的朋友");
    const QString farNumber = QStringLiteral("13017051234");
    book->addPerson(person(farName, { farNumber }));
    addHistory(farNumber, 50);
    loadFixture();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->isLoadAllCityDone(); }));
    hostDial();
    struct Case
    {
        const char *row;
        QString typed;
    };
    const Case cases[] = { { "history", {} }, { "search hit", farNumber.left(8) } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        dial->clearNumberInputBox();
        type(c.typed);
        HostedScreen::settle();
        int row = 0;
        while (row < dial->rowCount() && dial->rowNumber(row) != farNumber)
            ++row;
        ASSERT_LT(row, dial->rowCount());
        dial->toggleExpanded(row);
        HostedScreen::settle();
        ASSERT_NE(dial->rowView(row), nullptr);
        const auto *name = dial->rowView(row)->findChild<QLabel *>(QStringLiteral("_labelName"));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
        EXPECT_TRUE(farName.startsWith(name->text().chopped(1))) << name->text().toStdString();
        EXPECT_EQ(describeFaults(host->faults()), "");
    }
}
