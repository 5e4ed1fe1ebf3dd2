#include "account/PasswordTextField.h"

#include "ui/Image.h"

PasswordTextField::PasswordTextField(QWidget *parent)
    : LoginTextField(parent)
    , m_btnShowCount(new QPushButton(this))
{
    // The countdown picture never changes with the theme. Its size in points: the picture itself is drawn
    // at the screen's resolution.
    const QPixmap image = Image::builtinImageNamed(QStringLiteral("login_count"));
    m_btnShowCount->setFixedSize(image.isNull() ? QSize(60, 30) : image.deviceIndependentSize().toSize());
    m_btnShowCount->setFlat(true);
    m_btnShowCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_btnShowCount->setStyleSheet(
        QStringLiteral("color: rgb(128,128,128); font-weight: bold; font-size: 17px;"));
    if (!image.isNull()) {
        QPalette palette = m_btnShowCount->palette();
        palette.setBrush(QPalette::Button, QBrush(image));
        m_btnShowCount->setPalette(palette);
    }
}

void PasswordTextField::resizeEvent(QResizeEvent *event)
{
    LoginTextField::resizeEvent(event);
    m_btnShowCount->move(width() - m_btnShowCount->width(), 0);
}
