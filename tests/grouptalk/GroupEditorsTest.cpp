// The group name and nickname editor (its count, its button, what a save changes) and the member info
// screen (region, signature height, header from the cached and then the fetched profile), against the
// local service, and both in the app's window. Renders go to build/renders.
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "GroupFixture.h"
#include "account/UserBL.h"
#include "contacts/ContactGroupCell.h"
#include "core/UserInfoManager.h"
#include "grouptalk/GroupMemberInfoView.h"
#include "grouptalk/ModifyGroupTalkInfoViewController.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/ElidingLabel.h"
#include "ui/NavigationStack.h"

namespace {

// Exercises the group name and nickname editor and the member info screen through their public
// calls. Fixture tests sign in to the local service, build a group in memory and push the editor
// on a navigation stack, where a manual clock releases its first count. A save is then judged by
// three traces: the delegate calls written down, the group object and the depth of the stack. The
// static helpers for counting, region text and row height are checked without the fixture. The
// member info test runs without the manual clock, because it waits for a fetched profile.
const QString kNameTitle = QStringLiteral("修改群名称");
const QString kNickTitle = QStringLiteral("我在本群的昵称");

// Writes down each delegate call in order, so a test can tell which callback ran, how often, or
// that none did.
class Recorder : public ModifyGroupTalkInfoDelegate
{
public:
    void changeGroupNameSucceed() override { calls << QStringLiteral("name"); }
    void changeMyGroupNickNameSucceed() override { calls << QStringLiteral("nick"); }
    QStringList calls;
};

class GroupEditors : public GroupFixture
{
protected:
    // An editor on a navigation stack, built, its first count run on the manual clock.
    ModifyGroupTalkInfoViewController *openEditor(
        const QString &title, const GroupObjectPtr &g, const QString &nick = QString())
    {
        // The title passed in selects the editor's mode. Nickname and delegate are set before the
        // push and the load, so the view is built with both in place. The clock must then advance
        // by kFirstCountDelayMs, or the counter and button would be read before the first count.
        // Replacing nav destroys the earlier stack, so treat an editor from a previous call as
        // gone.
        auto *root = new ViewController(QStringLiteral("root"));
        nav = std::make_unique<NavigationStack>(root);
        nav->resize(320, 504);
        auto *editor = new ModifyGroupTalkInfoViewController(title, g);
        editor->setGroupNickName(nick);
        editor->setDelegate(&recorder);
        nav->pushViewController(editor, false);
        editor->loadViewIfNeeded();
        clock.advance(ModifyGroupTalkInfoViewController::kFirstCountDelayMs);
        return editor;
    }

    GroupObjectPtr demoGroup(bool named, const QString &ownNick = QString())
    {
        // The signed-in user is the second member, so code that simply took the first would pick
        // up 二哥. An unnamed group gets a null name as well as a false flag.
        auto g = group(QStringLiteral("200001"), named ? QStringLiteral("家人") : QString(),
            { member(QStringLiteral("100002"), QStringLiteral("200001"), QStringLiteral("二哥")),
                member(UserInfoManager::sharedInstance()->getLoginUserId(), QStringLiteral("200001"),
                    ownNick) });
        g->setIsGrupName(named);
        return g;
    }

    void SetUp() override
    {
        // The manual clock goes in last, so the base set-up and the sign-in run before timers
        // depend on advance().
        GroupFixture::SetUp();
        signInToService();
        platform::TimerSource::setInstance(&clock);
    }
    void TearDown() override
    {
        // The stack goes first, while the clock and the recorder its editor may use still exist.
        // The installed clock pointer must then be cleared, because the clock is a member and dies
        // with the fixture.
        nav.reset();
        platform::TimerSource::setInstance(nullptr);
        GroupFixture::TearDown();
    }

    platform::ManualTimerSource clock;
    Recorder recorder;
    std::unique_ptr<NavigationStack> nav;
};

// The limit is counted in units, not characters: 家人 is 2 + 2 = 4 and a家 is 1 + 2 = 3. The é row
// shows that the border is ASCII, not Chinese script, and blanks are counted, not trimmed.
TEST(GroupEditorCount, NonAsciiCountsTwiceBlanksAndAsciiOnce)
{
    const struct
    {
        QString text;
        int count;
    } cases[] = {
        { QString(), 0 },
        { QStringLiteral("家人"), 4 },
        { QStringLiteral("ab c"), 4 },
        { QStringLiteral("a家"), 3 },
        { QStringLiteral("\t "), 2 },
        { QString(12, QChar(0x5bb6)), 24 },
        { QString(24, u'x'), 24 },
        { QStringLiteral("é"), 2 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModifyGroupTalkInfoViewController::sinaCountWord(c.text), c.count) << c.text.toStdString();
}

// The button needs a count of at most 24, and in name mode also more than 0. Twelve Chinese
// characters give 12 × 2 = 24 and pass, a thirteenth gives 26 and fails; with letters the border
// lies between 24 and 25. Text over the limit stays in the field and is counted in full, so the
// counter can read 300/24.
TEST_F(GroupEditors, CounterAndDoneButtonFollowTheText)
{
    const struct
    {
        const char *name;
        bool nickMode;
        bool named;
        QString typed; // null: keep the starting text
        QString counter;
        bool enabled;
    } cases[] = {
        { "a group without its own name starts empty", false, false, QString(), "0/24", false },
        { "a named group starts with its name", false, true, QString(), "4/24", true },
        { "12 Chinese characters fit", false, true, QString(12, QChar(0x5bb6)), "24/24", true },
        { "a 13th does not", false, true, QString(13, QChar(0x5bb6)), "26/24", false },
        { "24 letters fit", false, true, QString(24, u'x'), "24/24", true },
        { "a 25th does not", false, true, QString(25, u'x'), "25/24", false },
        { "an empty nickname can be saved", true, true, QStringLiteral(""), "0/24", true },
        { "a long paste far over the limit", false, true, QString(300, u'9'), "300/24", false },
    };
    for (const auto &c : cases) {
        // Each row gets a fresh stack and group, so no text or button state carries over from the
        // row before.
        auto *editor = openEditor(c.nickMode ? kNickTitle : kNameTitle, demoGroup(c.named));
        if (!c.typed.isNull())
            editor->textField()->setText(c.typed);
        // Read with no further clock advance: a text change has to update the counter at once, and
        // only the first count is delayed.
        EXPECT_EQ(editor->countLabel()->text(), c.counter) << c.name;
        // Whole, however far over the limit.
        EXPECT_LE(editor->countLabel()->sizeHint().width(), editor->countLabel()->width()) << c.name;
        ASSERT_TRUE(editor->doneButton()) << c.name;
        EXPECT_EQ(editor->doneButton()->isEnabled(), c.enabled) << c.name;
        // Drawn at half strength while it cannot be pressed.
        EXPECT_EQ(editor->doneButton()->graphicsEffect() != nullptr, !c.enabled) << c.name;
    }
}

// Each row saves once and compares the group's name, the user's nickname and the delegate calls.
// Only the field of the current mode may change, and a callback comes only with a real change: the
// unchanged and the overlong nickname both leave the list empty. The editor is popped in every
// row, also when nothing was saved.
TEST_F(GroupEditors, SavingChangesOnlyWhatTheModeNamesAndPops)
{
    const QString me = UserInfoManager::sharedInstance()->getLoginUserId();
    auto ownNick = [&](const GroupObjectPtr &g) {
        for (const auto &m : g->members())
            if (m->userId() == me)
                return m->groupNickName();
        // A marker that no row expects, so a save that dropped the user from the member list fails
        // instead of passing as an empty nickname.
        return QStringLiteral("<not a member>");
    };
    const struct
    {
        const char *name;
        QString title;
        // startNick and passed differ in the "new nickname" row: the member has no nickname in the
        // group, yet the field must start with the text handed over by the caller.
        QString startNick; // the member's nickname in the group
        QString passed; // what the detail row showed
        QString typed;
        QStringList calls;
        QString nickAfter;
        QString nameAfter;
    } cases[] = {
        { "rename", kNameTitle, QString(), QString(), QStringLiteral("老家"), { "name" }, QString(),
            QStringLiteral("老家") },
        { "unchanged nickname", kNickTitle, QStringLiteral("小弟"), QStringLiteral("小弟"),
            QStringLiteral("小弟"), {}, QStringLiteral("小弟"), QStringLiteral("家人") },
        { "emptied nickname", kNickTitle, QStringLiteral("小弟"), QStringLiteral("小弟"), QStringLiteral(""),
            { "nick" }, QStringLiteral(""), QStringLiteral("家人") },
        { "new nickname", kNickTitle, QString(), QStringLiteral("演示一号"), QStringLiteral("阿一"),
            { "nick" }, QStringLiteral("阿一"), QStringLiteral("家人") },
        { "too long a nickname", kNickTitle, QStringLiteral("小弟"), QStringLiteral("小弟"),
            QString(13, QChar(0x5bb6)), {}, QStringLiteral("小弟"), QStringLiteral("家人") },
    };
    for (const auto &c : cases) {
        // The recorder is shared by all rows, so calls left from the previous one would break the
        // comparison.
        recorder.calls.clear();
        const GroupObjectPtr g = demoGroup(true, c.startNick);
        auto *editor = openEditor(c.title, g, c.passed);
        if (c.title == kNickTitle)
            EXPECT_EQ(editor->textField()->text(), c.passed) << c.name;
        editor->textField()->setText(c.typed);
        // Called directly, not through the button, so the overlong row reaches the save although
        // its button would be disabled; the limit has to hold here too. The call pops the editor,
        // so the checks after it read only the group, the recorder and the stack.
        editor->completeModifiction();
        EXPECT_EQ(recorder.calls, c.calls) << c.name;
        EXPECT_EQ(ownNick(g), c.nickAfter) << c.name;
        EXPECT_EQ(g->name(), c.nameAfter) << c.name;
        // The stack held root and editor, so a size of 1 means that only the root is left.
        EXPECT_EQ(nav->viewControllers().size(), 1) << c.name;
    }
}

// The signed-in user is missing from the member list, so there is no record to take a nickname
// from or write one to. A save must neither report success nor put the text on 二哥, the only member
// there is.
TEST_F(GroupEditors, ANonMemberStartsEmptyAndSavesNothing)
{
    auto g = group(QStringLiteral("200001"), QStringLiteral("家人"),
        { member(QStringLiteral("100002"), QStringLiteral("200001"), QStringLiteral("二哥")) });
    auto *editor = openEditor(kNickTitle, g);
    EXPECT_TRUE(editor->textField()->text().isEmpty());
    EXPECT_EQ(editor->countLabel()->text(), QStringLiteral("0/24"));
    EXPECT_TRUE(renderWidget(nav.get(), QStringLiteral("group_nick_editor")));
    editor->textField()->setText(QStringLiteral("路人"));
    editor->completeModifiction();
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(g->members().first()->groupNickName(), QStringLiteral("二哥"));
}

// The province decides: without it the city alone is not shown and the row reads 未设置, while a
// province without a city stands by itself. A null profile gives the same text as an empty one.
TEST(GroupMemberInfo, RegionJoinsProvinceAndCityOrSaysNotSet)
{
    const struct
    {
        QString province, city, shown;
    } cases[] = {
        { QStringLiteral("广东"), QStringLiteral("深圳"), QStringLiteral("广东深圳") },
        { QStringLiteral("广东"), QString(), QStringLiteral("广东") },
        { QString(), QStringLiteral("深圳"), QStringLiteral("未设置") },
        { QString(), QString(), QStringLiteral("未设置") },
    };
    for (const auto &c : cases) {
        auto p = std::make_shared<UserBaseInfo>();
        p->setProvince(c.province);
        p->setCity(c.city);
        EXPECT_EQ(GroupMemberInfoView::regionText(p), c.shown) << c.shown.toStdString();
    }
    EXPECT_EQ(GroupMemberInfoView::regionText(nullptr), QStringLiteral("未设置"));
}

// The expected height is measured with the same 15 and 230 the row has to use, then 30 is added
// and the sum rounded up, so a fraction cannot cut the last line. An empty signature adds no line
// and leaves exactly 30.
TEST(GroupMemberInfo, SignatureRowIsItsLinesPlus30)
{
    const double line = ContactGroupCell::heightForString(QStringLiteral("一"), 15, 230);
    const double three = ContactGroupCell::heightForString(QStringLiteral("一\n二\n三"), 15, 230);
    // Guards the measurement itself: if line breaks were ignored, three would equal one line and
    // the row check below would prove little.
    EXPECT_GT(three, 2.5 * line);
    EXPECT_EQ(
        GroupMemberInfoView::signatureRowHeight(QStringLiteral("一\n二\n三")), int(std::ceil(three + 30)));
    EXPECT_EQ(GroupMemberInfoView::signatureRowHeight(QString()), 30);
}

// Pushed over the group tab as the group detail pushes them: each takes the whole height under the
// bar, where the tab strip was, and its background ends there, inside the window.
TEST_F(GroupEditors, TheScreensFillTheAppWindowWithoutALayoutFault)
{
    struct Case
    {
        const char *what;
        // A factory, so each screen is built only when its turn comes, after the previous one has
        // been checked.
        std::function<ViewController *()> make;
    };
    const Case cases[] = {
        { "group name",
            [this] { return new ModifyGroupTalkInfoViewController(kNameTitle, demoGroup(true)); } },
        { "own nickname",
            [this] { return new ModifyGroupTalkInfoViewController(kNickTitle, demoGroup(true)); } },
        { "member info",
            [] {
                return new GroupMemberInfoView(
                    member(QStringLiteral("100005"), QStringLiteral("200001"), {}));
            } },
    };
    // fillingFaults describes what it finds as text, so an empty result means no fault and a
    // failure prints the description.
    for (const Case &c : cases)
        EXPECT_EQ(HostedScreen::fillingFaults(c.make(), 2), "") << c.what;
}

// The screen's background is a small pattern repeated over it: along one line of pixels below the
// field its stripes recur every tile, where a picture stretched over the screen crosses it once.
TEST_F(GroupEditors, TheBackgroundPatternRepeatsOverTheScreen)
{
    // The height check keeps the sampled line, 40 pixels above the bottom, well down the screen.
    // Each pixel is compared with its left neighbour, hence the start at x = 1; a plain colour
    // would give 0 changes, a repeating pattern has to give at least 20.
    ModifyGroupTalkInfoViewController *editor = openEditor(kNameTitle, demoGroup(true));
    const QImage shown = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shown.height(), 300);
    const int y = shown.height() - 40;
    int changes = 0;
    for (int x = 1; x < shown.width(); ++x)
        changes += shown.pixel(x, y) != shown.pixel(x - 1, y) ? 1 : 0;
    EXPECT_GE(changes, 20) << "the pattern changes colour " << changes << " times along a line";
}

TEST_F(GroupEditors, MemberInfoShowsTheCachedProfileThenTheFetchedOne)
{
    // The manual clock moves only when a test advances it, and the waits below never do, so it is
    // taken out before the fetch.
    platform::TimerSource::setInstance(nullptr);
    // The stored profile is read, changed and written back, so fields not touched here survive,
    // among them the nickname the header shows after the fetch.
    ServiceDatabase::Profile stored = server.database().profile(QStringLiteral("100005"));
    stored.province = QStringLiteral("广东");
    stored.city = QStringLiteral("深圳");
    stored.sign = QStringLiteral("第一行\n第二行\n第三行");
    server.database().setProfile(QStringLiteral("100005"), stored);
    // The cached profile differs from the service's in nickname and has no region, so each stage
    // of the screen can be told apart.
    auto cached = std::make_shared<UserBaseInfo>();
    cached->setVoxlinId(QStringLiteral("100005"));
    cached->setNickname(QStringLiteral("旧名"));
    cached->setPhoneNum(QStringLiteral("13800000005"));
    UserBL().updateBaseInfo(cached);
    // The screen may be built only once the cached profile can be read back, or its first header
    // would not show 旧名.
    ASSERT_TRUE(testutil::waitUntil(
        [] { return UserBL().getLocalFriendInfoById(QStringLiteral("100005")) != nullptr; }, testutil::kWaitMs));

    auto m = member(QStringLiteral("100005"), QStringLiteral("200001"), QStringLiteral("五弟"));
    // The member helper sets the id on the member only; the profile inside it needs its own.
    m->userBaseInfo()->setVoxlinId(QStringLiteral("100005"));
    GroupMemberInfoView screen(m);
    screen.resize(320, 548);
    screen.loadViewIfNeeded();
    ASSERT_TRUE(screen.headView());
    // These checks must follow the load with no wait between, since the fetched profile replaces
    // both texts.
    EXPECT_EQ(screen.headView()->nameLabel()->text(), QStringLiteral("旧名"));
    EXPECT_EQ(screen.regionRow()->_lblValue()->fullText(), QStringLiteral("未设置"));

    // The region is the signal to wait for because the cached profile has none: 广东深圳 can come only
    // from the service.
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return screen.regionRow()->_lblValue()->fullText() == QStringLiteral("广东深圳"); }, testutil::kWaitMs));
    EXPECT_EQ(screen.headView()->nameLabel()->text(), QStringLiteral("演示五号"));
    EXPECT_EQ(screen.headView()->labGroupName()->text().contains(QStringLiteral("五弟")), true)
        << screen.headView()->labGroupName()->text().toStdString();
    EXPECT_EQ(screen.signatureRow()->height(), GroupMemberInfoView::signatureRowHeight(stored.sign));
    // The title must be centred again after the row grew to three lines; one pixel is allowed for
    // whole-number rounding.
    const QLabel *title = screen.signatureRow()->_lblName();
    EXPECT_NEAR(title->geometry().center().y(), screen.signatureRow()->height() / 2, 1);
    // No picture at all: the tap on the photo lifts nothing.
    screen.onTouchUsrHead();
    EXPECT_FALSE(screen.userHeadImageView()->isVisible());
    EXPECT_TRUE(renderWidget(&screen, QStringLiteral("group_member_info")));
}

} // namespace
