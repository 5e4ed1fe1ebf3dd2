/*
 * Lets the user type a dialling prefix of their own and saves it. The field starts with the prefix
 * passed in and strips everything but digits on each change. Confirming writes the prefix to the
 * IP settings and to the user's custom prefixes, refreshes whichever of the two settings screens
 * exist, and goes back; an empty field gives a message and keeps the page open.
 */
#include "dialer/ConfigCustomIpNumController.h"

#include <QVariantMap>

#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "dialer/IpDialConfigController.h"
#include "dialer/IpDialNumController.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"
#include "ui/UIPlaceHolderTextView.h"

const QString ConfigCustomIpNumController::kEmptyMessage = QStringLiteral("填写不能为空");

ConfigCustomIpNumController::ConfigCustomIpNumController(const QString &oldNum)
    : ViewController(QStringLiteral("ConfigCustomIpNumController"))
    , _oldNum(oldNum)
{
}

void ConfigCustomIpNumController::viewDidLoad()
{
    setTitle(QStringLiteral("自定义IP前缀"));
    NavigationController::setNavigationLeftButton(this, [this] {
        if (NavigationStack *nav = navigationController())
            nav->popViewController(true);
    });
    NavigationController::setNavigationRightButton(
        this, QStringLiteral("确定"), [this] { onSureButtonClick(); });
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("ConfigCustomIpNumController { background: rgb(244, 243, 239); }"));
    _textView_QQ = new UIPlaceHolderTextView(this);
    _textView_QQ->setGeometry(10, 10, 300, 44);
    _textView_QQ->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: white; border: 1px solid rgb(188, 188, 188); "
                       "border-radius: 10px; font-size: 15px; padding-top: 4px; }"));
    _textView_QQ->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _textView_QQ->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _textView_QQ->setPlaceHolder(QStringLiteral("IP前缀"));
    _textView_QQ->setInputMethodHints(Qt::ImhDigitsOnly);
    // A desktop keyboard is no number pad: whatever is typed or pasted keeps its digits only.
    connect(_textView_QQ, &QPlainTextEdit::textChanged, this, [this] {
        const QString typed = _textView_QQ->toPlainText();
        QString digits;
        // Compares with the ASCII digits, so digits of other scripts are dropped too: 17-9a
        // becomes 179.
        for (QChar c : typed) {
            if (c >= u'0' && c <= u'9')
                digits += c;
        }
        // Setting the digits comes back here once, with nothing left to take out.
        if (digits != typed) {
            // Replacing the text can move the cursor, so it is put back at the end for typing to
            // go on.
            _textView_QQ->setText(digits);
            _textView_QQ->moveCursor(QTextCursor::End);
        }
    });
    // Set after the filter is connected, so the old prefix is reduced to digits as well.
    _textView_QQ->setText(_oldNum);
    setInitialFocus(_textView_QQ);
}

void ConfigCustomIpNumController::onSureButtonClick()
{
    const QString prefix = _textView_QQ ? _textView_QQ->toPlainText().trimmed() : QString();
    if (prefix.isEmpty()) {
        QvProgressHUD::shareInstance()->ShowMessage(kEmptyMessage);
        return;
    }
    // Reads the whole map, changes one key and writes it back, so the other IP settings survive.
    QVariantMap config = readIpConfig();
    config.insert(QStringLiteral("IPNUM_Custom_IP_DIAL"), prefix);
    writeIpConfig(config);
    UserInfoManager::sharedInstance()->addCustomIp(prefix);
    // Refreshed after both writes, so that the lists can pick up the new prefix. Either screen may
    // be absent, hence the null checks.
    if (IpDialNumController *list = IpDialNumController::current())
        list->refreshTableView();
    if (IpDialConfigController *settings = IpDialConfigController::current())
        settings->refreshTableView();
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
