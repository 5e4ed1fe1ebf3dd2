#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class CustomLabel;
class QLabel;
class QPushButton;

// What the notice asks of its host: open the tip's link.
class CustomPopViewDelegate
{
public:
    virtual ~CustomPopViewDelegate() = default;
    virtual void shareUrl(const QString &url) = 0;
};

// The server's pop-up notice: a box with the picture of the tip's kind (upgrade, growth level,
// reward), a title and a text each with one value in the keyword colour, a go button and a close
// button. Touches outside the box reach nothing behind it.
class CustomPopView : public QWidget
{
    Q_OBJECT
public:
    enum Kind { kUpgrade = 0, kGrowUp = 1, kReward = 2 };

    // The frame is the host's; the notice keeps the space between the status bar and the tab strip.
    explicit CustomPopView(const QRect &frame, QWidget *parent = nullptr);

    void setPopViewTipInfo(const QVariantMap &tip);
    void onGoClick();
    void onCloseClick();
    void hideAnimation();

    // Whether a tip asks to be shown ("pop" 1).
    static bool wantsShowing(const QVariantMap &tip);
    static Kind kindOf(const QVariantMap &tip);

    // The icon cache "PopViewIcon" in the caches folder, shared by all users.
    static QString themeIconDir();
    static QString getimageNameFromUrl(const QString &url);
    static QImage getImageFromLocalCacheWithUrl(const QString &url);
    static QByteArray downLoadImage(const QString &url);
    // The downloaded picture, also kept in the cache under its name; null when either fails.
    QImage downLoadImageAndCache(const QString &url);
    static QImage cacheIcon(const QString &url, const QByteArray &bytes);
    void downLoadImageFinish(const QImage &image);
    void downLoadIconImage(const QString &url);

    CustomPopViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(CustomPopViewDelegate *delegate) { m_delegate = delegate; }

    QWidget *boxView() const { return _boxView; }
    CustomLabel *labTitle() const { return _labTitle; }
    CustomLabel *labText() const { return _labText; }
    QLabel *imgIcon() const { return _imgIcon; }
    QPushButton *btnGo() const { return _btnGo; }
    QPushButton *btnClose() const { return _btnClose; }
    QString iconUrl() const { return _iconUrl; }
    int selfCustomType() const { return _selfCustomType; }

    static constexpr int kFadeMs = 300;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_boxView;
    CustomLabel *_labTitle;
    CustomLabel *_labText;
    QLabel *_imgIcon;
    QPushButton *_btnGo;
    QPushButton *_btnClose;
    QString _iconUrl;
    int _selfCustomType = kUpgrade;
    CustomPopViewDelegate *m_delegate = nullptr;
    bool m_hiding = false;
};
