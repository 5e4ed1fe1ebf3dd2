#pragma once

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class ContactInfo;
class QWidget;

// Calls the contacts subsystem makes into subsystems built after it. Each installs its hook at start-up;
// an unset hook answers as if it knew nothing, and says so once in the log.
struct ContactHooks
{
    // The home-location text of a cleaned number (the dialer's lookup); "" when it knows none.
    std::function<QString(const QString &number)> phoneNumberAttributionTo;

    // The dial tab's T9 index (record ids of persons).
    std::function<void()> t9InitSearchData;
    std::function<void(int rcdId)> t9AddOneNewSearchItem;
    std::function<void(int rcdId)> t9ModifyOneSearchItem;
    std::function<void(int rcdId)> t9DeleteOneSearchItem;
    // The dial tab: reload its call history; rerun its search with the number on the keypad; drop a
    // person from its search results.
    std::function<void()> dialUpdateCallRecord;
    std::function<void()> dialRerunKeypadSearch;
    std::function<void(int rcdId)> dialDeleteSearchItemByRecId;
    // The contacts tab: rebuild its list (any thread); drop a person from its search results.
    std::function<void(bool reload)> contactsBuildTableContents;
    std::function<void(int rcdId)> contactsDeleteSearchResultsByRecId;
    // The multi-select picker in its "add to an existing contact" mode, pushed over the screen given;
    // its choice comes back through SystemContactOperate::addExistContactInfo.
    std::function<void(QWidget *presenting)> pushSelectContactsView;
    // What the picker's modes hand to screens built later: the live one-key-dial screen takes a name
    // and number for its key; the exception-number screen takes the chosen (name, number) pairs and
    // refreshes; the batch-SMS screen is pushed over `from` with the recipients and the first name; a
    // group talk starts with these user ids (the own id among them); the invite page is pushed over
    // `from`; the contacts tab shows its current group again after the group's members changed.
    std::function<void(const QString &name, const QString &number)> oneKeyDialSetConfig;
    std::function<void(const QList<QPair<QString, QString>> &namesAndNumbers)> exceptionNumbersChosen;
    std::function<void(QWidget *from, const QStringList &numbers, const QString &firstName)>
        pushMessageGroupSend;
    std::function<void(const QStringList &userIds)> startGroupChat;
    // A new talk group of the signed-in user and these users; done(code, text) on the GUI thread, code 0
    // once the group exists and is stored.
    std::function<void(
        const QStringList &userIds, const std::function<void(int code, const QString &text)> &done)>
        createGroupByMemberList;
    std::function<void(QWidget *from)> pushInviteFriends;
    std::function<void()> contactsReloadCurrentGroup;
    // Opens the SMS invitation screen over `from` (the contacts tab).
    std::function<void(QWidget *from)> friendRecommendView;
    // The contacts tab pushes the detail of a person, titled with the name given.
    std::function<void(const std::shared_ptr<ContactInfo> &contact, const QString &name)>
        contactsOnContactInfoShow;

    // The friend roster: the nickname of the friend with this exact number ("" for none); link one
    // person to the roster (marks it a friend, fills the number cache).
    std::function<QString(const QString &number)> friendNicknameByNumber;
    std::function<void(const std::shared_ptr<ContactInfo> &contact)> linkContactToRoster;

    // The uploads for friend matching, each running on a thread of its own. The edit upload of the
    // given record ids posts "nfUploadEditContactsSuccess" when the server took it; the one-person
    // upload rewrites the person's snapshot row on success; the new-person upload follows an addition.
    std::function<void(const QStringList &rcdIds)> uploadEditContactsIdArrays;
    std::function<void(const QString &rcdId)> upOneContact;
    std::function<void(const QString &rcdId)> upOneNewContact;

    static ContactHooks current();
    static void install(const ContactHooks &hooks);
    // Changes one hook and keeps the others.
    static void update(const std::function<void(ContactHooks &)> &change);
};

// The home location of a number through the dialer's hook; "" without one.
QString contact_home_location(const QString &number);

// Runs the hook picked by `member` with the arguments when it is installed; an unset one is skipped
// (its subsystem has not landed yet).
template<typename Member, typename... Args>
void call_contact_hook(Member ContactHooks::*member, Args &&...args)
{
    const auto hook = ContactHooks::current().*member;
    if (hook)
        hook(std::forward<Args>(args)...);
}
