/*
 * Builds the parts of a list row, fills its avatar and sizes it to its signature. An avatar comes
 * from the cache at once, or a placeholder stands in while a worker downloads, decodes and stores
 * the bytes and then hands the image back to the GUI thread. Setting a signature measures its
 * wrapped text and fixes the row's height, and the resize that follows centres the tagged child
 * again.
 */
#include "ui/MoreCell.h"

#include <QLabel>
#include <QTextEdit>

#include <cmath>

#include "platform/Dispatch.h"
#include "ui/AttributedString.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"

namespace {

ElidingLabel *makeLabel(QWidget *parent, int fontSize, const QString &name)
{
    auto *label = new ElidingLabel(parent);
    label->setObjectName(name);
    QFont font;
    font.setPixelSize(fontSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

QLabel *makeImage(QWidget *parent, const QString &name)
{
    auto *image = new QLabel(parent);
    image->setObjectName(name);
    image->setScaledContents(true);
    image->setStyleSheet(QStringLiteral("background: transparent;"));
    return image;
}

} // namespace

MoreCell::MoreCell(QWidget *parent)
    : QWidget(parent)
{
    resize(320, 44);
    m_labelText = makeLabel(this, 16, QStringLiteral("labelText"));
    m_labelAdded = makeLabel(this, 14, QStringLiteral("labelAdded"));
    m_labelAccount = makeLabel(this, 14, QStringLiteral("labelAccount"));
    m_imageIcon = makeImage(this, QStringLiteral("imageIcon"));
    m_headImage = makeImage(this, QStringLiteral("headImage"));
    m_logoImage = makeImage(this, QStringLiteral("logoImage"));
    m_birthdayCake = makeImage(this, QStringLiteral("birthdayCakeImageView"));
}

void MoreCell::downLoadHeadImage(const QString &url)
{
    const QPixmap cached = AvatarSource::instance().cachedImage(url);
    if (!cached.isNull()) {
        m_headImage->setPixmap(cached);
        return;
    }
    // Set before the fetch, so the placeholder stays when the address is empty or the download
    // fails.
    m_headImage->setPixmap(Image::imageNamed(QStringLiteral("contact_user_head.png")));
    if (url.isEmpty())
        return;
    // One fetch off the GUI thread; the picture comes back only if this row still exists.
    QPointer<MoreCell> self(this);
    // The worker only carries the guarded pointer along; it is tested on the GUI thread, where
    // widgets are destroyed, so the row cannot vanish between test and use. The worker decodes to
    // a QImage because QPixmap belongs to the GUI thread.
    platform::dispatch_global_async([self, url] {
        const auto &source = AvatarSource::instance();
        const QByteArray bytes = source.download(url);
        QImage image;
        // Returning before the store keeps bytes that do not decode out of the cache.
        if (bytes.isEmpty() || !image.loadFromData(bytes))
            return;
        source.store(url, bytes);
        platform::dispatch_main_async([self, image] {
            if (self)
                self->downLoadImageFinish(QPixmap::fromImage(image));
        });
    });
}

void MoreCell::downLoadImageFinish(const QPixmap &image)
{
    m_headImage->setPixmap(image);
}

void MoreCell::setSign(const QString &text)
{
    auto *sign = new QTextEdit(this);
    sign->setObjectName(QStringLiteral("signature"));
    sign->setGeometry(88, 11, 225, 25);
    sign->setReadOnly(true);
    // Clicks on the signature pass through to the row beneath.
    sign->setAttribute(Qt::WA_TransparentForMouseEvents);
    sign->setFrameShape(QFrame::NoFrame);
    sign->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sign->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sign->document()->setDocumentMargin(0);
    sign->setContentsMargins(0, -4, 0, 0);
    QFont font;
    font.setPixelSize(15);
    sign->setFont(font);
    sign->setStyleSheet(QStringLiteral("background: transparent; color: rgb(136, 136, 136);"));
    sign->setPlainText(text);
    sign->setAlignment(Qt::AlignRight);
    sign->show();
    // Must be assigned before the layout call, which does nothing while there is no signature.
    m_signature = sign;
    setNeedsLayout();
}

double MoreCell::heightForString(const QString &text, int fontSize, double width)
{
    return wrappedTextHeight(text, fontSize, width);
}

void MoreCell::setNeedsLayout()
{
    // With an empty signature the row keeps the height it had.
    if (!m_signature || m_signature->toPlainText().isEmpty())
        return;
    // A measured text height of 40 gives a signature 45 high and a row of 70. The wrap width is
    // 297 - 8 - 71 = 218.
    const double height = heightForString(m_signature->toPlainText(), 16, kSignatureWidth) + 5;
    m_signature->setGeometry(kSignatureLeft, 11, kSignatureWidth, int(std::ceil(height)));
    setFixedHeight(int(std::ceil(height)) + 25);
}

void MoreCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    centreTaggedChild();
}

void MoreCell::centreTaggedChild()
{
    // Screens mark the one part that should sit in the middle of the row's height with tag 520.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A child without the property reads as 0 and is passed over. Only the first match is
        // moved: in a row 70 high, a child 30 high lands at y 20. Its x is kept.
        if (child->property("tag").toInt() == 520) {
            child->move(child->x(), (height() - child->height()) / 2);
            break;
        }
    }
}
