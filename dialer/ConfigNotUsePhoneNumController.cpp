/*
 * Runs the screen that lists the numbers excepted from IP dialling and lets the user add or delete
 * them. The controller owns the list in _dataArray; the model reads it through a pointer, and the
 * row painter reads the editing flag the same way, so a change shows once refReshTableView resets
 * the model. Adding and deleting update both the store behind exbl and _dataArray, and setTipView
 * then shows the hint when nothing is left. The action sheet leads to the contact picker, the
 * manual prompt or editing mode, and prompt and message answers return through one alert callback.
 */
#include "dialer/ConfigNotUsePhoneNumController.h"

#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "contacts/SelectContactsView.h"
#include "core/CurrentInstanceSlots.h"
#include "shell/NavigationController.h"
#include "dialer/CallNumBL.h"
#include "dialer/IpDialConfigController.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/KfAlertPrompt2.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/RowsAtListWidth.h"

namespace {

// Kept in each alert's "tag" property so the shared callback can tell them apart. An alert without
// the property reads as 0 and matches neither.
constexpr int kPromptTag = 1;
constexpr int kMessageTag = 2;

// A null button gives an empty title, which matches no entry, so the dismissal then does nothing.
QString exceptionEntryTitle(ActionSheet *sheet, int index)
{
    QPushButton *button = sheet->buttonAtIndex(index);
    return button ? button->text() : QString();
}

} // namespace

const QString ConfigNotUsePhoneNumController::kEmptyNumber = QStringLiteral("电话号码不可为空");
const QString ConfigNotUsePhoneNumController::kWrongNumber = QStringLiteral("请输入正确电话号码");

// The list is flat: a valid parent is itself a row and has no children.
int ConfigNotUsePhoneNumModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_data->size());
}

QVariant ConfigNotUsePhoneNumModel::data(const QModelIndex &index, int role) const
{
    // The size is read live from the vector, which changes before the model is reset. After a
    // delete from three rows, a view still asking for row 2 gets an empty value instead of reading
    // past the end.
    if (!index.isValid() || index.row() >= int(m_data->size()))
        return {};
    const ConfigNotUsePhoneNum &entry = *m_data->at(std::size_t(index.row()));
    if (role == Qt::DisplayRole)
        return entry.name;
    if (role == NumberRole)
        return entry.phoneNum;
    return {};
}

// The caller has already changed the vector or the editing flag. The reset makes the views drop
// their old indexes and ask for the rows again.
void ConfigNotUsePhoneNumModel::reload()
{
    beginResetModel();
    endResetModel();
}

// Keeps the address of the flag, not its value, so switching the mode needs no call here, just a
// repaint.
ConfigNotUsePhoneNumCell::ConfigNotUsePhoneNumCell(const bool *editing, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_editing(editing)
{
}

QSize ConfigNotUsePhoneNumCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return { option.rect.width(), kRowHeight };
}

// Shared by paint and the controller's hit test, so the drawn button and the touchable area can't
// drift apart. For a row 320 wide at the origin, right() is 319 and the button starts at x 250; 8
// points above and 30 of button leave 8 below in the 46-point row.
QRect ConfigNotUsePhoneNumCell::deleteButtonRect(const QRect &row)
{
    // It keeps its distance from the row's right edge.
    return { row.right() - 69, row.top() + 8, 62, 30 };
}

void ConfigNotUsePhoneNumCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    // The view uses one painter for its rows: without save and restore, the clip, font and pen set
    // here would carry over to the next row.
    painter->save();
    painter->setClipRect(row, Qt::IntersectClip);
    painter->fillRect(row, Qt::white);
    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), QColor(210, 210, 210));
    // In a row 320 wide the number spans x 135 to 304, a margin of 15. While editing its width is
    // 319 - 80 - 135 = 104, so it ends at 238, short of the button at 250.
    const bool editing = *m_editing;
    QFont name = painter->font();
    name.setPixelSize(17);
    name.setBold(true);
    painter->setFont(name);
    painter->setPen(Qt::black);
    const QString nameText = index.data(Qt::DisplayRole).toString();
    elided::draw(painter, QRect(row.left() + 15, row.top(), 120, row.height()), nameText,
        Qt::AlignLeft | Qt::AlignVCenter, elided::modeFor(nameText));
    QFont number = painter->font();
    number.setPixelSize(15);
    number.setBold(false);
    painter->setFont(number);
    painter->setPen(QColor(120, 120, 120));
    // The number keeps its distance from the row's right edge, or from the delete button while editing.
    const QRect numberFrame = editing ? QRect(row.left() + 135, row.top(), row.right() - 80 - (row.left() + 135), row.height())
                                      : QRect(row.left() + 135, row.top(), row.width() - 150, row.height());
    const QString numberText = index.data(ConfigNotUsePhoneNumModel::NumberRole).toString();
    elided::draw(painter, numberFrame, numberText, Qt::AlignRight | Qt::AlignVCenter, elided::modeFor(numberText));
    if (editing) {
        const QRect button = deleteButtonRect(row);
        QPainterPath rounded;
        rounded.addRoundedRect(button, 4, 4);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(rounded, QColor(252, 61, 57));
        painter->setPen(Qt::white);
        elided::draw(painter, button, QStringLiteral("删除"), Qt::AlignCenter);
    }
    painter->restore();
}

ConfigNotUsePhoneNumController::ConfigNotUsePhoneNumController()
    : ViewController(QStringLiteral("ConfigNotUsePhoneNumController"))
    , exbl(std::make_unique<ExceptionNumBL>())
{
    CurrentInstanceSlots::set(CurrentInstanceSlots::Slot::ConfigNotUsePhoneNumController, this);
}

ConfigNotUsePhoneNumController::~ConfigNotUsePhoneNumController()
{
    CurrentInstanceSlots::clear(CurrentInstanceSlots::Slot::ConfigNotUsePhoneNumController, this);
    // The prompt may still be up when the screen goes; detached, it can't call back into a
    // destroyed object. The pointer is null if the prompt has already been destroyed.
    if (m_prompt)
        m_prompt->setDelegate(nullptr);
}

ConfigNotUsePhoneNumController *ConfigNotUsePhoneNumController::current()
{
    return CurrentInstanceSlots::current<ConfigNotUsePhoneNumController>(
        CurrentInstanceSlots::Slot::ConfigNotUsePhoneNumController);
}

void ConfigNotUsePhoneNumController::viewDidLoad()
{
    setTitle(QStringLiteral("不使用IP拨号的号码"));
    NavigationController::setNavigationLeftButton(this, [this] { onGoBack(); });
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("ConfigNotUsePhoneNumController { background: rgb(244, 243, 239); }"));

    _uiTipView = new QWidget(this);
    _uiTipView->setGeometry(0, 60, 320, 200);
    auto *picture = new QLabel(_uiTipView);
    picture->setGeometry(120, 0, 80, 80);
    picture->setScaledContents(true);
    picture->setPixmap(Image::imageNamed(QStringLiteral("ipdial_exception_empty.png")));
    auto *tipText = new QLabel(
        QStringLiteral("还没有不使用IP拨号的号码\n点击右上角按钮，从联系人中选取或手动输入"), _uiTipView);
    tipText->setGeometry(10, 90, 300, 60);
    tipText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    tipText->setWordWrap(true);
    tipText->setStyleSheet(
        QStringLiteral("color: rgb(153, 153, 153); font-size: 14px; background: transparent;"));

    // However many numbers a user keeps, the list scrolls to the last of them.
    m_table = new QListView(this);
    m_table->setObjectName(QStringLiteral("exceptionList"));
    keepFillingParent(m_table);
    m_table->setFrameShape(QFrame::NoFrame);
    // Holds because sizeHint gives every row the same height; rows of differing heights would be
    // laid out wrongly.
    m_table->setUniformItemSizes(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new ConfigNotUsePhoneNumModel(&_dataArray, m_table);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ConfigNotUsePhoneNumCell(&m_editing, m_table));
    keepRowsAtListWidth(m_table);
    // Mouse events of a scrolling view arrive at its viewport, so a filter on the list itself
    // would miss them.
    m_table->viewport()->installEventFilter(this);
    // The hint was created before the list and would otherwise lie beneath it.
    _uiTipView->raise();

    // Loading comes first: the hint's visibility and the rows both depend on what it reads.
    setData();
    addRightButton();
    setTipView();
    refReshTableView();
}

bool ConfigNotUsePhoneNumController::eventFilter(QObject *watched, QEvent *event)
{
    // A row acts only at its delete button, and only while the list is being edited.
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease && m_editing) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = m_table->indexAt(at);
        // The row's rectangle and the touch point are both in viewport coordinates, so they
        // compare directly even when the list is scrolled.
        if (index.isValid() && ConfigNotUsePhoneNumCell::deleteButtonRect(m_table->visualRect(index)).contains(at)) {
            commitDelete(index.row());
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

// Changes only the vector; follow it with setTipView and refReshTableView, as viewDidLoad does.
void ConfigNotUsePhoneNumController::setData()
{
    _dataArray.clear();
    if (exbl)
        exbl->getAllNotUseIpPhoneNum(_dataArray);
}

void ConfigNotUsePhoneNumController::setTipView()
{
    if (_uiTipView)
        _uiTipView->setVisible(_dataArray.empty());
}

void ConfigNotUsePhoneNumController::addRightButton()
{
    NavigationController::setNavigationRightMoreButton(this, [this] { onEditUsePhoneNum(); });
}

void ConfigNotUsePhoneNumController::refReshTableView()
{
    if (m_model)
        m_model->reload();
}

// The comparison is by exact text, so "010-1234" and "0101234" make two entries. A repeated number
// returns early and keeps its first name. The store and the list receive the same shared entry.
void ConfigNotUsePhoneNumController::setConfigNotUsePhoneNum(const QString &name, const QString &phone)
{
    for (const auto &entry : _dataArray) {
        if (entry->phoneNum == phone)
            return;
    }
    auto entry = std::make_shared<ConfigNotUsePhoneNum>(ConfigNotUsePhoneNum { name, phone });
    exbl->addConfigNotUsePhoneNum(entry);
    _dataArray.push_back(entry);
    setTipView();
}

void ConfigNotUsePhoneNumController::onEditUsePhoneNum()
{
    QStringList entries { QStringLiteral("从联系人中选取"), QStringLiteral("手动输入") };
    if (!_dataArray.empty())
        entries << QStringLiteral("删除号码");
    m_sheet = new ActionSheet(QString(), this, QStringLiteral("取消"), entries);
    // The third entry exists only when there is something to delete, so the emptiness check keeps
    // the red off whatever else index 2 might give.
    if (QPushButton *remove = m_sheet->buttonAtIndex(2); remove && !_dataArray.empty())
        remove->setStyleSheet(
            remove->styleSheet() + QStringLiteral("QPushButton { color: rgb(252, 61, 57); }"));
    m_sheet->showInView(window());
}

// Entries are told apart by title because the delete entry is optional. These texts must stay
// identical to those in onEditUsePhoneNum; the cancel title matches none.
void ConfigNotUsePhoneNumController::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    const QString entry = exceptionEntryTitle(sheet, buttonIndex);
    if (entry == u"从联系人中选取") {
        if (NavigationStack *nav = navigationController())
            nav->pushViewController(
                withBottomBarHidden(SelectContactsView::withMode(SelectContactsView::ExceptionNumbers)),
                true);
    } else if (entry == u"手动输入") {
        showPrompt();
    } else if (entry == u"删除号码") {
        // Set before the reset so the repainted rows carry their delete buttons. The done button
        // replaces the menu button until onEdit puts it back.
        m_editing = true;
        refReshTableView();
        NavigationController::setNavigationRightButton(this, QStringLiteral("完成"), [this] { onEdit(); });
    }
}

void ConfigNotUsePhoneNumController::onEdit()
{
    m_editing = false;
    refReshTableView();
    addRightButton();
}

// Editing mode stays on after a delete, even of the last row, until onEdit ends it.
void ConfigNotUsePhoneNumController::commitDelete(int row)
{
    if (row < 0 || row >= int(_dataArray.size()))
        return;
    // The store deletes by number, so this must read the entry before the erase removes it from
    // the list.
    exbl->deleteNotUseIpPhoneNum(_dataArray.at(row)->phoneNum);
    _dataArray.erase(_dataArray.begin() + row);
    refReshTableView();
    setTipView();
}

void ConfigNotUsePhoneNumController::showPrompt()
{
    m_prompt = new KfAlertPrompt2(
        QStringLiteral("请输入电话号码"), this, QStringLiteral("取消"), QStringLiteral("确定"));
    m_prompt->setProperty("tag", kPromptTag);
    m_prompt->show();
}

void ConfigNotUsePhoneNumController::showMessage(const QString &message)
{
    auto *alert = new AlertView(QStringLiteral("Voxlin提示您"), message, this, QStringLiteral("关闭"));
    alert->setProperty("tag", kMessageTag);
    alert->show();
}

// A bad number loops: prompt, message, then a new prompt once the message is closed. Cancelling
// the prompt ends the loop.
void ConfigNotUsePhoneNumController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    const int tag = alert->property("tag").toInt();
    if (tag == kMessageTag) {
        // Closing the message brings the empty entry back for another try.
        if (buttonIndex == alert->cancelButtonIndex())
            showPrompt();
        return;
    }
    if (tag != kPromptTag || buttonIndex == alert->cancelButtonIndex())
        return;
    // Field 0 holds the name and field 1 the number. A missing field counts as empty; an empty
    // name is accepted, an empty number is not.
    const QString name = alert->textFieldAtIndex(0) ? alert->textFieldAtIndex(0)->text() : QString();
    const QString number = alert->textFieldAtIndex(1) ? alert->textFieldAtIndex(1)->text() : QString();
    if (number.isEmpty()) {
        showMessage(kEmptyNumber);
        return;
    }
    // "12" is refused on length alone, while "110" goes on to checkPhoneNumber, where -1 means
    // refusal. A number already listed passes here too, but adds nothing and shows no message.
    if (number.size() > 2 && CallNumBL().checkPhoneNumber(number) != -1) {
        setConfigNotUsePhoneNum(name, number);
        refReshTableView();
        return;
    }
    showMessage(kWrongNumber);
}

void ConfigNotUsePhoneNumController::onGoBack()
{
    // The IP-dial list, if there is one, is refreshed before the pop uncovers what lies behind
    // this screen.
    if (IpDialConfigController *list = IpDialConfigController::current())
        list->refreshTableView();
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
