#include "platform/gui/AddressBookStore.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <optional>

#include "platform/Dispatch.h"
#include "platform/gui/FakeAddressBookStore.h"

namespace platform {

namespace {
QMutex g_instanceLock;
std::shared_ptr<AddressBookStore> g_instance;
} // namespace

SerialQueue &AddressBookStore::writeQueue()
{
    static SerialQueue *queue = new SerialQueue(QStringLiteral("voxlin.bookWrites"));
    return *queue;
}

bool AddressBookStore::waitForWrites(int timeoutMs)
{
    return writeQueue().waitForQueued(timeoutMs);
}

void AddressBookStore::write(const QPointer<QObject> &context, std::function<void()> work, std::function<void()> then)
{
    writeQueue().async([context, work = std::move(work), then = std::move(then)] {
        work();
        dispatch_main_async(context, then);
    });
}

std::shared_ptr<AddressBookStore> AddressBookStore::instance()
{
    QMutexLocker lock(&g_instanceLock);
    if (!g_instance)
        g_instance = std::make_shared<FakeAddressBookStore>();
    return g_instance;
}

void AddressBookStore::setInstance(std::shared_ptr<AddressBookStore> store)
{
    QMutexLocker lock(&g_instanceLock);
    g_instance = std::move(store);
}

namespace {

// A single-valued property: the edit applies where the user changed it, and wins where another program
// changed it too.
template <typename T>
void mergeProperty(const char *name, T AddressBookPerson::*member, const AddressBookPerson &opened,
    const AddressBookPerson &edited, AddressBookPerson &merged, QStringList *bothChanged)
{
    if (edited.*member == opened.*member)
        return;
    if (bothChanged && !(merged.*member == opened.*member) && !(merged.*member == edited.*member))
        bothChanged->append(QLatin1String(name));
    merged.*member = edited.*member;
}

// Two entries of a list hold the same value when all but their labels agree: a number another program
// filed under 工作 and the user under 移动电话 is one number.
bool sameValue(const LabeledValue &a, const LabeledValue &b)
{
    return a.value == b.value;
}
bool sameValue(const LabeledDate &a, const LabeledDate &b)
{
    return a.date == b.date;
}
bool sameValue(const PostalAddress &a, const PostalAddress &b)
{
    return a.street == b.street && a.city == b.city && a.state == b.state && a.postalCode == b.postalCode
        && a.country == b.country && a.countryCode == b.countryCode;
}
bool sameValue(const InstantMessageAddress &a, const InstantMessageAddress &b)
{
    return a.username == b.username && a.service == b.service;
}

// An entry whole, label included, as one text: a card's lists come from another program and may be long,
// so they are matched through a hash rather than each against each.
QString entryKey(const LabeledValue &e)
{
    return e.label + u'\x1f' + e.value;
}
QString entryKey(const LabeledDate &e)
{
    return e.label + u'\x1f' + e.date.toString(Qt::ISODate);
}
QString entryKey(const PostalAddress &e)
{
    return QStringList { e.label, e.street, e.city, e.state, e.postalCode, e.country, e.countryCode }.join(u'\x1f');
}
QString entryKey(const InstantMessageAddress &e)
{
    return QStringList { e.label, e.username, e.service }.join(u'\x1f');
}

// The entries of `from` that `to` lacks, repeats counted, in the order of `from`.
template <typename T>
QList<T> lackedBy(const QList<T> &from, const QList<T> &to)
{
    QHash<QString, int> rest;
    for (const T &entry : to)
        ++rest[entryKey(entry)];
    QList<T> lacked;
    for (const T &entry : from) {
        const auto it = rest.find(entryKey(entry));
        if (it != rest.end() && it.value() > 0)
            --it.value();
        else
            lacked.append(entry);
    }
    return lacked;
}

// A list (numbers, e-mails, addresses...) taken entry by entry, an entry being its value and its label:
// what the user removed goes from the list as it is now, what the user changed is changed where it stands,
// what the user added is added, and every entry another program added or changed meanwhile stays. The
// k-th entry the user dropped and the k-th he brought are one changed row of the editor. Where the user
// changed an entry another program removed or changed, or brought a value another program brought under
// another label, the edit wins.
template <typename T>
void mergeList(const char *name, QList<T> AddressBookPerson::*member, const AddressBookPerson &opened,
    const AddressBookPerson &edited, AddressBookPerson &merged, QStringList *bothChanged)
{
    const QList<T> &before = opened.*member;
    const QList<T> &after = edited.*member;
    if (after == before)
        return;
    const QList<T> removed = lackedBy(before, after);
    const QList<T> added = lackedBy(after, before);
    QList<T> outsideAdded = lackedBy(merged.*member, before);
    // The list as it is now; an emptied entry is one the user removed, or changed (its new value goes
    // into its place).
    QList<std::optional<T>> list((merged.*member).cbegin(), (merged.*member).cend());
    const auto find = [&list](const T &entry) { return std::find(list.begin(), list.end(), std::optional<T>(entry)); };
    QList<qsizetype> places(added.size(), -1);
    bool collided = false;
    for (qsizetype k = 0; k < removed.size(); ++k) {
        const auto at = find(removed[k]);
        if (at == list.end()) {
            // Gone already: both removed it, nothing to do; the user's new value of it still lands below.
            collided = collided || k < added.size();
            continue;
        }
        at->reset();
        if (k < added.size())
            places[k] = at - list.begin();
    }
    for (qsizetype k = 0; k < added.size(); ++k) {
        const T &entry = added[k];
        if (find(entry) != list.end())
            continue; // both brought it
        const auto twin = std::find_if(outsideAdded.begin(), outsideAdded.end(),
            [&entry](const T &other) { return sameValue(other, entry); });
        const auto twinAt = twin == outsideAdded.end() ? list.end() : find(*twin);
        if (twinAt != list.end()) {
            // Another program brought the same value under another label: one entry, the user's.
            outsideAdded.erase(twin);
            *twinAt = entry;
            collided = true;
        } else if (places[k] >= 0) {
            list[places[k]] = entry;
        } else {
            list.append(entry);
        }
    }
    QList<T> result;
    for (const std::optional<T> &entry : std::as_const(list)) {
        if (entry)
            result.append(*entry);
    }
    if (collided && bothChanged)
        bothChanged->append(QLatin1String(name));
    merged.*member = result;
}

} // namespace

AddressBookPerson AddressBookStore::mergeEdit(const AddressBookPerson &opened, const AddressBookPerson &edited,
    const AddressBookPerson &now, QStringList *bothChanged)
{
    AddressBookPerson merged = now;
    const auto merge = [&](const char *name, auto member) {
        mergeProperty(name, member, opened, edited, merged, bothChanged);
    };
    const auto mergeEntries = [&](const char *name, auto member) {
        mergeList(name, member, opened, edited, merged, bothChanged);
    };
    merge("first name", &AddressBookPerson::firstName);
    merge("last name", &AddressBookPerson::lastName);
    merge("nickname", &AddressBookPerson::nickname);
    merge("organization", &AddressBookPerson::organization);
    merge("job title", &AddressBookPerson::jobTitle);
    merge("department", &AddressBookPerson::department);
    merge("note", &AddressBookPerson::note);
    merge("birthday", &AddressBookPerson::birthday);
    mergeEntries("phones", &AddressBookPerson::phones);
    mergeEntries("e-mails", &AddressBookPerson::emails);
    mergeEntries("web addresses", &AddressBookPerson::urls);
    mergeEntries("dates", &AddressBookPerson::dates);
    mergeEntries("addresses", &AddressBookPerson::addresses);
    mergeEntries("instant messaging", &AddressBookPerson::instantMessages);
    merge("photo", &AddressBookPerson::imageData);
    return merged;
}

QString AddressBookStore::localizedLabel(const QString &label)
{
    static const QHash<QString, QString> builtIn {
        { QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("移动电话") },
        { QStringLiteral("_$!<Home>!$_"), QStringLiteral("住宅") },
        { QStringLiteral("_$!<Work>!$_"), QStringLiteral("工作") },
        { QStringLiteral("_$!<Main>!$_"), QStringLiteral("主要") },
        { QStringLiteral("_$!<HomeFAX>!$_"), QStringLiteral("住宅传真") },
        { QStringLiteral("_$!<WorkFAX>!$_"), QStringLiteral("工作传真") },
        { QStringLiteral("_$!<OtherFAX>!$_"), QStringLiteral("其他传真") },
        { QStringLiteral("_$!<Pager>!$_"), QStringLiteral("传呼") },
        { QStringLiteral("_$!<Other>!$_"), QStringLiteral("其他") },
        { QStringLiteral("_$!<HomePage>!$_"), QStringLiteral("首页") },
        { QStringLiteral("_$!<Anniversary>!$_"), QStringLiteral("纪念日") },
    };
    const auto it = builtIn.constFind(label);
    if (it != builtIn.constEnd())
        return it.value();
    // An unknown built-in label shows its bare name rather than its markers.
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
        return label.mid(4, label.size() - 8);
    return label.isNull() ? QString(QLatin1String("")) : label;
}

const QStringList &AddressBookStore::phoneLabels()
{
    static const QStringList labels { QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("iPhone"),
        QStringLiteral("_$!<Home>!$_"), QStringLiteral("_$!<Work>!$_"), QStringLiteral("_$!<Main>!$_"),
        QStringLiteral("_$!<HomeFAX>!$_"), QStringLiteral("_$!<WorkFAX>!$_"),
        QStringLiteral("_$!<OtherFAX>!$_"), QStringLiteral("_$!<Pager>!$_"),
        QStringLiteral("_$!<Other>!$_") };
    return labels;
}

} // namespace platform
