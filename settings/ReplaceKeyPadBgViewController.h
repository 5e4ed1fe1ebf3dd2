#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariantList>

#include <functional>

#include "platform/Hooks.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <QWidget>

#include "ui/ActionSheet.h"

class ImageButton;
#include "ui/LoadingSpinner.h"
class QLabel;
class QVBoxLayout;

// One keypad background of the list, 90 x 90: the picture button, the status button over its lower
// part (the tick in use, the download arrow before a download, or the entry's name) and the "new" badge.
class KeyPadBgView : public QWidget
{
    Q_OBJECT
public:
    enum class Status { InUse, NotDownloaded, Downloaded };
    explicit KeyPadBgView(QWidget *parent = nullptr);

    void setStatus(Status status, const QString &title = QString());
    Status status() const { return m_status; }
    void setPicture(const QPixmap &picture);
    // The white indicator (tag 100) over the status place while the picture downloads.
    void setLoading(bool loading);
    bool isLoading() const { return m_spinner != nullptr; }

    QString _keypadBgID;
    QString _downLoadThumb;
    QString _downLoadUrl;
    ImageButton *_btnKeypadBgView;
    ImageButton *_btnKeypadBgStatusView;
    QLabel *_newsIcon;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Status m_status = Status::NotDownloaded;
    QPointer<LoadingSpinner> m_spinner;
};

// A row of the list: up to three KeyPadBgViews, 110 high.
class KeyPadBgCell : public QWidget
{
    Q_OBJECT
public:
    explicit KeyPadBgCell(QWidget *parent = nullptr);
    QList<KeyPadBgView *> views() const;

    KeyPadBgView *_keyPadBgView1 = nullptr;
    KeyPadBgView *_keyPadBgView2 = nullptr;
    KeyPadBgView *_keyPadBgView3 = nullptr;
};

// What the keypad background page tells the dial screen.
struct KeypadBgHooks : HookTable<KeypadBgHooks>
{
    // The app calls every member on the GUI thread.
    // A new background is in use.
    Hook<void()> onKeypadBgChange { this, "onKeypadBgChange" };
};

// The keypad background tab of the skin page: the user's own picture, the default and the service's
// backgrounds, three to a row. A tap downloads a background and puts it in use at once. GUI thread only.
class ReplaceKeyPadBgViewController : public ViewController, public ActionSheetDelegate
{
    Q_OBJECT
public:
    ReplaceKeyPadBgViewController();
    ~ReplaceKeyPadBgViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void getServerData(bool showOverlay);
    // The own picture, the default, then the cached reply's valid entries.
    static QVariantList getKeyPadSkinStoredLocalWithDefaultSkin();
    static QList<QVariantList> getKeyPadSkinCellList(const QVariantList &entries);
    static QString keypadBgDir();
    // Writes the picture as JPEG, puts it in use and tells the dial screen.
    static bool writeImageToDocument(const QImage &image, int bgId);
    static QImage processLargeImageIntoSmallOne(const QImage &image, const QSize &size);

    void onKpdBgDefaultClick();
    // "自定义": the sheet "请选择" with "无背景", "手机拍照" and "本地图片".
    void onKpdBgCustomClick();
    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;
    ActionSheet *customSheet() const { return m_sheet; }
    void imageViewClick(KeyPadBgView *view);
    void downLoadIconImage(KeyPadBgView *view);
    // 0 "无背景", 1 camera, 2 photo library.
    void selectImageFromLocal(int button);
    // Downloads (or takes from the cache) the background of a server entry and applies it. Of several
    // choices in flight only the last one is applied.
    void downLoadKeypadBgImage(const QString &bgId, const QString &url);
    void reloadData();

    QList<KeyPadBgCell *> cells() const { return m_cells; }
    // The shown view of a background id, or null.
    KeyPadBgView *viewForId(const QString &bgId) const;
    static QString lastReplyKey();

Q_SIGNALS:
    void backgroundApplied(int bgId);
    void listLoaded(bool ok);

private:
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<KeyPadBgCell *> m_cells;
    QPointer<ActionSheet> m_sheet;
    quint64 m_choice = 0;
};
