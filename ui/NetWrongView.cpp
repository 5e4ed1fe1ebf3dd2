/*
 * Covers a page with a white notice and turns a tap anywhere on it into a reload request. A flat
 * button lies over the picture and the two lines and catches the tap. When the notice was made
 * with its parent's exact area, an event filter on the parent makes it follow each resize, and its
 * own resize event then lays the parts out again.
 */
#include "ui/NetWrongView.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/Image.h"

namespace {

constexpr int kLineHeight = 20;
constexpr int kLineGap = 5;

QLabel *makeNoticeLabel(QWidget *parent, const QString &text, int fontSize)
{
    auto *label = new QLabel(text, parent);
    QFont font;
    font.setPixelSize(fontSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: rgb(158, 158, 158); background: transparent;"));
    return label;
}

} // namespace

// Whether to follow the parent is decided once, here, by comparing the frame with the parent's
// area; a notice given another frame keeps it.
NetWrongView::NetWrongView(const QRect &frame, QWidget *viewController, QWidget *parent)
    : QWidget(parent)
    , m_viewController(viewController)
    , m_fillsParent(parent && frame == parent->rect())
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_picture = new QLabel(this);
    m_picture->setPixmap(Image::builtinImageNamed(QStringLiteral("WebViewNetWrong.png")));
    m_title = makeNoticeLabel(this, QStringLiteral("呃，连不上网络"), 20);
    m_hint = makeNoticeLabel(this, QStringLiteral("请重新连接网络后，点击屏幕重试"), 14);

    m_tap = new QPushButton(this);
    m_tap->setFlat(true);
    m_tap->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_tap->raise();
    connect(m_tap, &QPushButton::clicked, this, [this] {
        // The cast gives null both when the screen has been deleted and when it cannot reload, and
        // the tap then does nothing.
        if (auto *screen = dynamic_cast<ReloadsWebPage *>(m_viewController.data()))
            screen->reloadWebViewData();
    });
    if (m_fillsParent)
        parent->installEventFilter(this);
    // A hidden widget gets its resize event only when shown, so the parts are also laid out
    // directly.
    setGeometry(frame);
    layOut();
}

bool NetWrongView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void NetWrongView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void NetWrongView::layOut()
{
    // The picture and the two lines form one block centred in the page.
    const QSize picture = m_picture->pixmap().deviceIndependentSize().toSize();
    // A picture 100 high makes a block of 100 + 15 + 40 + 5 = 160. In a page 480 high it starts at
    // 160, with the lines at 275 and 300. A page shorter than the block starts it at 0.
    const int block = picture.height() + 15 + 2 * kLineHeight + kLineGap;
    const int top = std::max(0, (height() - block) / 2);
    m_picture->setGeometry((width() - picture.width()) / 2, top, picture.width(), picture.height());
    const int firstY = top + picture.height() + 15;
    m_title->setGeometry(0, firstY, width(), kLineHeight);
    m_hint->setGeometry(0, firstY + kLineHeight + kLineGap, width(), kLineHeight);
    m_tap->setGeometry(rect());
}
