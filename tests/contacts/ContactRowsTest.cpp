#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include "contacts/ContactFriendCell.h"
#include "contacts/ContactGroupCell.h"
#include "contacts/ContactInfoInviteFriendCell.h"
#include "contacts/ContactTipsView.h"
#include "contacts/ContactsList.h"
#include "platform/UserDefaults.h"
#include "support/Renders.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"

namespace {

// Stands in for the SMS invitation screen: a phone-sized screen with its list and the tip bar placed
// at the list's foot as that screen places it.
class InviteScreen : public QWidget, public ContactTipsOwner
{
public:
    static constexpr int kScreenHeight = 568;

    InviteScreen()
    {
        resize(320, kScreenHeight - 64);
        setStyleSheet(QStringLiteral("background: #f4f3ef;"));
        list = new QWidget(this);
        list->setObjectName(QStringLiteral("_tableView"));
        // The list first takes all but the lowest 49 pixels of the 504 high widget, which makes it
        // 455 high.
        list->setGeometry(0, 0, 320, kScreenHeight - 64 - 49);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const char *name : { "李雷", "韩梅梅", "Lucy Brown" }) {
            auto *row = new ContactFriendCell;
            row->nameLabel()->setText(QString::fromUtf8(name));
            row->birthdayImage()->hide();
            // With the birthday picture hidden, the second line moves left from x 67 to 51, level
            // with the name above it.
            row->tipsLabel()->move(51, 28);
            row->tipsLabel()->setText(QStringLiteral("未开通Voxlin"));
            row->setFixedHeight(ContactFriendCell::kRowHeight);
            rows->addWidget(row);
        }
        rows->addStretch();
        // Shortened by the bar's height, the bar at the screen's height minus 153.
        list->setGeometry(0, 0, 320, list->height() - 40);
        // 568 - 153 is 415, which is also the height the list now has (455 - 40). The bar
        // therefore starts exactly where the list ends and fills the strip the list gave up.
        bar = new ContactTipsView(QRect(0, kScreenHeight - 153, 320, 40), this);
        // Through this link the bar reaches tipsTableView() and so knows which list to enlarge
        // when it closes.
        bar->setDelegateController(this);
    }

    QWidget *tipsTableView() const override { return list; }

    QWidget *list = nullptr;
    // Turns null by itself when the bar is deleted, which lets a test see that the bar has gone.
    QPointer<ContactTipsView> bar;
};

// An object deleted with deleteLater() lives until its event is delivered, and no event loop runs
// in these tests. The null receiver delivers the pending deletions of all objects, so call this
// after a close and before checking that the bar is gone.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ContactRows, FriendRowPartsSitWhereTheListsExpectThem)
{
    ContactFriendCell row;
    struct Part
    {
        QLabel *view;
        QRect frame;
        bool visible;
    };
    // The second line starts at x 67 to leave room for the birthday picture, which covers 52 to
    // 63. The lists move it to 51 when they hide that picture. Only the new-friend icon starts
    // hidden.
    const QList<Part> parts {
        { row.friendHeadImage(), { 10, 9, 36, 36 }, true },
        { row.birthdayImage(), { 52, 30, 12, 15 }, true },
        { row.nameLabel(), { 51, 7, 230, 21 }, true },
        { row.tipsLabel(), { 67, 28, 250, 21 }, true },
        { row.moreIcon(), { 290, 21, 8, 14 }, true },
        { row.friendNewIcon(), { 243, 17, 38, 21 }, false },
    };
    // isVisible() is true for a child only while its window is shown too, so the row must be shown
    // before the loop.
    row.show();
    for (const Part &p : parts) {
        EXPECT_EQ(p.view->geometry(), p.frame) << p.view->objectName().toStdString();
        EXPECT_EQ(p.view->isVisible(), p.visible) << p.view->objectName().toStdString();
    }
    // Every picture is drawn, and in the order the lists stack them.
    for (QLabel *image : { row.friendHeadImage(), row.birthdayImage(), row.moreIcon(), row.friendNewIcon() })
        EXPECT_FALSE(image->pixmap().isNull()) << image->objectName().toStdString();
    // Direct children come back in stacking order, lowest first, so the two texts lie above all
    // the pictures. Creating or raising a part in another order would fail here.
    const QList<QLabel *> order = row.findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(order,
        (QList<QLabel *> { row.birthdayImage(), row.friendHeadImage(), row.friendNewIcon(), row.moreIcon(),
            row.nameLabel(), row.tipsLabel() }));
    EXPECT_EQ(row.nameLabel()->text(), "Voxlin好友");
    EXPECT_TRUE(row.nameLabel()->font().bold());
    EXPECT_FALSE(row.tipsLabel()->font().bold());
}

TEST(ContactRows, RendersOfTheRows)
{
    QWidget list;
    // Three friend rows, then 44 pixels for the invitation row and 44 for the group row.
    list.resize(320, 3 * ContactFriendCell::kRowHeight + 44 + 44);
    list.setStyleSheet(QStringLiteral("background: white;"));

    auto *plain = new ContactFriendCell(&list);
    plain->birthdayImage()->hide();
    plain->nameLabel()->setText("王小明");
    // Moves the name down from y 7 to 17, level with the middle of the head picture, which spans 9
    // to 44.
    plain->nameLabel()->move(51, 17);

    // The friends row while some friends have a birthday soon, and a new friend.
    auto *birthday = new ContactFriendCell(&list);
    birthday->move(0, ContactFriendCell::kRowHeight);
    birthday->tipsLabel()->setText("3位好友近期过生日");
    auto *fresh = new ContactFriendCell(&list);
    fresh->move(0, 2 * ContactFriendCell::kRowHeight);
    fresh->birthdayImage()->hide();
    fresh->nameLabel()->setText("新朋友");
    fresh->tipsLabel()->move(51, 28);
    fresh->tipsLabel()->setText("13800000002");
    fresh->friendNewIcon()->show();

    // The invitation row over the button picture its list gives it.
    auto *inviteBg = new QLabel(&list);
    // The picture is a sibling of the invitation cell, not a part of it. It is created first and
    // therefore lies behind the cell at the same height.
    inviteBg->setGeometry(10, 3 * ContactFriendCell::kRowHeight + 4, 300, 37);
    inviteBg->setScaledContents(true);
    inviteBg->setPixmap(Image::imageNamed("contact_invite_cell_n.png"));
    auto *invite = new ContactInfoInviteFriendCell(&list);
    invite->move(0, 3 * ContactFriendCell::kRowHeight + 4);
    invite->_lblName()->setText("邀请好友");
    EXPECT_EQ(invite->_lblName()->geometry(), QRect(87, 6, 133, 25));
    EXPECT_EQ(invite->_lblName()->alignment(), Qt::AlignCenter);

    auto *group = new ContactGroupCell(&list);
    group->move(0, 3 * ContactFriendCell::kRowHeight + 44);
    group->_lblValue()->setFullText("同事、家人");
    list.show();
    EXPECT_TRUE(renderWidget(&list, "ContactRows"));
}

// A person in many groups: the value ends in "…" inside its frame rather than being cut by it.
TEST(ContactRows, AGroupRowsLongValueEndsInAnEllipsis)
{
    ContactGroupCell cell;
    const QString groups = QStringLiteral("朋友 , 13800000002 , 同事 , 家人");
    // setFullText() keeps the whole string for fullText() and shortens only what text() shows.
    // Code that needs the groups themselves must read fullText().
    cell._lblValue()->setFullText(groups);
    const QLabel *value = cell._lblValue();
    EXPECT_EQ(cell._lblValue()->fullText(), groups);
    EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), value->width()) << value->text().toStdString();
    EXPECT_TRUE(value->text().endsWith(u'…')) << value->text().toStdString();
}

// Follows one cell from a plain group row to a signature row. setSign() supplies the label and its
// text, and setNeedsLayout() then works out the frame and the row height, so the height is right
// only after both calls, in that order.
TEST(ContactRows, GroupCellSignatureSetsTheRowHeight)
{
    ContactGroupCell cell;
    EXPECT_EQ(cell._lblName()->text(), "分组");
    EXPECT_EQ(cell._lblName()->geometry(), QRect(15, 11, 130, 24));
    EXPECT_EQ(cell._lblValue()->geometry(), QRect(59, 11, 130, 24));
    EXPECT_EQ(cell._imageIcon()->geometry(), QRect(275, 15, 8, 14));
    EXPECT_FALSE(cell._imageIcon()->pixmap().isNull());
    EXPECT_EQ(cell._signature(), nullptr);
    // No text measures 0, not the height of one empty line.
    EXPECT_EQ(ContactGroupCell::heightForString(QString(), 15, 230), 0);

    // A row without a signature keeps its height.
    cell.setNeedsLayout();
    EXPECT_EQ(cell.height(), ContactGroupCell::kRowHeight);

    cell.setStyleSheet("background: white;");
    cell._lblName()->setText("签名");
    const QString sign = "每天都是新的一天，认真生活，好好吃饭，早点睡觉，多给家里打电话。Stay curious and "
                         "kind to everyone.";
    cell.setSign(sign);
    ASSERT_NE(cell._signature(), nullptr);
    // This is only the starting frame. The layout below moves the label to x 58 and replaces the
    // height of 25.
    EXPECT_EQ(cell._signature()->geometry(), QRect(75, 11, 260, 25));
    cell.setNeedsLayout();
    const double measured = ContactGroupCell::heightForString(sign, 15, 230);
    EXPECT_GT(measured, 3 * ContactGroupCell::heightForString("短", 15, 230)) << "several lines";
    // Repeats the cell's own sum: a measured height of 71.2 would give a label of 77 and a row of
    // 102. The 25 added to the row are the 11 above the label and 14 below it.
    const int signHeight = int(std::ceil(measured + 5));
    EXPECT_EQ(cell._signature()->geometry(), QRect(58, 11, 260, signHeight));
    EXPECT_EQ(cell.height(), signHeight + 25);
    EXPECT_EQ(cell.width(), 320);
    // The text, drawn 260 wide, fits in what was measured 230 wide.
    EXPECT_LE(cell._signature()->heightForWidth(260), signHeight);

    // The label is made once and then reused.
    cell.setSign("短");
    EXPECT_EQ(cell.findChildren<QLabel *>("_signature").size(), 1);
    cell.setSign(sign);
    cell.show();
    EXPECT_TRUE(renderWidget(&cell, "ContactGroupCell_longSignature"));
}

TEST(ContactTips, ClosingGrowsTheListByTheBarAndIsRemembered)
{
    auto *defaults = platform::UserDefaults::standard();
    defaults->remove(ContactTipsView::closedKey());
    InviteScreen screen;
    screen.show();
    // This plain pointer is good only until flushDeletes() has run. After that the test asks
    // screen.bar, which knows about the deletion.
    ContactTipsView *bar = screen.bar;
    // Inside the bar: the icon, then the whole text, then the close button at the right end, clear of
    // the text; the two pictures on the bar's middle line.
    QLabel *text = bar->textLabel();
    EXPECT_EQ(text->text(), "通过手机卡发短信邀请好友加入Voxlin");
    for (QWidget *part : std::initializer_list<QWidget *> { bar->iconView(), text, bar->closeButton() }) {
        SCOPED_TRACE(part->objectName().toStdString());
        EXPECT_TRUE(bar->rect().contains(part->geometry()));
    }
    // The bar is 40 high, so its middle lies between rows 19 and 20 and center() gives 19. One
    // pixel of difference allows for that rounding.
    for (QWidget *picture : std::initializer_list<QWidget *> { bar->iconView(), bar->closeButton() })
        EXPECT_LE(std::abs(picture->geometry().center().y() - bar->rect().center().y()), 1) << "centred";
    // The end of the text is worked out below as its left edge plus its width, which holds only
    // for left-aligned text. Hence the test stops here if the alignment differs.
    ASSERT_TRUE(text->alignment() & Qt::AlignLeft);
    EXPECT_GT(text->x(), bar->iconView()->geometry().right());
    const int textEnd = text->x() + text->fontMetrics().horizontalAdvance(text->text());
    EXPECT_LT(textEnd, bar->closeButton()->x()) << "the close button covers the text";
    EXPECT_GT(bar->closeButton()->x(), bar->rect().center().x());
    EXPECT_TRUE(renderWidget(&screen, "ContactTipsView_open"));
    EXPECT_TRUE(renderWidget(bar, "ContactTipsView"));

    const QRect before = screen.list->geometry();
    bar->closeButton()->click();
    flushDeletes();
    // Only the height changes, from 415 back to 455, the 40 pixels taken off when the bar was
    // placed. The top left corner and the width stay.
    EXPECT_EQ(screen.list->geometry(), QRect(before.topLeft(), QSize(before.width(), before.height() + 40)));
    EXPECT_TRUE(screen.bar.isNull()) << "the bar is gone";
    EXPECT_EQ(defaults->value(ContactTipsView::closedKey()).toString(), "1");
    EXPECT_TRUE(renderWidget(&screen, "ContactTipsView_closed"));

    // Stored on disk: a new process reads it back.
    platform::UserDefaults::resetForTesting();
    EXPECT_EQ(platform::UserDefaults::standard()->value(ContactTipsView::closedKey()).toString(), "1");
}

TEST(ContactTips, ABarWhoseScreenIsGoneStillClosesForGood)
{
    platform::UserDefaults::standard()->remove(ContactTipsView::closedKey());
    // The bar has no parent, so the screen made below does not delete it on its way out, and
    // closing is what frees it.
    QPointer<ContactTipsView> bar = new ContactTipsView(QRect(0, 0, 320, 40));
    {
        InviteScreen owner;
        bar->setDelegateController(&owner);
    }
    // The bar must notice that its screen was destroyed and return null instead of a stale
    // pointer. The click then finds no list to enlarge but still deletes the bar and stores the
    // flag.
    EXPECT_EQ(bar->delegateController(), nullptr);
    bar->closeButton()->click();
    flushDeletes();
    EXPECT_TRUE(bar.isNull());
    EXPECT_EQ(platform::UserDefaults::standard()->value(ContactTipsView::closedKey()).toString(), "1");
}
