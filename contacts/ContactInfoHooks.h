#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "models/UserBaseInfo.h"
#include "platform/Hooks.h"

class QWidget;
class ViewController;

// What the person detail screen asks of features built after it. Each feature installs its part at
// start-up; an unset one does nothing (and the screen shows what it has).
struct ContactInfoHooks : HookTable<ContactInfoHooks>
{
    // The app calls every member on the GUI thread, except those marked "any thread".
    // A cellular call through the desktop's phone (the keypad's system calling).
    Hook<void(const QString &number)> systemCalling { this, "systemCalling" };
    // The profile layer: answers the locally cached profile at once (nullptr when none) and fetches the
    // current one ("/user/get_userinfo.php"); `done` runs on the GUI thread with the fetched profile and
    // 0, or nullptr and a non-zero code.
    using ProfileDone = std::function<void(const UserBaseInfoPtr &profile, int errorCode)>;
    Hook<UserBaseInfoPtr(
        const QString &voxlinId, const QString &mobile, const QString &country, ProfileDone done)>
        getLocalAndNetFriendInfoById { this, "getLocalAndNetFriendInfoById" };
    // The address-book group chooser of one person (its group ids and record id).
    Hook<ViewController *(const QStringList &groupIds, int rcdId)> makeContactGroupManage { this, "makeContactGroupManage" };
    // The contact picker in a mode, with a number and a name (mode 2 sends a card).
    Hook<ViewController *(int mode, const QString &number, const QString &name)>
        makeSelectContactsView { this, "makeSelectContactsView" };
    // The contacts tab adds (remove false) or drops the favourite row of a person.
    Hook<void(int rcdId, bool remove)> buildTableContentsCollection { this, "buildTableContentsCollection" };
    // The money-saved overlay after a free call, laid over the screen given.
    Hook<void(QWidget *over, int minutes, double money)> playSaveMoneyAnima { this, "playSaveMoneyAnima" };
};
