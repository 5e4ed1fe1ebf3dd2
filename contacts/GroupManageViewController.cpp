/*
 * Shows the groups as rows of hand-made widgets and lets the user add, rename, delete and open
 * them. refreshTableView reads the groups from the book and builds a new cell for each; the cells
 * report clicks back to the screen, with the group's id carried as a "tag" property on the
 * buttons. Writes go through bookWork, which runs them on a worker and then refreshes the screen.
 * While one is running, adding, renaming and deleting wait in m_afterRead and start when it ends.
 * The edit mode, the group whose delete button shows and the expanded row are kept outside the
 * cells, so each rebuild has to apply them again.
 */
#include "contacts/GroupManageViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>

#include <utility>

#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "contacts/SelectContactsView.h"
#include "platform/Dispatch.h"
#include "platform/gui/AddressBookStore.h"
#include "shell/NavigationController.h"
#include "ui/ElidingLabel.h"
#include "ui/ExtensibleTableView.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/KfAlertPrompt.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"
#include "ui/StretchableImage.h"

const QString GroupManageViewController::kNoGroupsHint = QStringLiteral("无群组，请点击新增群组添加");

namespace {

const QString kEdit = QStringLiteral("编辑");
const QString kDone = QStringLiteral("完成");
const QColor kSeparatorGrey = QColor::fromRgbF(0.8235, 0.8235, 0.8235);

// Rows are 46 points high, the expanded one 92.
class RowHeights : public QStyledItemDelegate
{
public:
    explicit RowHeights(ExtensibleTableView *table)
        : QStyledItemDelegate(table)
        , m_table(table)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The table is asked at every measuring, so a changed expansion takes effect with the next
        // layout, which refreshTableView forces through doItemsLayout.
        const bool expanded = m_table->isEqualToSelectedIndexPath({ 0, index.row() });
        return QSize(320, expanded ? GroupManageCellEx::kExpandedHeight : GroupManageCell::kRowHeight);
    }
    // Empty on purpose: each row is covered by a cell widget that paints itself.
    void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const override { }

private:
    ExtensibleTableView *m_table;
};

QPushButton *tagged(QPushButton *button, int tag)
{
    button->setProperty("tag", tag);
    return button;
}

// Gives 0 for a null button or one without a tag. The screen uses 0 for "no group", for example in
// m_revealedGroupId.
int tagOf(QAbstractButton *button)
{
    return button ? button->property("tag").toInt() : 0;
}

} // namespace

// The edit and delete controls are all made here but start hidden; layoutControls decides which of
// them show. Their clicks look up the delegate each time, because it is set only after
// construction and may be absent.
GroupManageCell::GroupManageCell(QWidget *parent)
    : QWidget(parent)
{
    // A group's name (the user's or the address book's, of any length) with its count: a long name gives
    // way in its middle, so that the count at its end stays.
    m_labelName = new ElidingLabel(this);
    m_labelName->setElideMode(Qt::ElideMiddle);
    m_labelName->setGeometry(10, 7, 250, 30);
    m_labelName->setStyleSheet(QStringLiteral("background: transparent; color: black; font-size: 16px;"));
    m_editButton = new QPushButton(this);
    m_editButton->setObjectName(QStringLiteral("groupEditButton"));
    m_editButton->setGeometry(230, 5, 35, 34);
    m_editButton->setFlat(true);
    m_editButton->setIcon(QIcon(Image::imageNamed(QStringLiteral("contact_list_group_edit_icon.png"))));
    m_editButton->setIconSize(QSize(22, 22));
    m_editButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_editButton->hide();
    connect(m_editButton, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->editButtonClick(m_editButton);
    });
    m_deleteControl = new QPushButton(this);
    m_deleteControl->setObjectName(QStringLiteral("groupDeleteControl"));
    m_deleteControl->setGeometry(6, 8, 30, 30);
    m_deleteControl->setFocusPolicy(Qt::NoFocus);
    m_deleteControl->setToolTip(QStringLiteral("删除"));
    m_deleteControl->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    {
        // A white bar on a red disc.
        QPixmap disc(44, 44);
        // 44 pixels at ratio 2 make 22 by 22 points, the icon size set below, so the drawing uses
        // points. Disc and bar share the centre 11, 11: the disc runs from 1 to 21, the bar from 5
        // to 17 across and 9.75 to 12.25 down.
        disc.setDevicePixelRatio(2);
        disc.fill(Qt::transparent);
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe2, 0x43, 0x3a));
        painter.drawEllipse(QRectF(1, 1, 20, 20));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(5, 9.75, 12, 2.5), 1, 1);
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        m_deleteControl->setIcon(QIcon(disc));
        m_deleteControl->setIconSize(QSize(22, 22));
    }
    m_deleteControl->hide();
    connect(m_deleteControl, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->deleteControlClick(m_deleteControl);
    });
    m_deleteButton = new QPushButton(QStringLiteral("删除"), this);
    m_deleteButton->setObjectName(QStringLiteral("groupDeleteButton"));
    m_deleteButton->setGeometry(258, 8, 56, 30);
    m_deleteButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 4px; "
                                                 "background: #e2433a; color: white; font-size: 14px; }"));
    m_deleteButton->hide();
    connect(m_deleteButton, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->deleteButtonClick(m_deleteButton);
    });
}

void GroupManageCell::setUiLableName(const QString &text)
{
    m_labelName->setFullText(text);
}

// The id goes on all three buttons even when editing is false, because a swipe can show the delete
// button outside edit mode and its click needs the group.
void GroupManageCell::setEditing(bool editing, int groupId)
{
    m_editing = editing;
    tagged(m_editButton, groupId);
    tagged(m_deleteControl, groupId);
    tagged(m_deleteButton, groupId);
    layoutControls();
}

void GroupManageCell::setDeleteRevealed(bool revealed)
{
    m_revealed = revealed;
    layoutControls();
}

// In edit mode the name moves right of the round control and ends at 42 + 186 = 228, just before
// the edit button at 230; otherwise it ends at 10 + 250 = 260. The edit button spans 230 to 265
// and the delete button starts at 258, so the two are not shown together. The delete button is
// raised because it also overlaps the end of the wide name.
void GroupManageCell::layoutControls()
{
    m_deleteControl->setVisible(m_editing);
    m_labelName->setGeometry(m_editing ? 42 : 10, 7, m_editing ? 186 : 250, 30);
    m_editButton->setVisible(m_editing && !m_revealed);
    m_deleteButton->setVisible(m_revealed);
    m_deleteButton->raise();
}

void GroupManageCell::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from the screen's own mousePressEvent and makes this cell
    // receive the moves and the release.
    event->accept();
    m_pressX = event->position().x();
    m_swiped = false;
}

void GroupManageCell::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // In a 320 wide cell a pull of more than about 106.7 to the left makes a swipe, and it stays
    // one even if the pointer comes back before the release. Shorter pulls and pulls to the right
    // end as a tap.
    if (m_pressX - event->position().x() > width() / 3.0)
        m_swiped = true;
}

void GroupManageCell::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool swiped = std::exchange(m_swiped, false);
    // After the event: the tap or the swipe reloads the rows, this one among them.
    QMetaObject::invokeMethod(
        this, swiped ? &GroupManageCell::swipedLeft : &GroupManageCell::tapped, Qt::QueuedConnection);
}

void GroupManageCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The picture covers only the upper 46 of the cell. In an expanded cell the rest is filled
    // light grey behind the banner, and the separator moves to the bottom of the whole cell, from
    // 45 to 91.
    const QRect row(0, 0, width(), kRowHeight);
    const QPixmap background = Image::imageNamed(QStringLiteral("public_cell_bg_h46.png"));
    if (background.isNull())
        painter.fillRect(row, Qt::white);
    else
        StretchableImage::draw(painter, row, background);
    if (height() > kRowHeight)
        painter.fillRect(QRect(0, kRowHeight, width(), height() - kRowHeight), QColor(0xf7, 0xf7, 0xf7));
    painter.fillRect(QRect(0, height() - 1, width(), 1), kSeparatorGrey);
}

GroupManageCellEx::GroupManageCellEx(QWidget *parent)
    : GroupManageCell(parent)
{
    // The banner starts at kRowHeight, so it fills the lower half that only an expanded cell has.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("groupFunctionBanner"));
    m_banner->setGeometry(0, kRowHeight, 320, kRowHeight);
    auto button = [this](int x, const QString &title, const QString &normal, const QString &pressed) {
        auto *b = new ImageButton(m_banner);
        b->setGeometry(x, 0, 106, 45);
        b->setBackgroundImages(Image::imageNamed(normal), Image::imageNamed(pressed));
        // The pictures hold the icon; the title follows it.
        b->setText(title);
        b->setTitleLeftInset(38);
        b->setTitleColor(QColor(0x33, 0x33, 0x33));
        QFont font = b->font();
        font.setPixelSize(14);
        b->setFont(font);
        return b;
    };
    // m_btnCall is the bulk message button and reports onSMSClick; m_btnSMS is the member button
    // and reports onManageClick.
    m_btnCall = button(39, QStringLiteral("群发短信"), QStringLiteral("contact_call_rec_group_n.png"),
        QStringLiteral("contact_call_rec_group_h.png"));
    m_btnCall->setObjectName(QStringLiteral("groupSmsButton"));
    m_btnSMS = button(184, QStringLiteral("成员管理"), QStringLiteral("contact_call_rec_manage_n.png"),
        QStringLiteral("contact_call_rec_manage_h.png"));
    m_btnSMS->setObjectName(QStringLiteral("groupMembersButton"));
    connect(m_btnCall, &ImageButton::clicked, this, [this] {
        if (delegate())
            delegate()->onSMSClick(m_btnCall);
    });
    connect(m_btnSMS, &ImageButton::clicked, this, [this] {
        if (delegate())
            delegate()->onManageClick(m_btnSMS);
    });
}

// Tags only the two banner buttons. The three inherited ones get their id from setEditing, so an
// expanded cell needs both calls.
void GroupManageCellEx::setUiLableName(const QString &text, int groupId)
{
    GroupManageCell::setUiLableName(text);
    m_btnCall->setProperty("tag", groupId);
    m_btnSMS->setProperty("tag", groupId);
}

GroupManageViewController::GroupManageViewController(QWidget *parent)
    : ViewController(QStringLiteral("GroupManageViewController"), parent)
{
}

GroupManageViewController::~GroupManageViewController()
{
    // A prompt that is still open would otherwise keep a pointer to this destroyed screen and
    // report its click there.
    if (m_prompt)
        m_prompt->setDelegate(nullptr);
}

// Returns an empty string when the name is accepted, otherwise the message to show. A new group
// passes 0 as renamedGroupId. Duplicates are checked first, then blanks, then length.
QString GroupManageViewController::checkGroupName(
    const QString &name, const QList<GroupInfo> &groups, qint32 renamedGroupId)
{
    // The cards keep a category without its outer blanks, so " a" would be the group "a".
    const QString stored = name.trimmed();
    for (const GroupInfo &group : groups) {
        // The renamed group is passed over, so confirming its unchanged name is not refused as a
        // duplicate of itself.
        if (group.groupID != renamedGroupId && (group.groupName == name || group.groupName == stored))
            return QStringLiteral("群组名称不能重复");
    }
    if (name.isEmpty())
        return QStringLiteral("群组名称不能为空或者全为空格");
    QString withoutBlanks = name;
    withoutBlanks.remove(QLatin1Char(' '));
    // Only the space character was removed above, while trimmed() drops every kind of white space.
    // A name made of tabs is therefore caught by the second test.
    if (withoutBlanks.isEmpty() || stored.isEmpty())
        return QStringLiteral("群组名称不能为空或者全为空格");
    // The length is counted without spaces: "ab cd" counts as 4.
    if (withoutBlanks.size() > kMaxNameLength)
        return QStringLiteral("群组名称不能大于10");
    return {};
}

void GroupManageViewController::viewDidLoad()
{
    setTitle(QStringLiteral("分组管理"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("GroupManageViewController { background: #f4f3ef; }"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });

    m_tableView = new ExtensibleTableView(this);
    m_tableView->setObjectName(QStringLiteral("groupManageTable"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setStyleSheet(QStringLiteral("QTreeView { background: transparent; border: none; }"));
    m_model = new QStandardItemModel(this);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new RowHeights(m_tableView));
    // Opening or closing a row swaps it between the plain and the extended cell, so the cells are
    // built anew whenever the table reloads.
    connect(m_tableView, &ExtensibleTableView::rowsReloaded, this, [this] { refreshTableView(); });
    connect(m_tableView, &QTreeView::clicked, this,
        [this](const QModelIndex &index) { didSelectRow(index.row()); });

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("groupManageFooter"));
    // Made before the button and the icon, so it lies beneath both.
    auto *footerBg = new QLabel(m_footer);
    footerBg->setGeometry(0, 0, 320, 44);
    footerBg->setScaledContents(true);
    footerBg->setPixmap(Image::imageNamed(QStringLiteral("public_cell_bg_h46.png")));
    m_addButton = new QPushButton(QStringLiteral("      新增群组"), m_footer);
    m_addButton->setObjectName(QStringLiteral("addGroupButton"));
    m_addButton->setGeometry(0, 0, 320, 44);
    m_addButton->setFlat(true);
    m_addButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: black; "
                       "font-size: 16px; } QPushButton:pressed { background: #dcecf7; }"));
    connect(m_addButton, &QPushButton::clicked, this, &GroupManageViewController::addGroupInfoClick);
    auto *addIcon = new QLabel(m_footer);
    addIcon->setGeometry(110, 11, 25, 21);
    addIcon->setScaledContents(true);
    // The icon lies on top of the button; without this, a tap on it would not reach the button.
    addIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    addIcon->setPixmap(Image::imageNamed(QStringLiteral("contact_addgroup_icon.png")));

    m_onEdit = false;
    m_editGroupId = 0;
    // Shows the groups the book holds at this moment; viewWillAppear starts the slower read.
    if (ContactsList *book = ContactsList::current())
        m_groups = book->groupKeyList();
    updateNoDataState();
    refreshTableView();
}

void GroupManageViewController::viewWillAppear(bool)
{
    // The rows are built at once from what the book holds, so the screen is not blank while the
    // read runs.
    refreshTableView();
    // The book's groups are read again (a look at every card) on a worker; the rows follow when done.
    bookWork([](ContactsList &book) { book.loadAllGroupInfo(); }, [this] {
        refreshTableView();
        updateNoDataState();
    });
}

// Runs work on the store's worker and then done, with m_loadingGroups set in between so that
// afterGroupsRead holds back new changes. Without a current book the work is skipped.
void GroupManageViewController::bookWork(std::function<void(ContactsList &)> work, std::function<void()> done)
{
    m_loadingGroups = true;
    // Behind the book's other writes, in the order asked; never on the GUI thread, where each of these
    // looks at every card.
    platform::AddressBookStore::write(
        this,
        [work = std::move(work)] {
            if (ContactsList *book = ContactsList::current())
                work(*book);
        },
        [this, done = std::move(done)] {
            // Cleared before the waiting changes run; otherwise each of them would only queue
            // itself again.
            m_loadingGroups = false;
            done();
            // What the user asked for meanwhile, in order, over the groups as they are now.
            const QList<std::function<void()>> changes = std::exchange(m_afterRead, {});
            // The list was emptied beforehand because a change may queue again. With two adds
            // waiting, the first starts its own bookWork and sets the flag, so the second goes
            // into the new list and follows when that one ends.
            for (const auto &change : changes)
                change();
        });
}

void GroupManageViewController::viewDidAppear(bool)
{
    refreshTableView();
}

// Brings the hint and the right button in line with m_groups and m_onEdit, so it has to be called
// after either changes. With groups there is a button and no hint; without groups, a hint and no
// button.
void GroupManageViewController::updateNoDataState()
{
    if (!m_groups.isEmpty()) {
        NavigationController::hideNoDataTips(this);
        NavigationController::setNavigationRightButton(
            this, m_onEdit ? kDone : kEdit, [this] { onEditButtonClick(); });
        return;
    }
    // Called repeatedly, so the hint is added only when it is not there yet.
    if (!NavigationController::viewWithTag(this, NavigationController::kTagView))
        NavigationController::showNoDataTips(this, kNoGroupsHint);
    for (const auto &old : std::as_const(navigationItem().rightItems)) {
        // Deleted later, because this can run inside the click of the very button being removed.
        if (old)
            old->deleteLater();
    }
    navigationItem().rightItems.clear();
    emit navigationItemChanged();
}

int GroupManageViewController::rowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

QWidget *GroupManageViewController::rowWidget(int row) const
{
    // Null before viewDidLoad has made the table and its model.
    return m_tableView && m_model ? m_tableView->indexWidget(m_model->index(row, 0)) : nullptr;
}

// Rebuilds every row from the book's present groups. All cells are replaced, so nothing may hold
// on to a cell or its buttons across this call; code that runs inside a cell's click has to put it
// off until the click is over.
void GroupManageViewController::refreshTableView()
{
    if (!m_tableView)
        return;
    if (ContactsList *book = ContactsList::current())
        m_groups = book->groupKeyList();
    else
        m_groups.clear();
    const auto expanded = m_tableView->currentIndexPath();
    // The expansion is kept by position. With row 2 of three open and one group gone, 2 >= 2 holds
    // and the expansion is dropped.
    if (expanded && expanded->row >= m_groups.size())
        m_tableView->setCurrentIndexPath(std::nullopt);
    m_model->setColumnCount(1);
    m_model->setRowCount(int(m_groups.size()));
    for (int row = 0; row < m_groups.size(); ++row) {
        const GroupInfo &group = m_groups.at(row);
        const QString text = QStringLiteral("%1(%2)").arg(group.groupName).arg(group.contactCount);
        const QModelIndex index = m_model->index(row, 0);
        // The view deletes a replaced row later; it must not show meanwhile.
        if (QWidget *old = m_tableView->indexWidget(index))
            old->hide();
        GroupManageCell *cell = nullptr;
        if (m_tableView->isEqualToSelectedIndexPath({ 0, row })) {
            auto *ex = new GroupManageCellEx;
            ex->setUiLableName(text, group.groupID);
            // The open row shows no edit controls, even in edit mode. The id is still needed for
            // the delete button a swipe can show.
            ex->setEditing(false, group.groupID);
            cell = ex;
        } else {
            cell = new GroupManageCell;
            cell->setUiLableName(text);
            cell->setEditing(m_onEdit, group.groupID);
        }
        // Compared by id, not by row, so the button stays with its group when the rows move.
        cell->setDeleteRevealed(group.groupID == m_revealedGroupId);
        cell->setDelegate(this);
        connect(cell, &GroupManageCell::tapped, this, [this, row] { didSelectRow(row); });
        connect(cell, &GroupManageCell::swipedLeft, this, [this, id = group.groupID] { revealDelete(id); });
        m_tableView->setIndexWidget(index, cell);
    }
    m_tableView->doItemsLayout();
    // The number or height of the rows may have changed without the window's size changing. The
    // null event makes only the table and the footer be placed again, without the base class.
    resizeEvent(nullptr);
}

// The table is as high as its rows, with the footer right below, until the screen is full. At
// height 400, two plain rows and an open one need 46 + 46 + 92 = 184, so the footer sits at 184;
// ten plain rows need 460, are cut to 356 and scroll, with the footer at the bottom.
void GroupManageViewController::resizeEvent(QResizeEvent *event)
{
    if (event)
        ViewController::resizeEvent(event);
    if (!m_tableView)
        return;
    int rows = 0;
    for (int row = 0; row < m_groups.size(); ++row)
        rows += m_tableView->isEqualToSelectedIndexPath({ 0, row }) ? GroupManageCellEx::kExpandedHeight
                                                                    : GroupManageCell::kRowHeight;
    const int tableHeight = qMin(rows, qMax(0, height() - 44));
    m_tableView->setGeometry(0, 0, width(), tableHeight);
    m_footer->setGeometry(0, tableHeight, width(), 44);
}

void GroupManageViewController::mousePressEvent(QMouseEvent *event)
{
    // The cells accept their own presses, so this sees those beside them; such a press covers the
    // delete button again.
    if (m_revealedGroupId != 0) {
        event->accept();
        revealDelete(0);
        return;
    }
    ViewController::mousePressEvent(event);
}

void GroupManageViewController::didSelectRow(int row)
{
    if (row < 0 || row >= m_groups.size())
        return;
    // A tap while a delete button shows only covers it again.
    if (m_revealedGroupId != 0) {
        revealDelete(0);
        return;
    }
    // Tapping the open row closes it; tapping another one opens that instead.
    if (m_tableView->isEqualToSelectedIndexPath({ 0, row }))
        m_tableView->shrinkCellWithAnimated();
    else
        m_tableView->extendCellAtIndexPath(IndexPath { 0, row });
}

void GroupManageViewController::shrinkCurrentCell()
{
    m_tableView->shrinkCellWithAnimated();
}

void GroupManageViewController::onEditButtonClick()
{
    // Set directly instead of through revealDelete, because the rows are rebuilt at the end
    // anyway.
    m_revealedGroupId = 0;
    if (m_onEdit) {
        m_onEdit = false;
    } else {
        m_onEdit = true;
        // Closed on entering edit mode because an open row would show no edit controls.
        m_tableView->shrinkCellWithAnimated();
    }
    updateNoDataState();
    refreshTableView();
}

// The contacts view is fetched into a local before the pop, and only that local is used
// afterwards, not the members of this screen.
void GroupManageViewController::goBack()
{
    QPointer<ContactsView> contacts = ContactsView::current();
    if (navigationController() && navigationController()->topViewController() == this)
        navigationController()->popViewController(true);
    // The filter of a group renamed or deleted here falls back to what the contacts tab can show.
    if (contacts)
        contacts->loadOneGruopInfo(contacts->currentTitle());
}

// Looks the id up in m_groups, so the list has to be refreshed first when the group is new. If no
// group has the name, 0 is passed on.
void GroupManageViewController::groupManage(const QString &name)
{
    qint32 id = 0;
    for (const GroupInfo &group : std::as_const(m_groups)) {
        if (group.groupName == name) {
            id = group.groupID;
            break;
        }
    }
    SelectContactsView::pushOver(this, SelectContactsView::forGroup(id));
}

void GroupManageViewController::onManageClick(QAbstractButton *button)
{
    SelectContactsView::pushOver(this, SelectContactsView::forGroup(tagOf(button)));
}

void GroupManageViewController::onSMSClick(QAbstractButton *button)
{
    SelectContactsView::pushOver(this, SelectContactsView::forBulkSmsGroup(tagOf(button)));
}

void GroupManageViewController::showNamePrompt(const QString &content, PromptTag tag)
{
    // One prompt at a time: a further request while one is open is ignored.
    if (m_prompt)
        return;
    m_prompt = new KfAlertPrompt(
        QStringLiteral("请输入群组名称"), this, QStringLiteral("取消"), QStringLiteral("确定"), content);
    // Tells alertViewClickedButtonAtIndex whether the text is for a new group or a rename.
    m_prompt->setProperty("tag", int(tag));
    m_prompt->show();
    // Typing can start at once.
    QPointer<KfAlertPrompt> prompt = m_prompt;
    // Waits for the next turn of the event loop, when the prompt is up. It may be gone by then, so
    // the pointer is guarded.
    QTimer::singleShot(0, this, [prompt] {
        if (prompt && prompt->plainTextField())
            prompt->plainTextField()->setFocus();
    });
}

void GroupManageViewController::addGroupInfoClick()
{
    showNamePrompt(QString(), AddPrompt);
}

void GroupManageViewController::editButtonClick(QAbstractButton *button)
{
    // Remembered here because the prompt brings back only a text, and renameGroup needs to know
    // which group it is for.
    m_editGroupId = tagOf(button);
    QString name = QStringLiteral("");
    for (const GroupInfo &group : std::as_const(m_groups)) {
        if (group.groupID == m_editGroupId) {
            name = group.groupName;
            break;
        }
    }
    showNamePrompt(name, RenamePrompt);
}

void GroupManageViewController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (alert != m_prompt)
        return;
    const int tag = alert->property("tag").toInt();
    QLineEdit *field = m_prompt->plainTextField();
    const QString text = field ? field->text() : QString();
    // The text is read before this, since the field is reached through m_prompt. Clearing it also
    // lets showNamePrompt open the next prompt, after cancelling as well.
    m_prompt.clear();
    if (buttonIndex == alert->cancelButtonIndex())
        return;
    if (tag == AddPrompt)
        addGroup(text);
    else if (tag == RenamePrompt)
        renameGroup(text);
}

// True means the name was refused and the user has been told; the caller then stops.
bool GroupManageViewController::refusedName(const QString &name, qint32 renamedGroupId)
{
    const QString refusal = checkGroupName(name, m_groups, renamedGroupId);
    if (refusal.isEmpty())
        return false;
    QvProgressHUD::shareInstance()->ShowMessage(refusal);
    return true;
}

// True means the change has been queued and the caller must return at once. Callers pass a call to
// themselves, so all their checks run again later over the newer groups.
bool GroupManageViewController::afterGroupsRead(std::function<void()> change)
{
    // A change made while the read runs could be undone by it (a deleted group read back): it waits.
    if (!m_loadingGroups)
        return false;
    m_afterRead.append(std::move(change));
    return true;
}

void GroupManageViewController::addGroup(const QString &name)
{
    if (afterGroupsRead([this, name] { addGroup(name); }))
        return;
    // The names are read afresh so that the duplicate check covers groups changed since the last
    // refresh.
    if (ContactsList *book = ContactsList::current())
        m_groups = book->groupKeyList();
    if (refusedName(name, 0))
        return;
    bookWork(
        [name](ContactsList &book) {
            book.addOneGroup(name);
            book.reloadAllGroupInfo();
        },
        [this, name] {
            // First, because it fills m_groups, where groupManage looks for the new group's id.
            refreshTableView();
            // The member picker of the new group (the book keeps the name without its outer blanks).
            groupManage(name.trimmed());
            updateNoDataState();
            // onEditButtonClick toggles, so setting true first makes it always end with edit mode
            // off, along with a hidden delete button, a new button label and rebuilt rows.
            m_onEdit = true;
            onEditButtonClick();
        });
}

void GroupManageViewController::renameGroup(const QString &name)
{
    if (afterGroupsRead([this, name] { renameGroup(name); }))
        return;
    if (ContactsList *book = ContactsList::current())
        m_groups = book->groupKeyList();
    // A rename to another group's name would merge the two on the cards for good; one to blanks would
    // drop the group from every card.
    if (refusedName(name, m_editGroupId))
        return;
    // The id is copied into the work, because m_editGroupId may already belong to another rename
    // while the worker is busy.
    bookWork(
        [name, id = m_editGroupId](ContactsList &book) {
            book.modifyGroupNameWithGroupID(name, id);
            book.reloadAllGroupInfo();
        },
        [this] { refreshTableView(); });
}

// Shows the delete button of one group and thereby hides that of any other; 0 hides it everywhere.
// Asking for the group already shown rebuilds nothing.
void GroupManageViewController::revealDelete(qint32 groupId)
{
    if (m_revealedGroupId == groupId)
        return;
    m_revealedGroupId = groupId;
    refreshTableView();
}

void GroupManageViewController::deleteControlClick(QAbstractButton *button)
{
    // Read now, since the button may be gone when the timer fires. For group 7 the first tap
    // reveals its delete button and the second, finding 7 revealed, passes 0 and hides it.
    const qint32 id = tagOf(button);
    // After the click: the reload replaces the row that holds the control.
    QTimer::singleShot(0, this, [this, id] { revealDelete(m_revealedGroupId == id ? 0 : id); });
}

void GroupManageViewController::deleteButtonClick(QAbstractButton *button)
{
    const int id = tagOf(button);
    // Forgotten before the deletion, so the rebuilt rows start without a delete button. If no row
    // has the id, nothing more happens.
    m_revealedGroupId = 0;
    for (int row = 0; row < m_groups.size(); ++row) {
        if (m_groups.at(row).groupID == id) {
            // After the click has been handled: the row's cell goes with the reload.
            QTimer::singleShot(0, this, [this, row] { deleteRow(row); });
            return;
        }
    }
}

void GroupManageViewController::deleteRow(int row)
{
    // The group of the row now, wherever the read puts it.
    const qint32 groupId = row >= 0 && row < m_groups.size() ? m_groups.at(row).groupID : 0;
    // The row number may be out of date after the read, so the waiting call searches by id: group
    // 7 tapped at row 2 and now at row 1 leads to deleteRow(1). If the read no longer has the
    // group, nothing is deleted.
    if (afterGroupsRead([this, groupId] {
            for (int at = 0; at < m_groups.size(); ++at) {
                if (m_groups.at(at).groupID == groupId)
                    deleteRow(at);
            }
        }))
        return;
    if (row < 0 || row >= m_groups.size())
        return;
    // The expansion is kept by position; left open, it would pass to the group that moves up into
    // this row.
    m_tableView->shrinkCell();
    const qint32 id = m_groups.at(row).groupID;
    bookWork(
        [id](ContactsList &book) {
            book.removeOneGroupByID(id);
            book.deleteOneGroupOfSelf(id);
        },
        [this] {
            refreshTableView();
            // With the last group gone the right button disappears too, so edit mode is ended
            // here; otherwise it would still be on when the next group is added. The second
            // updateNoDataState call adds no second hint.
            if (m_groups.isEmpty()) {
                if (m_onEdit)
                    onEditButtonClick();
                updateNoDataState();
            }
        });
}
