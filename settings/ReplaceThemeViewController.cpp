/*
 * Shows the built-in theme and the downloadable packs as rows, and drives a pack from download
 * through unpacking to use. The records live in ThemePackStore; m_rows is a copy of them that
 * reloadData takes anew and fillCell paints into the cell with the same index. A tap goes through
 * actionTitle, whose text decides what firstButtonDidClick does. A download then reports back
 * through setProgress, requestFinished or requestFailed, and packInstalled closes the unpacking.
 * viewDidLoad must run before a download is started, since it creates the downloader.
 */
#include "settings/ReplaceThemeViewController.h"
#include "platform/Dispatch.h"
#include "settings/PackListPage.h"

#include "core/CommonHelpers.h"
#include "core/HttpDownLoadClass.h"
#include "core/HttpRequest.h"
#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/NotificationCenter.h"
#include "settings/ThemePackStore.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/Localizable.h"
#include "ui/QvProgressHUD.h"
#include "ui/ThemeConfigManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kThemeType = QStringLiteral("skinDownLoadType");
const QString kThemeProgress = QStringLiteral("skinDownLoadProgress");
const QString kThemeChange = QStringLiteral("nfThemePackChange004");

// An empty stored id counts as "0", so the result can be compared directly with a record's id.
// actionTitle offers no update for that id.
QString packInUse()
{
    const QString id = UserInfoManager::sharedInstance()->getThemePackID();
    return id.isEmpty() ? QStringLiteral("0") : id;
}

} // namespace

// Children sit at fixed positions in a row 100 pixels high. The badge is the exception: it hangs
// on the right edge, so resizeEvent places it once the width is known.
ThemeCell::ThemeCell(QWidget *parent)
    : QWidget(parent)
    , _themeIcon(new QLabel(this))
    , _labName(new QLabel(this))
    , _labSize(new QLabel(this))
    , _btnDownLoadOrUseOrUnlock(new ImageButton(this))
    , _btnUnInstall(new ImageButton(this))
    , _progressView(new QProgressBar(this))
    , _newsIcon(new QLabel(this))
{
    setFixedHeight(100);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("ThemeCell { background: white; }"));
    _themeIcon->setGeometry(12, 10, 115, 80);
    _themeIcon->setScaledContents(true);
    _themeIcon->setPixmap(Image::builtinImageNamed(QStringLiteral("more_theme_default.png")));
    _labName->setGeometry(137, 0, 100, 40);
    _labName->setTextFormat(Qt::PlainText);
    _labSize->setGeometry(237, 0, 150, 40);
    _labSize->setStyleSheet(QStringLiteral("color: grey; font-size: 15px;"));
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(14);
    _btnDownLoadOrUseOrUnlock->setText(QStringLiteral("下载"));
    _btnUnInstall->setText(QStringLiteral("卸载"));
    for (ImageButton *button : { _btnDownLoadOrUseOrUnlock, _btnUnInstall })
        button->setFont(bold);
    _btnDownLoadOrUseOrUnlock->setGeometry(147, 55, 60, 27);
    _btnUnInstall->setGeometry(237, 55, 60, 27);
    _progressView->setGeometry(16, 76, 107, 20);
    // Progress is shown in thousandths, so fillCell turns a fraction of 0.25 into the value 250.
    _progressView->setRange(0, 1000);
    _progressView->setTextVisible(false);
    _progressView->hide();
    _newsIcon->setPixmap(Image::builtinImageNamed(QStringLiteral("more_theme_new_icon.png")));
    _newsIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _newsIcon->resize(36, 35);
    _newsIcon->setScaledContents(true);
    _newsIcon->hide();
}

void ThemeCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At the row's own right edge: the list's scroll bar, when it shows, lies beyond it, not over it.
    _newsIcon->move(width() - _newsIcon->width(), 0);
}

QString ThemeCell::themeIconDir()
{
    const QString dir = user_caches_dir() + QStringLiteral("/ThemeIcon");
    QDir().mkpath(dir);
    return dir;
}

// Takes what follows the last slash: in "icons/a/pic.png" that slash is at index 7, so the name is
// "pic.png". An empty result tells the callers to go without the cache; the picture can still be
// downloaded and shown.
QString ThemeCell::getimageNameFromUrl(const QString &url)
{
    const qsizetype slash = url.lastIndexOf(u'/');
    if (url.isEmpty() || slash < 0 || slash == url.size() - 1)
        return QString();
    const QString name = url.mid(slash + 1);
    // The name becomes a file in the cache folder: nothing that names a folder.
    if (name == u"." || name == u".." || name.contains(u'\\'))
        return QString();
    return name;
}

QPixmap ThemeCell::getImageFromLocalCacheWithUrl(const QString &url)
{
    const QString name = getimageNameFromUrl(url);
    if (name.isEmpty())
        return QPixmap();
    const QString path = themeIconDir() + u'/' + name;
    // size() is 0 for a missing file as well as for an empty one, so both count as not cached.
    if (QFileInfo(path).size() <= 0)
        return QPixmap();
    return QPixmap(path);
}

QByteArray ThemeCell::downLoadImage(const QString &url)
{
    const auto request = std::make_shared<HttpRequest>(url);
    request->setTimeOutMs(30000);
    if (!request->run() || request->responseStatusCode() != 200)
        return QByteArray();
    return request->responseData();
}

// Must run on the GUI thread, because it makes a QPixmap. The body is decoded before anything is
// written, so an error page sent with status 200 does not end up in the cache.
QPixmap ThemeCell::storeInCache(const QString &url, const QByteArray &body)
{
    QImage image;
    if (body.isEmpty() || !image.loadFromData(body))
        return QPixmap();
    const QString name = getimageNameFromUrl(url);
    if (!name.isEmpty()) {
        // QSaveFile writes to a temporary file and puts it in place on commit, so a reader does
        // not meet a half-written picture. A failed write costs the cached copy, and the picture
        // is still returned.
        QSaveFile file(themeIconDir() + u'/' + name);
        if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size())
            file.commit();
    }
    return QPixmap::fromImage(image);
}

void ThemeCell::downLoadIconImage(const QString &url)
{
    const QPixmap cached = getImageFromLocalCacheWithUrl(url);
    if (!cached.isNull()) {
        _themeIcon->setPixmap(cached);
        return;
    }
    _themeIcon->setPixmap(Image::imageNamed(QStringLiteral("more_theme_loading_pic.png")));
    // reloadData may delete the cell before the download ends. The guarded pointer is tested and
    // used back on the GUI thread, where widgets are deleted, so it can't go stale between the
    // two.
    QPointer<QLabel> icon(_themeIcon);
    platform::dispatch_global_async([icon, url] {
        const QByteArray body = downLoadImage(url);
        // QImage decodes off the GUI thread; the pixmap is made and shown there.
        QImage image;
        if (body.isEmpty() || !image.loadFromData(body))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [icon, url, body] {
                const QPixmap picture = storeInCache(url, body);
                if (icon && !picture.isNull())
                    icon->setPixmap(picture);
            },
            Qt::QueuedConnection);
    });
}

ReplaceThemeViewController::ReplaceThemeViewController()
    : ViewController(QStringLiteral("ReplaceThemeViewController"))
{
    setTitle(QStringLiteral("主题"));
}

// This object is the downloader's delegate, so running requests are cancelled before it goes. The
// downloader is null when viewDidLoad never ran.
ReplaceThemeViewController::~ReplaceThemeViewController()
{
    if (httpDownLoadClass)
        httpDownLoadClass->cancelAllRequest();
}

void ReplaceThemeViewController::viewDidLoad()
{
    // The update check after a login marks packs with an update too: the list takes the stored marks
    // again whenever it may have been away from them.
    platform::NotificationCenter::defaultCenter()->addObserver(
        this, kThemeChange, [this](const platform::Notification &) {
            arrayThemeNeedUpdate = ThemePackStore::updateThemeIds();
            reloadData();
        });
    setStyleSheet(QStringLiteral("ReplaceThemeViewController { background: rgb(244, 243, 239); }"));
    m_list = PackListPage::makeRowColumn(this, 0);

    httpDownLoadClass = std::make_unique<HttpDownLoadClass>();
    httpDownLoadClass->setDelegate(this);
    // A download left running by an earlier run is paused: its temporary file resumes it.
    QVariantMap info = ThemePackStore::readThemeInfo();
    // Done before the first reloadData, so a row whose download ended with the last run offers to
    // go on instead of showing a pause button.
    if (PackListPage::pauseLeftRunningDownloads(info))
        ThemePackStore::writeThemeInfo(info);
    arrayThemeNeedUpdate = ThemePackStore::updateThemeIds();
    reloadData();
}

void ReplaceThemeViewController::viewWillAppear(bool)
{
    // The time of the last good fetch, in seconds since the epoch. A missing value reads as 0,
    // which makes the list due at once.
    const qint64 last = UserInfoManager::sharedInstance()
                            ->defaultsValue(QStringLiteral("ThemeDate"))
                            .toString()
                            .toLongLong();
    // The list is fetched again after more than 3600 seconds, or whenever no records are stored.
    // The stored rows are shown below without waiting for the reply.
    if (QDateTime::currentSecsSinceEpoch() - last > 3600 || ThemePackStore::readThemeInfo().isEmpty())
        getServerData();
    arrayThemeNeedUpdate = ThemePackStore::updateThemeIds();
    reloadData();
}

// With records already stored the fetch is silent: no waiting sign, and mergeReply shows no error.
// The network flag stops the fetch just when there is nothing to show yet.
void ReplaceThemeViewController::getServerData()
{
    const bool known = !ThemePackStore::readThemeInfo().isEmpty();
    if (networkReachableFlag == 0 && !known) {
        QvProgressHUD::shareInstance()->showFailInView(this, localizedString("Network Error"));
        return;
    }
    if (!known)
        QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在加载..."));
    QPointer<ReplaceThemeViewController> self(this);
    platform::dispatch_global_async([self] {
        QString reply;
        const bool ok = fetchResourceList(1, &reply);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ok, reply] {
                if (self)
                    self->mergeReply(ok, reply);
            },
            Qt::QueuedConnection);
    });
}

void ReplaceThemeViewController::mergeReply(bool ok, const QString &reply)
{
    const bool known = !ThemePackStore::readThemeInfo().isEmpty();
    if (!ok) {
        if (known)
            QvProgressHUD::shareInstance()->hideProgress();
        else
            QvProgressHUD::shareInstance()->showFailInView(this, localizedString("Network Error"));
        Q_EMIT listMerged(false);
        return;
    }
    QvProgressHUD::shareInstance()->hideProgress();
    // Set after a successful fetch only, so that a failed one is tried again the next time the
    // page appears.
    UserInfoManager::sharedInstance()->setDefaultsValue(
        QStringLiteral("ThemeDate"), QString::number(QDateTime::currentSecsSinceEpoch()));
    const QJsonArray list
        = QJsonDocument::fromJson(reply.toUtf8()).object().value(QStringLiteral("list")).toArray();
    QVariantMap info = ThemePackStore::readThemeInfo();
    ThemePackStore::mergeServerList(info, list, arrayThemeNeedUpdate);
    // A reply that does not parse, or lacks the list, ends as an empty array here. It must not
    // overwrite the records, which also hold what is installed.
    if (!list.isEmpty())
        ThemePackStore::writeThemeInfo(info);
    ThemePackStore::storeUpdateThemeIds(arrayThemeNeedUpdate);
    reloadData();
    Q_EMIT listMerged(true);
}

// The returned text is also the command: firstButtonDidClick and fillCell compare it with the same
// literals, so a changed title must be changed there too. It reads m_rows, not the store, and so
// matches what the list last loaded.
QString ReplaceThemeViewController::actionTitle(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    const QVariantMap record = m_rows.at(row).toMap();
    if (record.value(QStringLiteral("lock")).toInt() == 1)
        return QStringLiteral("解锁");
    switch (record.value(kThemeType).toInt()) {
    case ThemePackStore::Installed: {
        // A newer file on the service is offered even for the theme in use, which keeps working meanwhile.
        const QString id = record.value(QStringLiteral("id")).toString();
        // The marks hold server ids while the record has its local id, hence the conversion.
        if (arrayThemeNeedUpdate.contains(ThemePackStore::serverIdOf(id)) && id != u"0")
            return QStringLiteral("更新");
        return id == packInUse() ? QStringLiteral("已启用") : QStringLiteral("启用");
    }
    case ThemePackStore::Downloading:
        return QStringLiteral("暂停");
    // A paused or failed download lands here too; tapping the same title then resumes it from its
    // temporary file.
    default:
        return QStringLiteral("下载");
    }
}

void ReplaceThemeViewController::fillCell(ThemeCell *cell, int row)
{
    const QVariantMap record = m_rows.at(row).toMap();
    cell->_labName->setText(record.value(QStringLiteral("name")).toString());
    cell->_labName->setStyleSheet(QStringLiteral("background: transparent;"));
    cell->_labSize->setText(
        QStringLiteral("%1KB").arg(record.value(QStringLiteral("filesize")).toLongLong() / 1024));
    cell->_newsIcon->setVisible(record.value(QStringLiteral("new")).toInt() == 1
        && record.value(kThemeType).toInt() != ThemePackStore::Installed);
    const QString id = record.value(QStringLiteral("id")).toString();
    const bool installing = m_installing.contains(id);
    // The bar is visible for a fraction strictly between 0 and 1, so 0.0 and 1.0 hide it. While
    // unpacking, the fraction is forced to 1.0 and the bar is shown full at 1000.
    const double progress = installing ? 1.0 : record.value(kThemeProgress).toString().toDouble();
    cell->_progressView->setVisible(installing || (progress > 0 && progress < 1));
    cell->_progressView->setValue(int(progress * 1000));
    cell->_btnDownLoadOrUseOrUnlock->setEnabled(!installing);
    const QString title = actionTitle(row);
    cell->_btnDownLoadOrUseOrUnlock->setText(title);
    const bool inUse = title == u"已启用";
    auto *theme = ThemeConfigManager::sharedInstance();
    const QColor normal = theme->themeColor(QStringLiteral("button_more_list_text_default_color"), Qt::white);
    const QColor highlight
        = theme->themeColor(QStringLiteral("button_more_list_text_highlight_color"), Qt::white);
    const QPixmap actionBg = Image::imageNamed(
        inUse ? QStringLiteral("more_theme_btn1.png") : QStringLiteral("more_theme_disable_btn.png"));
    cell->_btnDownLoadOrUseOrUnlock->setBackgroundImages(actionBg, actionBg, true);
    cell->_btnDownLoadOrUseOrUnlock->setTitleColor(inUse ? highlight : normal);
    cell->_btnDownLoadOrUseOrUnlock->setHighlightedTitleColor(inUse ? highlight : normal);
    const QPixmap uninstallBg = Image::imageNamed(QStringLiteral("more_theme_disable_btn.png"));
    cell->_btnUnInstall->setBackgroundImages(uninstallBg, uninstallBg, true);
    cell->_btnUnInstall->setTitleColor(normal);
    cell->_btnUnInstall->setHighlightedTitleColor(normal);
    // The pack in use has none, also while it offers an update.
    cell->_btnUnInstall->setVisible(row != 0 && title != u"解锁" && id != packInUse()
        && record.value(kThemeType).toInt() == ThemePackStore::Installed);
    if (row == 0) {
        cell->_themeIcon->setPixmap(Image::builtinImageNamed(QStringLiteral("more_theme_default.png")));
    } else if (!record.value(QStringLiteral("thumb")).toString().isEmpty()) {
        const QString thumb = record.value(QStringLiteral("thumb")).toString();
        // The URL last asked for is kept on the cell. Without this test each repaint, including
        // those during a download, would load the thumbnail again.
        if (cell->property("thumb").toString() != thumb) {
            cell->setProperty("thumb", thumb);
            cell->downLoadIconImage(thumb);
        }
    }
}

void ReplaceThemeViewController::reloadData()
{
    if (!m_list)
        return;
    m_rows = ThemePackStore::rowList();
    // Cells are added and removed at the end only, so cell i stays at row i and the index captured
    // by its click handlers stays right.
    while (m_cells.size() > m_rows.size())
        delete m_cells.takeLast();
    while (m_cells.size() < m_rows.size()) {
        auto *cell = new ThemeCell;
        const int row = int(m_cells.size());
        connect(cell->_btnDownLoadOrUseOrUnlock, &QAbstractButton::clicked, this,
            [this, row] { firstButtonDidClick(row); });
        connect(cell->_btnUnInstall, &QAbstractButton::clicked, this,
            [this, row] { unInstallThisThemePack(row); });
        m_list->insertWidget(row, cell);
        m_cells.append(cell);
    }
    for (int row = 0; row < m_cells.size(); ++row)
        fillCell(m_cells.at(row), row);
}

// Changes one record in the store and leaves m_rows alone, so callers reload or update the row
// themselves. A null progress keeps the stored fraction, which a paused download needs for its
// bar. An unknown id is ignored, so a late report cannot create a record.
void ReplaceThemeViewController::storeRecord(const QString &packId, int state, const QString &progress)
{
    QVariantMap info = ThemePackStore::readThemeInfo();
    if (!info.contains(packId))
        return;
    QVariantMap record = info.value(packId).toMap();
    record.insert(kThemeType, state);
    if (!progress.isNull())
        record.insert(kThemeProgress, progress);
    info.insert(packId, record);
    ThemePackStore::writeThemeInfo(info);
}

void ReplaceThemeViewController::firstButtonDidClick(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const QVariantMap record = m_rows.at(row).toMap();
    const QString id = record.value(QStringLiteral("id")).toString();
    if (m_installing.contains(id))
        return;
    const QString title = actionTitle(row);
    auto *user = UserInfoManager::sharedInstance();
    if (title == u"启用") {
        // Choosing a theme also resets the keypad background to 0. The ids are saved before the
        // colours are set and the notification goes out, so an observer that asks for the pack in
        // use gets the new one.
        user->saveThemePackID(id);
        user->saveKeypadBgID(0);
        ThemePackStore::setSignedInUserEntry(QStringLiteral("userThemeDictionary"), id);
        ThemePackStore::setSignedInUserEntry(QStringLiteral("userKeyPadDictionary"), 0);
        reloadData();
        platform::Analytics::instance()->event(QStringLiteral("VoxlThemeUsed"),
            { { QStringLiteral("ThemeName"), record.value(QStringLiteral("name")).toString() } });
        ThemeConfigManager::sharedInstance()->setThemeCfgColor();
        platform::NotificationCenter::defaultCenter()->postNotification(kThemeChange);
        return;
    }
    if (title != u"下载" && title != u"暂停" && title != u"更新")
        return;
    const int state = record.value(kThemeType).toInt();
    if (state == ThemePackStore::Downloading) {
        httpDownLoadClass->cancelCurrentDownLoad(id);
        storeRecord(id, ThemePackStore::PausedOrFailed, QString());
        reloadData();
        return;
    }
    if (networkReachableFlag != 1) {
        QvProgressHUD::shareInstance()->showFailInView(this, localizedString("Network Error"));
        return;
    }
    // The state is stored before the request starts, so what the downloader reports later is not
    // overwritten by it.
    storeRecord(id, ThemePackStore::Downloading, QString());
    downLoadStart(record.value(QStringLiteral("download_url")).toString(), id, row);
    reloadData();
    // Resuming is not reported as a new download; a first download and an update are.
    if (state != ThemePackStore::PausedOrFailed)
        platform::Analytics::instance()->event(QStringLiteral("VoxlThemeDownload"),
            { { QStringLiteral("ThemeName"), record.value(QStringLiteral("name")).toString() } });
}

// The pack id goes along as the key, and comes back in setProgress and as downLoadKey in the
// finished and failed requests. The temporary file lies beside the zip, named by adding .temp to
// its path.
void ReplaceThemeViewController::downLoadStart(const QString &url, const QString &themeId, int)
{
    const QString folder = ThemePackStore::packFolder(themeId);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QString zip = ThemePackStore::zipPath(themeId);
    httpDownLoadClass->requestDownLoadSupportContinue(
        url, QString(), themeId, zip, zip + QStringLiteral(".temp"));
}

void ReplaceThemeViewController::unInstallThisThemePack(int row)
{
    if (row <= 0 || row >= m_rows.size())
        return;
    const QString id = m_rows.at(row).toMap().value(QStringLiteral("id")).toString();
    if (id == packInUse())
        return;
    ThemePackStore::uninstall(id);
    reloadData();
}

void ReplaceThemeViewController::setProgress(double fraction, const QString &key)
{
    const QString text = QString::asprintf("%2f", fraction);
    for (int row = 0; row < m_rows.size(); ++row) {
        QVariantMap record = m_rows.at(row).toMap();
        if (record.value(QStringLiteral("id")).toString() != key)
            continue;
        record.insert(kThemeProgress, text);
        record.insert(kThemeType, int(ThemePackStore::Downloading));
        m_rows[row] = record;
        if (row < m_cells.size())
            fillCell(m_cells.at(row), row);
        // The store is updated as well, because the next reloadData replaces m_rows with what it
        // holds.
        storeRecord(key, ThemePackStore::Downloading, text);
        return;
    }
}

void ReplaceThemeViewController::requestFinished(HttpRequest *request)
{
    const QString key = request->userInfo().value(QStringLiteral("downLoadKey")).toString();
    const QVariantMap record = ThemePackStore::readThemeInfo().value(key).toMap();
    if (record.isEmpty())
        return;
    // While the pack is checked and unpacked its row shows a full bar and takes no taps.
    m_installing.insert(key);
    reloadData();
    ThemePackStore::installDownloadedPackAsync(key, record.value(QStringLiteral("file_md5")).toString(), this,
        [this, key](const QString &error) { packInstalled(key, error); });
}

void ReplaceThemeViewController::packInstalled(const QString &key, const QString &error)
{
    // Removed first, so that the reloadData below enables the button again and drops the full bar.
    m_installing.remove(key);
    if (error.isEmpty()) {
        storeRecord(key, ThemePackStore::Installed, QStringLiteral("1.0"));
        // The mark is cleared in memory and in the store, or the fresh pack would offer its update
        // again.
        arrayThemeNeedUpdate.removeAll(ThemePackStore::serverIdOf(key));
        ThemePackStore::storeUpdateThemeIds(arrayThemeNeedUpdate);
        // The pack in use was replaced on disk: its colours are read again.
        if (key == packInUse()) {
            ThemeConfigManager::sharedInstance()->setThemeCfgColor();
            platform::NotificationCenter::defaultCenter()->postNotification(kThemeChange);
        }
    } else if (ThemePackStore::hasInstalledFiles(key)) {
        // A refused update: the version installed before still works and still offers the update.
        storeRecord(key, ThemePackStore::Installed, QStringLiteral("1.0"));
        QvProgressHUD::shareInstance()->showFailInView(this, QStringLiteral("主题包已损坏，请重新下载"));
    } else {
        storeRecord(key, ThemePackStore::PausedOrFailed, QStringLiteral("0.0"));
        QvProgressHUD::shareInstance()->showFailInView(this, QStringLiteral("主题包已损坏，请重新下载"));
    }
    reloadData();
    Q_EMIT packFinished(key, error);
}

// The null progress keeps the fraction already stored, so a broken download looks like a paused
// one and the next tap continues it.
void ReplaceThemeViewController::requestFailed(HttpRequest *request)
{
    const QString key = request->userInfo().value(QStringLiteral("downLoadKey")).toString();
    storeRecord(key, ThemePackStore::PausedOrFailed, QString());
    reloadData();
    QvProgressHUD::shareInstance()->showFailInView(this, localizedString("Network Error"));
    Q_EMIT packFinished(key, QStringLiteral("download failed"));
}
