/*
 * Copies an address-book person into a ContactInfo record. Both reads reduce the phones to cleaned
 * numbers, settle the friend mark and hand the result to applyBasic. The detail read then gathers
 * the remaining lists in locals and stores them in a second update, so lookups and image decoding
 * stay outside the update calls. A person missing from the book ends a read before the record is
 * touched.
 */
#include "contacts/ContactInfoReads.h"

#include "contacts/ContactHooks.h"
#include "contacts/ContactRules.h"
#include "core/CommonHelpers.h"
#include "friends/FriendBL.h"

namespace {

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Turns a null string into an empty one that is not null; other text comes back as it is.
QString orEmptyText(const QString &text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

struct CleanedNumber
{
    QString number;
    QString label;
};

// A phone whose cleaned text is empty is left out together with its label, so number and label
// stay paired. Order and duplicates are kept.
QList<CleanedNumber> cleanedNumbers(const platform::AddressBookPerson &person)
{
    QList<CleanedNumber> numbers;
    for (const platform::LabeledValue &phone : person.phones) {
        const QString cleaned = clean_phone_number(phone.value);
        if (!cleaned.isEmpty())
            numbers.append({ cleaned, phone.label });
    }
    return numbers;
}

QStringList numbersOnly(const QList<CleanedNumber> &numbers)
{
    QStringList list;
    for (const CleanedNumber &n : numbers)
        list.append(n.number);
    return list;
}

// Puts a line break after every part present, the last included: country A and city B alone give
// two lines, and an address with no parts gives empty text.
QString addressText(const platform::PostalAddress &address)
{
    QString text;
    for (const QString &part : { address.country, address.city, address.state, address.street,
             address.postalCode, address.countryCode }) {
        if (!part.isEmpty())
            text += part + u'\n';
    }
    return text;
}

// The label's line is written even when the label is empty, so such an entry starts with a line
// break; username and service appear when filled.
QString instantMessageText(const platform::InstantMessageAddress &im)
{
    QString text = orEmptyText(im.label) + u'\n';
    if (!im.username.isEmpty())
        text += QStringLiteral("username：%1\n").arg(im.username);
    if (!im.service.isEmpty())
        text += QStringLiteral("service：%1\n").arg(im.service);
    return text;
}

// The name is worked out before the update. A person without a valid birthday keeps the stored
// one, and isFriend can be turned on here but not off.
void applyBasic(ContactInfo &contact, const platform::AddressBookPerson &person, const QStringList &numbers,
    bool isFriend)
{
    const ContactDisplayName display
        = contact_display_name(person.firstName, person.lastName, person.organization, person.note, numbers);
    contact.update([&](ContactInfo::Fields &f) {
        f.createDate = person.creationDate;
        if (person.birthday.isValid())
            f.birthday = dateText(person.birthday);
        f.name = display.name;
        // Once the person had a name of its own, a later read never takes the mark back.
        if (display.userHaveSetUserName)
            f.userHaveSetUserName = true;
        f.remark = person.note;
        f.company = orEmptyText(person.organization);
        f.numList = numbers;
        f.photoData = person.imageData;
        if (isFriend)
            f.isFriend = true;
    });
}

// A record already marked as a friend keeps the mark without a lookup, and with the search off the
// mark comes back unchanged. Otherwise the first number known to FriendBL settles it.
bool friendFlag(const ContactInfo &contact, const QStringList &numbers, bool shouldSearchFriend)
{
    bool isFriend = contact.isFriend();
    if (!shouldSearchFriend || isFriend)
        return isFriend;
    FriendBL friends;
    for (const QString &number : numbers) {
        if (friends.getFriendInfoIsExists(number))
            return true;
    }
    return false;
}

} // namespace

bool readBasicContactInfo(
    ContactInfo &contact, const platform::AddressBookStore &book, bool shouldSearchFriend)
{
    const auto person = book.personWithId(contact.rcdId());
    if (!person)
        return false;
    readBasicContactInfo(contact, *person, shouldSearchFriend);
    return true;
}

void readBasicContactInfo(
    ContactInfo &contact, const platform::AddressBookPerson &person, bool shouldSearchFriend)
{
    const QStringList numbers = numbersOnly(cleanedNumbers(person));
    applyBasic(contact, person, numbers, friendFlag(contact, numbers, shouldSearchFriend));
}

bool readDetailContactInfo(ContactInfo &contact, const platform::AddressBookStore &book)
{
    const auto person = book.personWithId(contact.rcdId());
    if (!person)
        return false;
    const QList<CleanedNumber> numbers = cleanedNumbers(*person);
    const QStringList numberTexts = numbersOnly(numbers);
    applyBasic(contact, *person, numberTexts, friendFlag(contact, numberTexts, true));

    QStringList emails;
    for (const platform::LabeledValue &email : person->emails)
        emails.append(email.value);
    QStringList otherDates;
    for (const platform::LabeledDate &date : person->dates) {
        if (date.date.isValid())
            otherDates.append(dateText(date.date));
    }
    QStringList addresses;
    for (const platform::PostalAddress &address : person->addresses)
        addresses.append(addressText(address));
    // The first entry is never listed: the entries shown start with the second.
    QStringList instantMessages;
    for (qsizetype i = 1; i < person->instantMessages.size(); ++i)
        instantMessages.append(instantMessageText(person->instantMessages.at(i)));
    QStringList urls;
    for (const platform::LabeledValue &url : person->urls)
        urls.append(
            QStringLiteral("%1:%2\n").arg(platform::AddressBookStore::localizedLabel(url.label), url.value));
    // Bytes that cannot be decoded leave a null image, as does a person without a picture.
    QImage image;
    if (!person->imageData.isEmpty())
        image = QImage::fromData(person->imageData);

    // One entry per number goes into each list, so index i in numKey, numHome and numCity
    // describes number i of numList.
    QStringList keys, homes, cities;
    for (const CleanedNumber &n : numbers) {
        keys.append(contact_number_label(n.label));
        const QString home = contact_home_location(n.number);
        homes.append(home);
        cities.append(numHomeToCity(home));
    }

    contact.update([&](ContactInfo::Fields &f) {
        f.createDate = person->creationDate;
        f.emailsDateArray = emails;
        f.jobtitle = orEmptyText(person->jobTitle);
        f.department = orEmptyText(person->department);
        // Unlike applyBasic, which keeps an earlier birthday, a detail read empties it when the
        // person has none.
        f.birthday = person->birthday.isValid() ? dateText(person->birthday) : QString(QLatin1String(""));
        // Rebuilt at every detail read, so reading a person twice does not list its entries twice.
        f.otherDateArray = otherDates;
        f.addressDateArray = addresses;
        f.instantMessageDateArray = instantMessages;
        f.urlDateArray = urls;
        f.image = image;
        // Stored again beside its three side lists, so all four match even if another read
        // replaced numList since applyBasic.
        f.numList = numberTexts;
        f.numKey = keys;
        f.numHome = homes;
        f.numCity = cities;
    });
    return true;
}
