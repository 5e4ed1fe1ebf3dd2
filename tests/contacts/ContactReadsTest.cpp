// The basic and detail reads of a person from an in-memory address book, with friend search on a real
// per-user database and home locations through the dialer's hook.
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoReads.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "friends/FriendBL.h"
#include "platform/gui/FakeAddressBookStore.h"

namespace {

using platform::AddressBookPerson;

// Each test gets a fresh fixture and so an empty book, while the user, the database manager and
// the hooks are process-wide singletons. That is why SetUp installs them again before every test.
class ContactReads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A user is saved before the per-user database path is asked for and applied.
        UserInfoManager::sharedInstance()->saveName(
            QStringLiteral("13800000001"), QStringLiteral("demo1234"));
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
        auto &hooks = ContactHooks::instance();
        // Answers by prefix alone, and the numHome values expected below are these strings. A
        // number written with +86 matches neither prefix and gets the empty answer.
        hooks.phoneNumberAttributionTo = [](const QString &number) {
            if (number.startsWith(QLatin1String("138")))
                return QStringLiteral("广东深圳移动");
            if (number.startsWith(QLatin1String("0755")))
                return QStringLiteral("广东深圳固话");
            return QString(QLatin1String(""));
        };
    }
    void TearDown() override
    {
        DBManager::resetForTesting();
    }

    // The contact starts with nothing but a record id. The reads must find the person in the book
    // by that id and fill in the rest, so the id has to come from addPerson.
    ContactInfoPtr contactFor(int id)
    {
        auto c = std::make_shared<ContactInfo>();
        c->setRcdId(id);
        return c;
    }

    platform::FakeAddressBookStore book;
};

AddressBookPerson person(const QString &first, const QString &last, QList<platform::LabeledValue> phones)
{
    AddressBookPerson p;
    p.firstName = first;
    p.lastName = last;
    p.phones = std::move(phones);
    return p;
}

TEST_F(ContactReads, BasicReadFillsNameNumbersAndLeavesTheOtherArrays)
{
    // The three numbers cover the clean-up: "138-0000 (0002)" loses its dash, space and brackets
    // and becomes 13800000002, " - *" has nothing left, and "+86 138 0000 0003" loses its spaces
    // but keeps the plus sign.
    AddressBookPerson p = person(
        "三", "张", { { "_$!<Mobile>!$_", "138-0000 (0002)" }, { "", " - *" }, { "", "+86 138 0000 0003" } });
    p.note = QStringLiteral("同事");
    p.birthday = QDate(1990, 5, 6);
    const int id = book.addPerson(p);
    const auto contact = contactFor(id);

    ASSERT_TRUE(readBasicContactInfo(*contact, book, false));
    const ContactInfo::Fields f = contact->snapshot();
    // The last name comes first, joined to the first name by one space.
    EXPECT_EQ(f.name, QStringLiteral("张 三"));
    EXPECT_TRUE(f.userHaveSetUserName);
    EXPECT_EQ(f.remark, QStringLiteral("同事"));
    EXPECT_EQ(f.company, QString(QLatin1String("")));
    // QString compares null and empty as equal, so the line above would pass for either. This one
    // pins down that a missing company is stored as empty, not null.
    EXPECT_FALSE(f.company.isNull());
    EXPECT_EQ(f.birthday, QStringLiteral("1990-05-06"));
    EXPECT_TRUE(f.createDate.isValid());
    // A number made of punctuation only is left out entirely.
    EXPECT_EQ(f.numList, (QStringList { "13800000002", "+8613800000003" }));
    // The labels, home locations and cities belong to the detail read. The basic read fills only
    // the numbers, so these stay as empty as they were in the new contact.
    EXPECT_TRUE(f.numKey.isEmpty());
    EXPECT_TRUE(f.numHome.isEmpty());
    EXPECT_TRUE(f.numCity.isEmpty());
    EXPECT_FALSE(f.isFriend);

    // No person has this id, and the read reports that by returning false.
    EXPECT_FALSE(readBasicContactInfo(*contactFor(id + 100), book, false));
}

TEST_F(ContactReads, BasicReadKeepsABirthdayThePersonNoLongerHasAndTheOwnNameMark)
{
    AddressBookPerson p = person("三", "张", {});
    p.birthday = QDate(1990, 5, 6);
    const int id = book.addPerson(p);
    const auto contact = contactFor(id);
    ASSERT_TRUE(readBasicContactInfo(*contact, book, false));

    // The edited copy needs the stored id, because the lookup two steps below uses it to fetch the
    // person being replaced.
    p.recordId = id;
    p.firstName = p.lastName = QString();
    p.birthday = QDate();
    p.organization = QStringLiteral("公司");
    ASSERT_TRUE(book.editPerson(*book.personWithId(p.recordId), p));
    ASSERT_TRUE(readBasicContactInfo(*contact, book, false));
    EXPECT_EQ(contact->name(), QStringLiteral("公司"));
    // The person now has a null date, which does not overwrite what the contact already holds. The
    // name does change, to the organization, yet the own-name mark set by the first read stays
    // true.
    EXPECT_EQ(contact->birthday(), QStringLiteral("1990-05-06"));
    EXPECT_TRUE(contact->userHaveSetUserName());
}

TEST_F(ContactReads, FriendSearchMarksAPersonHoldingAFriendNumber)
{
    {
        // The friend carries its number in two forms, 13800000002 in the profile and
        // +8613800000002 in the formatted field. The FriendBL ends with this block, so the reads
        // below depend on what it stored.
        auto profile = std::make_shared<UserBaseInfo>();
        profile->setVoxlinId(QStringLiteral("100002"));
        profile->setPhoneNum(QStringLiteral("13800000002"));
        auto f = std::make_shared<FriendInfo>();
        f->setUserBaseInfo(profile);
        f->setVoxlinId(QStringLiteral("100002"));
        f->setPhoneNumFormat1(QStringLiteral("+8613800000002"));
        FriendBL bl;
        bl.addListFriendsRecordPartProperties2({ f });
    }
    struct Case
    {
        const char *label;
        const char *number;
        bool search;
        bool isFriend;
    };
    // The first row cleans to 13800000002 and the second to +8613800000002, one for each stored
    // form. The last row holds the friend's number too, but without a search the mark stays false.
    const Case cases[] = {
        { "plain number", "138 0000 0002", true, true },
        { "further form", "+86 138-0000-0002", true, true },
        { "other number", "13800000003", true, false },
        { "no search asked", "13800000002", false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Every case adds a new person and reads into a new contact, so a mark set by one row
        // cannot carry over into the next.
        const int id = book.addPerson(person("友", "好", { { "", QString::fromUtf8(c.number) } }));
        const auto contact = contactFor(id);
        ASSERT_TRUE(readBasicContactInfo(*contact, book, c.search));
        EXPECT_EQ(contact->isFriend(), c.isFriend);
    }
}

TEST_F(ContactReads, DetailReadBuildsTheParallelNumberArraysAndTheOtherLists)
{
    // With no first or last name, the organization set below becomes the name. The "*" entry must
    // vanish from all number arrays alike, so that 999 sits at index 2 in each of them.
    AddressBookPerson p = person({}, {},
        { { "_$!<Mobile>!$_", "13800000002" }, { "座机", "0755-8888 1234" }, { "", "*" }, { "Car", "999" } });
    p.organization = QStringLiteral("深圳公司");
    p.jobTitle = QStringLiteral("工程师");
    p.emails = { { "_$!<Work>!$_", "a@b.c" }, { "", "d@e.f" } };
    p.dates = { { "_$!<Anniversary>!$_", QDate(2010, 1, 2) } };
    p.addresses = { { "_$!<Home>!$_", "科技路1号", "深圳", "广东", "518000", QString(), "cn" } };
    p.instantMessages = { { "QQ", "1", "QQ" }, { "_$!<Home>!$_", "weixin_id", QString() } };
    p.urls = { { "_$!<HomePage>!$_", "http://x.cn" } };
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The buffer writes straight into p.imageData, so the picture has to be saved before addPerson
    // is given the person.
    QBuffer png(&p.imageData);
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    const int id = book.addPerson(p);
    const auto contact = contactFor(id);

    ASSERT_TRUE(readDetailContactInfo(*contact, book));
    ASSERT_TRUE(readDetailContactInfo(*contact, book));
    const ContactInfo::Fields f = contact->snapshot();
    EXPECT_EQ(f.name, QStringLiteral("深圳公司"));
    // A name taken from the organization does not count as one the user set.
    EXPECT_FALSE(f.userHaveSetUserName);
    EXPECT_EQ(f.numList, (QStringList { "13800000002", "075588881234", "999" }));
    // The built-in mobile label is translated, the custom 座机 is kept as it is, and "Car" comes out
    // as the general 电话.
    EXPECT_EQ(f.numKey, (QStringList { "移动电话", "座机", "电话" }));
    EXPECT_EQ(f.numHome, (QStringList { "广东深圳移动", "广东深圳固话", "" }));
    // The mobile answer 广东深圳移动 gives the city without its last two characters. The landline and
    // the unknown number give empty strings rather than no entry, which keeps the indexes aligned.
    EXPECT_EQ(f.numCity, (QStringList { "广东深圳", "", "" }));
    EXPECT_EQ(f.emailsDateArray, (QStringList { "a@b.c", "d@e.f" }));
    EXPECT_EQ(f.jobtitle, QStringLiteral("工程师"));
    EXPECT_EQ(f.department, QString(QLatin1String("")));
    EXPECT_EQ(f.birthday, QString(QLatin1String("")));
    // Read twice, listed once.
    EXPECT_EQ(f.otherDateArray, (QStringList { "2010-01-02" }));
    // Each filled part ends with a line break, and the null part between 518000 and cn adds no
    // blank line.
    EXPECT_EQ(f.addressDateArray, (QStringList { "深圳\n广东\n科技路1号\n518000\ncn\n" }));
    EXPECT_EQ(f.instantMessageDateArray, (QStringList { "_$!<Home>!$_\nusername：weixin_id\n" }));
    EXPECT_EQ(f.urlDateArray, (QStringList { "首页:http://x.cn\n" }));
    EXPECT_EQ(f.image.size(), QSize(4, 4));
}

TEST_F(ContactReads, OneInstantMessageEntryIsNotListed)
{
    AddressBookPerson p = person("三", "张", {});
    p.instantMessages = { { "QQ", "1", "QQ" } };
    const auto contact = contactFor(book.addPerson(p));
    ASSERT_TRUE(readDetailContactInfo(*contact, book));
    EXPECT_TRUE(contact->instantMessageDateArray().isEmpty());
    // A person without picture data leaves the image null.
    EXPECT_TRUE(contact->image().isNull());
}

// After a basic re-read of a person whose numbers changed, numList is current while the home locations
// still describe the old numbers; readers index them only within numHome's length.
TEST_F(ContactReads, BasicReadLeavesStaleHomeLocations)
{
    AddressBookPerson p = person("三", "张", { { "", "13800000002" } });
    const int id = book.addPerson(p);
    const auto contact = contactFor(id);
    ASSERT_TRUE(readDetailContactInfo(*contact, book));

    p.recordId = id;
    p.phones = { { "", "0755 1234 5678" }, { "", "13800000009" } };
    ASSERT_TRUE(book.editPerson(*book.personWithId(p.recordId), p));
    ASSERT_TRUE(readBasicContactInfo(*contact, book, false));
    EXPECT_EQ(contact->numList(), (QStringList { "075512345678", "13800000009" }));
    EXPECT_EQ(contact->numHome(), (QStringList { "广东深圳移动" }));
    // numList has two entries but numHome only one, so index 1 is past its end. The accessors
    // answer such an index with an empty string, as index 5 does for the labels.
    EXPECT_EQ(contact->numHomeAt(1), QString(QLatin1String("")));
    EXPECT_EQ(contact->numKeyAt(5), QString(QLatin1String("")));

    ASSERT_TRUE(readDetailContactInfo(*contact, book));
    // The detail read rebuilds the locations in the order of the new numbers, landline first.
    EXPECT_EQ(contact->numHome(), (QStringList { "广东深圳固话", "广东深圳移动" }));
}

TEST_F(ContactReads, WithoutTheDialerHookNumbersHaveNoHome)
{
    // Removes the hook that SetUp installed. The number still gets one empty entry in each array,
    // so these remain as long as numList.
    ContactHooks::instance().reset();
    const auto contact = contactFor(book.addPerson(person("三", "张", { { "", "13800000002" } })));
    ASSERT_TRUE(readDetailContactInfo(*contact, book));
    EXPECT_EQ(contact->numHome(), (QStringList { "" }));
    EXPECT_EQ(contact->numCity(), (QStringList { "" }));
}

} // namespace
