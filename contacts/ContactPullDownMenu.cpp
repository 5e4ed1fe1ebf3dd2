/*
 * Draws the title's arrow and runs the pull-down list of contact filters. The row texts and the
 * text to mark must be set before showOver, because the layout step it calls builds the cells from
 * them. A tap on a row goes through didSelectRow, which runs the matching filter on the contacts
 * tab, stores the choice and starts the closing fade. The group button and a press outside the
 * panel end in the same fade, after which the menu deletes itself. The closing flag is shared by
 * these paths, so a second tap during the fade does nothing.
 */
#include "contacts/ContactPullDownMenu.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>

#include "contacts/ContactsView.h"
#include "core/UserInfoManager.h"
#include "platform/NotificationCenter.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/StretchableImage.h"
#include "ui/TapGate.h"

namespace {

const QString kLastSelect = QStringLiteral("PULL_DOWN_LAST_SELECT");
const QString kSelectedBackground = QStringLiteral("public_pulldown_cell_h.png");

// The fixed filters' rows: icon, where label and icon stand.
struct RowLook
{
    const char *text;
    const char *icon;
    QPoint label;
    QPoint iconAt;
};

// The texts are matched whole against a row's text, so a group with one of these names would get
// the icon and position too.
const RowLook kFixedRows[] = {
    { "全部联系人", "dial_group_all", { 18, 7 }, { 30, 13 } },
    { "最近添加", "dial_group_recently", { 15, 7 }, { 34, 13 } },
    { "城市分组", "dial_group_city", { 15, 7 }, { 34, 13 } },
};

} // namespace

PullDownArrow::PullDownArrow(QWidget *parent)
    : QWidget(parent)
{
    setProperty("tag", kTag);
    // Presses pass through to the widget beneath, so the arrow doesn't take taps meant for the
    // button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PullDownArrow::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    update();
}

void PullDownArrow::setAngle(double angle)
{
    m_angle = angle;
    update();
}

void PullDownArrow::paintEvent(QPaintEvent *)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the centre first, so the picture turns about its middle. QPainter takes
    // degrees: an angle of pi becomes 180, a half turn.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(qRadiansToDegrees(m_angle));
    painter.drawPixmap(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), m_pixmap, m_pixmap.rect());
}

ContactPullDownCell::ContactPullDownCell(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kRowHeight);
    // A long group name ends in "…" rather than being cut at the panel's edges.
    m_labelName = new ElidingLabel(this);
    m_labelName->setGeometry(5, 7, 143, 26);
    m_labelName->setAlignment(Qt::AlignCenter);
    m_labelName->setStyleSheet(QStringLiteral("background: transparent; color: white; font-size: 17px;"));
    m_icon = new QLabel(this);
    m_icon->setGeometry(30, 13, 13, 13);
    m_icon->setScaledContents(true);
    m_icon->hide();
}

void ContactPullDownCell::setRowText(const QString &text)
{
    // A line left from "未分组" sits above the row and is dropped here. A line below the row is kept
    // for reuse, or removed further down if the new text has none.
    if (m_separator && m_separator->property("tag").toInt() == kSeparatorTag) {
        delete m_separator;
        m_separator = nullptr;
    }
    m_labelName->setFullText(text);
    // Back to the plain group layout, since the cell may have held a fixed filter before; a match
    // below moves the label again.
    m_labelName->move(5, 7);
    m_icon->hide();
    for (const RowLook &look : kFixedRows) {
        if (text != QString::fromUtf8(look.text))
            continue;
        m_labelName->move(look.label);
        m_icon->move(look.iconAt);
        m_icon->setPixmap(Image::imageNamed(QString::fromLatin1(look.icon)));
        m_icon->show();
    }
    const bool ungrouped = text == ContactsView::kUngroupedTitle;
    // The icon is shown just for a match in the table, so it doubles as the "fixed filter" flag.
    // isVisibleTo ignores whether the cell itself is on screen yet; isVisible would be false while
    // the row is still being built.
    const bool fixed = m_icon->isVisibleTo(this);
    if (!ungrouped && !fixed) {
        delete m_separator;
        m_separator = nullptr;
        return;
    }
    if (!m_separator) {
        m_separator = new QLabel(this);
        m_separator->setScaledContents(true);
        m_separator->setPixmap(Image::imageNamed(QStringLiteral("dial_pulldown_list_line.png")));
    }
    // "未分组" follows the groups, so its line closes them off from above.
    m_separator->setGeometry(3, ungrouped ? -1 : 39, 147, 2);
    // The tag records which side the line is on, for the check at the top of the next call.
    m_separator->setProperty("tag", ungrouped ? kSeparatorTag : 0);
    m_separator->show();
}

void ContactPullDownCell::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ContactPullDownCell::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), Image::imageNamed(kSelectedBackground));
}

ContactPullDownMenu::ContactPullDownMenu(ContactsView *owner, QWidget *parent)
    : QWidget(parent)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("contactPullDownMenu"));
    // A tap of the burst that opened the menu chooses no row (a filter the user never saw) and does not
    // close it.
    TapGate::guardMenu(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Created before the panel, so it is stacked beneath it.
    m_background = new QLabel(this);
    m_animatedView = new QWidget(this);
    m_tableView = new QListWidget(m_animatedView);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled by wheel and drag, without a bar in the narrow panel.
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; border: none; } "
                       "QListWidget::item { background: transparent; border: none; }"));
    m_tableView->viewport()->setAutoFillBackground(false);
    // itemClicked comes from the mouse alone, so marking a row in code during layout doesn't run
    // its filter.
    connect(m_tableView, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { didSelectRow(m_tableView->row(item)); });
    // Goes over the whole list so that the old mark is cleared along with setting the new one.
    // Rows whose cell isn't attached yet are passed over.
    connect(m_tableView, &QListWidget::currentRowChanged, this, [this](int current) {
        for (int row = 0; row < m_tableView->count(); ++row) {
            if (ContactPullDownCell *cell = cellAt(row))
                cell->setSelected(row == current);
        }
    });

    m_groupManage = new ImageButton(m_animatedView);
    m_groupManage->setObjectName(QStringLiteral("groupManageButton"));
    m_groupManage->setText(QString());
    auto *icon = new QLabel(m_groupManage);
    icon->setObjectName(QStringLiteral("groupManageIcon"));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setPixmap(Image::imageNamed(QStringLiteral("contact_group_manage_icon.png")));
    icon->setGeometry(36, 11, 18, 18);
    icon->setScaledContents(true);
    auto *title = new QLabel(QStringLiteral("分组管理"), m_groupManage);
    title->setObjectName(QStringLiteral("groupManageTitle"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setGeometry(59, 0, 80, 40);
    title->setStyleSheet(QStringLiteral("background: transparent; color: white; font-size: 16px;"));
    // Gives the button its first pictures by the same path as a theme change; the button must
    // exist by now.
    onThemePackChange();
    connect(m_groupManage, &ImageButton::clicked, this, &ContactPullDownMenu::onGroupManageClick);

    // The weak pointer turns a callback that arrives after the menu has gone into a no-op.
    // invokeMethod runs the update on the thread the menu lives in.
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [self = QPointer<ContactPullDownMenu>(this)](const platform::Notification &) {
            if (self)
                QMetaObject::invokeMethod(self, [self] {
                    if (self)
                        self->onThemePackChange();
                });
        });
}

ContactPullDownMenu::~ContactPullDownMenu() = default;

int ContactPullDownMenu::findRowByStringOfBlueCell() const
{
    // The first match wins if a text occurs twice. The fallback row 1 may not exist in a shorter
    // list, so callers check the item.
    const qsizetype at = m_tableArray.indexOf(m_stringOfBlueCell);
    return at >= 0 ? int(at) : 1;
}

int ContactPullDownMenu::panelHeight(int rows)
{
    // The extra row is the button's: 3 rows give 160, 6 give 280, which equals the maximum. With 7
    // or more the list keeps 240 and scrolls.
    return rows <= 6 ? ContactPullDownCell::kRowHeight * (rows + 1) : kMaxPanelHeight;
}

ContactPullDownCell *ContactPullDownMenu::cellAt(int row) const
{
    QListWidgetItem *item = m_tableView->item(row);
    return item ? qobject_cast<ContactPullDownCell *>(m_tableView->itemWidget(item)) : nullptr;
}

void ContactPullDownMenu::showOver(QWidget *window, int panelTop)
{
    // setParent hides the widget, so show must follow it. The panel's top is stored before
    // layoutPanel, which reads it back.
    setParent(window);
    setGeometry(window->rect());
    m_animatedView->setProperty("panelTop", panelTop);
    layoutPanel();
    show();
    raise();
}

void ContactPullDownMenu::layoutPanel()
{
    const int height = panelHeight(int(m_tableArray.size()));
    m_animatedView->setGeometry(
        (width() - kPanelWidth) / 2, m_animatedView->property("panelTop").toInt(), kPanelWidth, height);
    // The panel's picture reaches 5 points above it, where its pointer to the title is drawn. It comes
    // with the application, never from a theme.
    m_background->setGeometry(m_animatedView->geometry().adjusted(0, -5, 0, 0));
    QPixmap background(m_background->size());
    // A new pixmap has undefined content, so it is cleared before the picture is drawn over it.
    background.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&background);
        StretchableImage::draw(
            painter, background.rect(), Image::builtinImageNamed(QStringLiteral("public_pulldown_bg.png")));
    }
    m_background->setPixmap(background);
    // The button takes the last 40 points and the list the rest: with 4 rows the panel is 200
    // high, the list 160 and the button starts at 160.
    m_groupManage->setGeometry(
        2, height - ContactPullDownCell::kRowHeight, kPanelWidth - 4, ContactPullDownCell::kRowHeight);
    m_tableView->setGeometry(0, 0, kPanelWidth, height - ContactPullDownCell::kRowHeight);

    m_tableView->clear();
    for (const QString &text : std::as_const(m_tableArray)) {
        auto *item = new QListWidgetItem(m_tableView);
        item->setSizeHint(QSize(kPanelWidth, ContactPullDownCell::kRowHeight));
        auto *cell = new ContactPullDownCell;
        cell->setRowText(text);
        m_tableView->setItemWidget(item, cell);
    }
    const int blue = findRowByStringOfBlueCell();
    // Done after the cells are attached, because the change handler marks them through cellAt.
    m_tableView->setCurrentRow(blue);
    if (QListWidgetItem *item = m_tableView->item(blue))
        m_tableView->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void ContactPullDownMenu::onThemePackChange()
{
    m_groupManage->setBackgroundImages(Image::imageNamed(QStringLiteral("contact_group_manage_bg_n.png")),
        Image::imageNamed(kSelectedBackground), true);
}

void ContactPullDownMenu::didSelectRow(int row)
{
    if (row < 0 || row >= m_tableArray.size() || m_closing)
        return;
    // A copy, so the text stays valid whatever the owner's calls do to the row list.
    const QString text = m_tableArray.at(row);
    // With the owner gone no filter runs, but the choice is still stored and the menu still
    // closes.
    if (ContactsView *owner = m_owner) {
        owner->setMaskViewHideAndCancelSearch(true);
        if (text == ContactsView::kAllContactsTitle)
            owner->showAllContacts();
        else if (text == ContactsView::kCityGroupsTitle)
            owner->showCityGroup();
        else if (text == ContactsView::kRecentlyAddedTitle)
            owner->showRecentAdd();
        else
            owner->showOneGroupList(text);
    }
    if (!text.isEmpty())
        UserInfoManager::sharedInstance()->setDefaultsValue(kLastSelect, text);
    hideAnimation();
}

void ContactPullDownMenu::onGroupManageClick()
{
    if (m_closing)
        return;
    if (ContactsView *owner = m_owner)
        owner->showGroupManager();
    hideAnimation();
}

void ContactPullDownMenu::hideAnimation()
{
    if (m_closing)
        return;
    // Set before the owner is told, so a call back into hideAnimation from there returns at once.
    // It isn't cleared again: a menu closes once and a new one is needed to reopen.
    m_closing = true;
    if (ContactsView *owner = m_owner)
        owner->pulldownClick(2);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    // The menu takes ownership of the effect, which applies to its children as well, so the panel
    // and background fade together.
    setGraphicsEffect(effect);
    QPointer<ContactPullDownMenu> self(this);
    m_fade.start(
        kCloseMs, [effect](double progress) { effect->setOpacity(1.0 - progress); },
        [self] {
            if (!self)
                return;
            self->hide();
            self->deleteLater();
        },
        FrameAnimation::Curve::Linear);
}

void ContactPullDownMenu::mousePressEvent(QMouseEvent *event)
{
    // The background's area counts as inside, including the 5 points above the panel. The press is
    // accepted in either case, so it doesn't go on to the parent window.
    if (!m_background->geometry().contains(event->position().toPoint()))
        hideAnimation();
    event->accept();
}
