// The window's click guard, fed as the window system feeds Qt (through the window, where Qt picks the widget
// and makes the second press of a double click into its double-click event): the later clicks of a double
// click or a burst do nothing when the first changed what lies under the pointer, whatever kind of widget
// now lies there; where nothing changed they go through.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

#include <functional>

#include "WidgetTestSupport.h"
#include "support/DoubleClick.h"
#include "ui/DoubleClickGuard.h"
#include "ui/ImageButton.h"

namespace guardtest {

int doubleClickMs()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// The spot every case clicks, in window points.
constexpr QPoint kSpot(80, 44);

// A first control at the spot, whose click does something to what lies there; `secondActs` counts what
// the widget the user then finds there does.
struct Scene
{
    std::unique_ptr<QWidget> window = uitest::makeMainWindow();
    int firstActs = 0;
    int secondActs = 0;
};

using MakeScene = std::function<void(Scene &)>;

QPushButton *buttonAtSpot(QWidget *window, const QString &text)
{
    auto *button = new QPushButton(text, window);
    button->setGeometry(20, 20, 120, 48);
    button->show();
    return button;
}

// A list whose first row lies under the spot, counting the rows clicked.
QListWidget *listAtSpot(QWidget *window, int &clicks, int rows = 3)
{
    auto *list = new QListWidget(window);
    for (int i = 0; i < rows; ++i)
        list->addItem(QStringLiteral("行 %1").arg(i));
    list->setGeometry(0, 20, 320, 300);
    list->show();
    QObject::connect(list, &QListWidget::itemClicked, [&clicks] { ++clicks; });
    return list;
}

// 接听 gives way to 结束 in its place.
void answerGivesWayToHangUp(Scene &s)
{
    auto *answer = new ImageButton(s.window.get());
    answer->setText(QStringLiteral("接听"));
    answer->setGeometry(20, 20, 120, 48);
    answer->show();
    auto *hangUp = new ImageButton(s.window.get());
    hangUp->setText(QStringLiteral("结束"));
    hangUp->setGeometry(20, 20, 120, 48);
    hangUp->hide();
    QObject::connect(answer, &QAbstractButton::clicked, [&s, answer, hangUp] {
        ++s.firstActs;
        answer->hide();
        hangUp->show();
    });
    QObject::connect(hangUp, &QAbstractButton::clicked, [&s] { ++s.secondActs; });
}

// 拒绝 closes the call screen (deleted later) over the keypad's "*".
void refuseUncoversTheKeypad(Scene &s)
{
    QPushButton *key = buttonAtSpot(s.window.get(), QStringLiteral("*"));
    QObject::connect(key, &QAbstractButton::clicked, [&s] { ++s.secondActs; });
    auto *screen = new QWidget(s.window.get());
    screen->setGeometry(s.window->rect());
    screen->show();
    auto *refuse = new ImageButton(screen);
    refuse->setText(QStringLiteral("拒绝"));
    refuse->setGeometry(20, 20, 120, 48);
    refuse->show();
    QObject::connect(refuse, &QAbstractButton::clicked, [&s, screen] {
        ++s.firstActs;
        screen->hide();
        screen->deleteLater();
    });
}

// An alert's 确定 deletes the row it asked about; the list under it shows the next person there.
void alertUncoversAList(Scene &s)
{
    QListWidget *list = listAtSpot(s.window.get(), s.secondActs);
    auto *alert = new QWidget(s.window.get());
    alert->setGeometry(s.window->rect());
    alert->show();
    QPushButton *ok = buttonAtSpot(alert, QStringLiteral("确定"));
    QObject::connect(ok, &QAbstractButton::clicked, [&s, alert, list] {
        ++s.firstActs;
        delete list->takeItem(0);
        alert->deleteLater();
    });
}

// A row pushes a screen whose first row lies where it was.
void rowPushesAScreenOfRows(Scene &s)
{
    QListWidget *first = listAtSpot(s.window.get(), s.firstActs);
    auto *next = new QWidget(s.window.get());
    next->setGeometry(s.window->rect());
    next->hide();
    listAtSpot(next, s.secondActs);
    QObject::connect(first, &QListWidget::itemClicked, [next] { next->show(); });
}

// 下载 becomes 下载中 on the same button, and its second press would apply the pack.
void downloadBecomesApply(Scene &s)
{
    QPushButton *button = buttonAtSpot(s.window.get(), QStringLiteral("下载"));
    QObject::connect(button, &QAbstractButton::clicked, [&s, button] {
        if (button->text() == u"下载") {
            ++s.firstActs;
            button->setText(QStringLiteral("下载中"));
        } else {
            ++s.secondActs;
        }
    });
}

// A row's delete removes it; the next row moves under the pointer in the same list.
void deletedRowBringsTheNext(Scene &s)
{
    auto *list = new QListWidget(s.window.get());
    for (int i = 0; i < 3; ++i)
        list->addItem(QStringLiteral("联系人 %1").arg(i));
    list->setGeometry(0, 20, 320, 300);
    list->show();
    QObject::connect(list, &QListWidget::itemClicked, [&s, list](QListWidgetItem *item) {
        if (list->count() == 3) {
            ++s.firstActs;
            delete list->takeItem(list->row(item));
        } else {
            ++s.secondActs;
        }
    });
}

// A check box whose click hides it and shows another in its place.
void checkBoxGivesWayToCheckBox(Scene &s)
{
    // The spot lies on the boxes themselves, which is where a check box takes clicks.
    const QRect box(kSpot - QPoint(8, 14), QSize(100, 28));
    auto *first = new QCheckBox(QStringLiteral("全选"), s.window.get());
    first->setGeometry(box);
    first->show();
    auto *second = new QCheckBox(QStringLiteral("好友"), s.window.get());
    second->setGeometry(box);
    second->hide();
    QObject::connect(first, &QAbstractButton::clicked, [&s, first, second] {
        ++s.firstActs;
        first->move(20, 300);
        second->show();
    });
    QObject::connect(second, &QAbstractButton::clicked, [&s] { ++s.secondActs; });
}

} // namespace guardtest

// Each scene's first click changes what lies under the pointer; the later clicks of a double click (at
// the gaps a hand makes) or of a burst reach nothing, and a click after the interval acts.
TEST(DoubleClickGuard, LaterClicksOfABurstReachNothingThatTookTheFirstOnesPlace)
{
    using namespace guardtest;
    doubleclickguard::install();
    const struct
    {
        const char *label;
        MakeScene make;
    } scenes[] = {
        { "answer gives way to hang-up", answerGivesWayToHangUp },
        { "refuse uncovers the keypad", refuseUncoversTheKeypad },
        { "an alert's 确定 uncovers a list", alertUncoversAList },
        { "a row pushes a screen of rows", rowPushesAScreenOfRows },
        { "download turns into apply on the same button", downloadBecomesApply },
        { "a deleted row brings the next under the pointer", deletedRowBringsTheNext },
        { "a check box moved away uncovers another", checkBoxGivesWayToCheckBox },
    };
    const struct
    {
        int gapMs;
        int clicks;
        int secondActs;
    } timings[] = {
        { 60, 2, 0 },
        { 90, 2, 0 },
        { 150, 2, 0 },
        { 60, 4, 0 },
        { doubleClickMs() + 50, 2, 1 },
    };
    for (const auto &scene : scenes) {
        for (const auto &timing : timings) {
            SCOPED_TRACE(::testing::Message() << scene.label << ", " << timing.clicks << " clicks "
                                              << timing.gapMs << " ms apart");
            Scene s;
            scene.make(s);
            testutil::betweenClicks();
            testutil::clickBurstAt(s.window.get(), kSpot, timing.gapMs, timing.clicks);
            EXPECT_EQ(s.firstActs, 1);
            EXPECT_EQ(s.secondActs, timing.secondActs);
        }
    }
}

// Where nothing changed under the pointer a double click is what it always was: the keypad's "1" twice,
// a list's own double click on its row, a word selected in a field.
TEST(DoubleClickGuard, ADoubleClickWhereNothingChangedGoesThrough)
{
    using namespace guardtest;
    doubleclickguard::install();
    {
        SCOPED_TRACE("a key typed twice");
        for (const bool image : { false, true }) {
            auto window = uitest::makeMainWindow();
            QAbstractButton *key = image ? static_cast<QAbstractButton *>(new ImageButton(window.get()))
                                         : new QPushButton(window.get());
            key->setText(QStringLiteral("1"));
            key->setGeometry(20, 20, 120, 48);
            key->show();
            int clicks = 0;
            QObject::connect(key, &QAbstractButton::clicked, [&] { ++clicks; });
            testutil::clickTwiceAt(window.get(), kSpot, 90);
            EXPECT_EQ(clicks, 2) << key->metaObject()->className();
            EXPECT_FALSE(key->isDown());
        }
    }
    {
        SCOPED_TRACE("a list's own double click");
        auto window = uitest::makeMainWindow();
        int clicks = 0;
        QListWidget *list = listAtSpot(window.get(), clicks);
        int doubleClicks = 0;
        QObject::connect(list, &QListWidget::itemDoubleClicked, [&] { ++doubleClicks; });
        testutil::betweenClicks();
        testutil::clickTwiceAt(window.get(), kSpot, 90);
        EXPECT_EQ(doubleClicks, 1);
    }
    {
        SCOPED_TRACE("a word selected");
        auto window = uitest::makeMainWindow();
        auto *field = new QLineEdit(QStringLiteral("hello world"), window.get());
        field->setGeometry(0, 30, 320, 30);
        field->show();
        testutil::clickTwiceAt(window.get(), QPoint(10, 44), 90);
        EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
    }
}
