// Address books changed the way another program changes them: an in-memory one through its own calls,
// and a vCard folder by writing and removing its files. The contacts tests run on both.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "platform/gui/FakeAddressBookStore.h"
#include "platform/gui/PersonEditor.h"
#include "platform/gui/PersonEditorDialog.h"
#include "platform/gui/VdirAddressBookStore.h"
#include "support/TestUtil.h"

namespace contactstest {

// A person with a first and a last name and numbers under the mobile label.
inline platform::AddressBookPerson mobilePerson(
    const QString &first, const QString &last, const QStringList &numbers)
{
    platform::AddressBookPerson p;
    p.firstName = first;
    p.lastName = last;
    for (const QString &number : numbers)
        p.phones.append({ QStringLiteral("_$!<Mobile>!$_"), number });
    return p;
}

inline platform::AddressBookPerson mobilePerson(const QString &first, const QStringList &numbers)
{
    return mobilePerson(first, QString(), numbers);
}

// A version 3.0 card of a person with a first name, an optional last name and numbers under the mobile
// type; `extra` lines go in as they are.
inline QByteArray cardText(const QString &uid, const QString &first, const QString &last,
    const QStringList &numbers, const QDateTime &revision, const QByteArray &extra = {})
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    text += "UID:" + uid.toUtf8() + "\r\n";
    text += "N:" + last.toUtf8() + ';' + first.toUtf8() + ";;;\r\n";
    text += "FN:" + (last + first).toUtf8() + "\r\n";
    for (const QString &number : numbers)
        text += "TEL;TYPE=CELL:" + number.toUtf8() + "\r\n";
    text += extra;
    text += "REV:" + revision.toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ")).toLatin1() + "\r\n";
    text += "END:VCARD\r\n";
    return text;
}

class OutsideBook
{
public:
    virtual ~OutsideBook() = default;
    virtual std::shared_ptr<platform::AddressBookStore> store() const = 0;
    // Each answers the person's record id.
    virtual int add(const QString &first, const QStringList &numbers, const QDateTime &when) = 0;
    virtual void remove(int id) = 0;
    virtual void rename(int id, const QString &first, const QDateTime &when) = 0;
};

class FakeOutsideBook : public OutsideBook
{
public:
    std::shared_ptr<platform::AddressBookStore> store() const override { return m_book; }
    int add(const QString &first, const QStringList &numbers, const QDateTime &when) override
    {
        platform::AddressBookPerson p;
        p.firstName = first;
        for (const QString &number : numbers)
            p.phones.append({ QStringLiteral("_$!<Mobile>!$_"), number });
        m_book->setNow(when);
        return m_book->addPerson(p);
    }
    void remove(int id) override { m_book->removePerson(id); }
    void rename(int id, const QString &first, const QDateTime &when) override
    {
        platform::AddressBookPerson p = *m_book->personWithId(id);
        p.firstName = first;
        m_book->setNow(when);
        m_book->editPerson(*m_book->personWithId(id), p);
    }

private:
    std::shared_ptr<platform::FakeAddressBookStore> m_book
        = std::make_shared<platform::FakeAddressBookStore>();
};

// Cards written straight into the folder, their file times set to the change's time, as a sync tool
// leaves them; the store finds them by reading the folder.
class VdirOutsideBook : public OutsideBook
{
public:
    VdirOutsideBook()
        : m_folder(testutil::homeDir() + QStringLiteral("/vdir-%1").arg(++s_folders))
    {
        QDir().mkpath(m_folder);
        platform::VdirAddressBookStore::Options options;
        options.watch = false;
        auto store = std::make_shared<platform::VdirAddressBookStore>(m_folder, options);
        store->setAccess(platform::AddressBookStore::Access::Authorized);
        m_store = store;
    }
    std::shared_ptr<platform::AddressBookStore> store() const override { return m_store; }
    std::shared_ptr<platform::VdirAddressBookStore> vdir() const { return m_store; }
    QString folder() const { return m_folder; }

    int add(const QString &first, const QStringList &numbers, const QDateTime &when) override
    {
        const QString uid = QStringLiteral("card-%1").arg(++m_cards);
        return write(uid + QStringLiteral(".vcf"), cardText(uid, first, QString(), numbers, when), when, uid);
    }
    // A card of the caller's own text; answers its record id.
    int write(const QString &file, const QByteArray &text, const QDateTime &when, const QString &uid)
    {
        const QString path = m_folder + u'/' + file;
        if (!testutil::writeFile(path, text))
            return -1;
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(when, QFileDevice::FileModificationTime);
        // The one person the book did not have before is this card.
        for (const platform::AddressBookPerson &p : m_store->allPeople()) {
            if (!m_files.contains(p.recordId)) {
                m_files.insert(p.recordId, file);
                m_uids.insert(p.recordId, uid);
                return p.recordId;
            }
        }
        return -1;
    }
    void remove(int id) override { QFile::remove(m_folder + u'/' + m_files.take(id)); }
    void rename(int id, const QString &first, const QDateTime &when) override
    {
        const auto p = m_store->personWithId(id);
        QStringList numbers;
        for (const auto &phone : p->phones)
            numbers.append(phone.value);
        const QString file = m_files.value(id);
        const QString path = m_folder + u'/' + file;
        testutil::writeFile(path, cardText(m_uids.value(id), first, QString(), numbers, when));
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(when, QFileDevice::FileModificationTime);
    }

private:
    static inline int s_folders = 0;
    QString m_folder;
    std::shared_ptr<platform::VdirAddressBookStore> m_store;
    QHash<int, QString> m_files;
    QHash<int, QString> m_uids;
    int m_cards = 0;
};

// The app's own person screen with a user who, at once, presses 完成 on what it shows (or 取消): the real
// screen and its one save, laid over a window of its own. Installed for the life of the object.
class SavingPersonEditor : public platform::PersonEditor
{
public:
    explicit SavingPersonEditor(std::shared_ptr<platform::AddressBookStore> book)
        : m_book(std::move(book))
    {
        platform::PersonEditor::setInstance(this);
    }
    ~SavingPersonEditor() override { platform::PersonEditor::setInstance(nullptr); }

    void present(QWidget *, const QString &title, const std::optional<platform::AddressBookPerson> &stored,
        const platform::AddressBookPerson &person, Finished finished) override
    {
        titles.append(title);
        platform::PersonEditorDialog screen(m_book, stored, person, title, &m_window);
        shown.append(screen.editedPerson());
        int answer = kNoAnswer;
        QObject::connect(&screen, &platform::PersonEditorDialog::finished, [&answer](int id) { answer = id; });
        (cancels ? screen.cancelButton() : screen.saveButton())->click();
        // The save runs on the book's write queue and answers on this thread.
        EXPECT_TRUE(testutil::waitUntil([&answer] { return answer != kNoAnswer; })) << "the screen never answered";
        if (finished)
            finished(answer == kNoAnswer ? -1 : answer);
    }
    void dismiss() override { }

    // What the screen showed, as its fields describe it.
    QList<platform::AddressBookPerson> shown;
    QStringList titles;
    // The user leaves with 取消: nothing is saved.
    bool cancels = false;

private:
    static constexpr int kNoAnswer = -2;
    std::shared_ptr<platform::AddressBookStore> m_book;
    QWidget m_window;
};

} // namespace contactstest
