// What the app lays over a window with a web page in it: each kind of overlay, put up as the app puts it
// up, covers the page while it is there and lets it show again when it goes. (On a display the engine
// takes its native page window off the screen while covered; the journeys on a display look at that.)
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "WidgetTestSupport.h"
#include "platform/gui/WebView.h"
#include "support/TestUtil.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/DimmedBackdrop.h"
#include "ui/QvProgressHUD.h"
#include "ui/ZuAlertView.h"

namespace {

using platform::FakeWebView;

// A window as a page screen lays it out: a bar on top, the screen below it with the page filling it.
class PageCover : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = uitest::makeMainWindow();
        screen = new QWidget(window.get());
        screen->setGeometry(0, 64, 320, 504);
        page = new FakeWebView(screen);
        page->setGeometry(screen->rect());
        // Made after the screen, so stacked above it, but beside the page rather than over it.
        auto *bar = new QWidget(window.get());
        bar->setGeometry(0, 0, 320, 64);
        screen->show();
        bar->show();
        settled();
    }
    void TearDown() override
    {
        window.reset();
        uitest::flushDeletes();
    }

    // Whether the page is covered once the change has been seen (a turn of the event loop later).
    bool covered()
    {
        settled();
        return page->pageCovered();
    }
    void settled()
    {
        // Fades and bounces run on the manual clock: their ends are reached at once.
        clock.advance(2000);
        QCoreApplication::processEvents();
        uitest::flushDeletes();
        QCoreApplication::processEvents();
    }
    QString coverName() const
    {
        const QWidget *w = page->coveringWidget();
        return w ? QString::fromLatin1(w->metaObject()->className()) : QStringLiteral("nothing");
    }

    uitest::ManualClock clock;
    std::unique_ptr<QWidget> window;
    QWidget *screen = nullptr;
    FakeWebView *page = nullptr;
};

// One kind of overlay: how the app puts it up over the page's window or screen, and how it goes.
struct Overlay
{
    const char *name;
    std::function<std::function<void()>(QWidget *window, QWidget *screen)> putUp;
};

std::vector<Overlay> overlays()
{
    return {
        { "an alert over the key window",
            [](QWidget *, QWidget *) -> std::function<void()> {
                auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("问题"), nullptr,
                    QStringLiteral("取消"), { QStringLiteral("确定") });
                alert->show();
                return [alert] { alert->dismissWithClickedButtonIndex(0); };
            } },
        { "a prompt with a text field",
            [](QWidget *, QWidget *) -> std::function<void()> {
                auto *alert = new AlertView(QString(), QStringLiteral("输入"), nullptr,
                    QStringLiteral("取消"), { QStringLiteral("确定") });
                alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
                alert->show();
                return [alert] { alert->dismissWithClickedButtonIndex(1); };
            } },
        { "an action sheet over the page's screen",
            [](QWidget *, QWidget *screen) -> std::function<void()> {
                auto *sheet
                    = new ActionSheet(QString(), nullptr, QStringLiteral("取消"), { QStringLiteral("分享") });
                sheet->showInView(screen);
                return [sheet] { sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex()); };
            } },
        { "a themed alert bounced in over the key window",
            [](QWidget *, QWidget *) -> std::function<void()> {
                ZuAlertView *alert = ZuAlertView::createWithCancelButton(QStringLiteral("提示"),
                    QStringLiteral("问题"), QStringLiteral("取消"), QStringLiteral("确定"));
                alert->show();
                return [alert] { alert->hide(); };
            } },
        { "a waiting notice over the page's screen",
            [](QWidget *, QWidget *screen) -> std::function<void()> {
                QvProgressHUD::shareInstance()->showWating(screen, QStringLiteral("请稍候"));
                return [] { QvProgressHUD::shareInstance()->hideProgress(); };
            } },
        { "a waiting notice laid into the page area itself",
            [](QWidget *, QWidget *screen) -> std::function<void()> {
                QWidget *pageArea = screen->findChild<FakeWebView *>();
                QvProgressHUD::shareInstance()->showWating(pageArea, QStringLiteral("请稍候"));
                return [] { QvProgressHUD::shareInstance()->hideProgress(); };
            } },
        { "a dimmed layer over the whole window (an enlarged picture)",
            [](QWidget *window, QWidget *) -> std::function<void()> {
                auto *layer = new DimmedBackdrop(0.8);
                layer->cover(window);
                return [layer] { delete layer; };
            } },
        { "a screen presented over the tab shell",
            [](QWidget *window, QWidget *) -> std::function<void()> {
                auto *presented = new QWidget(window);
                presented->setGeometry(window->rect());
                presented->show();
                return [presented] { presented->hide(); };
            } },
    };
}

} // namespace

// Each overlay covers the page while up and lets it show when gone; nothing else (the bar beside the page)
// covers it.
TEST_F(PageCover, EveryKindOfOverlayCoversThePageUntilItGoes)
{
    ASSERT_FALSE(covered()) << "covered by " << qPrintable(coverName()) << " with nothing laid over the page";
    for (const Overlay &overlay : overlays()) {
        SCOPED_TRACE(overlay.name);
        const std::function<void()> takeAway = overlay.putUp(window.get(), screen);
        EXPECT_TRUE(covered());
        takeAway();
        EXPECT_FALSE(covered()) << "still covered by " << qPrintable(coverName());
    }
}

// Overlays stack: the page shows again only when the last one goes, in whatever order they go, and a
// window resized meanwhile changes nothing of that.
TEST_F(PageCover, ThePageShowsAgainOnlyWhenTheLastOverlayGoes)
{
    const std::vector<Overlay> all = overlays();
    const struct
    {
        const char *name;
        bool topFirst;
    } orders[] = { { "the top one answered first", true }, { "the one beneath answered first", false } };
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        const std::function<void()> lower = all[0].putUp(window.get(), screen);
        const std::function<void()> upper = all[2].putUp(window.get(), screen);
        ASSERT_TRUE(covered());
        window->resize(320, 420);
        screen->resize(320, 356);
        page->resize(screen->size());
        (order.topFirst ? upper : lower)();
        EXPECT_TRUE(covered()) << "one overlay is still up";
        (order.topFirst ? lower : upper)();
        EXPECT_FALSE(covered()) << "still covered by " << qPrintable(coverName());
        window->resize(320, 568);
        screen->resize(320, 504);
        page->resize(screen->size());
    }
}

// What lies over another window, or over a page that is not on show, covers nothing.
TEST_F(PageCover, OnlyWhatIsOverThePageOnShowCoversIt)
{
    auto other = uitest::makeMainWindow();
    auto *elsewhere = new DimmedBackdrop;
    elsewhere->cover(other.get());
    EXPECT_FALSE(covered()) << "covered by " << qPrintable(coverName());

    auto *layer = new DimmedBackdrop;
    layer->cover(window.get());
    ASSERT_TRUE(covered());
    // Another screen pushed in place of the page's: the page is hidden, the layer covers nothing of it.
    screen->hide();
    EXPECT_FALSE(covered());
    delete layer;
    screen->show();
    EXPECT_FALSE(covered());
}
