/*
 * Drives the keytone list page, where a tap on a row's button applies a pack, downloads it or
 * explains that it is locked. Taps and download callbacks write their state to the stored records;
 * reloadData() then rebuilds _storeArray from them and refills the cells. The title worked out by
 * actionTitle() also decides what a tap does. A finished download is installed and applied at once
 * by requestFinished(). The list fetch runs on a worker thread and returns to the GUI thread in
 * mergeReply(). viewDidLoad() has to come before any download, because it makes the downloader.
 */
#include "settings/KeytoneViewController.h"
#include "platform/Dispatch.h"
#include "settings/PackListPage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "calls/KeyMusicObject.h"
#include "calls/SoundPlay.h"
#include "core/CommonHelpers.h"
#include "core/HttpDownLoadClass.h"
#include "core/HttpRequest.h"
#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "friends/RankInfoManager.h"
#include "platform/Analytics.h"
#include "settings/KeytonePackStore.h"
#include "ui/Image.h"
#include "ui/Localizable.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"
#include "ui/ThemeConfigManager.h"

namespace {

const QString kType = QStringLiteral("skinDownLoadType");
const QString kProgress = QStringLiteral("skinDownLoadProgress");
constexpr int kResourceTypeKeytone = 3;
constexpr qint64 kRefreshSecs = 3600;

QString colourName(const QString &key)
{
    return ThemeConfigManager::sharedInstance()->themeColor(key, Qt::white).name();
}

// The events take a number while a keytone id is text such as "12_5", hence the conversion.
void recordUse(int event, const QString &keytoneId)
{
    RankInfoManager::sharedInstance()->addEventThemeID(event, leading_int_value(keytoneId));
}

} // namespace

KeytoneCell::KeytoneCell(QWidget *parent)
    : QWidget(parent)
    , labelText(new QLabel(this))
    , _iconImage(new QLabel(this))
    , _imageNewIcon(new QLabel(QStringLiteral("new"), this))
    , btnKeyOne(new QPushButton(this))
{
    setFixedHeight(44);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("KeytoneCell { background: white; }"));
    labelText->setGeometry(15, 0, 156, 44);
    labelText->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 17px; background: transparent;"));
    // The x here is provisional: fillCell() moves the mark behind the name once the name's width
    // is known.
    _iconImage->setGeometry(0, 15, 12, 13);
    _iconImage->setScaledContents(true);
    _iconImage->hide();
    _imageNewIcon->setGeometry(209, 11, 33, 21);
    _imageNewIcon->setAlignment(Qt::AlignCenter);
    _imageNewIcon->setStyleSheet(QStringLiteral("color: white; background: #e33; font-weight: bold;"));
    _imageNewIcon->hide();
    btnKeyOne->setGeometry(247, 8, 60, 27);
}

KeytoneViewController::KeytoneViewController()
    : ViewController(QStringLiteral("KeytoneViewController"))
{
    setTitle(QStringLiteral("按键音设置"));
}

KeytoneViewController::~KeytoneViewController()
{
    // A download lives only as long as the page.
    if (httpDownLoadClass) {
        // The delegate goes first, so that cancelling cannot call back into a page that is being
        // destroyed. Without viewDidLoad() there is no downloader to stop.
        httpDownLoadClass->setDelegate(nullptr);
        httpDownLoadClass->cancelAllRequest();
    }
}

void KeytoneViewController::viewDidLoad()
{
    // The themed back button; leaving ends the page's downloads with it (see the destructor).
    NavigationController::setNavigationLeftButton(this, [this] {
        if (NavigationStack *stack = navigationController())
            stack->popViewController(true);
    });
    setStyleSheet(QStringLiteral("KeytoneViewController { background: rgb(244, 243, 239); }"));
    m_list = PackListPage::makeRowColumn(this, 15);

    httpDownLoadClass = std::make_unique<HttpDownLoadClass>();
    httpDownLoadClass->setDelegate(this);
    // A download that ended with the page is paused: its temporary file resumes it.
    QVariantMap entries = KeytonePackStore::readEntries();
    // Has to happen before reloadData(): a row still marked Downloading would read "下载中", a title
    // btnKeyOneClick() ignores, so the user could not resume it.
    if (PackListPage::pauseLeftRunningDownloads(entries))
        KeytonePackStore::writeEntries(entries);
    reloadData();
    auto *user = UserInfoManager::sharedInstance();
    const qint64 last = user->getKeyToneDate().toLongLong();
    // An empty date converts to 0 and so leads to a fetch. With a last fetch at 1000, a visit at
    // 4600 does not fetch again (3600 is not above the limit) but one at 4601 does. Without stored
    // entries the age does not matter.
    if (QDateTime::currentSecsSinceEpoch() - last > kRefreshSecs || entries.isEmpty()) {
        // Saved before the outcome is known, so a failed fetch also counts for the hour unless
        // there are still no entries.
        user->setKeyToneDate(QString::number(QDateTime::currentSecsSinceEpoch()));
        getServerData();
    }
}

void KeytoneViewController::getServerData()
{
    // Remembered for mergeReply(): with packs already listed the refresh stays silent, otherwise
    // the user sees the waiting sign and any failure. An offline start gives up here only when
    // there is nothing to list, and then listMerged is not emitted.
    m_hadEntriesAtFetch = !KeytonePackStore::readEntries().isEmpty();
    if (networkReachableFlag == 0 && !m_hadEntriesAtFetch) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("网络异常,请稍后再试!"));
        return;
    }
    if (!m_hadEntriesAtFetch)
        QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在加载..."));
    // The page may be closed while the fetch runs. The worker just carries this pointer along; it
    // is tested on the GUI thread, where the page is also destroyed.
    QPointer<KeytoneViewController> self(this);
    platform::dispatch_global_async([self] {
        QString reply;
        const bool ok = fetchResourceList(kResourceTypeKeytone, &reply);
        // Posted to the application object rather than to the page, since the page may be gone by
        // then; the queued call runs on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ok, reply] {
                if (self)
                    self->mergeReply(ok, reply);
            },
            Qt::QueuedConnection);
    });
}

void KeytoneViewController::mergeReply(bool ok, const QString &reply)
{
    if (!ok) {
        if (!m_hadEntriesAtFetch)
            QvProgressHUD::shareInstance()->showFailInView(this, QStringLiteral("网络异常,请稍后再试!"));
        Q_EMIT listMerged(false);
        return;
    }
    QvProgressHUD::shareInstance()->hideProgress();
    const QJsonArray list
        = QJsonDocument::fromJson(reply.toUtf8()).object().value(QStringLiteral("list")).toArray();
    // A reply that is not JSON, or has no "list", also ends up as an empty array; the stored
    // entries then stay untouched, yet listMerged still reports true.
    if (!list.isEmpty()) {
        // Read again instead of reusing an earlier copy, because a download may have changed
        // states and progress while the fetch was running.
        QVariantMap entries = KeytonePackStore::readEntries();
        KeytonePackStore::mergeServerList(entries, list);
        KeytonePackStore::writeEntries(entries);
    }
    reloadData();
    Q_EMIT listMerged(true);
}

QString KeytoneViewController::actionTitle(int row) const
{
    if (row < 0 || row >= _storeArray.size())
        return QString();
    const QVariantMap entry = _storeArray.at(row).toMap();
    // The lock outranks the state: even an installed pack shows "解锁" while its lock is 1.
    if (entry.value(QStringLiteral("lock")).toInt() == 1)
        return QStringLiteral("解锁");
    switch (entry.value(kType).toInt()) {
    case KeytonePackStore::Downloading:
        return QStringLiteral("下载中");
    case KeytonePackStore::Installed: {
        auto *user = UserInfoManager::sharedInstance();
        QString chosen = user->getKeytoneID();
        // A saved id without "_" is no keytone id, so the default replaces it. This saves the
        // user's setting, although the method is const and looks like a plain query.
        if (!chosen.contains(u'_')) {
            chosen = QLatin1String(KeyMusicObject::kDefaultKeytoneId);
            user->saveKeytoneID(chosen);
        }
        return chosen == entry.value(QStringLiteral("id")).toString() ? QStringLiteral("已启用")
                                                                      : QStringLiteral("启用");
    }
    // NotDownloaded and PausedOrFailed share this title; btnKeyOneClick() tells them apart by the
    // state.
    default:
        return QStringLiteral("下载");
    }
}

// The row must be within _storeArray, as there is no check here; reloadData() calls this once both
// lists have the same length.
void KeytoneViewController::fillCell(KeytoneCell *cell, int row)
{
    const QVariantMap entry = _storeArray.at(row).toMap();
    const QString id = entry.value(QStringLiteral("id")).toString();
    const QString name = entry.value(QStringLiteral("name")).toString();
    cell->labelText->setText(name);
    const bool melody = KeytonePackStore::isMelody(id);
    cell->_iconImage->setVisible(melody);
    if (melody) {
        cell->_iconImage->setPixmap(Image::imageNamed(QStringLiteral("more_music_btn.png")));
        const int w = cell->labelText->fontMetrics().boundingRect(name).width();
        // The label starts at 15, so the mark sits 3 pixels after the text: a name 100 wide puts
        // it at 118. From a width of 200 on it stays at 218.
        cell->_iconImage->move(w < 201 ? w + 18 : 218, 15);
    }
    cell->_imageNewIcon->setVisible(entry.value(QStringLiteral("new")).toInt() == 1
        && entry.value(kType).toInt() != KeytonePackStore::Installed);
    const QString title = actionTitle(row);
    const bool applied = title == u"已启用";
    cell->btnKeyOne->setText(title);
    const QString text = colourName(applied ? QStringLiteral("button_more_list_text_highlight_color")
                                            : QStringLiteral("button_more_list_text_default_color"));
    cell->btnKeyOne->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; font-weight: bold; "
                       "font-size: 14px; border-radius: 4px; }")
            .arg(text, applied ? QStringLiteral("#2a9d4a") : QStringLiteral("#888888")));
}

// Cells are reused and just their number is adjusted, at the end of the list. A cell therefore
// keeps its row for life, which is what lets its button capture the row number. Does nothing until
// viewDidLoad() has made the column.
void KeytoneViewController::reloadData()
{
    if (!m_list)
        return;
    _storeArray = KeytonePackStore::rowList(KeytonePackStore::readEntries());
    while (m_cells.size() > _storeArray.size())
        delete m_cells.takeLast();
    while (m_cells.size() < _storeArray.size()) {
        auto *cell = new KeytoneCell;
        const int row = int(m_cells.size());
        connect(cell->btnKeyOne, &QPushButton::clicked, this, [this, row] { btnKeyOneClick(row); });
        // Inserted at its row rather than appended, so it stays ahead of anything else the column
        // holds.
        m_list->insertWidget(row, cell);
        m_cells.append(cell);
    }
    for (int row = 0; row < m_cells.size(); ++row)
        fillCell(m_cells.at(row), row);
}

void KeytoneViewController::btnKeyOneClick(int row)
{
    if (row < 0 || row >= _storeArray.size())
        return;
    // Copies, not references: reloadData() below replaces _storeArray while the id and name are
    // still needed.
    const QVariantMap entry = _storeArray.at(row).toMap();
    const QString id = entry.value(QStringLiteral("id")).toString();
    const QString name = entry.value(QStringLiteral("name")).toString();
    // The titles "下载中" and "已启用" match none of the branches below, so tapping a running download
    // or the keytone in use has no effect.
    const QString title = actionTitle(row);
    if (title == u"解锁") {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("您的级别不足,请提升您的级别."));
        return;
    }
    if (title == u"启用") {
        // Saved before reloadData(), which compares each installed row with the saved id to choose
        // between "已启用" and "启用".
        UserInfoManager::sharedInstance()->saveKeytoneID(id);
        SoundPlay::sharedInstance()->setMusicScoreSign();
        NavigationController::reloadNavigationLeftButton(this);
        reloadData();
        platform::Analytics::instance()->event(
            QStringLiteral("KeyboardMusicUsed"), { { QStringLiteral("MusicName"), name } });
        recordUse(RankInfoManager::kEventKeytoneChosen, id);
        return;
    }
    if (title != u"下载")
        return;
    switch (entry.value(kType).toInt()) {
    case KeytonePackStore::PausedOrFailed:
        // Stored ahead of the start, so that a failure reported during the start is not
        // overwritten by Downloading. A resumed download is not recorded as a new one; the events
        // belong to the case below.
        KeytonePackStore::storeState(id, KeytonePackStore::Downloading);
        reloadData();
        downLoadStart(entry.value(QStringLiteral("download_url")).toString(), id, row);
        break;
    case KeytonePackStore::NotDownloaded:
        KeytonePackStore::storeState(id, KeytonePackStore::Downloading);
        downLoadStart(entry.value(QStringLiteral("download_url")).toString(), id, row);
        reloadData();
        platform::Analytics::instance()->event(
            QStringLiteral("KeyboardMusicDownload"), { { QStringLiteral("MusicName"), name } });
        recordUse(RankInfoManager::kEventKeytoneDownload, id);
        break;
    default:
        break;
    }
}

void KeytoneViewController::downLoadStart(const QString &url, const QString &keytoneId, int)
{
    // The folder has to exist before the zip can be written into it; an id that names no folder
    // starts nothing. The keytone id doubles as the download's key, by which the callbacks find
    // the entry.
    const QString folder = KeytonePackStore::packFolder(keytoneId);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QString zip = KeytonePackStore::zipPath(keytoneId);
    httpDownLoadClass->requestDownLoadSupportContinue(
        url, QString(), keytoneId, zip, zip + QStringLiteral(".temp"));
}

// The same steps as a tap on "启用", except for the analytics event. The caller must have stored
// Installed first, or the reloaded row would not read "已启用".
void KeytoneViewController::autoEnableKeyTone(const QString &keytoneId)
{
    UserInfoManager::sharedInstance()->saveKeytoneID(keytoneId);
    SoundPlay::sharedInstance()->setMusicScoreSign();
    NavigationController::reloadNavigationLeftButton(this);
    reloadData();
    recordUse(RankInfoManager::kEventKeytoneChosen, keytoneId);
}

void KeytoneViewController::setProgress(double fraction, const QString &key)
{
    // Gives six decimals: 0.5 becomes "0.500000".
    const QString text = QString::asprintf("%2f", fraction);
    for (int row = 0; row < _storeArray.size(); ++row) {
        QVariantMap entry = _storeArray.at(row).toMap();
        if (entry.value(QStringLiteral("id")).toString() != key)
            continue;
        entry.insert(kProgress, text);
        entry.insert(kType, int(KeytonePackStore::Downloading));
        // The row and the stored record are updated together, without refilling the cells, since
        // the title "下载中" does not change with the progress. A key without a row is ignored.
        _storeArray[row] = entry;
        KeytonePackStore::storeState(key, KeytonePackStore::Downloading, text);
        return;
    }
}

void KeytoneViewController::requestFinished(HttpRequest *request)
{
    const QString key = request->userInfo().value(QStringLiteral("downLoadKey")).toString();
    // The record may have gone while the download ran; such a pack is neither installed nor
    // recorded as an event.
    if (!KeytonePackStore::readEntries().contains(key))
        return;
    RankInfoManager::sharedInstance()->addEventNormal(RankInfoManager::kEventKeytoneDownload);
    // A pack the safe extractor refuses is not installed and not applied.
    const QString error = KeytonePackStore::installDownloadedPack(key);
    if (!error.isEmpty()) {
        reloadData();
        QvProgressHUD::shareInstance()->showFailInView(this, localizedString("Network Error"));
        Q_EMIT packFinished(key, error);
        return;
    }
    // Installed is stored only after the unpacking succeeded, and before the pack is applied,
    // because applying reloads the rows from the records.
    KeytonePackStore::storeState(key, KeytonePackStore::Installed, QStringLiteral("1.0"));
    autoEnableKeyTone(key);
    Q_EMIT packFinished(key, QString());
}

void KeytoneViewController::requestFailed(HttpRequest *request)
{
    const QString key = request->userInfo().value(QStringLiteral("downLoadKey")).toString();
    // No progress is passed, so the last stored value remains. The row offers "下载" again, and a
    // tap then takes the resume branch of btnKeyOneClick().
    KeytonePackStore::storeState(key, KeytonePackStore::PausedOrFailed);
    reloadData();
    QvProgressHUD::shareInstance()->showFailInView(this, localizedString("Network Error"));
    Q_EMIT packFinished(key, QStringLiteral("download failed"));
}
