#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "models/UserBaseInfo.h"

class QWidget;
class ViewController;

// What the person detail screen asks of features built after it. Each feature installs its part at
// start-up; an unset one does nothing (and the screen shows what it has).
struct ContactInfoHooks
{
    // A cellular call through the desktop's phone (the keypad's system calling).
    std::function<void(const QString &number)> systemCalling;
    // The profile layer: answers the locally cached profile at once (nullptr when none) and fetches the
    // current one ("/user/get_userinfo.php"); `done` runs on the GUI thread with the fetched profile and
    // 0, or nullptr and a non-zero code.
    using ProfileDone = std::function<void(const UserBaseInfoPtr &profile, int errorCode)>;
    std::function<UserBaseInfoPtr(
        const QString &voxlinId, const QString &mobile, const QString &country, ProfileDone done)>
        getLocalAndNetFriendInfoById;
    // The address-book group chooser of one person (its group ids and record id).
    std::function<ViewController *(const QStringList &groupIds, int rcdId)> makeContactGroupManage;
    // The contact picker in a mode, with a number and a name (mode 2 sends a card).
    std::function<ViewController *(int mode, const QString &number, const QString &name)>
        makeSelectContactsView;
    // The contacts tab adds (remove false) or drops the favourite row of a person; any thread.
    std::function<void(int rcdId, bool remove)> buildTableContentsCollection;
    // The money-saved overlay after a free call, laid over the screen given.
    std::function<void(QWidget *over, int minutes, double money)> playSaveMoneyAnima;

    static ContactInfoHooks &instance();
};
