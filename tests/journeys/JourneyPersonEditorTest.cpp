// Every way into the person screen, walked in the real app: what the user saw on the screen when he
// pressed 完成 is on the card afterwards, and the dial pad's search finds the person by it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRect>

#include <cstdio>

#include "AppFixture.h"

namespace {

const QString kEditor = QStringLiteral("platform::PersonEditorDialog");

class PersonEditorJourney : public AppFixture
{
protected:
    // Demo user 1 with two generated persons, 谭旧名 and the demo users 2 and 3 (his friends) in his book.
    AppProcess &signedInWithBook()
    {
        // The contacts tab's and the friend list's one-time guides seen already: they come late on a busy
        // machine and would take a tap meant for the screen under them.
        AppProcess::seedDefaults(homeOf(1),
            { { QStringLiteral("CONTACTVIEW_NEEDSHOWUSERGUIDEVIEW"), 1 },
                { QStringLiteral("CONTACTVIEWGOTOFRIEND_NEEDSHOWUSERGUIDEVIEW"), 1 },
                { QStringLiteral("CONTACTVIEWGOTONOFRIEND_NEEDSHOWUSERGUIDEVIEW"), 1 } });
        AppProcess::Options options;
        options.persons = 2;
        options.people << QStringLiteral("谭 旧名:13911112222") << QStringLiteral("演示 用户2:%1").arg(demoMobile(2))
                       << QStringLiteral("演示 用户3:%1").arg(demoMobile(3));
        return signedIn(1, options);
    }

    static QJsonObject inEditor(QJsonObject selector)
    {
        selector.insert(QStringLiteral("in"), kEditor);
        return selector;
    }
    // A field of the person screen, by the text it shows (its placeholder while empty).
    static QJsonObject editorField(const QString &shown)
    {
        return inEditor({ { QStringLiteral("class"), QStringLiteral("QLineEdit") }, { QStringLiteral("text"), shown } });
    }

    // The card file of the book whose text holds `needle` (empty when none does).
    static QString cardHolding(AppProcess &app, const QByteArray &needle)
    {
        const QDir folder(app.home() + QStringLiteral("/Documents/AddressBook"));
        for (const QString &file : folder.entryList({ QStringLiteral("*.vcf") }, QDir::Files)) {
            if (testutil::readFile(folder.filePath(file)).contains(needle))
                return folder.filePath(file);
        }
        return {};
    }

    // A choice of the action sheet on show.
    static void choose(AppProcess &app, const QString &entry)
    {
        const QJsonObject choice { { QStringLiteral("text"), entry }, { QStringLiteral("in"), QStringLiteral("ActionSheet") } };
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), choice } })) << app.last().toStdString();
        ASSERT_TRUE(app.click(choice)) << app.last().toStdString();
    }

    // The field showing `from` emptied and `to` typed in, as a user selects all and types.
    static void retype(AppProcess &app, const QString &from, const QString &to)
    {
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), editorField(from) } })) << app.last().toStdString();
        ASSERT_TRUE(app.click(editorField(from))) << app.last().toStdString();
        app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Ctrl+A") } });
        app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Backspace") } });
        ASSERT_TRUE(app.type(to));
    }

    // 完成, and the screen goes.
    static void pressDone(AppProcess &app)
    {
        ASSERT_TRUE(app.click(inEditor({ { QStringLiteral("text"), QStringLiteral("完成") } }))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), QJsonObject { { QStringLiteral("class"), kEditor } } } }))
            << app.last().toStdString();
    }

    // The dial pad on show, with nothing typed (a number typed before an add stays on the pad).
    static void showPad(AppProcess &app)
    {
        // Back from a pushed screen (a detail, a record) to the tab strip, as the bar's back button does.
        for (int screen = 0; screen < 4 && !app.waitFor({ { QStringLiteral("tabBar"), true } }, 1000); ++screen)
            app.ask(QStringLiteral("back"));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } })) << app.last().toStdString();
        ASSERT_TRUE(app.tab(0));
        const QJsonObject firstKey { { QStringLiteral("name"), QStringLiteral("key_0") } };
        if (!app.waitFor({ { QStringLiteral("has"), firstKey } }, 2000)) {
            ASSERT_TRUE(app.tab(0)); // the second tap on the phone slot shows the pad again
        }
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), firstKey } })) << app.last().toStdString();
        const QJsonObject shown { { QStringLiteral("cmd"), QStringLiteral("find") }, { QStringLiteral("name"), QStringLiteral("_btnShowNum") } };
        for (int key = 0; key < 40; ++key) {
            const QJsonArray found = app.ask(shown).value(QStringLiteral("widgets")).toArray();
            if (found.isEmpty() || found.first().toObject().value(QStringLiteral("text")).toString().isEmpty())
                return;
            ASSERT_TRUE(app.clickName(QStringLiteral("deleteButton"))) << app.last().toStdString();
        }
        FAIL() << "the typed number stays: " << app.last().toStdString();
    }

    static void typeDigits(AppProcess &app, const QString &digits)
    {
        for (const QChar c : digits)
            ASSERT_TRUE(app.clickName(QStringLiteral("key_%1").arg(c == u'0' ? 10 : c.digitValue() - 1)))
                << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"),
            QJsonObject { { QStringLiteral("name"), QStringLiteral("_btnShowNum") }, { QStringLiteral("text"), digits } } } }))
            << app.last().toStdString();
    }

    // The number typed on the pad, then the number bar's add button: its sheet shows.
    static void addTypedNumber(AppProcess &app, const QString &number)
    {
        showPad(app);
        typeDigits(app, number);
        ASSERT_TRUE(app.clickName(QStringLiteral("_btnAddNum"))) << app.last().toStdString();
    }

    // The pad's search for the digits lists a row holding `name`; the digits are taken away after.
    static void expectDialSearchFinds(AppProcess &app, const QString &digits, const QString &name)
    {
        showPad(app);
        typeDigits(app, digits);
        EXPECT_TRUE(app.waitFor({ { QStringLiteral("row"), name } })) << digits.toStdString() << " finds no "
                                                                      << name.toStdString() << ": " << app.last().toStdString();
        for (qsizetype i = 0; i < digits.size(); ++i)
            ASSERT_TRUE(app.clickName(QStringLiteral("deleteButton"))) << app.last().toStdString();
    }

    // A card new in the book holds the number and the name, and the pad's search finds the name by the
    // number.
    static void expectNewCard(AppProcess &app, const QString &number, const QString &name)
    {
        const QString card = cardHolding(app, number.toUtf8());
        ASSERT_FALSE(card.isEmpty()) << "no card holds " << number.toStdString();
        EXPECT_TRUE(testutil::readFile(card).contains(name.toUtf8())) << testutil::readFile(card).toStdString();
        expectDialSearchFinds(app, number, name);
    }

    // A call to a demo user who is not signed in: it ends at once and leaves a history row.
    static void callOffline(AppProcess &app, const QString &number)
    {
        showPad(app);
        typeDigits(app, number);
        ASSERT_TRUE(app.clickName(QStringLiteral("dialButton"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitForText(QStringLiteral("暂时不在线"), 30000)) << app.last().toStdString();
        ASSERT_TRUE(app.clickText(QStringLiteral("取消")));
    }

    // The contacts tab on show, listing `row`.
    static void showContactsTab(AppProcess &app, const QString &row)
    {
        ASSERT_TRUE(app.tab(1));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("ContactsView") }, { QStringLiteral("row"), row } }))
            << app.last().toStdString();
    }

    // On a person's detail: "•••", then 编辑联系人; the person screen shows the field `shown`.
    static void editFromDetail(AppProcess &app, const QString &shown)
    {
        const QJsonObject more { { QStringLiteral("name"), QStringLiteral("contactMoreButton") } };
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("ContactInfoView") }, { QStringLiteral("has"), more } }))
            << app.last().toStdString();
        ASSERT_TRUE(app.click(more)) << app.last().toStdString();
        choose(app, QStringLiteral("编辑联系人"));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), editorField(shown) } })) << app.last().toStdString();
    }

    // The card of the person the picker lists as `name`, from the picker of 添加到现有联系人.
    static void pickExisting(AppProcess &app, const QString &name)
    {
        choose(app, QStringLiteral("添加到现有联系人"));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("SelectContactsView") }, { QStringLiteral("row"), name } }))
            << app.last().toStdString();
        ASSERT_TRUE(app.clickRow(name)) << app.last().toStdString();
    }

    // The history row holding `text` opened with its right-hand button (unless open already), and the
    // button `name` of its strip tapped.
    static void openHistoryRow(AppProcess &app, const QString &text, const QString &name)
    {
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("DialController") }, { QStringLiteral("row"), text } }))
            << app.last().toStdString();
        const QJsonObject button { { QStringLiteral("name"), name } };
        if (!app.waitFor({ { QStringLiteral("has"), button } }, 1000)) {
            const QRect row = app.rowRect(text);
            ASSERT_FALSE(row.isEmpty()) << app.last().toStdString();
            ASSERT_TRUE(app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), row.right() - 20 }, { QStringLiteral("y"), row.center().y() } })
                            .value(QStringLiteral("ok"))
                            .toBool());
        }
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), button } })) << app.last().toStdString();
        ASSERT_TRUE(app.click(button)) << app.last().toStdString();
    }
};

// 添加到现有联系人 from the dial screen: the number typed on the pad, the add button, the picker, a person.
// The screen shows the number under the person's own; after 完成 the dial screen is back, the number is
// on the person's card beside the old one, and the pad's search finds the person by it.
TEST_F(PersonEditorJourney, ANumberAddedToAnExistingPersonFromTheDialScreenIsOnTheCard)
{
    AppProcess &app = signedInWithBook();
    const QString card = cardHolding(app, "N:谭;旧名;");
    ASSERT_FALSE(card.isEmpty());
    addTypedNumber(app, QStringLiteral("13900001111"));
    pickExisting(app, QStringLiteral("旧名"));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), editorField(QStringLiteral("13900001111")) } })) << app.last().toStdString();
    pressDone(app);
    EXPECT_TRUE(app.waitForScreen(QStringLiteral("DialController"))) << app.last().toStdString();

    const QByteArray saved = testutil::readFile(card);
    EXPECT_TRUE(saved.contains("13900001111")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("13911112222")) << saved.toStdString();
    expectDialSearchFinds(app, QStringLiteral("13900001111"), QStringLiteral("旧名"));
}

// 添加新联系人 from the dial screen: the screen shows the typed number, the user gives a name; the new card
// holds both and the search finds the name by the number.
TEST_F(PersonEditorJourney, ANumberSavedAsANewPersonFromTheDialScreenIsOnTheCard)
{
    AppProcess &app = signedInWithBook();
    addTypedNumber(app, QStringLiteral("13900002222"));
    choose(app, QStringLiteral("添加新联系人"));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), editorField(QStringLiteral("13900002222")) } })) << app.last().toStdString();
    retype(app, QStringLiteral("名字"), QStringLiteral("新友"));
    pressDone(app);

    expectNewCard(app, QStringLiteral("13900002222"), QStringLiteral("新友"));
}

// The contacts tab's "•••", 添加联系人: a new person with a name and a number typed in the screen.
TEST_F(PersonEditorJourney, APersonAddedFromTheContactsTabIsOnTheCard)
{
    AppProcess &app = signedInWithBook();
    showContactsTab(app, QStringLiteral("旧名"));
    ASSERT_TRUE(app.clickName(QStringLiteral("contactsMoreButton"))) << app.last().toStdString();
    choose(app, QStringLiteral("添加联系人"));
    retype(app, QStringLiteral("名字"), QStringLiteral("书友"));
    ASSERT_TRUE(app.click(inEditor({ { QStringLiteral("text"), QStringLiteral("添加电话") } }))) << app.last().toStdString();
    retype(app, QStringLiteral("电话"), QStringLiteral("13900003333"));
    pressDone(app);

    expectNewCard(app, QStringLiteral("13900003333"), QStringLiteral("书友"));
}

// 编辑联系人 on a person's detail while another program (a sync tool) adds a number to the card: the user
// changes the person's own number, and the card ends with the user's number and the other program's.
TEST_F(PersonEditorJourney, ANumberChangedInTheEditorKeepsTheNumberAnotherProgramAdded)
{
    AppProcess &app = signedInWithBook();
    const QString card = cardHolding(app, "N:谭;旧名;");
    ASSERT_FALSE(card.isEmpty());
    showContactsTab(app, QStringLiteral("旧名"));
    ASSERT_TRUE(app.clickRow(QStringLiteral("旧名"))) << app.last().toStdString();
    editFromDetail(app, QStringLiteral("13911112222"));

    // The other program replaces the file, as sync tools do.
    QByteArray outside = testutil::readFile(card);
    outside.replace("END:VCARD", "TEL;TYPE=WORK:010-55550040\r\nEND:VCARD");
    ASSERT_TRUE(testutil::writeFile(card + QStringLiteral(".part"), outside));
    ASSERT_EQ(std::rename(QFile::encodeName(card + QStringLiteral(".part")).constData(), QFile::encodeName(card).constData()), 0);

    retype(app, QStringLiteral("13911112222"), QStringLiteral("13911113333"));
    pressDone(app);
    const QByteArray saved = testutil::readFile(card);
    EXPECT_TRUE(saved.contains("13911113333")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("TEL;TYPE=WORK:010-55550040\r\n")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("13911112222")) << saved.toStdString();
    expectDialSearchFinds(app, QStringLiteral("13911113333"), QStringLiteral("旧名"));
    expectDialSearchFinds(app, QStringLiteral("01055550040"), QStringLiteral("旧名"));
}

// A friend's detail, opened from the friend list: 编辑联系人 renames the person the friend is in the book.
TEST_F(PersonEditorJourney, AFriendRenamedFromHisDetailIsOnTheCard)
{
    AppProcess &app = signedInWithBook();
    const QString card = cardHolding(app, "N:演示;用户2;");
    ASSERT_FALSE(card.isEmpty());
    showContactsTab(app, QStringLiteral("旧名"));
    ASSERT_TRUE(app.clickRow(QStringLiteral("Voxlin好友"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("FriendListViewController") },
        { QStringLiteral("row"), QStringLiteral("用户2") } }, 60000))
        << app.last().toStdString();
    ASSERT_TRUE(app.clickRow(QStringLiteral("用户2"))) << app.last().toStdString();
    editFromDetail(app, QStringLiteral("用户2"));
    retype(app, QStringLiteral("用户2"), QStringLiteral("二号"));
    pressDone(app);

    const QByteArray saved = testutil::readFile(card);
    EXPECT_TRUE(saved.contains("N:演示;二号;")) << saved.toStdString();
    EXPECT_TRUE(saved.contains(demoMobile(2).toUtf8())) << saved.toStdString();
    expectDialSearchFinds(app, demoMobile(2), QStringLiteral("二号"));
}

// The call history: a number called once whose card another program removed since, its row opened with
// its right-hand button, "添加", 添加到现有联系人 and a person from the picker: the number is on that
// person's card.
TEST_F(PersonEditorJourney, ANumberFromTheHistoryAddedToAnExistingPersonIsOnTheCard)
{
    AppProcess &app = signedInWithBook();
    const QString card = cardHolding(app, "N:谭;旧名;");
    const QString called = cardHolding(app, "N:演示;用户3;");
    ASSERT_FALSE(card.isEmpty() || called.isEmpty());
    const QString number = demoMobile(3);
    callOffline(app, number);
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("DialController") }, { QStringLiteral("row"), QStringLiteral("演示 用户3") } }))
        << app.last().toStdString();
    // The history row keeps the name it was called under; its strip offers 添加 once the book, as the
    // contacts tab shows it, no longer holds the number.
    ASSERT_TRUE(QFile::remove(called));
    showContactsTab(app, QStringLiteral("旧名"));
    ASSERT_TRUE(app.waitForRowGone(QStringLiteral("用户3"))) << app.last().toStdString();
    showPad(app);
    openHistoryRow(app, QStringLiteral("演示 用户3"), QStringLiteral("_myBtnAdd"));
    pickExisting(app, QStringLiteral("旧名"));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), editorField(number) } })) << app.last().toStdString();
    pressDone(app);

    const QByteArray saved = testutil::readFile(card);
    EXPECT_TRUE(saved.contains(number.toUtf8())) << saved.toStdString();
    EXPECT_TRUE(saved.contains("13911112222")) << saved.toStdString();
    expectDialSearchFinds(app, number, QStringLiteral("旧名"));
}

// The call history: a person of the book called once (he is not signed in), his row opened with its
// right-hand button, the record's own screen, "•••", 编辑联系人: a new name and a number added there.
TEST_F(PersonEditorJourney, APersonEditedFromAHistoryRecordIsOnTheCard)
{
    AppProcess &app = signedInWithBook();
    const QString card = cardHolding(app, "N:演示;用户3;");
    ASSERT_FALSE(card.isEmpty());
    callOffline(app, demoMobile(3));
    openHistoryRow(app, QStringLiteral("演示 用户3"), QStringLiteral("_myBtnCallRec"));
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("CallRecViewController"))) << app.last().toStdString();
    ASSERT_TRUE(app.clickName(QStringLiteral("callRecMoreButton"))) << app.last().toStdString();
    choose(app, QStringLiteral("编辑联系人"));
    retype(app, QStringLiteral("用户3"), QStringLiteral("三号"));
    ASSERT_TRUE(app.click(inEditor({ { QStringLiteral("text"), QStringLiteral("添加电话") } }))) << app.last().toStdString();
    retype(app, QStringLiteral("电话"), QStringLiteral("13900004444"));
    pressDone(app);

    const QByteArray saved = testutil::readFile(card);
    EXPECT_TRUE(saved.contains("N:演示;三号;")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("13900004444")) << saved.toStdString();
    EXPECT_TRUE(saved.contains(demoMobile(3).toUtf8())) << saved.toStdString();
    expectDialSearchFinds(app, QStringLiteral("13900004444"), QStringLiteral("三号"));
}

} // namespace
