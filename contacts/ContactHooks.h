#pragma once

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

#include "platform/Hooks.h"

class ContactInfo;
class QWidget;

// Calls the contacts subsystem makes into subsystems built after it. Each installs its hook at start-up;
// an unset hook answers as if it knew nothing, and says so once in the log.
struct ContactHooks : HookTable<ContactHooks>
{
    // The app calls every member on the GUI thread, except those marked "any thread".
    // The home-location text of a cleaned number (the dialer's lookup); "" when it knows none. Any
    // thread (the book's load thread too).
    Hook<QString(const QString &number)> phoneNumberAttributionTo { this, "phoneNumberAttributionTo" };

    // The dial tab's T9 index (record ids of persons). Any thread, except the addition: the book's load
    // thread builds it, the change listener's worker edits it.
    Hook<void()> t9InitSearchData { this, "t9InitSearchData" };
    Hook<void(int rcdId)> t9AddOneNewSearchItem { this, "t9AddOneNewSearchItem" };
    Hook<void(int rcdId)> t9ModifyOneSearchItem { this, "t9ModifyOneSearchItem" };
    Hook<void(int rcdId)> t9DeleteOneSearchItem { this, "t9DeleteOneSearchItem" };
    // The dial tab: reload its call history; rerun its search with the number on the keypad; drop a
    // person from its search results. Any thread (the book's load thread, the change listener's worker).
    Hook<void()> dialUpdateCallRecord { this, "dialUpdateCallRecord" };
    Hook<void()> dialRerunKeypadSearch { this, "dialRerunKeypadSearch" };
    Hook<void(int rcdId)> dialDeleteSearchItemByRecId { this, "dialDeleteSearchItemByRecId" };
    // The contacts tab: rebuild its list; drop a person from its search results. Any thread (the
    // uploads' threads, the change listener's worker).
    Hook<void(bool reload)> contactsBuildTableContents { this, "contactsBuildTableContents" };
    Hook<void(int rcdId)> contactsDeleteSearchResultsByRecId { this, "contactsDeleteSearchResultsByRecId" };
    // The multi-select picker in its "add to an existing contact" mode, pushed over the screen given;
    // its choice comes back through SystemContactOperate::addExistContactInfo.
    Hook<void(QWidget *presenting)> pushSelectContactsView { this, "pushSelectContactsView" };
    // What the picker's modes hand to screens built later: the live one-key-dial screen takes a name
    // and number for its key; the exception-number screen takes the chosen (name, number) pairs and
    // refreshes; the batch-SMS screen is pushed over `from` with the recipients and the first name; a
    // group talk starts with these user ids (the own id among them); the invite page is pushed over
    // `from`; the contacts tab shows its current group again after the group's members changed.
    Hook<void(const QString &name, const QString &number)> oneKeyDialSetConfig { this, "oneKeyDialSetConfig" };
    Hook<void(const QList<QPair<QString, QString>> &namesAndNumbers)> exceptionNumbersChosen { this, "exceptionNumbersChosen" };
    Hook<void(QWidget *from, const QStringList &numbers, const QString &firstName)>
        pushMessageGroupSend { this, "pushMessageGroupSend" };
    Hook<void(const QStringList &userIds)> startGroupChat { this, "startGroupChat" };
    // A new talk group of the signed-in user and these users; done(code, text) on the GUI thread, code 0
    // once the group exists and is stored.
    Hook<void(
        const QStringList &userIds, const std::function<void(int code, const QString &text)> &done)>
        createGroupByMemberList { this, "createGroupByMemberList" };
    Hook<void(QWidget *from)> pushInviteFriends { this, "pushInviteFriends" };
    Hook<void()> contactsReloadCurrentGroup { this, "contactsReloadCurrentGroup" };
    // Opens the SMS invitation screen over `from` (the contacts tab).
    Hook<void(QWidget *from)> friendRecommendView { this, "friendRecommendView" };
    // The contacts tab pushes the detail of a person, titled with the name given.
    Hook<void(const std::shared_ptr<ContactInfo> &contact, const QString &name)>
        contactsOnContactInfoShow { this, "contactsOnContactInfoShow" };

    // The friend roster: the nickname of the friend with this exact number ("" for none); link one
    // person to the roster (marks it a friend, fills the number cache). Any thread (the book's lookups
    // and the change listener's worker).
    Hook<QString(const QString &number)> friendNicknameByNumber { this, "friendNicknameByNumber" };
    Hook<void(const std::shared_ptr<ContactInfo> &contact)> linkContactToRoster { this, "linkContactToRoster" };

    // The uploads for friend matching, each running on a thread of its own. The edit upload of the
    // given record ids posts "nfUploadEditContactsSuccess" when the server took it (any thread: the
    // change listener's worker asks for it); the one-person upload rewrites the person's snapshot row
    // on success; the new-person upload follows an addition.
    Hook<void(const QStringList &rcdIds)> uploadEditContactsIdArrays { this, "uploadEditContactsIdArrays" };
    Hook<void(const QString &rcdId)> upOneContact { this, "upOneContact" };
    Hook<void(const QString &rcdId)> upOneNewContact { this, "upOneNewContact" };
};

// The home location of a number through the dialer's hook; "" without one.
QString contact_home_location(const QString &number);

