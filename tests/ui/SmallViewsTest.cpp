/*
 * Tests a set of small widgets and helpers: the system SMS sender and its desktop dialog, a text
 * view with a length cap, a cell with signature and avatar, a no-network page, text field and
 * button helpers, and a themed search bar. Whatever would leave the process is replaced first: the
 * composer, the URL opener and the avatar download are fakes, and theme packs are small files
 * written into the caches directory. Each test then acts as a user or caller would and checks the
 * widget or what the fake recorded. The theme tests depend on order: the pack's file must exist
 * before the colours are loaded from it.
 */
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>

#include "WidgetTestSupport.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/gui/FakeSmsComposer.h"
#include "platform/gui/LinuxSmsComposer.h"
#include "platform/NotificationCenter.h"
#include "support/TestUtil.h"
#include "ui/ButtonBlock.h"
#include "ui/CustomSearchBar.h"
#include "ui/MoreCell.h"
#include "ui/NetWrongView.h"
#include "ui/SystemSmsOperate.h"
#include "ui/TextFieldAdditions.h"
#include "ui/ThemeConfigManager.h"
#include "ui/UIPlaceHolderTextView.h"

namespace {

using Result = platform::SmsComposer::Result;

// Stands for a screen that can reload its page and counts the requests. Because it has Q_OBJECT
// inside a .cpp file, the generated .moc must be included at the end of this file.
class WebScreen : public QWidget, public ReloadsWebPage
{
    Q_OBJECT
public:
    int reloads = 0;
    void reloadWebViewData() override { ++reloads; }
};

// Installs the fake composer for one scope. The fake is a member, so it is fully built when the
// constructor body registers it and still alive when the destructor clears the pointer; the global
// instance never points at a dead object.
struct FakeComposerScope
{
    FakeComposerScope() { platform::SmsComposer::setInstance(&fake); }
    ~FakeComposerScope() { platform::SmsComposer::setInstance(nullptr); }
    platform::FakeSmsComposer fake;
};

} // namespace

TEST(SystemSms, NumbersJoinedByCommasOpenOneComposerWithEachRecipient)
{
    auto window = uitest::makeMainWindow();
    FakeComposerScope scope;
    auto *sms = SystemSmsOperate::sharedInstance();
    // The sender is a shared object that outlives this test, while the provider refers to a local
    // window. The provider set near the end, which returns null, also drops that reference.
    sms->setHostProvider([&] { return window.get(); });

    // The joined string is split into one recipient per number for a single composer, while
    // sendNum keeps the string as it was passed.
    sms->sendSystemSMS("13800001111,13900002222");
    ASSERT_EQ(scope.fake.presentations().size(), 1);
    EXPECT_EQ(scope.fake.presentations()[0].recipients, (QStringList { "13800001111", "13900002222" }));
    EXPECT_EQ(scope.fake.presentations()[0].body, "");
    EXPECT_EQ(scope.fake.presentations()[0].host, window.get());
    EXPECT_EQ(sms->sendNum(), "13800001111,13900002222");
    // Finishing the composer with a result must also dismiss it, exactly once.
    EXPECT_TRUE(scope.fake.finish(Result::Sent));
    EXPECT_EQ(scope.fake.dismissCount(), 1);

    sms->sendSystemSMSByArray({ "10086" }, "邀请你使用免费电话");
    ASSERT_EQ(scope.fake.presentations().size(), 2);
    EXPECT_EQ(scope.fake.presentations()[1].body, "邀请你使用免费电话");

    // A device that cannot send, or no screen to show it on: nothing opens and nothing is said.
    scope.fake.setCanSendText(false);
    sms->sendSystemSMSBody("10010", "hi");
    // Sending is allowed again so that the next attempt can fail only for want of a host. The
    // count of 2 comes from the two earlier sends.
    scope.fake.setCanSendText(true);
    sms->setHostProvider([] { return nullptr; });
    sms->sendSystemSMS("10010");
    EXPECT_EQ(scope.fake.presentations().size(), 2);
}

// Spaces and dashes are dropped from a number and a leading plus is kept. Entries without digits
// vanish, as does a run of 40 digits, and "10086?body=x" shrinks to 10086, so a recipient cannot
// add a field of its own. In the text, & becomes %26 and = becomes %3D, so neither can end the
// body early. An empty text leaves the body field out.
TEST(SystemSms, SmsUrlKeepsOnlyNumbersAndEncodesTheText)
{
    const struct
    {
        QStringList recipients;
        QString body;
        QString url;
    } cases[] = {
        { { "13800001111", "139 0000 2222" }, "", "sms:13800001111,13900002222" },
        { { "+86-138-0000-1111" }, "a b&c=d", "sms:+8613800001111?body=a%20b%26c%3Dd" },
        { { "abc", "", "+", "10086?body=x" }, "你好", "sms:10086?body=%E4%BD%A0%E5%A5%BD" },
        { { QString(40, u'1') }, "", "sms:" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::SmsComposer::smsUrl(c.recipients, c.body).toString(QUrl::FullyEncoded), c.url)
            << c.recipients.join('|').toStdString();
}

TEST(SystemSms, DesktopComposerHandsTheUrlOnAndReportsTheOutcome)
{
    auto window = uitest::makeMainWindow();
    platform::LinuxSmsComposer composer;
    QList<QUrl> opened;
    bool openerSucceeds = true;
    // Records the URL in place of opening it. The success flag is captured by reference, so each
    // case sets it before pressing a button.
    composer.setUrlOpener([&](const QUrl &url) {
        opened << url;
        return openerSucceeds;
    });
    // The outcome depends on both the button and the opener: a sent message needs the opener to
    // succeed, a refused URL counts as failed, and cancelling never reaches the opener.
    const struct
    {
        bool send;
        bool openerOk;
        Result expected;
    } cases[] = { { true, true, Result::Sent }, { true, false, Result::Failed },
        { false, true, Result::Cancelled } };
    for (const auto &c : cases) {
        openerSucceeds = c.openerOk;
        opened.clear();
        // Empty until the callback runs, which tells "no report" apart from any of the three
        // results.
        std::optional<Result> result;
        composer.present(window.get(), { "13800001111" }, "晚上见", [&](Result r) { result = r; });
        ASSERT_TRUE(composer.dialog());
        // The dialog covers the whole window it is presented in.
        EXPECT_EQ(composer.dialog()->geometry(), window->rect());
        if (c.send && c.openerOk)
            uitest::saveRender(window.get(), "SmsComposeDialog");
        QTest::mouseClick(
            c.send ? composer.dialog()->sendButton() : composer.dialog()->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
        // Cancelling must leave the list empty, sending must hand on exactly one URL.
        EXPECT_EQ(opened.size(), c.send ? 1 : 0);
        if (c.send) {
            EXPECT_EQ(
                opened[0].toString(QUrl::FullyEncoded), "sms:13800001111?body=%E6%99%9A%E4%B8%8A%E8%A7%81");
        }
        composer.dismiss();
    }
    // Without any number the send button waits.
    composer.present(window.get(), {}, "", [](Result) {});
    EXPECT_FALSE(composer.dialog()->sendButton()->isEnabled());
    // Typing a number is enough to enable the button; the empty text does not hold it back.
    QTest::keyClicks(composer.dialog()->recipientsField(), "10086");
    EXPECT_TRUE(composer.dialog()->sendButton()->isEnabled());
    composer.dismiss();
}

// The tag selects the cap: 1 keeps 30 characters, 2 keeps 200, and 0 sets no limit, so 250 stay
// 250. Text of exactly 30 under tag 1 is kept whole.
TEST(PlaceHolderTextView, CapsByTagAndShowsThePlaceholderOnlyWhileEmpty)
{
    const struct
    {
        int tag;
        int pasted;
        int kept;
    } cases[] = { { 1, 40, 30 }, { 2, 250, 200 }, { 0, 250, 250 }, { 1, 30, 30 } };
    for (const auto &c : cases) {
        UIPlaceHolderTextView view;
        view.setTag(c.tag);
        view.setPlaceHolder("说点什么吧");
        // The text goes in as one block, so the cap must cut an insertion that overshoots it and
        // not just stop further typing.
        view.insertPlainText(QString(c.pasted, u'字'));
        EXPECT_EQ(view.toPlainText().size(), c.kept) << c.tag;
    }

    UIPlaceHolderTextView view;
    view.resize(300, 120);
    view.setPlaceHolder("请输入您的意见");
    view.show();
    ASSERT_NE(view.placeHolderLabel(), nullptr);
    // The label carries its tag as a dynamic property, so the number is part of what callers can
    // look up.
    EXPECT_EQ(view.placeHolderLabel()->property("tag").toInt(), 999);
    EXPECT_TRUE(view.placeHolderLabel()->isVisible());
    uitest::saveRender(&view, "UIPlaceHolderTextView");
    // The placeholder must follow every way the text changes: typing hides it, deleting the last
    // character brings it back, and setting text from code hides it again.
    QTest::keyClicks(&view, "a");
    EXPECT_FALSE(view.placeHolderLabel()->isVisible());
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_TRUE(view.placeHolderLabel()->isVisible());
    view.setText("已有内容");
    EXPECT_FALSE(view.placeHolderLabel()->isVisible());
}

TEST(MoreCellTest, SignatureSetsTheRowHeight)
{
    EXPECT_EQ(MoreCell::heightForString("", 16, 230), 0);
    const double oneLine = MoreCell::heightForString("短", 16, 230);
    // Twenty wide characters do not fit into a width of 230 and wrap. Asking for more than 1.5
    // times the single line proves the second line without fixing the font's exact line height.
    const double twoLines = MoreCell::heightForString(QString(20, u'长'), 16, 230);
    EXPECT_GT(twoLines, oneLine * 1.5);

    MoreCell cell;
    cell.labelText()->setFullText("个性签名");
    cell.labelText()->setGeometry(15, 11, 80, 22);
    cell.setSign(QString(20, u'长'));
    // The text height plus 5 is rounded up before 25 is added: a text of 38.4 gives 43.4, then 44,
    // and a cell of 69.
    EXPECT_EQ(cell.height(), int(std::ceil(twoLines + 5)) + 25);
    EXPECT_EQ(cell.signature()->geometry().topLeft(), QPoint(71, 11));
    EXPECT_EQ(cell.findChildren<QTextEdit *>().size(), 1);
    cell.setSign("第二条");
    EXPECT_EQ(cell.findChildren<QTextEdit *>().size(), 2); // the earlier one stays
    uitest::saveRender(&cell, "MoreCell");
}

TEST(MoreCellTest, AvatarComesFromTheCacheOrADownloadThatStillFindsItsRow)
{
    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    // Atomic so that a download may count from another thread while the test polls the value.
    std::atomic<int> stores { 0 };
    auto &source = MoreCell::AvatarSource::instance();
    // A null picture means "not cached" and sends the cell on to the download. Only the 4 by 4
    // size is checked, never the pixels.
    source.cachedImage = [](const QString &url) { return url == "cached" ? QPixmap(4, 4) : QPixmap(); };
    // Every address except "good" yields bytes that are no picture, which stands for a broken
    // answer from the server.
    source.download = [png](const QString &url) { return url == "good" ? png : QByteArray("not an image"); };
    source.store = [&stores](const QString &, const QByteArray &) { ++stores; };
    MoreCell cell;
    cell.downLoadHeadImage("cached");
    EXPECT_EQ(cell.headImage()->pixmap().size(), QSize(4, 4));
    cell.downLoadHeadImage("good");
    EXPECT_NE(cell.headImage()->pixmap().size(), QSize(8, 8)); // the placeholder meanwhile
    EXPECT_TRUE(testutil::waitUntil([&] { return cell.headImage()->pixmap().size() == QSize(8, 8); }));
    EXPECT_EQ(stores, 1);

    // A picture that does not decode is not kept; a row gone before its picture arrives is skipped.
    cell.downLoadHeadImage("bad");
    const QSize placeholder = cell.headImage()->pixmap().size();
    // This row starts a download and is deleted before the result can be shown. The picture is
    // still stored, which brings the count from 1 to 2; the bad one adds nothing.
    auto *gone = new MoreCell;
    gone->downLoadHeadImage("good");
    delete gone;
    EXPECT_TRUE(testutil::waitUntil([&] { return stores == 2; }));
    // Runs what is still queued for the widgets, so a late delivery to either row would happen
    // before the last check.
    QCoreApplication::processEvents();
    EXPECT_EQ(cell.headImage()->pixmap().size(), placeholder);
}

TEST(NetWrongViewTest, ATapReloadsAScreenThatCanReload)
{
    WebScreen screen;
    screen.resize(320, 504);
    auto *page = new NetWrongView(screen.rect(), &screen, &screen);
    screen.show();
    const auto labels = page->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains("呃，连不上网络"));
    EXPECT_TRUE(texts.contains("请重新连接网络后，点击屏幕重试"));
    uitest::saveRender(page, "NetWrongView");
    // The click lands near the button's corner, so a tap does not have to hit the middle.
    QTest::mouseClick(page->tapButton(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(screen.reloads, 1);

    // A plain widget does not implement the reload interface. The page must notice that on the
    // click, and getting past it without a crash is the whole check.
    QWidget plain;
    auto *other = new NetWrongView(QRect(0, 0, 320, 400), &plain, &plain);
    other->tapButton()->click(); // a screen without reload: nothing happens
}

TEST(SmallHelpers, LeftIconPlaceholderAndButtonCallback)
{
    for (int type : { 0, 1, 7 }) {
        QLineEdit field;
        setLeftViewIcon(&field, "contact_user_head.png", "请输入手机号", type);
        EXPECT_EQ(field.placeholderText(), "请输入手机号") << type;
        EXPECT_TRUE(field.isClearButtonEnabled());
        // The second call must replace the icon of the first: after two calls the field still
        // holds one action.
        setLeftViewIcon(&field, "contact_user_head.png", "请输入密码", type);
        EXPECT_EQ(field.actions().size(), 1) << type;
    }

    QPushButton button;
    int first = 0, second = 0;
    handleControlEvent(&button, [&] { ++first; });
    button.click();
    // A new callback takes the place of the old one, so the second click leaves the first counter
    // at 1.
    handleControlEvent(&button, [&] { ++second; });
    button.click();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(SmallHelpers, SearchBarPlaceholderTakesTheThemeColour)
{
    CustomSearchBar plain;
    EXPECT_EQ(plain.palette().color(QPalette::PlaceholderText), QColor(Qt::gray));
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName("13800000001", "x");
    settings->saveThemePackID("4");
    testutil::writeFile(user_caches_dir() + "/ThemePack_4/themecfg.txt",
        R"({"theme": {"public_search_bar_text_placehold_color": "#112233"}})");
    // Loads the colours from the pack's file, so the file and the pack number must be in place
    // first. The bar built next picks the colour up in its constructor.
    ThemeConfigManager::sharedInstance()->setThemeCfgColor();
    CustomSearchBar themed;
    EXPECT_EQ(themed.palette().color(QPalette::PlaceholderText), QColor("#112233"));
}

TEST(SmallHelpers, SearchBarPlaceholderFollowsAThemeAppliedWhileItIsOpen)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName("13800000001", "x");
    settings->saveThemePackID("0");
    auto window = uitest::makeMainWindow();
    auto *bar = new CustomSearchBar(window.get());
    bar->setGeometry(10, 10, 300, 40);
    // The bar gets its own style sheet, so the theme's placeholder colour has to show even where a
    // sheet sets the look.
    bar->setStyleSheet("font-size: 24px; background: white;");
    bar->setPlaceholderText("搜索国家或地区");
    bar->show();
    // Looks for one pixel within 40 of the colour in each channel, which allows for smoothed glyph
    // edges. For #e0301e, which is 224, 48, 30, neither the white background nor the grey
    // placeholder comes close, as their green is far too high.
    const auto placeholderHas = [&](QColor colour) {
        const QImage shot = bar->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (const QColor c = shot.pixelColor(x, y); qAbs(c.red() - colour.red()) < 40
                    && qAbs(c.green() - colour.green()) < 40 && qAbs(c.blue() - colour.blue()) < 40)
                    return true;
        return false;
    };
    const QColor themed("#e0301e");
    // Checked before the theme is applied, so that a later match can come only from the theme.
    EXPECT_FALSE(placeholderHas(themed));

    // The user applies a theme: the colour file is read again and open screens are told.
    settings->saveThemePackID("8");
    testutil::writeFile(user_caches_dir() + "/ThemePack_8/themecfg.txt",
        R"({"theme": {"public_search_bar_text_placehold_color": "#e0301e"}})");
    // The colours are loaded before the notice goes out, because the bar takes its new colour when
    // the notice arrives.
    ThemeConfigManager::sharedInstance()->setThemeCfgColor();
    platform::NotificationCenter::defaultCenter()->postNotification("nfThemePackChange004");
    EXPECT_TRUE(placeholderHas(themed)) << "the placeholder is drawn in the theme's colour";
    uitest::saveRender(window.get(), "CustomSearchBar_themed");

    // Back to the built-in theme: grey again.
    settings->saveThemePackID("0");
    // No reload of the colours is asked for here: saving the pack number and posting the notice
    // are enough to bring the grey back.
    platform::NotificationCenter::defaultCenter()->postNotification("nfThemePackChange004");
    EXPECT_FALSE(placeholderHas(themed));
    EXPECT_EQ(bar->palette().color(QPalette::PlaceholderText), QColor(Qt::gray));
}

#include "SmallViewsTest.moc"
