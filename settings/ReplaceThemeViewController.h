#pragma once

#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

#include "core/HttpUpLoadClassDelegate.h"
#include "ui/ViewController.h"

class HttpDownLoadClass;
class QLabel;
class QProgressBar;
class ImageButton;
class QVBoxLayout;

// One row of the theme list: thumbnail, name, size, progress and the two buttons.
class ThemeCell : public QWidget
{
    Q_OBJECT
public:
    explicit ThemeCell(QWidget *parent = nullptr);

    // The thumbnail cache "ThemeIcon", shared with other screens: pictures under the last path component
    // of their URL.
    static QString themeIconDir();
    // Empty for an empty URL, one without "/", one ending in "/", and the names "." and "..".
    static QString getimageNameFromUrl(const QString &url);
    static QPixmap getImageFromLocalCacheWithUrl(const QString &url);
    // A blocking GET with a 30-second time-out; empty unless 200 with a body. Never on the GUI thread.
    static QByteArray downLoadImage(const QString &url);
    // Keeps the body when it decodes as a picture; the decoded picture, or a null one.
    static QPixmap storeInCache(const QString &url, const QByteArray &body);
    void downLoadIconImage(const QString &url);

protected:
    void resizeEvent(QResizeEvent *event) override;

public:
    QLabel *_themeIcon;
    QLabel *_labName;
    QLabel *_labSize;
    ImageButton *_btnDownLoadOrUseOrUnlock;
    ImageButton *_btnUnInstall;
    QProgressBar *_progressView;
    QLabel *_newsIcon;
};

// The theme list: the built-in theme and the server's theme packs, which it downloads, pauses,
// resumes, updates, applies and uninstalls. GUI thread only.
class ReplaceThemeViewController : public ViewController, public HttpUpLoadClassDelegate
{
    Q_OBJECT
public:
    ReplaceThemeViewController();
    ~ReplaceThemeViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void getServerData();
    // Folds a fetched reply into the records (the main-thread half of the fetch).
    void mergeReply(bool ok, const QString &reply);
    void firstButtonDidClick(int row);
    void unInstallThisThemePack(int row);
    void downLoadStart(const QString &url, const QString &themeId, int cellIndex);
    void reloadData();

    void requestFailed(HttpRequest *request) override;
    void requestFinished(HttpRequest *request) override;
    void setProgress(double fraction, const QString &key) override;

    // Whether the pack's download is being checked and unpacked.
    bool isInstalling(const QString &packId) const { return m_installing.contains(packId); }
    // The title of a row's action button, as the list shows it.
    QString actionTitle(int row) const;
    const QVariantList &rows() const { return m_rows; }
    QList<ThemeCell *> cells() const { return m_cells; }
    QStringList arrayThemeNeedUpdate;

Q_SIGNALS:
    // A pack was installed, or refused (error not empty).
    void packFinished(const QString &packId, const QString &error);
    void listMerged(bool ok);

private:
    void fillCell(ThemeCell *cell, int row);
    void storeRecord(const QString &packId, int state, const QString &progress);
    void packInstalled(const QString &key, const QString &error);

    std::unique_ptr<HttpDownLoadClass> httpDownLoadClass;
    QSet<QString> m_installing;
    QVBoxLayout *m_list = nullptr;
    QVariantList m_rows;
    QList<ThemeCell *> m_cells;
};
