#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <memory>

#include "core/HttpUpLoadClassDelegate.h"
#include "ui/ViewController.h"

class HttpDownLoadClass;
class QVBoxLayout;

// One row of the keytone list: the name, the melody mark, the "new" mark and the action button.
class KeytoneCell : public QWidget
{
    Q_OBJECT
public:
    explicit KeytoneCell(QWidget *parent = nullptr);

    QLabel *labelText;
    QLabel *_iconImage;
    QLabel *_imageNewIcon;
    QPushButton *btnKeyOne;
};

// The keytone page "按键音设置": the three built-in keytones and the server's keytone packs, which it
// downloads (resuming a paused download), installs and applies. GUI thread only.
class KeytoneViewController : public ViewController, public HttpUpLoadClassDelegate
{
    Q_OBJECT
public:
    KeytoneViewController();
    ~KeytoneViewController() override;

    void viewDidLoad() override;
    void getServerData();
    // The main-thread half of the list fetch.
    void mergeReply(bool ok, const QString &reply);
    void btnKeyOneClick(int row);
    void downLoadStart(const QString &url, const QString &keytoneId, int cellIndex);
    void autoEnableKeyTone(const QString &keytoneId);
    void reloadData();

    void requestFailed(HttpRequest *request) override;
    void requestFinished(HttpRequest *request) override;
    void setProgress(double fraction, const QString &key) override;

    // The action button's title of a row, as the list shows it.
    QString actionTitle(int row) const;
    const QVariantList &rows() const { return _storeArray; }
    QList<KeytoneCell *> cells() const { return m_cells; }

Q_SIGNALS:
    void packFinished(const QString &keytoneId, const QString &error);
    void listMerged(bool ok);

private:
    void fillCell(KeytoneCell *cell, int row);

    std::unique_ptr<HttpDownLoadClass> httpDownLoadClass;
    QVBoxLayout *m_list = nullptr;
    QVariantList _storeArray;
    QList<KeytoneCell *> m_cells;
    bool m_hadEntriesAtFetch = false;
};
