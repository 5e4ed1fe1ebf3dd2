#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The service's side of the usage counters: reading an upload and turning kept counters into rank data.

struct GrowUpEntry
{
    QString day; // "yyyy-MM-dd"
    int event = 0;
    qint64 value = 0;
};

// Events 0 to 6 are counts that add up; the others carry an id that replaces the earlier one.
bool growup_event_is_count(int event);

// The decoded upload, {"yyyy-MM-dd": {"<event>": integer}}; nothing when it is not that shape, names an
// unknown event or day, or is larger than the bounds below.
std::optional<QList<GrowUpEntry>> parse_growup_upload(const QByteArray &json);
constexpr int kGrowUpMaxDays = 400;
constexpr qint64 kGrowUpMaxValue = 1000000;

// Growth points of kept counters; only days on or after `since` when it is valid.
int growth_points(const QList<GrowUpEntry> &entries, const QDate &since = QDate());

// The reply members "rankname", "rankmsg", "tips", "rank", "growtop", "currentgrowth", "differgrowth" and
// "weekgrowth" for a user with these points, whose growth is above that of `lead` (0 to 1) of the others.
QJsonObject rank_reply_members(int growth, int weekGrowth, double lead);

// Level 0 to 20 of the given points, and the points a level starts at.
int growth_level(int growth);
int growth_level_start(int level);
// The rank name of a level (0 to 20).
QString growth_level_name(int level);
