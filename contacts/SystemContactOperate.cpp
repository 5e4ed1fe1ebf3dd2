#include "contacts/SystemContactOperate.h"

#include <QApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <functional>
#include <memory>

#include "contacts/ContactHooks.h"
#include "contacts/ContactsList.h"
#include "core/CommonHelpers.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "friends/RankInfoManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/PersonEditor.h"
#include "ui/NavigationStack.h"
#include "ui/ViewController.h"

namespace {

// How long after a new person is saved its upload starts.
constexpr int kNewPersonUploadDelayMs = 500;

const QString kMobileLabel = QStringLiteral("_$!<Mobile>!$_");
const QString kOtherLabel = QStringLiteral("_$!<Other>!$_");

QMutex g_lock;
std::unique_ptr<SystemContactOperate> g_shared;

bool matchingOn()
{
    return UserInfoManager::sharedInstance()->getUploadAddressBookStatus();
}

platform::AddressBookStore *openBook()
{
    ContactsList *book = ContactsList::current();
    return book ? book->openAddressBook() : nullptr;
}

} // namespace

SystemContactOperate::SystemContactOperate() = default;

SystemContactOperate *SystemContactOperate::getShareSystemContactOperate(QWidget *rootViewController)
{
    QMutexLocker lock(&g_lock);
    if (!g_shared)
        g_shared.reset(new SystemContactOperate());
    if (rootViewController)
        g_shared->m_rootViewController = rootViewController;
    return g_shared.get();
}

void SystemContactOperate::resetForTesting()
{
    QMutexLocker lock(&g_lock);
    g_shared.reset();
}

// --- Saving a number -----------------------------------------------------------------------------

void SystemContactOperate::addOneContact(const QString &number)
{
    if (number.isEmpty()) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("请输入要添加的联系人的号码"));
        return;
    }
    m_addNumber = number;
    QWidget *host = m_rootViewController ? m_rootViewController->window() : QApplication::activeWindow();
    if (!host)
        return;
    auto *sheet = new ActionSheet(QStringLiteral("选择添加方式"), this, QStringLiteral("取消"),
        { QStringLiteral("添加新联系人"), QStringLiteral("添加到现有联系人") });
    sheet->showInView(host);
}

void SystemContactOperate::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    if (buttonIndex == sheet->cancelButtonIndex())
        return;
    if (buttonIndex == 0)
        addContact(m_addNumber);
    else if (buttonIndex == 1)
        ContactHooks::instance().pushSelectContactsView(m_rootViewController.data());
}

void SystemContactOperate::addContact(const QString &text)
{
    platform::AddressBookPerson person;
    if (is_dial_string(text)) {
        if (!text.isEmpty())
            person.phones.append({ kMobileLabel, text });
    } else {
        person.firstName = text;
    }
    openPersonScreen(std::nullopt, person, QStringLiteral("新联系人"), NewPerson);
}

void SystemContactOperate::addExistContactInfo(qint32 rcdId)
{
    onEditContactForExist(rcdId, m_addNumber);
}

void SystemContactOperate::onEditContact(qint32 rcdId)
{
    m_editABRecord = rcdId;
    platform::AddressBookStore *book = openBook();
    if (!book)
        return;
    const auto stored = book->personWithId(rcdId);
    platform::AddressBookPerson person = stored.value_or(platform::AddressBookPerson {});
    person.recordId = rcdId;
    openPersonScreen(stored, person, QStringLiteral("编辑联系人"), EditPerson);
}

void SystemContactOperate::onEditContactForExist(qint32 rcdId, const QString &phoneNum)
{
    if (phoneNum.isEmpty())
        return;
    m_editABRecord = rcdId;
    platform::AddressBookStore *book = openBook();
    if (!book)
        return;
    const auto stored = book->personWithId(rcdId);
    // Callers pass persons that exist; one removed meanwhile has nothing to add the number to.
    if (!stored)
        return;
    // The editor shows the card with the number added, and saves from the card as stored: the added
    // number is the user's change, which lands on the card as it is when 完成 is pressed.
    platform::AddressBookPerson person = *stored;
    person.phones = phonesWithAddedNumber(person.phones, phoneNum);
    openPersonScreen(stored, person, QStringLiteral("编辑联系人"), AddNumberToPerson);
}

QList<platform::LabeledValue> SystemContactOperate::phonesWithAddedNumber(
    const QList<platform::LabeledValue> &phones, const QString &number)
{
    QList<platform::LabeledValue> result = phones;
    const QString label = phones.isEmpty() ? kMobileLabel : NumLabelToNextNumLabelStr(phones.last().label);
    result.append({ label, number });
    return result;
}

QString SystemContactOperate::NumLabelToNextNumLabelStr(const QString &label)
{
    static const QList<std::pair<QString, QString>> cycle = {
        { QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("iPhone") },
        { QStringLiteral("iPhone"), QStringLiteral("_$!<Home>!$_") },
        { QStringLiteral("_$!<Home>!$_"), QStringLiteral("_$!<Work>!$_") },
        { QStringLiteral("_$!<Work>!$_"), QStringLiteral("_$!<Main>!$_") },
        { QStringLiteral("_$!<Main>!$_"), QStringLiteral("_$!<HomeFAX>!$_") },
        { QStringLiteral("_$!<HomeFAX>!$_"), QStringLiteral("_$!<WorkFAX>!$_") },
        { QStringLiteral("_$!<WorkFAX>!$_"), QStringLiteral("_$!<OtherFAX>!$_") },
        { QStringLiteral("_$!<OtherFAX>!$_"), QStringLiteral("_$!<Pager>!$_") },
        { QStringLiteral("_$!<Pager>!$_"), kOtherLabel },
    };
    for (const auto &[from, to] : cycle) {
        if (label == from)
            return to;
    }
    if (label.startsWith(kOtherLabel))
        return kOtherLabel;
    return QString(QLatin1String(""));
}

void SystemContactOperate::openPersonScreen(const std::optional<platform::AddressBookPerson> &stored,
    const platform::AddressBookPerson &shown, const QString &title, PersonState state)
{
    m_state = state;
    // The save lands in the book before the next change check; that check must leave it to us.
    m_isVoxLinInnerEdit = true;
    QWidget *host = m_rootViewController ? m_rootViewController.data() : QApplication::activeWindow();
    QPointer<SystemContactOperate> self(this);
    platform::PersonEditor::instance()->present(host, title, stored, shown, [self](int recordId) {
        if (self)
            self->newPersonViewController(recordId);
    });
}

// --- Completion ----------------------------------------------------------------------------------

void SystemContactOperate::newPersonViewController(int recordId)
{
    // Cancelled: the screen saved nothing. A number meant for an existing person leaves the picker too.
    if (recordId < 0) {
        if (m_state == AddNumberToPerson)
            backToPresentingRoot();
        return;
    }
    switch (m_state) {
    case NewPerson:
        m_recId = recordId;
        // The read-back into memory and the list's rebuild run after the write, on its queue; the
        // dial search takes the person on the GUI thread once memory holds it.
        onWriteQueue([recordId] {
            if (ContactsList *list = ContactsList::current())
                list->addOneContactToTheDic(recordId);
        }, [recordId] {
            ContactHooks::instance().t9AddOneNewSearchItem(recordId);
            ContactHooks::instance().dialRerunKeypadSearch();
        });
        if (matchingOn()) {
            QPointer<SystemContactOperate> self(this);
            QTimer::singleShot(kNewPersonUploadDelayMs, this, [self] {
                if (self)
                    self->onDetectContact();
            });
        }
        break;
    case EditPerson:
        wrapperDonePersonEditIOS7();
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfAddOrModifyContactForBirthdayRedDot"), m_editABRecord);
        break;
    case AddNumberToPerson:
        wrapperDonePersonEditIOS7();
        backToPresentingRoot();
        break;
    case NoPerson:
        break;
    }
}

void SystemContactOperate::backToPresentingRoot()
{
    for (QWidget *w = m_rootViewController.data(); w; w = w->parentWidget()) {
        auto *screen = qobject_cast<ViewController *>(w);
        if (NavigationStack *stack = screen ? screen->navigationController() : nullptr) {
            stack->popToRootViewController(true);
            return;
        }
    }
}

void SystemContactOperate::onDetectContact()
{
    ContactHooks::instance().upOneNewContact(QString::number(m_recId));
}

void SystemContactOperate::wrapperDonePersonEditIOS7()
{
    const qint32 rcdId = m_editABRecord;
    onWriteQueue([rcdId] {
        if (ContactsList *list = ContactsList::current())
            list->modifyOneContact(rcdId);
        ContactHooks::instance().t9ModifyOneSearchItem(rcdId);
    }, [this, rcdId] {
        ContactHooks::instance().dialRerunKeypadSearch();
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfRefreashSearchResult"), QVariant::fromValue(static_cast<QObject *>(this)));
        if (matchingOn())
            ContactHooks::instance().upOneContact(QString::number(rcdId));
    });
}

void SystemContactOperate::onWriteQueue(std::function<void()> work, std::function<void()> then)
{
    platform::AddressBookStore::write(this, std::move(work), std::move(then));
}

// --- Deleting ------------------------------------------------------------------------------------

void SystemContactOperate::onDelContact(qint32 rcdId)
{
    ContactsList *list = ContactsList::current();
    if (!list || !openBook())
        return;
    // Gone from memory at once, so that the list the detail goes back to no longer holds the person;
    // the book's write and the lists' rebuilds follow on the write queue.
    list->deleteOneContact(rcdId);
    ContactHooks::instance().t9DeleteOneSearchItem(rcdId);
    auto removed = std::make_shared<bool>(false);
    onWriteQueue([rcdId, removed] {
        ContactsList *list = ContactsList::current();
        platform::AddressBookStore *book = list ? list->openAddressBook() : nullptr;
        *removed = book && book->removePerson(rcdId);
        if (!*removed) {
            // The book kept the person: memory and the lists take it back.
            MyLog::sharedInstance()->printLogMsg(QStringLiteral("无法删除联系人:%1").arg(rcdId));
            if (list)
                list->addOrUpdateContactArraysToTheDic({ rcdId });
            return;
        }
        // The tab keeps the city or group it shows when it rebuilds.
        ContactHooks::instance().contactsBuildTableContents(true);
        ContactHooks::instance().dialUpdateCallRecord();
        ContactHooks::instance().contactsDeleteSearchResultsByRecId(rcdId);
    }, [rcdId, removed] {
        if (*removed) {
            RankInfoManager::sharedInstance()->addEventNormal(4);
            return;
        }
        ContactHooks::instance().t9AddOneNewSearchItem(rcdId);
        ContactHooks::instance().dialRerunKeypadSearch();
    });
}

// --- Snapshot diff -------------------------------------------------------------------------------

void SystemContactOperate::threadDiffContacts()
{
    platform::dispatch_global_async([] { diffContacts(); });
}

void SystemContactOperate::diffContacts()
{
    ContactsList *list = ContactsList::current();
    // The load ends in seconds even for a large book; past that bound the next login diffs again.
    constexpr int kLoadWaitMs = 120000;
    if (!list || !list->waitForLoadAllDone(kLoadWaitMs))
        return;
    // With access refused the book only looks empty: the rows still say what the server has.
    if (!list->openAddressBook())
        return;
    const ABRecordBL records;
    const QList<ContactInfoPtr> rows = records.getAllABRecordsByCreate();
    if (list->count() == 0) {
        records.deleteAllABRecords();
        return;
    }
    for (const ContactInfoPtr &row : rows) {
        const ContactInfoPtr person = list->getContactInfoByRcdId(row->rcdId());
        if (!person)
            records.deleteABRecord(row->rcdId());
        else
            compareTwoContactInfo(row, person);
    }
}

void SystemContactOperate::compareTwoContactInfo(const ContactInfoPtr &left, const ContactInfoPtr &right)
{
    if (!left || !right || left->rcdId() != right->rcdId())
        return;
    const QStringList before = left->numList();
    const QStringList now = right->numList();
    if (before.isEmpty() || now.isEmpty() || before == now)
        return;
    ContactHooks::instance().upOneContact(QString::number(right->rcdId()));
}
