#include "ui/AlertView.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/SessionScope.h"
#include "ui/MainScreen.h"
#include "ui/PlainTextLabels.h"

namespace {

constexpr int kPanelWidth = 270;
constexpr int kTextInset = 14;
// The panel keeps this much of the window free above and below it; a longer message scrolls.
constexpr int kWindowMargin = 20;
QList<QPointer<AlertView>> g_visible;

// The height the panel's layout needs at the panel's width. A layout answers for a width only when an
// item of it wraps its text; without a title (the message wraps inside its scroll area) it answers -1,
// and its size hint, which holds the message area's fixed height, is the measure.
int layoutHeight(const QLayout *box)
{
    return box->hasHeightForWidth() ? box->totalHeightForWidth(kPanelWidth) : box->totalSizeHint().height();
}

const char *kAlertButtonStyle
    = "QPushButton { border: none; border-top: 1px solid #d8d8dc; background: transparent;"
      " color: #157efb; font-size: 17px; padding: 10px 4px; }"
      "QPushButton:pressed { background: #e6e6ea; }";

} // namespace

AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
{
    setDelegate(delegate);
    m_panel = new QWidget(this);
    m_panel->setObjectName("alertPanel");
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet("#alertPanel { background: #f7f7f7; border-radius: 10px; }");
    m_panel->setFixedWidth(kPanelWidth);
    auto *box = new QVBoxLayout(m_panel);
    box->setContentsMargins(0, 18, 0, 0);
    box->setSpacing(6);

    // Margins rather than style-sheet padding: a word-wrapped label measures its height for a width
    // from its contents margins, and padding it does not know of cut its first and last lines.
    m_titleLabel = new QLabel(title, m_panel);
    PlainTextLabels::apply(m_titleLabel);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setContentsMargins(kTextInset, 0, kTextInset, 0);
    m_titleLabel->setStyleSheet("font-size: 17px; font-weight: bold; color: black;");
    // A question without a title ("是否确定删除?") starts with its message.
    m_titleLabel->setVisible(!title.isEmpty());
    m_messageLabel = new QLabel(message);
    PlainTextLabels::apply(m_messageLabel);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setContentsMargins(kTextInset, 0, kTextInset, 0);
    m_messageLabel->setStyleSheet("font-size: 13px; color: black; background: transparent;");
    m_messageScroll = new QScrollArea(m_panel);
    m_messageScroll->setObjectName("alertMessageScroll");
    m_messageScroll->setFrameShape(QFrame::NoFrame);
    m_messageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageScroll->setWidgetResizable(true);
    m_messageScroll->setStyleSheet(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    m_messageScroll->setWidget(m_messageLabel);
    m_messageScroll->setVisible(!message.isEmpty());
    box->addWidget(m_titleLabel);
    box->addWidget(m_messageScroll);
    m_fieldBox = new QVBoxLayout;
    m_fieldBox->setContentsMargins(14, 4, 14, 10);
    m_fieldBox->setSpacing(0);
    box->addLayout(m_fieldBox);
    m_buttonBox = new QWidget(m_panel);
    box->addWidget(m_buttonBox);

    if (!cancelButtonTitle.isEmpty()) {
        m_hasCancel = true;
        m_titles << cancelButtonTitle;
    }
    m_titles << otherButtonTitles;
    rebuildButtons();
}

AlertView::~AlertView()
{
    g_visible.removeAll(QPointer<AlertView>(this));
}

int AlertView::addButtonWithTitle(const QString &title)
{
    m_titles << title;
    rebuildButtons();
    return int(m_titles.size()) - 1;
}

void AlertView::setAlertViewStyle(Style style)
{
    m_style = style;
    qDeleteAll(m_fields);
    m_fields.clear();
    const int count = style == Style::Default ? 0 : style == Style::PlainTextInput ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        auto *field = new QLineEdit(m_panel);
        field->setStyleSheet("QLineEdit { background: white; border: 1px solid #c8c8cc; padding: 4px;"
                             " font-size: 14px; }");
        field->setMinimumHeight(28);
        if (i == 1)
            field->setEchoMode(QLineEdit::Password);
        m_fieldBox->addWidget(field);
        m_fields << field;
    }
    placePanel();
}

QLineEdit *AlertView::textFieldAtIndex(int index) const
{
    return index >= 0 && index < m_fields.size() ? m_fields.at(index) : nullptr;
}

QString AlertView::title() const
{
    return m_titleLabel->text();
}

QString AlertView::message() const
{
    return m_messageLabel->text();
}

QString AlertView::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < m_titles.size() ? m_titles.at(index) : QString();
}

QAbstractButton *AlertView::buttonAtIndex(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void AlertView::rebuildButtons()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    delete m_buttonBox->layout();
    auto *grid = new QGridLayout(m_buttonBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Two buttons sit side by side with the cancel button on the left; otherwise they stack with the
    // cancel button last.
    const bool sideBySide = m_titles.size() == 2;
    QList<int> order;
    for (int i = m_hasCancel ? 1 : 0; i < m_titles.size(); ++i)
        order << i;
    if (m_hasCancel)
        sideBySide ? order.prepend(0) : order.append(0);
    m_buttons.fill(nullptr, m_titles.size());
    for (int pos = 0; pos < order.size(); ++pos) {
        const int index = order.at(pos);
        auto *button = new QPushButton(m_titles.at(index), m_buttonBox);
        const bool isCancel = index == 0 && m_hasCancel;
        button->setStyleSheet(QString(kAlertButtonStyle) + (isCancel ? "QPushButton { font-weight: bold; }" : ""));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, index] { dismissWithClickedButtonIndex(index); });
        sideBySide ? grid->addWidget(button, 0, pos) : grid->addWidget(button, pos, 0);
        m_buttons[index] = button;
    }
    placePanel();
}

void AlertView::show()
{
    if (m_shown)
        return;
    m_shown = true;
    QWidget *window = MainScreen::keyWindow();
    if (window) {
        cover(window);
    } else {
        setParent(nullptr);
        resize(MainScreen::kWidth, MainScreen::kHeight);
    }
    placePanel();
    g_visible << QPointer<AlertView>(this);
    m_session = platform::SessionScope::tie(this, [this] { closeUnanswered(); });
    QWidget::show();
    raise();
    // The first field, if any, has the keyboard.
    holdKeyboard();
}

void AlertView::setDelegate(AlertViewDelegate *delegate)
{
    m_delegate.set(delegate);
}

AlertViewDelegate *AlertView::delegate() const
{
    return m_delegate.get();
}

void AlertView::dismissWithClickedButtonIndex(int index)
{
    if (m_answered)
        return;
    // A tap that reaches the alert after its session ended (queued before the close) answers nothing.
    if (!platform::SessionScope::stillOpen(m_session)) {
        closeUnanswered();
        return;
    }
    m_answered = true;
    if (AlertViewDelegate *answered = delegate())
        answered->alertViewClickedButtonAtIndex(this, index);
    emit clickedButtonAtIndex(index);
    closeUnanswered();
}

void AlertView::closeUnanswered()
{
    m_answered = true;
    g_visible.removeAll(QPointer<AlertView>(this));
    hide();
    deleteLater();
}

bool AlertView::escapePressed()
{
    // As the cancel button; an alert with one button (a notice) is answered by it.
    if (!m_hasCancel && m_titles.size() != 1)
        return false;
    dismissWithClickedButtonIndex(0);
    return true;
}

bool AlertView::returnPressed()
{
    // A notice is answered by its one button and a prompt by the button after its cancel button (what
    // was typed is confirmed); a question keeps waiting for a button, as Return may not mean yes.
    if (m_titles.size() == 1) {
        dismissWithClickedButtonIndex(0);
        return true;
    }
    const int confirm = m_hasCancel ? 1 : 0;
    if (m_fields.isEmpty() || confirm >= m_titles.size())
        return false;
    dismissWithClickedButtonIndex(confirm);
    return true;
}

QList<AlertView *> AlertView::visibleAlerts()
{
    QList<AlertView *> alerts;
    for (const auto &alert : std::as_const(g_visible)) {
        if (alert)
            alerts << alert.data();
    }
    return alerts;
}

void AlertView::setMessageAlignment(Qt::Alignment alignment)
{
    m_messageLabel->setAlignment(alignment | Qt::AlignVCenter);
}

Qt::Alignment AlertView::messageAlignment() const
{
    return m_messageLabel->alignment() & Qt::AlignHorizontal_Mask;
}

QScrollArea *AlertView::messageScrollArea() const
{
    return m_messageScroll;
}

QLabel *AlertView::messageLabel() const
{
    return m_messageLabel;
}

void AlertView::placePanel()
{
    // The message is as tall as its wrapped text at the panel's width, unless the whole panel would
    // not fit the window: then the message area takes what is left and scrolls. Measured with the
    // fonts of the style sheet, which a widget takes only once polished.
    m_panel->ensurePolished();
    m_messageLabel->ensurePolished();
    const int textHeight
        = m_messageScroll->isVisibleTo(m_panel) ? m_messageLabel->heightForWidth(kPanelWidth) : 0;
    m_messageScroll->setFixedHeight(std::max(0, textHeight));
    QLayout *box = m_panel->layout();
    box->invalidate();
    const int withoutMessage = layoutHeight(box) - textHeight;
    const int room = height() > 0 ? height() - 2 * kWindowMargin - withoutMessage : textHeight;
    if (textHeight > room && room > 0) {
        m_messageScroll->setFixedHeight(room);
        m_messageScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        m_messageScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    box->invalidate();
    m_panel->setFixedHeight(layoutHeight(box));
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}
