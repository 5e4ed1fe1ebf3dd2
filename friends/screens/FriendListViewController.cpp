#include "friends/screens/FriendListViewController.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "contacts/ContactInfo.h"
#include "contacts/ContactsList.h"
#include "contacts/RowParts.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "core/shell/NavigationController.h"
#include "core/shell/TabBarController.h"
#include "core/shell/VoxlAppDelegate.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/UserBaseInfo.h"
#include "friends/screens/MatchAddressbookView.h"
#include "friends/screens/RankViewController.h"
#include "platform/Dispatch.h"
#include "platform/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "ui/CustomSearchBar.h"
#include "ui/Image.h"
#include "ui/ImageFrameAnimation.h"
#include "ui/NavigationStack.h"
#include "ui/ThemeConfigManager.h"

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

void styleCancelButton(QPushButton *button)
{
    const QColor color = ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("public_search_bar_text_cancel_color"), QColor(126, 126, 126));
    button->setStyleSheet(QStringLiteral("color: %1; border: none; font-size: 15px;").arg(color.name()));
}

// The birthday text of a friend: the profile's, else the linked contact's printed again as "yyyy-MM-dd".
QString birthdayTextOf(const FriendInfoPtr &f)
{
    const QString own = f->userBaseInfo() ? f->userBaseInfo()->birthday() : QString();
    if (!own.isEmpty())
        return own;
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(phoneOf(f));
    const ContactInfoPtr contact = entry ? entry->contact() : nullptr;
    return contact ? ContactsList::dateToString(ContactsList::stringToDate(contact->birthday())) : QString();
}

// The cake of a birthday row: animated today, a still at half opacity for the coming days.
void showCake(QLabel *cake, const FriendInfoPtr &f)
{
    cake->setObjectName(QStringLiteral("birthdayImage"));
    cake->setGeometry(250, 18, 15, 18);
    cake->setScaledContents(true);
    cake->setStyleSheet(QStringLiteral("padding: 0; border: none; background: transparent;"));
    const QPixmap still = Image::builtinImageNamed(QStringLiteral("contact_friend_cake"));
    if (ContactsList::isBirthday(birthdayTextOf(f)) == 0) {
        cake->setPixmap(still);
        ImageFrameAnimation::start(cake,
            { Image::builtinImageNamed(QStringLiteral("contact_friend_animation_cake")), still }, 300,
            std::numeric_limits<qint64>::max());
    } else {
        cake->setPixmap(rowparts::faded(still, 0.5));
    }
}

// A friend's photo: the profile picture by URL (placeholder until it arrives), else the linked
// contact's picture, else the placeholder.
void showFriendPhoto(QLabel *head, const FriendInfoPtr &f)
{
    head->setObjectName(QStringLiteral("friendHeadImage"));
    head->setProperty("voxlinId", f->voxlinId());
    head->setScaledContents(true);
    // The row's own padding and rule would otherwise reach the picture and push it out of its box.
    head->setStyleSheet(QStringLiteral("padding: 0; border: none; background: transparent;"));
    const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
    head->setPixmap(placeholder);
    const QString url = f->userBaseInfo() ? f->userBaseInfo()->faceUrl() : QString();
    if (!url.isEmpty()) {
        QPointer<QLabel> guarded(head);
        platform::ImageCache::sharedInstance()->loadImage(url, [guarded](const QImage &image) {
            if (guarded && !image.isNull())
                guarded->setPixmap(QPixmap::fromImage(image));
        });
        return;
    }
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(phoneOf(f));
    const ContactInfoPtr contact = entry ? entry->contact() : nullptr;
    if (contact && !contact->image().isNull())
        head->setPixmap(QPixmap::fromImage(contact->image()));
}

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

QStringList FriendListViewController::sectionKeys()
{
    QStringList keys { SearchLetterIndex::kSearchSymbol, QString() };
    for (QChar c : QString::fromLatin1(kLetters))
        keys.append(QString(c));
    return keys;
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
    // Notifications arrive on the posting thread (the roster's fetch runs on a worker): every effect
    // hops to the UI thread, where the sections and the rebuild flags live.
    std::weak_ptr<bool> alive = m_alive;
    auto onUi = [this, alive](std::function<void()> effect) {
        return [this, alive, effect](const platform::Notification &) {
            platform::dispatch_main_async([alive, effect] {
                const auto live = alive.lock();
                if (live && *live)
                    effect();
            });
        };
    };
    center->addObserver(this, QStringLiteral("nfUpdateFriendList"), onUi([this] { updateFriendListView(); }));
    center->addObserver(
        this, QStringLiteral("nfGotoVoxLinFriendViewInfo"), onUi([this] { gotoFirstFriendInfoView(); }));
    center->addObserver(
        this, QStringLiteral("nfDeleteFriend"), [this, onUi](const platform::Notification &n) {
            const QString id = n.object.toString();
            onUi([this, id] {
                FriendList::sharedInstance()->deleteFriendInfoByvxId(id);
                updateFriendListView();
            })(n);
        });
    center->addObserver(this, QStringLiteral("nfThemePackChange004"), onUi([this] { onThemePackChange(); }));

    m_area = new QScrollArea(this);
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The letter index stands where a scroll bar would.
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->viewport()->installEventFilter(this);
    auto *bar = new CustomSearchBar(this);
    m_searchBar = bar;
    m_searchBar->setClearButtonEnabled(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setFlat(true);
    styleCancelButton(m_cancelButton);
    m_cancelButton->hide();
    m_indexBar = new SectionIndexBar(this);
    m_search = new SearchLetterIndex(this, bar, this);
    m_search->connectSearchBar(m_cancelButton);
    m_searchBar->installEventFilter(this);
    connect(m_indexBar, &SectionIndexBar::titleTouched, this, [this](int index) {
        const auto section = m_search->sectionForSectionIndexTitle(sectionKeys(), index);
        if (section && m_sectionHeaders.value(*section))
            m_area->verticalScrollBar()->setValue(m_sectionHeaders.value(*section)->y());
    });
    connect(m_area->verticalScrollBar(), &QScrollBar::sliderPressed, m_search,
        &SearchLetterIndex::listWillBeginDragging);
    layoutChildren();
    showUserGuide();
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
    if (m_search->showSearch())
        searchRun(m_searchBar->text());
    m_sectionHeaders.clear();
    m_sectionRows.clear();
    auto *content = new QWidget;
    content->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto addRow = [&](const FriendInfoPtr &f, const QString &name, const QString &suffix = QString()) {
        auto *row = new Row(name + suffix, 56, kRowStyle, [this, f] {
            m_search->rowSelected();
            onFriendInfoShow(f);
        });
        auto *head = new QLabel(row);
        head->setGeometry(8, 10, 36, 36);
        showFriendPhoto(head, f);
        layout->addWidget(row);
        return row;
    };
    if (m_search->showSearch()) {
        // One section of result rows, no header and no footer.
        for (const FriendInfoPtr &f : m_searchResults)
            addRow(f, nameRuleB(f));
    } else {
        if (!m_newFriendArray.isEmpty()) {
            auto *header
                = new Row(QStringLiteral("新加入好友(%1)").arg(m_newFriendArray.size()), 25, kHeaderStyle);
            m_sectionHeaders.insert(0, header);
            layout->addWidget(header);
            auto *strip = new QWidget;
            strip->setFixedHeight(68);
            int x = 8;
            for (const FriendInfoPtr &f : m_newFriendArray) {
                auto *b = new QPushButton(strip);
                b->setGeometry(x, 8, 36, 36);
                b->setFlat(true);
                b->setStyleSheet(QStringLiteral("border: none; padding: 0;"));
                auto *head = new QLabel(b);
                head->setGeometry(0, 0, 36, 36);
                head->setAttribute(Qt::WA_TransparentForMouseEvents);
                showFriendPhoto(head, f);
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
            auto *header = new Row(
                QStringLiteral("最近过生日好友(%1)").arg(m_sections.birthdays.size()), 25, kHeaderStyle);
            m_sectionHeaders.insert(1, header);
            layout->addWidget(header);
            for (const FriendInfoPtr &f : m_sections.birthdays) {
                Row *row = addRow(f, nameRuleA(f));
                showCake(new QLabel(row), f);
                m_sectionRows[1].append(row);
            }
        }
        const QString letters = QString::fromLatin1(kLetters);
        for (int i = 0; i < letters.size(); ++i) {
            const auto rows = m_sections.letters.value(letters.at(i));
            if (rows.isEmpty())
                continue;
            auto *header = new Row(QString(letters.at(i)), 26, kHeaderStyle);
            m_sectionHeaders.insert(i + 2, header);
            layout->addWidget(header);
            for (const FriendInfoPtr &f : rows)
                m_sectionRows[i + 2].append(addRow(f, nameRuleB(f)));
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
    content->adjustSize();
    // While the bar is edited its own state placeholders stand.
    if (!m_search->searchBarFocused())
        m_searchBar->setPlaceholderText(searchCountPlaceholder());
    m_indexBar->setTitles(m_search->sectionIndexTitles(sectionKeys()));
    layoutChildren();
}

QString FriendListViewController::searchCountPlaceholder() const
{
    return QStringLiteral("共%1个好友").arg(FriendList::sharedInstance()->count());
}

bool FriendListViewController::searchRun(const QString &text)
{
    m_searchResults = search(text);
    return !m_searchResults.isEmpty();
}

void FriendListViewController::searchClearResults()
{
    m_searchResults.clear();
}

void FriendListViewController::searchSetListScrollEnabled(bool enabled)
{
    m_area->verticalScrollBar()->setEnabled(enabled);
    m_area->setProperty("scrollEnabled", enabled);
}

void FriendListViewController::searchScrollListToTop()
{
    m_area->verticalScrollBar()->setValue(0);
}

bool FriendListViewController::searchIndexAllowed() const
{
    return m_sections.friendCount != 0;
}

QStringList FriendListViewController::searchFirstCharacters(const QString &letter) const
{
    return letter.size() == 1 ? m_sections.firstCharacters.value(letter.at(0)) : QStringList();
}

bool FriendListViewController::searchScrollToFirstCharacter(
    const QString &letter, int section, const QString &character)
{
    if (letter.size() != 1)
        return false;
    const QList<FriendInfoPtr> rows = m_sections.letters.value(letter.at(0));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!nameRuleA(rows.at(i)).startsWith(character))
            continue;
        const QList<QWidget *> shown = m_sectionRows.value(section);
        if (i >= shown.size())
            return false;
        m_area->verticalScrollBar()->setValue(shown.at(i)->y());
        return true;
    }
    return false;
}

void FriendListViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutChildren();
}

bool FriendListViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchBar && event->type() == QEvent::FocusIn && !m_search->searchBarFocused())
        QTimer::singleShot(0, m_search, &SearchLetterIndex::searchBarTextDidBeginEditing);
    if (m_area && watched == m_area->viewport() && event->type() == QEvent::Wheel) {
        if (m_area->property("scrollEnabled").isValid() && !m_area->property("scrollEnabled").toBool())
            return true;
        m_search->listWillBeginDragging();
        // Scrolling the results puts the keyboard away.
        if (m_search->showSearch())
            m_searchBar->clearFocus();
    }
    return ViewController::eventFilter(watched, event);
}

void FriendListViewController::layoutChildren()
{
    if (!m_area)
        return;
    constexpr int kBarHeight = 44;
    const bool searching = !m_cancelButton->isHidden();
    m_searchBar->setGeometry(6, 7, width() - 12 - (searching ? 50 : 0), kBarHeight - 14);
    m_cancelButton->setGeometry(width() - 54, 7, 50, kBarHeight - 14);
    m_area->setGeometry(0, kBarHeight, width(), height() - kBarHeight);
    m_indexBar->setGeometry(width() - SectionIndexBar::kWidth, kBarHeight + 4, SectionIndexBar::kWidth,
        height() - kBarHeight - 8);
    m_indexBar->raise();
    QWidget *mask = m_search->maskView();
    mask->setGeometry(0, 43, width(), height() - 43);
    // The mask was built before the screen had its size: its dismiss button and label follow it here.
    for (auto *dismiss : mask->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        dismiss->setGeometry(0, 20, mask->width(), mask->height() - 20);
    m_search->noResultLabel()->setGeometry((width() - 60) / 2, 70 - 43, 60, 50);
    m_search->noResultLabel()->raise();
}

void FriendListViewController::showUserGuide()
{
    VoxlAppDelegate *app = VoxlAppDelegate::sharedInstance();
    TabBarController *tabs = app ? app->tabBarController() : nullptr;
    // The first call fills the strip, so the guide follows what this screen instance shows.
    const bool strip = getNewFriendsCount() > 0;
    if (!tabs)
        return;
    if (strip)
        tabs->showUserGuideViewByBgImageName(QStringLiteral("contact_user_guide_7@2x.png"),
            QStringLiteral("CONTACTVIEWGOTOFRIEND_NEEDSHOWUSERGUIDEVIEW"), false);
    else if (FriendList::sharedInstance()->count() > 0)
        tabs->showUserGuideViewByBgImageName(QStringLiteral("contact_user_guide_6@2x.png"),
            QStringLiteral("CONTACTVIEWGOTOFRIEND_NEEDSHOWUSERGUIDEVIEW"), false);
    else
        tabs->showUserGuideViewByBgImageName(QStringLiteral("contact_user_guide_3@2x.png"),
            QStringLiteral("CONTACTVIEWGOTONOFRIEND_NEEDSHOWUSERGUIDEVIEW"), false);
}

void FriendListViewController::onThemePackChange()
{
    NavigationController::setNavigationRightMoreButton(this, [this] { onRightButtonClick(); });
    styleCancelButton(m_cancelButton);
    rloadTable();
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
