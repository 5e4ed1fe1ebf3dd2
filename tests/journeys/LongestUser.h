#pragma once

// The longest user: every text users type at the longest its editor accepts. The nicknames of the demo
// users and the demo group's name and nicknames are set on the service before the apps sign in (as if
// each user had typed them), and the address book holds persons with 40-character names and 20-digit
// numbers and the friends under 40-character names, so that every screen shows them.
//
// The editors count differently: the nickname editor takes 16, a Han character counting one and a Latin
// letter half; the group editors take 24, a Han character counting two and a Latin letter one. So each
// text comes in two shapes, Han characters and the widest Latin letter, at the editor's limit: 16 Han
// characters or 32 "W"s for a nickname, 12 Han characters or 24 "W"s in a group.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "AppProcess.h"

namespace longest {

inline QString hanNickname()
{
    return QStringLiteral("一个特别特别长的昵称用到十六个字");
}
inline QString latinNickname()
{
    return QString(32, u'W');
}
// The signature editor takes 30, a Han character counting one: two lines on the profile page.
inline QString signature()
{
    return QStringLiteral("每天都在路上跑来跑去签名写满三十个字看看资料页能不能把它放下");
}
inline QString groupName()
{
    return QStringLiteral("十二个字的群名称长长长长");
}
inline QString hanGroupNickname()
{
    return QStringLiteral("我在本群的昵称足足十二字");
}
inline QString latinGroupNickname()
{
    return QString(24, u'W');
}

// A family and a given name 40 characters together, told apart by their first characters.
inline QString fortyCharacterName(const QString &family, const QString &start)
{
    QString given = start;
    const QString filler = QStringLiteral("的名字长得一行放不下");
    while (family.size() + given.size() < 40)
        given += filler.at((given.size() - start.size()) % filler.size());
    return family + u' ' + given;
}

// A number of 20 digits that no home-location segment knows.
inline QString twentyDigits(int n)
{
    return QStringLiteral("1981234567890123%1").arg(n, 4, 10, QLatin1Char('0'));
}

// The demo users' ids and mobiles, as AppFixture numbers them.
inline QString demoUserId(int n)
{
    return QStringLiteral("10000%1").arg(n);
}
inline QString demoMobile(int n)
{
    return QStringLiteral("1380000000%1").arg(n);
}

// Numbers a user keeps from IP dialling, more than the screen shows at once: 40-character names and
// 20-digit numbers that share their first 16 digits. True when the app kept them all.
inline bool keepNumbersFromIpDialling(AppProcess &app, int count = 21)
{
    QJsonArray numbers;
    for (int i = 0; i < count; ++i)
        numbers.append(QJsonObject { { QStringLiteral("name"), fortyCharacterName(QStringLiteral("不拨"), QString::number(i)) },
            { QStringLiteral("number"), twentyDigits(100 + i) } });
    return app.ask(QStringLiteral("keepnumbers"), { { QStringLiteral("numbers"), numbers } }).value(QStringLiteral("kept")).toInt()
        >= count;
}

// Groups of demo user `me` beside the demo group, more than the group tab shows at once, each named at
// its editor's limit (the last two Han characters tell them apart). True when the service made them all.
inline bool joinManyGroups(ServiceProcess &service, int me, int count = 30)
{
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const QString name = groupName().left(10) + QStringLiteral("%1").arg(QChar(0x4e00 + i)) + QStringLiteral("群");
        ok = service.controlPost(QStringLiteral("/control/group"),
                        { { QStringLiteral("createuserid"), demoUserId(me == 2 ? 3 : 2) }, { QStringLiteral("name"), name },
                            { QStringLiteral("members"), QJsonArray { demoUserId(me) } } })
                 .first
                == 200
            && ok;
    }
    return ok;
}

// The demo users 1…4 and their group (200001) named at their editors' limits on the service: the odd
// users in Han characters, the even ones in Latin letters; user 1's signature at its editor's limit. True when the service took every change.
inline bool nameEverythingAtItsLimit(ServiceProcess &service)
{
    bool ok = true;
    QJsonObject nicknames;
    for (int n = 1; n <= 4; ++n) {
        const bool han = n % 2 == 1;
        ok = service.controlPost(QStringLiteral("/control/profile"),
                        { { QStringLiteral("userid"), demoUserId(n) },
                            { QStringLiteral("nickname"), han ? hanNickname() : latinNickname() } })
                 .first
                == 200
            && ok;
        if (n == 1)
            ok = service.controlPost(QStringLiteral("/control/profile"),
                            { { QStringLiteral("userid"), demoUserId(n) }, { QStringLiteral("signature"), signature() } })
                     .first
                    == 200
                && ok;
        nicknames.insert(demoUserId(n), han ? hanGroupNickname() : latinGroupNickname());
    }
    ok = service.controlPost(QStringLiteral("/control/groupnames"),
                    { { QStringLiteral("groupid"), QStringLiteral("200001") }, { QStringLiteral("name"), groupName() },
                        { QStringLiteral("nicknames"), nicknames } })
             .first
            == 200
        && ok;
    return ok;
}

// The book of demo user `me`: `persons` generated persons, three persons with 40-character names and
// 20-digit numbers, and the other demo users 1…lastDemo under 40-character names, each with a 20-digit
// number beside the mobile that makes it a friend.
inline void addLongestBook(AppProcess::Options &options, int me, int persons, int lastDemo = 4)
{
    options.persons = persons;
    const QStringList families { QStringLiteral("欧阳"), QStringLiteral("司马"), QStringLiteral("诸葛") };
    for (int i = 0; i < families.size(); ++i)
        options.people << QStringLiteral("%1:%2").arg(fortyCharacterName(families.at(i), QStringLiteral("远方")), twentyDigits(i));
    for (int other = 1; other <= lastDemo; ++other) {
        if (other == me)
            continue;
        options.people << QStringLiteral("%1:%2,%3")
                              .arg(fortyCharacterName(QStringLiteral("好友"), QStringLiteral("演示%1号").arg(other)),
                                  demoMobile(other), twentyDigits(10 + other));
    }
}

} // namespace longest
