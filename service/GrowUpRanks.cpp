/*
 * Checks uploaded usage counters and turns stored ones into points, a level and the texts of the
 * rank reply. parse_growup_upload produces the entries, growth_points adds them up, and
 * rank_reply_members derives level, name and distance to the next level from that sum. The
 * functions keep no changing state, so a result depends only on the arguments.
 */
#include "service/GrowUpRanks.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <limits>

namespace {

// Sizes the name table and ends the level search, so raising it needs a further name for each
// added level; a missing one would be a null pointer.
constexpr int kMaxLevel = 20;
constexpr int kLastEvent = 12;

const char *const kLevelNames[kMaxLevel + 1] = {
    "游民",
    "新兵",
    "列兵",
    "上等兵",
    "下士",
    "中士",
    "上士",
    "少尉",
    "中尉",
    "上尉",
    "少校",
    "中校",
    "大校",
    "少将",
    "中将",
    "上将",
    "元帅",
    "大元帅",
    "传奇",
    "神话",
    "至尊",
};

// Points per counted event: opening the address book, a call, a day's start, contact edits, favourites.
int countPoints(int event)
{
    // Events 3 to 6 fall to the default of 1 point.
    switch (event) {
    case 0:
        return 10;
    case 1:
        return 2;
    case 2:
        return 5;
    default:
        return 1;
    }
}

// Points of a day on which an id event happened: downloads 3, choices 1.
int idPoints(int event)
{
    // Reached for events 7 and up, since growth_points sends 0 to 6 to countPoints: 7 to 9 earn 3,
    // 10 to 12 earn 1.
    return event <= 9 ? 3 : 1;
}

} // namespace

bool growup_event_is_count(int event)
{
    return event >= 0 && event <= 6;
}

// All or nothing: a single bad day or value rejects the whole upload. An empty object is valid and
// gives no entries.
std::optional<QList<GrowUpEntry>> parse_growup_upload(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject days = doc.object();
    if (days.size() > kGrowUpMaxDays)
        return std::nullopt;
    static const QRegularExpression dayPattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    QList<GrowUpEntry> entries;
    for (auto day = days.begin(); day != days.end(); ++day) {
        // The pattern fixes the written shape, and the date check then refuses days that do not
        // exist, such as 2023-02-30.
        if (!dayPattern.match(day.key()).hasMatch()
            || !QDate::fromString(day.key(), QStringLiteral("yyyy-MM-dd")).isValid()
            || !day.value().isObject())
            return std::nullopt;
        const QJsonObject values = day.value().toObject();
        for (auto value = values.begin(); value != values.end(); ++value) {
            bool isNumber = false;
            const int event = value.key().toInt(&isNumber);
            const double number = value.value().toDouble(-1);
            // The range tests come before the cast, so qint64(number) cannot overflow; the last
            // test refuses fractions such as 2.5.
            if (!isNumber || event < 0 || event > kLastEvent || !value.value().isDouble() || number < 0
                || number > kGrowUpMaxValue || number != qint64(number))
                return std::nullopt;
            entries.append({ day.key(), event, qint64(number) });
        }
    }
    return entries;
}

int growth_points(const QList<GrowUpEntry> &entries, const QDate &since)
{
    qint64 points = 0;
    for (const GrowUpEntry &e : entries) {
        if (since.isValid() && QDate::fromString(e.day, QStringLiteral("yyyy-MM-dd")) < since)
            continue;
        // A count is multiplied, while an id only has to be above 0. Event 0 with 2, event 1 with
        // 3 and event 8 with 500 give 20 + 6 + 3 = 29.
        if (growup_event_is_count(e.event))
            points += e.value * countPoints(e.event);
        else if (e.value > 0)
            points += idPoints(e.event);
    }
    return int(qMin<qint64>(points, std::numeric_limits<int>::max()));
}

int growth_level_start(int level)
{
    // Level 1 starts at 5 points, level 3 at 45 and level 20 at 2000.
    return 5 * level * level;
}

int growth_level(int growth)
{
    int level = 0;
    // 50 points reach level 3, as 45 <= 50 < 80. Negative growth stays at level 0, and the top
    // level ends the search.
    while (level < kMaxLevel && growth >= growth_level_start(level + 1))
        ++level;
    return level;
}

QJsonObject rank_reply_members(int growth, int weekGrowth, double lead)
{
    const int level = growth_level(growth);
    // With 50 points the next level starts at 80, so 30 are missing; at the top level nothing is.
    const int differ = level < kMaxLevel ? growth_level_start(level + 1) - growth : 0;
    const QString name = QString::fromUtf8(kLevelNames[level]);
    const QString tips = level < kMaxLevel ? QStringLiteral("再得%1点成长值即可升为%2")
                                                 .arg(differ)
                                                 .arg(QString::fromUtf8(kLevelNames[level + 1]))
                                           : QStringLiteral("您已是最高等级");
    // The percentage is cut, not rounded: a lead of 0.999 shows as 99.
    return {
        { QStringLiteral("rankname"), name },
        { QStringLiteral("rankmsg"), QStringLiteral("您已超过%1%的Voxlin用户").arg(int(lead * 100)) },
        { QStringLiteral("tips"), tips },
        { QStringLiteral("rank"), level },
        { QStringLiteral("growtop"), lead },
        { QStringLiteral("currentgrowth"), growth },
        { QStringLiteral("differgrowth"), differ },
        { QStringLiteral("weekgrowth"), weekGrowth },
    };
}

QString growth_level_name(int level)
{
    // Levels outside 0 to 20 are clamped to the nearest end, so the table is not read out of
    // bounds.
    return QString::fromUtf8(kLevelNames[qBound(0, level, kMaxLevel)]);
}
