// The member rows of the in-call list: the text shown for every call status, the entry time of members
// in the call, the creator mark and how long names are shortened, in the painted row and in the cell a
// swiped row shows.
#include <gtest/gtest.h>

#include "ui/ElidingLabel.h"
#include "grouptalk/GroupChatCell.h"
#include "grouptalk/GroupChatCellDelegate.h"
#include "grouptalk/GroupChatListModel.h"
#include "grouptalk/GroupChatTipView.h"
#include "support/DeviceZone.h"
#include "ui/AspectImageView.h"

#include <QSignalSpy>

#include <cstring>
#include <string>

namespace {

ChatCellObjectPtr row(const QString &status, const QString &nick = QStringLiteral("张三"),
    const QString &enterTime = QString(), bool creator = false)
{
    auto object = std::make_shared<ChatCellObject>();
    object->groupMember->setUserId(QStringLiteral("100002"));
    object->groupMember->setGroupNickName(nick);
    object->groupMember->setCallStatus(status);
    object->groupMember->setEnterTime(enterTime);
    object->isCreateor = creator;
    return object;
}

TEST(GroupCallRows, StatusTextsByCode)
{
    const std::pair<const char *, const char *> cases[] = {
        { "160", "" },
        { "170", "" },
        { "180", "呼叫中..." },
        { "183", "正在振铃..." },
        { "200", "" },
        { "401", "无人接听" },
        { "402", "用户正忙" },
        { "403", "用户离线" },
        { "404", "用户正忙" },
        { "405", "用户无法接通" },
        { "2", "用户正忙" },
        { "off", "用户离线" },
        { "601", "用户离线" },
        { "600", "" },
        { "605", "版本过低" },
        { "604", "用户正忙" },
        { "215", "" },
        { "", "" },
        { "1", "" },
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(GroupChatCell::callStatusText(QLatin1String(code)), QString::fromUtf8(text)) << code;
}

// The service writes the entry time on its own clock (UTC+8); the row shows it on the device's, wherever
// the device is, and an unreadable time as nothing.
TEST(GroupCallRows, AMemberInTheCallShowsHisEntryTimeOnTheDevicesClock)
{
    const struct
    {
        const char *zone;
        const char *entered; // as the service wrote it
        const char *shown;
    } cases[] = {
        { "Asia/Shanghai", "2014-01-02 09:05:33", "09:05" },
        { "UTC", "2014-01-02 09:05:33", "01:05" },
        { "America/New_York", "2014-01-02 09:05:33", "20:05" },
        { "Asia/Kolkata", "2014-01-02 09:05:33", "06:35" },
        { "Pacific/Auckland", "2014-01-02 09:05:33", "14:05" },
        // New York on summer time; and an hour that New York's clock skips, which is an hour like any
        // other on the service's.
        { "America/New_York", "2014-07-01 12:00:00", "00:00" },
        { "America/New_York", "2014-03-09 02:30:00", "13:30" },
        { "America/New_York", "yesterday", "" },
        { "America/New_York", "2014-01-02 25:00:00", "" },
        { "America/New_York", "2014-01-02 09:05", "" },
    };
    GroupChatCell cell;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.entered);
        const DeviceZone zone(c.zone);
        ASSERT_EQ(DeviceZone::offsetAt(QDateTime(QDate(2014, 1, 2), QTime(0, 0), Qt::UTC)) != 0,
            std::strcmp(c.zone, "UTC") != 0)
            << "the machine has no zone data for " << c.zone;
        const ChatCellObjectPtr inCall = row(QStringLiteral("200"), QStringLiteral("张三"), QLatin1String(c.entered));
        cell.setChatCellObject(inCall);
        EXPECT_EQ(cell.callingStatus()->text().toStdString(), c.shown);
        EXPECT_EQ(GroupChatListModel::seenOf(*inCall, false).status.toStdString(), c.shown);
    }
    // Other codes show their status, and no row changes nothing.
    cell.setChatCellObject(row(QStringLiteral("605")));
    EXPECT_EQ(cell.callingStatus()->text(), QStringLiteral("版本过低"));
    cell.setChatCellObject(nullptr);
    EXPECT_EQ(cell.callingStatus()->text(), QStringLiteral("版本过低"));
}

TEST(GroupCallRows, TheCreatorIsMarkedAndTheMicrophoneStaysHidden)
{
    GroupChatCell cell;
    cell.setChatCellObject(row(QStringLiteral("200"), QStringLiteral("张三"), QString(), true));
    EXPECT_FALSE(cell.createIcon()->isHidden());
    EXPECT_TRUE(cell.micImageView()->isHidden());
    EXPECT_TRUE(cell.isCallingMic()->isHidden());
    cell.setChatCellObject(row(QStringLiteral("200")));
    EXPECT_TRUE(cell.createIcon()->isHidden());
}

TEST(GroupCallRows, AMobileNumberIsShortenedInTheMiddleAndANameAtTheEnd)
{
    GroupChatCell cell;
    cell.setChatCellObject(row(QStringLiteral("180"), QStringLiteral("13912345678")));
    EXPECT_EQ(cell.cellNickLabel()->elideMode(), Qt::ElideMiddle);
    EXPECT_EQ(cell.cellNickLabel()->fullText(), QStringLiteral("13912345678"));
    const QString longName = QStringLiteral("一个名字特别特别特别特别特别长的群成员");
    cell.setChatCellObject(row(QStringLiteral("180"), longName));
    EXPECT_EQ(cell.cellNickLabel()->elideMode(), Qt::ElideRight);
    const QString shown = cell.cellNickLabel()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(longName.startsWith(shown.chopped(1)));
}

// A swiped row shows its cell where the painted row stood: both say the same of the member.
TEST(GroupCallRows, APaintedRowShowsWhatItsSwipedCellShows)
{
    const ChatCellObjectPtr rows[] = {
        row(QStringLiteral("200"), QStringLiteral("张三"), QStringLiteral("2014-01-02 09:05:33"), true),
        row(QStringLiteral("200"), QStringLiteral("张三"), QStringLiteral("yesterday")),
        row(QStringLiteral("605")),
        row(QStringLiteral("183"), QStringLiteral("13912345678")),
        row(QStringLiteral("160"), QStringLiteral("<b>李四</b>")),
    };
    for (const ChatCellObjectPtr &r : rows) {
        SCOPED_TRACE(r->groupMember->callStatus().toStdString());
        GroupChatCell cell;
        cell.setChatCellObject(r);
        const GroupChatListModel::Seen seen = GroupChatListModel::seenOf(*r, false);
        EXPECT_EQ(seen.status, cell.callingStatus()->text());
        EXPECT_EQ(seen.name, cell.cellNickLabel()->fullText());
        EXPECT_EQ(seen.creator, !cell.createIcon()->isHidden());
        EXPECT_EQ(GroupChatCellDelegate::layout(seen, 320).nameText, seen.name);
    }
}

// Every state text stands whole at the row's right end, whatever its font measures in fractions.
TEST(GroupCallRows, EveryPaintedStateFitsWhole)
{
    for (const char *code : { "180", "183", "401", "402", "403", "405", "605" }) {
        const auto seen = GroupChatListModel::seenOf(*row(QLatin1String(code)), false);
        ASSERT_FALSE(seen.status.isEmpty()) << code;
        for (int width : { 320, 306 })
            EXPECT_EQ(GroupChatCellDelegate::layout(seen, width).statusText, seen.status) << code << " " << width;
    }
}

// A painted name is shortened with "…" to the room its row leaves it: a mobile number in the middle, so
// both ends stay readable, a name at its end.
TEST(GroupCallRows, APaintedNameIsElidedToItsRow)
{
    const QChar ellipsis(0x2026);
    const auto number = GroupChatCellDelegate::layout(
        GroupChatListModel::seenOf(*row(QStringLiteral("183"), QStringLiteral("13912345678")), false), 220);
    ASSERT_TRUE(number.nameText.contains(ellipsis)) << number.nameText.toStdString();
    EXPECT_TRUE(number.nameText.startsWith(QStringLiteral("13")));
    EXPECT_TRUE(number.nameText.endsWith(QStringLiteral("8")));
    EXPECT_LT(number.name.right(), number.status.left());

    const QString longName = QStringLiteral("一个名字特别特别特别特别特别长的群成员");
    const auto name
        = GroupChatCellDelegate::layout(GroupChatListModel::seenOf(*row(QStringLiteral("180"), longName), false), 320);
    ASSERT_TRUE(name.nameText.endsWith(ellipsis)) << name.nameText.toStdString();
    EXPECT_TRUE(longName.startsWith(name.nameText.chopped(1)));
    EXPECT_EQ(name.statusText, QStringLiteral("呼叫中..."));
    EXPECT_EQ(name.status.right() + 1, 320 - GroupChatCellDelegate::kStatusRightMargin);
}

// Every member's report refills every row: a row refilled with the same member keeps the picture it
// shows (a loaded avatar went back to the placeholder, and was read again, on each report).
TEST(GroupCallRows, ARefilledRowKeepsItsPicture)
{
    GroupChatCell cell;
    cell.setChatCellObject(row(QStringLiteral("180")));
    QPixmap loaded(36, 36);
    loaded.fill(Qt::red);
    cell.cellHeadImageView()->setPixmap(loaded);
    cell.setChatCellObject(row(QStringLiteral("183")));
    EXPECT_EQ(cell.cellHeadImageView()->pixmap().cacheKey(), loaded.cacheKey());
    EXPECT_EQ(cell.callingStatus()->text(), QStringLiteral("正在振铃..."));
}

} // namespace

// A join tip names the member as his friends know him: a long name is shortened with "…" inside the strip
// instead of running past its edges, and the tip still says who (the name's start) did what (its end).
TEST(GroupCallRows, ATipLongerThanItsStripIsElidedInTheNameKeepingWhatHappened)
{
    GroupChatTipView strip(QRect(0, 0, 320, 25));
    const QFontMetrics metrics(strip.tipLabel()->font());
    const QString shortTip = QStringLiteral("演示二号加入群聊");
    const QString longTip = QStringLiteral("欧阳 演示用户2号来自很远很远的地方的好朋友和他的同事们加入群聊");
    strip.showMessage(shortTip);
    EXPECT_EQ(strip.tipLabel()->text(), shortTip);
    strip.showMessage(longTip);
    const QString shown = strip.tipLabel()->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("欧阳 演示"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("加入群聊"))) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), strip.tipLabel()->width());
    EXPECT_EQ(strip.tipLabel()->fullText(), longTip);
}

// The call reads its members afresh as new objects on a pull, an entry or a re-read of the call. The
// same members in the same order are the same rows: nothing is laid out again (which closed a swiped
// row under the user's finger), and only a row that shows something else is repainted.
TEST(GroupCallRows, MembersReadAfreshAreTheSameRowsUnlessTheyComeGoOrMove)
{
    const auto members = [](const QStringList &ids, const QString &changed = QString()) {
        QList<ChatCellObjectPtr> rows;
        for (const QString &id : ids) {
            ChatCellObjectPtr r = row(id == changed ? QStringLiteral("200") : QStringLiteral("183"), id);
            r->groupMember->setUserId(id);
            rows.append(r);
        }
        return rows;
    };
    struct Case
    {
        const char *what;
        QStringList ids;
        QString changed;
        bool relaid;
        QList<int> repainted;
    };
    const QList<Case> cases {
        { "the same members, new objects", { "1", "2", "3" }, QString(), false, {} },
        { "one member's state", { "1", "2", "3" }, QStringLiteral("2"), false, { 1 } },
        { "a member comes", { "1", "2", "3", "4" }, QString(), true, {} },
        { "members move", { "2", "1", "3" }, QString(), true, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GroupChatListModel model;
        model.setRows(members({ "1", "2", "3" }), false);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(model.setRows(members(c.ids, c.changed), false), c.relaid);
        EXPECT_EQ(reset.size(), c.relaid ? 1 : 0);
        QList<int> repainted;
        for (const QList<QVariant> &notice : changed)
            for (int r = notice.at(0).toModelIndex().row(); r <= notice.at(1).toModelIndex().row(); ++r)
                repainted.append(r);
        EXPECT_EQ(repainted, c.repainted);
        EXPECT_EQ(model.rows().size(), c.ids.size());
    }
}
