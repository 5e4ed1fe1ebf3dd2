#include "settings/ReplaceKeyPadBgViewController.h"

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "core/shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/ImagePicker.h"
#include "platform/NotificationCenter.h"
#include "settings/ReplaceThemeViewController.h"
#include "settings/ThemePackStore.h"
#include "ui/Image.h"
#include "ui/Localizable.h"
#include "ui/QvProgressHUD.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

void storeUserKeypad(int bgId)
{
    UserInfoManager::sharedInstance()->saveKeypadBgID(bgId);
    ThemePackStore::setSignedInUserEntry(QStringLiteral("userKeyPadDictionary"), bgId);
}

void tellDial()
{
    if (const auto &hook = ReplaceKeyPadBgViewController::onKeypadBgChange())
        hook();
}

} // namespace

ReplaceKeyPadBgViewController::ReplaceKeyPadBgViewController()
    : ViewController(QStringLiteral("ReplaceKeyPadBgViewController"))
{
}

ReplaceKeyPadBgViewController::~ReplaceKeyPadBgViewController() = default;

std::function<void()> &ReplaceKeyPadBgViewController::onKeypadBgChange()
{
    static std::function<void()> hook;
    return hook;
}

QString ReplaceKeyPadBgViewController::lastReplyKey()
{
    return QStringLiteral("/api/resource_list.php?type=2&page=1&limit=100_lastString");
}

QString ReplaceKeyPadBgViewController::keypadBgDir()
{
    const QString dir = Image::keypadBgDir();
    QDir().mkpath(dir);
    return dir;
}

QVariantList ReplaceKeyPadBgViewController::getKeyPadSkinStoredLocalWithDefaultSkin()
{
    QVariantList entries {
        QVariantMap { { QStringLiteral("id"), QStringLiteral("-1") },
            { QStringLiteral("name"), QStringLiteral("自定义") }, { QStringLiteral("new"), 0 } },
        QVariantMap { { QStringLiteral("id"), QStringLiteral("0") },
            { QStringLiteral("name"), QStringLiteral("默认") }, { QStringLiteral("new"), 0 } },
    };
    const QString reply = UserInfoManager::sharedInstance()->defaultsValue(lastReplyKey()).toString();
    const QJsonArray list
        = QJsonDocument::fromJson(reply.toUtf8()).object().value(QStringLiteral("list")).toArray();
    for (const QJsonValue &value : list) {
        const QVariantMap entry = value.toObject().toVariantMap();
        // The id becomes a file name and a number: digits only.
        if (value.isObject() && ThemePackStore::isCorrectServerString(entry)
            && !ThemePackStore::packIdForServerId(entry.value(QStringLiteral("id")).toString()).isEmpty())
            entries.append(entry);
    }
    return entries;
}

QList<QVariantList> ReplaceKeyPadBgViewController::getKeyPadSkinCellList(const QVariantList &entries)
{
    QList<QVariantList> rows;
    for (qsizetype i = 0; i < entries.size(); i += 3)
        rows.append(entries.mid(i, 3));
    return rows;
}

QImage ReplaceKeyPadBgViewController::processLargeImageIntoSmallOne(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.isEmpty())
        return QImage();
    const double w = image.width(), h = image.height(), W = size.width(), H = size.height();
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    if (w == W && h == H) {
        painter.drawImage(0, 0, image);
        return out;
    }
    const double m = std::max(W / w, H / h);
    const QSizeF drawn(w * m, h * m + 1);
    QPointF at(0, 0);
    if (W / w > H / h)
        at.setY((H - drawn.height()) / 2);
    else if (H / h > W / w)
        at.setX((W - drawn.width()) / 2);
    painter.drawImage(QRectF(at, drawn), image);
    return out;
}

bool ReplaceKeyPadBgViewController::writeImageToDocument(const QImage &image, int bgId)
{
    if (image.isNull())
        return false;
    QSaveFile file(keypadBgDir() + QStringLiteral("/KeypadBg_%1").arg(bgId));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPEG", 100) || !file.commit())
        return false;
    storeUserKeypad(bgId);
    tellDial();
    return true;
}

void ReplaceKeyPadBgViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("ReplaceKeyPadBgViewController { background: white; }"));
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { reloadData(); });
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    m_grid = new QGridLayout(content);
    m_grid->setContentsMargins(12, 12, 12, 12);
    m_grid->setSpacing(12);
    m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    reloadData();
}

void ReplaceKeyPadBgViewController::viewWillAppear(bool)
{
    auto *user = UserInfoManager::sharedInstance();
    const qint64 last = user->defaultsValue(QStringLiteral("BgDate123")).toString().toLongLong();
    const QString cached = user->defaultsValue(lastReplyKey()).toString();
    if (QDateTime::currentSecsSinceEpoch() - last > 3600 || cached.isEmpty()) {
        user->setDefaultsValue(
            QStringLiteral("BgDate123"), QString::number(QDateTime::currentSecsSinceEpoch()));
        getServerData(true);
    }
    reloadData();
}

void ReplaceKeyPadBgViewController::getServerData(bool showOverlay)
{
    const bool cached
        = !UserInfoManager::sharedInstance()->defaultsValue(lastReplyKey()).toString().isEmpty();
    if (networkReachableFlag == 0 && !cached) {
        if (showOverlay)
            QvProgressHUD::shareInstance()->showFailWithMessage(QStringLiteral("网络异常,请稍后再试!"));
        return;
    }
    if (!cached && showOverlay)
        QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在加载最新的背景，请稍后.."));
    QPointer<ReplaceKeyPadBgViewController> self(this);
    QThreadPool::globalInstance()->start([self, showOverlay, cached] {
        QString reply;
        const bool ok = fetchResourceList(2, &reply);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ok, showOverlay, cached] {
                if (!self)
                    return;
                if (showOverlay)
                    QvProgressHUD::shareInstance()->hideProgress();
                if (ok)
                    self->reloadData();
                else if (!cached && showOverlay)
                    QvProgressHUD::shareInstance()->showFailWithMessage(
                        QStringLiteral("网络异常,请稍后再试!"));
                Q_EMIT self->listLoaded(ok);
            },
            Qt::QueuedConnection);
    });
}

void ReplaceKeyPadBgViewController::reloadData()
{
    if (!m_grid)
        return;
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const int inUse = UserInfoManager::sharedInstance()->getKeypadBgID();
    const QList<QVariantList> rows = getKeyPadSkinCellList(getKeyPadSkinStoredLocalWithDefaultSkin());
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QVariantMap entry = rows.at(r).at(c).toMap();
            const QString id = entry.value(QStringLiteral("id")).toString();
            const int n = id.toInt();
            auto *tile = new QPushButton;
            tile->setObjectName(QStringLiteral("keypadBg_") + id);
            tile->setFixedSize(90, 90);
            QString label = n == inUse ? QStringLiteral("✓") : QString();
            if (n == -1 || n == 0)
                label = entry.value(QStringLiteral("name")).toString()
                    + (n == inUse ? QStringLiteral(" ✓") : QString());
            else if (n != inUse && !UserInfoManager::sharedInstance()->getDownLoadKeypadBgID(n))
                label = QStringLiteral("↓");
            tile->setText(label);
            const QPixmap thumb
                = ThemeCell::getImageFromLocalCacheWithUrl(entry.value(QStringLiteral("thumb")).toString());
            tile->setStyleSheet(QStringLiteral("QPushButton { border-radius: 5px; border: 1px solid #ccc; "
                                               "background: #eee; color: #333; font-size: 15px; }"));
            if (!thumb.isNull()) {
                tile->setIcon(thumb);
                tile->setIconSize(QSize(88, 88));
            } else if (n > 0) {
                const QString url = entry.value(QStringLiteral("thumb")).toString();
                QPointer<ReplaceKeyPadBgViewController> self(this);
                QThreadPool::globalInstance()->start([self, url] {
                    const QByteArray body = ThemeCell::downLoadImage(url);
                    if (body.isEmpty())
                        return;
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [self, url, body] {
                            if (self && !ThemeCell::storeInCache(url, body).isNull()
                                && !ThemeCell::getimageNameFromUrl(url).isEmpty())
                                self->reloadData();
                        },
                        Qt::QueuedConnection);
                });
            }
            const QString url = entry.value(QStringLiteral("download_url")).toString();
            const QString name = entry.value(QStringLiteral("name")).toString();
            connect(tile, &QPushButton::clicked, this, [this, n, id, url, name] {
                if (n == -1) {
                    selectImageFromLocal(2);
                    platform::Analytics::instance()->event(QStringLiteral("KeyboardImageUsed"),
                        { { QStringLiteral("ImageName"), QStringLiteral("自定义") } });
                } else if (n == 0) {
                    onKpdBgDefaultClick();
                    platform::Analytics::instance()->event(QStringLiteral("KeyboardImageUsed"),
                        { { QStringLiteral("ImageName"), QStringLiteral("默认") } });
                } else {
                    downLoadKeypadBgImage(id, url);
                }
            });
            m_grid->addWidget(tile, r, c);
            m_tiles.append(tile);
        }
    }
}

void ReplaceKeyPadBgViewController::onKpdBgDefaultClick()
{
    ++m_choice;
    storeUserKeypad(0);
    tellDial();
    reloadData();
    Q_EMIT backgroundApplied(0);
}

void ReplaceKeyPadBgViewController::selectImageFromLocal(int button)
{
    const QSize target(320, 460);
    if (button == 0) {
        ++m_choice;
        QImage plain = Image::builtinImageNamed(QStringLiteral("keyboard_no_background_bgImg.png")).toImage();
        if (plain.isNull()) {
            plain = QImage(target, QImage::Format_RGB32);
            plain.fill(QColor(245, 245, 245));
        }
        writeImageToDocument(processLargeImageIntoSmallOne(plain, QSize(plain.width(), target.height())), -1);
        Q_EMIT backgroundApplied(-1);
        return;
    }
    const auto source
        = button == 1 ? platform::ImagePicker::Source::Camera : platform::ImagePicker::Source::PhotoLibrary;
    auto *picker = platform::ImagePicker::instance();
    if (!picker->isSourceTypeAvailable(source)) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("连接到图片库错误"));
        return;
    }
    QPointer<ReplaceKeyPadBgViewController> self(this);
    picker->present(this, source, true, [self, target](const QImage &image) {
        if (!self || image.isNull())
            return;
        ++self->m_choice;
        self->writeImageToDocument(
            self->processLargeImageIntoSmallOne(image, QSize(image.width(), target.height())), -1);
        self->reloadData();
        Q_EMIT self->backgroundApplied(-1);
    });
}

void ReplaceKeyPadBgViewController::downLoadKeypadBgImage(const QString &bgId, const QString &url)
{
    const int n = bgId.toInt();
    const quint64 choice = ++m_choice;
    const QPixmap cached = ThemeCell::getImageFromLocalCacheWithUrl(url);
    if (!cached.isNull()) {
        UserInfoManager::sharedInstance()->saveDownLoadKeypadBgID(n);
        writeImageToDocument(cached.toImage(), n);
        reloadData();
        Q_EMIT backgroundApplied(n);
        return;
    }
    if (networkReachableFlag == 0) {
        QvProgressHUD::shareInstance()->showFailInView(this, localizedString("Network Error"));
        return;
    }
    QPointer<ReplaceKeyPadBgViewController> self(this);
    QThreadPool::globalInstance()->start([self, url, n, bgId, choice] {
        const QByteArray body = ThemeCell::downLoadImage(url);
        platform::Analytics::instance()->event(
            QStringLiteral("KeyboardImageDownload"), { { QStringLiteral("ImageName"), bgId } });
        platform::Analytics::instance()->event(
            QStringLiteral("KeyboardImageUsed"), { { QStringLiteral("ImageName"), bgId } });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, url, n, body, choice] {
                const QPixmap picture = ThemeCell::storeInCache(url, body);
                if (!self)
                    return;
                if (picture.isNull()) {
                    QvProgressHUD::shareInstance()->showFailInView(self, localizedString("Network Error"));
                    self->reloadData();
                    return;
                }
                UserInfoManager::sharedInstance()->saveDownLoadKeypadBgID(n);
                // Downloads finish in any order: a choice made since this one wins.
                if (choice != self->m_choice) {
                    self->reloadData();
                    return;
                }
                writeImageToDocument(picture.toImage(), n);
                self->reloadData();
                Q_EMIT self->backgroundApplied(n);
            },
            Qt::QueuedConnection);
    });
}
