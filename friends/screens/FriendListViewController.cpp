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

#include "contacts/ContactCell.h"
#include "contacts/ContactsList.h"
#include "contacts/RowParts.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "core/shell/NavigationController.h"
#include "core/shell/TabBarController.h"
#include "core/shell/VoxlAppDelegate.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/screens/MatchAddressbookView.h"
#include "friends/screens/RankViewController.h"
#include "models/ContactInfo.h"
#include "models/UserBaseInfo.h"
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

// Section headers take the theme's column colour (grey 0.4 without one), read as each header is made.
QString headerStyle()
{
    const QColor color = ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("contact_column_font_color"), QColor::fromRgbF(0.4, 0.4, 0.4));
    return QStringLiteral("background: rgb(236,236,236); color: %1; font-size: 14px;").arg(color.name());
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

// A friend's photo: the profile picture by URL (placeholder until it arrives), else the linked
// contact's picture, else the placeholder.
void showFriendPhoto(QLabel *head, const FriendInfoPtr &f)
{
    head->setObjectName(QStringLiteral("friendHeadImage"));
    head->setProperty("voxlinId", f->voxlinId());
    head->setScaledContents(true);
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
    if (!contact)
        return;
    QImage own = contact->image();
    if (own.isNull() && ContactsList::current())
        own = ContactsList::current()->getThumbnailImageByRecordId(contact->rcdId(), nullptr);
    if (!own.isNull())
        head->setPixmap(QPixmap::fromImage(own));
}

// Fills a letter or search row: the name on its own line, or above the signature; the member badge; the
// photo.
void customFriendCell(ContactCell *cell, const FriendInfoPtr &f, const QString &name, bool isSearch)
{
    cell->prepareForReuse();
    QLabel *nameLabel = isSearch ? cell->searchLabelName() : cell->labelName();
    QLabel *signatureLabel = isSearch ? cell->searchLabelSignature() : cell->labelSignature();
    (isSearch ? cell->labelName() : cell->searchLabelName())->hide();
    (isSearch ? cell->labelSignature() : cell->searchLabelSignature())->hide();
    nameLabel->setText(name);
    nameLabel->show();
    const QString signature = f->userBaseInfo() ? f->userBaseInfo()->signature() : QString();
    if (!signature.isEmpty()) {
        nameLabel->setGeometry(51, 6, 230, 21);
        signatureLabel->setGeometry(51, 28, 215, 21);
        signatureLabel->setText(signature);
        signatureLabel->show();
    } else {
        signatureLabel->hide();
        nameLabel->setGeometry(51, 16, 230, 21);
    }
    cell->setFriendInfo(f);
    cell->friendIconImage()->setPixmap(Image::imageNamed(QStringLiteral("viconBig.png")));
    cell->friendIconImage()->show();
    showFriendPhoto(cell->friendHeadImage(), f);
}

// A birthday row: as a letter row, with the cake (animated today, faded for the coming days) and the
// signature narrowed to leave it room.
void customBirthdayFriendCell(ContactCell *cell, const FriendInfoPtr &f, const QString &name)
{
    customFriendCell(cell, f, name, false);
    cell->birthdayImage()->setGeometry(250, 18, 15, 18);
    cell->showCake(ContactsList::isBirthday(birthdayTextOf(f)) == ContactsList::BirthdayToday);
    cell->labelSignature()->setGeometry(51, 28, 200, 21);
}

} // namespace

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

    m_area = new RefreshScrollArea(this);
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
    SearchLetterIndex::styleCancelButton(m_cancelButton);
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
    connect(
        m_area, &RefreshScrollArea::willBeginDragging, m_search, &SearchLetterIndex::listWillBeginDragging);
    // Scrolling the results away from their top puts the keyboard away.
    connect(m_area, &RefreshScrollArea::didScroll, this, [this] {
        if (m_search->showSearch() && m_area->contentOffset().y() != 0)
            m_searchBar->clearFocus();
    });
    m_area->addRefreshHeader(this);
    layoutChildren();
    showUserGuide();
    rloadTable();
    updateFriendListView();
}

void FriendListViewController::viewDidAppear(bool)
{
    // First load: an empty roster is fetched once when the screen shows, the header loading meanwhile.
    if (FriendList::sharedInstance()->count() == 0 && !m_fetching) {
        m_area->refreshHeader()->startAnimatingWithScrollView(m_area);
        doneLoadingTableViewData();
    }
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
    FriendList::fetchByPullDown(this, [this] {
        m_fetching = false;
        YmrRefreshTableHeaderView *header = m_area ? m_area->refreshHeader() : nullptr;
        if (header && header->isLoading())
            header->ymrRefreshScrollViewDataSourceDidFinishedLoading(m_area);
        updateFriendListView();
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
    if (f)
        FriendListHooks::instance().showFriendDetail(this, f);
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
    enum class Kind { Letter, Birthday, Search };
    auto addRow = [&](const FriendInfoPtr &f, Kind kind) {
        auto *cell = new ContactCell(kind == Kind::Search ? QStringLiteral("_SearchFriendCell_")
                : kind == Kind::Birthday                  ? QStringLiteral("_BirthdayFriendCell_")
                                                          : QStringLiteral("_FriendCell_"));
        cell->setFixedHeight(ContactCell::kListRowHeight);
        if (kind == Kind::Birthday)
            customBirthdayFriendCell(cell, f, nameRuleA(f));
        else
            customFriendCell(cell, f, nameRuleB(f), kind == Kind::Search);
        cell->setCursor(Qt::PointingHandCursor);
        cell->setProperty("friendRow", true);
        cell->installEventFilter(this);
        layout->addWidget(cell);
        return cell;
    };
    if (m_search->showSearch()) {
        // One section of result rows, no header and no footer.
        for (const FriendInfoPtr &f : m_searchResults)
            addRow(f, Kind::Search);
    } else {
        if (!m_newFriendArray.isEmpty()) {
            auto *header
                = new Row(QStringLiteral("新加入好友(%1)").arg(m_newFriendArray.size()), 25, headerStyle());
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
                QStringLiteral("最近过生日好友(%1)").arg(m_sections.birthdays.size()), 25, headerStyle());
            m_sectionHeaders.insert(1, header);
            layout->addWidget(header);
            for (const FriendInfoPtr &f : m_sections.birthdays)
                m_sectionRows[1].append(addRow(f, Kind::Birthday));
        }
        const QString letters = QString::fromLatin1(kLetters);
        for (int i = 0; i < letters.size(); ++i) {
            const auto rows = m_sections.letters.value(letters.at(i));
            if (rows.isEmpty())
                continue;
            auto *header = new Row(QString(letters.at(i)), 26, headerStyle());
            m_sectionHeaders.insert(i + 2, header);
            layout->addWidget(header);
            for (const FriendInfoPtr &f : rows)
                m_sectionRows[i + 2].append(addRow(f, Kind::Letter));
        }
        if (m_sections.friendCount == 0)
            layout->addWidget(
                new Row(QStringLiteral("还没有Voxlin好友，邀请好友一起免费通话吧"), 90, headerStyle()));
        auto *invite = new QPushButton(QStringLiteral("邀请好友"));
        invite->setFixedSize(262, 42);
        invite->setStyleSheet(
            QStringLiteral("QPushButton { border-image: url(:/images/contact_invite_cell_n.svg);"
                           " font-size: 18px; }"));
        connect(invite, &QPushButton::clicked, this, [this] { FriendListHooks::instance().openInvite(this); });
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
    if (event->type() == QEvent::MouseButtonRelease && watched->property("friendRow").toBool()) {
        auto *cell = qobject_cast<ContactCell *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (cell && cell->rect().contains(mouse->position().toPoint())) {
            m_search->rowSelected();
            onFriendInfoShow(cell->friendInfo());
        }
        return true;
    }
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
    SearchLetterIndex::styleCancelButton(m_cancelButton);
    m_search->onThemePackChange();
    static_cast<CustomSearchBar *>(m_searchBar)->applyThemeColor();
    if (YmrRefreshTableHeaderView *header = m_area->refreshHeader())
        header->onThemePackChange();
    rloadTable();
}

void FriendListViewController::ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *)
{
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive] {
        const auto live = alive.lock();
        if (live && *live)
            doneLoadingTableViewData();
    });
}

std::optional<QDateTime> FriendListViewController::ymrRefreshTableHeaderDataSourceLastUpdated(
    YmrRefreshTableHeaderView *)
{
    return QDateTime::currentDateTime();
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
    if (index == 0)
        FriendListHooks::instance().openInvite(this);
    else if (index == 1 && nav)
        nav->pushViewController(withBottomBarHidden(new MatchAddressbookView), true);
    else if (index == 2 && nav)
        nav->pushViewController(withBottomBarHidden(new RankViewController), true);
}
