// The dial pad's buttons under a finger: a tap acts on its release as a push button's does, and the
// released button is painted with what the tap changed, not on its own first.
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QTest>

#include "WidgetTestSupport.h"
#include "support/TestUtil.h"
#include "ui/TapButton.h"

namespace {

class CountedPaints : public TapButton
{
public:
    using TapButton::TapButton;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        TapButton::paintEvent(event);
    }
};

} // namespace

TEST(TapButton, ATapActsOnItsReleaseAndIsPaintedAfterIt)
{
    const struct
    {
        const char *label;
        QPoint releaseAt;
        bool clicks;
    } cases[] = {
        { "a release on the button", QPoint(30, 20), true },
        { "a release off the button", QPoint(300, 300), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto window = uitest::makeMainWindow();
        auto *key = new CountedPaints(QStringLiteral("5"), window.get());
        key->setGeometry(10, 10, 80, 40);
        key->show();
        QTest::qWaitForWindowExposed(window.get());
        QStringList seen;
        int paintsAtClick = -1;
        QObject::connect(key, &QAbstractButton::pressed, [&] { seen << "pressed"; });
        QObject::connect(key, &QAbstractButton::released, [&] {
            seen << "released";
            EXPECT_FALSE(key->isDown());
        });
        QObject::connect(key, &QAbstractButton::clicked, [&] {
            seen << "clicked";
            paintsAtClick = key->paints;
        });
        QTest::mousePress(key, Qt::LeftButton, {}, QPoint(30, 20));
        QCoreApplication::processEvents();
        const int paintsPressed = key->paints;
        QTest::mouseRelease(key, Qt::LeftButton, {}, c.releaseAt);
        // A release off the button lets it go as a push button does: no click.
        EXPECT_EQ(seen, c.clicks ? QStringList({ "pressed", "released", "clicked" }) : QStringList({ "pressed" }));
        EXPECT_FALSE(key->isDown());
        if (c.clicks)
            EXPECT_EQ(paintsAtClick, paintsPressed);
        // Painted up again in the next pass.
        EXPECT_TRUE(testutil::waitUntil([&] { return key->paints > paintsPressed; }));
    }
}
