#pragma once

#include <QObject>
#include <QPointer>

// One process-wide slot per screen or list that exists at most once. The object puts itself in its slot
// when it is made; the slot empties by itself when the object is destroyed. Readers do nothing when a
// slot is empty.
namespace CurrentInstanceSlots {

enum class Slot {
    TabBarPanel,
    TabBarController,
    ContactsView,
    CallNumHome,
    ContactsList,
    DialController,
    TelephoneNumberAttributionView,
    ContactInfoView,
    ShareViewController2,
    ShareViewController,
    ReplaceKeyPadBgViewController,
    PreviewController,
    OneKeyDialConfigController,
    IpDialConfigController,
    IpDialNumController,
    ConfigNotUsePhoneNumController,
    MoreViewController,
    SystemCallLog,
    FriendList,
    CallingUIView,
    GroupTalkDetialController,
    LoginEntryViewController,
    GroupLogViewController,
    GroupTalkController,
    DialConfigView,
    Count
};

void set(Slot slot, QObject *object);
// Empties the slot only while it still holds this object, so a newer instance keeps its place.
void clear(Slot slot, QObject *object);
QObject *get(Slot slot);

template<typename T>
T *current(Slot slot)
{
    return qobject_cast<T *>(get(slot));
}

} // namespace CurrentInstanceSlots
