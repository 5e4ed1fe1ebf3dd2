#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

#include "ui/ViewController.h"

class QGridLayout;
class QPushButton;

// The keypad background tab of the skin page: the user's own picture, the default and the service's
// backgrounds, three to a row. A tap downloads a background and puts it in use at once.
class ReplaceKeyPadBgViewController : public ViewController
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
    // Filled by the dial screen; skipped while empty.
    static std::function<void()> &onKeypadBgChange();

    void onKpdBgDefaultClick();
    // 0 "无背景", 1 camera, 2 photo library.
    void selectImageFromLocal(int button);
    // Downloads (or takes from the cache) the background of a server entry and applies it. Of several
    // choices in flight only the last one is applied.
    void downLoadKeypadBgImage(const QString &bgId, const QString &url);
    void reloadData();

    QList<QPushButton *> tiles() const { return m_tiles; }
    static QString lastReplyKey();

Q_SIGNALS:
    void backgroundApplied(int bgId);
    void listLoaded(bool ok);

private:
    QGridLayout *m_grid = nullptr;
    QList<QPushButton *> m_tiles;
    quint64 m_choice = 0;
};
