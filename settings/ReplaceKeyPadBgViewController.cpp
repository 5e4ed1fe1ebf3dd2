/*
 * Shows keypad backgrounds as rows of three tiles and puts the chosen one in use. reloadData
 * rebuilds all tiles from two fixed entries plus the stored server reply, so a change of state is
 * shown by storing it and reloading. A tap ends in a written JPEG, a stored id and a call to the
 * dial hook; the default needs no file. Network work runs on a background queue and comes back to
 * the GUI thread, where the page or tile may be gone by then. m_choice numbers the choices, so
 * that a late download cannot replace a newer one.
 */
#include "settings/ReplaceKeyPadBgViewController.h"

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/Dispatch.h"
#include "platform/gui/ImagePicker.h"
#include "platform/NotificationCenter.h"
#include "settings/ReplaceThemeViewController.h"
#include "settings/ThemePackStore.h"
#include "ui/ActionSheet.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/LoadingSpinner.h"
#include "ui/Localizable.h"
#include "ui/QvProgressHUD.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The id is kept in two places, the user info manager and the signed-in user's entry; both are
// written here so that they stay the same.
void storeUserKeypad(int bgId)
{
    UserInfoManager::sharedInstance()->saveKeypadBgID(bgId);
    ThemePackStore::setSignedInUserEntry(QStringLiteral("userKeyPadDictionary"), bgId);
}

void tellDial()
{
    KeypadBgHooks::instance().onKeypadBgChange();
}

} // namespace

ReplaceKeyPadBgViewController::ReplaceKeyPadBgViewController()
    : ViewController(QStringLiteral("ReplaceKeyPadBgViewController"))
{
}

ReplaceKeyPadBgViewController::~ReplaceKeyPadBgViewController() = default;

QString ReplaceKeyPadBgViewController::lastReplyKey()
{
    // Defaults key of the stored list reply. The tile list, the refresh check in viewWillAppear
    // and the offline check in getServerData all read it, so they agree on whether a list is
    // cached.
    return QStringLiteral("/api/resource_list.php?type=2&page=1&limit=100_lastString");
}

QString ReplaceKeyPadBgViewController::keypadBgDir()
{
    const QString dir = Image::keypadBgDir();
    // Made on each call, which does nothing when the directory exists, so a caller can write into
    // the returned path straight away.
    QDir().mkpath(dir);
    return dir;
}

QVariantList ReplaceKeyPadBgViewController::getKeyPadSkinStoredLocalWithDefaultSkin()
{
    // The two fixed entries come first, so they always land in row 0; reloadData relies on that.
    // Their ids -1 and 0 are also the numbers stored as the background in use.
    QVariantList entries {
        QVariantMap { { QStringLiteral("id"), QStringLiteral("-1") },
            { QStringLiteral("name"), QStringLiteral("自定义") }, { QStringLiteral("new"), 0 } },
        QVariantMap { { QStringLiteral("id"), QStringLiteral("0") },
            { QStringLiteral("name"), QStringLiteral("默认") }, { QStringLiteral("new"), 0 } },
    };
    const QString reply = UserInfoManager::sharedInstance()->defaultsValue(lastReplyKey()).toString();
    // An empty or malformed reply parses to an empty document and so to an empty list; the page
    // then shows just the two fixed entries.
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
    // mid stops at the end of the list, so the last row may be short: 7 entries give rows of 3, 3
    // and 1.
    for (qsizetype i = 0; i < entries.size(); i += 3)
        rows.append(entries.mid(i, 3));
    return rows;
}

// Scales the picture to cover the whole target, keeping its proportions, and cuts off what sticks
// out evenly on both sides. A null picture or an empty size gives a null image, which
// writeImageToDocument refuses.
QImage ReplaceKeyPadBgViewController::processLargeImageIntoSmallOne(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.isEmpty())
        return QImage();
    const double w = image.width(), h = image.height(), W = size.width(), H = size.height();
    QImage out(size, QImage::Format_RGB32);
    // The result has no alpha channel, so transparent parts of the picture come out white.
    out.fill(Qt::white);
    QPainter painter(&out);
    if (w == W && h == H) {
        painter.drawImage(0, 0, image);
        return out;
    }
    // The larger ratio covers both sides. A 3000 x 4000 photo for 3000 x 460 has the ratios 1 and
    // 0.115, so m is 1, the drawn size is 3000 x 4001 and y is (460 - 4001) / 2 = -1770.5: the
    // middle band stays. A 300 x 230 picture for 300 x 460 has the ratios 1 and 2, is drawn 600 x
    // 461 and starts at x = -150.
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

// The order matters: the file is committed first, then the id is stored, then the dial screen is
// told, so that it finds both in place. On a failure it returns false with the id unchanged and
// the dial screen not told.
bool ReplaceKeyPadBgViewController::writeImageToDocument(const QImage &image, int bgId)
{
    if (image.isNull())
        return false;
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier picture
    // whole. The name carries the id: the user's own picture is KeypadBg_-1, and each new one
    // replaces the last.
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
    // A new theme pack can change the pictures that the tiles take by name, so they are built
    // again. The observer is in place before the rows layout is; reloadData does nothing until
    // that exists.
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { reloadData(); });
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("keypadBgRows"));
    content->setStyleSheet(QStringLiteral("#keypadBgRows { background: white; }"));
    m_rowsLayout = new QVBoxLayout(content);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // reloadData inserts its rows ahead of this stretch, which keeps them at the top of the page.
    m_rowsLayout->addStretch();
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    reloadData();
}

void ReplaceKeyPadBgViewController::viewWillAppear(bool)
{
    auto *user = UserInfoManager::sharedInstance();
    // With nothing stored this reads as 0, so the first visit counts as more than an hour old.
    const qint64 last = user->defaultsValue(QStringLiteral("BgDate123")).toString().toLongLong();
    const QString cached = user->defaultsValue(lastReplyKey()).toString();
    if (QDateTime::currentSecsSinceEpoch() - last > 3600 || cached.isEmpty()) {
        // The time marks the attempt, not its success. While a list is cached, the next fetch
        // waits for the hour to pass; without one, each appearance tries again.
        user->setDefaultsValue(
            QStringLiteral("BgDate123"), QString::number(QDateTime::currentSecsSinceEpoch()));
        getServerData(true);
    }
    // The stored list is shown at once; a fetch started above reloads the page again when it
    // succeeds.
    reloadData();
}

void ReplaceKeyPadBgViewController::getServerData(bool showOverlay)
{
    const bool cached
        = !UserInfoManager::sharedInstance()->defaultsValue(lastReplyKey()).toString().isEmpty();
    // Only a page with nothing cached gives up here, and listLoaded is not emitted then. With a
    // cached list the fetch is tried even when the network is flagged as unreachable.
    if (networkReachableFlag == 0 && !cached) {
        if (showOverlay)
            QvProgressHUD::shareInstance()->showFailWithMessage(QStringLiteral("网络异常,请稍后再试!"));
        return;
    }
    if (!cached && showOverlay)
        QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在加载最新的背景，请稍后.."));
    // The worker just carries this pointer along; it is tested on the GUI thread, where the page
    // lives. The application object is the context of the queued call, so the call arrives even
    // when the page has been deleted.
    QPointer<ReplaceKeyPadBgViewController> self(this);
    platform::dispatch_global_async([self, showOverlay, cached] {
        QString reply;
        const bool ok = fetchResourceList(2, &reply);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ok, showOverlay, cached] {
                if (!self)
                    return;
                // The waiting overlay goes first, so that hiding it cannot take away the failure
                // message shown below.
                if (showOverlay)
                    QvProgressHUD::shareInstance()->hideProgress();
                // reloadData reads the reply stored under lastReplyKey, not the string fetched
                // here. A failure is reported only when there is no cached list to look at.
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

// Sibling widgets stack in the order they are made, which is the member order in the class:
// picture, status, badge.
KeyPadBgView::KeyPadBgView(QWidget *parent)
    : QWidget(parent)
    , _btnKeypadBgView(new ImageButton(this))
    , _btnKeypadBgStatusView(new ImageButton(this))
    , _newsIcon(new QLabel(this))
{
    setFixedSize(90, 90);
    _btnKeypadBgView->setGeometry(0, 0, 90, 90);
    // The status lies over the picture's lower part, drawn after it so that no thumbnail covers it.
    _btnKeypadBgStatusView->setGeometry(0, 65, 90, 25);
    QFont font = _btnKeypadBgStatusView->font();
    font.setPixelSize(15);
    _btnKeypadBgStatusView->setFont(font);
    _btnKeypadBgStatusView->setTitleColor(QColor::fromRgbF(0.6, 0.6, 0.6));
    _newsIcon->setPixmap(Image::builtinImageNamed(QStringLiteral("more_theme_new_icon.png")));
    _newsIcon->setScaledContents(true);
    _newsIcon->setGeometry(90 - 36, 0, 36, 35);
    // The badge covers the picture's top-right corner, so taps on it have to pass through to the
    // picture button.
    _newsIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _newsIcon->hide();
}

void KeyPadBgView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Corners of radius 5, clipped.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    // The mask also cuts the corners of the child buttons, which a rounded background alone would
    // not do.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Shows a state as a mark, a title or both. Downloaded has no mark, so without a title the strip
// is hidden and the whole picture shows; the two fixed tiles pass their names and keep the strip
// in either state.
void KeyPadBgView::setStatus(Status status, const QString &title)
{
    m_status = status;
    const QPixmap bg = Image::imageNamed(QStringLiteral("more_keyboard_download_bg.png"));
    _btnKeypadBgStatusView->setBackgroundImages(bg, bg, true);
    QPixmap mark;
    if (status == Status::InUse)
        mark = Image::imageNamed(QStringLiteral("more_keyboard_tick_icon.png"));
    else if (status == Status::NotDownloaded)
        mark = Image::imageNamed(QStringLiteral("more_keyboard_download_icon.png"));
    // Set even when the mark is null, which clears the one from an earlier state.
    _btnKeypadBgStatusView->setImages(mark, mark);
    _btnKeypadBgStatusView->setText(title);
    _btnKeypadBgStatusView->setTitleColor(
        title.isEmpty() ? QColor::fromRgbF(0.6, 0.6, 0.6) : QColor(Qt::white));
    _btnKeypadBgStatusView->setVisible(status != Status::Downloaded || !title.isEmpty());
}

void KeyPadBgView::setPicture(const QPixmap &picture)
{
    _btnKeypadBgView->setBackgroundImages(picture, picture, true);
}

void KeyPadBgView::setLoading(bool loading)
{
    if (!loading) {
        // Deleting the spinner also empties the QPointer, so isLoading turns false, and calling
        // this without a spinner is harmless. The mark removed while loading does not come back by
        // itself; setStatus or a rebuilt tile brings it.
        delete m_spinner.data();
        return;
    }
    if (!m_spinner) {
        m_spinner = new LoadingSpinner(Qt::white, this);
        m_spinner->setProperty("voxlinViewTag", 100);
        m_spinner->setGeometry(37, 70, 15, 15);
    }
    // The indicator takes the status place while the picture downloads.
    _btnKeypadBgStatusView->setImages(QPixmap(), QPixmap());
    m_spinner->show();
    m_spinner->raise();
    m_spinner->startAnimating();
}

KeyPadBgCell::KeyPadBgCell(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(110);
    // Fixed places for tiles 90 wide: they cover 12 to 102, 115 to 205 and 217 to 307, and do not
    // follow the width of the page.
    const int xs[] = { 12, 115, 217 };
    KeyPadBgView **views[] = { &_keyPadBgView1, &_keyPadBgView2, &_keyPadBgView3 };
    for (int i = 0; i < 3; ++i) {
        *views[i] = new KeyPadBgView(this);
        (*views[i])->move(xs[i], 12);
    }
}

QList<KeyPadBgView *> KeyPadBgCell::views() const
{
    return { _keyPadBgView1, _keyPadBgView2, _keyPadBgView3 };
}

void ReplaceKeyPadBgViewController::reloadData()
{
    if (!m_rowsLayout)
        return;
    // A tap on a row's button may be what reloads: its row goes once that tap has been handled.
    for (KeyPadBgCell *cell : std::as_const(m_cells)) {
        // Until it is deleted the old row is still in the layout; hidden, it takes no space beside
        // the new rows.
        cell->hide();
        cell->deleteLater();
    }
    // Emptied at once, so that viewForId and cells() cannot hand out rows that are waiting for
    // deletion.
    m_cells.clear();
    auto *user = UserInfoManager::sharedInstance();
    const int inUse = user->getKeypadBgID();
    const QList<QVariantList> rows = getKeyPadSkinCellList(getKeyPadSkinStoredLocalWithDefaultSkin());
    for (int r = 0; r < rows.size(); ++r) {
        auto *cell = new KeyPadBgCell;
        const QList<KeyPadBgView *> views = cell->views();
        for (int c = 0; c < 3; ++c) {
            KeyPadBgView *view = views.at(c);
            if (c >= rows.at(r).size()) {
                // An unused tile of a short last row is hidden, and viewForId passes over it.
                view->hide();
                continue;
            }
            const QVariantMap entry = rows.at(r).at(c).toMap();
            view->_keypadBgID = entry.value(QStringLiteral("id")).toString();
            view->_downLoadThumb = entry.value(QStringLiteral("thumb")).toString();
            view->_downLoadUrl = entry.value(QStringLiteral("download_url")).toString();
            view->setObjectName(QStringLiteral("keypadBg_") + view->_keypadBgID);
            const int n = view->_keypadBgID.toInt();
            const bool downloaded = user->getDownLoadKeypadBgID(n);
            // The badge marks entries that the service calls new, until they are downloaded or in
            // use.
            view->_newsIcon->setVisible(
                entry.value(QStringLiteral("new")).toInt() == 1 && !downloaded && n != inUse);
            const QString name = entry.value(QStringLiteral("name")).toString();
            // Row 0 can also hold the first server entry as its third tile, so the id is tested
            // along with the row.
            if (r == 0 && (n == -1 || n == 0)) {
                view->setStatus(
                    n == inUse ? KeyPadBgView::Status::InUse : KeyPadBgView::Status::Downloaded, name);
                view->setPicture(Image::imageNamed(n == -1 ? QStringLiteral("more_keyboard_camera_bg.png")
                                                           : QStringLiteral("more_keyboard_default_bg.png")));
            } else {
                view->setStatus(n == inUse ? KeyPadBgView::Status::InUse
                        : downloaded       ? KeyPadBgView::Status::Downloaded
                                           : KeyPadBgView::Status::NotDownloaded);
                downLoadIconImage(view);
            }
            // Both buttons do the same, since the status strip covers the lower part of the
            // picture. The plain view pointer is sound here: the buttons are the view's children,
            // so their connections end with it.
            for (ImageButton *button : { view->_btnKeypadBgView, view->_btnKeypadBgStatusView })
                connect(button, &QAbstractButton::clicked, this, [this, view] { imageViewClick(view); });
        }
        // The row's number is its place in the layout, so new rows go above both the stretch and
        // old rows still waiting for deletion.
        m_rowsLayout->insertWidget(r, cell);
        m_cells.append(cell);
    }
}

// Sorts a tap by id: -1 opens the sheet for the user's own picture, 0 applies the default at once,
// and other ids are server entries that go through the cache or a download.
void ReplaceKeyPadBgViewController::imageViewClick(KeyPadBgView *view)
{
    const int n = view->_keypadBgID.toInt();
    if (n == -1) {
        onKpdBgCustomClick();
        platform::Analytics::instance()->event(QStringLiteral("KeyboardImageUsed"),
            { { QStringLiteral("ImageName"), QStringLiteral("自定义") } });
    } else if (n == 0) {
        onKpdBgDefaultClick();
        platform::Analytics::instance()->event(
            QStringLiteral("KeyboardImageUsed"), { { QStringLiteral("ImageName"), QStringLiteral("默认") } });
    } else {
        // Hidden straight away, ahead of the download; the next reloadData decides afresh whether
        // the badge is due.
        view->_newsIcon->hide();
        downLoadKeypadBgImage(view->_keypadBgID, view->_downLoadUrl);
    }
}

// Fills a tile from the local cache, or shows the loading picture while the thumbnail is fetched.
// Without an address, or after a failed fetch, the loading picture stays.
void ReplaceKeyPadBgViewController::downLoadIconImage(KeyPadBgView *view)
{
    const QString url = view->_downLoadThumb;
    const QPixmap cached = ThemeCell::getImageFromLocalCacheWithUrl(url);
    if (!cached.isNull()) {
        view->setPicture(cached);
        return;
    }
    view->setPicture(Image::imageNamed(QStringLiteral("more_keyboard_loading_bg.png")));
    if (url.isEmpty())
        return;
    QPointer<KeyPadBgView> target(view);
    platform::dispatch_global_async([target, url] {
        const QByteArray body = ThemeCell::downLoadImage(url);
        if (body.isEmpty())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, url, body] {
                // Stored before the tile is tested: reloadData may have replaced the tile
                // meanwhile, and its successor can then find the thumbnail in the cache.
                const QPixmap picture = ThemeCell::storeInCache(url, body);
                if (target && !picture.isNull())
                    target->setPicture(picture);
            },
            Qt::QueuedConnection);
    });
}

void ReplaceKeyPadBgViewController::onKpdBgCustomClick()
{
    // The own picture's source: a plain one, the camera or the library.
    auto *sheet = new ActionSheet(QStringLiteral("请选择"), this, QStringLiteral("取消"),
        { QStringLiteral("无背景"), QStringLiteral("手机拍照"), QStringLiteral("本地图片") });
    m_sheet = sheet;
    sheet->showInView(this);
}

void ReplaceKeyPadBgViewController::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    // Only the sheet opened last counts; a late dismissal of an earlier one is ignored.
    if (sheet != m_sheet)
        return;
    m_sheet = nullptr;
    // The sheet's three buttons are 0 to 2; other indexes choose nothing.
    if (buttonIndex >= 0 && buttonIndex <= 2)
        selectImageFromLocal(buttonIndex);
}

KeyPadBgView *ReplaceKeyPadBgViewController::viewForId(const QString &bgId) const
{
    for (KeyPadBgCell *cell : m_cells)
        for (KeyPadBgView *view : cell->views())
            if (view->isVisibleTo(cell) && view->_keypadBgID == bgId)
                return view;
    return nullptr;
}

void ReplaceKeyPadBgViewController::onKpdBgDefaultClick()
{
    // Counts as a choice, so a download still running will not replace the default when it ends.
    ++m_choice;
    // The default is just an id: no file is written for 0.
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
        // Counted only when a picture arrives, so a picker left without one does not cancel a
        // download in progress.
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
    // Taken before the cache is looked up, so a cached background also outranks a download begun
    // earlier.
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
    // The tile is looked up by id, since the call carries no tile; nothing spins if that id is not
    // shown.
    if (KeyPadBgView *view = viewForId(bgId))
        view->setLoading(true);
    QPointer<ReplaceKeyPadBgViewController> self(this);
    platform::dispatch_global_async([self, url, n, bgId, choice] {
        const QByteArray body = ThemeCell::downLoadImage(url);
        platform::Analytics::instance()->event(
            QStringLiteral("KeyboardImageDownload"), { { QStringLiteral("ImageName"), bgId } });
        platform::Analytics::instance()->event(
            QStringLiteral("KeyboardImageUsed"), { { QStringLiteral("ImageName"), bgId } });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, url, n, body, choice] {
                // Stored even when the page is gone, so the download is not wasted.
                const QPixmap picture = ThemeCell::storeInCache(url, body);
                if (!self)
                    return;
                if (picture.isNull()) {
                    QvProgressHUD::shareInstance()->showFailInView(self, localizedString("Network Error"));
                    // Rebuilding the tiles removes the spinner and puts the download mark back.
                    self->reloadData();
                    return;
                }
                // Recorded before the choices are compared: the picture is in the cache either
                // way. If 7 is tapped as choice 1 and 9 as choice 2, and 7 ends last, 1 is not 2,
                // so 7 is shown as downloaded while 9 stays in use.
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
