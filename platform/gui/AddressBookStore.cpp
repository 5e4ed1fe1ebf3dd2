#include "platform/gui/AddressBookStore.h"

#include <QHash>
#include <QMutex>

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

// One property of a person, taken as a whole: a list (the numbers, say) is one property, so an edit of
// one number and an outside change of another meet in the same property.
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

} // namespace

AddressBookPerson AddressBookStore::mergeEdit(const AddressBookPerson &opened, const AddressBookPerson &edited,
    const AddressBookPerson &now, QStringList *bothChanged)
{
    AddressBookPerson merged = now;
    const auto merge = [&](const char *name, auto member) {
        mergeProperty(name, member, opened, edited, merged, bothChanged);
    };
    merge("first name", &AddressBookPerson::firstName);
    merge("last name", &AddressBookPerson::lastName);
    merge("nickname", &AddressBookPerson::nickname);
    merge("organization", &AddressBookPerson::organization);
    merge("job title", &AddressBookPerson::jobTitle);
    merge("department", &AddressBookPerson::department);
    merge("note", &AddressBookPerson::note);
    merge("birthday", &AddressBookPerson::birthday);
    merge("phones", &AddressBookPerson::phones);
    merge("e-mails", &AddressBookPerson::emails);
    merge("web addresses", &AddressBookPerson::urls);
    merge("dates", &AddressBookPerson::dates);
    merge("addresses", &AddressBookPerson::addresses);
    merge("instant messaging", &AddressBookPerson::instantMessages);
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
