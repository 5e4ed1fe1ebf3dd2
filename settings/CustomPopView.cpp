/*
 * Shows one server tip as a box over the host's page and fades itself out when answered. A tip map
 * goes through setPopViewTipInfo, which picks the picture by kind and fills the two texts; the go
 * button starts the fade and hands the tip's address to the delegate, while the close button only
 * fades. Icons take a second path: a cached copy is shown at once, a worker downloads the bytes,
 * and the GUI thread decodes, stores and shows them. The flag m_hiding makes the first answer
 * final.
 */
#include "settings/CustomPopView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSaveFile>

#include "core/CommonHelpers.h"
#include "core/HttpClient.h"
#include "platform/Dispatch.h"
#include "settings/ReplaceThemeViewController.h"
#include "ui/CustomLabel.h"
#include "ui/Image.h"
#include "ui/StretchableImage.h"

namespace {

constexpr int kBoxWidth = 260;
constexpr int kBoxHeight = 230;
constexpr int kDownloadTimeoutMs = 30000;
// The label's own alignment numbers: 1 centres.
constexpr int kLabelCentre = 1;
// Icons are small pictures; anything larger is not one.
constexpr qint64 kMaxIconBytes = 2 * 1024 * 1024;

// The box picture, stretched from its middle.
class PopBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QPixmap bg = Image::builtinImageNamed(QStringLiteral("public_pop_bg3.png"));
        if (bg.isNull())
            return;
        QPainter painter(this);
        StretchableImage::draw(painter, rect(), bg);
    }
};

QString tipText(const QVariantMap &tip, const char *key)
{
    return tip.value(QLatin1String(key)).toString();
}

CustomLabel *makeLabel(QWidget *box, const QRect &frame, const QColor &keyColor)
{
    auto *label = new CustomLabel(box);
    label->setGeometry(frame);
    QFont font;
    font.setPixelSize(20);
    font.setBold(true);
    label->cnv_setUIlabelTextColor(QColor(Qt::black), keyColor, font);
    label->setTextAlignment(kLabelCentre);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

QPushButton *makeImageButton(QWidget *box, const QRect &frame, const QString &image)
{
    auto *button = new QPushButton(box);
    button->setGeometry(frame);
    button->setIcon(QIcon(Image::builtinImageNamed(image)));
    button->setIconSize(frame.size());
    return button;
}

} // namespace

// A 320 by 568 host gives a view of 320 by 455 at y 25, and resizeEvent then puts the box at x 30,
// y 112. The qMax keeps the height at 0 for hosts shorter than 113.
CustomPopView::CustomPopView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , _boxView(new PopBox(this))
{
    // Below the status bar and above the tab strip (25 + 88 points of the host's height).
    setGeometry(frame.x(), 25, frame.width(), qMax(0, frame.height() - 113));
    setAttribute(Qt::WA_TranslucentBackground);
    _boxView->resize(kBoxWidth, kBoxHeight);
    _labTitle = makeLabel(_boxView, QRect(0, 25, kBoxWidth, 30), QColor(0, 160, 0));
    _labText = makeLabel(_boxView, QRect(10, 60, 240, 100), QColor(Qt::red));
    _imgIcon = new QLabel(_boxView);
    _imgIcon->setScaledContents(true);
    _imgIcon->setStyleSheet(QStringLiteral("border-radius: 5px; background: transparent;"));
    _btnGo = makeImageButton(_boxView, QRect(70, 180, 133, 33), QStringLiteral("public_pop_pic_btn.png"));
    _btnGo->setObjectName(QStringLiteral("popGo"));
    _btnGo->setStyleSheet(QStringLiteral("QPushButton { background: #ffd21e; border: none; }"));
    _btnClose
        = makeImageButton(_boxView, QRect(230, 0, 30, 31), QStringLiteral("public_pop_pic_cancle_btn.png"));
    _btnClose->setObjectName(QStringLiteral("popClose"));
    _btnClose->setAccessibleName(QStringLiteral("关闭"));
    _btnClose->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(_btnGo, &QPushButton::clicked, this, &CustomPopView::onGoClick);
    connect(_btnClose, &QPushButton::clicked, this, &CustomPopView::onCloseClick);
    // The title label spans the full box width from y 25 and this button reaches down to y 31, so
    // their frames overlap; on top, the button gets the clicks in that strip.
    _btnClose->raise();
}

void CustomPopView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _boxView->move((width() - kBoxWidth) / 2, (height() - kBoxHeight) / 2);
}

// PopBox has no press handler of its own, so a press on its bare surface propagates up and ends
// here too.
void CustomPopView::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so nothing behind the notice gets it.
    event->accept();
}

// A missing or non-numeric "pop" fails the conversion and counts as no; the text "1" passes just
// like the number.
bool CustomPopView::wantsShowing(const QVariantMap &tip)
{
    bool ok = false;
    return tip.value(QStringLiteral("pop")).toInt(&ok) == 1 && ok;
}

// An unknown or missing type falls back to the upgrade kind, so the result is always a valid index
// into the picture table of setPopViewTipInfo.
CustomPopView::Kind CustomPopView::kindOf(const QVariantMap &tip)
{
    const QString type = tipText(tip, "type");
    if (type == u"growup")
        return kGrowUp;
    if (type == u"reward")
        return kReward;
    return kUpgrade;
}

void CustomPopView::setPopViewTipInfo(const QVariantMap &tip)
{
    _selfCustomType = kindOf(tip);
    _iconUrl = tipText(tip, "url");
    static const char *const pictures[]
        = { "public_pop_pic1.png", "public_pop_pic2.png", "public_pop_pic3.png" };
    // The table follows the order of Kind, so a new kind needs its picture at the matching place.
    const QPixmap picture = Image::builtinImageNamed(QLatin1String(pictures[_selfCustomType]));
    // The size is in device-independent units: a 200 by 160 pixel picture with ratio 2 takes 100
    // by 80 and is centred at x 80. A missing picture leaves a label of zero size.
    const QSize size = picture.isNull() ? QSize(0, 0) : picture.deviceIndependentSize().toSize();
    _imgIcon->setPixmap(picture);
    _imgIcon->setGeometry((kBoxWidth - size.width()) / 2, 100, size.width(), size.height());
    // The picture starts at y 100 while the text label runs down to y 160, so it has to lie
    // beneath the text.
    _imgIcon->lower();

    const QString titleValue = tipText(tip, "title_value");
    const QString contentValue = tipText(tip, "content_value");
    // Each "%s" becomes the value, and the value is passed again as the keyword to colour: "Level
    // %s" with "5" gives "Level 5" with "5" as the keyword.
    _labTitle->cnv_setUILabelText(
        tipText(tip, "title").replace(QStringLiteral("%s"), titleValue), titleValue);
    _labText->cnv_setUILabelText(
        tipText(tip, "content").replace(QStringLiteral("%s"), contentValue), contentValue);
    _labTitle->setTextAlignment(kLabelCentre);
    _labText->setTextAlignment(kLabelCentre);
}

void CustomPopView::onGoClick()
{
    if (m_hiding)
        return;
    // The fade starts before the delegate is called, so m_hiding is already set if shareUrl lets
    // further clicks in. The view itself outlives this call, since it is deleted only through
    // deleteLater.
    hideAnimation();
    if (m_delegate)
        m_delegate->shareUrl(_iconUrl);
}

void CustomPopView::onCloseClick()
{
    hideAnimation();
}

// Runs once; later calls return early, so a second click neither restarts the fade nor schedules
// another deletion. When the fade ends the view deletes itself, so a host must not keep using a
// plain pointer to it.
void CustomPopView::hideAnimation()
{
    if (m_hiding)
        return;
    m_hiding = true;
    auto *effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QString CustomPopView::themeIconDir()
{
    const QString dir = QDir(caches_dir()).filePath(QStringLiteral("PopViewIcon"));
    QDir().mkpath(dir);
    return dir;
}

QString CustomPopView::getimageNameFromUrl(const QString &url)
{
    // The same plain-name rule as the theme list's icon cache.
    return ThemeCell::getimageNameFromUrl(url);
}

// A null image stands for every kind of miss: no usable name, no file, an empty or oversized one,
// or bytes that do not decode. The size is checked before reading, so a huge file is never loaded.
QImage CustomPopView::getImageFromLocalCacheWithUrl(const QString &url)
{
    const QString name = getimageNameFromUrl(url);
    if (name.isEmpty())
        return QImage();
    QFile file(QDir(themeIconDir()).filePath(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || file.size() > kMaxIconBytes)
        return QImage();
    return QImage::fromData(file.readAll());
}

// Blocks for up to the timeout, so it belongs on a worker. Every failure comes back as empty
// bytes, which cacheIcon turns into a null image.
QByteArray CustomPopView::downLoadImage(const QString &url)
{
    if (url.isEmpty())
        return QByteArray();
    const HttpReply reply = HttpClient::get(url, kDownloadTimeoutMs, {});
    if (!reply.transportOk || reply.status != 200 || reply.body.isEmpty()
        || reply.body.size() > kMaxIconBytes)
        return QByteArray();
    return reply.body;
}

// Decoding comes first, so bytes that are no picture never reach the cache. QSaveFile replaces the
// old file only on commit; a short write leaves the earlier icon intact, and the decoded image is
// still returned.
QImage CustomPopView::cacheIcon(const QString &url, const QByteArray &bytes)
{
    const QImage image = QImage::fromData(bytes);
    const QString name = getimageNameFromUrl(url);
    if (image.isNull() || name.isEmpty())
        return QImage();
    QSaveFile file(QDir(themeIconDir()).filePath(name));
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
    return image;
}

QImage CustomPopView::downLoadImageAndCache(const QString &url)
{
    return cacheIcon(url, downLoadImage(url));
}

// A null image keeps the current picture, so a failed download does not blank the icon. Only the
// pixmap changes: it is scaled into the frame setPopViewTipInfo chose, so that call comes first.
void CustomPopView::downLoadImageFinish(const QImage &image)
{
    if (!image.isNull())
        _imgIcon->setPixmap(QPixmap::fromImage(image));
}

// The download runs even after a cache hit, so a changed icon replaces the stored one. The worker
// merely carries the QPointer along; it is tested on the GUI thread, where the view may have faded
// out and been deleted meanwhile.
void CustomPopView::downLoadIconImage(const QString &url)
{
    downLoadImageFinish(getImageFromLocalCacheWithUrl(url));
    QPointer<CustomPopView> self(this);
    platform::dispatch_global_async([self, url] {
        // The download runs on a worker; the view is touched only on the GUI thread.
        const QByteArray bytes = downLoadImage(url);
        platform::dispatch_main_async([self, url, bytes] {
            if (self)
                self->downLoadImageFinish(cacheIcon(url, bytes));
        });
    });
}
