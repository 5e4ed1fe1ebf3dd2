#pragma once

#include <QDateTime>
#include <QString>

class QLabel;

// The in-memory address book. This part carries its birthday helpers, which the contacts rows, the
// contact header, the friend lists and the birthday red dots share.
class ContactsList
{
public:
    enum BirthdayState { BirthdayToday = 0, BirthdaySoon = 1, BirthdayNotSoon = 2 };

    // "yyyy-MM-dd" or "MM-dd": today (0), one of the next five days (1) or neither (2), on the
    // process clock. Month and day must carry two digits; normalise other forms through
    // stringToDate() and dateToString() first.
    static int isBirthday(const QString &birthday);
    // "yyyy-MM-dd" in local time; a null text for an invalid date.
    static QString dateToString(const QDateTime &date);
    // The local start of that day, also for a month or day without its leading zero; an invalid
    // date for a null text or one that is not a date of that form.
    static QDateTime stringToDate(const QString &text);
    // Alternates the two cake pictures on the view (0.3 s for the pair) until the view goes away or
    // its animation is stopped.
    static void playAnimationForSelf(QLabel *imageView);
};
