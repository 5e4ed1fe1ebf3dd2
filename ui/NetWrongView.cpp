#include "ui/NetWrongView.h"

#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>

#include "ui/Image.h"
#include "ui/MainScreen.h"

namespace {

QLabel *makeLabel(QWidget *parent, const QString &text, int fontSize, int y)
{
    auto *label = new QLabel(text, parent);
    QFont font;
    font.setPixelSize(fontSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: rgb(158, 158, 158); background: transparent;"));
    label->setGeometry(0, y, parent->width(), 20);
    return label;
}

bool answersReload(QObject *screen)
{
    return screen && screen->metaObject()->indexOfMethod("reloadWebViewData()") >= 0;
}

} // namespace

NetWrongView::NetWrongView(const QRect &frame, QWidget *viewController, QWidget *parent)
    : QWidget(parent)
    , m_viewController(viewController)
{
    setGeometry(frame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    const QPixmap picture = Image::builtinImageNamed(QStringLiteral("WebViewNetWrong.png"));
    const QSize size = picture.deviceIndependentSize().toSize();
    auto *image = new QLabel(this);
    image->setPixmap(picture);
    const int imageY = int((frame.height() - 2 * size.height() - 96.5) / 2);
    image->setGeometry((MainScreen::kWidth - size.width()) / 2, imageY, size.width(), size.height());

    const int firstY = imageY + size.height() + 15;
    makeLabel(this, QStringLiteral("呃，连不上网络"), 20, firstY);
    makeLabel(this, QStringLiteral("请重新连接网络后，点击屏幕重试"), 14, firstY + 20 + 5);

    m_tap = new QPushButton(this);
    m_tap->setFlat(true);
    m_tap->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_tap->setGeometry(rect());
    m_tap->raise();
    connect(m_tap, &QPushButton::clicked, this, [this] {
        if (answersReload(m_viewController))
            QMetaObject::invokeMethod(m_viewController, "reloadWebViewData");
    });
}
