// Journeys of the address book's upload for friend matching: the voxlin executable against
// voxlin-service, with the cards another program keeps in the book's folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <algorithm>

#include "AppFixture.h"

namespace {

class JourneyUpload : public AppFixture
{
protected:
    // A card file in the book's folder of demo user n's home, as a sync tool writes one.
    void writeCard(int n, const QString &fileName, const QByteArray &lines)
    {
        const QString folder = QDir(homeOf(n)).filePath(QStringLiteral("Documents/AddressBook"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile card(QDir(folder).filePath(fileName));
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write(QByteArray(lines).replace("\n", "\r\n"));
    }

    int uploads()
    {
        int count = 0;
        for (const QJsonValue &r : QJsonDocument::fromJson(service.control(QStringLiteral("/control/requests"))).array())
            count += r.toObject().value(QStringLiteral("path")).toString() == QLatin1String("/contacts/matchfriends.php");
        return count;
    }

    // The contacts tab's one-time guides are seen already: a tab of thousands of rows on a busy machine
    // is slow to show them, and they are not what these journeys are about.
    void seeContactsGuides(int n)
    {
        AppProcess::seedDefaults(homeOf(n),
            { { QStringLiteral("CONTACTVIEW_NEEDSHOWUSERGUIDEVIEW"), 1 },
                { QStringLiteral("CONTACTVIEWGOTOFRIEND_NEEDSHOWUSERGUIDEVIEW"), 1 },
                { QStringLiteral("CONTACTVIEWGOTONOFRIEND_NEEDSHOWUSERGUIDEVIEW"), 1 } });
    }

    // The friend list, opened from the contacts tab's members row, lists every one of these names. The
    // list shows the roster as it was when it opened and the upload's answer may come after, so it is
    // pulled to fetch the friends again, as a user pulls.
    static void friendListShows(AppProcess &app, const QStringList &names)
    {
        ASSERT_TRUE(app.tab(1));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin好友") } }, 120000)) << app.last().toStdString();
        ASSERT_TRUE(app.clickRow(QStringLiteral("Voxlin好友"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("FriendListViewController"), 120000)) << app.last().toStdString();
        const auto listsAll = [&] {
            const QString rows = QJsonDocument(app.ask(QStringLiteral("rows"))).toJson();
            return std::all_of(names.cbegin(), names.cend(), [&](const QString &name) { return rows.contains(name); });
        };
        const QJsonObject refreshing { { QStringLiteral("class"), QStringLiteral("YmrRefreshTableHeaderView") } };
        for (int pull = 0; pull < 20 && !listsAll(); ++pull) {
            app.waitFor({ { QStringLiteral("row"), names.last() } }, 5000);
            app.ask(QStringLiteral("drag"),
                { { QStringLiteral("x1"), 160 }, { QStringLiteral("y1"), 120 }, { QStringLiteral("x2"), 160 }, { QStringLiteral("y2"), 400 } });
            app.waitFor({ { QStringLiteral("lacks"), refreshing } });
        }
        EXPECT_TRUE(listsAll()) << QJsonDocument(app.ask(QStringLiteral("rows"))).toJson().toStdString();
    }

    static QStringList demoNames(int from, int to)
    {
        QStringList names;
        for (int n = from; n <= to; ++n)
            names << QStringLiteral("演示 用户%1").arg(n);
        return names;
    }
};

// Cards whose numbers are not all digits sit among ten thousand persons: a vanity number alone, one
// beside a user's mobile, and a vCard 4.0 tel: address with an extension beside another user's. The
// upload at the sign-in leaves those numbers home and every user in the book comes up in the friend list.
TEST_F(JourneyUpload, ATenThousandPersonBookWithNumbersThatAreNotDigitsFindsEveryFriend)
{
    writeCard(1, QStringLiteral("flowers.vcf"),
        "BEGIN:VCARD\nVERSION:3.0\nUID:flowers\nN:;花店;;;\nFN:花店\nTEL;TYPE=WORK:1-800-FLOWERS\nEND:VCARD\n");
    writeCard(1, QStringLiteral("demo5.vcf"),
        "BEGIN:VCARD\nVERSION:3.0\nUID:demo5\nN:演示;用户5;;;\nFN:演示用户5\nTEL;TYPE=WORK:1-800-FLOWERS\n"
        "TEL;TYPE=CELL:13800000005\nEND:VCARD\n");
    writeCard(1, QStringLiteral("demo6.vcf"),
        "BEGIN:VCARD\nVERSION:4.0\nUID:demo6\nN:演示;用户6;;;\nFN:演示用户6\n"
        "TEL;VALUE=uri;TYPE=work:tel:+86-10-5555-0040;ext=12\nTEL;VALUE=uri;TYPE=cell:tel:138-0000-0006\n"
        "END:VCARD\n");
    seeContactsGuides(1);
    AppProcess &app = signedIn(1, 10000);
    ASSERT_TRUE(testutil::waitUntil([&] { return uploads() > 0; }, 120000)) << "no upload at the sign-in";
    friendListShows(app, demoNames(2, 6));
}

// An upload the service keeps refusing says so on the contacts tab's members row, where the user looks
// for the friends it would find: not at the first failure, once at the retry that fails too, and no more
// once an upload lands, which also sends the book that was still waiting.
TEST_F(JourneyUpload, AnUploadThatKeepsFailingSaysSoOnTheContactsTabUntilItLands)
{
    const QString note = QStringLiteral("好友匹配未完成");
    const auto [faulted, reply] = service.controlPost(QStringLiteral("/control/fault"),
        { { QStringLiteral("kind"), QStringLiteral("500") },
            { QStringLiteral("path"), QStringLiteral("/contacts/matchfriends.php") }, { QStringLiteral("count"), -1 } });
    ASSERT_EQ(faulted, 200) << reply.toStdString();
    seeContactsGuides(1);
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return uploads() > 0; }, 60000)) << "no upload at the sign-in";
    ASSERT_TRUE(app.tab(1));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin好友") } }, 60000)) << app.last().toStdString();
    EXPECT_TRUE(app.ask(QStringLiteral("rows"), { { QStringLiteral("contains"), note } })
                    .value(QStringLiteral("rows")).toArray().isEmpty())
        << "one failure is no reason to tell";

    // Another program adds a user to the book: its upload is refused too.
    writeCard(1, QStringLiteral("demo5.vcf"),
        "BEGIN:VCARD\nVERSION:3.0\nUID:demo5\nN:演示;用户5;;;\nFN:演示用户5\nTEL;TYPE=CELL:13800000005\nEND:VCARD\n");
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), note } }, 60000)) << app.last().toStdString();
    shot(app, QStringLiteral("upload-keeps-failing"));

    // The service takes uploads again; the next look at the contacts tab sends the added person, and
    // with it the book that waited.
    ASSERT_EQ(service.controlPost(QStringLiteral("/control/reset"), {}).first, 200);
    ASSERT_TRUE(app.tab(0));
    ASSERT_TRUE(app.tab(1));
    EXPECT_TRUE(app.waitForRowGone(note, 60000)) << app.last().toStdString();
    friendListShows(app, demoNames(2, 5));
}

} // namespace
