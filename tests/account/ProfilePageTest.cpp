// The own profile page over a signed-in account: what each row shows for the profile's values (renders
// in build/renders), the avatar sheet, an avatar upload that succeeds or fails, and a saved nickname
// reaching the shared profile.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include "ProfileScreensSupport.h"
#include "account/ModifyNicknameViewController.h"
#include "account/ProfileHooks.h"
#include "account/UserinfoViewController.h"
#include "platform/gui/FakeImagePicker.h"
#include "platform/TimerSource.h"
#include "support/Renders.h"
#include "ui/ActionSheet.h"
#include "ui/AspectImageView.h"
#include "ui/MoreCell.h"
#include "ui/PaintedRow.h"

namespace {

using Row = UserinfoViewController::Row;

// The fixture puts a fake image picker in front of the screens and holds the account's own profile
// row. `page` is the page opened last: after a pop it still points at the popped one, so a test
// calls open() again before it reads rows.
class ProfilePage : public ProfileScreens
{
protected:
    // The base runs first because its fetch leaves the own row that ownRow() looks up here. If
    // that set-up fails, control still comes back to this method, and the null check then stops
    // the test body from running on a missing profile.
    void SetUp() override
    {
        ProfileScreens::SetUp();
        platform::ImagePicker::setInstance(&picker);
        profile = ownRow();
        ASSERT_NE(profile, nullptr);
    }
    void TearDown() override
    {
        // The picker and the clock are members of this fixture, so the global pointers to them are
        // taken back before it is destroyed. The clock goes before the base tears the screens
        // down.
        platform::ImagePicker::setInstance(nullptr);
        platform::TimerSource::setInstance(nullptr);
        ProfileScreens::TearDown();
    }

    // Builds a new page on each call from the values `profile` has at that moment, so a test
    // changes the profile first and opens afterwards. The profile is handed over before the push,
    // and the push is not animated.
    UserinfoViewController *open()
    {
        page = new UserinfoViewController;
        page->setUserinfo(profile);
        nav->pushViewController(page, false);
        return page;
    }
    // Reads the row's ordinary value label. A signature that is set appears in its own text view
    // instead, and this then returns an empty string for that row.
    QString value(Row row) const { return page->cell(row)->labelAdded()->text(); }
    // Searches the whole widget tree below `over` and counts a sheet as open as soon as one exists
    // there, whether or not it is visible.
    static bool sheetOpen(QWidget *over) { return !over->findChildren<ActionSheet *>().isEmpty(); }

    platform::FakeImagePicker picker;
    UserBaseInfoPtr profile;
    UserinfoViewController *page = nullptr;
};

TEST_F(ProfilePage, EmptyProfileShowsDefaultsAndTheAvatarOffersAPicture)
{
    // One update clears both picture URLs: the badge and the change sheet below are expected for
    // an account without a picture. Sex 0 is the unset value.
    profile->update([](UserBaseInfo::Fields &f) {
        f.faceUrl = f.large = f.birthday = f.province = f.city = f.signature = QLatin1String("");
        f.friendSex = 0;
    });
    open();
    renderWidget(nav, QStringLiteral("profile-page-empty"));
    QLabel *avatar = page->cell(UserinfoViewController::AvatarRow)->headImage();
    const auto badges = avatar->findChildren<QLabel *>(QStringLiteral("badge"));
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges.first()->text(), QStringLiteral("求真相"));
    // A strip over the avatar's lower part, across its width down to its foot (the rounded avatar
    // clips it there), its text whole.
    const QRect badge = badges.first()->geometry();
    EXPECT_EQ(badge.left(), 0);
    EXPECT_EQ(badge.width(), avatar->width());
    EXPECT_GT(badge.top(), avatar->rect().center().y());
    EXPECT_GE(badge.bottom(), avatar->rect().bottom());
    EXPECT_LE(badges.first()->sizeHint().width(), badge.width());
    EXPECT_EQ(value(UserinfoViewController::SexRow), QStringLiteral("未设置"));
    EXPECT_EQ(value(UserinfoViewController::BirthdayRow), QStringLiteral("年龄对外保密，仅公开生日"));
    // isVisibleTo asks whether the cake would show if the page were shown, so the answer does not
    // depend on the state of the window around it.
    EXPECT_FALSE(page->cell(UserinfoViewController::BirthdayRow)->birthdayCakeImageView()->isVisibleTo(page));
    EXPECT_EQ(value(UserinfoViewController::SignatureRow), QStringLiteral("未设置"));
    // 44 is the height without a signature; a longer text raises it, as SignatureSetsItsRowHeight
    // checks.
    EXPECT_EQ(page->rowHeight(UserinfoViewController::SignatureRow), 44);
    // No large picture to show: a tap on the avatar opens the change sheet.
    page->onClickImage();
    EXPECT_TRUE(sheetOpen(page));
    renderWidget(nav, QStringLiteral("profile-page-avatar-sheet"));
}

// The same profile object is changed before each open, and each page is popped before the next
// case. A stored region comes first; with province and city both empty the row falls back to the
// home location of the account's phone number.
TEST_F(ProfilePage, SexAndRegionRows)
{
    struct Case
    {
        int sex;
        const char *shown;
    };
    for (const Case &c : { Case { 0, "未设置" }, Case { 1, "男" }, Case { 2, "女" } }) {
        profile->setFriendSex(c.sex);
        open();
        EXPECT_EQ(value(UserinfoViewController::SexRow), QString::fromUtf8(c.shown));
        nav->popViewController(false);
    }

    struct Region
    {
        const char *label;
        const char *province;
        const char *city;
        // A null entry makes an empty function, which stands for a lookup that has not been
        // installed.
        std::function<QString(const QString &)> lookup;
        const char *shown;
    };
    // Province and city are joined by a space that stays when the city is empty, hence "日本 ". From
    // the home location the last two characters are cut: "广东深圳移动" leaves "广东深圳", while "移动" leaves
    // nothing and the row shows "未设置".
    const Region regions[] = {
        { "province and city", "广东", "深圳", nullptr, "广东 深圳" },
        { "province without city", "日本", "", nullptr, "日本 " },
        { "home location, last two cut", "", "",
            [](const QString &n) {
                // Answers for the account's own number only, so the expected text also proves that
                // the page asks with exactly this number.
                return n == QLatin1String("13800000001") ? QStringLiteral("广东深圳移动") : QString();
            },
            "广东深圳" },
        { "home location too short", "", "", [](const QString &) { return QStringLiteral("移动"); },
            "未设置" },
        { "no lookup yet", "", "", nullptr, "未设置" },
    };
    for (const Region &r : regions) {
        SCOPED_TRACE(r.label);
        // The hook belongs to a shared instance and outlives the test. The table ends with a null
        // lookup, which leaves the hook empty for the tests that follow.
        ProfileHooks::instance().phoneNumberAttributionTo = r.lookup;
        profile->setProvince(QString::fromUtf8(r.province));
        profile->setCity(QString::fromUtf8(r.city));
        open();
        EXPECT_EQ(value(UserinfoViewController::RegionRow), QString::fromUtf8(r.shown));
        if (QLatin1String(r.label) == QLatin1String("home location, last two cut"))
            renderWidget(nav, QStringLiteral("profile-page-region-fallback"));
        nav->popViewController(false);
    }
}

TEST_F(ProfilePage, BirthdayTextAndCakeOnAFakeClock)
{
    struct Case
    {
        const char *label;
        QDate today;
        const char *birthday;
        const char *shown;
        bool cake;
        int cakeX;
        double opacity;
    };
    // Leading zeros of month and day are dropped from the text, and each dropped zero moves the
    // cake 8 to the right: 156 with none, 164 with one, 172 with both. The cake is opaque on the
    // day itself and half transparent two or five days ahead. A text without dashes is shown as it
    // stands, without a cake.
    const Case cases[] = {
        { "today, both zeros", QDate(2026, 3, 4), "1990-03-04", "1990年3月4日", true, 172, 1.0 },
        { "in two days, one zero", QDate(2026, 3, 12), "1990-03-14", "1990年3月14日", true, 164, 0.5 },
        { "in five days, no zero", QDate(2026, 11, 6), "1990-11-11", "1990年11月11日", true, 156, 0.5 },
        { "far away", QDate(2026, 6, 1), "1990-11-11", "1990年11月11日", false, 0, 0 },
        { "not a date", QDate(2026, 6, 1), "19901111", "19901111", false, 0, 0 },
    };
    platform::TimerSource::setInstance(&clock);
    std::int64_t now = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Ten in the morning local time, so that the date on the clock is the case's own date in
        // whatever time zone the test runs.
        const std::int64_t target = QDateTime(c.today, QTime(10, 0)).toMSecsSinceEpoch();
        // advance() takes a step, not a time, so `now` tracks where the clock stands, starting
        // from 0. The step into the fourth case is negative, from November back to June; without
        // it that birthday would still be five days off and the cake would show.
        clock.advance(target - now);
        now = target;
        profile->setBirthday(QString::fromUtf8(c.birthday));
        open();
        EXPECT_EQ(value(UserinfoViewController::BirthdayRow), QString::fromUtf8(c.shown));
        QLabel *cake = page->cell(UserinfoViewController::BirthdayRow)->birthdayCakeImageView();
        EXPECT_EQ(cake->isVisibleTo(page), c.cake);
        // Place and opacity are compared only for a cake that shows; the zeros in the other cases
        // are fillers.
        if (c.cake) {
            EXPECT_EQ(cake->geometry(), QRect(c.cakeX, 12, 15, 15));
            EXPECT_DOUBLE_EQ(cake->property("opacity").toDouble(), c.opacity);
        }
        if (QLatin1String(c.label) == QLatin1String("today, both zeros"))
            renderWidget(nav, QStringLiteral("profile-page-birthday-today"));
        nav->popViewController(false);
    }
}

TEST_F(ProfilePage, SignatureSetsItsRowHeight)
{
    profile->setSignature(
        QStringLiteral("第一行签名文字很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长"));
    open();
    // The measured text height is rounded up before the 25 is added: a text measuring 38.2 would
    // give 39 + 25 = 64. Truncating instead would leave the row a fraction too low for its last
    // line.
    const int expected = int(std::ceil(MoreCell::heightForString(profile->signature(), 16, MoreCell::kSignatureWidth))) + 25;
    EXPECT_EQ(page->rowHeight(UserinfoViewController::SignatureRow), expected);
    EXPECT_GT(expected, 44 + 10) << "a two-line text makes the row taller";
    MoreCell *cell = page->cell(UserinfoViewController::SignatureRow);
    EXPECT_EQ(cell->height(), expected);
    // The signature goes into the text view, so the ordinary label has to stay empty or both texts
    // would be painted in one row.
    EXPECT_EQ(value(UserinfoViewController::SignatureRow), QString());
    ASSERT_NE(cell->signature(), nullptr);
    EXPECT_EQ(cell->signature()->toPlainText(), profile->signature());
    // Its lines stay clear of the row's arrow and all of them fit the signature's height.
    QTextEdit *sign = cell->signature();
    EXPECT_LT(sign->geometry().right() + PaintedRow::kTextGap, cell->imageIcon()->geometry().left())
        << sign->geometry().right() << " " << cell->imageIcon()->geometry().left();
    EXPECT_LE(sign->document()->size().height(), sign->height());
    renderWidget(nav, QStringLiteral("profile-page-signature"));
}

TEST_F(ProfilePage, AvatarUploadSucceedsOrPutsThePreviousPictureBack)
{
    // Both URLs start empty, so that finding them empty after the failed upload shows that nothing
    // was stored, and a filled one later can only come from the successful upload.
    profile->update([](UserBaseInfo::Fields &f) { f.faceUrl = f.large = QLatin1String(""); });
    open();
    QImage picked(800, 600, QImage::Format_RGB32);
    picked.fill(Qt::red);

    // An upload whose token stays expired after the renewal is given up: the waiting notice goes, the
    // alert says so and nothing of the profile changes.
    FaultInjector::Rule expired;
    expired.kind = FaultInjector::Kind::UploadTokenExpired;
    expired.path = QStringLiteral("/user/set_avatar.php");
    // Two expired answers cover the first upload and the repeat after the renewal. With one, the
    // repeat would go through and no alert would come.
    expired.count = 2;
    server.faults().add(expired);
    page->selectPictureFromPhoto();
    ASSERT_EQ(picker.presentations().size(), 1);
    EXPECT_EQ(picker.presentations().last().source, platform::ImagePicker::Source::PhotoLibrary);
    // Taken before the picker delivers its picture, as the thing to compare with after the
    // failure. Equal cache keys mean the same pixmap, so the check does not depend on comparing
    // pixels.
    const QPixmap before = page->userHeadImageView()->pixmap();
    ASSERT_TRUE(picker.finish(picked));
    // Checked without waiting: the notice has to be up by the time finish() returns.
    EXPECT_TRUE(QvProgressHUD::shareInstance()->isShowing());
    EXPECT_EQ(QvProgressHUD::shareInstance()->labelText(), QStringLiteral("正在上传头像..."));
    ASSERT_TRUE(testutil::waitUntil([] { return !alertMessage().isEmpty(); }));
    EXPECT_EQ(alertMessage(), QStringLiteral("上传失败"));
    EXPECT_TRUE(testutil::waitUntil([] { return !QvProgressHUD::shareInstance()->isShowing(); }));
    EXPECT_TRUE(profile->faceUrl().isEmpty());
    EXPECT_TRUE(profile->large().isEmpty());
    EXPECT_EQ(page->userHeadImageView()->pixmap().cacheKey(), before.cacheKey())
        << "the failed picture stayed";
    renderWidget(nav, QStringLiteral("profile-page-upload-failed"));
    // alertMessage() reports the last visible alert, so an old one left here would answer for the
    // next step and would also break the check for no alert at the end.
    for (AlertView *alert : AlertView::visibleAlerts())
        delete alert;

    // The camera is missing on the desktop.
    page->takePicture();
    EXPECT_EQ(alertMessage(), QStringLiteral("照相机不可用"));
    for (AlertView *alert : AlertView::visibleAlerts())
        delete alert;

    // A successful one: the page's profile takes both URLs.
    page->selectPictureFromPhoto();
    ASSERT_TRUE(picker.finish(picked));
    ASSERT_TRUE(testutil::waitUntil([&] { return !profile->large().isEmpty(); }));
    EXPECT_TRUE(profile->faceUrl().endsWith(QStringLiteral("/avatar/100001_uploadImage.jpg")));
    // The row is looked up again by its id, so the stored profile is checked as well as the object
    // the page holds.
    EXPECT_EQ(ownRow()->large(), profile->large());
    EXPECT_TRUE(alertMessage().isEmpty());
}

TEST_F(ProfilePage, SavedNicknameShowsOnThePageAndInTheSharedProfile)
{
    open();
    page->didSelectRow(UserinfoViewController::NameRow);
    auto *editor = qobject_cast<ModifyNicknameViewController *>(nav->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nicknameTextField()->text(), profile->nickname());
    editor->nicknameTextField()->setText(QStringLiteral("新名字"));
    editor->completeModifiction();
    // The editor leaves as soon as the change is submitted. The new name on the row is waited for
    // separately, since it arrives later.
    EXPECT_EQ(nav->topViewController(), page);
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return value(UserinfoViewController::NameRow) == QStringLiteral("新名字"); }));
    EXPECT_EQ(profile->nickname(), QStringLiteral("新名字")) << "the More tab's profile object";
    // The service's own record is checked too, because the row and the profile object alone would
    // not prove that the change was sent.
    EXPECT_EQ(server.database().profile(QStringLiteral("100001")).nickname, QStringLiteral("新名字"));
    renderWidget(nav, QStringLiteral("profile-page-saved-nickname"));
}

// Needs no account, since the function is static and works on the text alone. The name is the last
// part of the path without the query, with its letter case kept. A name with an encoded slash, a
// space or a last extension that is not a picture's gives an empty result as a whole; it is not
// trimmed into a usable one.
TEST(ProfilePictureNames, OnlyPlainNamesFromUrls)
{
    struct Case
    {
        const char *url;
        const char *name;
    };
    const Case cases[] = {
        { "http://h/avatar/100001_uploadImage.jpg", "100001_uploadImage.jpg" },
        { "http://h/a/b/face.PNG?x=1", "face.PNG" },
        { "http://h/avatar/..%2F..%2Fetc%2Fpasswd.jpg", "" },
        { "http://h/avatar/..", "" },
        { "http://h/avatar/", "" },
        { "http://h/avatar/a b.jpg", "" },
        { "http://h/avatar/face.jpg.sh", "" },
        { "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(
            UserinfoViewController::getimageNameFromUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.name));
    }
}

} // namespace
