/*
 * Decides who can be invited by SMS, how they are grouped and searched, and how recipients split
 * into batches. The lists from sections and search share their entries with the input, so a mark
 * set through one shows in the others.
 */
#include "settings/SmsInvitation.h"

#include "contacts/ContactInfoView.h"
#include "core/CommonHelpers.h"
#include "models/ContactInfo.h"

namespace SmsInvitation {

QString inviteSmsBody()
{
    return ContactInfoView::inviteSmsBody();
}

QStringList sectionKeys()
{
    QStringList keys { QString::fromUtf16(kSearchKey) };
    for (char c = 'A'; c <= 'Z'; ++c)
        keys.append(QString(QLatin1Char(c)));
    keys.append(QStringLiteral("#"));
    return keys;
}

QString sectionKey(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("A");
    const QChar first = name.at(0);
    const char16_t c = first.unicode();
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return QString(first.toUpper());
    if (c >= 0x4E00 && c <= 0x9FA5) {
        const char letter = pinyin_first_letter_or_hash(c);
        return QString(QLatin1Char(letter)).toUpper();
    }
    return QStringLiteral("#");
}

// The hash keeps the latest name for a number and the list keeps first appearances, which
// prepending then reverses. Numbers met as 1 (Li), 2 (Wu), 1 (Xu) come out as 2 (Wu), 1 (Xu).
SmsEntries candidates(const QList<std::shared_ptr<ContactInfo>> &contacts,
    const std::function<bool(const QString &number)> &isFriendNumber)
{
    QHash<QString, QString> byNumber;
    QStringList order;
    for (const auto &contact : contacts) {
        if (!contact)
            continue;
        for (const QString &number : contact->numList()) {
            if (number.isEmpty() || (isFriendNumber && isFriendNumber(number)))
                continue;
            if (!byNumber.contains(number))
                order.append(number);
            byNumber.insert(number, contact->name());
        }
    }
    SmsEntries out;
    out.reserve(order.size());
    for (const QString &number : std::as_const(order))
        out.prepend(
            std::make_shared<ShareAndNewSmsInfo2>(ShareAndNewSmsInfo2 { byNumber.value(number), number, 0 }));
    return out;
}

SmsSections sections(const SmsEntries &entries, bool chosenOnly)
{
    SmsSections out;
    const QStringList keys = sectionKeys();
    // Starts at 1 to leave out the search key. The map sorts by key, which puts "#" before "A", so
    // display order must come from sectionKeys.
    for (int i = 1; i < keys.size(); ++i)
        out.insert(keys.at(i), {});
    for (const auto &entry : entries) {
        if (chosenOnly && entry->mark != 1)
            continue;
        out[sectionKey(entry->name)].append(entry);
    }
    return out;
}

// An empty text matches every entry, so it returns the whole list reversed.
SmsEntries search(const SmsEntries &entries, const QString &text)
{
    SmsEntries out;
    for (const auto &entry : entries) {
        if (entry->name.contains(text, Qt::CaseInsensitive) || entry->mobilephone.contains(text))
            out.prepend(entry);
    }
    return out;
}

// For n=65, k=2 gives 60 to 65 and last. For n=60, k=1 is already last, so no empty batch follows;
// n=0 gives an empty last batch.
Batch batch(int n, int k)
{
    Batch b;
    b.begin = std::min(k * kBatchSize, n);
    b.end = std::min(k * kBatchSize + kBatchSize, n);
    b.last = k * kBatchSize + kBatchSize >= n;
    return b;
}

int batchCount(int n)
{
    return (n + kBatchSize - 1) / kBatchSize;
}

// The count passed in includes the named person, so 31 recipients show as 30.
QString groupSendTitle(const QString &firstName, int recipients)
{
    const QString name = firstName.size() > 9 ? firstName.left(10) + QStringLiteral("...") : firstName;
    return QStringLiteral("发送到: %1等%2个人...").arg(name).arg(recipients - 1);
}

} // namespace SmsInvitation
