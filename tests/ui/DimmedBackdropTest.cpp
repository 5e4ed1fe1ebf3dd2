#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "WidgetTestSupport.h"
#include "support/control/WidgetAudit.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/DimmedBackdrop.h"
#include "ui/KfAlertPrompt.h"
#include "ui/QvProgressHUD.h"
#include "ui/SmartHeadImageView.h"
#include "ui/ZuAlertView.h"

namespace {

class NoAnswer : public ActionSheetDelegate
{
public:
    void actionSheetDidDismissWithButtonIndex(ActionSheet *, int) override { }
};

QColor pixelAt(QWidget *window, QPoint at)
{
    return window->grab().toImage().pixelColor(at * window->grab().devicePixelRatio());
}

} // namespace

// Alerts, sheets and enlarged pictures lie on the same dimmed layer: it covers the window, keeps
// covering it when the window changes size, and the content on it keeps its place.
TEST(DimmedBackdrops, EveryOverlayCoversTheWindowAndFollowsItsSize)
{
    uitest::ManualClock clock;
    NoAnswer noAnswer;
    const struct
    {
        const char *name;
        qreal dimming;
        // Opens the overlay over the window; answers its layer and the content that must keep its place.
        std::function<std::pair<DimmedBackdrop *, QWidget *>(QWidget *window)> open;
        // Where the content belongs on a layer of that size.
        std::function<QPoint(QSize layer, QSize content)> place;
    } overlays[] = {
        { "AlertView", DimmedBackdrop::kAlertDimming,
            [](QWidget *) {
                auto *alert = new AlertView("标题", "内容", nullptr, "取消", { "确定" });
                alert->show();
                return std::pair<DimmedBackdrop *, QWidget *>(alert, nullptr);
            },
            {} },
        { "ActionSheet", DimmedBackdrop::kAlertDimming,
            [&noAnswer](QWidget *window) {
                auto *sheet = new ActionSheet("请选择", &noAnswer, "取消", { "确定" });
                sheet->showInView(window);
                return std::pair<DimmedBackdrop *, QWidget *>(sheet, sheet->buttonAtIndex(0)->parentWidget());
            },
            [](QSize layer, QSize content) { return QPoint(0, layer.height() - content.height()); } },
        { "ZuAlertView", 0.35,
            [&clock](QWidget *) {
                ZuAlertView *alert = ZuAlertView::createWithCancelButton("标题", "内容", "取消", "确定");
                alert->show();
                clock.advance(600);
                return std::pair<DimmedBackdrop *, QWidget *>(
                    qobject_cast<DimmedBackdrop *>(alert->backgroundView()), alert);
            },
            [](QSize layer, QSize content) {
                return QPoint((layer.width() - content.width()) / 2, (layer.height() - content.height()) / 2);
            } },
        { "SmartHeadImageView", 1.0,
            [&clock](QWidget *window) {
                auto *head = new SmartHeadImageView(window, window);
                head->setGeometry(10, 20, 50, 50);
                head->zoomInHeadImage();
                clock.advance(SmartHeadImageView::kAnimationMs);
                return std::pair<DimmedBackdrop *, QWidget *>(head->maskView(), nullptr);
            },
            {} },
    };
    for (const auto &o : overlays) {
        auto window = uitest::makeMainWindow();
        auto [layer, content] = o.open(window.get());
        ASSERT_NE(layer, nullptr) << o.name;
        EXPECT_EQ(layer->parentWidget(), window.get()) << o.name;
        EXPECT_DOUBLE_EQ(layer->dimming(), o.dimming) << o.name;
        EXPECT_EQ(layer->geometry(), window->rect()) << o.name;
        if (o.dimming < 1.0) {
            // The window's light background shows through, darkened.
            const QColor seen = pixelAt(window.get(), QPoint(2, 2));
            EXPECT_LT(seen.lightness(), QColor("#eef1f4").lightness()) << o.name;
            EXPECT_GT(seen.lightness(), 0) << o.name;
        }

        window->resize(400, 700);
        EXPECT_EQ(layer->geometry(), QRect(0, 0, 400, 700)) << o.name << " follows the window";
        if (o.place && content) {
            EXPECT_EQ(content->pos(), o.place(layer->size(), content->size())) << o.name;
        }
        if (o.dimming == DimmedBackdrop::kAlertDimming && content)
            uitest::saveRender(window.get(), QStringLiteral("DimmedBackdrop_%1").arg(o.name));
    }
}

// Whatever lies on top has the keyboard: a prompt's field keeps it through a tap on the dim beside the
// prompt and through Tab; a notice, a sheet or a themed alert keeps keys from the field under it, even
// when the screen points the keyboard at that field while the notice shows. When the overlay goes, the
// keyboard is back on the field under it.
TEST(DimmedBackdrops, TheKeyboardBelongsToTheFieldOrAlertOnTop)
{
    uitest::ManualClock clock;
    NoAnswer noAnswer;
    const struct
    {
        const char *name;
        // Opens the overlay; answers its field, nullptr when it has none.
        std::function<QLineEdit *(QWidget *window)> open;
        // The screen points the keyboard at its own field right after opening the overlay.
        bool screenRefocuses;
        Qt::Key closeKey;
    } cases[] = {
        { "a prompt",
            [](QWidget *) {
                auto *prompt = new KfAlertPrompt("请输入群组名称", nullptr, "取消", "确定", QString());
                prompt->show();
                return prompt->plainTextField();
            },
            false, Qt::Key_Escape },
        { "a notice",
            [](QWidget *) -> QLineEdit * {
                QvProgressHUD::shareInstance()->ShowMessage("请输入您的QQ/邮箱/电话");
                return nullptr;
            },
            true, Qt::Key_Return },
        { "a sheet",
            [&noAnswer](QWidget *window) -> QLineEdit * {
                (new ActionSheet("请选择", &noAnswer, "取消", { "确定" }))->showInView(window);
                return nullptr;
            },
            false, Qt::Key_Escape },
        { "a themed alert",
            [&clock](QWidget *) -> QLineEdit * {
                ZuAlertView::createWithCancelButton("标题", "内容", "取消", "确定")->show();
                clock.advance(600);
                return nullptr;
            },
            false, Qt::Key_Escape },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = uitest::makeMainWindow();
        const auto keyboard = [&window] {
            return QApplication::focusWidget() ? QApplication::focusWidget() : window->focusWidget();
        };
        // Each key to whatever has the keyboard when it comes, as the platform delivers keys.
        const auto type = [&keyboard](const char *text) {
            for (const char *c = text; *c; ++c)
                QTest::keyClick(keyboard(), *c);
        };
        auto *beneath = new QLineEdit(window.get());
        beneath->setGeometry(10, 10, 200, 30);
        beneath->show();
        beneath->setFocus();
        QLineEdit *field = c.open(window.get());
        if (c.screenRefocuses)
            beneath->setFocus();

        ASSERT_NE(keyboard(), nullptr);
        type("ab");
        // The dim above whatever panel the overlay shows.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 60));
        type("cd");
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        type("e");
        EXPECT_EQ(beneath->text().toStdString(), "") << "keys reached the field under the overlay";
        if (field) {
            EXPECT_EQ(field->text().toStdString(), "abcde") << "keys for the prompt went elsewhere: "
                                              << widgetaudit::describe(keyboard()).toStdString();
        }

        QTest::keyClick(keyboard(), c.closeKey);
        clock.advance(1000);
        uitest::flushDeletes();
        for (DimmedBackdrop *layer : window->findChildren<DimmedBackdrop *>())
            EXPECT_FALSE(layer->isVisible()) << "the overlay did not answer the key";
        EXPECT_EQ(keyboard(), beneath) << "the keyboard is on " << widgetaudit::describe(keyboard()).toStdString();
        type("f");
        EXPECT_EQ(beneath->text().toStdString(), "f");
    }
}
