#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "contacts/ContactTipsView.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "models/ContactInfo.h"
#include "platform/gui/FakeSmsComposer.h"
#include "settings/FriendRecommendView.h"
#include "settings/MessageGroupSendViewController.h"
#include "settings/RecommendCell.h"
#include "settings/SmsInvitation.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"

using Result = platform::SmsComposer::Result;

namespace {

std::shared_ptr<ContactInfo> person(const QString &name, const QStringList &numbers)
{
    auto p = std::make_shared<ContactInfo>();
    p->setName(name);
    p->setNumList(numbers);
    return p;
}

SmsEntries entries(int n)
{
    SmsEntries out;
    for (int i = 0; i < n; ++i)
        out.append(std::make_shared<ShareAndNewSmsInfo2>(ShareAndNewSmsInfo2 {
            QStringLiteral("P%1").arg(i), QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')), 0 }));
    return out;
}

// The invitation screen pushed on the contacts tab of the signed-in shell as the app pushes it (the tab
// strip hidden), over the recording composer, with candidates handed in.
class Invitations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SmsComposer::setInstance(&composer);
        screen = new FriendRecommendView;
        host = std::make_unique<HostedScreen>(withBottomBarHidden(screen.data()), 1);
        nav = host->stack();
        root = nav->viewControllers().first();
    }
    void TearDown() override
    {
        host.reset();
        for (AlertView *a : AlertView::visibleAlerts())
            a->deleteLater();
        platform::SmsComposer::setInstance(nullptr);
    }
    void chooseAll(int n)
    {
        screen->setCandidates(entries(n));
        screen->SelectAllAction();
        ASSERT_EQ(screen->chosenNumbers().size(), n);
    }
    AlertView *lastAlert() const
    {
        const auto alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    }

    platform::FakeSmsComposer composer;
    std::unique_ptr<HostedScreen> host;
    ViewController *root = nullptr;
    NavigationController *nav = nullptr;
    QPointer<FriendRecommendView> screen;
};

} // namespace

// The one invitation text: message and link, or the built-in invitation when either is missing.
TEST(InviteSmsBody, MessageAndLinkOrTheDefault)
{
    auto *store = UserInfoManager::sharedInstance();
    store->setSmsSharedMsg(QStringLiteral("来用Voxlin"));
    store->setSmsSharedUrl(QStringLiteral("http://v.example/s"));
    EXPECT_EQ(SmsInvitation::inviteSmsBody(), QStringLiteral("来用Voxlin http://v.example/s"));
    store->setSmsSharedUrl(QStringLiteral(""));
    const QString fallback = SmsInvitation::inviteSmsBody();
    EXPECT_FALSE(fallback.contains(QStringLiteral("来用Voxlin")));
    EXPECT_TRUE(fallback.contains(u' '));
}

// Sections by the name's first character; friends' numbers left out; a shared number listed once.
TEST(SmsCandidates, SectionsAndNoFriends)
{
    const std::pair<const char *, const char *> keys[] = { { "alice", "A" }, { "Zed", "Z" }, { "9号", "#" },
        { "张三", "Z" }, { "李四", "L" }, { "", "A" }, { "@home", "#" } };
    for (const auto &[name, key] : keys)
        EXPECT_EQ(SmsInvitation::sectionKey(QString::fromUtf8(name)), QLatin1String(key)) << name;

    const QList<std::shared_ptr<ContactInfo>> book { person(QStringLiteral("Ann"),
                                                         { QStringLiteral("13900000001"), QString() }),
        person(QStringLiteral("Bob"), { QStringLiteral("13900000002"), QStringLiteral("13900000001") }),
        person(QStringLiteral("Fay"), { QStringLiteral("13900000003") }) };
    const SmsEntries found
        = SmsInvitation::candidates(book, [](const QString &n) { return n == u"13900000003"; });
    ASSERT_EQ(found.size(), 2);
    QStringList numbers;
    for (const auto &e : found)
        numbers.append(e->mobilephone + u'=' + e->name);
    numbers.sort();
    EXPECT_EQ(
        numbers, (QStringList { QStringLiteral("13900000001=Bob"), QStringLiteral("13900000002=Bob") }));

    const SmsSections sections = SmsInvitation::sections(found, false);
    EXPECT_EQ(sections.size(), 27);
    EXPECT_EQ(sections.value(QStringLiteral("B")).size(), 2);
    EXPECT_TRUE(SmsInvitation::sections(found, true).value(QStringLiteral("B")).isEmpty());
}

// 29 chosen: one composer with all; 30: the batch alert first; 60: two batches and no third prompt;
// 61: three, the last with one recipient.
TEST_F(Invitations, BatchesOfThirty)
{
    struct Case
    {
        int n;
        QList<int> batches;
    };
    const Case cases[] = { { 29, { 29 } }, { 30, { 30 } }, { 60, { 30, 30 } }, { 61, { 30, 30, 1 } } };
    for (const Case &c : cases) {
        composer = platform::FakeSmsComposer();
        platform::SmsComposer::setInstance(&composer);
        chooseAll(c.n);
        screen->gotoSMSUI();
        if (c.n >= SmsInvitation::kBatchSize) {
            AlertView *alert = lastAlert();
            ASSERT_NE(alert, nullptr) << c.n;
            EXPECT_EQ(alert->message(), QStringLiteral("当群发的人数大于30人，系统将自动分成30人一组发送。"));
            EXPECT_TRUE(composer.presentations().isEmpty());
            alert->dismissWithClickedButtonIndex(1);
        }
        for (int k = 0; k < c.batches.size(); ++k) {
            ASSERT_EQ(composer.presentations().size(), k + 1) << c.n;
            EXPECT_EQ(composer.presentations().last().recipients.size(), c.batches.at(k))
                << c.n << " batch " << k;
            EXPECT_EQ(composer.presentations().last().recipients.first(), screen->chosenNumbers().at(k * 30));
            ASSERT_TRUE(composer.finish(Result::Sent));
            if (k + 1 < c.batches.size()) {
                AlertView *next = lastAlert();
                ASSERT_NE(next, nullptr) << c.n;
                EXPECT_EQ(next->message(), QStringLiteral("正在分组发送，现在正在发送第%1次").arg(k + 2));
                next->dismissWithClickedButtonIndex(1);
            }
        }
        EXPECT_EQ(lastAlert(), nullptr) << c.n;
        EXPECT_EQ(composer.presentations().size(), c.batches.size()) << c.n;
        EXPECT_FALSE(screen->groupSend());
        EXPECT_EQ(screen->currentMsgCount(), 0);
        screen->SelectAllAction();
    }
}

// A failed batch is offered again; a cancelled one ends batch mode but keeps the index.
TEST_F(Invitations, FailedBatchRepeatsAndCancelKeepsTheIndex)
{
    chooseAll(61);
    screen->gotoSMSUI();
    lastAlert()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(composer.finish(Result::Sent));
    lastAlert()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(composer.finish(Result::Failed));
    AlertView *again = lastAlert();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->message(), QStringLiteral("正在分组发送，现在正在发送第2次"));
    again->dismissWithClickedButtonIndex(0);
    EXPECT_FALSE(screen->groupSend());
    EXPECT_EQ(screen->currentMsgCount(), 0);
}

// Numbers typed in: with "0086" only mobile numbers, never twice; listed first and unchosen until tapped.
TEST_F(Invitations, AddedNumbers)
{
    UserInfoManager::sharedInstance()->saveCountryCode(QStringLiteral("0086"));
    screen->setCandidates(entries(3));
    struct Case
    {
        const char *number;
        const char *refusal;
    };
    const Case cases[] = { { "12345", "请输入正确的手机号码" }, { "13912345678", nullptr },
        { "13912345678", "您输入的手机号码已经存在" }, { "13900000001", "您输入的手机号码已经存在" } };
    for (const Case &c : cases) {
        EXPECT_EQ(screen->addNumber(QLatin1String(c.number)), c.refusal == nullptr) << c.number;
        if (c.refusal) {
            ASSERT_NE(lastAlert(), nullptr);
            EXPECT_EQ(lastAlert()->title(), QString::fromUtf8(c.refusal));
            lastAlert()->dismissWithClickedButtonIndex(0);
        }
    }
    auto first = screen->entryAtRow(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mobilephone, QStringLiteral("13912345678"));
    EXPECT_EQ(first->mark, 0);
    EXPECT_TRUE(screen->chosenNumbers().isEmpty());
    screen->selectRow(0);
    EXPECT_EQ(screen->chosenNumbers(), QStringList { QStringLiteral("13912345678") });
    EXPECT_EQ(screen->rightTabButton()->text(), QStringLiteral("已有联系人(1)"));
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("FriendRecommendView")));
    screen->rightBtn();
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("FriendRecommendView-chosen")));
    screen->gotoSMSUI();
    ASSERT_EQ(composer.presentations().size(), 1);
    EXPECT_EQ(composer.presentations().last().recipients, QStringList { QStringLiteral("13912345678") });

    // Back clears every choice.
    composer.finish(Result::Cancelled);
    screen->onGoBack();
    EXPECT_EQ(first->mark, 0);
    EXPECT_EQ(nav->topViewController(), root);
}

// "+" asks for a number over the window. The screen may go while the question is up (its stack's
// screens are deleted with the stack): the answer then reaches nothing, neither the rows of the screen
// that is gone nor an alert of its refusal; with the screen there the number is added.
TEST_F(Invitations, TheAddPromptsAnswerReachesTheScreenOnlyWhileItLives)
{
    UserInfoManager::sharedInstance()->saveCountryCode(QStringLiteral("0086"));
    const struct
    {
        const char *when;
        bool screenGoes;
        const char *typed;
    } cases[] = {
        { "the screen there", false, "13912345678" },
        { "the screen gone, a number it would refuse", true, "12345" },
        { "the screen gone, a number it would add", true, "13912345670" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        if (!screen) {
            screen = new FriendRecommendView;
            nav->pushViewController(screen, false);
        }
        screen->setCandidates(entries(3));
        auto *plus = screen->findChild<QPushButton *>(QStringLiteral("addNumber"));
        ASSERT_NE(plus, nullptr);
        bool answered = false;
        // What happens while the question is up, run by the event loop whoever runs it then.
        QTimer::singleShot(0, qApp, [&] {
            AlertView *prompt = lastAlert();
            ASSERT_NE(prompt, nullptr);
            ASSERT_NE(prompt->textFieldAtIndex(0), nullptr);
            if (c.screenGoes)
                delete screen.data();
            QTest::keyClicks(prompt->textFieldAtIndex(0), QString::fromLatin1(c.typed));
            QTest::mouseClick(prompt->buttonAtIndex(1), Qt::LeftButton);
            answered = true;
        });
        QTest::mouseClick(plus, Qt::LeftButton);
        ASSERT_TRUE(testutil::waitUntil([&] { return answered; }, 5000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.screenGoes) {
            EXPECT_TRUE(screen.isNull());
            EXPECT_TRUE(AlertView::visibleAlerts().isEmpty()) << "a screen that is gone answered with an alert";
        } else {
            auto first = screen->entryAtRow(0);
            ASSERT_TRUE(first);
            EXPECT_EQ(first->mobilephone, QLatin1String(c.typed));
        }
    }
}

TEST_F(Invitations, NoSmsServiceSaysSo)
{
    composer.setCanSendText(false);
    chooseAll(2);
    screen->gotoSMSUI();
    EXPECT_TRUE(composer.presentations().isEmpty());
}

// The group SMS: 59 recipients and a twelve-character first name; batches follow by themselves.
TEST_F(Invitations, GroupSendTitleAndAutomaticBatches)
{
    QStringList numbers;
    for (int i = 0; i < 59; ++i)
        numbers.append(QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')));
    auto *group = new MessageGroupSendViewController(numbers, QStringLiteral("ABCDEFGHIJKL"));
    nav->pushViewController(group, false);
    EXPECT_EQ(group->titleLabel()->text(), QStringLiteral("发送到: ABCDEFGHIJ...等58个人..."));
    EXPECT_EQ(SmsInvitation::groupSendTitle(QStringLiteral("九个字的名字而已"), 2),
        QStringLiteral("发送到: 九个字的名字而已等1个人..."));
    group->textView()->setPlainText(QStringLiteral("周末聚会"));
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("MessageGroupSendViewController")));
    group->send();
    ASSERT_EQ(composer.presentations().size(), 1);
    EXPECT_EQ(composer.presentations().last().body, QStringLiteral("周末聚会"));
    ASSERT_TRUE(composer.finish(Result::Sent));
    ASSERT_EQ(composer.presentations().size(), 2);
    EXPECT_EQ(composer.presentations().last().recipients.size(), 29);
    EXPECT_EQ(group->progressLabel()->text(), QStringLiteral("正在发送第1/2次"));
    ASSERT_TRUE(composer.finish(Result::Sent));
    EXPECT_EQ(composer.presentations().size(), 2);
    EXPECT_FALSE(group->groupSend());
}

// The tip bar sits at the foot of the list, which gives it 40 points and takes them back on close.
TEST_F(Invitations, TipsBarAtTheFootOfTheList)
{
    const int full = screen->tableView()->height();
    screen->addTipsView();
    ContactTipsView *tips = screen->findChild<ContactTipsView *>();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(screen->tableView()->height(), full - 40);
    EXPECT_EQ(tips->geometry().top(), screen->tableView()->geometry().bottom() + 1);
    // In the window: the screen reaches the window's foot, its own button bar below the tips.
    EXPECT_EQ(host->inWindow(screen).bottom(), host->window()->rect().bottom());
    EXPECT_TRUE(host->window()->rect().contains(host->inWindow(tips)));
    EXPECT_EQ(describeFaults(host->faults()), "");
    EXPECT_EQ(tips->delegateController(), screen.data());
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("FriendRecommendView-tips")));
    tips->removeSelfFromSuperView();
    EXPECT_EQ(screen->tableView()->height(), full);
}

// A name or a number longer than its row (a number typed on and on into the address book) is shortened
// with "…" (the name at its end, the number in its middle), never cut by the row's end.
TEST_F(Invitations, LongNamesAndNumbersEndInAnEllipsis)
{
    SmsEntries longOnes;
    longOnes.append(std::make_shared<ShareAndNewSmsInfo2>(
        ShareAndNewSmsInfo2 { QString(40, u'名'), QStringLiteral("177") + QString(300, u'9'), 0 }));
    screen->setCandidates(longOnes);
    std::vector<widgetaudit::Fault> clipped;
    for (const widgetaudit::Fault &f : host->faults()) {
        if (f.kind == u"clipped")
            clipped.push_back(f);
    }
    EXPECT_EQ(describeFaults(clipped), "");
}

// The invitation rows are painted by RecommendCell from the entry's roles: chosen rows carry the tick,
// and a row holds its name and number for the painter, not as one line of text.
TEST_F(Invitations, RowsArePaintedByRecommendCellFromTheirEntries)
{
    chooseAll(3);
    QListWidget *list = screen->tableView();
    ASSERT_NE(qobject_cast<RecommendCell *>(list->itemDelegate()), nullptr);
    int rows = 0;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        const QString number = item->data(RecommendCell::NumberRole).toString();
        if (number.isEmpty())
            continue; // a letter header
        ++rows;
        EXPECT_TRUE(screen->chosenNumbers().contains(number));
        EXPECT_TRUE(item->data(RecommendCell::ChosenRole).toBool());
        EXPECT_FALSE(item->data(RecommendCell::NameRole).toString().isEmpty());
    }
    EXPECT_EQ(rows, 3);
    screen->SelectAllAction();
    for (int i = 0; i < list->count(); ++i)
        EXPECT_FALSE(list->item(i)->data(RecommendCell::ChosenRole).toBool());
}
