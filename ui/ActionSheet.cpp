/*
 * Builds a sheet of stacked buttons at the bottom of a covered view and sees that it is answered
 * at most once. The constructor lays out title, content area and buttons; addSubview() fills the
 * content area, and showInView() covers the view, places the panel and ties the sheet to the
 * session. Button clicks and Escape meet in dismissWithClickedButtonIndex(), while the end of the
 * session leads to closeUnanswered(). Both set m_answered, hide the sheet and delete it later.
 */
#include "ui/ActionSheet.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/SessionScope.h"
#include "ui/PickerView.h"
#include "ui/PlainTextLabels.h"
#include "ui/TapGate.h"

namespace {

const char *kButtonStyle = "QPushButton { background: white; border: none; border-top: 1px solid #dddddd;"
                           " color: #1e9be8; font-size: 18px; min-height: 44px; }"
                           "QPushButton:pressed { background: #e6e6ea; }";

} // namespace

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
    : m_delegate(delegate)
    , m_title(title)
{
    // A tap of the burst that opened the sheet chooses none of its buttons.
    TapGate::guardMenu(this);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("sheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#sheetPanel { background: #f2f2f4; }"));
    auto *box = new QVBoxLayout(m_panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    // The title's blank lines only made room for a picker laid over it; here the picker has its own
    // place below the title, so only the words are shown.
    const QString words = title.trimmed();
    if (!words.isEmpty()) {
        auto *label = new QLabel(words, m_panel);
        PlainTextLabels::apply(label);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #55555a; font-size: 15px; padding: 10px 14px;"));
        box->addWidget(label);
    }
    // Added while still empty, so that views given after construction land above the buttons.
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    box->addLayout(m_content);

    // The cancel title goes last: two other titles and a cancel title give indices 0, 1 and 2,
    // with m_cancelIndex 2. Without one it stays -1, which matches no button.
    QStringList titles = otherButtonTitles;
    if (!cancelButtonTitle.isEmpty()) {
        m_cancelIndex = int(titles.size());
        titles << cancelButtonTitle;
    }
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles.at(i), m_panel);
        button->setStyleSheet(
            QString(kButtonStyle) + (i == m_cancelIndex ? "QPushButton { font-weight: bold; }" : ""));
        button->setFocusPolicy(Qt::NoFocus);
        if (i == m_cancelIndex)
            box->addSpacing(6);
        box->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, i] { dismissWithClickedButtonIndex(i); });
        m_buttons << button;
    }
}

QPushButton *ActionSheet::buttonAtIndex(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void ActionSheet::addSubview(QWidget *view, const QRect &frame)
{
    if (!view)
        return;
    // A frame of (10, 40, 200, 0) gives a left margin of 10, a width of 200 and the default picker
    // height; the y of 40 is not used, as rows stack in the order added.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(std::max(0, frame.x()), 0, 0, 0);
    view->setParent(m_panel);
    if (frame.width() > 0)
        view->setFixedWidth(frame.width());
    view->setFixedHeight(frame.height() > 0 ? frame.height() : PickerView::kDefaultHeight);
    row->addWidget(view, frame.width() > 0 ? 0 : 1);
    row->addStretch(frame.width() > 0 ? 1 : 0);
    m_content->addLayout(row);
    m_subviews << view;
}

QWidget *ActionSheet::viewWithTag(int tag) const
{
    for (QWidget *view : m_subviews) {
        if (auto *picker = qobject_cast<PickerView *>(view); picker && picker->tag() == tag)
            return view;
        // An unset property would read as 0, so without the validity check a search for tag 0
        // would find untagged views.
        if (view->property("tag").isValid() && view->property("tag").toInt() == tag)
            return view;
    }
    return nullptr;
}

void ActionSheet::showInView(QWidget *view)
{
    if (!view)
        return;
    cover(view);
    // Reads the sheet's own width and height, so it comes after cover().
    layoutOverView();
    holdKeyboard();
    m_session = platform::SessionScope::tie(this, [this] { closeUnanswered(); });
}

void ActionSheet::closeUnanswered()
{
    // The object lives on until the event loop deletes it; the flag makes a late click return at
    // once.
    m_answered = true;
    hide();
    deleteLater();
}

bool ActionSheet::escapePressed()
{
    if (m_cancelIndex < 0)
        return false;
    dismissWithClickedButtonIndex(m_cancelIndex);
    return true;
}

void ActionSheet::layoutOverView()
{
    // The width is fixed first, as the height of a wrapped title depends on it. A panel 200 high
    // in a sheet of 480 then goes to y 280.
    m_panel->setFixedWidth(width());
    m_panel->adjustSize();
    m_panel->move(0, height() - m_panel->height());
}

void ActionSheet::dismissWithClickedButtonIndex(int index)
{
    if (m_answered)
        return;
    if (!platform::SessionScope::stillOpen(m_session)) {
        closeUnanswered();
        return;
    }
    // Set before the delegate is called, so a delegate that dismisses the sheet again gets no
    // second answer. Deletion is deferred because this can run inside the click of one of the
    // sheet's own buttons.
    m_answered = true;
    hide();
    if (ActionSheetDelegate *delegate = m_delegate.get())
        delegate->actionSheetDidDismissWithButtonIndex(this, index);
    deleteLater();
}
