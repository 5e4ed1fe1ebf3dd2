#include "dialer/ConfigNotUsePhoneNumController.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "contacts/SelectContactsView.h"
#include "core/CurrentInstanceSlots.h"
#include "shell/NavigationController.h"
#include "dialer/CallNumBL.h"
#include "dialer/IpDialConfigController.h"
#include "ui/Image.h"
#include "ui/KfAlertPrompt2.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"

namespace {

constexpr int kPromptTag = 1;
constexpr int kMessageTag = 2;

QString exceptionEntryTitle(ActionSheet *sheet, int index)
{
    QPushButton *button = sheet->buttonAtIndex(index);
    return button ? button->text() : QString();
}

} // namespace

const QString ConfigNotUsePhoneNumController::kEmptyNumber = QStringLiteral("电话号码不可为空");
const QString ConfigNotUsePhoneNumController::kWrongNumber = QStringLiteral("请输入正确电话号码");

ConfigNotUsePhoneNumCell::ConfigNotUsePhoneNumCell(QWidget *parent)
    : QWidget(parent)
    , labelTextName(new ElidingLabel(this))
    , labelTextValue(new ElidingLabel(this))
    , deleteButton(new QPushButton(QStringLiteral("删除"), this))
{
    setFixedSize(320, 46);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "ConfigNotUsePhoneNumCell { background: white; border-bottom: 1px solid rgb(210, 210, 210); }"
        "QLabel { background: transparent; }"));
    labelTextName->setGeometry(15, 0, 120, 46);
    labelTextName->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    labelTextValue->setGeometry(135, 0, 170, 46);
    labelTextValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelTextValue->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120); font-size: 15px;"));
    deleteButton->setGeometry(250, 8, 62, 30);
    deleteButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: rgb(252, 61, 57); border: none; "
                       "border-radius: 4px; font-size: 15px; }"));
    deleteButton->hide();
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

    m_table = new QWidget(this);
    keepFillingParent(m_table);
    m_table->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_tableLayout = new QVBoxLayout(m_table);
    m_tableLayout->setContentsMargins(0, 0, 0, 0);
    m_tableLayout->setSpacing(0);
    _uiTipView->raise();

    setData();
    addRightButton();
    setTipView();
    refReshTableView();
}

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
    if (!m_tableLayout)
        return;
    emptyRowList(m_tableLayout);
    m_rows.clear();
    for (int row = 0; row < int(_dataArray.size()); ++row) {
        auto *cell = new ConfigNotUsePhoneNumCell(m_table);
        cell->labelTextName->setFullText(_dataArray.at(row)->name);
        cell->labelTextValue->setFullText(_dataArray.at(row)->phoneNum);
        if (m_editing) {
            cell->labelTextValue->setGeometry(95, 0, 145, 46);
            cell->deleteButton->show();
        }
        NavigationController::setCellSelectedBackgroundView(cell, 1);
        connect(cell->deleteButton, &QPushButton::clicked, this, [this, row] { commitDelete(row); });
        m_tableLayout->addWidget(cell);
        cell->show();
        m_rows.append(cell);
    }
    m_tableLayout->addStretch();
    m_tableLayout->activate();
}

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
    if (QPushButton *remove = m_sheet->buttonAtIndex(2); remove && !_dataArray.empty())
        remove->setStyleSheet(
            remove->styleSheet() + QStringLiteral("QPushButton { color: rgb(252, 61, 57); }"));
    m_sheet->showInView(window());
}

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

void ConfigNotUsePhoneNumController::commitDelete(int row)
{
    if (row < 0 || row >= int(_dataArray.size()))
        return;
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
    const QString name = alert->textFieldAtIndex(0) ? alert->textFieldAtIndex(0)->text() : QString();
    const QString number = alert->textFieldAtIndex(1) ? alert->textFieldAtIndex(1)->text() : QString();
    if (number.isEmpty()) {
        showMessage(kEmptyNumber);
        return;
    }
    if (number.size() > 2 && CallNumBL().checkPhoneNumber(number) != -1) {
        setConfigNotUsePhoneNum(name, number);
        refReshTableView();
        return;
    }
    showMessage(kWrongNumber);
}

void ConfigNotUsePhoneNumController::onGoBack()
{
    if (IpDialConfigController *list = IpDialConfigController::current())
        list->refreshTableView();
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
