/*
 * Edits either a group's name or the user's own nickname in it, with one text field for both. The
 * title given to the constructor picks the mode, which decides the starting text, whether empty
 * text may be saved and which delegate method is called. Each text change recounts the length and
 * enables or fades the done button. Saving writes to the shared group object first and then tells
 * the delegate, which finds the new value there; both saving and going back end in goBack().
 */
#include "grouptalk/ModifyGroupTalkInfoViewController.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "platform/TimerSource.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"
#include "ui/StretchableImage.h"

namespace {

// Also the mode switch: nickNameMode() compares the title with this text, so an opener must pass
// exactly the same string.
const QString kNickTitle = QStringLiteral("我在本群的昵称");

// The field's panel: its picture stretched from the centre, so that its edges keep their width.
class FieldPanel : public QWidget
{
public:
    FieldPanel(const QPixmap &picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        StretchableImage::draw(painter, rect(), m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

// A null group is replaced by an empty one, so the other methods can use m_groupObj unchecked.
ModifyGroupTalkInfoViewController::ModifyGroupTalkInfoViewController(
    const QString &title, const GroupObjectPtr &group, QWidget *parent)
    : ViewController(QStringLiteral("ModifyGroupTalkInfoViewController"), parent)
    , m_groupObj(group ? group : std::make_shared<GroupObject>())
    , m_title(title)
{
    setTitle(title);
}

bool ModifyGroupTalkInfoViewController::nickNameMode() const
{
    return m_title == kNickTitle;
}

// Counts 1 for ASCII and 2 for any other UTF-16 unit: "ab群" gives 1 + 1 + 2 = 4. A character
// outside the basic plane, such as most emoji, is two units and so counts 4.
int ModifyGroupTalkInfoViewController::sinaCountWord(const QString &text)
{
    int count = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        count += u < 128 || u == u' ' || u == u'\t' ? 1 : 2;
    }
    return count;
}

// Null when the logged-in user is not among the members; callers must check.
GroupMemberPtr ModifyGroupTalkInfoViewController::ownMember() const
{
    const QString me = UserInfoManager::sharedInstance()->getLoginUserId();
    for (const GroupMemberPtr &m : m_groupObj->members())
        if (m && m->userId() == me)
            return m;
    return nullptr;
}

void ModifyGroupTalkInfoViewController::viewDidLoad()
{
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    m_doneButton = NavigationController::setNavigationRightButton(
        this, QStringLiteral("完成"), [this] { completeModifiction(); });

    QWidget *background = addPageBackground(this);
    auto *fieldBackground = new FieldPanel(Image::imageNamed(QStringLiteral("more_nickName_bg.png")), this);
    fieldBackground->setGeometry(0, 15, 320, 38);
    m_textField = new QLineEdit(this);
    m_textField->setGeometry(15, 15, 290, 38);
    m_textField->setClearButtonEnabled(true);
    m_textField->setFrame(false);
    m_textField->setStyleSheet(QStringLiteral("background: transparent; font-size: 15px;"));

    if (nickNameMode()) {
        auto *hint
            = new QLabel(QStringLiteral("在这里可以设置您在这个群里的昵称。该昵称只会在此群内显示。"), this);
        hint->setGeometry(10, 60, 300, 80);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        hint->setStyleSheet(
            QStringLiteral("color: rgb(153, 153, 153); font-size: 14px; background: transparent;"));
        const GroupMemberPtr me = ownMember();
        // A nickname already in m_nickName wins over the one on the member record; with neither,
        // the field starts empty.
        m_textField->setText(!m_nickName.isEmpty() ? m_nickName : me ? me->groupNickName() : QString());
    } else {
        // Without a name of its own the group starts with an empty field, which the first count
        // turns into a disabled done button.
        m_textField->setText(m_groupObj->isGrupName() ? m_groupObj->name() : QString());
    }
    m_labShowCount = new QLabel(this);
    // Right-aligned under the field's end, with room to its left for a count far over the limit (a
    // long paste reads "300/24").
    m_labShowCount->setGeometry(213, 60, 100, 15);
    m_labShowCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labShowCount->setStyleSheet(
        QStringLiteral("color: lightgray; font-size: 15px; background: transparent;"));
    // The order matters: each lower() goes to the very bottom, so the page background, lowered
    // last, ends beneath the field's panel.
    fieldBackground->lower();
    background->lower();
    // Connected only now, so the setText() calls above cannot reach calculateTextLength() before
    // the counter label exists.
    connect(m_textField, &QLineEdit::textChanged, this, [this] { calculateTextLength(); });
    // The counter shows the starting text a moment after the screen is built.
    m_firstCount.start(kFirstCountDelayMs, [this] { calculateTextLength(); });
    setInitialFocus(m_textField);
}

void ModifyGroupTalkInfoViewController::calculateTextLength()
{
    if (!m_textField)
        return;
    const int n = sinaCountWord(m_textField->text());
    m_labShowCount->setText(QStringLiteral("%1/%2").arg(n).arg(kMaxCount));
    // An empty nickname can be saved; an empty group name cannot.
    const bool allowed = n <= kMaxCount && (n > 0 || nickNameMode());
    if (m_doneButton) {
        m_doneButton->setEnabled(allowed);
        // Half transparent while disabled; no effect at all otherwise.
        if (allowed) {
            // Setting null also deletes the installed effect, so the next disabling makes a new
            // one. While the button stays disabled, the check below keeps the existing effect
            // instead of replacing it at each keystroke.
            m_doneButton->setGraphicsEffect(nullptr);
        } else if (!m_doneButton->graphicsEffect()) {
            auto *fade = new QGraphicsOpacityEffect(m_doneButton);
            fade->setOpacity(0.5);
            m_doneButton->setGraphicsEffect(fade);
        }
    }
}

void ModifyGroupTalkInfoViewController::completeModifiction()
{
    const QString text = m_textField ? m_textField->text() : QString();
    if (!nickNameMode()) {
        // Set before the delegate is called, and not undone here if the change is refused later.
        m_groupObj->setName(text);
        if (m_delegate)
            m_delegate->changeGroupNameSucceed();
    } else if (sinaCountWord(text) <= kMaxCount) {
        const GroupMemberPtr me = ownMember();
        // An unchanged nickname, or a user who is not a member, closes the screen without calling
        // the delegate.
        if (me && me->groupNickName() != text) {
            me->setGroupNickName(text);
            if (m_delegate)
                m_delegate->changeMyGroupNickNameSucceed();
        }
    } else {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("昵称必须小于24字节"));
    }
    goBack();
}

// The left button comes straight here, so leaving that way drops the typed text and keeps the
// group as it was. Outside a navigation stack only the focus is cleared.
void ModifyGroupTalkInfoViewController::goBack()
{
    if (m_textField)
        m_textField->clearFocus();
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
