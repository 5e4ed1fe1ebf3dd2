/*
 * Builds the display form of a search hit and derives the number a history group dials. For mode 4
 * a hit is described by its own number alone; in the other modes the shared T9 manager supplies
 * the number, pinyin and highlight positions. Both functions work only from their arguments and
 * the shared managers.
 */
#include "dialer/DialRows.h"

#include "contacts/ContactsList.h"
#include "dialer/T9SearchManager.h"

namespace dialrows {

T9SearchItemWrapper hitRow(const T9SearchItemPtr &item, const QString &typed)
{
    T9SearchItemWrapper w;
    if (!item)
        return w;
    w.setMatchMode(item->matchMode());
    w.setRecordId(item->recordId());
    if (item->matchMode() == 4) {
        w.setPhone(item->phoneNumber());
        w.setName(item->phoneNumber());
        // Typing 138 against 01381 finds index 1 and marks positions 1, 2 and 3. A number without
        // the typed digits gets no marks.
        if (const qsizetype at = item->phoneNumber().indexOf(typed); at >= 0 && !typed.isEmpty()) {
            for (qsizetype i = at; i < at + typed.size(); ++i)
                w.phonePos().append(int(i));
        }
        return w;
    }
    T9SearchManager *manager = T9SearchManager::sharedInstance();
    w.setName(item->name());
    // The hit's own name stays in place when no list or contact is found.
    if (!item->searchContentIsNameOrPhone()) {
        ContactsList *list = ContactsList::current();
        if (const ContactInfoPtr contact = list ? list->getContactInfoByRcdId(item->recordId()) : nullptr)
            w.setName(contact->name());
    }
    QString phone, pinYin;
    manager->getInfoByIdPhoneNumber(item->t9RecordId(), phone, w.phonePos());
    w.setPhone(phone.isEmpty() ? item->phoneNumber() : phone);
    if (item->matchMode() == 1 || item->matchMode() == 3) {
        manager->getInfoByIdPinYin(item->t9RecordId(), pinYin, w.pinYinPos(), w.namePos());
        w.setPinYin(pinYin);
    }
    return w;
}

QString callNumber(const CallRecord &record)
{
    // With prefix 17951, a stored 1795101012345 gives 01012345.
    return !record.ipDial.isEmpty() && record.phone.startsWith(record.ipDial)
        ? record.phone.mid(record.ipDial.size())
        : record.phone;
}

} // namespace dialrows
