#include <QDate>
#include <QLabel>

#include "contacts/ContactsList.h"
#include "platform/TimerSource.h"
#include "ui/Image.h"
#include "ui/ImageFrameAnimation.h"

namespace {

constexpr int kDaysAhead = 5;
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
const QString kMonthDayFormat = QStringLiteral("MM-dd");

} // namespace

int ContactsList::isBirthday(const QString &birthday)
{
    if (birthday.isNull())
        return BirthdayNotSoon;
    const QString monthDay = birthday.size() > 5 ? birthday.mid(5) : birthday;
    // Whole calendar days: stepping by 24 hours would skip or repeat a day where the clocks change.
    const QDate today = QDateTime::fromMSecsSinceEpoch(platform::TimerSource::instance()->nowMs()).date();
    for (int day = 0; day <= kDaysAhead; ++day) {
        if (today.addDays(day).toString(kMonthDayFormat) == monthDay)
            return day == 0 ? BirthdayToday : BirthdaySoon;
    }
    return BirthdayNotSoon;
}

QString ContactsList::dateToString(const QDateTime &date)
{
    return date.isValid() ? date.toLocalTime().toString(kDayFormat) : QString();
}

QDateTime ContactsList::stringToDate(const QString &text)
{
    // One or two digits for month and day, as a lenient date reader takes them.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
    return date.isValid() ? date.startOfDay() : QDateTime();
}

void ContactsList::playAnimationForSelf(QLabel *imageView)
{
    if (!imageView)
        return;
    ImageFrameAnimation::start(imageView,
        { Image::builtinImageNamed(QStringLiteral("user_smallCake")),
            Image::builtinImageNamed(QStringLiteral("user_smallCake_animation")) },
        300, 2147483647);
}
