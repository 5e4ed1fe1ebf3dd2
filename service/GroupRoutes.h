#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "service/GroupStore.h"
#include "service/ServiceDatabase.h"
#include "service/WebApiRoutes.h"

// The "/cluster/" endpoints over groups, memberships and meet calls (the version check stays with the
// other routes). Every endpoint needs a signed-in user; only members see or change a group, only its
// creator dismisses it or removes others, and a member changes only his own nickname.
namespace GroupRoutes {

void install(WebApiRoutes &routes, ServiceDatabase &db, GroupStore &groups);

// A user-id list as the app sends it (Base64 of a JSON array; a blank read as "+"); nothing when it is
// not one or is too large. An empty value is the empty list.
std::optional<QStringList> decodeUserIds(const QString &value);

// A meet call as the seeding control gives it: {"groupid","meetcallid","createuserid","createtime",
// "members":[{"userid","micr","callstatus","version","entertime"}]}.
std::optional<GroupStore::MeetCall> meetCallFromJson(const QJsonObject &o);

} // namespace GroupRoutes
