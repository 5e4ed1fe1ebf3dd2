/*
 * Checks how birthdays are classified against the current date, how date texts are parsed and
 * written back, and how the cake animation steps through its pictures. Time comes from a manual
 * timer source installed process-wide, so a test sets the date or moves the animation by advancing
 * it rather than waiting. Each source is a local object and has to be uninstalled before it is
 * destroyed. The daylight saving test also changes the process's time zone and puts it back before
 * it ends.
 */
#include <QDateTime>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "contacts/ContactsList.h"
#include "platform/TimerSource.h"
#include "support/Renders.h"
#include "ui/Image.h"
#include "ui/ImageFrameAnimation.h"

namespace {

// The process clock set to a local date and time for as long as it lives.
struct ClockAt
{
    explicit ClockAt(const QDateTime &now)
    {
        source.advance(now.toMSecsSinceEpoch());
        platform::TimerSource::setInstance(&source);
    }
    // The destructor body runs before the member source is destroyed, so the process is not left
    // with a dangling pointer. It installs null rather than the previous source, so two of these
    // must not overlap.
    ~ClockAt() { platform::TimerSource::setInstance(nullptr); }
    platform::ManualTimerSource source;
};

QDateTime localAt(int y, int m, int d, int h = 10)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

} // namespace

TEST(Birthday, StateOverAFakeClock)
{
    struct Case
    {
        const char *what;
        QDateTime now;
        QString birthday;
        // 0 is today, 1 is one to five days ahead, 2 is anything else, including a text that
        // matches no day. From 14 December, the 19th gives 1 and the 20th gives 2.
        int expected;
    };
    const QDateTime dec14 = localAt(2026, 12, 14);
    const QList<Case> cases {
        { "today", dec14, "1990-12-14", 0 },
        { "today, just before midnight", localAt(2026, 12, 14, 23), "1990-12-14", 0 },
        { "tomorrow", dec14, "1990-12-15", 1 },
        { "five days ahead", dec14, "1990-12-19", 1 },
        { "six days ahead", dec14, "1990-12-20", 2 },
        { "yesterday", dec14, "1990-12-13", 2 },
        { "over the year's end", localAt(2026, 12, 30), "2001-01-02", 1 },
        { "\"MM-dd\" is compared unchanged", dec14, "12-16", 1 },
        { "\"MM-dd\" of today", dec14, "12-14", 0 },
        { "no text", dec14, QString(), 2 },
        { "an empty text", dec14, "", 2 },
        { "a one-digit month and day", localAt(2027, 3, 3), "1990-3-4", 2 },
        { "29 February in a leap year's window", localAt(2028, 2, 26), "2000-02-29", 1 },
        { "29 February on the day", localAt(2028, 2, 29), "2000-02-29", 0 },
        { "29 February in a year without it", localAt(2027, 2, 26), "2000-02-29", 2 },
        { "29 February from 28 February of a common year", localAt(2027, 2, 28), "02-29", 2 },
    };
    for (const Case &c : cases) {
        // Lives for one pass of the loop, so each case starts from a new clock.
        ClockAt clock(c.now);
        EXPECT_EQ(ContactsList::isBirthday(c.birthday), c.expected) << c.what;
    }
}

TEST(Birthday, DateTextsRoundTripAndNormaliseMissingLeadingZeros)
{
    struct Case
    {
        QString text;
        QDate date; // invalid: the text is refused
        QString normalised;
    };
    const QList<Case> cases {
        { "2024-03-05", QDate(2024, 3, 5), "2024-03-05" },
        { "1990-3-4", QDate(1990, 3, 4), "1990-03-04" },
        { "2000-02-29", QDate(2000, 2, 29), "2000-02-29" },
        { "2001-02-29", {}, {} },
        { "2024-13-01", {}, {} },
        { "2024/03/05", {}, {} },
        { "03-05", {}, {} },
        { "yesterday", {}, {} },
        { "", {}, {} },
        { QString(), {}, {} },
    };
    for (const Case &c : cases) {
        const QDateTime parsed = ContactsList::stringToDate(c.text);
        EXPECT_EQ(parsed.isValid(), c.date.isValid()) << c.text.toStdString();
        if (c.date.isValid()) {
            // A parsed date carries the first moment of that day in local time.
            EXPECT_EQ(parsed, c.date.startOfDay()) << c.text.toStdString();
        }
        EXPECT_EQ(ContactsList::dateToString(parsed), c.normalised) << c.text.toStdString();
    }
    // QString's == treats null and empty as equal, so the comparison in the loop cannot tell them
    // apart; this pins the result for an invalid date as null.
    EXPECT_TRUE(ContactsList::dateToString(QDateTime()).isNull());

    // Normalised first, the one-digit birthday is found.
    ClockAt clock(localAt(2027, 3, 3));
    // Read as 1990-03-04, the birthday is tomorrow; the raw text gives 2 on the same date in the
    // test above.
    EXPECT_EQ(
        ContactsList::isBirthday(ContactsList::dateToString(ContactsList::stringToDate("1990-3-4"))), 1);
}

TEST(Birthday, TheDayAfterAClockChangeIsStillTomorrow)
{
    // Stepping 24 hours from late evening skips the short day where summer time starts.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Berlin is one hour ahead of UTC in January, so another offset means the new TZ had no
    // effect.
    const bool zoneTaken = localAt(2027, 1, 10).offsetFromUtc() == 3600;
    if (zoneTaken) {
        // Clocks go forward in the night to 28 March 2027, so 24 hours after 23:30 on the 27th is
        // 00:30 on the 29th, and the 28th would be missed.
        ClockAt clock(QDateTime(QDate(2027, 3, 27), QTime(23, 30)));
        EXPECT_EQ(ContactsList::isBirthday("1990-03-28"), 1);
        EXPECT_EQ(ContactsList::isBirthday("1990-04-01"), 1);
        EXPECT_EQ(ContactsList::isBirthday("1990-04-02"), 2);
    }
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    // GTEST_SKIP returns from the test, so it has to follow the restoring of TZ.
    if (!zoneTaken)
        GTEST_SKIP() << "the local time zone cannot be set in this process";
}

TEST(Birthday, CakeAnimationAlternatesItsTwoPicturesUntilStoppedOrGone)
{
    platform::ManualTimerSource source;
    platform::TimerSource::setInstance(&source);
    {
        const QImage first = Image::builtinImageNamed("user_smallCake").toImage();
        const QImage second = Image::builtinImageNamed("user_smallCake_animation").toImage();
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        // With identical pictures the frame checks below could not notice a missed change.
        ASSERT_NE(first, second);

        QLabel view;
        view.resize(24, 28);
        ContactsList::playAnimationForSelf(&view);
        EXPECT_EQ(view.pixmap().toImage(), first);
        // One millisecond short of the 150 ms frame time, so the next step of 1 ms lands exactly
        // on the change.
        source.advance(149);
        EXPECT_EQ(view.pixmap().toImage(), first);
        source.advance(1);
        EXPECT_EQ(view.pixmap().toImage(), second);
        source.advance(150);
        EXPECT_EQ(view.pixmap().toImage(), first);
        // A thousand frame changes, an even number, bring it back to the first picture.
        source.advance(150 * 1000);
        EXPECT_EQ(source.pendingCount(), 1u) << "it keeps running";
        renderWidget(&view, QStringLiteral("CakeAnimation"));

        // Playing again replaces the running animation rather than adding a second.
        ContactsList::playAnimationForSelf(&view);
        EXPECT_EQ(view.findChildren<ImageFrameAnimation *>().size(), 1);
        EXPECT_EQ(source.pendingCount(), 1u);
        ImageFrameAnimation::stop(&view);
        EXPECT_EQ(source.pendingCount(), 0u);

        // A view that goes away takes its animation with it.
        auto *gone = new QLabel;
        ContactsList::playAnimationForSelf(gone);
        EXPECT_EQ(source.pendingCount(), 1u);
        delete gone;
        EXPECT_EQ(source.pendingCount(), 0u);
        // Moves past several frame times, when a timer left behind would fire for the deleted
        // label.
        source.advance(1000);

        // A finite count passes through the frames that many times and stops on the last one.
        ImageFrameAnimation *twice = ImageFrameAnimation::start(
            &view, { QPixmap(first.size()), Image::builtinImageNamed("user_smallCake") }, 300, 2);
        // One pass over two frames takes 300 ms, 150 ms each. Two passes show frames 0, 1, 0, 1,
        // so three changes reach the end at 450 ms, with no timer left pending.
        source.advance(150 * 3);
        EXPECT_EQ(twice->currentFrame(), 1);
        EXPECT_EQ(source.pendingCount(), 0u);
    }
    // The inner block has ended, so the label and its animations went away while their timer
    // source was still installed.
    platform::TimerSource::setInstance(nullptr);
}
