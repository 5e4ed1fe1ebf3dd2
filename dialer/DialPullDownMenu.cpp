/*
 * Lays a window-wide layer with a small panel of tappable rows over the dial screen and turns
 * touches into delegate calls. set_tableArray builds a cell for each title; a cell emits its title
 * when released inside, and choose maps that text to an action. A choice or a press beside the
 * rows reports pulldownClick(2) to the delegate, if there is one, and calls hideAnimation, which
 * leads to removeNow after the fade. These paths share m_closing: once it is set, further choices
 * and presses do nothing, and the menu ends by deleting itself.
 */
#include "dialer/DialPullDownMenu.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include "ui/Image.h"
#include "ui/ThemeConfigManager.h"
#include "ui/TapGate.h"

namespace {

// The title is the key: setTitle finds a look by the exact text and choose compares the same
// literals, so a new wording has to change in both places. A title with no entry gets no icon and
// no separator.
struct RowLook
{
    const char *title;
    const char *icon;
    const char *iconHighlighted;
    bool separator;
};

// The rows the menu knows; their icons never change with the theme.
const RowLook kLooks[] = {
    { "通话记录", "dial_pulldown_list_recent.png", "dial_pulldown_list_recent_h.png", true },
    { "粘贴号码", "dial_pulldown_list_copy.png", "dial_pulldown_list_copy.png", true },
    { "清除全部", "dial_pulldown_list_delete.png", "dial_pulldown_list_delete.png", false },
};

const QColor kHighlightedText(91, 91, 91);

} // namespace

DialPullDownCell::DialPullDownCell(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("_DialPullDownCell_"));
    m_selected = new QLabel(this);
    m_selected->setScaledContents(true);
    m_selected->hide();
    m_iconView = new QLabel(this);
    m_iconView->setGeometry(32, 13, 13, 14);
    m_iconView->setScaledContents(true);
    m_labelName = new QLabel(this);
    m_labelName->setGeometry(52, 7, 101, 26);
    QFont font = m_labelName->font();
    font.setPixelSize(17);
    m_labelName->setFont(font);
    m_separator = new QLabel(this);
    m_separator->setGeometry(3, 39, 147, 2);
    m_separator->setScaledContents(true);
    m_separator->setProperty("tag", 520123);
    m_separator->hide();
}

void DialPullDownCell::setTitle(const QString &title)
{
    m_labelName->setText(title);
    // Starts from a bare row, so that nothing of a former title stays when the new one has no
    // look.
    m_separator->hide();
    m_icon = m_iconHighlighted = QPixmap();
    for (const RowLook &look : kLooks) {
        if (title != QString::fromUtf8(look.title))
            continue;
        m_icon = Image::builtinImageNamed(QString::fromLatin1(look.icon));
        m_iconHighlighted = Image::builtinImageNamed(QString::fromLatin1(look.iconHighlighted));
        if (look.separator) {
            m_separator->setPixmap(Image::imageNamed(QStringLiteral("dial_pulldown_list_line.png")));
            m_separator->show();
        }
    }
    // With the theme's "name" colour the title takes it and darkens while pressed; white otherwise.
    const auto themed = ThemeConfigManager::sharedInstance()->getThemeCfgColor(QStringLiteral("name"));
    m_textColour = themed.value_or(Qt::white);
    m_highlightedColour = themed ? kHighlightedText : QColor(Qt::white);
    m_selected->setPixmap(Image::imageNamed(QStringLiteral("public_pulldown_cell_h.png")));
    setHighlighted(false);
}

void DialPullDownCell::setHighlighted(bool highlighted)
{
    // Taken from the present size each time, since the cell gets its geometry only after its
    // constructor; lower() then keeps the picture behind the icon and the title.
    m_selected->setGeometry(rect());
    m_selected->setVisible(highlighted);
    m_selected->lower();
    m_iconView->setPixmap(highlighted ? m_iconHighlighted : m_icon);
    m_labelName->setStyleSheet(QStringLiteral("background: transparent; color: %1;")
                                   .arg((highlighted ? m_highlightedColour : m_textColour).name()));
}

void DialPullDownCell::mousePressEvent(QMouseEvent *event)
{
    setHighlighted(true);
    // Accepted so that the press does not go on to the menu, which would close before the release
    // could choose.
    event->accept();
}

void DialPullDownCell::mouseReleaseEvent(QMouseEvent *event)
{
    setHighlighted(false);
    // The pressed cell also receives a release that happens elsewhere, so sliding off the row
    // before letting go cancels the choice.
    if (rect().contains(event->position().toPoint()))
        emit chosen(title());
    event->accept();
}

DialPullDownMenu::DialPullDownMenu(QWidget *window, DialPullDownMenuDelegate *delegate)
    : QWidget(window)
    , m_delegate(delegate)
{
    setObjectName(QStringLiteral("DialPullDownMenu"));
    // A tap of the burst that opened the menu chooses none of its rows.
    TapGate::guardMenu(this);
    setGeometry(window ? window->rect() : QRect(0, 0, 320, 568));
    m_animatedView = new QWidget(this);
    m_animatedView->setObjectName(QStringLiteral("_animatedView"));
    m_animatedView->setGeometry((width() - kPanelWidth) / 2, 62, kPanelWidth, kPanelHeight);
    auto *background = new QLabel(m_animatedView);
    background->setPixmap(Image::builtinImageNamed(QStringLiteral("public_pulldown_bg.png")));
    background->setScaledContents(true);
    background->setGeometry(0, 0, kPanelWidth, kPanelHeight);
    if (window)
        window->installEventFilter(this);
}

void DialPullDownMenu::setPanelTop(int y)
{
    m_animatedView->move(m_animatedView->x(), y);
}

void DialPullDownMenu::set_tableArray(const QStringList &titles)
{
    m_tableArray = titles;
    // The old cells are deleted at once, so this must not run from inside a row's chosen signal.
    qDeleteAll(m_rows);
    m_rows.clear();
    for (int i = 0; i < titles.size(); ++i) {
        auto *cell = new DialPullDownCell(m_animatedView);
        cell->setGeometry(0, i * kRowHeight, kPanelWidth, kRowHeight);
        cell->setTitle(titles[i]);
        cell->show();
        connect(cell, &DialPullDownCell::chosen, this, &DialPullDownMenu::choose);
        m_rows.append(cell);
    }
}

void DialPullDownMenu::choose(const QString &title)
{
    if (m_closing)
        return;
    // The call history title has no branch of its own: choosing it only closes the menu. If the
    // delegate calls removeNow in here, m_closing makes the hideAnimation below return at once.
    if (m_delegate) {
        if (title == QStringLiteral("粘贴号码"))
            m_delegate->pasteNumber();
        else if (title == QStringLiteral("清除全部"))
            m_delegate->deleteCallRecBtn();
        m_delegate->pulldownClick(2);
    }
    hideAnimation();
}

void DialPullDownMenu::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_closing)
        return;
    if (m_delegate)
        m_delegate->pulldownClick(2);
    hideAnimation();
}

bool DialPullDownMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The layer always covers the whole window.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DialPullDownMenu::hideAnimation()
{
    if (m_closing)
        return;
    m_closing = true;
    auto *effect = new QGraphicsOpacityEffect(this);
    // The fade is a single step: half opacity now, removal after kFadeMs.
    effect->setOpacity(0.5);
    setGraphicsEffect(effect);
    m_fade.start(kFadeMs, [this] { removeNow(); });
}

void DialPullDownMenu::removeNow()
{
    // Callers may come here without hideAnimation, so this sets the flag itself and stops a fade
    // still pending. The menu vanishes now, while deleteLater waits for the event loop and so
    // keeps the object valid for callers still on the stack.
    m_closing = true;
    m_fade.cancel();
    hide();
    deleteLater();
}
