#include "friends/screens/FriendListViewController.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "contacts/ContactInfo.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "core/shell/NavigationController.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/UserBaseInfo.h"
#include "friends/screens/MatchAddressbookView.h"
#include "friends/screens/RankViewController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "ui/NavigationStack.h"

namespace {

QString firstNonEmpty(std::initializer_list<QString> candidates)
{
    for (const QString &c : candidates)
        if (!c.isEmpty())
            return c;
    return QString();
}

QString phoneOf(const FriendInfoPtr &f)
{
    return f->userBaseInfo() ? f->userBaseInfo()->phoneNum() : QString();
}
QString nicknameOf(const FriendInfoPtr &f)
{
    return f->userBaseInfo() ? f->userBaseInfo()->nickname() : QString();
}

// A clickable row or header of the list.
class Row : public QLabel
{
public:
    Row(const QString &text, int height, const QString &style, std::function<void()> tap = {})
        : m_tap(std::move(tap))
    {
        setText(text);
        setFixedHeight(height);
        setIndent(10);
        setStyleSheet(style);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_tap && rect().contains(event->position().toPoint()))
            m_tap();
    }

private:
    std::function<void()> m_tap;
};

const QString kHeaderStyle
    = QStringLiteral("background: rgb(236,236,236); color: rgb(102,102,102); font-size: 14px;");
const QString kRowStyle = QStringLiteral(
    "background: white; color: black; font-size: 16px; border-bottom: 1px solid rgb(224,224,224);"
    " padding-left: 41px;");

} // namespace

std::function<void(ViewController *, const FriendInfoPtr &)> &FriendListViewController::showFriendDetail()
{
    static std::function<void(ViewController *, const FriendInfoPtr &)> show;
    return show;
}

std::function<void(ViewController *)> &FriendListViewController::openInvite()
{
    static std::function<void(ViewController *)> open;
    return open;
}

QString FriendListViewController::nameRuleA(const FriendInfoPtr &f)
{
    return firstNonEmpty({ f->showContactName(), nicknameOf(f), f->remark(), phoneOf(f) });
}

QString FriendListViewController::nameRuleB(const FriendInfoPtr &f)
{
    return firstNonEmpty({ f->showContactName(), f->remark(), phoneOf(f) });
}

QString FriendListViewController::nameRuleD(const FriendInfoPtr &f)
{
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(phoneOf(f));
    const ContactInfoPtr contact = entry ? entry->contact() : nullptr;
    return firstNonEmpty({ contact ? contact->name() : QString(), nicknameOf(f), f->remark(), phoneOf(f) });
}

FriendListViewController::Sections FriendListViewController::buildSections(
    const QList<FriendInfoPtr> &roster, const QList<FriendInfoPtr> &birthdays)
{
    Sections s;
    const QString letters = QString::fromLatin1(kLetters);
    for (QChar c : letters) {
        s.letters[c];
        s.firstCharacters[c];
    }
    for (const FriendInfoPtr &f : roster) {
        const QString name = nameRuleA(f);
        if (name.isEmpty())
            continue;
        const char16_t first = name.at(0).unicode();
        QChar initial = (first >= 0x4E00 && first <= 0x9FA5)
            ? QChar::fromLatin1(pinyin_first_letter(first)).toUpper()
            : QChar(first).toUpper();
        if (!letters.contains(initial))
            initial = u'#';
        // The roster is descending: inserting at the front lists each section ascending.
        s.letters[initial].prepend(f);
        QStringList &firsts = s.firstCharacters[initial];
        if (!firsts.contains(name.left(1)))
            firsts.append(name.left(1));
        ++s.friendCount;
    }
    s.birthdays = birthdays;
    return s;
}

FriendListViewController::FriendListViewController(QWidget *parent)
    : ViewController(QStringLiteral("FriendListViewController"), parent)
{
}

FriendListViewController::~FriendListViewController()
{
    *m_alive = false;
    platform::NotificationCenter::defaultCenter()->removeObserver(this);
    // Leaving with untapped new friends clears every new mark, in memory and in storage.
    if (!m_newFriendArray.isEmpty())
        FriendList::sharedInstance()->updateAllNewFriends2Read();
}

void FriendListViewController::viewDidLoad()
{
    setTitle(QStringLiteral("Voxlin好友"));
    NavigationController::setNavigationLeftButton(this, [this] {
        if (navigationController())
            navigationController()->popViewController(true);
    });
    NavigationController::setNavigationRightMoreButton(this, [this] { onRightButtonClick(); });
    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("nfUpdateFriendList"),
        [this](const platform::Notification &) { updateFriendListView(); });
    center->addObserver(this, QStringLiteral("nfGotoVoxLinFriendViewInfo"),
        [this](const platform::Notification &) { gotoFirstFriendInfoView(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_searchBar = new QLineEdit(this);
    m_searchBar->setFixedHeight(44);
    m_searchBar->setClearButtonEnabled(true);
    m_searchBar->setStyleSheet(QStringLiteral("QLineEdit { margin: 7px; border: 1px solid rgb(200,200,200);"
                                              " border-radius: 5px; padding: 0 8px; background: white; }"));
    connect(m_searchBar, &QLineEdit::textChanged, this, [this] { rloadTable(); });
    layout->addWidget(m_searchBar);
    m_area = new QScrollArea(this);
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_area);
    getNewFriendsCount();
    rloadTable();
    updateFriendListView();
}

void FriendListViewController::viewDidAppear(bool)
{
    // First load: an empty roster is fetched once when the screen shows.
    if (FriendList::sharedInstance()->count() == 0)
        doneLoadingTableViewData();
    rloadTable();
}

int FriendListViewController::getNewFriendsCount()
{
    if (!m_newFilled) {
        m_newFilled = true;
        m_newFriendArray = FriendList::sharedInstance()->allNewFriendsListArrray();
        std::stable_sort(m_newFriendArray.begin(), m_newFriendArray.end(),
            [](const FriendInfoPtr &a, const FriendInfoPtr &b) {
                return a->voxlinId().toLongLong() > b->voxlinId().toLongLong();
            });
    }
    return int(m_newFriendArray.size());
}

void FriendListViewController::updateFriendListView()
{
    if (m_rebuilding) {
        m_rebuildPending = true;
        return;
    }
    m_rebuilding = true;
    std::weak_ptr<bool> alive = m_alive;
    platform::dispatch_global_async([this, alive] {
        FriendList *roster = FriendList::sharedInstance();
        roster->sortAllFriendListArray();
        Sections built = buildSections(roster->allFriendListArray(), roster->allBirthdayFriendListArray());
        // The sections are the table's: they change on the UI thread only.
        platform::dispatch_main_async([this, alive, built = std::move(built)]() mutable {
            const auto live = alive.lock();
            if (!live || !*live)
                return;
            m_sections = std::move(built);
            ++m_rebuilds;
            m_rebuilding = false;
            rloadTable();
            if (m_rebuildPending) {
                m_rebuildPending = false;
                updateFriendListView();
            }
        });
    });
}

void FriendListViewController::doneLoadingTableViewData()
{
    if (m_fetching)
        return;
    m_fetching = true;
    std::weak_ptr<bool> alive = m_alive;
    platform::dispatch_global_async([this, alive] {
        FriendList::sharedInstance()->getAllRostersAgainFromServerByPullDown();
        platform::dispatch_main_async([this, alive] {
            const auto live = alive.lock();
            if (!live || !*live)
                return;
            UserInfoManager::sharedInstance()->setLastmodified(
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            m_fetching = false;
            updateFriendListView();
        });
    });
}

void FriendListViewController::gotoFirstFriendInfoView()
{
    if (!m_sections.birthdays.isEmpty()) {
        onFriendInfoShow(m_sections.birthdays.first());
        return;
    }
    for (QChar c : QString::fromLatin1(kLetters)) {
        const auto &rows = m_sections.letters.value(c);
        if (!rows.isEmpty()) {
            onFriendInfoShow(rows.first());
            return;
        }
    }
    // No row: nothing to open.
}

QList<FriendInfoPtr> FriendListViewController::search(const QString &text) const
{
    const QString key = text.toLower();
    QList<FriendInfoPtr> out;
    auto scan = [&](const QList<FriendInfoPtr> &rows) {
        for (const FriendInfoPtr &f : rows) {
            if (nameRuleD(f).toLower().contains(key) || phoneOf(f).contains(key, Qt::CaseInsensitive))
                out.prepend(f);
        }
    };
    scan(m_sections.birthdays);
    for (const auto &rows : m_sections.letters)
        scan(rows);
    return out;
}

void FriendListViewController::onFriendInfoShow(const FriendInfoPtr &f)
{
    if (f && showFriendDetail())
        showFriendDetail()(this, f);
}

void FriendListViewController::friendButtonClick(const FriendInfoPtr &f)
{
    f->setIsNew(false);
    onFriendInfoShow(f);
    m_newFriendArray.removeAll(f);
    rloadTable();
}

void FriendListViewController::rloadTable()
{
    if (!m_area)
        return;
    m_searchBar->setPlaceholderText(QStringLiteral("共%1个好友").arg(FriendList::sharedInstance()->count()));
    auto *content = new QWidget;
    content->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto addRow = [&](const FriendInfoPtr &f, const QString &name, const QString &suffix = QString()) {
        layout->addWidget(new Row(name + suffix, 56, kRowStyle, [this, f] { onFriendInfoShow(f); }));
    };
    const QString text = m_searchBar->text();
    if (!text.isEmpty()) {
        const auto results = search(text);
        if (results.isEmpty())
            layout->addWidget(new Row(QStringLiteral("无结果"), 50, kHeaderStyle));
        for (const FriendInfoPtr &f : results)
            addRow(f, nameRuleB(f));
    } else {
        if (!m_newFriendArray.isEmpty()) {
            layout->addWidget(
                new Row(QStringLiteral("新加入好友(%1)").arg(m_newFriendArray.size()), 25, kHeaderStyle));
            auto *strip = new QWidget;
            strip->setFixedHeight(68);
            int x = 8;
            for (const FriendInfoPtr &f : m_newFriendArray) {
                auto *b = new QPushButton(strip);
                b->setGeometry(x, 8, 36, 36);
                b->setStyleSheet(
                    QStringLiteral("border-image: url(:/images/contact_user_head.svg); border-radius: 4px;"));
                connect(b, &QPushButton::clicked, this, [this, f] { friendButtonClick(f); });
                auto *name = new QLabel(nameRuleA(f), strip);
                name->setGeometry(x - 4, 45, 44, 20);
                name->setAlignment(Qt::AlignCenter);
                name->setStyleSheet(QStringLiteral("font-size: 10px; color: black;"));
                x += 42;
            }
            strip->setMinimumWidth(x + 8);
            layout->addWidget(strip);
        }
        if (!m_sections.birthdays.isEmpty()) {
            layout->addWidget(new Row(
                QStringLiteral("最近过生日好友(%1)").arg(m_sections.birthdays.size()), 25, kHeaderStyle));
            for (const FriendInfoPtr &f : m_sections.birthdays)
                addRow(f, nameRuleA(f), QStringLiteral("  (生日)"));
        }
        for (QChar c : QString::fromLatin1(kLetters)) {
            const auto rows = m_sections.letters.value(c);
            if (rows.isEmpty())
                continue;
            layout->addWidget(new Row(QString(c), 26, kHeaderStyle));
            for (const FriendInfoPtr &f : rows)
                addRow(f, nameRuleB(f));
        }
        if (m_sections.friendCount == 0)
            layout->addWidget(
                new Row(QStringLiteral("还没有Voxlin好友，邀请好友一起免费通话吧"), 90, kHeaderStyle));
        auto *invite = new QPushButton(QStringLiteral("邀请好友"));
        invite->setFixedSize(262, 42);
        invite->setStyleSheet(
            QStringLiteral("QPushButton { border-image: url(:/images/contact_invite_cell_n.svg);"
                           " font-size: 18px; }"));
        connect(invite, &QPushButton::clicked, this, [this] {
            if (openInvite())
                openInvite()(this);
        });
        layout->addSpacing(24);
        layout->addWidget(invite, 0, Qt::AlignHCenter);
        layout->addSpacing(24);
    }
    layout->addStretch();
    m_area->setWidget(content);
}

void FriendListViewController::onRightButtonClick()
{
    // The matching switch and the rank page live here until the settings and More tabs take them over.
    auto *sheet = new ActionSheet(QString(), this, QStringLiteral("取消"),
        { QStringLiteral("邀请好友"), QStringLiteral("匹配通讯录好友"), QStringLiteral("我的Voxlin") });
    sheet->showInView(window());
}

void FriendListViewController::actionSheetDidDismissWithButtonIndex(ActionSheet *, int index)
{
    NavigationStack *nav = navigationController();
    if (index == 0 && openInvite())
        openInvite()(this);
    else if (index == 1 && nav)
        nav->pushViewController(new MatchAddressbookView, true);
    else if (index == 2 && nav)
        nav->pushViewController(new RankViewController, true);
}
