#include "app/ContactsWiring.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>

#include "account/AccountScreens.h"
#include "calls/CallPeerLookups.h"
#include "calls/CallingObject.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/ContactUpload.h"
#include "contacts/ContactsChangeListener.h"
#include "contacts/ContactsList.h"
#include "contacts/RosterBookView.h"
#include "contacts/ContactsView.h"
#include "contacts/OwnPictures.h"
#include "contacts/SelectContactsView.h"
#include "contacts/SystemContactOperate.h"
#include "core/CurrentInstanceSlots.h"
#include "core/MyLog.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "friends/FriendList.h"
#include "friends/screens/FriendContactServices.h"
#include "platform/gui/AddressBookStore.h"
#include "settings/DialConfigView.h"

// The in-memory address book, made once at the first hand-over; it loads on a thread of its own. The
// change check runs when the contacts tab is tapped, when the app comes back to the foreground and when
// the book's folder changes.
void installContactsServices()
{
    AppServices::instance().createAddressBook = [] {
        if (ContactsList::current())
            return;
        // Owned by the application object: it lives until the process ends.
        const auto book = platform::AddressBookStore::instance();
        new ContactsList(book, QCoreApplication::instance());
        // Outside changes of the folder reach memory, the contacts tab and the dial search at once.
        ContactsChangeListener::followChangesOf(*book);
    };
    ShellScreens::instance().compareContactsChange
        = [] { ContactsChangeListener::sharedInstance()->compareContactsChange(); };
    AccountScreens::instance().threadDiffContacts
        = [] { SystemContactOperate::getShareSystemContactOperate(nullptr)->threadDiffContacts(); };
    // The roster and the book know each other through the hooks each offers.
    installRosterBookView();
    RosterAddressBook::instance().reloadContactsTable
        = [] { ContactHooks::instance().contactsBuildTableContents(true); };
    // The friend screens' view of the book: a card's birthday and picture, its size and the matching
    // uploads.
    auto &friendScreens = FriendContactServices::instance();
    friendScreens.cardBirthday = [](const QString &birthday) {
        return ContactsList::dateToString(ContactsList::stringToDate(birthday));
    };
    friendScreens.ownPicture = [](const ContactInfoPtr &contact, int side) {
        return contact ? OwnPictures::read(*contact, side) : QImage();
    };
    friendScreens.contactsCount = [] {
        ContactsList *book = ContactsList::current();
        return book ? book->count() : 0;
    };
    friendScreens.threadDiffContacts
        = [] { SystemContactOperate::getShareSystemContactOperate(nullptr)->threadDiffContacts(); };
    friendScreens.threadUploadAddContact = [] { ContactUpload::threadUploadAddContact(); };
    friendScreens.matchingStateChanged = [] {
        if (auto *settings = CurrentInstanceSlots::current<DialConfigView>(CurrentInstanceSlots::Slot::DialConfigView))
            settings->refreshDialconfigView();
    };
    auto &lookups = CallPeerLookups::instance();
    // The call view's and the notices' names and photos of numbers; "" and a null picture when the
    // book does not know the number (its name lookup then answers the number itself).
    lookups.nameByPhoneNumber = [](const QString &number) {
        ContactsList *book = ContactsList::current();
        const QString name = book ? book->getNameByPhoneNumber(number) : number;
        return name == number ? QString(QLatin1String("")) : name;
    };
    lookups.bigImageByNumber = [](const QString &number) {
        ContactsList *book = ContactsList::current();
        return book ? QPixmap::fromImage(book->getBigImageByNum(number)) : QPixmap();
    };
    auto &hooks = ContactHooks::instance();
    hooks.friendNicknameByNumber = [](const QString &number) {
        const FriendInfoPtr info = FriendList::sharedInstance()->getFriendByPhoneNum(number);
        const UserBaseInfoPtr profile = info ? info->userBaseInfo() : nullptr;
        return profile ? profile->nickname() : QString();
    };
    // The editor's "添加到现有联系人": the picker over every person; the tap hands the person back.
    hooks.pushSelectContactsView = [](QWidget *presenting) {
        SelectContactsView::pushOver(
            presenting, SelectContactsView::withMode(SelectContactsView::AddToExisting));
    };
    hooks.linkContactToRoster = [](const ContactInfoPtr &contact) {
        FriendList::sharedInstance()->asynchronizedFriendRelationByContatInfo(contact);
    };
    // The contacts tab: rebuilt from any thread (it swaps the new lists in on the GUI thread).
    hooks.contactsBuildTableContents = [](bool reload) {
        if (ContactsView *view = ContactsView::current())
            view->buildTableContents(reload);
    };
    hooks.contactsDeleteSearchResultsByRecId = [](int rcdId) {
        if (ContactsView *view = ContactsView::current())
            view->deleteSearchResultsByRecId(rcdId);
    };
    // The person detail's card button: the picker sends the card by SMS; other number modes as asked.
    ContactInfoHooks::instance().makeSelectContactsView
        = [](int mode, const QString &number, const QString &name) -> ViewController * {
        if (mode == SelectContactsView::ContactCard)
            return SelectContactsView::forCard(number, name);
        if (mode == SelectContactsView::AddToExisting || mode == SelectContactsView::OneKeyDial
            || mode == SelectContactsView::ExceptionNumbers)
            return SelectContactsView::withMode(mode);
        return nullptr;
    };
    ShellScreens::instance().contactsView = [] { return new ContactsView; };
    ContactInfoHooks::instance().buildTableContentsCollection = [](int rcdId, bool remove) {
        if (ContactsView *view = ContactsView::current())
            view->buildTableContentsCollection(rcdId, remove);
    };
    // The link router's contact route: the person holding the number is a friend; the contacts tab
    // shows its detail.
    ShellScreens::instance().openFriendContactByNumber = [](const QString &number) {
        ContactsList *book = ContactsList::current();
        const ContactInfoPtr contact = book ? book->getContactInfoByNumber(number) : nullptr;
        if (!contact)
            return false;
        contact->setIsFriend(true);
        ContactHooks::instance().contactsOnContactInfoShow(contact, contact->name());
        return true;
    };
    // The call hub's view of the book: who holds a number (a nameless holder answers ""), saving a
    // number after a call, and the friend match an "add_friend" push asks for.
    auto &hub = CallingObjectHooks::instance();
    hub.contactByNumber = [](const QString &number) -> std::optional<QString> {
        ContactsList *book = ContactsList::current();
        const ContactInfoPtr contact = book ? book->getContactInfoByNumber(number) : nullptr;
        if (!contact)
            return std::nullopt;
        return contact->name().isNull() ? QString(QLatin1String("")) : contact->name();
    };
    hub.addOneContact = [](const QString &number) {
        SystemContactOperate::getShareSystemContactOperate(nullptr)->addOneContact(number);
    };
    hub.friendReverseMatch = [](const QString &message) { ContactUpload::friendReverseMatch(message); };
}

void stopContactsServices()
{
    ContactsChangeListener::shutdown();
    // A save the user confirmed just before quitting still reaches the book; bounded, as every exit wait.
    constexpr int kBookWritesWaitMs = 3000;
    if (!platform::AddressBookStore::waitForWrites(kBookWritesWaitMs))
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("address book writes still running at exit"));
}
