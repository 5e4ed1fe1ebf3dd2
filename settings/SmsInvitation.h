#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ContactInfo;

// One person an invitation may go to.
struct ShareAndNewSmsInfo2
{
    QString name;
    QString mobilephone;
    int mark = 0; // 1 chosen
};
using SmsEntries = QList<std::shared_ptr<ShareAndNewSmsInfo2>>;
using SmsSections = QMap<QString, SmsEntries>;

// The rules of SMS invitations, apart from the screens.
namespace SmsInvitation {

inline constexpr int kBatchSize = 30;
// The index-search key, shown as a magnifier, before "A" to "Z" and "#".
inline constexpr const char16_t *kSearchKey = u"{search}";

// The one invitation text: the configured message and link, or the built-in invitation and the
// service's mobile site when either is missing.
QString inviteSmsBody();

// The 28 section keys in order.
QStringList sectionKeys();
// A name's section: its ASCII letter upper-cased, a Han character's pinyin initial, "#" for anything
// else, "A" for no name.
QString sectionKey(const QString &name);

// Every address-book number that is not a friend's, once (the name of the last person holding it).
SmsEntries candidates(const QList<std::shared_ptr<ContactInfo>> &contacts,
    const std::function<bool(const QString &number)> &isFriendNumber);
// Entries by section key (every letter key and "#" present, maybe empty), in entry order; only chosen
// entries when asked.
SmsSections sections(const SmsEntries &entries, bool chosenOnly);
// Entries whose name contains the text (any case), or else whose number does, latest match first.
SmsEntries search(const SmsEntries &entries, const QString &text);

// Batch k of n recipients: [begin, end) and whether it is the last.
struct Batch
{
    int begin = 0;
    int end = 0;
    bool last = true;
};
Batch batch(int n, int k);
int batchCount(int n);

// "发送到: %@等%d个人..." with the name cut to ten characters and "..." when longer than nine.
QString groupSendTitle(const QString &firstName, int recipients);

} // namespace SmsInvitation
